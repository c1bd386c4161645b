// The plain native controls of the items, used until the item controls are
// registered: each item's type gets the nearest native control, and its events
// become the pane's notifications (focus moves, choices, clicks) and commits.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dc.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "pw_gui_wx.h"
#include "tessform/render/tr_codes.h"
#include "tessform/viewer/tv_plain.h"
#include "tessform/viewer/wx/tvw_views.h"

namespace tessform {
namespace {

// Gives a form item one native wx control, plus a static text where it has a label, and carries
// data both ways between them. Values, choices, colours and fonts come in through the overrides;
// user actions go out through the bound events, as CommitValue or Notify on the host. Typing is
// only marked as modified and reaches the host when the focus leaves or Tab is pressed. While
// ShowValue runs, showing_ keeps the viewer's own text from counting as typing. Choices are
// matched by position, so the native entries and cells_ must change together.
wxColour colour_of(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// control_ is the window in use; text_, check_, radio_, choice_, combo_ and list_ are typed views
// of that same window. At most one of them is set, so the methods test these pointers to find what
// the item's type supports. Item and host are borrowed and must stay valid while events can still
// arrive.
class TWxPlainControl : public TItemControl {
public:
    TWxPlainControl(const TControlCreateArgs &args) : host_(args.host), item_(args.item), id_(args.id) {
        wxWindow *parent = args.parent;
        const uint32_t type = item_->typeCode;
        switch (type) {
        case FL_ITEM_FIELD: {
            // Without this style wx may use Tab for its own navigation, and OnKey would not see
            // it.
            long style = wxTE_PROCESS_TAB;
            // The height test is strict: with a charHeight of 12, a layout height of 36 stays
            // single-line and 37 becomes multi-line.
            if (item_->scrollVert || item_->wordWrap || item_->layout.height > 3 * item_->size.charHeight)
                style |= wxTE_MULTILINE;
            if (item_->GetEditState() == kEditWriteOnly && !(style & wxTE_MULTILINE)) style |= wxTE_PASSWORD;
            text_ = new wxTextCtrl(parent, id_, wxEmptyString, wxDefaultPosition, wxDefaultSize, style);
            control_ = text_;
            text_->Bind(wxEVT_KEY_DOWN, &TWxPlainControl::OnKey, this);
            // Every change of the text that the viewer did not make itself is the user's.
            text_->Bind(wxEVT_TEXT, [this](wxCommandEvent &e) {
                e.Skip();
                if (!showing_) modified_ = true;
            });
            break;
        }
        case FL_ITEM_LABEL:
            control_ = new wxStaticText(parent, id_, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxST_NO_AUTORESIZE);
            break;
        case FL_ITEM_BUTTON:
            control_ = new wxButton(parent, id_, wxEmptyString);
            control_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Notify(kNotifyClicked); });
            break;
        case FL_ITEM_CHECK:
            check_ = new wxCheckBox(parent, id_, wxEmptyString);
            control_ = check_;
            // The native box has already flipped when this event arrives, so it is put back first.
            // With checked_ false, a click ticks the box, SetValue(false) unticks it, and the tick
            // returns only when SetChecked(true) is called.
            check_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent &) {
                // The item's value decides; the commit toggles it.
                check_->SetValue(checked_);
                if (host_) host_->CommitValue(item_);
            });
            break;
        case FL_ITEM_RADIO:
            // wxRB_SINGLE keeps the button out of wx's automatic groups. Otherwise setting one
            // button could clear its neighbours behind the items' values.
            radio_ = new wxRadioButton(parent, id_, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxRB_SINGLE);
            control_ = radio_;
            radio_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent &) {
                radio_->SetValue(checked_);
                if (host_) host_->CommitValue(item_);
            });
            break;
        case FL_ITEM_POPUP:
            choice_ = new wxChoice(parent, id_);
            control_ = choice_;
            choice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent &) { Notify(kNotifyChoice); });
            break;
        case FL_ITEM_COMBOBOX:
            combo_ = new wxComboBox(parent, id_);
            control_ = combo_;
            combo_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent &) { Notify(kNotifyChoice); });
            combo_->Bind(wxEVT_TEXT, [this](wxCommandEvent &) {
                if (!showing_) modified_ = true;
            });
            break;
        case FL_ITEM_LIST:
            list_ = new wxListBox(parent, id_);
            control_ = list_;
            list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &) { Notify(kNotifyChoice); });
            list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent &) { Notify(kNotifyDoubleClick); });
            break;
        // Other types still get an empty panel: most methods use control_ without a null test.
        default:
            control_ = new wxPanel(parent, id_);
            break;
        }
        // Skip lets the native control do its own focus work as well; the same holds for the focus
        // loss and mouse handlers below.
        control_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent &e) {
            e.Skip();
            Notify(kNotifyFocus);
        });
        control_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
            e.Skip();
            CommitEdit(false);
        });
        control_->Bind(wxEVT_MOTION, [this](wxMouseEvent &e) {
            e.Skip();
            if (host_) host_->SetMouseOverItem(item_);
        });
        // The label is a sibling of the control, not its child, so it is moved, shown and
        // destroyed separately.
        if (!item_->GetLabelText().empty() && item_->label.pixelHeight > 0)
            label_ = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxST_NO_AUTORESIZE);
    }
    // wx windows are released with Destroy, not delete. This object must go before the parent
    // window does, since a parent deletes its children itself and would leave both pointers
    // dangling.
    ~TWxPlainControl() override {
        if (control_) control_->Destroy();
        if (label_) label_->Destroy();
    }

    wxWindow *Window() override { return control_; }
    wxWindow *LabelWindow() override { return label_; }
    int32_t Id() const override { return id_; }
    void Move(const ControlRect &r) override { control_->SetSize(r.x, r.y, r.width, r.height); }
    void MoveLabel(const ControlRect &r) override {
        if (label_) label_->SetSize(r.x, r.y, r.width, r.height);
    }
    void Show(bool shown) override { control_->Show(shown); }
    void ShowLabel(bool shown) override {
        if (label_) label_->Show(shown);
    }
    bool IsShown() const override { return control_->IsShown(); }
    void Enable(bool enabled) override { control_->Enable(enabled); }
    void SetColours(uint32_t font, uint32_t background) override {
        // A colour that is not opaque leaves the present one in place. colour_of takes red from
        // the lowest byte: 0x204060 gives red 0x60, green 0x40, blue 0x20.
        if (IsOpaque(font)) control_->SetForegroundColour(colour_of(font));
        if (IsOpaque(background)) control_->SetBackgroundColour(colour_of(background));
        control_->Refresh();
    }
    void SetLabelColours(uint32_t font, uint32_t background) override {
        if (!label_) return;
        if (IsOpaque(font)) label_->SetForegroundColour(colour_of(font));
        if (IsOpaque(background)) label_->SetBackgroundColour(colour_of(background));
    }
    void SetFonts(TFontHandle font, TFontHandle labelFont) override {
        if (font) control_->SetFont(pwgui::MakeWxFont(font->desc));
        if (label_ && labelFont) label_->SetFont(pwgui::MakeWxFont(labelFont->desc));
    }
    void SetLabelText(const std::string &text) override {
        if (label_) label_->SetLabel(pwgui::ToWx(text));
    }
    void Repaint(bool withLabel) override {
        control_->Refresh();
        if (withLabel && label_) label_->Refresh();
    }
    // Draws a simple likeness with the control's top left corner at the origin of dc. A field
    // draws its live text, other types the value last passed to ShowValue.
    void Paint(wxDC &dc) override {
        const wxSize s = control_->GetSize();
        dc.SetBrush(wxBrush(control_->GetBackgroundColour()));
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawRectangle(0, 0, s.GetWidth(), s.GetHeight());
        dc.SetTextForeground(control_->GetForegroundColour());
        dc.SetFont(control_->GetFont());
        dc.DrawText(pwgui::ToWx(text_ ? pwgui::FromWx(text_->GetValue()) : shownValue_), 2, 2);
    }

    // Leaves modified_ as it was; a caller that wants the control unmodified must also call
    // SetModified(false).
    void ShowValue(const std::string &value) override {
        shownValue_ = value;
        showing_ = true;
        switch (item_->typeCode) {
        case FL_ITEM_FIELD:
            // Shown without marking the control changed.
            if (pwgui::FromWx(text_->GetValue()) != value) text_->ChangeValue(pwgui::ToWx(value));
            break;
        case FL_ITEM_COMBOBOX:
            combo_->ChangeValue(pwgui::ToWx(value));
            break;
        case FL_ITEM_CHECK:
        case FL_ITEM_RADIO:
            // Only the exact text "on" checks the control; an empty value or "On" unchecks it.
            SetChecked(value == "on");
            break;
        case FL_ITEM_BUTTON:
        case FL_ITEM_LABEL:
            control_->SetLabel(pwgui::ToWx(value));
            break;
        // Popups and lists display nothing here: their selection comes through SetChoice, and the
        // value is just kept for GetText.
        default:
            break;
        }
        showing_ = false;
    }
    std::string GetText() override {
        if (text_) return pwgui::FromWx(text_->GetValue());
        if (combo_) return pwgui::FromWx(combo_->GetValue());
        return shownValue_;
    }
    bool IsModified() const override { return modified_ || (text_ && text_->IsModified()); }
    // Both marks must change together, because IsModified is true as soon as either one is set.
    void SetModified(bool modified) override {
        if (text_) {
            if (modified)
                text_->MarkDirty();
            else
                text_->DiscardEdits();
        }
        modified_ = modified;
    }
    // Setting the native value from code sends no event, so this cannot start another commit.
    void SetChecked(bool checked) override {
        checked_ = checked;
        if (check_) check_->SetValue(checked);
        if (radio_) radio_->SetValue(checked);
    }
    bool IsChecked() const override { return checked_; }
    void SetEditState(int state) override {
        if (text_) text_->SetEditable(state != kEditReadOnly);
        if (combo_) combo_->SetEditable(state != kEditReadOnly);
    }
    void ClearChoices() override {
        cells_.clear();
        if (choice_) choice_->Clear();
        if (combo_) combo_->Clear();
        if (list_) list_->Clear();
    }
    void AddChoice(TFormObject *cell) override {
        // The cell's index here equals its native entry's index, which UpdateChoice relies on.
        cells_.push_back(cell);
        const wxString text = pwgui::ToWx(cell->GetDisplayText());
        if (choice_) choice_->Append(text);
        if (combo_) combo_->Append(text);
        if (list_) list_->Append(text);
    }
    // Cells are compared by pointer, and the loop runs on after a match, so a cell added twice is
    // updated in both places.
    void UpdateChoice(TFormObject *cell) override {
        for (size_t i = 0; i < cells_.size(); ++i)
            if (cells_[i] == cell) {
                const wxString text = pwgui::ToWx(cell->GetDisplayText());
                if (choice_) choice_->SetString(static_cast<unsigned>(i), text);
                if (list_) list_->SetString(static_cast<unsigned>(i), text);
            }
    }
    void SetChoice(int index) override {
        const int i = index < 0 ? wxNOT_FOUND : index;
        if (choice_) choice_->SetSelection(i);
        if (list_) list_->SetSelection(i);
        // A negative index clears the selection of a popup or list but leaves a combo box, and any
        // text typed in it, alone.
        if (combo_ && i != wxNOT_FOUND) combo_->SetSelection(i);
    }
    // Zero-based; wxNOT_FOUND is -1, so "nothing selected" and "no choices in this type" look the
    // same.
    int GetChoice() const override {
        if (choice_) return choice_->GetSelection();
        if (list_) return list_->GetSelection();
        if (combo_) return combo_->GetSelection();
        return -1;
    }
    void SetFocus() override { control_->SetFocus(); }
    bool HasFocus() const override { return wxWindow::FindFocus() == control_; }
    void GetSelection(long *from, long *to) const override {
        *from = *to = 0;
        if (text_) text_->GetSelection(from, to);
    }
    void SetSelection(long from, long to) override {
        if (text_) text_->SetSelection(from, to);
    }
    void SelectAll() override {
        if (text_) text_->SelectAll();
    }
    int CommitEdit(bool) override {
        // Nothing typed, nothing committed: the control may show less than the value.
        if (!IsModified() || !host_) return 0;
        const int result = host_->CommitValue(item_);
        // Cleared whatever the result, so one edit is committed once: after Tab has committed, the
        // focus loss that follows finds nothing modified and returns 0.
        SetModified(false);
        return result;
    }

private:
    void Notify(int code) {
        // A host about to close gets no more notifications.
        if (host_ && !host_->ClosePending()) host_->Notify(item_, code);
    }
    void OnKey(wxKeyEvent &e) {
        if (e.GetKeyCode() == WXK_TAB) {
            // The commit comes first, so the host has the new value before it is asked to move on.
            // Returning without Skip keeps the Tab out of the text.
            CommitEdit(true);
            Notify(e.ShiftDown() ? kNotifyPrevious : kNotifyNext);
            return;
        }
        e.Skip();
    }

    TControlHost *host_;
    TFormObject *item_;
    int32_t id_;
    wxWindow *control_ = nullptr;
    wxStaticText *label_ = nullptr;
    wxTextCtrl *text_ = nullptr;
    wxCheckBox *check_ = nullptr;
    wxRadioButton *radio_ = nullptr;
    wxChoice *choice_ = nullptr;
    wxComboBox *combo_ = nullptr;
    wxListBox *list_ = nullptr;
    bool checked_ = false, modified_ = false, showing_ = false;
    std::string shownValue_;
    std::vector<TFormObject *> cells_;
};

}  // namespace

std::unique_ptr<TItemControl> MakePlainWxControl(const TControlCreateArgs &args) {
    // These tests come before the constructor, which uses item and parent unchecked. An item
    // without a window gives null; an item without a parent window gets the control from
    // MakePlainControl instead.
    if (!args.item || !ItemHasWindow(args.item)) return nullptr;
    if (!args.parent) return MakePlainControl(args);
    return std::make_unique<TWxPlainControl>(args);
}

}  // namespace tessform
