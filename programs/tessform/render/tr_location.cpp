// The itemlocation entries that place an item against others (align, expand, the
// offsets and extents).  Numbers are read clamped and summed wide, so a form's large
// coordinates never wrap around.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tessform/render/tr_layout_rect.h"

namespace tessform {
namespace {

// The two numbers of absolute, offset and extent: the first just after the
// keyword and its tab, the second just after the entry's last tab.
bool two_numbers(const char *entry, size_t keywordLength, int32_t *first, int32_t *second) {
    // The length test keeps the index inside the entry. Requiring a tab right after the keyword
    // also refuses longer words that merely start with it, since the caller compares only a
    // prefix.
    if (std::strlen(entry) < keywordLength + 1 || entry[keywordLength] != '\t') return false;
    const char *lastTab = std::strrchr(entry, '\t');
    // There is at least the tab checked above, so the search cannot come back null. Only the outer
    // fields count: "offset\t3\t9\t7" yields 3 and 7, and a field without digits reads as 0.
    if (lastTab == entry + keywordLength) return false;  // one number only
    *first = ClampCoordinate(std::strtoll(entry + keywordLength + 1, nullptr, 10));
    *second = ClampCoordinate(std::strtoll(lastTab + 1, nullptr, 10));
    return true;
}

// A rectangle's numbers widened, so that sums of them cannot wrap before the clamp.
struct Wide {
    int64_t x, y, width, height;
    explicit Wide(const LayoutRect &r) : x(r.x), y(r.y), width(r.width), height(r.height) {}
};

std::string_view keyword_of(const char *entry) {
    // Without a tab, find gives npos and the whole entry is the keyword. The view points into
    // entry and lives no longer than it.
    const std::string_view text(entry);
    return text.substr(0, text.find('\t'));
}

}  // namespace

// The letter before the '2' picks the edge of rect that moves, the one after it the reference's
// edge it goes to. Only the position changes; the size is read to place right, bottom and centre
// edges.
int ApplyAlign(LayoutRect &rect, std::string_view s, const LayoutRect &reference) {
    const Wide R(reference);
    Wide r(rect);
    char row, col;
    if (s == "vertc2c") {
        row = 'v';
        col = 'c';
    } else if (s == "horizc2c") {
        row = 'h';
        col = 'c';
    } else if (s.size() == 3 && s[1] == '2' && std::strchr("rltbc", s[2]) && s[2] != 0) {
        // strchr also matches the terminating zero of its list, hence the separate test for a zero
        // character.
        row = s[0];
        col = s[2];
    } else {
        return -1;
    }
    switch (row) {
    case 'l':
        if (col == 'l') r.x = R.x;
        else if (col == 'c') r.x = R.x + Half(R.width);
        else if (col == 'r') r.x = R.x + R.width + 1;
        rect.leftFixed = 1;
        break;
    case 'r':
        // With the reference at x 100 and an item 30 wide, r2l gives 69, so x + width is 99, one
        // short of the reference's left edge.
        if (col == 'l') r.x = R.x - r.width - 1;
        else if (col == 'c') r.x = R.x + Half(R.width) - r.width;
        else if (col == 'r') r.x = R.x + R.width - r.width;
        rect.rightFixed = 1;
        break;
    case 't':
        if (col == 't') r.y = R.y;
        else if (col == 'c') r.y = R.y + Half(R.height);
        else if (col == 'b') r.y = R.y + R.height + 1;
        rect.topFixed = 1;
        break;
    case 'b':
        if (col == 't') r.y = R.y - r.height - 1;
        else if (col == 'c') r.y = R.y + Half(R.height) - r.height;
        else if (col == 'b') r.y = R.y + R.height - r.height;
        rect.bottomFixed = 1;
        break;
    case 'c':
        if (col == 'l' || col == 'r') {
            // Centres the item on an edge: for a reference at x 100, 50 wide, and an item 20 wide,
            // c2l gives 90 and c2r gives 139.
            r.x = col == 'l' ? R.x - Half(r.width) : R.x + R.width - Half(r.width) - 1;
            rect.leftFixed = rect.rightFixed = 1;
        } else {
            if (col == 't') r.y = R.y - Half(r.height);
            else if (col == 'b') r.y = R.y + R.height - Half(r.height) - 1;
            rect.topFixed = rect.bottomFixed = 1;
        }
        break;
    case 'h':
        r.x = R.x + Half(R.width) - Half(r.width);
        rect.leftFixed = rect.rightFixed = 1;
        break;
    case 'v':
        r.y = R.y + Half(R.height) - Half(r.height);
        rect.topFixed = rect.bottomFixed = 1;
        break;
    default:
        // Nothing has been written to rect on this path, which keeps the promise that a refused
        // entry leaves it unchanged.
        return -1;
    }
    rect.x = ClampCoordinate(r.x);
    rect.y = ClampCoordinate(r.y);
    return 0;
}

// Moves one edge to the reference and keeps the opposite one in place, so the size changes with
// it. Both letters are checked before the switch, because its cases set the fixed flags directly
// in rect.
int ApplyExpand(LayoutRect &rect, std::string_view s, const LayoutRect &reference) {
    const Wide R(reference);
    Wide r(rect);
    if (s.size() != 3 || s[1] != '2') return -1;
    const char row = s[0], col = s[2];
    const bool horizontal = row == 'l' || row == 'r';
    const bool vertical = row == 't' || row == 'b';
    if (!horizontal && !vertical) return -1;
    if (horizontal && col != 'l' && col != 'c' && col != 'r') return -1;
    if (vertical && col != 't' && col != 'c' && col != 'b') return -1;
    switch (row) {
    case 'l': {
        const int64_t L = col == 'l' ? R.x : col == 'c' ? R.x + Half(R.width) : R.x + R.width + 1;
        // The width must be taken before x is overwritten. An item at 100, 40 wide, pulled left to
        // 60 becomes 80 wide and still ends at 140.
        r.width += r.x - L;
        r.x = L;
        rect.widthFixed = rect.leftFixed = 1;
        break;
    }
    case 'r': {
        // E is the last column covered, not the one after it, hence the + 1 in the width. For a
        // reference at 100, 50 wide, and an item at 20, r2r gives E 149 and width 130.
        const int64_t E = col == 'l' ? R.x - 1 : col == 'c' ? R.x + Half(R.width) : R.x + R.width - 1;
        r.width = E - r.x + 1;
        rect.widthFixed = rect.rightFixed = 1;
        break;
    }
    case 't': {
        const int64_t T = col == 't' ? R.y : col == 'c' ? R.y + Half(R.height) : R.y + R.height + 1;
        r.height += r.y - T;
        r.y = T;
        rect.heightFixed = rect.topFixed = 1;
        break;
    }
    default: {
        // Only 'b' can get here, as the checks above let no other letter through.
        const int64_t B = col == 't' ? R.y - 1 : col == 'c' ? R.y + Half(R.height) : R.y + R.height - 1;
        r.height = B - r.y + 1;
        rect.heightFixed = rect.bottomFixed = 1;
        break;
    }
    }
    rect.x = ClampCoordinate(r.x);
    rect.y = ClampCoordinate(r.y);
    rect.width = ClampCoordinate(r.width);
    rect.height = ClampCoordinate(r.height);
    return 0;
}

int ApplyBetweenModifier(LayoutRect &r, const char *modifier, const LayoutRect &R1, const LayoutRect &R2) {
    if (std::strcmp(modifier, "alignhorizbetween") == 0) {
        // Centres the item in the gap between the first's right edge and the second's left. With
        // the first at 0, 100 wide, the second at 200 and an item 40 wide: 299 halves to 149, less
        // 20 is 129. Widening the first term makes the whole sum 64-bit.
        r.x = ClampCoordinate(Half(int64_t(R1.x) + R1.width + R2.x - 1) - Half(r.width));
        r.leftFixed = r.rightFixed = 1;
        return 0;
    }
    if (std::strcmp(modifier, "alignvertbetween") == 0) {
        r.y = ClampCoordinate(Half(int64_t(R1.y) + R1.height + R2.y - 1) - Half(r.height));
        r.topFixed = r.bottomFixed = 1;
        return 0;
    }
    return -1;
}

int ApplyLocationModifier(LayoutRect &r, const char *entry, const LayoutRect *R) {
    if (!entry) return -1;
    int32_t a = 0, b = 0;
    if (std::strncmp(entry, "absolute", 8) == 0) {
        if (!two_numbers(entry, 8, &a, &b)) return -1;
        // Form coordinates start inside the page margins, so absolute 0, 0 lands at 4, 5. Unlike
        // the keywords that refer to another item, this sets no fixed flag.
        r.x = ClampCoordinate(int64_t(a) + kGapX);
        r.y = ClampCoordinate(int64_t(b) + kGapY);
        return 0;
    }
    if (std::strncmp(entry, "offset", 6) == 0) {
        if (!two_numbers(entry, 6, &a, &b)) return -1;
        r.x = ClampCoordinate(int64_t(r.x) + a);
        r.y = ClampCoordinate(int64_t(r.y) + b);
        return 0;
    }
    if (std::strncmp(entry, "extent", 6) == 0) {
        if (!two_numbers(entry, 6, &a, &b)) return -1;
        // Both numbers come clamped from two_numbers and are not summed, so they need no second
        // clamp.
        r.width = a;
        r.height = b;
        r.widthFixed = r.heightFixed = r.leftFixed = r.rightFixed = r.topFixed = r.bottomFixed = 1;
        return 0;
    }
    // The three keywords above work without a reference; everything from here on reads one.
    if (!R) return -1;
    const std::string_view keyword = keyword_of(entry);
    if (keyword == "below") {
        r.x = R->x;
        r.y = ClampCoordinate(int64_t(R->y) + R->height + kGapY);
        r.leftFixed = r.topFixed = 1;
    } else if (keyword == "after") {
        r.x = ClampCoordinate(int64_t(R->x) + R->width + kGapX);
        r.y = R->y;
        r.leftFixed = r.topFixed = 1;
    } else if (keyword == "before") {
        // Uses the width the item has now, so an extent applied later would leave x where it is
        // and shift the right edge.
        r.x = ClampCoordinate(int64_t(R->x) - kGapX - r.width);
        r.y = R->y;
        r.rightFixed = r.topFixed = 1;
    } else if (keyword == "above") {
        r.x = R->x;
        r.y = ClampCoordinate(int64_t(R->y) - kGapY - r.height);
        r.leftFixed = r.bottomFixed = 1;
    } else if (keyword.compare(0, 5, "align") == 0) {
        // The between keywords also start with "align", but their remainder matches no form
        // ApplyAlign knows and is refused; they need two references and go through
        // ApplyBetweenModifier.
        return ApplyAlign(r, keyword.substr(5), *R);
    } else if (keyword.compare(0, 6, "expand") == 0) {
        return ApplyExpand(r, keyword.substr(6), *R);
    } else {
        return -1;
    }
    return 0;
}

}  // namespace tessform
