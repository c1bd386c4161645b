/*
 * TMTestModule.cpp - the command-line test environment: the program is started
 * with an input file and its MIME type, the module handles them as one request,
 * and the result is opened in the viewer.
 */
#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "pws_ids.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_file.h"

namespace {

// Serves a run started with a file and a MIME type on the command line. Detection scores such a
// command line, creation points a new instance at the file and opens its pools, and the response
// step finishes the output and passes it to the viewer. The callbacks share no globals: what one
// leaves for the next sits in the instance. They are reached through the table at the end.
int16_t TMTestModuleInit(TMInitRecord *init, int16_t index) {
    return TMCGIModuleInit(init, index) == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TMTestModuleInit, -1);
}

int16_t TMWinTestModuleOEDetection(TMInitRecord *init) {
    // Exactly three arguments are needed, the program name included; with two or four the score is
    // 0. Both TU calls are read with zero as yes, so the path must exist and not be a directory.
    return init->argc == 3 && init->argv[1] && TUPathExists(init->argv[1]) == 0 && TUIsDir(init->argv[1]) != 0 ? 75
                                                                                                                : 0;
}

int16_t TMWinTestCreateInstance(TMInitRecord *init, TMInstanceRecord **out) {
    if (!init || !out || init->argc < 3) return PWS_BAD_ARGS(PWS_FN_TMWinTestCreateInstance);
    *out = nullptr;
    TMInstanceRecord *instance = nullptr;
    if (tm_new_launch_instance(init, &instance, PWS_FN_TMWinTestCreateInstance) != 0) return -1;
    int16_t status = 0;
    try {
        instance->inputPath = init->argv[1];  // the file stays
        // A null type becomes an empty string, so a null inputType afterwards can only mean that
        // memory ran out.
        instance->inputType = cp_strdup(init->argv[2] ? init->argv[2] : "");
        if (!instance->inputType) status = PWS_NO_MEMORY(PWS_FN_TMWinTestCreateInstance);
        if (status == 0) status = tm_open_pools(instance, "frm", PWS_FN_TMWinTestCreateInstance);
    } catch (...) {
        status = PWS_NO_MEMORY(PWS_FN_TMWinTestCreateInstance);
    }
    // Failures and exceptions from the block above meet here, so the half-built instance is freed
    // in one place and *out stays null.
    if (status != 0) {
        TMFreeInstanceRecord(init, &instance);
        return -1;
    }
    *out = instance;
    return 0;
}

int16_t TMWinTestModuleSendResponse(TMInitRecord *init, TMInstanceRecord *instance) {
    bool failed = false;
    if (tm_finish_output(instance, &failed, PWS_FN_TMWinTestModuleSendResponse) != 0) return -1;
    const bool shown = tm_show_result(instance->outputPath);
    // Shown, the viewer owns the file now; else it stays where the user was told, and the
    // idle time-out ends the program later.
    instance->outputPath.clear();
    return shown ? TMStartModuleShutdown(init) : 0;
}

int16_t TMWinTestModuleURLToSelf(TMInstanceRecord *instance, char **url) {
    if (!instance || !url || !instance->init) return PWS_BAD_ARGS(PWS_FN_TMWinTestModuleURLToSelf);
    const char *name = instance->init->argc > 0 && instance->init->argv[0] ? instance->init->argv[0] : "";
    *url = cp_strdup((std::string("testmodule://") + name).c_str());
    return *url ? 0 : PWS_NO_MEMORY(PWS_FN_TMWinTestModuleURLToSelf);
}

int16_t TMWinTestModuleLaunchInfo(TMInstanceRecord *) { return PWS_UNIMPLEMENTED(PWS_FN_TMWinTestModuleLaunchInfo); }

void TMWinTestModuleHandleError(TMInitRecord *init) {
    tm_report_default_errors(init, "Unable to find a Zyr Tessel display product. The error information can be "
                                   "found on the next message box.");
}

}  // namespace

// Slots are filled by position, so moving or inserting an entry shifts every callback after it.
const TMEnvironmentRecord TMTestEnvironment = {
    TMTestModuleInit,           nullptr, TMEnvironmentNoOp,          TMWinTestModuleHandleError,
    TMWinTestCreateInstance,    nullptr, nullptr,                    TMWinTestModuleSendResponse,
    nullptr,                    nullptr, nullptr,                    TMWinTestModuleURLToSelf,
    TMWinTestModuleOEDetection, TMWinTestModuleLaunchInfo, nullptr,
};
