/*
 * ta_wx_about.cpp - the About box: the program's title and version in a bold
 * serif face, and the notices in a read-only box whose caret starts at the top
 * with nothing selected.
 */
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "pw_gui_wx.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/wx/ta_wx.h"
#include "tessform/render/tr_fonts.h"

namespace tessform {

namespace {

// The notices: focus never shows the text selected.
class AboutBoxEdit : public wxTextCtrl {
public:
    AboutBoxEdit(wxWindow *parent, const std::string &text)
        : wxTextCtrl(parent, wxID_ANY, pwgui::ToWx(text), wxDefaultPosition, wxSize(420, 160),
                     wxTE_MULTILINE | wxTE_READONLY) {
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent &event) {
            SetSelection(0, 0);
            SetInsertionPoint(0);
            event.Skip();
        });
    }
};

}  // namespace

void ShowAboutBox(wxWindow *owner) {
    wxDialog dialog(owner, wxID_ANY, pwgui::ToWx(AboutCaption()));
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    std::string title = AboutTitleText();
    // The dialog's text shows a line break where the title text has CR LF.
    for (size_t at; (at = title.find("\r\n")) != std::string::npos;) title.replace(at, 2, "\n");
    auto *heading = new wxStaticText(&dialog, wxID_ANY, pwgui::ToWx(title));
    pwgui::FontDesc font;
    font.face = "Times New Roman";
    font.weight = 700;
    TTesselFormApp *app = TheApp();
    const int dpi = app && app->Services().screen ? app->Services().screen->Dpi() : 96;
    font.pixelHeight = 14 * dpi / 96;
    heading->SetFont(pwgui::MakeWxFont(font));
    sizer->Add(heading, 0, wxALL, 10);
    auto *notices = new AboutBoxEdit(&dialog, AboutNotices());
    sizer->Add(notices, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxALIGN_CENTER | wxALL, 10);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnScreen();
    notices->SetInsertionPoint(0);
    dialog.ShowModal();
}

}  // namespace tessform
