// Puts the item controls, the item actions and the message note behind the page
// pane's seam when the program starts.  Compiled into the program itself, so the
// registration runs whatever the linker keeps of the libraries.
#include "tessform/controls/wx/tc_wx_controls.h"

namespace {

const bool tessform_controls_registered = [] {
    tessform::RegisterItemControls();
    return true;
}();

}  // namespace
