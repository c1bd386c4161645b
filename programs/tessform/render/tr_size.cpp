// Item size and placement: the default position below the item before, the default
// size from the content, fonts and size option, then the itemlocation entries.
#include <algorithm>
#include <cstring>
#include <string>

#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_node_text.h"

namespace tessform {
namespace {

// Works out how large an item is and where it stands. Layout drives it: ComputeSize puts the item
// below the previous rectangle, measures its text, label, image and size option, and stores the
// outcome in size and layout; then the itemlocation entries change layout one after another
// through ApplyLocation. Combo boxes, lists and popups build their cells first and are sized by
// methods of their own, which also record the cells' extents. ContentInsets relies on values
// ComputeSize has already put in size, so the order of the steps inside ComputeSize matters.
struct Extent {
    int width = 0, height = 0;
};

// The widest line and total height of a text with a font (no text: 0 and 0).
Extent measure_lines(const char *text, TFontHandle handle, pwgui::FontMetrics *dc) {
    Extent e;
    if (*text) MeasureLines(text, handle, &e.width, &e.height, dc);
    return e;
}

}  // namespace

// Zeroes the measure before anything else, so that an item without label text contributes 0 by 0:
// the size methods add label.pixelHeight without asking whether there is a label.
void TFormObject::MeasureLabel(pwgui::FontMetrics *dc) {
    label.pixelWidth = label.pixelHeight = 0;
    const char *shown = LabelLiteral();
    if (!*shown) return;
    MeasureText(shown, viewer->Prefs().singleFixedFont, label.font.face.c_str(), label.font.size,
                label.font.weight, label.font.italic, label.font.underline, label.borderWidth > 0, &label.pixelWidth,
                &label.pixelHeight, dc ? dc : viewer->Display(), label.font.handle, GetFormVersion());
}

// Gives the space to add around the content, and is more than a query: for check boxes, radio
// buttons and lines it also changes size. ComputeSize must have set size.charHeight,
// size.pixelWidth and size.pixelHeight before the call.
void TFormObject::ContentInsets(int *dx, int *dy) {
    const uint32_t v = GetFormVersion();
    const bool newer = v >= kVersion320;
    const int cp = ControlPadding(font.size, borderWidth, false, v);
    const int hp = HorizontalPadding(font.size, borderWidth, false, false, v);
    // Whole-number arithmetic: a charHeight of 16 gives 6, one of 13 gives 4. Forms before
    // kVersion320 take their space from this, newer ones from the padding functions.
    const int eighths = size.charHeight * 3 / 8;
    auto as_box = [&] {
        if (newer) {
            *dy = cp;
            *dx = hp;
        } else {
            *dx = *dy = eighths + (borderWidth > 0 ? 2 : 0);
        }
    };
    *dx = *dy = 0;
    switch (typeCode) {
    case FL_ITEM_BOX:
        as_box();
        break;
    case FL_ITEM_BUTTON:
        if (newer) {
            *dy = hasImage && !size.heightGiven ? 5 : cp;
            *dx = hasImage && !size.widthGiven ? 5 : hp;
        } else {
            *dx = *dy = size.charHeight * 3 / 4;
        }
        break;
    case FL_ITEM_CHECK:
    case FL_ITEM_RADIO:
        // The character counts were already turned into pixels by the caller, so clearing them
        // leaves this pass's size alone. The next ComputeSize sets them to 1 again when the option
        // gave none.
        if (!size.widthGiven) size.width = 0;
        if (!size.heightGiven) size.height = 0;
        if (newer) as_box();
        break;
    case FL_ITEM_CELL:
        break;
    case FL_ITEM_FIELD: {
        // A given height of exactly 1 still counts as a single line, unless the vertical scroll
        // bar is always shown.
        const bool multiLine = scrollVert == kScrollAlways || (size.heightGiven && size.height > 1);
        *dy = ControlPadding(font.size, borderWidth, multiLine, v);
        *dx = HorizontalPadding(font.size, borderWidth, multiLine, wordWrap, v);
        // The bars cross over: a horizontal bar takes height and a vertical bar takes width.
        if (scrollHoriz == kScrollAlways) *dy += kScrollBar;
        if (scrollVert == kScrollAlways) *dx += kScrollBar;
        break;
    }
    case FL_ITEM_LABEL:
    case FL_ITEM_SPACER:
        if (newer) {
            *dy = hasImage && !size.heightGiven ? 5 : cp;
            *dx = hasImage && !size.widthGiven ? 5 : hp;
        } else if (borderWidth > 0) {
            *dx = *dy = 2;
        }
        break;
    case FL_ITEM_LINE:
        // No height yet means a horizontal line: its thickness becomes borderWidth, and the
        // padding goes to its length only, 2 for a borderWidth up to 3 and 6 from 4 on. The caller
        // tests the extents after this call, so the thickness written here is what it sees.
        if (size.pixelHeight <= 0) {
            size.pixelHeight = borderWidth;
            if (newer) *dx = borderWidth > 3 ? 6 : 2;
        } else {
            // A vertical line: the same with the axes exchanged, the thickness replacing whatever
            // width was measured.
            size.pixelWidth = borderWidth;
            if (newer) *dy = borderWidth > 3 ? 6 : 2;
        }
        break;
    default:
        if (newer)
            as_box();
        else
            *dx = *dy = eighths;
        break;
    }
}

// Sets the default position and size, before any itemlocation entry. A null dc means the viewer's
// own display. Three list-like types leave early through their own size methods; the others share
// the numbered steps below.
void TFormObject::ComputeSize(const LayoutRect &previous, pwgui::FontMetrics *dc) {
    pwgui::FontMetrics *device = dc ? dc : viewer->Display();
    const uint32_t v = GetFormVersion();
    const bool newer = v >= kVersion320;
    // The top is the previous item's bottom edge plus the gap: a previous y of 40 and height of 20
    // give 60 + kGapY. Itemlocation entries work from this position.
    layout.SetPosition(kGapX, previous.y + previous.height + kGapY);
    label.pixelWidth = label.pixelHeight = 0;
    // The text measured, where its node keeps it.
    const char *text = "";
    bool oneByOne = false, measureLabel = false;
    int minimum = 0;
    switch (typeCode) {
    case FL_ITEM_BOX:
        oneByOne = true;
        // Stops a negative border from entering the padding sums.
        if (borderWidth < 0) borderWidth = 0;
        break;
    case FL_ITEM_BUTTON:
    case FL_ITEM_LABEL:
    case FL_ITEM_TABLET:
        if (!hasImage) text = ValueLiteral();
        // Text or an image brings its own measure; an item with neither falls back to one
        // character cell so that it does not vanish.
        oneByOne = !*text && !hasImage;
        break;
    case FL_ITEM_CELL:
        text = DisplayLiteral();
        oneByOne = true;
        break;
    case FL_ITEM_CHECK:
    case FL_ITEM_RADIO:
        measureLabel = true;
        oneByOne = true;
        if (!newer) minimum = kCheckMarkCell;
        break;
    case FL_ITEM_COMBOBOX:
        // The cells must exist before sizing, which walks the chain from firstCell. dc is handed
        // on as it came, not as device, because SizeList treats a null dc differently.
        BuildCells();
        SizeComboBox(dc);
        return;
    case FL_ITEM_LIST:
        BuildCells();
        SizeList(dc);
        return;
    case FL_ITEM_POPUP:
        BuildCells();
        SizePopup(dc);
        return;
    case FL_ITEM_FIELD:
        measureLabel = true;
        if (!size.widthGiven) size.width = newer ? 30 : 60;
        if (!size.heightGiven) size.height = 1;
        break;
    case FL_ITEM_LINE:
        if (!size.widthGiven) size.width = newer ? 30 : 1;
        if (!size.heightGiven) size.height = 0;
        // A line extends in one direction only, and width wins: 30 by 5 becomes 30 by 0. A
        // vertical line therefore needs a width of 0.
        if (size.width > 0 && size.height > 0) size.height = 0;
        break;
    case FL_ITEM_SPACER:
        text = LabelLiteral();
        oneByOne = !*text;
        break;
    // Other types take no room, but keep the position set above.
    default:
        layout.SetSize(0, 0);
        return;
    }
    if (oneByOne) {
        if (!size.widthGiven) size.width = 1;
        if (!size.heightGiven) size.height = 1;
    }
    // 1. The content text with the item font.handle.
    Extent t = measure_lines(text, font.handle, device);
    int ignored = 0;
    // Height of one text row, or 0 without a font. ContentInsets reads it in step 6, so it has to
    // be set before that.
    size.charHeight = font.handle ? MeasureFontCell(0, 1, font.handle, &ignored, &ignored, device) : 0;
    // 2. Old labels and spacers are measured with the text padding; a label option's
    //    text adds its own measure.
    if (!newer && (typeCode == FL_ITEM_LABEL || typeCode == FL_ITEM_SPACER)) {
        if (*text)
            MeasureText(text, viewer->Prefs().singleFixedFont, font.face.c_str(), font.size, font.weight,
                        font.italic, font.underline, false, &t.width, &t.height, device, font.handle, v);
    } else if (measureLabel && label.node) {
        MeasureLabel(device);
        // The types that ask for this leave text empty, so the extent starts at 0 by 0 and becomes
        // that of the label. Width takes the larger value and height the sum, since the label
        // stacks with the content.
        t.width = std::max(t.width, label.pixelWidth);
        t.height += label.pixelHeight;
    }
    // 3. An image sets the content's size.
    if (hasImage) {
        // An image dimension of 0 counts as unknown and keeps the measure from the text.
        t.width = imageWidth ? imageWidth : t.width;
        t.height = imageHeight ? imageHeight : t.height;
    }
    // 4. The size option in character cells.
    int columns = 0, rows = 0;
    if (size.width > 0 || size.height > 0) {
        MeasureFontCell(std::max(size.width, 0), std::max(size.height, 0), font.handle, &columns, &rows, device);
        // The option counts the content's rows only, so the label's height comes on top: rows
        // worth 32 pixels with a label of 14 make 46.
        rows += label.pixelHeight;
    }
    // 5. The larger measure wins unless the option gave it.
    size.pixelWidth = size.widthGiven ? columns : std::max(columns, t.width);
    // With 16 pixels from the option and content of 40, the height is 40 when the option gave no
    // height, but stays 16 when it did.
    size.pixelHeight = (!size.heightGiven && rows < t.height) ? t.height : rows;
    if (!newer && minimum) {
        // Applied before the padding, so the check mark's cell is a lower bound for the content
        // and not for the whole item.
        size.pixelWidth = std::max(size.pixelWidth, minimum);
        size.pixelHeight = std::max(size.pixelHeight, minimum);
    }
    // 6. The space around the content.
    int dx = 0, dy = 0;
    ContentInsets(&dx, &dy);
    // An extent of 0 stays 0 instead of turning into bare padding.
    if (size.pixelWidth > 0) size.pixelWidth += dx;
    if (size.pixelHeight > 0) size.pixelHeight += dy;
    // 7. A label wider than a control of given width.
    size.controlWidth = 0;
    // With a given width of 80 and a label of 120 the item becomes 120 wide and the control keeps
    // 80. A controlWidth of 0 means no separate width; Layout later replaces it with the item's.
    if (size.widthGiven && size.pixelWidth < label.pixelWidth) {
        size.controlWidth = size.pixelWidth;
        size.pixelWidth = label.pixelWidth;
    }
    layout.SetSize(size.pixelWidth, size.pixelHeight);
}

namespace {

// The cells' widest rectangle, their total height and count.
void cell_measures(TFormObject *owner, int *widest, int *total, int *count) {
    *widest = *total = *count = 0;
    for (TFormObject *c = owner->firstCell; c; c = c->nextInGroup) {
        *widest = std::max(*widest, static_cast<int>(c->layout.width));
        *total += c->layout.height;
        ++*count;
    }
}

// Measures the cells' texts with the owner's font, not the cells' own rectangles. With wOnEmpty an
// empty cell counts as wide as a "W", so a list of empty cells still gets some width.
int widest_cell_text(TFormObject *owner, TFontHandle handle, pwgui::FontMetrics *dc, bool wOnEmpty) {
    int widest = 0;
    for (TFormObject *c = owner->firstCell; c; c = c->nextInGroup) {
        const char *text = c->DisplayLiteral();
        if (!*text && wOnEmpty) text = "W";
        widest = std::max(widest, measure_lines(text, handle, dc).width);
    }
    return widest;
}

}  // namespace

// Yields two different measures: the members receive the extents of the cells' rectangles with
// list padding, while the return value is the widest cell text without padding, from which the
// callers size the closed control.
int TFormObject::MeasurePopupCells(pwgui::FontMetrics *device) {
    const uint32_t v = GetFormVersion();
    int widest = 0, total = 0, count = 0;
    cell_measures(this, &widest, &total, &count);
    widestCell = widest + ListHorizontalPadding(font.size, borderWidth, v);
    totalCellHeight = total + ListVerticalPadding(font.size, borderWidth, v);
    cellCount = count;
    return widest_cell_text(this, font.handle, device, false);
}

void TFormObject::SizePopup(pwgui::FontMetrics *dc) {
    pwgui::FontMetrics *device = dc ? dc : viewer->Display();
    const uint32_t v = GetFormVersion();
    const int widestText = MeasurePopupCells(device);
    const int hp = HorizontalPadding(font.size, borderWidth, false, false, v);
    // The label is measured with the item's font and competes with the cell texts for the width.
    // It adds nothing to the height, unlike the label of a list or combo box.
    const int labelWidth = measure_lines(LabelLiteral(), font.handle, device).width;
    const int width = std::max(labelWidth, widestText) + hp + kScrollBar + 2;
    // At least one column and one line are measured, so the height is never taken from an empty
    // cell count.
    const int cols = std::max(size.width, 1);
    const int lines = (size.height > 0 && size.heightGiven) ? size.height : 1;
    int columns = 0, rows = 0;
    size.charHeight = font.handle ? MeasureFontCell(cols, lines, font.handle, &columns, &rows, device) : 0;
    columns += hp + kScrollBar + 2;
    rows += ControlPadding(font.size, borderWidth, false, v);
    // Only the width can come from the content; the height follows the line count in both cases.
    size.pixelWidth = size.widthGiven ? columns : width;
    size.pixelHeight = rows;
    size.controlWidth = 0;
    layout.SetSize(size.pixelWidth, size.pixelHeight);
}

void TFormObject::SizeComboBox(pwgui::FontMetrics *dc) {
    pwgui::FontMetrics *device = dc ? dc : viewer->Display();
    const uint32_t v = GetFormVersion();
    MeasureLabel(device);
    int ignored = 0;
    // The row height comes from measuring the current value, and serves as the control's height
    // when the size option gives no rows.
    size.charHeight = font.handle ? MeasureLines(ValueLiteral(), font.handle, &ignored, &ignored, device) : 0;
    const int widestText = MeasurePopupCells(device);
    int columns = 0, rows = 0;
    if (size.width > 0 || size.height > 0)
        MeasureFontCell(std::max(size.width, 0), std::max(size.height, 0), font.handle, &columns, &rows, device);
    size.pixelWidth = (size.width > 0 ? columns : widestText) + HorizontalPadding(font.size, borderWidth, false, false, v) +
                 kScrollBar + 2;
    size.pixelHeight = (size.height > 0 ? rows : size.charHeight) + ControlPadding(font.size, borderWidth, false, v) +
                  label.pixelHeight;
    size.controlWidth = 0;
    // Unlike in ComputeSize and SizeList, this holds whether or not the option gave the width,
    // because a content width takes no account of the label here.
    if (size.pixelWidth < label.pixelWidth) {
        size.controlWidth = size.pixelWidth;
        size.pixelWidth = label.pixelWidth;
    }
    layout.SetSize(size.pixelWidth, size.pixelHeight);
}

void TFormObject::SizeList(pwgui::FontMetrics *dc) {
    pwgui::FontMetrics *device = dc ? dc : viewer->Display();
    const uint32_t v = GetFormVersion();
    const bool newer = v >= kVersion320;
    int widest = 0, total = 0, count = 0;
    cell_measures(this, &widest, &total, &count);
    int ignored = 0;
    size.charHeight = font.handle ? MeasureFontCell(0, 1, font.handle, &ignored, &ignored, device) : 0;
    // With a device passed in, the cells are measured afresh as text: three cells at a charHeight
    // of 16 make a total of 48. Layout passes none and so uses the cells' rectangles.
    if (dc) {
        widest = widest_cell_text(this, font.handle, device, true);
        total = count * size.charHeight;
    }
    const int lhp = ListHorizontalPadding(font.size, borderWidth, v);
    widestCell = widest + lhp + (newer ? 0 : 2);
    totalCellHeight = total + ListVerticalPadding(font.size, borderWidth, v);
    cellCount = count;
    MeasureLabel(device);
    int columns = 0, rows = 0;
    if (size.width > 0 || size.height > 0)
        MeasureFontCell(std::max(size.width, 0), std::max(size.height, 0), font.handle, &columns, &rows, device);
    const int wider = std::max(widestCell, label.pixelWidth);
    size.pixelWidth = columns + lhp;
    // The 2 extra pixels of older forms are added only if they bring the width up to the widest
    // cell and label: with 100, a wider of 101 gives 102, while 110 leaves 100.
    if (!newer && size.pixelWidth + 2 >= wider) size.pixelWidth += 2;
    size.pixelHeight = rows + label.pixelHeight + ListVerticalPadding(font.size, borderWidth, v);
    size.controlWidth = 0;
    if (size.widthGiven && size.pixelWidth < label.pixelWidth) {
        size.controlWidth = size.pixelWidth;
        size.pixelWidth = label.pixelWidth;
    }
    // Comes last, because without a given size the content alone decides and the sums above are
    // replaced.
    if (!size.widthGiven) size.pixelWidth = wider;
    if (!size.heightGiven) size.pixelHeight = totalCellHeight + label.pixelHeight;
    layout.SetSize(size.pixelWidth, size.pixelHeight);
}

// Applies one itemlocation entry to layout. Answers -1 for an entry it cannot use, such as one
// naming an unknown item, and 0 for "within", which moves nothing here; otherwise the modifier's
// own answer.
int TFormObject::ApplyLocation(const char *entry) {
    if (!entry) return -1;
    const std::string_view text(entry);
    if (text.compare(0, 7, "within\t") == 0) return 0;
    if (text.compare(0, 8, "absolute") == 0 || text.compare(0, 6, "offset") == 0 ||
        text.compare(0, 6, "extent") == 0)
        return ApplyLocationModifier(layout, entry, nullptr);
    // Entries are a keyword and one or two names parted by tabs. In "alignhorizbetween\tA\tB" the
    // tabs are at 17 and 19, so the first name is the text from 18 up to 19.
    const size_t tab = text.find('\t');
    if (tab == std::string_view::npos) return -1;
    const size_t second = text.find('\t', tab + 1);
    const std::string_view keyword = text.substr(0, tab);
    // The names an entry gives, each up to the next tab.
    auto name_after = [&text](size_t at) {
        const size_t end = text.find('\t', at);
        return std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    };
    // A reference must be another item in the same pane. Its rectangle is used as it stands at
    // this moment, so the order in which items are laid out affects the result.
    auto reference = [&](const std::string &n) -> TFormObject * {
        TFormObject *other = viewer->FindItemObject(n.c_str());
        if (!other || other == this || other->state.inToolbar != state.inToolbar) return nullptr;
        return other;
    };
    TFormObject *r1 = reference(name_after(tab + 1));
    if (!r1) return -1;
    const bool horizontally = keyword == "alignhorizbetween";
    if (horizontally || keyword == "alignvertbetween") {
        if (second == std::string_view::npos) return -1;
        TFormObject *r2 = reference(name_after(second + 1));
        if (!r2) return -1;
        return ApplyBetweenModifier(layout, horizontally ? "alignhorizbetween" : "alignvertbetween", r1->layout,
                                    r2->layout);
    }
    return ApplyLocationModifier(layout, entry, &r1->layout);
}

void TFormObject::Layout(const LayoutRect &previous) {
    // Kept for the comparison at the end, since ComputeSize overwrites layout at once.
    savedLayout = layout;
    ComputeSize(previous, nullptr);
    PWSObject *location = optionsRead_ ? locationNode_ : FindOption(itemNode, FL_OPTION_ITEMLOCATION);
    if (location && viewer->optionValidity.Valid(nullptr, typeCode, FL_OPTION_ITEMLOCATION)) {
        std::string room;  // an entry's text, where its elements are joined
        // Entries build on each other's result, so their order counts. One that cannot be applied
        // is passed over and the next still runs.
        for (PWSObject *entry = UFLGetChildren(location); entry; entry = UFLGetNext(entry))
            ApplyLocation(OptionTextView(entry, room).data());
    }
    // The control takes the item's full width when it has none of its own, when the item became
    // narrower than it, or when a location entry fixed the width.
    if (size.controlWidth < 1 || layout.width < size.controlWidth || layout.widthFixed) size.controlWidth = layout.width;
    if (typeCode == FL_ITEM_LIST) {
        // Cells wider than the list call for a horizontal scroll bar. Its height is added at the
        // bottom, or at the top when the bottom edge is fixed; with both fixed the list keeps its
        // size.
        if (layout.width < widestCell && layout.HeightNotFixed()) {
            if (!layout.bottomFixed)
                layout.height += kScrollBar;
            else if (!layout.topFixed) {
                layout.y -= kScrollBar;
                layout.height += kScrollBar;
            }
        }
        // The same for a vertical bar, judged by the height after the step above. The control
        // grows along with the item, to the right or, if that edge is fixed, to the left.
        if (layout.height < totalCellHeight + label.pixelHeight && layout.WidthNotFixed()) {
            if (!layout.rightFixed) {
                layout.width += kScrollBar;
                size.controlWidth += kScrollBar;
            } else if (!layout.leftFixed) {
                layout.x -= kScrollBar;
                layout.width += kScrollBar;
                size.controlWidth += kScrollBar;
            }
        }
        layout.SetAll(layout.x, layout.y, layout.width, layout.height);
    }
    // Compared with the rectangle before this pass, so an item that ends up where it was does not
    // count as moved.
    state.moved = !layout.Equal(savedLayout);
}

}  // namespace tessform
