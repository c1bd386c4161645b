// The program's dialogs, spell binding, tool belt and the function package's dialogs
// (this file is compiled into the executable itself).  The dialogs' windows and the
// spell binding are installed when the executable starts, before the program runs;
// the tool belt and the package's dialogs when the main frame is first shown, by then
// the core runs and the frame exists.
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>

#include "tessform/app/ta_viewer.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace {

class MainFrameWatch : public wxEventFilter {
public:
    int FilterEvent(wxEvent &event) override {
        if (done_ || event.GetEventType() != wxEVT_SHOW) return Event_Skip;
        auto *frame = dynamic_cast<wxFrame *>(event.GetEventObject());
        if (!frame || !wxTheApp || wxTheApp->GetTopWindow() != frame || frame->GetToolBar()) return Event_Skip;
        done_ = true;
        tessform::TViewerProgram *program = tessform::ViewerProgram();
        tessform::InstallViewerPackageDialogs();
        tessform::InstallToolbelt(frame, program && program->embedded);
        frame->Layout();
        return Event_Skip;
    }

private:
    bool done_ = false;
};

const bool installed = [] {
    tessform::InstallDialogViews();
    wxEvtHandler::AddFilter(new MainFrameWatch);
    return true;
}();

}  // namespace
