/*
 * ta_registry.cpp - the program's record of process-wide state and the functions the
 * other parts reach it through (see ta_registry.h).  Set at start-up (or by a test),
 * read everywhere.
 */
#include "tessform/app/ta_registry.h"

#include <utility>

#include "tessform/app/ta_display.h"
#include "tessform/app/ta_prefs.h"
#include "tessform/app/ta_request.h"

namespace tessform {

// Keeps the process-wide state in one function-local static record, which the registration and
// look-up functions write and read. The raw pointers are held without ownership and answer null
// until something sets them. The special members are defaulted here because destroying or
// replacing the owned private display needs its complete type, which the header only
// forward-declares.
TProgramRecord::TProgramRecord() = default;
TProgramRecord::~TProgramRecord() = default;
TProgramRecord::TProgramRecord(TProgramRecord &&) noexcept = default;
TProgramRecord &TProgramRecord::operator=(TProgramRecord &&) noexcept = default;

TProgramRecord &ProgramRecord() {
    static TProgramRecord record;
    return record;
}

TFreshProgramRecord::TFreshProgramRecord() : saved_(std::move(ProgramRecord())) {
    // Moving out empties only privateDisplay; the raw pointers, the key counter and the flag are
    // merely copied, so the old values have to be overwritten here.
    ProgramRecord() = TProgramRecord();
}

// A private display the fresh record came to own is destroyed by this assignment.
TFreshProgramRecord::~TFreshProgramRecord() { ProgramRecord() = std::move(saved_); }

void RegisterFormViewerFactory(ViewerFactory factory) { ProgramRecord().viewerFactory = factory; }
ViewerFactory GetFormViewerFactory() { return ProgramRecord().viewerFactory; }
void RegisterViewerPackageInit(ViewerPackageInit init) { ProgramRecord().packageInit = init; }
ViewerPackageInit GetViewerPackageInit() { return ProgramRecord().packageInit; }
void RegisterMainFrameSetUp(MainFrameSetUp setUp) { ProgramRecord().frameSetUp = setUp; }
MainFrameSetUp GetMainFrameSetUp() { return ProgramRecord().frameSetUp; }
TViewerProgram *ViewerProgram() { return ProgramRecord().program; }
void SetViewerProgram(TViewerProgram *program) { ProgramRecord().program = program; }
TTCPIPActionList *ActionList() { return ProgramRecord().actions; }
void SetActionList(TTCPIPActionList *list) { ProgramRecord().actions = list; }
TAppConfig *AppConfig() { return ProgramRecord().config; }
void SetAppConfig(TAppConfig *config) { ProgramRecord().config = config; }

}  // namespace tessform
