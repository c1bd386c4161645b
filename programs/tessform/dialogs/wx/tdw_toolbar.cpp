/*
 * tdw_toolbar.cpp - the tool belt on the main frame: a wxToolBar with a picture
 * button per command (the tooltip and the status-bar hint from the command's
 * string), a status bar when the program runs on its own, and the tools enabled at
 * idle time from the logic.
 */
#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/statusbr.h>

#include "pw_gui_wx.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/dialogs/td_spell.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace tessform {

namespace {

constexpr int kPicture = 24;

struct ToolPicture {
    int command;
    const char *art;   // the art provider's picture
    const char *mark;  // drawn when the art provider has none
};

const ToolPicture kPictures[] = {
    {kCmdOpen, wxART_FILE_OPEN, "O"},     {kCmdSave, wxART_FILE_SAVE, "S"},     {kCmdClose, wxART_CLOSE, "X"},
    {kCmdPrint, wxART_PRINT, "P"},        {kCmdMail, "mail-send", "@"},         {kCmdPreferences, "preferences-system", "*"},
    {kCmdSpellField, "tools-check-spelling", "ab"}, {kCmdSpellAll, "tools-check-spelling", "AB"},
    {kCmdFieldMenu, wxART_LIST_VIEW, "="}, {kCmdHelpMode, wxART_HELP, "?"}, {kCmdAbout, wxART_INFORMATION, "i"},
    {kCmdPreviousForm, wxART_GO_BACK, "<"}, {kCmdNextForm, wxART_GO_FORWARD, ">"},
};

wxBitmap picture_for(int command) {
    for (const ToolPicture &p : kPictures) {
        if (p.command != command) continue;
        wxBitmap art = wxArtProvider::GetBitmap(p.art, wxART_TOOLBAR, wxSize(kPicture, kPicture));
        if (art.IsOk()) return art;
        wxBitmap drawn(kPicture, kPicture);
        wxMemoryDC dc(drawn);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawRectangle(1, 1, kPicture - 2, kPicture - 2);
        dc.SetFont(wxFont(wxFontInfo(9).Bold()));
        const wxSize extent = dc.GetTextExtent(p.mark);
        dc.DrawText(p.mark, (kPicture - extent.x) / 2, (kPicture - extent.y) / 2);
        dc.SelectObject(wxNullBitmap);
        return drawn;
    }
    return wxBitmap(kPicture, kPicture);
}

// The running program as the tool belt reaches it.
class ProgramToolbeltHost : public ToolbeltHost {
public:
    explicit ProgramToolbeltHost(wxFrame *frame) : frame_(frame) {}
    bool Embedded() override {
        TViewerProgram *p = ViewerProgram();
        return p && p->embedded;
    }
    TTesselViewer *CurrentViewer() override {
        TTesselFormApp *app = TheApp();
        TOleParent *container = app ? app->Container() : nullptr;
        return container ? container->CurrentViewer() : nullptr;
    }
    std::string ChooseFormFile() override {
        TViewerProgram *p = ViewerProgram();
        return p ? p->ChooseFormFile() : std::string();
    }
    int OpenForm(const std::string &file, int32_t flags) override {
        TViewerProgram *p = ViewerProgram();
        return p ? p->OpenForm(file.c_str(), nullptr, flags) : -1;
    }
    int OpenPreferencesForm() override {
        TViewerProgram *p = ViewerProgram();
        return p ? p->OpenPreferencesForm() : -1;
    }
    void ShowAbout() override {
        if (TViewerProgram *p = ViewerProgram()) p->ShowAbout(frame_);
    }

private:
    wxFrame *frame_;
};

}  // namespace

TWxToolbelt::TWxToolbelt(wxFrame *frame, TToolbelt &belt) : frame_(frame), belt_(belt) {
    bar_ = frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, kToolbeltWindowId);
    bar_->SetFont(wxFont(wxFontInfo(10)));
    for (int command : belt.Gadgets()) {
        if (command == kSeparator) {
            bar_->AddSeparator();
            continue;
        }
        // The bar shows pictures only; the label names the tool wherever the toolkit
        // shows it as text (the overflow menu of a narrow bar).
        bar_->AddTool(command, pwgui::ToWx(ToolTip(command)), picture_for(command), wxNullBitmap,
                      command == kCmdHelpMode ? wxITEM_CHECK : wxITEM_NORMAL, pwgui::ToWx(ToolTip(command)),
                      pwgui::ToWx(ToolHint(command)));
        bar_->EnableTool(command, false);
    }
    bar_->Realize();
    // The frame is never narrower than its tools: none of them goes into the overflow menu.
    frame->SetMinClientSize(wxSize(bar_->GetBestSize().x, -1));
    int statusHeight = 0;
    if (belt.HasStatusBar()) {
        wxStatusBar *status = frame->CreateStatusBar();
        statusHeight = status ? status->GetSize().y : 0;
    }
    belt.SetHeights(bar_->GetSize().y, statusHeight);
    // The bars take their real heights only once the frame is laid out (and again when
    // a theme or font changes them): the belt follows, so a form is sized to what the
    // bars really take.
    auto follow = [this](wxSizeEvent &event) {
        event.Skip();
        wxStatusBar *status = frame_->GetStatusBar();
        belt_.SetHeights(bar_->GetSize().y, belt_.HasStatusBar() && status ? status->GetSize().y : 0);
    };
    bar_->Bind(wxEVT_SIZE, follow);
    if (wxStatusBar *status = frame->GetStatusBar()) status->Bind(wxEVT_SIZE, follow);
    frame->Bind(wxEVT_TOOL, [this](wxCommandEvent &event) {
        if (belt_.HasCommand(event.GetId())) belt_.Execute(event.GetId());
        else event.Skip();
    });
    frame->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent &event) {
        const int id = event.GetId();
        if (!belt_.HasCommand(id)) {
            event.Skip();
            return;
        }
        event.Enable(belt_.IsEnabled(id));
        if (id == kCmdHelpMode) event.Check(belt_.IsPressed(id));
    });
}

void TWxToolbelt::Update() {
    for (int command : belt_.Gadgets()) {
        if (command == kSeparator) continue;
        bar_->EnableTool(command, belt_.IsEnabled(command));
        if (command == kCmdHelpMode) bar_->ToggleTool(command, belt_.IsPressed(command));
    }
    if (belt_.HasStatusBar() && frame_->GetStatusBar() && !belt_.StatusText().empty())
        frame_->SetStatusText(pwgui::ToWx(belt_.StatusText()));
}

TToolbelt *InstallToolbelt(wxFrame *frame, bool embedded) {
    if (!frame) return nullptr;
    // One frame, one belt, for the life of the process.
    struct Made {
        ProgramToolbeltHost host;
        TToolbelt belt;
        TWxToolbelt window;
        Made(wxFrame *f, bool e, bool spell) : host(f), belt(host, e, spell), window(f, belt) {}
    };
    static Made *made = nullptr;
    if (made) return &made->belt;
    TSpellCheck *spell = SpellChecker();
    made = new Made(frame, embedded, spell && spell->IsMissing() == 0);
    SetToolbelt(&made->belt);
    return &made->belt;
}

}  // namespace tessform
