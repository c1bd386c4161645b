/*
 * tr_layout_rect.h - an item's rectangle in page coordinates and the arithmetic of
 * the itemlocation keywords that move it, size it or tie its edges to another
 * item's rectangle.
 */
#ifndef TR_LAYOUT_RECT_H
#define TR_LAYOUT_RECT_H

#include <cstdint>
#include <string_view>

namespace tessform {

/* The gaps between items, also the page margins, and the scroll bar allowance. */
constexpr int kGapX = 4;
constexpr int kGapY = 5;
constexpr int kScrollBar = 16;
/* The boundary check outlines an item from this many pixels above it. */
constexpr int kBoundaryOutlineAbove = 10;

struct LayoutRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t widthFixed = 0, heightFixed = 0, leftFixed = 0, rightFixed = 0, topFixed = 0, bottomFixed = 0;

    void SetPosition(int32_t px, int32_t py) {
        x = px;
        y = py;
    }
    void SetSize(int32_t w, int32_t h) {
        width = w;
        height = h;
        widthFixed = heightFixed = 0;
    }
    void SetAll(int32_t px, int32_t py, int32_t w, int32_t h) {
        x = px;
        y = py;
        width = w;
        height = h;
        widthFixed = heightFixed = 1;
    }
    bool Contains(int32_t px, int32_t py) const { return x <= px && px <= x + width && y <= py && py <= y + height; }
    bool Equal(const LayoutRect &o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool WidthNotFixed() const { return !widthFixed; }
    bool HeightNotFixed() const { return !heightFixed; }
};

/* The largest distance from the page's origin an item's edge or size may take, in
 * either direction.  Positions and sizes from a form are clamped to it and every sum
 * of them is taken in 64 bits and clamped again, so no form can make them wrap. */
constexpr int32_t kMaxCoordinate = 1000000;
constexpr int32_t ClampCoordinate(int64_t v) {
    return v > kMaxCoordinate ? kMaxCoordinate : v < -kMaxCoordinate ? -kMaxCoordinate : static_cast<int32_t>(v);
}

/* "half": an arithmetic shift right by one, rounding down also below 0. */
constexpr int32_t Half(int32_t v) { return v >> 1; }
constexpr int64_t Half(int64_t v) { return v >> 1; }

/* One itemlocation entry (keyword, tab, arguments) against the reference rectangle
 * (absolute, offset and extent need none): 0 applied, -1 refused (rect unchanged). */
int ApplyLocationModifier(LayoutRect &rect, const char *entry, const LayoutRect *reference);
/* rest: what follows "align" up to the first tab; -1 refused. */
int ApplyAlign(LayoutRect &rect, std::string_view rest, const LayoutRect &reference);
/* rest: what follows "expand" up to the first tab; -1 refused. */
int ApplyExpand(LayoutRect &rect, std::string_view rest, const LayoutRect &reference);
/* modifier "alignhorizbetween" or "alignvertbetween"; -1 refused. */
int ApplyBetweenModifier(LayoutRect &rect, const char *modifier, const LayoutRect &first, const LayoutRect &second);

}  // namespace tessform

#endif
