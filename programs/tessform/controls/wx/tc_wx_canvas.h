/*
 * tc_wx_canvas.h - the controls' drawing target on a wx device context: the faces of
 * tc_faces.h paint through it on the screen, into a memory bitmap and on a printer.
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
    explicit TWxCanvas(wxDC &dc) : dc_(dc), metrics_(&dc) {}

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
};

}  // namespace tessform

#endif
