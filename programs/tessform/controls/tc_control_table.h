/*
 * tc_control_table.h - which control each item gets and where its windows go: the
 * control class by item type and form version (a 4.0.1 box is drawn by the pane, an
 * older box is a static control, a spacer never has a window), the field's multi-line
 * rule, the label window above fields, comboboxes and lists, the check square, the
 * popup's and combobox's closed and dropped-down heights, and the edge strips.
 * Rectangles are in page coordinates, from the item's layout.
 */
#ifndef TC_CONTROL_TABLE_H
#define TC_CONTROL_TABLE_H

#include <cstdint>
#include <vector>

#include "pw_gui.h"

namespace tessform {

class TFormObject;

enum class ControlClass {
    None,         // no window: actions, globals, spacers
    PaneBox,      // a box the pane draws (forms of 4.0.1 or later)
    StaticBox,    // older boxes: a static control without text
    Line,         // a static control without text
    Button,       // TFormButton
    ImageButton,  // TImageButton (buttons and labels with an image)
    Label,        // TFormLabel (forms of 3.2.0 or later)
    StaticLabel,  // older labels: a static control with the value
    Check,
    Radio,
    ComboBox,
    Field,
    List,
    Popup,
    Tablet,
    Unknown,      // any other type: creation fails
};

ControlClass ControlClassOf(const TFormObject *item);
const char *ControlClassName(ControlClass c);

/* The pointer over each kind of control, as its window class gives it: the text
 * cursor over fields and a combobox's edit part, the cross over tablets, the arrow
 * elsewhere.  (The viewer's help mode and busy cursor override them all.) */
enum class ControlCursor { Arrow, Text, Cross };
ControlCursor CursorOfControl(ControlClass c);

/* A field is multi-line unless its vertical scrolling is not "always" and its height
 * (less a horizontal scroll bar's 16 pixels when that is "always") is below the
 * multi-line padding plus two lines. */
bool FieldIsMultiLine(const TFormObject *item);

/* Where an item's windows go. */
struct TControlGeometry {
    pwgui::Rect control;        // the control window
    pwgui::Rect label;          // the label window (width 0: none)
    pwgui::Rect edit;           // a combobox's edit part
    int droppedHeight = 0;      // popups and comboboxes: the height with the list dropped
    int checkSquare = 0;        // checks and radios: the square's side
    std::vector<pwgui::Rect> edges;  // the edge strips, left, top, right, bottom (those above 0)
};

/* The geometry of the item's windows.  arrowWidth: a combobox's arrow window width
 * (a vertical scroll bar's). */
TControlGeometry ControlGeometry(TFormObject *item, int arrowWidth = 16);

/* The boundary-check outline of an item with a control: (x, y - 10, width + 1,
 * height + 10), at least one pixel high. */
pwgui::Rect BoundaryOutline(const TFormObject *item);

/* Reports 8003 "Form Object Creation Failure" with the item's name and marks the
 * object failed (the viewer then drops it). */
void ReportCreationFailure(TFormObject *item);

}  // namespace tessform

#endif
