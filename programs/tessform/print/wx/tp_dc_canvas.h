/*
 * tp_dc_canvas.h - the controls' drawing target on a printer's or a PDF file's wxDC:
 * what printing draws in form units lands on the sheet through the DC's mapping.
 *
 * It differs from the controls' own canvas on a wxDC (tc_wx_canvas.h) where paper
 * differs from the screen: text is laid out with the measures the page was laid out
 * with (a printed line breaks where the shown one does, whatever the printer's
 * fonts), lines are drawn as lines (not point by point, which a scaled printer DC
 * would make dotted), nothing is inverted, and no clip is set and reset per text (a
 * PDF file's graphics context knows no size to reset a clip to).
 */
#ifndef TP_DC_CANVAS_H
#define TP_DC_CANVAS_H

#include <wx/dc.h>

#include "pw_gui.h"
#include "tessform/controls/tc_canvas.h"

namespace tessform {

class TDcCanvas : public TCanvas {
public:
    TDcCanvas(wxDC &dc, pwgui::FontMetrics &metrics) : dc_(dc), metrics_(metrics) {}
    void Line(int x1, int y1, int x2, int y2, uint32_t colour, int width = 1) override;
    void FillRect(const TRect &r, uint32_t colour) override;
    void Rectangle(const TRect &r, uint32_t outline, uint32_t fill) override;
    void Ellipse(const TRect &r, uint32_t outline, uint32_t fill) override;
    void Arc(const TRect &r, ArcHalf half, uint32_t colour) override;
    void Polygon(const std::vector<TPoint> &points, uint32_t outline, uint32_t fill) override;
    void Text(const TRect &box, const std::string &text, const pwgui::FontDesc &font, uint32_t colour,
              unsigned flags) override;
    int MeasureTextHeight(const TRect &box, const std::string &text, const pwgui::FontDesc &font,
                          unsigned flags) override;
    void Invert(const TRect &r) override;
    void Image(const TRect &dest, const std::vector<uint32_t> &pixels, int width, int height,
               const TRect &clip) override;

private:
    void Select(uint32_t outline, uint32_t fill, int width = 1);
    wxDC &dc_;
    pwgui::FontMetrics &metrics_;
};

}  // namespace tessform

#endif
