// Item controls printing their content into a rectangle of a page: fields with their
// printed scroll bars, lists from their first visible row, popups, checks, radios,
// image buttons and tablets.  What is printed is read from the item, never from a
// window, so a page prints the same with or without a display.
#include "tessform/controls/tc_print.h"

#include <algorithm>

#include "cp_mem.h"
#include "pw_text_layout.h"
#include "tessform/controls/tc_control_table.h"
#include "tessform/controls/tc_faces.h"
#include "tessform/controls/tc_field.h"
#include "tessform/controls/tc_tablet.h"
#include "tessform/controls/tc_template.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_node_text.h"

namespace tessform {
namespace {

// Turns form items into canvas drawing in two layers. The operations taking a TFormObject read its
// value, fonts, paddings and state into a plain record (TPrintedField, TPrintedList or TFace) or
// go straight to the text or image step; PrintField and PrintList then work from the record alone,
// apart from the item pointers it carries. Scroll bars come before text, because each bar shrinks
// the rectangle that the text is laid out in. Text that belongs to an item ends in DrawItemText,
// which applies the item's font, justification and masking. No state is kept between calls.
pwgui::FontDesc font_of(TFontHandle font) { return font ? font->desc : pwgui::FontDesc{"Arial", 13}; }

// One '*' for every character (not every byte) of a UTF-8 text.
std::string masked(const std::string &text) {
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). For the two bytes C3 A9,
    // C3 adds a '*' and A9 does not, so one character gives one star. A newline is a byte like the
    // others here and becomes a '*' too.
    std::string out;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) out += '*';
    return out;
}

// A text through its item when there is one, else as it stands.
void print_text(TCanvas &canvas, const TRect &box, TFormObject *item, const std::string &text,
                const pwgui::FontDesc &font, uint32_t colour, unsigned flags) {
    // With an item, the font argument is ignored: DrawItemText takes the item's own font, masks a
    // write-only value and may draw nothing. Without one, text, font and flags reach the canvas
    // unchanged.
    if (item)
        DrawItemText(canvas, box, item, &text, FL_OPTION_VALUE, flags, colour);
    else
        canvas.Text(box, text, font, colour, flags);
}

// One end box of a bar with its triangle; outward: the direction the apex points
// (-1 left or up, +1 right or down); horizontal: the bar runs left to right.
void end_box(TCanvas &canvas, const TRect &box, bool horizontal, int outward) {
    // All offsets are measured along and across the bar, so one calculation serves both
    // directions. For a 16 by 16 box with outward -1: base 5, outer 0, apex 5, foot 10, mid 8,
    // which gives the points (5,8), (10,6) and (10,10) from the box's corner. With outward 1 the
    // apex is at 11 and the foot at 6.
    canvas.Rectangle(box, kBlack, kWhite);
    const int length = horizontal ? box.Width() : box.Height();
    const int across = horizontal ? box.Height() : box.Width();
    // At least 1, so a very thin bar does not get a base of zero.
    const int base = std::max(1, across / 3);
    const int outer = outward < 0 ? 0 : length;        // the outer end, along the bar
    const int apex = outer - outward * (length / 3);    // a third from the outer end
    const int foot = outer - outward * (2 * length / 3);  // a third from the inner end
    const int mid = across / 2;
    std::vector<TPoint> p;
    if (horizontal) {
        p = {{box.left + apex, box.top + mid}, {box.left + foot, box.top + mid - base / 2},
             {box.left + foot, box.top + mid + base / 2}};
    } else {
        p = {{box.left + mid, box.top + apex}, {box.left + mid - base / 2, box.top + foot},
             {box.left + mid + base / 2, box.top + foot}};
    }
    canvas.Polygon(p, kBlack, kBlack);
}

}  // namespace

void DrawScrollBarH(TCanvas &canvas, TRect *rect, int thickness, int shorten) {
    // Clears the lowest bit: 17 becomes 16, and 1 becomes 0, which draws nothing and leaves the
    // rectangle as it was. PrintField reserves room with the same rounding, so both must change
    // together.
    const int t = thickness & ~1;
    if (t <= 0) return;
    const TRect bar{rect->left, rect->bottom - t, rect->right - shorten, rect->bottom};
    canvas.FillRect(bar, kLightGrey);
    const int length = bar.Width();
    // On a bar too short for two full boxes, each takes just under half. With length 20 and t 16
    // the boxes are 9 long and 2 pixels of track stay between them; at length 2 or 3 the box is 0
    // and only the track is drawn.
    const int box = length < 2 * t ? length / 2 - 1 : t;
    if (box > 0) {
        end_box(canvas, TRect{bar.left, bar.top, bar.left + box, bar.bottom}, true, -1);
        end_box(canvas, TRect{bar.right - box, bar.top, bar.right, bar.bottom}, true, 1);
    }
    // Done even when the end boxes were left out, so the caller's text never runs over the track.
    rect->bottom -= t;
}

void DrawScrollBarV(TCanvas &canvas, TRect *rect, int thickness) {
    const int t = thickness & ~1;
    if (t <= 0) return;
    // Uses the rectangle as it stands now. When the horizontal bar was drawn first, bottom has
    // already moved up and this bar ends above it; the corner where the two would meet is covered
    // by neither, provided the horizontal one was shortened by t.
    const TRect bar{rect->right - t, rect->top, rect->right, rect->bottom};
    canvas.FillRect(bar, kLightGrey);
    const int length = bar.Height();
    const int box = length < 2 * t ? length / 2 - 1 : t;
    if (box > 0) {
        end_box(canvas, TRect{bar.left, bar.top, bar.right, bar.top + box}, false, -1);
        end_box(canvas, TRect{bar.left, bar.bottom - box, bar.right, bar.bottom}, false, 1);
    }
    rect->right -= t;
}

unsigned PrintField(TCanvas &canvas, TRect rect, const TPrintedField &field, const TPrintPrefs &prefs) {
    // Drawn before the bars and paddings trim the rectangle, so the line spans the full width at
    // the very bottom.
    if (prefs.singleFieldLine && !field.multiLine) canvas.Line(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, kBlack);
    bool bars = false;
    const int t = field.scrollBar & ~1;
    if (field.scrollHorizAlways) {
        bars = true;
        // Without drawn bars the same t is still taken off, so the text is laid out in the same
        // space whichever way the preference is set.
        if (prefs.noScroll)
            rect.bottom -= t;
        else
            DrawScrollBarH(canvas, &rect, field.scrollBar, field.scrollVertAlways ? t : 0);
    }
    if (field.scrollVertAlways) {
        bars = true;
        if (prefs.noScroll)
            rect.right -= t;
        else
            DrawScrollBarV(canvas, &rect, field.scrollBar);
    }
    // An odd padding gives its extra pixel to the right or bottom: 7 becomes 3 on the left and 4
    // on the right, so the sum is kept.
    rect.left += field.horizontalPadding / 2;
    rect.right -= field.horizontalPadding - field.horizontalPadding / 2;
    rect.top += field.controlPadding / 2;
    rect.bottom -= field.controlPadding - field.controlPadding / 2;
    // A scrolled field prints what it shows: from its first visible line.
    size_t from = 0;
    // Steps past one newline for each skipped line. With "a\nb\nc" and firstLine 2, from goes 0,
    // 2, 4 and "c" is printed. If the text has fewer lines, from becomes npos and the text is
    // empty; without that test substr would throw.
    for (int line = 0; line < field.firstLine && from != std::string::npos; ++line) {
        from = field.text.find('\n', from);
        if (from != std::string::npos) ++from;
    }
    const std::string text = from == std::string::npos ? std::string() : field.text.substr(from);
    unsigned flags = pwgui::kTextNoPrefix | pwgui::kTextExpandTabs | pwgui::kTextExternalLeading;
    // A scroll bar, drawn or only given room, takes a one-line field out of single-line centring:
    // its text then starts at the top and wraps if wordWrap is set.
    if (!bars && !field.multiLine)
        flags |= pwgui::kTextSingleLine | pwgui::kTextVCenter;
    else if (field.wordWrap)
        flags |= pwgui::kTextWordBreak;
    // The flags returned are those chosen here; what DrawItemText adds for an item, such as
    // justification, is not in them.
    print_text(canvas, rect, field.item, text, field.font, field.colour, flags);
    return flags;
}

int PrintList(TCanvas &canvas, TRect rect, const TPrintedList &list) {
    const int count = static_cast<int>(list.rows.size());
    // Also protects the divisions by rowHeight below.
    if (count == 0 || list.rowHeight <= 0) return 0;
    const int t = list.scrollBar & ~1;
    if (list.widest > list.controlWidth) {
        // Whether a vertical bar will follow has to be known before the horizontal one is drawn,
        // since that one must stop short of it. So the rows are counted here as if the bottom t
        // pixels were already gone.
        const int fitAbove = (rect.bottom - t - rect.top + 2) / list.rowHeight;
        DrawScrollBarH(canvas, &rect, list.scrollBar, fitAbove < count ? t : 0);
    }
    // The 2 lets the last row overlap the edge slightly. With 84 pixels of height and rows of 12,
    // 86 / 12 gives 7 rows.
    const int fit = std::max(1, (rect.bottom - rect.top + 2) / list.rowHeight);
    if (fit < count) DrawScrollBarV(canvas, &rect, list.scrollBar);
    rect = TRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    // The rows share the height left after the one-pixel inset, so all of them stay inside: 84
    // becomes 82, and 82 / 7 gives 11 pixels a row instead of 12.
    const int rowHeight = std::max(1, (rect.Height()) / fit);
    int printed = 0;
    // A negative topIndex starts at the first row; one past the end prints nothing and returns 0.
    for (int row = std::max(0, list.topIndex); row < count && printed < fit; ++row, ++printed) {
        const TPrintedRow &r = list.rows[static_cast<size_t>(row)];
        const TRect box{rect.left, rect.top + printed * rowHeight, rect.right, rect.top + (printed + 1) * rowHeight};
        uint32_t colour = kBlack;
        // The test for an empty value keeps a list without a choice from highlighting a cell whose
        // name is empty. The chosen row is tested first, so it stays white on its dark bar even
        // when the cell itself is inactive.
        if (r.name == list.value && !list.value.empty()) {
            canvas.FillRect(box, list.active ? kBlack : kDarkGrey);
            colour = kWhite;
        } else if (!r.active || !list.active) {
            colour = kLightGrey;
        }
        if (r.cell)
            DrawItemText(canvas, box, r.cell, &r.text, FL_OPTION_VALUE, pwgui::kTextSingleLine | kItemTextVCentre,
                         colour);
        else
            canvas.Text(box, r.text, list.font, colour,
                        pwgui::kTextSingleLine | pwgui::kTextVCenter | pwgui::kTextNoPrefix);
    }
    return printed;
}

int DrawItemText(TCanvas &canvas, TRect rect, TFormObject *item, const std::string *text, uint16_t option,
                 unsigned flags, uint32_t colour) {
    if (!item || (option != FL_OPTION_VALUE && option != FL_OPTION_LABEL)) return -1;
    const bool centre = (flags & kItemTextVCentre) != 0;
    // From here the flags go to the canvas, so this function's private bit must be gone; centre
    // remembers it.
    flags &= ~kItemTextVCentre;
    const bool value = option == FL_OPTION_VALUE;
    // A text passed in wins even when it is empty: it then draws nothing and does not fall back to
    // the item's own text.
    std::string shown = text ? *text : value ? item->GetDisplayText() : item->GetLabelText();
    pwgui::FontDesc font;
    bool border = false;
    uint32_t itemColour = 0, itemBackground = 0;
    if (value) {
        if (item->justify == kJustifyRight)
            flags |= pwgui::kTextRight | pwgui::kTextWordBreak;
        else if (item->justify == kJustifyCenter)
            flags |= pwgui::kTextCenter;
        font = font_of(item->GetFont());
        border = item->borderWidth > 0;
        itemColour = item->GetFontColor();
        itemBackground = item->GetBgColor();
    } else {
        font = font_of(item->GetLabelFont());
        border = item->label.borderWidth > 0;
        itemColour = item->GetLabelFontColor();
        itemBackground = item->GetLabelBgColor();
    }
    // Compares the item's own two colours, not the colour passed in. Text hidden on its background
    // therefore stays hidden on paper, although the print colour would make it visible. This
    // counts as success.
    if (shown.empty() || itemColour == itemBackground) return 0;
    // Masked before measuring, so the height used for centring is that of the stars. Labels are
    // not masked.
    if (value && item->GetEditState() == kEditWriteOnly) shown = masked(shown);
    if (border) rect = TRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    flags |= pwgui::kTextNoPrefix | pwgui::kTextExternalLeading | pwgui::kTextExpandTabs;
    if (centre) {
        // Measured with the same flags, font and inset rectangle as the drawing below, or the
        // centring would be off. In 40 pixels a text of height 16 moves down 12; one taller than
        // the rectangle starts at its top.
        const int height = canvas.MeasureTextHeight(rect, shown, font, flags);
        rect.top += std::max(0, (rect.Height() - height) / 2);
    }
    canvas.Text(rect, shown, font, colour, flags);
    return 0;
}

int PrintButtonToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, uint32_t colour) {
    return DrawItemText(canvas, rect, item, nullptr, FL_OPTION_VALUE, pwgui::kTextWordBreak | kItemTextVCentre,
                        colour);
}

int PrintImageToDC(TCanvas &canvas, TFormObject *item, const TRect &rect) {
    // Unlike the other operations here, a null item returns 0, the same as an item with no image.
    TImageObject *image = item ? item->GetImage() : nullptr;
    const TBMP *bitmap = image ? image->bitmap() : nullptr;
    if (!bitmap) return 0;  // a missing image prints an empty face
    const int iw = bitmap->width(), ih = bitmap->height();
    if (iw <= 0 || ih <= 0) return 0;
    const FitMode mode = FitModeOf(NodeValue(FindOption(item->itemNode, FL_OPTION_IMAGEMODE)),
                                   item->FormVersionAtLeast(kVersion410));
    // The rectangle given is inclusive: (left, top, right - left + 1, bottom - top + 1).
    const TRect area{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    int x = area.left, y = area.top, w = area.Width(), h = area.Height();
    // Fit changes the four values in place: they go in as the whole area and come back as the
    // image's place in it.
    TBMP::Fit(&x, &y, &w, &h, mode, iw, ih);
    std::vector<uint32_t> pixels(static_cast<size_t>(iw) * static_cast<size_t>(ih));
    for (int py = 0; py < ih; ++py)
        for (int px = 0; px < iw; ++px) pixels[static_cast<size_t>(py) * iw + px] = bitmap->Pixel(px, py);
    // In clip mode the image keeps its own size in pixels, so it may be larger than area; the
    // other modes use the fitted size.
    const TRect dest = mode == kFitClip ? TRect{x, y, x + iw, y + ih} : TRect{x, y, x + w, y + h};
    canvas.Image(dest, pixels, iw, ih, area);
    return 0;
}

int PrintFieldToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, uint32_t colour, const TPrintPrefs &prefs,
                   int firstLine) {
    if (!item) return -1;
    TPrintedField f;
    f.item = item;
    f.text = item->GetValueText();
    // A field with an input template prints as it shows: the template's literals, with
    // blanks where nothing is typed yet.
    TTemplateModel shown;
    // The template has to be installed before the value is set, because display() is built from
    // both. When Install returns false the value prints as it is.
    if (shown.Install(FieldTemplate(item), std::string())) {
        shown.SetFormattedText(f.text);
        f.text = shown.display();
    }
    // Set before the next step depends on it: a multi-line text must keep its newlines, since
    // PrintField finds firstLine by them.
    f.multiLine = FieldIsMultiLine(item);
    // A one-line field prints its lines as the screen shows them: one after another.
    if (!f.multiLine) f.text = OneLineShown(f.text);
    f.wordWrap = item->wordWrap;
    // Only a scroll setting of always gives a printed bar; other settings leave both flags false.
    f.scrollHorizAlways = item->scrollHoriz == kScrollAlways;
    f.scrollVertAlways = item->scrollVert == kScrollAlways;
    const uint32_t version = item->GetFormVersion();
    f.horizontalPadding = HorizontalPadding(item->font.size, item->borderWidth, f.multiLine, f.wordWrap, version);
    f.controlPadding = ControlPadding(item->font.size, item->borderWidth, f.multiLine, version);
    f.firstLine = firstLine;
    f.scrollBar = kScrollBar;
    f.font = font_of(item->GetFont());
    f.colour = colour;
    PrintField(canvas, rect, f, prefs);
    return 0;
}

int PrintPopupToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, uint32_t colour) {
    if (!item) return -1;
    const uint32_t version = item->GetFormVersion();
    TRect box = rect;
    // Confines the value to one row at the top, however tall the rectangle is. With a padding of
    // 6, a charHeight of 14 and top 100 the box ends at 121, or at rect.bottom if that comes
    // sooner.
    box.bottom = std::min(rect.top + ControlPadding(item->font.size, item->borderWidth, false, version) +
                              item->size.charHeight + 1,
                          rect.bottom);
    const int padding = HorizontalPadding(item->font.size, 1, false, false, version);
    box.left += padding / 2;
    box.right -= padding - padding / 2;
    return DrawItemText(canvas, box, item, nullptr, FL_OPTION_VALUE, pwgui::kTextSingleLine | kItemTextVCentre,
                        colour);
}

int PrintListToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, int topIndex) {
    if (!item) return -1;
    TPrintedList list;
    list.value = item->GetValueText();
    list.active = item->IsActive();
    list.topIndex = topIndex;
    list.widest = item->widestCell;
    // Falls back to the layout width when no control width is set; with 0, PrintList would draw a
    // horizontal bar for any cell of positive width.
    list.controlWidth = item->size.controlWidth > 0 ? item->size.controlWidth : item->layout.width;
    list.scrollBar = kScrollBar;
    list.font = font_of(item->GetFont());
    // The fallback keeps the height positive, which PrintList requires to print anything.
    list.rowHeight = item->size.charHeight > 0 ? item->size.charHeight : 12;
    // Rows follow the order of the cell chain, which is what topIndex counts in. Each carries its
    // cell, so it prints with the cell's font and justification, not list.font.
    for (TFormObject *cell = item->firstCell; cell; cell = cell->nextInGroup)
        list.rows.push_back(TPrintedRow{cell->name, cell->GetDisplayText(), cell->IsActive(), cell});
    PrintList(canvas, rect, list);
    return 0;
}

namespace {

TFace print_face(TFormObject *item) {
    TFace face;
    face.active = item->IsActive();
    // Only the exact text "on" counts as set; an empty or any other value prints as off.
    face.on = item->GetValueText() == "on";
    face.borderWidth = item->borderWidth;
    face.font = font_of(item->GetFont());
    return face;
}

}  // namespace

int PrintCheck(TCanvas &canvas, TFormObject *item, const TRect &rect) {
    if (!item) return -1;
    PaintCheckBox(canvas, rect, print_face(item), false, false, true);
    return 0;
}

int PrintRadioToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, const TPrintPrefs &prefs) {
    if (!item) return -1;
    // Of the preferences, only the two about radios have an effect here.
    PaintRadio(canvas, rect, print_face(item), false, false, TRadioPrint{true, prefs.radiosAsChecks, prefs.radiosEmpty});
    return 0;
}

namespace {

// A copy of an image through its own encoding (the library has no copy of its own).
IMGImage *copy_image(IMGImage *image) {
    // Writes the image out as a bitmap in memory and reads it into a new one, which the caller
    // receives. Null means that there was no source or that a step failed.
    uint8_t *bytes = nullptr;
    int32_t length = 0;
    if (!image || IMGWriteToMem(image, "image/bmp", &bytes, &length) != 0 || !bytes) return nullptr;
    IMGImage *copy = IMGNewImage();
    // Takes the address of copy; the return below relies on it being null after a failed read.
    if (copy && IMGReadFromMem(copy, bytes, length) != 0) IMGFreeImage(&copy);
    cp_free(bytes);
    return copy;
}

}  // namespace

int PrintTablet(TCanvas &canvas, TFormObject *item, const TRect &rect) {
    if (!item) return -1;
    if (!item->tabletImage) return 0;  // nothing stored: the item's background shows
    // The model is handed a copy, so the item's stored image is not the one it works with.
    IMGImage *source = copy_image(item->tabletImage);
    if (!source) return -1;
    // The block as the tablet builds it for the item's size (the source centred or cut
    // to its middle), stretched into the rectangle.
    TTabletModel block(item->layout.width, item->layout.height - item->label.pixelHeight, item->borderWidth,
                       item->GetBgColor(), kBlack, "image/bmp", source);
    // The checks come before Composite, whose pixels are passed on with exactly this width and
    // height.
    if (block.status() != 0 || block.areaWidth() <= 0 || block.areaHeight() <= 0) return -1;
    canvas.Image(rect, block.Composite(false), block.areaWidth(), block.areaHeight(), rect);
    return 0;
}

}  // namespace tessform
