/*
 * tdw_signature.cpp - the signature dialogs on wx: the viewer of one signature (the
 * text variant: a status line, four detail lines, the details and the three buttons),
 * the choice of an identity, and the advanced information whose signed text saves on a
 * double click.
 */
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "pw_gui_wx.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace tessform {

namespace {

constexpr int kViewerTemplate = 214;
constexpr int kChooseTemplate = 215;
constexpr int kAdvancedTemplate = 220;
// The numbers are the program's own, not wx's standard ids, so wx does not close the dialogs by
// itself: each OK button is bound to EndModal, and Escape needs SetEscapeId.
constexpr int kOkId = 2;
constexpr int kChooseOkId = 1;

// The window keeps no state of its own. Each command button runs a command on logic_, and Show_
// then copies every field of it back into the controls. The logic is held by reference and must
// outlive the window.
class SignatureViewerDialog : public wxDialog {
public:
    // The controls are children of the dialog, which destroys them; the member pointers only refer
    // to them.
    SignatureViewerDialog(wxWindow *parent, TSignatureDialog &logic)
        : wxDialog(parent, kViewerTemplate, "Digital Signature Viewer"), logic_(logic) {
        auto *column = new wxBoxSizer(wxVERTICAL);
        // The status texts stand in one place; one at most is shown.
        for (const auto &[id, text] : {std::pair<int, const char *>{kSigStatusValid, "Signature Is Valid"},
                                       {kSigStatusInvalid, "Signature Is Invalid"},
                                       {kSigStatusUnverifiable, "No Signature"}}) {
            // All three texts are created, and Show_ hides those that do not match the status. A
            // sizer gives hidden windows no room, so whichever is shown takes the same place.
            auto *s = new wxStaticText(this, id, text, wxDefaultPosition, wxSize(435, -1), wxALIGN_CENTRE_HORIZONTAL);
            s->SetFont(s->GetFont().Bold().Scaled(1.4f));
            column->Add(s, 0, wxALL | wxALIGN_CENTER, 4);
        }
        // The ids run on from kSigLine1, so the four line ids must be consecutive.
        for (int i = 0; i < 4; ++i) {
            lines_[i] = new wxStaticText(this, kSigLine1 + i, "");
            column->Add(lines_[i], 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
        }
        details_ = new wxTextCtrl(this, kSigDetails, "", wxDefaultPosition, wxSize(460, 160),
                                  wxTE_MULTILINE | wxTE_READONLY);
        column->Add(details_, 1, wxALL | wxEXPAND, 8);
        auto *buttons = new wxBoxSizer(wxHORIZONTAL);
        sign_ = new wxButton(this, kSigSign, "&Sign");
        advanced_ = new wxButton(this, kSigAdvanced, "&Advanced");
        delete_ = new wxButton(this, kSigDelete, "&Delete");
        auto *ok = new wxButton(this, kOkId, "&OK");
        ok->SetDefault();
        for (wxButton *b : {sign_, advanced_, delete_, ok}) buttons->Add(b, 0, wxALL, 4);
        column->Add(buttons, 0, wxALIGN_CENTER);
        // The size is measured while all three status texts are still visible, because Show_ runs
        // later; hiding some of them never makes the dialog too small.
        SetSizerAndFit(column);
        // There is no Cancel button, so Escape is made to press OK.
        SetEscapeId(kOkId);
        sign_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Act(&TSignatureDialog::CmSign); });
        advanced_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Act(&TSignatureDialog::CmAdvanced); });
        delete_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { Act(&TSignatureDialog::CmDelete); });
        ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { EndModal(kOkId); });
        CentreOnScreen();
        // Comes last because Show_ uses every control made above.
        Show_();
    }

private:
    // A command may change any part of the logic's state, so the whole window is refreshed after
    // each one.
    void Act(void (TSignatureDialog::*command)()) {
        (logic_.*command)();
        Show_();
    }
    // Shows what the logic decided.
    void Show_() {
        // A status that matches none of the three ids hides them all.
        for (int id : {kSigStatusValid, kSigStatusInvalid, kSigStatusUnverifiable})
            if (wxWindow *w = FindWindow(id)) w->Show(logic_.status == id);
        for (int i = 0; i < 4; ++i) lines_[i]->SetLabel(pwgui::ToWx(logic_.lines[static_cast<size_t>(i)]));
        details_->SetValue(pwgui::ToWx(logic_.details));
        // Puts the caret at the start, so long details are read from their first line.
        details_->SetInsertionPoint(0);
        sign_->Enable(logic_.signEnabled);
        advanced_->Enable(logic_.advancedEnabled);
        delete_->Enable(logic_.deleteEnabled);
        // Follows the Enable calls, since a disabled control cannot take the focus. An id with no
        // window leaves the focus where it is.
        if (wxWindow *focus = FindWindow(logic_.focus)) focus->SetFocus();
        // The changed visibility and labels need a new layout.
        Layout();
    }
    TSignatureDialog &logic_;
    wxStaticText *lines_[4] = {};
    wxTextCtrl *details_ = nullptr;
    wxButton *sign_ = nullptr, *advanced_ = nullptr, *delete_ = nullptr;
};

}  // namespace

void WxSignatureViews::RunViewer(wxWindow *parent, TSignatureDialog &dialog) {
    SignatureViewerDialog window(parent, dialog);
    // The modal result is not needed: whatever the commands did is already in the logic.
    window.ShowModal();
}

// Returns an index into identities, or -1 for no choice. The list is filled in the same order and
// is not sorted, so its row numbers are the vector's indexes.
int WxSignatureViews::ChooseSigner(wxWindow *parent, const std::vector<std::string> &identities) {
    wxDialog dialog(parent, kChooseTemplate, "Select Your Signature Identity");
    auto *column = new wxBoxSizer(wxVERTICAL);
    wxArrayString items;
    for (const std::string &i : identities) items.Add(pwgui::ToWx(i));
    auto *list = new wxListBox(&dialog, kSigChooseList, wxDefaultPosition, wxSize(360, 160), items, wxLB_SINGLE);
    // With the first row selected, pressing Enter at once returns 0.
    if (!items.empty()) list->SetSelection(0);
    column->Add(list, 1, wxALL | wxEXPAND, 8);
    auto *ok = new wxButton(&dialog, kChooseOkId, "OK");
    ok->SetDefault();
    // The handler writes this by reference, which holds because ShowModal returns before the
    // locals go. With an empty list GetSelection gives wxNOT_FOUND, which is also -1.
    int chosen = -1;
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent &) {
        chosen = list->GetSelection();
        dialog.EndModal(kChooseOkId);
    });
    column->Add(ok, 0, wxALL | wxALIGN_CENTER, 6);
    dialog.SetSizerAndFit(column);
    dialog.CentreOnScreen();
    list->SetFocus();
    // Closed any other way: the list stays as it was.
    return dialog.ShowModal() == kChooseOkId ? chosen : -1;
}

void WxSignatureViews::RunAdvanced(wxWindow *parent, TSignatureDialog &logic, const std::string &signatureText,
                                   const std::string &signedText) {
    wxDialog dialog(parent, kAdvancedTemplate, "Advanced Information on Signature");
    auto *column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(&dialog, wxID_ANY, "Signature Demographics:"), 0, wxLEFT | wxTOP, 8);
    auto *demographics = new wxTextCtrl(&dialog, kSigAdvancedText, pwgui::ToWx(signatureText), wxDefaultPosition,
                                        wxSize(520, 140), wxTE_MULTILINE | wxTE_READONLY);
    column->Add(demographics, 0, wxALL | wxEXPAND, 8);
    column->Add(new wxStaticText(&dialog, wxID_ANY,
                                 "Signature Plaintext:                                   (double click to save)"),
                0, wxLEFT, 8);
    auto *plain = new wxTextCtrl(&dialog, kSigAdvancedPlaintext, pwgui::ToWx(signedText), wxDefaultPosition,
                                 wxSize(520, 220), wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2);
    // The handler saves the signedText argument, not what the control holds. It does not skip the
    // event, so the control's own double click action, selecting a word, does not follow. The
    // focus is then set back to the text.
    plain->Bind(wxEVT_LEFT_DCLICK, [&](wxMouseEvent &) {
        logic.SaveSignedText(signedText);
        plain->SetFocus();
    });
    column->Add(plain, 1, wxALL | wxEXPAND, 8);
    auto *ok = new wxButton(&dialog, kOkId, "OK");
    ok->SetDefault();
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent &) { dialog.EndModal(kOkId); });
    column->Add(ok, 0, wxALL | wxALIGN_CENTER, 6);
    dialog.SetSizerAndFit(column);
    dialog.SetEscapeId(kOkId);
    dialog.CentreOnScreen();
    // Both texts start at their beginning.
    demographics->SetInsertionPoint(0);
    plain->SetInsertionPoint(0);
    dialog.ShowModal();
}

}  // namespace tessform
