// The program shows its forms in the form viewer: its factory is registered when the
// executable starts (this file is compiled into the executable itself).
#include "tessform/viewer/wx/tvw_views.h"

TESSFORM_REGISTER_VIEWER_FACTORY(tessform::CreateFormViewer)
