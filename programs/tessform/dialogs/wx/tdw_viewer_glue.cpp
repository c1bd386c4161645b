/*
 * tdw_viewer_glue.cpp - the dialogs as a form viewer opens them: the signature viewer
 * for a signature button, the enclosures dialog for an enclose, extract, remove or
 * display item, and the form check with the form debugger's callback, each over the
 * viewer's surroundings; and these with the tool belt and the spell check as the
 * viewers' surroundings reach them (registered by InstallViewerDialogs).
 */
#include <cstdio>

#include <wx/app.h>
#include <wx/frame.h>

#include "flt_lint.h"
#include "pw_gui_wx.h"
#include "tessform/dialogs/wx/tdw_glue.h"
#include "tessform/dialogs/wx/tdw_views.h"
#include "tessform/viewer/tv_viewer.h"
#include "tessform/viewer/wx/tvw_dialogs.h"

namespace tessform {

namespace {

WxDialogHost host_of(TFormViewer &viewer) {
    return WxDialogHost(viewer.program, viewer.Window(), [&viewer] { return viewer.modifiable; },
                        [&viewer] { viewer.MarkModified(); });
}

// The form debugger's view of a viewer.
class ViewerDebugTarget : public DebugTarget {
public:
    explicit ViewerDebugTarget(TFormViewer &viewer) : viewer_(viewer) {}
    bool SendToText() override { return viewer_.debugToText; }
    void SetSendToText() override { viewer_.debugToText = true; }
    std::string DebugCaption() override { return viewer_.ViewerTitle(); }
    wxWindow *DebugParent() override { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }
    int AppendDebugText(const std::string &text) override {
        const size_t before = viewer_.debugText.size();
        viewer_.AppendDebugText(text);
        return viewer_.debugText.size() == before + text.size() ? 0 : -1;
    }
    void ShowOutOfMemory() override {
        viewer_.program.ShowMessage("Out of memory", "Error", pwgui::Buttons::Ok, pwgui::Icon::Error, false);
    }

private:
    TFormViewer &viewer_;
};

// Print mode's form debugger: nobody answers, so each finding is written to standard
// error and the default (OK, go on) is taken.
int16_t answer_go_on(void *, const char *message, const char *reference, const char *, int32_t, int32_t,
                     int16_t level) {
    std::fprintf(stderr, "%s %s\n  for: %s\n", DebugDialogHeadline(level).c_str(), message ? message : "",
                 reference ? reference : "");
    std::fflush(stderr);
    return 0;
}

class ViewerDialogs : public TViewerDialogs {
public:
    int CheckForm(TFormViewer &viewer, PWSObject *form, bool quiet, bool unattended) override {
        // Unattended, the check runs as it would on screen (its level from the debugging
        // preference): every finding goes to standard error and the run goes on, and an
        // error keeps the form from being printed as it would keep it off the screen.
        if (unattended) return FLTCheckForm(form, nullptr, &answer_go_on, quiet ? 1 : 0);
        return RunFormDebugger(viewer, form, quiet);
    }
    void SignatureDialog(TFormViewer &viewer, TFormObject *button) override { RunSignatureDialog(viewer, button); }
    void EnclosureDialog(TFormViewer &viewer, TFormObject *item, int mode) override {
        RunEnclosuresDialog(viewer, item, mode);
    }
    TViewerToolbar *Toolbar() override { return Toolbelt(); }
    void SetStatusText(const std::string &text) override {
        TToolbelt *belt = Toolbelt();
        if (!belt) return;
        belt->SetStatusText(text);
        // The frame's status bar shows it at once (the belt's idle update shows it again).
        if (!belt->HasStatusBar() || !wxTheApp) return;
        if (auto *frame = dynamic_cast<wxFrame *>(wxTheApp->GetTopWindow()))
            if (frame->GetStatusBar()) frame->SetStatusText(pwgui::ToWx(text));
    }
    void PrepareSpelling() override {
        // The word lists are opened once; again only when the user's data folder moved.
        TSpellCheck *checker = SpellChecker();
        if (!checker || checker->IsMissing() != 0) return;
        const std::string folder = DefaultLexiconFolder();
        if (!folder.empty() && folder != checker->LexiconPath()) checker->SetLexiconPath(folder);
    }
    int SpellCheckText(wxWindow *parent, wxTextCtrl *text, bool selectionOnly,
                       const std::function<bool()> &mayChange) override {
        return SpellCheckTextControl(parent, text, selectionOnly, mayChange);
    }
};

}  // namespace

void InstallViewerDialogs() {
    static ViewerDialogs dialogs;
    RegisterViewerDialogs(&dialogs);
}

bool RunSignatureDialog(TFormViewer &viewer, TFormObject *button) {
    if (!button || !button->itemNode) return false;
    WxDialogHost host = host_of(viewer);
    return OpenSignatureDialog(host, button->formNode, button->itemNode);
}

bool RunEnclosuresDialog(TFormViewer &viewer, TFormObject *item, int mode) {
    if (!item || !item->itemNode) return false;
    // A form that may not change is neither added to nor taken from.
    if ((mode & (kEncloseMode | kRemoveMode)) && !viewer.modifiable) {
        if (pwgui::Beeper *beeper = viewer.program.Gui().beeper) beeper->Beep();
        return false;
    }
    WxDialogHost host = host_of(viewer);
    OpenEnclosuresDialog(host, mode, item->pageNode, item->itemNode);
    return true;
}

int RunFormDebugger(TFormViewer &viewer, PWSObject *form, bool quiet) {
    ViewerDebugTarget target(viewer);
    // Quiet (the debugging preference off), the errors and what keeps the form from
    // being shown are reported, not the warnings: the run's level is the flag itself.
    return FLTCheckForm(form, &target, &FormCheckCallback, quiet ? 1 : 0);
}

}  // namespace tessform
