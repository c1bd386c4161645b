/*
 * tp_print_widget.h - printing one item onto a sheet: its label box, its edges, its
 * control rectangle in the print colours (grey text on white for an inactive item, no
 * fill where the background is transparent, no outline for a border of 0), then its
 * content through the control's own face, all on the controls' drawing target.
 *
 * TOffsetCanvas shifts whatever is drawn through it, so a face that paints at (0, 0)
 * lands at the item's place on the sheet.
 */
#ifndef TP_PRINT_WIDGET_H
#define TP_PRINT_WIDGET_H

#include <cstdint>
#include <string>

#include "tessform/controls/tc_canvas.h"
#include "tessform/controls/tc_print.h"

namespace tessform {

class TFormObject;

class TOffsetCanvas : public TCanvas {
public:
    TOffsetCanvas(TCanvas &inner, int dx, int dy) : inner_(inner), dx_(dx), dy_(dy) {}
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
    TRect moved(const TRect &r) const { return TRect{r.left + dx_, r.top + dy_, r.right + dx_, r.bottom + dy_}; }
    TCanvas &inner_;
    int dx_, dy_;
};

/* A colour that is not drawn: a high byte of 16 or more (transparent, or not set). */
inline bool IsTransparentColour(uint32_t colour) { return colour > 0x0FFFFFFFu; }

/* Prints item shifted by (-pageLeft, -pageTop); 0, or -1 after a report naming the
 * failing step.  firstVisible: the first line of a field or row of a list its window
 * shows (a scrolled one prints from there). */
int PrintWidget(TCanvas &canvas, TFormObject *item, int pageTop, int pageLeft, const TPrintPrefs &prefs,
                int firstVisible = 0);

}  // namespace tessform

#endif
