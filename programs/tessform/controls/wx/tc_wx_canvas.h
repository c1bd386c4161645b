/*
 * tc_wx_canvas.h - the controls' drawing target on a wx device context: the faces of
 * tc_faces.h paint through it on the screen, into a memory bitmap and on paper (a
 * printer's DC, or a PDF file's graphics context).  One drawing path serves all of
 * them; paper differs only where paper must:
 *   - text is laid out with the measures the page was laid out with (a printed line
 *     breaks where the shown one does, whatever the printer's fonts);
 *   - nothing is inverted (printing never shows a selection);
 *   - slanted lines are strokes (the screen sets them point by point).
 * Level and upright lines of one unit, and rectangles' outlines, are unit-wide filled
 * bands everywhere, so their pixels are the same on screen and on paper.
 * Clips for a text or an image are set and taken back in the DC's graphics context
 * where it has one (its own state knows the clip before; a context on a PDF surface
 * knows no size to go back to), else with the DC's clipping region.
 */
#ifndef TC_WX_CANVAS_H
#define TC_WX_CANVAS_H

#include <wx/dc.h>

#include "pw_gui_wx.h"
#include "tessform/controls/tc_canvas.h"

namespace tessform {

wxColour ToWxColour(uint32_t colour);

class TWxCanvas : public TCanvas {
public:
    /* layout: the measures text is laid out with (none: the DC's own); paper: the DC
     * prints (see above). */
    explicit TWxCanvas(wxDC &dc, pwgui::FontMetrics *layout = nullptr, bool paper = false)
        : dc_(dc), metrics_(&dc), layout_(layout ? layout : &metrics_), paper_(paper) {}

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
    void Pens(uint32_t outline, uint32_t fill);
    wxDC &dc_;
    pwgui::WxFontMetrics metrics_;
    pwgui::FontMetrics *layout_;
    bool paper_;
};

}  // namespace tessform

#endif
