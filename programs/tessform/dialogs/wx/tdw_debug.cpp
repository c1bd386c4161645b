/*
 * tdw_debug.cpp - the "Form Debugger Message" dialog: one finding of the form checker
 * with the choice of going on, ignoring further warnings, sending the rest to text or
 * cancelling the form.
 */
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "pw_gui_wx.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace tessform {

namespace {

// Shows one finding of the form checker in a modal dialog and returns the user's choice. Each
// button ends the dialog with its own id, and Escape and the close box give kDebugCancelForm, so
// Run can hand the modal result straight back. The excerpt is shown read-only with the stretch the
// report names selected.
constexpr int kTemplate = 180;
constexpr int kHeadline = 187;
constexpr int kMessage = 181;
constexpr int kReference = 182;
constexpr int kExcerpt = 183;

class DebugDialog : public wxDialog {
public:
    DebugDialog(wxWindow *parent, const std::string &caption, const DebugReport &report)
        : wxDialog(parent, kTemplate, pwgui::ToWx(caption), wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
        // Set before the children are made, as they take their font from the parent, and before
        // GetCharHeight measures the message area.
        SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
        auto *column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(this, kHeadline, pwgui::ToWx(DebugDialogHeadline(report.level))), 0,
                    wxALL | wxEXPAND, 6);
        auto *message = new wxStaticText(this, kMessage, pwgui::ToWx(report.message));
        message->Wrap(520);
        // Keeps room for three lines of text even when the message is short.
        message->SetMinSize(wxSize(520, 3 * GetCharHeight()));
        column->Add(message, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);
        column->Add(new wxStaticText(this, wxID_ANY, "for:"), 0, wxLEFT | wxTOP, 6);
        column->Add(new wxStaticText(this, kReference, pwgui::ToWx(report.reference)), 0, wxLEFT | wxRIGHT, 6);
        column->Add(new wxStaticText(this, wxID_ANY, "which was:"), 0, wxLEFT | wxTOP, 6);
        auto *excerpt = new wxTextCtrl(this, kExcerpt, pwgui::ToWx(report.excerpt), wxDefaultPosition, wxSize(520, 120),
                                       wxTE_MULTILINE | wxTE_READONLY | wxTE_NOHIDESEL);
        column->Add(excerpt, 1, wxALL | wxEXPAND, 6);
        auto *buttons = new wxBoxSizer(wxHORIZONTAL);
        for (const auto &[id, label] : {std::pair<int, const char *>{kDebugOk, "&OK"},
                                        {kDebugIgnoreAll, "&Ignore All"},
                                        {kDebugSendToText, "Send To &Text"},
                                        {kDebugCancelForm, "&Cancel Form"}}) {
            auto *b = new wxButton(this, id, label);
            if (id == kDebugOk) b->SetDefault();
            // The id is copied into the handler because the loop's binding is gone by the time a
            // button is pressed.
            b->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent &) { EndModal(id); });
            buttons->Add(b, 0, wxALL, 4);
        }
        column->Add(buttons, 0, wxALIGN_CENTER);
        SetSizerAndFit(column);
        // The close box is Cancel Form.
        SetEscapeId(kDebugCancelForm);
        // Only ends the modal loop; the window itself is destroyed in Run.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { EndModal(kDebugCancelForm); });
        CentreOnScreen();
        // Negative values are raised to 0: start 12 with length 5 selects 12 to 17, start -1 with
        // length 4 selects 0 to 4, and a negative length selects nothing.
        const long start = report.selectionStart < 0 ? 0 : report.selectionStart;
        excerpt->SetSelection(start, start + (report.selectionLength < 0 ? 0 : report.selectionLength));
    }
};

}  // namespace

int WxDebugDialogView::Run(wxWindow *parent, const std::string &caption, const DebugReport &report) {
    DebugDialog *dialog = new (std::nothrow) DebugDialog(parent, caption, report);
    // The nothrow form of new gives null when memory runs out, reported as kDebugNotMade without
    // showing anything.
    if (!dialog) return kDebugNotMade;
    const int answer = dialog->ShowModal();
    // A dialog made with new is not freed when its modal loop ends, so it is destroyed here once
    // the answer has been taken.
    dialog->Destroy();
    return answer;
}

}  // namespace tessform
