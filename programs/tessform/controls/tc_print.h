/*
 * tc_print.h - how item controls print their content into a rectangle of a printer
 * page (the item's background and border are the item printing's): DrawItemText,
 * which every control prints its text with; a field's text with its printed scroll
 * bars (or the room they take, or a single line along the bottom, as the print
 * preferences say), from the first line the field shows; a list's rows from its
 * first visible row with the chosen row in black; a popup's one row; a check's mark,
 * a radio's dot (or mark); an image button's image fitted as it shows; a tablet's
 * stored image with the strokes written into it.
 *
 * The operations ending in ToDC read their item (TFormObject) and draw on any
 * canvas: the print run's sheet, or a bitmap in the tests.
 */
#ifndef TC_PRINT_H
#define TC_PRINT_H

#include <string>
#include <vector>

#include "tessform/controls/tc_canvas.h"

namespace tessform {

class TFormObject;

/* The print preferences item printing and the controls read. */
struct TPrintPrefs {
    bool singleFieldLine = false;  // SINGLE_FIELD_LINE_CHECK: one-line fields as a bottom line, no outline
    bool noScroll = false;         // NO_SCROLL_CHECK: room for scroll bars, none drawn
    bool radiosAsChecks = false;   // R2C_CHECK
    bool radiosEmpty = false;      // RADIOEMPTY_CHECK
};

/* DrawItemText's own flag: centre the text in the rectangle's height (it is cleared
 * before the text is laid out). */
constexpr unsigned kItemTextVCentre = 0x4;

/* Prints the value (FL_OPTION_VALUE) or label (FL_OPTION_LABEL) text of item into
 * rect in colour, with flags (pw_text_layout's, plus kItemTextVCentre).  text none:
 * the item's display text or label text.  Nothing is drawn for an empty text or one
 * whose item colour equals its background colour; a write-only item's value prints
 * as one '*' a character.  0, or -1 for an option that is neither. */
int DrawItemText(TCanvas &canvas, TRect rect, TFormObject *item, const std::string *text, uint16_t option,
                 unsigned flags, uint32_t colour);

/* The printed scroll bars: a light grey track along the bottom (or right) edge, a
 * white box at each end with a black triangle pointing outwards; the rectangle loses
 * the bar's thickness at that edge.  thickness is rounded down to an even number.
 * shorten: the horizontal bar stops short of the right edge by that much. */
void DrawScrollBarH(TCanvas &canvas, TRect *rect, int thickness, int shorten = 0);
void DrawScrollBarV(TCanvas &canvas, TRect *rect, int thickness);

struct TPrintedField {
    std::string text;         // the value text
    bool multiLine = false;
    bool wordWrap = false;
    bool scrollHorizAlways = false, scrollVertAlways = false;
    int horizontalPadding = 0, controlPadding = 0;
    int firstLine = 0;        // the first line the field shows
    int scrollBar = 16;       // the system's scroll bar size
    pwgui::FontDesc font;
    uint32_t colour = kBlack;
    TFormObject *item = nullptr;  // set: the text prints through DrawItemText
};
/* Prints a field's content; the flags the text was drawn with. */
unsigned PrintField(TCanvas &canvas, TRect rect, const TPrintedField &field, const TPrintPrefs &prefs);

struct TPrintedRow {
    std::string name, text;
    bool active = true;
    TFormObject *cell = nullptr;  // set: the row prints through DrawItemText
};
struct TPrintedList {
    std::vector<TPrintedRow> rows;
    std::string value;        // the chosen cell's name
    int rowHeight = 12;
    int topIndex = 0;         // the first visible row
    bool active = true;
    int widest = 0;           // the widest cell with the list's padding
    int controlWidth = 0;
    int scrollBar = 16;
    pwgui::FontDesc font;
};
/* Prints a list's rows: the chosen one white on black (grey when the list is
 * inactive), inactive rows light grey.  The number of rows printed. */
int PrintList(TCanvas &canvas, TRect rect, const TPrintedList &list);

/* Each control's print operation on its item; colour is the text colour item
 * printing chose (the print colour, or grey for an inactive item).  0, or -1 when a
 * step failed. */
int PrintButtonToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, uint32_t colour);
inline int PrintLabelToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, uint32_t colour) {
    return PrintButtonToDC(canvas, item, rect, colour);
}
/* An image button's or image label's image in its fit mode, into the inclusive
 * rectangle (left, top) to (right, bottom). */
int PrintImageToDC(TCanvas &canvas, TFormObject *item, const TRect &rect);
/* firstLine: the field's first visible line; topIndex: the list's first visible row. */
int PrintFieldToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, uint32_t colour, const TPrintPrefs &prefs,
                   int firstLine = 0);
int PrintPopupToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, uint32_t colour);
int PrintListToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, int topIndex = 0);
int PrintCheck(TCanvas &canvas, TFormObject *item, const TRect &rect);
int PrintRadioToDC(TCanvas &canvas, TFormObject *item, const TRect &rect, const TPrintPrefs &prefs);
/* The tablet's stored image (centred or cut as the tablet shows it) stretched into
 * rect. */
int PrintTablet(TCanvas &canvas, TFormObject *item, const TRect &rect);

}  // namespace tessform

#endif
