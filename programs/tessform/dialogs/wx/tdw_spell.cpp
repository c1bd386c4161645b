/*
 * tdw_spell.cpp - the spell check dialog: the word not in the lists, the replacement
 * (the first suggestion to start with), the suggestions, and Change, Change All,
 * Ignore, Ignore All, Add and Cancel, each answering the check session; and the text
 * control a check edits in place.
 */
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "pw_gui_wx.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace tessform {

namespace {

// The ids count up from 301, so kCancel is 309. Press switches on the button ids, and a new button
// needs a case there, or it acts as Cancel.
enum SpellControlId : int {
    kWord = 301,
    kReplacement,
    kSuggestions,
    kChange,
    kChangeAll,
    kIgnore,
    kIgnoreAll,
    kAdd,
    kCancel,
};
constexpr int kDone = 1;

// The dialog runs as a loop of questions: Ask fetches one from the session and fills the controls,
// a button calls Press, which answers it and asks again, until the session has no more. The
// session is held by reference and owns the outcome.
class SpellDialog : public wxDialog {
public:
    SpellDialog(wxWindow *parent, SpellCheckSession &session)
        : wxDialog(parent, wxID_ANY, "Check Spelling"), session_(session) {
        auto *column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(this, wxID_ANY, "Not in dictionary:"), 0, wxLEFT | wxTOP, 8);
        word_ = new wxStaticText(this, kWord, "");
        word_->SetFont(word_->GetFont().Bold());
        column->Add(word_, 0, wxLEFT | wxRIGHT, 8);
        column->Add(new wxStaticText(this, wxID_ANY, "Change to:"), 0, wxLEFT | wxTOP, 8);
        replacement_ = new wxTextCtrl(this, kReplacement, "");
        column->Add(replacement_, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        suggestions_ = new wxListBox(this, kSuggestions, wxDefaultPosition, wxSize(220, 160));
        row->Add(suggestions_, 1, wxALL | wxEXPAND, 8);
        auto *buttons = new wxBoxSizer(wxVERTICAL);
        for (const auto &[id, label] : {std::pair<int, const char *>{kChange, "&Change"},
                                        {kChangeAll, "Change A&ll"},
                                        {kIgnore, "&Ignore"},
                                        {kIgnoreAll, "I&gnore All"},
                                        {kAdd, "&Add"},
                                        {kCancel, "Cancel"}}) {
            auto *b = new wxButton(this, id, label);
            // The id is copied by an init capture because a structured binding cannot be captured
            // by its plain name in C++17.
            b->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent &) { Press(id); });
            buttons->Add(b, 0, wxALL | wxEXPAND, 3);
        }
        row->Add(buttons, 0, wxALL, 4);
        column->Add(row, 1, wxEXPAND);
        SetSizerAndFit(column);
        SetEscapeId(kCancel);
        // Replaces wx's own close handling, so that closing the window also answers the session
        // with Cancel instead of leaving the question open.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { Press(kCancel); });
        // Fires for the user's clicks only. SetSelection in code sends no event, which is why Ask
        // fills the replacement itself.
        suggestions_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &) {
            replacement_->SetValue(suggestions_->GetStringSelection());
        });
        // The first click of the pair has already copied the suggestion into the replacement, so
        // Change uses it.
        suggestions_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent &) { Press(kChange); });
        CentreOnParent();
    }
    /* The first question, before the dialog shows; false when the text is clean. */
    bool Start() { return Ask(); }

private:
    // Returns false, with the controls untouched, when the session has no further question.
    bool Ask() {
        SpellQuestion q;
        if (!session_.Next(&q)) return false;
        word_->SetLabel(pwgui::ToWx(q.word));
        suggestions_->Clear();
        for (const std::string &s : q.suggestions) suggestions_->Append(pwgui::ToWx(s));
        // For "teh" with the suggestions "the" and "ten", the field starts with "the" and row 0 is
        // selected. Without suggestions it starts with the word itself, ready to be edited.
        replacement_->SetValue(q.suggestions.empty() ? pwgui::ToWx(q.word) : pwgui::ToWx(q.suggestions.front()));
        if (!q.suggestions.empty()) suggestions_->SetSelection(0);
        Layout();
        return true;
    }
    void Press(int id) {
        SpellAnswer a;
        switch (id) {
        case kChange: a.action = SpellAction::Change; break;
        case kChangeAll: a.action = SpellAction::ChangeAll; break;
        case kIgnore: a.action = SpellAction::Ignore; break;
        case kIgnoreAll: a.action = SpellAction::IgnoreAll; break;
        case kAdd: a.action = SpellAction::Add; break;
        default: a.action = SpellAction::Cancel; break;
        }
        // Filled in for every action, not just the two changes.
        a.replacement = pwgui::FromWx(replacement_->GetValue());
        session_.Answer(a);
        // The notice is taken after the answer and shown before the next question replaces the
        // word it may concern.
        if (const std::string notice = session_.TakeNotice(); !notice.empty())
            pwgui::WxMessageBox(this).Show(notice, "Error", pwgui::Buttons::Ok, pwgui::Icon::Error);
        // Ask stands first because it has to run in either case: it loads the next question.
        // EndModal is valid only while the dialog is modal, hence the second test.
        if (!Ask() && IsModal()) EndModal(kDone);
    }
    SpellCheckSession &session_;
    wxStaticText *word_ = nullptr;
    wxTextCtrl *replacement_ = nullptr;
    wxListBox *suggestions_ = nullptr;
};

}  // namespace

// A text with no question opens no window. The result comes from the session either way, not from
// ShowModal.
int32_t WxSpellDialogView::Run(wxWindow *parent, SpellCheckSession &session) {
    SpellDialog dialog(parent, session);
    if (dialog.Start()) dialog.ShowModal();
    return session.Result();
}

std::string WxTextSpellControl::Text() { return pwgui::FromWx(control_->GetValue()); }

long WxTextSpellControl::Position(size_t byteOffset) {
    // wx counts characters: the characters of the first byteOffset bytes.
    const std::string text = Text();
    // Counts the bytes that begin a UTF-8 character and passes over the continuation bytes
    // (10xxxxxx). In "né", three bytes long, offset 3 gives 2. An offset past the end gives the
    // length in characters.
    long characters = 0;
    for (size_t i = 0; i < byteOffset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    return characters;
}

void WxTextSpellControl::Selection(size_t *from, size_t *to) {
    long start = 0, end = 0;
    control_->GetSelection(&start, &end);
    // The reverse of Position: the text left of each end is converted, and its size in bytes is
    // the offset. With "né" before the selection, start 2 becomes 3. Without a selection both
    // offsets are the caret's.
    const wxString value = control_->GetValue();
    *from = pwgui::FromWx(value.Left(static_cast<size_t>(start))).size();
    *to = pwgui::FromWx(value.Left(static_cast<size_t>(end))).size();
}

void WxTextSpellControl::Replace(size_t from, size_t to, const std::string &text) {
    // Both ends are worked out before the edit, since Position reads the control's current text.
    const long a = Position(from), b = Position(to);
    control_->Replace(a, b, pwgui::ToWx(text));
    // Marks the control as modified, so that IsModified reports the correction like typed text.
    control_->MarkDirty();
}

void WxTextSpellControl::Select(size_t from, size_t to) {
    const long a = Position(from), b = Position(to);
    control_->SetSelection(a, b);
    // Scrolls the start of the word into view.
    control_->ShowPosition(a);
}

// Returns 0 without checking when there is no spell checker or no control. The target lives on
// this stack frame, so it serves only for the length of the CheckControl call.
int32_t SpellCheckTextControl(wxWindow *parent, wxTextCtrl *control, bool selectionOnly,
                              const std::function<bool()> &mayChange) {
    TSpellCheck *checker = SpellChecker();
    if (!checker || !control) return 0;
    WxTextSpellControl target(control, mayChange);
    return checker->CheckControl(parent, target, selectionOnly ? 1 : 0);
}

}  // namespace tessform
