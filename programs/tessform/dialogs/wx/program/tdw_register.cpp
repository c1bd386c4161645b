// The program's dialogs, spell binding, tool belt and the function package's dialogs
// (this file is compiled into the executable itself).  The dialogs' windows and the
// spell binding are installed when the executable starts, before the program runs;
// the tool belt and the package's dialogs once the main frame is made (by then the
// core runs), before the frame is first shown.
#include <wx/frame.h>

#include "tessform/app/ta_viewer.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace {

void set_up_main_frame(wxWindow *window, bool embedded) {
    auto *frame = dynamic_cast<wxFrame *>(window);
    if (!frame || frame->GetToolBar()) return;
    tessform::InstallViewerPackageDialogs();
    tessform::InstallToolbelt(frame, embedded);
}

const bool installed = [] {
    tessform::InstallDialogViews();
    tessform::RegisterMainFrameSetUp(&set_up_main_frame);
    return true;
}();

}  // namespace
