/*
 * tdw_enclosures.cpp - the "Enclosures" window: the data groups of the item, the
 * enclosures of the group chosen, the action button and Done.
 */
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "pw_gui_wx.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace tessform {

namespace {

// Puts a window over a TEnclosuresDialog, which holds the groups, the enclosures and the
// selections. An event copies the list selection into that object, calls its method where there is
// one, and the window is then redrawn from what the object holds. List rows are appended in the
// object's order, so a row number serves as an index on both sides. The window closes through Done
// or when the object marks itself closed.
constexpr int kTemplate = 156;
constexpr int kClosedByDialog = 2;

class EnclosuresWindow : public wxDialog {
public:
    EnclosuresWindow(wxWindow *parent, TEnclosuresDialog &logic)
        : wxDialog(parent, kTemplate, "Enclosures"), logic_(logic) {
        SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_ROMAN)));
        auto *column = new wxBoxSizer(wxVERTICAL);
        auto *title = new wxStaticText(this, wxID_ANY, "Form Enclosures");
        title->SetFont(title->GetFont().Bold().Scaled(1.3f));
        column->Add(title, 0, wxALL | wxALIGN_CENTER, 6);
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, "Present Folder:"), 0, wxRIGHT, 6);
        present_ = new wxStaticText(this, kEncPresentFolder, "");
        row->Add(present_, 1);
        column->Add(row, 0, wxALL | wxEXPAND, 6);
        auto *lists = new wxBoxSizer(wxHORIZONTAL);
        auto *left = new wxBoxSizer(wxVERTICAL);
        left->Add(new wxStaticText(this, wxID_ANY, "Folders:"));
        groups_ = new wxListBox(this, kEncGroupList, wxDefaultPosition, wxSize(180, 180));
        left->Add(groups_, 1, wxEXPAND);
        auto *right = new wxBoxSizer(wxVERTICAL);
        right->Add(new wxStaticText(this, wxID_ANY, "Enclosures:"));
        files_ = new wxListBox(this, kEncFileList, wxDefaultPosition, wxSize(220, 180));
        right->Add(files_, 1, wxEXPAND);
        lists->Add(left, 1, wxALL | wxEXPAND, 6);
        lists->Add(right, 1, wxALL | wxEXPAND, 6);
        column->Add(lists, 1, wxEXPAND);
        auto *buttons = new wxBoxSizer(wxHORIZONTAL);
        action_ = new wxButton(this, kEncAction, "Enclose");
        auto *done = new wxButton(this, kEncDone, "Done");
        done->SetDefault();
        buttons->Add(action_, 0, wxALL, 4);
        buttons->Add(done, 0, wxALL, 4);
        column->Add(buttons, 0, wxALIGN_CENTER);
        SetSizerAndFit(column);
        // Escape acts as a press of Done.
        SetEscapeId(kEncDone);

        // Choosing a group lets the logic update its folder and enclosures first; Show_ must
        // follow to display them.
        groups_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &) {
            logic_.GroupListNotify(groups_->GetSelection());
            Show_();
        });
        files_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &) { logic_.enclosureSelection = files_->GetSelection(); });
        files_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent &) {
            // Copied again just before acting, so the logic works on the row now highlighted; it
            // is -1 when no row is.
            logic_.enclosureSelection = files_->GetSelection();
            logic_.ListDoubleClick();
            After();
        });
        action_->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) {
            logic_.enclosureSelection = files_->GetSelection();
            logic_.CmAction();
            After();
        });
        done->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { EndModal(kEncDone); });
        CentreOnScreen();
        action_->SetLabel(pwgui::ToWx(logic_.actionText));
        // The groups are filled in once, here; Show_ refreshes only the folder name and the
        // enclosures.
        for (const std::string &g : logic_.groups) groups_->Append(pwgui::ToWx(g));
        // Selecting from code sends no wxEVT_LISTBOX, so GroupListNotify does not run and Show_
        // displays the enclosures the logic already holds.
        if (logic_.groupSelection >= 0) groups_->SetSelection(logic_.groupSelection);
        Show_();
    }

private:
    // Runs after each action that may finish the dialog. The closed flag is tested first, so a
    // window that is ending is not filled again.
    void After() {
        if (logic_.closed) {
            EndModal(kClosedByDialog);
            return;
        }
        Show_();
    }
    void Show_() {
        present_->SetLabel(pwgui::ToWx(logic_.presentFolder));
        // Clearing also loses the highlight, which is why the selection is set again from the
        // logic below.
        files_->Clear();
        for (const std::string &f : logic_.enclosures) files_->Append(pwgui::ToWx(f));
        // The list may have become shorter: with 3 rows only 0 to 2 are selected, and -1 or 3
        // leaves no row highlighted.
        if (logic_.enclosureSelection >= 0 && logic_.enclosureSelection < static_cast<int>(files_->GetCount()))
            files_->SetSelection(logic_.enclosureSelection);
        Refresh();
    }
    // Not owned: the object has to outlive the window, which it does in Run, where the window is a
    // local.
    TEnclosuresDialog &logic_;
    wxStaticText *present_ = nullptr;
    wxListBox *groups_ = nullptr, *files_ = nullptr;
    wxButton *action_ = nullptr;
};

}  // namespace

void WxEnclosureViews::Run(wxWindow *parent, TEnclosuresDialog &dialog) {
    // The modal result is dropped; what the user did is left in the dialog object for the caller.
    EnclosuresWindow window(parent, dialog);
    window.ShowModal();
}

}  // namespace tessform
