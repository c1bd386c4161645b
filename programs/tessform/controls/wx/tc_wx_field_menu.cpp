// The field's edit menu on wx: the menu window, and the field carrying out the chosen
// entry on itself with the system clipboard.  The native text control's own menu is
// never shown: what it would paste or cut would bypass the field's running check.
#include <wx/clipbrd.h>
#include <wx/menu.h>

#include "pw_gui_wx.h"
#include "pws_stubs.h"
#include "tessform/controls/tc_field.h"
#include "tessform/controls/wx/tc_wx_controls.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {

namespace {

// Shows a text field's edit menu and carries out the chosen entry on one of two stores: the input
// template when one is installed, else the native control. ShowFieldMenu takes a snapshot with
// EditState, turns it into rows, lets a view choose and hands the entry to RunMenuEntry, which
// judges it against a fresh snapshot. Cut, Delete and Paste meet in ReplaceSelection, which for a
// native field goes on to PutChecked. Both apply the edit first, run the check on the result and
// put the old text back if it is refused.
const struct {
    FieldMenuEntry entry;
    int id;
} kMenuIds[] = {{FieldMenuEntry::Undo, wxID_UNDO},     {FieldMenuEntry::Cut, wxID_CUT},
                {FieldMenuEntry::Copy, wxID_COPY},     {FieldMenuEntry::Paste, wxID_PASTE},
                {FieldMenuEntry::Delete, wxID_DELETE}, {FieldMenuEntry::SelectAll, wxID_SELECTALL}};

// The menu as a popup: modal until an entry is chosen or the menu is closed.
class WxFieldMenuView : public FieldMenuView {
public:
    // The answer is an index into rows, not a menu id. It is -1 without an owner or when no row
    // carries the id that came back, as when the menu is closed.
    int Choose(wxWindow *owner, int x, int y, const std::vector<FieldMenuRow> &rows) override {
        if (!owner) return -1;
        std::unique_ptr<wxMenu> menu = BuildFieldMenu(rows);
        const int id = owner->GetPopupMenuSelectionFromUser(*menu, wxPoint(x, y));
        for (size_t i = 0; i < rows.size(); ++i)
            if (FieldMenuId(rows[i].entry) == id) return static_cast<int>(i);
        return -1;
    }
};

// A clipboard that can't be opened counts as having no text, so the menu then treats Paste as
// having nothing to paste. The locker closes the clipboard again on return.
bool clipboard_has_text() {
    wxClipboardLocker locked;
    return !!locked && (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT));
}

// On false, *text is left as it was, so the caller must test the result before using it.
bool clipboard_text(wxString *text) {
    wxClipboardLocker locked;
    if (!locked) return false;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data)) return false;
    *text = data.GetText();
    return true;
}

void put_on_clipboard(const wxString &text) {
    wxClipboardLocker locked;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    if (!!locked) wxTheClipboard->SetData(new wxTextDataObject(text));
}

}  // namespace

int FieldMenuId(FieldMenuEntry entry) {
    for (const auto &m : kMenuIds)
        if (m.entry == entry) return m.id;
    return wxID_NONE;
}

std::unique_ptr<wxMenu> BuildFieldMenu(const std::vector<FieldMenuRow> &rows) {
    auto menu = std::make_unique<wxMenu>();
    for (const FieldMenuRow &row : rows) {
        // A separator is only put between items: if the first row asks for one, the count is still
        // 0 and none is added.
        if (row.separatorBefore && menu->GetMenuItemCount() > 0) menu->AppendSeparator();
        wxMenuItem *item = menu->Append(FieldMenuId(row.entry), pwgui::ToWx(row.text));
        item->Enable(row.enabled);
    }
    return menu;
}

bool TWxField::FieldMenuAllowed() const {
    // Only "off" in the form's settings takes the menu away.
    PWSObject *form = common_.item ? common_.item->formNode : nullptr;
    char *value = nullptr;
    if (!form || UFLGetLiteralByRef(form, "global.global.pwv_settings[menu][fieldmenu]", 0, &value) != 0 || !value)
        return true;
    // The comparison is exact, so "OFF" keeps the menu.
    return std::string(value) != "off";
}

FieldEditState TWxField::EditState() {
    FieldEditState s;
    s.readOnly = editState_ == kEditReadOnly;
    s.masked = editState_ == kEditWriteOnly;
    s.canUndo = undo_.CanUndo();
    // A read-only field can't take a paste, so the clipboard isn't opened for it at all.
    s.clipboardHasText = !s.readOnly && clipboard_has_text();
    if (template_.installed()) {
        // With a template the length and selection are offsets into display(), the same string
        // RunMenuEntry cuts the copied text from. The two must stay in step.
        s.length = static_cast<long>(template_.display().size());
        s.from = template_.selStart();
        s.to = template_.selEnd();
    } else {
        s.length = GetLastPosition();
        wxTextCtrl::GetSelection(&s.from, &s.to);
    }
    return s;
}

// Must be taken before an edit, as it is what undo goes back to. A template field keeps its values
// rather than its display, since SetTemplateValues is what restores them.
TFieldUndo::State TWxField::UndoState() {
    TFieldUndo::State s;
    if (template_.installed()) {
        s.text = template_.values();
        s.from = template_.selStart();
        s.to = template_.selEnd();
    } else {
        s.text = pwgui::FromWx(GetValue());
        wxTextCtrl::GetSelection(&s.from, &s.to);
    }
    return s;
}

wxPoint TWxField::CaretPoint() {
    wxPoint p = PositionToCoords(GetInsertionPoint());
    if (p == wxDefaultPosition) p = wxPoint(0, 0);
    const wxSize size = GetClientSize();
    // Moves down one line so that the menu opens below the caret. The clamp then keeps the point
    // inside the field: in a client area 200 wide and 20 high, (250, 31) becomes (199, 19).
    p.y += GetCharHeight();
    p.x = std::max(0, std::min(p.x, size.x - 1));
    p.y = std::max(0, std::min(p.y, size.y - 1));
    return p;
}

void TWxField::ShowContextMenu() { ShowFieldMenu(CaretPoint()); }

void TWxField::ShowFieldMenu(const wxPoint &at) {
    if (!common_.host || common_.host->ClosePending() || !FieldMenuAllowed()) return;
    if (!wxTextCtrl::HasFocus()) wxTextCtrl::SetFocus();
    const std::vector<FieldMenuRow> rows = FieldMenuRows(EditState());
    static WxFieldMenuView wxView;
    FieldMenuView *view = InstalledFieldMenuView();
    if (!view) view = &wxView;
    // Idle work runs while the menu is up: the field may be gone when it closes.
    wxWeakRef<wxTextCtrl> alive(this);
    const int chosen = view->Choose(this, at.x, at.y, rows);
    // The view can be an installed one, so its answer is checked here too: an index past the end
    // or a disabled row does nothing. The weak reference has to be tested first, before any member
    // is touched.
    if (!alive || chosen < 0 || static_cast<size_t>(chosen) >= rows.size() || !rows[chosen].enabled) return;
    RunMenuEntry(rows[chosen].entry);
}

// Empty text deletes the selection. The host must be set, as it is dereferenced without a test;
// RunMenuEntry makes sure of that.
bool TWxField::ReplaceSelection(const wxString &text) {
    if (template_.installed()) {
        const TFieldUndo::State before = UndoState();
        const std::string savedValues = template_.values();
        const int savedFrom = template_.selStart(), savedTo = template_.selEnd();
        if (text.empty())
            template_.KeyDown(kKeyDelete);
        else
            template_.Paste(pwgui::FromWx(text));
        const int check = RunningCheck(*common_.host, common_.item, template_.GetFormattedValues());
        // In a template a deletion is never refused; only an insertion can be rolled back, with
        // its values and selection.
        if (!text.empty() && RefuseKeystroke(check, HasCheckRecord(common_.item), template_.values().size(),
                                              savedValues.size())) {
            common_.host->Beep();
            template_.SetTemplateValues(savedValues);
            template_.Select(savedFrom, savedTo);
            ShowTemplate();
            return false;
        }
        // An edit that leaves the values as they were adds no undo step and doesn't mark the form
        // dirty.
        if (template_.values() != savedValues) {
            undo_.Record(before, false, template_.selStart());
            MarkDirty();
        }
        ShowTemplate();
        return true;
    }
    long from = 0, to = 0;
    wxTextCtrl::GetSelection(&from, &to);
    wxString now = GetValue();
    // With "abcdef", a selection from 2 to 4 and the text "X", now becomes "abXef" and the caret
    // goes to 3, right after the insertion.
    now.replace(from, to - from, text);
    return PutChecked(now, from + static_cast<long>(text.length()), false);
}

bool TWxField::PutChecked(const wxString &now, long caret, bool typing) {
    const TFieldUndo::State before = UndoState();
    const wxString saved = GetValue();
    // ChangeValue sends no text event, so OnText doesn't record this edit a second time as one
    // made by the native control.
    ChangeValue(now);
    Shown();
    wxTextCtrl::SetSelection(caret, caret);
    const int check = RunningCheck(*common_.host, common_.item, StoredOf(now));
    // The old and new lengths go in with the check's result, so the refusal can depend on whether
    // the text grew or shrank.
    if (RefuseKeystroke(check, HasCheckRecord(common_.item), now.length(), saved.length())) {
        common_.host->Beep();
        ChangeValue(saved);
        Shown();
        wxTextCtrl::SetSelection(before.from, before.to);
        return false;
    }
    MarkDirty();
    if (now != saved) undo_.Record(before, typing, caret);
    return true;
}

// Rebuilds the rows because the clipboard, selection or text may have changed since the menu was
// filled. An entry that is missing or disabled now is refused.
bool TWxField::RunMenuEntry(FieldMenuEntry entry) {
    if (!common_.host) return false;
    const FieldEditState state = EditState();
    bool offered = false;
    for (const FieldMenuRow &row : FieldMenuRows(state))
        if (row.entry == entry) offered = row.enabled;
    if (!offered) return false;
    // Uses the offsets in state, so it must be called before the text changes.
    const auto selected = [&]() -> wxString {
        if (template_.installed())
            return pwgui::ToWx(template_.display().substr(state.from, state.to - state.from));
        return GetRange(state.from, state.to);
    };
    switch (entry) {
    case FieldMenuEntry::Undo: {
        const TFieldUndo::State shown = undo_.Undo(UndoState());
        if (template_.installed()) {
            template_.SetTemplateValues(shown.text);
            template_.Select(shown.from, shown.to);
            ShowTemplate();
        } else {
            ChangeValue(pwgui::ToWx(shown.text));
            Shown();
            wxTextCtrl::SetSelection(shown.from, shown.to);
        }
        MarkDirty();
        return true;
    }
    case FieldMenuEntry::Copy:
        put_on_clipboard(selected());
        return true;
    case FieldMenuEntry::Cut:
        // The copy has to come before the replacement, which removes the selected text.
        put_on_clipboard(selected());
        return ReplaceSelection(wxString());
    case FieldMenuEntry::Delete:
        return ReplaceSelection(wxString());
    case FieldMenuEntry::Paste: {
        wxString text;
        if (!clipboard_text(&text)) return false;
        // The pair is replaced first. The other way round, "a\r\nb" would become "a\n\nb" and gain
        // an empty line.
        text.Replace("\r\n", "\n");
        text.Replace("\r", "\n");
        // A one-line field takes the clipboard's first line, as an edit control does.
        if (!multiLine_) text = text.BeforeFirst('\n');
        return ReplaceSelection(text);
    }
    case FieldMenuEntry::SelectAll:
        if (template_.installed()) {
            template_.Select(0, static_cast<int>(template_.display().size()));
            ShowTemplate();
        } else {
            wxTextCtrl::SelectAll();
        }
        return true;
    }
    return false;
}

void TWxField::OnRightDown(wxMouseEvent &) {
    // Taken here so the native control never opens its own menu.
}

void TWxField::OnRightUp(wxMouseEvent &event) {
    // The menu opens on release, where the form allows it; else the button is ignored.
    ShowFieldMenu(event.GetPosition());
}

void TWxField::OnContextMenu(wxContextMenuEvent &event) {
    // The menu key: the field menu at the caret (a point given is on the screen).
    const wxPoint at = event.GetPosition();
    ShowFieldMenu(at == wxDefaultPosition ? CaretPoint() : ScreenToClient(at));
}

void TWxField::OnText(wxCommandEvent &event) {
    // The native control changed the text by itself (a key it handles, a drop): that
    // edit can be undone too.
    // (A template field's edits all go through its model.)
    const wxString now = GetValue();
    if (now != lastText_ && !template_.installed()) {
        long from = 0, to = 0;
        wxTextCtrl::GetSelection(&from, &to);
        TFieldUndo::State before;
        before.text = pwgui::FromWx(lastText_);
        // Where the caret stood before the native edit isn't known here, so its present place
        // stands for both ends of the old selection.
        before.from = before.to = from;
        undo_.Record(before, true, from);
    }
    // Updated for template fields as well, so that the next event is compared with the text last
    // seen.
    lastText_ = now;
    event.Skip();
}

}  // namespace tessform
