/*
 * tc_print.h - how item controls print their content into a rectangle of a printer
 * page (the item's background and border are the item printing's): a field's text
 * with its printed scroll bars (or the room they take, or a single line along the
 * bottom, as the print preferences say), from the first line the field shows; and a
 * list's rows from its first visible row with the chosen row in black.
 */
#ifndef TC_PRINT_H
#define TC_PRINT_H

#include <string>
#include <vector>

#include "tessform/controls/tc_canvas.h"

namespace tessform {

/* The print preferences the controls read. */
struct TPrintPrefs {
    bool singleFieldLine = false;  // SINGLE_FIELD_LINE_CHECK
    bool noScroll = false;         // NO_SCROLL_CHECK
};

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
};
/* Prints a field's content; the flags the text was drawn with. */
unsigned PrintField(TCanvas &canvas, TRect rect, const TPrintedField &field, const TPrintPrefs &prefs);

struct TPrintedRow {
    std::string name, text;
    bool active = true;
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

}  // namespace tessform

#endif
