// The field's edit menu: its rows and their enabling, the installed view, and the one
// step of undo.
#include "tessform/controls/tc_field_menu.h"

#include "tessform/app/ta_app.h"
#include "tc_ids.h"

namespace tessform {

namespace {

FieldMenuView *g_view = nullptr;

}  // namespace

std::string FieldMenuText(FieldMenuEntry entry) {
    switch (entry) {
    case FieldMenuEntry::Undo: return LoadProgramText(PWS_MSG_TC_MENU_UNDO);
    case FieldMenuEntry::Cut: return LoadProgramText(PWS_MSG_TC_MENU_CUT);
    case FieldMenuEntry::Copy: return LoadProgramText(PWS_MSG_TC_MENU_COPY);
    case FieldMenuEntry::Paste: return LoadProgramText(PWS_MSG_TC_MENU_PASTE);
    case FieldMenuEntry::Delete: return LoadProgramText(PWS_MSG_TC_MENU_DELETE);
    case FieldMenuEntry::SelectAll: return LoadProgramText(PWS_MSG_TC_MENU_SELECT_ALL);
    }
    return std::string();
}

std::vector<FieldMenuRow> FieldMenuRows(const FieldEditState &s) {
    const bool selection = s.from != s.to;
    const bool writable = !s.readOnly;
    // A write-only field's text is not handed to the clipboard: Cut and Copy stay off.
    const bool everything = s.length > 0 && s.from == 0 && s.to >= s.length;
    const struct {
        FieldMenuEntry entry;
        bool enabled, separatorBefore;
    } rows[] = {
        {FieldMenuEntry::Undo, writable && s.canUndo, false},
        {FieldMenuEntry::Cut, writable && selection && !s.masked, true},
        {FieldMenuEntry::Copy, selection && !s.masked, false},
        {FieldMenuEntry::Paste, writable && s.clipboardHasText, false},
        {FieldMenuEntry::Delete, writable && selection, false},
        {FieldMenuEntry::SelectAll, s.length > 0 && !everything, true},
    };
    std::vector<FieldMenuRow> out;
    for (const auto &r : rows) out.push_back(FieldMenuRow{r.entry, FieldMenuText(r.entry), r.enabled, r.separatorBefore});
    return out;
}

FieldMenuView *SetFieldMenuView(FieldMenuView *view) {
    FieldMenuView *before = g_view;
    g_view = view;
    return before;
}

FieldMenuView *InstalledFieldMenuView() { return g_view; }

void TFieldUndo::Record(const State &before, bool typing, long caret) {
    // Typing that goes on where the last typed character left the caret extends the
    // step already saved; anything else starts a new one.
    const bool continues = typing && typing_ && saved_ && before.from == before.to && before.from == caret_;
    if (!continues) {
        state_ = before;
        saved_ = true;
    }
    typing_ = typing;
    caret_ = caret;
}

TFieldUndo::State TFieldUndo::Undo(const State &current) {
    State shown = state_;
    state_ = current;
    saved_ = true;
    typing_ = false;
    caret_ = -1;
    return shown;
}

void TFieldUndo::Clear() {
    state_ = State();
    saved_ = false;
    typing_ = false;
    caret_ = -1;
}

}  // namespace tessform
