// The raster canvas: the controls' drawing target over a pixel array of our own, so
// a face's pixels can be probed without a display and the tablet can draw its strokes.
// Every drawing call is clipped to the array; nothing outside it is ever written.
#include "tessform/controls/tc_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pw_text_layout.h"

namespace tessform {

// Draws lines, boxes, ellipses, arcs, polygons and scaled images into a pixel array, and records
// text instead of drawing it. Every shape ends in SetPixel, which holds the one bounds test, so
// the shapes may pass coordinates outside the canvas. Rectangles are half-open: left and top
// belong to them, right and bottom do not. LinePoints supplies the steps of a line without its end
// point, so joined strokes do not plot a shared point twice. A colour of kNoColour means that part
// is not drawn.
std::vector<TPoint> LinePoints(int x1, int y1, int x2, int y2) {
    std::vector<TPoint> points;
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        points.push_back(TPoint{x, y});
        // Integer line stepping: the doubled error decides whether x, y or both move. From (0,0)
        // to (3,1) it gives (0,0), (1,0), (2,1) and stops at (3,1) without adding it.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return points;
}

// Negative sizes become 0 and give an empty canvas. The array size and the clip use the clamped
// members, so width_ and height_ must be declared before pixels_ and clip_.
TRasterCanvas::TRasterCanvas(int width, int height, uint32_t background, pwgui::FontMetrics *metrics)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), background), metrics_(metrics),
      clip_{0, 0, width_, height_} {}

// Reading outside the array answers kNoColour; the clip limits writing only.
uint32_t TRasterCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kNoColour;
    return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void TRasterCanvas::SetPixel(int x, int y, uint32_t colour) {
    if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
    // Tested besides the clip, so that a clip larger than the canvas still cannot lead to a write
    // outside the array.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = colour;
}

void TRasterCanvas::Plot(int x, int y, uint32_t colour, int width) {
    // A pen wider than one pixel covers a square around the point, as wide as the pen.
    const int lo = -(width - 1) / 2, hi = width / 2;
    for (int dy = lo; dy <= hi; ++dy)
        for (int dx = lo; dx <= hi; ++dx) SetPixel(x + dx, y + dy, colour);
}

// The end point is left out, as in LinePoints, and a line of no length draws nothing. Widths below
// 1 are drawn as 1.
void TRasterCanvas::Line(int x1, int y1, int x2, int y2, uint32_t colour, int width) {
    if (colour == kNoColour) return;
    for (const TPoint &p : LinePoints(x1, y1, x2, y2)) Plot(p.x, p.y, colour, std::max(1, width));
}

void TRasterCanvas::FillRect(const TRect &r, uint32_t colour) {
    if (colour == kNoColour) return;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) SetPixel(x, y, colour);
}

void TRasterCanvas::Rectangle(const TRect &r, uint32_t outline, uint32_t fill) {
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
    // The fill goes first and covers the whole box, so the outline drawn afterwards replaces its
    // border pixels.
    FillRect(r, fill);
    if (outline == kNoColour) return;
    for (int x = r.left; x < r.right; ++x) {
        SetPixel(x, r.top, outline);
        SetPixel(x, r.bottom - 1, outline);
    }
    for (int y = r.top; y < r.bottom; ++y) {
        SetPixel(r.left, y, outline);
        SetPixel(r.right - 1, y, outline);
    }
}

namespace {

// Inside the ellipse inscribed in r (pixel centres), and on its outline.
bool inside_ellipse(const TRect &r, int x, int y) {
    // In a 4 by 4 box both half axes are 2. Pixel (0,0) has its centre 1.5 away on each axis,
    // giving 1.125, so it is outside; pixel (1,0) gives 0.625 and is inside.
    const double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
    if (a <= 0 || b <= 0) return false;
    const double cx = r.left + a, cy = r.top + b;
    const double px = x + 0.5 - cx, py = y + 0.5 - cy;
    return (px * px) / (a * a) + (py * py) / (b * b) <= 1.0;
}

// An outline pixel is an inside pixel with at least one of its four direct neighbours outside,
// which gives a closed line without a separate curve routine.
bool on_ellipse(const TRect &r, int x, int y) {
    if (!inside_ellipse(r, x, y)) return false;
    return !inside_ellipse(r, x - 1, y) || !inside_ellipse(r, x + 1, y) || !inside_ellipse(r, x, y - 1) ||
           !inside_ellipse(r, x, y + 1);
}

}  // namespace

void TRasterCanvas::Ellipse(const TRect &r, uint32_t outline, uint32_t fill) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            // When there is no outline, the edge pixels fall to the second test and are filled
            // like the rest.
            if (outline != kNoColour && on_ellipse(r, x, y))
                SetPixel(x, y, outline);
            else if (fill != kNoColour && inside_ellipse(r, x, y))
                SetPixel(x, y, fill);
        }
}

void TRasterCanvas::Arc(const TRect &r, ArcHalf half, uint32_t colour) {
    if (colour == kNoColour) return;
    const double w = r.right - r.left, h = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            if (!on_ellipse(r, x, y)) continue;
            // The line from the lower-left corner to the upper-right one divides the halves.
            const double u = (x + 0.5 - r.left) / w, v = (y + 0.5 - r.top) / h;
            // In a 10 by 10 box at the origin, pixel (2,2) gives 0.25 + 0.25 and lies upper left,
            // while (7,7) gives 1.5 and lies lower right. The divisions are reached only when
            // width and height are positive, since the loops are empty otherwise.
            const bool upperLeft = u + v < 1.0;
            if (upperLeft == (half == ArcHalf::UpperLeft)) SetPixel(x, y, colour);
        }
}

void TRasterCanvas::Polygon(const std::vector<TPoint> &points, uint32_t outline, uint32_t fill) {
    if (points.size() < 3) return;
    if (fill != kNoColour) {
        int top = points[0].y, bottom = points[0].y;
        for (const TPoint &p : points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        for (int y = top; y <= bottom; ++y) {
            std::vector<double> xs;
            for (size_t i = 0; i < points.size(); ++i) {
                const TPoint &a = points[i], &b = points[(i + 1) % points.size()];
                const double yc = y + 0.5;
                // One end of the edge counts and the other does not, so a corner shared by two
                // edges is not counted twice; horizontal edges never match, which also keeps the
                // division from a zero height.
                if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc))
                    xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            // Sorted crossings are taken in pairs, and pixels whose centres lie between them are
            // filled. A square from 0 to 4 crosses row 0 at 0 and 4, which fills x from 0 to 3.
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x + 0.5 <= xs[i + 1]; ++x) SetPixel(x, y, fill);
        }
    }
    if (outline != kNoColour)
        for (size_t i = 0; i < points.size(); ++i) {
            const TPoint &a = points[i], &b = points[(i + 1) % points.size()];
            Line(a.x, a.y, b.x, b.y, outline);
            // Line leaves out its end point, so the corner is set here.
            SetPixel(b.x, b.y, outline);
        }
}

// Changes no pixel: the call is kept in texts_ with its box, colour and flags, and the font is
// dropped.
void TRasterCanvas::Text(const TRect &box, const std::string &text, const pwgui::FontDesc &, uint32_t colour,
                         unsigned flags) {
    texts_.push_back(DrawnText{box, text, colour, flags});
}

int TRasterCanvas::MeasureTextHeight(const TRect &box, const std::string &text, const pwgui::FontDesc &font,
                                     unsigned flags) {
    if (metrics_) {
        pwgui::TextLayout layout;
        pwgui::Rect r{box.left, box.top, box.right - box.left, box.bottom - box.top};
        if (pwgui::LayoutText(*metrics_, font, text, r, flags | pwgui::kTextCalcRect, &layout))
            return layout.bounds.height;
    }
    // Without metrics, or when the layout fails, each line counts as 10 high: "a\nb" gives 20 and
    // an empty text 10.
    int lines = 1;
    for (char c : text) lines += c == '\n';
    return lines * 10;
}

void TRasterCanvas::Invert(const TRect &r) {
    // The loops are cut to the canvas first so that Pixel reads real pixels. Inverting the same
    // area twice restores the low 24 bits.
    for (int y = std::max(0, r.top); y < std::min(height_, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(width_, r.right); ++x) SetPixel(x, y, ~Pixel(x, y) & 0xFFFFFFu);
}

void TRasterCanvas::Image(const TRect &dest, const std::vector<uint32_t> &pixels, int width, int height,
                          const TRect &clip) {
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (dw <= 0 || dh <= 0 || width <= 0 || height <= 0) return;
    // A source array shorter than its stated size draws nothing, as the lookup below would read
    // past its end.
    if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    for (int y = std::max(dest.top, clip.top); y < std::min(dest.bottom, clip.bottom); ++y)
        for (int x = std::max(dest.left, clip.left); x < std::min(dest.right, clip.right); ++x) {
            // Picks the nearest source pixel by scaling down the offset: a 2 wide image over 4
            // pixels uses columns 0, 0, 1, 1. The product is taken in long long so that large
            // sizes do not overflow int.
            const int sx = static_cast<int>(static_cast<long long>(x - dest.left) * width / dw);
            const int sy = static_cast<int>(static_cast<long long>(y - dest.top) * height / dh);
            SetPixel(x, y, pixels[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)]);
        }
}

}  // namespace tessform
