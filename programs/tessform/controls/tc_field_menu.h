/*
 * tc_field_menu.h - the field's own edit menu (Field Options): Undo, Cut, Copy,
 * Paste, Delete and Select All, each offered as the field's edit state allows, and
 * the one-step undo an edit control keeps (Undo again puts the edit back).
 *
 * The menu is shown by the Field menu command at the caret and by the right button
 * where the form allows the field menu.  Showing it is modal, so it goes through a
 * view that tests replace with a scripted one (SetFieldMenuView); the field carries
 * out the chosen entry on itself, and the edit reaches the form when the field
 * commits as after typing.
 */
#ifndef TC_FIELD_MENU_H
#define TC_FIELD_MENU_H

#include <string>
#include <vector>

class wxWindow;

namespace tessform {

enum class FieldMenuEntry { Undo, Cut, Copy, Paste, Delete, SelectAll };

/* What the menu's enabling depends on. */
struct FieldEditState {
    bool readOnly = false;
    bool masked = false;  // a write-only field: its text never leaves it
    bool canUndo = false;
    bool clipboardHasText = false;
    long length = 0;      // characters in the field
    long from = 0, to = 0;  // the selection
};

struct FieldMenuRow {
    FieldMenuEntry entry = FieldMenuEntry::Undo;
    std::string text;  // with '&' before the mnemonic
    bool enabled = false;
    bool separatorBefore = false;
};

/* The menu's rows in order: Undo | Cut, Copy, Paste, Delete | Select All. */
std::vector<FieldMenuRow> FieldMenuRows(const FieldEditState &state);
/* The text of one entry (the controls' texts). */
std::string FieldMenuText(FieldMenuEntry entry);

/* The window that shows the menu modally at (x, y) of owner (client coordinates) and
 * answers the row chosen, or -1 when the menu was closed without a choice. */
class FieldMenuView {
public:
    virtual ~FieldMenuView() = default;
    virtual int Choose(wxWindow *owner, int x, int y, const std::vector<FieldMenuRow> &rows) = 0;
};
/* The view the fields ask (the wx menu until another is installed; none: the wx
 * menu again); answers the one replaced. */
FieldMenuView *SetFieldMenuView(FieldMenuView *view);
FieldMenuView *InstalledFieldMenuView();

/* The single step an edit control can undo.  An edit records the state before it;
 * a run of typed characters, each where the last left the caret, is one step. */
class TFieldUndo {
public:
    struct State {
        std::string text;
        long from = 0, to = 0;
    };
    /* An edit changed before into what the field shows now; caret: where it left
     * the caret. */
    void Record(const State &before, bool typing, long caret);
    bool CanUndo() const { return saved_; }
    /* The state to show for Undo; current becomes the step Undo gives back next. */
    State Undo(const State &current);
    void Clear();

private:
    State state_;
    bool saved_ = false;
    bool typing_ = false;
    long caret_ = -1;
};

}  // namespace tessform

#endif
