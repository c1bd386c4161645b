/*
 * tp_print_widget.cpp - one item on a printed sheet (see tp_print_widget.h).  The
 * frame (label box, edges, control rectangle) is drawn here; what is inside it is
 * drawn by the control's own print operation (tc_print.h).
 */
#include "tessform/print/tp_print_widget.h"

#include <algorithm>
#include <new>

#include "pw_text_layout.h"
#include "pws_report.h"
#include "tp_ids.h"
#include "tessform/controls/tc_faces.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {

void TOffsetCanvas::Line(int x1, int y1, int x2, int y2, uint32_t colour, int width) {
    inner_.Line(x1 + dx_, y1 + dy_, x2 + dx_, y2 + dy_, colour, width);
}
void TOffsetCanvas::FillRect(const TRect &r, uint32_t colour) { inner_.FillRect(moved(r), colour); }
void TOffsetCanvas::Rectangle(const TRect &r, uint32_t outline, uint32_t fill) {
    inner_.Rectangle(moved(r), outline, fill);
}
void TOffsetCanvas::Ellipse(const TRect &r, uint32_t outline, uint32_t fill) {
    inner_.Ellipse(moved(r), outline, fill);
}
void TOffsetCanvas::Arc(const TRect &r, ArcHalf half, uint32_t colour) { inner_.Arc(moved(r), half, colour); }
void TOffsetCanvas::Polygon(const std::vector<TPoint> &points, uint32_t outline, uint32_t fill) {
    std::vector<TPoint> shifted(points);
    for (TPoint &p : shifted) p = TPoint{p.x + dx_, p.y + dy_};
    inner_.Polygon(shifted, outline, fill);
}
void TOffsetCanvas::Text(const TRect &box, const std::string &text, const pwgui::FontDesc &font, uint32_t colour,
                         unsigned flags) {
    inner_.Text(moved(box), text, font, colour, flags);
}
int TOffsetCanvas::MeasureTextHeight(const TRect &box, const std::string &text, const pwgui::FontDesc &font,
                                     unsigned flags) {
    return inner_.MeasureTextHeight(box, text, font, flags);
}
void TOffsetCanvas::Invert(const TRect &r) { inner_.Invert(moved(r)); }
void TOffsetCanvas::Image(const TRect &dest, const std::vector<uint32_t> &pixels, int width, int height,
                          const TRect &clip) {
    inner_.Image(moved(dest), pixels, width, height, moved(clip));
}

namespace {

constexpr uint32_t kInactiveGrey = 0xC0C0C0u;

// The colours one part of an item prints with: its text (and pen), and its fill.
struct PrintColours {
    uint32_t text, fill;
};

// A print colour not set takes the screen's: the print options are optional, and an
// item without them prints as it shows.
uint32_t print_colour(uint32_t printColour, uint32_t screenColour) {
    return printColour == 0xFFFFFFFFu ? screenColour : printColour;
}

PrintColours colours_of(bool active, uint32_t font, uint32_t background) {
    PrintColours c;
    c.text = active || IsTransparentColour(font) ? font : kInactiveGrey;
    c.fill = active || IsTransparentColour(background) ? background : kWhite;
    return c;
}

uint32_t fill_of(const PrintColours &c) { return IsTransparentColour(c.fill) ? TCanvas::kNoColour : c.fill; }

pwgui::FontDesc desc_of(TFontHandle font) { return font ? font->desc : pwgui::FontDesc{"Arial", 13}; }

unsigned justify_flags(int justify) {
    return justify == kJustifyRight ? pwgui::kTextRight : justify == kJustifyCenter ? pwgui::kTextCenter : pwgui::kTextLeft;
}

bool has_label_box(uint32_t type) {
    return type == FL_ITEM_CHECK || type == FL_ITEM_COMBOBOX || type == FL_ITEM_FIELD || type == FL_ITEM_LIST ||
           type == FL_ITEM_RADIO;
}

// An older form's text label (or a label with an image when the image is missing):
// the value in the label's justification, one line centred in height when the box is
// lower than one and a half lines.
void print_static_text(TCanvas &canvas, TFormObject *item, const TRect &box, uint32_t colour) {
    const std::string text = item->GetValueText();
    if (text.empty() || item->GetFontColor() == item->GetBgColor() || IsTransparentColour(colour)) return;
    unsigned flags = justify_flags(item->justify) | pwgui::kTextWordBreak | pwgui::kTextNoPrefix | pwgui::kTextExpandTabs;
    if (box.Height() * 2 < item->size.charHeight * 3) flags |= pwgui::kTextSingleLine | pwgui::kTextVCenter;
    canvas.Text(box, text, desc_of(item->GetFont()), colour, flags);
}

TRect inset(const TRect &r, int by) { return TRect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// The steps of item printing a failure names ("Line %d PrintWidget() Failed").
constexpr int kStepContent = 6;

// The item's content inside its control rectangle, in the text colour chosen.
int PrintContent(TCanvas &canvas, TFormObject *item, const TRect &control, uint32_t text, const TPrintPrefs &prefs,
                 int firstVisible);

}  // namespace

int PrintWidget(TCanvas &canvas, TFormObject *item, int pageTop, int pageLeft, const TPrintPrefs &prefs,
                int firstVisible) {
    if (!item) return -1;
    const uint32_t type = item->typeCode;
    if (item->visible == kVisibleOff || type == FL_ITEM_SPACER) return 0;
    const bool active = item->IsActive();
    TRect rect{item->layout.x - pageLeft, item->layout.y - pageTop, item->layout.x - pageLeft + item->layout.width,
               item->layout.y - pageTop + item->layout.height};

    // The label box of the items that carry their label above them.
    if (has_label_box(type) && item->label.pixelHeight > 0) {
        const TRect label{rect.left + item->edgeLeft, rect.top, rect.right, rect.top + item->label.pixelHeight};
        const PrintColours c = colours_of(active, print_colour(item->label.colours.printFont, item->GetLabelFontColor()),
                                          print_colour(item->label.colours.printBg, item->GetLabelBgColor()));
        const uint32_t outline = item->label.borderWidth == 0 ? TCanvas::kNoColour : kBlack;
        if (outline != TCanvas::kNoColour || fill_of(c) != TCanvas::kNoColour) canvas.Rectangle(label, outline, fill_of(c));
        if (!IsTransparentColour(c.text))
            DrawItemText(canvas, label, item, nullptr, FL_OPTION_LABEL, pwgui::kTextLeft | pwgui::kTextSingleLine,
                         c.text);
        rect.top += item->label.pixelHeight;
    }

    // Edges: lines of one pixel inside the rectangle, as many as each edge asks.
    for (int i = 0; i < item->edgeLeft; ++i) canvas.Line(rect.left + i, rect.top, rect.left + i, rect.bottom, kBlack);
    for (int i = 0; i < item->edgeTop; ++i) canvas.Line(rect.left, rect.top + i, rect.right, rect.top + i, kBlack);
    for (int i = 1; i <= item->edgeRight; ++i) canvas.Line(rect.right - i, rect.top, rect.right - i, rect.bottom, kBlack);
    for (int i = 1; i <= item->edgeBottom; ++i)
        canvas.Line(rect.left, rect.bottom - i, rect.right, rect.bottom - i, kBlack);

    // The control rectangle.
    TRect control = rect;
    if (type == FL_ITEM_CHECK || type == FL_ITEM_RADIO) {
        control.left = rect.left + item->edgeLeft;
        int top = rect.top;
        if (item->FormVersionAtLeast(kVersion320)) top = rect.top + (rect.Height() - item->size.glyph) / 2;
        control = TRect{control.left, top, control.left + item->size.glyph, top + item->size.glyph};
    } else if (type == FL_ITEM_COMBOBOX || type == FL_ITEM_POPUP) {
        int dx = 0, dy = 0;
        item->ContentInsets(&dx, &dy);
        control.bottom = std::min(control.bottom, control.top + 2 * dy + item->size.charHeight + 1);
    }
    if ((type == FL_ITEM_COMBOBOX || type == FL_ITEM_FIELD || type == FL_ITEM_LIST) && item->size.controlWidth > 0)
        control.right = control.left + item->size.controlWidth - 1;

    const uint32_t font = print_colour(item->colours.printFont, item->GetFontColor());
    PrintColours c = colours_of(active, font, print_colour(item->colours.printBg, item->GetBgColor()));
    if (type == FL_ITEM_LINE) {
        // A line is its rectangle filled in the text colour.
        canvas.FillRect(control, IsTransparentColour(font) ? kBlack : font);
        return 0;
    }
    const bool noOutline = item->borderWidth == 0 || (type == FL_ITEM_FIELD && prefs.singleFieldLine);
    const uint32_t outline = noOutline ? TCanvas::kNoColour : kBlack;
    if (type == FL_ITEM_RADIO && !prefs.radiosAsChecks)
        canvas.Ellipse(control, outline, fill_of(c));
    else if (outline != TCanvas::kNoColour || fill_of(c) != TCanvas::kNoColour)
        canvas.Rectangle(control, outline, fill_of(c));
    if (type == FL_ITEM_FIELD && prefs.singleFieldLine)
        canvas.Line(control.left, control.bottom - 1, control.right, control.bottom - 1, kBlack);

    // The content, through the control's own print operation; a failure is reported
    // with the step (6, the content) and the page goes on without the item.
    int status = -1;
    try {
        status = PrintContent(canvas, item, control, c.text, prefs, firstVisible);
    } catch (const std::bad_alloc &) {
        // A copy the content needed could not be made: the item fails, the page goes on.
        status = -1;
    }
    if (status != 0)
        return PWS_REPORTF(TE_ERROR, -1, PWS_FN_PrintWidget, PWS_MSG_CALL_FAILED, "Line %d PrintWidget() Failed",
                           kStepContent);
    return 0;
}

namespace {

int PrintContent(TCanvas &canvas, TFormObject *item, const TRect &control, uint32_t text, const TPrintPrefs &prefs,
                 int firstVisible) {
    const uint32_t type = item->typeCode;
    PrintColours c{text, 0};
    // The operations take the rectangle's last column and row as its right and bottom.
    const TRect last{control.left, control.top, control.right - 1, control.bottom - 1};
    const bool v320 = item->FormVersionAtLeast(kVersion320);
    switch (type) {
        case FL_ITEM_CHECK:
            return PrintCheck(canvas, item, control);
        case FL_ITEM_RADIO:
            return PrintRadioToDC(canvas, item, control, prefs);
        case FL_ITEM_BUTTON:
            return item->hasImage ? PrintImageToDC(canvas, item, last) : PrintButtonToDC(canvas, item, control, c.text);
        case FL_ITEM_POPUP:
        case FL_ITEM_COMBOBOX:
            return PrintPopupToDC(canvas, item, control, c.text);
        case FL_ITEM_FIELD:
            return PrintFieldToDC(canvas, item, control, c.text, prefs, firstVisible);
        case FL_ITEM_LIST:
            return PrintListToDC(canvas, item, control, firstVisible);
        case FL_ITEM_TABLET:
            return PrintTablet(canvas, item, inset(control, 1));
        case FL_ITEM_LABEL: {
            if (v320 && !item->hasImage) return PrintLabelToDC(canvas, item, control, c.text);
            TRect box = item->borderWidth > 0 ? inset(control, 1) : control;
            if (item->hasImage) {
                box = inset(box, 1);
                return PrintImageToDC(canvas, item, TRect{box.left, box.top, box.right - 1, box.bottom - 1});
            }
            print_static_text(canvas, item, box, c.text);
            break;
        }
        default:
            break;
    }
    return 0;
}

}  // namespace

}  // namespace tessform
