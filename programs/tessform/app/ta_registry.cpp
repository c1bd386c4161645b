/*
 * ta_registry.cpp - the program-wide pointers other parts of the viewer reach: the
 * registered form-viewer factory, the installed program, the action queue and the
 * settings.  Set once at start-up (or by a test), read everywhere.
 */
#include "tessform/app/ta_prefs.h"
#include "tessform/app/ta_request.h"
#include "tessform/app/ta_viewer.h"

namespace tessform {

namespace {
ViewerFactory g_factory = nullptr;
ViewerPackageInit g_package = nullptr;
TViewerProgram *g_program = nullptr;
TTCPIPActionList *g_actions = nullptr;
TAppConfig *g_config = nullptr;
}  // namespace

void RegisterFormViewerFactory(ViewerFactory factory) { g_factory = factory; }
ViewerFactory GetFormViewerFactory() { return g_factory; }
void RegisterViewerPackageInit(ViewerPackageInit init) { g_package = init; }
ViewerPackageInit GetViewerPackageInit() { return g_package; }
TViewerProgram *ViewerProgram() { return g_program; }
void SetViewerProgram(TViewerProgram *program) { g_program = program; }
TTCPIPActionList *ActionList() { return g_actions; }
void SetActionList(TTCPIPActionList *list) { g_actions = list; }
TAppConfig *AppConfig() { return g_config; }
void SetAppConfig(TAppConfig *config) { g_config = config; }

}  // namespace tessform
