/*
 * DataPoolManager.cpp - "com.zyr.io.DataPoolManager" (open a file pool, compress,
 * decompress), the filter interface "com.zyr.io.DataPoolFilter", and the start-up
 * step that registers the manager and both filters with the registry.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "tess_dp/dp_internal.h"
#include "pws_class.h"
#include "pws_core_start.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"
#include "tu_stream.h"

// Turns a path or special stream name into a file pool and, at start-up, puts one manager object
// and the filters into the global registry. Opening settles which C stream to use and hands it to
// DPOpenFileStream, which builds the pool around it. The filter class's own open only fails; a
// working filter carries an open that create_filter binds into that object's private table.
// DPInitialize drives the registration and stops at the first failure.
const char DP_MANAGER_CLASS[] = PWS_IFACE_DataPoolManager;
const char DP_FILTER_CLASS[] = PWS_IFACE_DataPoolFilter;

namespace {


// One guard per class, so that registering the manager says nothing about whether the filter
// interface is registered.
PWSClassOnce g_managerOnce;
PWSClassOnce g_filterOnce;

}  // namespace

PWS_BEGIN_DECLS

PWSObject *PWS_DataPoolManager_DPOpenFile(PWSObject *, const char *name, const char *mode) {
    if (!name || !mode) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPoolManager_DPOpenFile, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    // The three special names reach the process's own streams; the mode does not matter.
    FILE *stream = std::strcmp(name, "_STDIN_") == 0    ? stdin
                   : std::strcmp(name, "_STDOUT_") == 0 ? stdout
                   : std::strcmp(name, "_STDERR_") == 0 ? stderr
                                                         : nullptr;
    if (!stream) {
        // Cleared first so that the report below cannot carry an errno left over from an earlier,
        // unrelated call.
        errno = 0;
        stream = TUFopen(name, mode);
        if (!stream) {
            PWS_REPORTF(TE_ERROR, errno, PWS_FN_PWS_DataPoolManager_DPOpenFile, PWS_MSG_OPEN_FAILED, "%s", name);
            return nullptr;
        }
    }
    // The stream is handed over here: DPOpenFileStream closes a non-standard one even when it
    // cannot build the pool, so a null result must not be followed by an fclose.
    return DPOpenFileStream(name, stream, PWS_FN_PWS_DataPoolManager_DPOpenFile);
}

int16_t PWS_DataPoolFilter_DPOpenFilter(PWSObject *filter, PWSObject *, const char *, PWSObject **newPool) {
    if (!filter || !newPool) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPoolFilter_DPOpenFilter, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *newPool = nullptr;
    PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPoolFilter_DPOpenFilter, TE_MSG_UNIMPLEMENTED);
    return -1;
}

PWS_END_DECLS

PWSStatus PWS_DataPoolManager_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) {
        PWS_REPORT(TE_ERRORINFO, s, PWS_FN_PWS_DataPoolManager_RegisterClass, TE_MSG_CALL_FAILED);
        return s;
    }
    // The parent interface is registered above, before the class that names it. The final null
    // means no delete listener is added, unlike the pool class, which needs one to free its state.
    return PWSClass_RegisterStandard(g_managerOnce, DP_MANAGER_CLASS, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_IFACE_GenericInterface, DP_POOL_LEVEL,
                                     {PWS_SLOTS_DataPoolManager},
                                     PWS_FN_PWS_DataPoolManager_RegisterClass, nullptr);
}

// create_filter also calls this before allocating each filter, so it has to tolerate repeated
// calls; g_filterOnce is the guard for that.
PWSStatus PWS_DataPoolFilter_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) {
        PWS_REPORT(TE_ERRORINFO, s, PWS_FN_PWS_DataPoolFilter_RegisterClass, TE_MSG_CALL_FAILED);
        return s;
    }
    return PWSClass_RegisterStandard(g_filterOnce, DP_FILTER_CLASS, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_IFACE_GenericInterface, DP_POOL_LEVEL,
                                     {PWS_SLOTS_DataPoolFilter}, PWS_FN_PWS_DataPoolFilter_RegisterClass, nullptr);
}

PWSObject *PWS_DataPoolManager_CreateObject(void) {
    return PWSClass_CreateStandard(PWS_DataPoolManager_RegisterClass, DP_MANAGER_CLASS, PWS_FN_PWS_DataPoolManager_CreateObject);
}

int16_t DPInitialize(void) {
    auto failed = [](int16_t status) {
        PWS_REPORT(TE_ERRORINFO, status, PWS_FN_DPInitialize, TE_MSG_CALL_FAILED);
        return status;
    };
    PWSObject *registry = PWSGetGlobalPWX();
    PWSObject *manager = PWS_DataPoolManager_CreateObject();
    if (!manager) return failed(-1);
    // Registered without criteria, whereas a filter is registered under its content-encoding. The
    // manager is deleted here only if the registration fails; after success it stays in place,
    // even when a later step fails.
    int16_t s = PWXRegisterInterface(registry, manager, DP_MANAGER_CLASS, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_VERSION_1_0, 0, nullptr, 0, nullptr);
    if (s != 0) {
        PWSObject_DeleteObject(manager);
        return failed(s);
    }
    // The chain short-circuits, so s holds the status of the first step that failed. The pool and
    // filter classes come before the two filter set-ups that rely on them.
    if ((s = PWS_DataPool_RegisterClass()) != 0 || (s = PWS_DataPoolFilter_RegisterClass()) != 0 ||
        (s = CompressionFilterInit(registry)) != 0 || (s = Base64FilterInit(registry)) != 0)
        return failed(s);
    return 0;
}
