/*
 * ta_registry.h - the viewer program's one record of process-wide state
 * (TProgramRecord): what the other parts register at start-up (the form-viewer
 * factory, the compute package's entry, the main frame's set-up), what the running
 * program installs (itself, its action queue, its settings), the counter of request
 * keys and the private X server of headless print mode.
 *
 * The program has exactly one record, made on first use (so registrations made while
 * static objects are constructed find it ready), and everything above reaches this
 * state through the functions of ta_viewer.h, ta_prefs.h, ta_request.h and
 * ta_display.h, never through the record's fields.  A test that needs the program as
 * it is before start-up makes a fresh record for its length (TFreshProgramRecord).
 */
#ifndef TA_REGISTRY_H
#define TA_REGISTRY_H

#include <cstdint>
#include <memory>

#include "tessform/app/ta_viewer.h"

namespace tessform {

class TAppConfig;
class TPrivateXServer;
class TTCPIPActionList;
class TTesselFormApp;

struct TProgramRecord {
    TProgramRecord();
    ~TProgramRecord();
    TProgramRecord(TProgramRecord &&) noexcept;
    TProgramRecord &operator=(TProgramRecord &&) noexcept;

    ViewerFactory viewerFactory = nullptr;
    ViewerPackageInit packageInit = nullptr;
    MainFrameSetUp frameSetUp = nullptr;
    TTesselFormApp *app = nullptr;
    TViewerProgram *program = nullptr;
    TTCPIPActionList *actions = nullptr;
    TAppConfig *config = nullptr;
    int32_t nextRequestKey = 1;  // never 0
    /* Print mode runs on a server of its own (it ends with the record or at exit). */
    std::unique_ptr<TPrivateXServer> privateDisplay;
    bool headless = false;
};

/* The program's record. */
TProgramRecord &ProgramRecord();

/* A fresh record for as long as this lives (tests); the one before comes back after. */
class TFreshProgramRecord {
public:
    TFreshProgramRecord();
    ~TFreshProgramRecord();
    TFreshProgramRecord(const TFreshProgramRecord &) = delete;
    TFreshProgramRecord &operator=(const TFreshProgramRecord &) = delete;

private:
    TProgramRecord saved_;
};

}  // namespace tessform

#endif
