/*
 * tdw_viewer_glue.cpp - the dialogs as a form viewer opens them: the signature viewer
 * for a signature button, the enclosures dialog for an enclose, extract, remove or
 * display item, and the form check with the form debugger's callback, each over the
 * viewer's surroundings.
 */
#include <wx/app.h>

#include "flt_lint.h"
#include "tessform/dialogs/wx/tdw_glue.h"
#include "tessform/dialogs/wx/tdw_views.h"
#include "tessform/viewer/tv_viewer.h"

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

}  // namespace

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
