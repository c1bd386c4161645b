/*
 * tc_canvas.h - the drawing target the item controls paint on: lines, filled and
 * framed rectangles, ellipses and their halves, polygons, text in a box and
 * inversion, in colours 0x00BBGGRR.  The same face code paints a control on the
 * screen (a wxDC behind this interface), into a memory bitmap and on a printer.
 *
 * Coordinates follow the device-context rules the faces are written for: a line
 * leaves out its end point, a rectangle (left, top, right, bottom) covers columns
 * left to right - 1 and rows top to bottom - 1.
 *
 * TRasterCanvas is a canvas over a pixel array of our own: the faces' pixels can be
 * probed without a display, and the tablet draws its strokes with it.
 */
#ifndef TC_CANVAS_H
#define TC_CANVAS_H

#include <cstdint>
#include <string>
#include <vector>

#include "pw_gui.h"

namespace tessform {

/* The colours of the 3-D borders. */
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kBlack = 0x000000u;
constexpr uint32_t kLightGrey = 0xC0C0C0u;
constexpr uint32_t kDarkGrey = 0x808080u;
constexpr uint32_t kRed = 0x0000FFu;

struct TPoint {
    int x = 0, y = 0;
};

struct TRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

/* Which half of an ellipse an arc follows: the upper-left one (above the line from
 * the lower-left to the upper-right corner) or the lower-right one. */
enum class ArcHalf { UpperLeft, LowerRight };

class TCanvas {
public:
    virtual ~TCanvas() = default;
    virtual void Line(int x1, int y1, int x2, int y2, uint32_t colour, int width = 1) = 0;
    virtual void FillRect(const TRect &r, uint32_t colour) = 0;
    /* A rectangle outlined in outline (none: kNoColour) and filled with fill. */
    virtual void Rectangle(const TRect &r, uint32_t outline, uint32_t fill) = 0;
    virtual void Ellipse(const TRect &r, uint32_t outline, uint32_t fill) = 0;
    virtual void Arc(const TRect &r, ArcHalf half, uint32_t colour) = 0;
    virtual void Polygon(const std::vector<TPoint> &points, uint32_t outline, uint32_t fill) = 0;
    /* Text laid out by pw_text_layout's rules (flags are its TextFlags) in the box. */
    virtual void Text(const TRect &box, const std::string &text, const pwgui::FontDesc &font, uint32_t colour,
                      unsigned flags) = 0;
    /* The height the text needs in the box's width. */
    virtual int MeasureTextHeight(const TRect &box, const std::string &text, const pwgui::FontDesc &font,
                                  unsigned flags) = 0;
    virtual void Invert(const TRect &r) = 0;
    /* Pixels (width x height colours, rows top first) stretched into dest; clip: the
     * part outside it is not drawn. */
    virtual void Image(const TRect &dest, const std::vector<uint32_t> &pixels, int width, int height,
                       const TRect &clip) = 0;

    /* No colour: an outline or a fill that is not drawn. */
    static constexpr uint32_t kNoColour = 0xFFFFFFFFu;
};

/* A canvas over pixels of our own.  Text is not rasterised: each text drawn is kept
 * (with its box and colour) for tests to read, and measured through the font
 * measures given (none: one line per line end, 10 pixels high). */
class TRasterCanvas : public TCanvas {
public:
    struct DrawnText {
        TRect box;
        std::string text;
        uint32_t colour;
        unsigned flags;
    };

    TRasterCanvas(int width, int height, uint32_t background = kWhite, pwgui::FontMetrics *metrics = nullptr);

    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t colour);
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<DrawnText> &texts() const { return texts_; }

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

    /* A clip rectangle for everything drawn (the whole canvas by default). */
    void Clip(const TRect &r) { clip_ = r; }

private:
    void Plot(int x, int y, uint32_t colour, int width);
    int width_, height_;
    std::vector<uint32_t> pixels_;
    std::vector<DrawnText> texts_;
    pwgui::FontMetrics *metrics_;
    TRect clip_;
};

/* The points of a line from (x1, y1) towards (x2, y2), the end point left out. */
std::vector<TPoint> LinePoints(int x1, int y1, int x2, int y2);

}  // namespace tessform

#endif
