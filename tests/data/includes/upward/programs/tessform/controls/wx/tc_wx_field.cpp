// A control that names the check dialog of the part above it: the include an upward
// call at link time would need.
#include "tessform/dialogs/wx/tdw_views.h"
#include "tessform/viewer/wx/tvw_dialogs.h"
