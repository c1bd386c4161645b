/*
 * TMInitRecord.cpp - the framework's record of the process: making and freeing it,
 * the program's name and version, the registered operating environments and the
 * choice among them, the module's entry points, the translators, the application
 * state and the clock every time-out is measured by.
 */
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "cp_mem.h"
#include "tess_url/tm_framework.h"
#include "pws_ids.h"
#include "pws_startup.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_idle.h"
#include "ufl_core.h"

namespace {

// The record made last, until it ends: the calls that name no record (the application
// state) reach the program's through it.
TMInitRecord *g_record = nullptr;

// Readings are whole seconds from CLOCK_MONOTONIC, which setting the wall clock does not move, so
// only the difference of two readings means anything. The fraction is dropped: 12.9 reads as 12.
uint32_t monotonic_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(ts.tv_sec);
}

// The clock is the process's, not the record's: tests replace it before any record
// exists, and models that keep time without a record read it too.
TMClock g_clock = monotonic_seconds;

// Stores one entry point of the init record; a missing record is 107, and so is a
// missing function where required.
template <typename F>
int16_t set_entry(TMInitRecord *init, F *slot, F function, uint32_t id, bool required) {
    // A refused call leaves the slot as it was. Where required is false, a null function is
    // stored, which is how a caller takes an optional entry point away again.
    if (!init || (required && !function)) return PWS_BAD_ARGS(id);
    *slot = function;
    return 0;
}

}  // namespace

TMInitRecord::TMInitRecord() { g_record = this; }

// Only the record that g_record names clears it. With A made and then B, freeing A leaves B
// reachable, while freeing B leaves none, even if A still exists.
TMInitRecord::~TMInitRecord() {
    if (g_record == this) g_record = nullptr;
}

// Without a record the state reads as 0, and a value given to TMSetAppState is dropped.
int16_t TMGetAppState() { return g_record ? g_record->appState : 0; }

void TMSetAppState(int16_t state) {
    if (g_record) g_record->appState = state;
}

// The clock replaced is returned so that the caller can put it back. Null selects
// monotonic_seconds, which keeps g_clock callable, as TMNow calls it without a check.
TMClock TMSetClock(TMClock clock) {
    TMClock old = g_clock;
    g_clock = clock ? clock : monotonic_seconds;
    return old;
}

uint32_t TMNow() { return g_clock(); }

void TMWakeLoop(TMInitRecord *init) {
    TUNeedIdle();
    // A negative descriptor means there is none to write to; the idle request above is made even
    // then, and even without a record.
    if (init && init->wakeDescriptor >= 0) {
        uint64_t one = 1;
        ssize_t n = ::write(init->wakeDescriptor, &one, sizeof one);
        (void)n;  // a full counter already wakes the loop
    }
}

// The module's own definition, when it has one, takes the place of this one at link time.
__attribute__((weak)) const char *TMModuleVersion() { return nullptr; }

// The caller owns the record returned and ends it with TMFreeInitRecord. Null means that either
// the core or the memory failed.
TMInitRecord *TMCreateInitRecord(int32_t argc, char **argv) {
    const char *name = argc > 0 && argv && argv[0] ? argv[0] : "tessMod";
    if (InitPWS(name, 0) != 0) {
        std::fputs("An error occurred while initializing the Tessel environment.\n", stderr);
        return nullptr;
    }
    TMInitRecord *init = new (std::nothrow) TMInitRecord;
    // Both failures share this branch because deleting null does nothing. If only the name copy
    // failed, the destructor also takes the record out of g_record again.
    if (!init || !(init->programName = cp_strdup(name))) {
        delete init;
        PWS_NO_MEMORY(PWS_FN_TMCreateInitRecord);
        return nullptr;
    }
    init->argc = argc;
    // Only the pointer is kept, so the argument array must last as long as the record is used.
    init->argv = argv;
    init->idleClock = TMNow();
    return init;
}

// The order matters: instances go first because freeing one still reads its environment from the
// record, then the environments shut down, then the globals let go of strings, and the record goes
// last. The caller's pointer ends as null, so a second call through it is reported as a bad
// argument.
void TMFreeInitRecord(TMInitRecord **initp) {
    if (!initp || !*initp) {
        PWS_BAD_ARGS(PWS_FN_TMFreeInitRecord);
        return;
    }
    TMInitRecord *init = *initp;
    // The front is fetched anew on each pass because TMFreeInstanceRecord takes the instance out
    // of this same list and moves the last entry into its place, so no iterator or index could be
    // kept.
    while (!init->instances.empty()) {
        TMInstanceRecord *instance = init->instances.front();
        // The result is not looked at: an instance whose shut-down fails is freed all the same.
        TMShutdownInstance(instance, 0);
        if (TMFreeInstanceRecord(init, &instance) != 0) {
            PWS_PASSED_UP(PWS_FN_TMFreeInitRecord, -1);
            break;
        }
    }
    for (const TMEnvironmentRecord &env : init->environments) {
        // A failing environment is reported and the loop goes on to the next. The state becomes
        // TMAppAborted before the error handler runs, so a handler that asks for the state sees
        // it.
        if (env.shutdownCode && env.shutdownCode(init) != 0) {
            TMSetAppState(TMAppAborted);
            PWS_PASSED_UP(PWS_FN_TMFreeInitRecord, -1);
            TMDefaultHandleError(init);
        }
    }
    // A temporary folder the framework chose gives way to the one the core had.
    uintptr_t temp = 0;
    // The global is changed only while it still holds this record's own pointer; a folder
    // registered by someone else since then stays. This has to come before the cp_free below, or
    // the global would point to freed memory.
    if (init->tempFolder && TGLookUpGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, &temp) == 0 &&
        temp == reinterpret_cast<uintptr_t>(init->tempFolder)) {
        if (init->coreTempFolder)
            TGRegisterGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, init->coreTempFolder);
        else
            TGDeRegisterGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER);
    }
    cp_free(init->tempFolder);
    // The version handed to the form library's globals is a copy the globals keep; the
    // framework set it and takes it back.
    uintptr_t version = 0;
    if (init->version && TGLookUpGlobal(theGlobalSystem, TG_KEY_APP_VERSION, &version) == 0 && version) {
        // The entry is removed before its string is freed, so the global does not name freed
        // memory.
        TGDeRegisterGlobal(theGlobalSystem, TG_KEY_APP_VERSION);
        cp_free(reinterpret_cast<void *>(version));
    }
    TEClearError(theGlobalSystem);
    cp_free(init->programName);
    cp_free(init->version);
    // The destructor clears g_record, so the shut-down calls above could still reach the
    // application state through this record.
    delete init;
    *initp = nullptr;
}

// Either string may be null and is then left unchanged. The two parts are not undone together: a
// version already stored stays when setting the name fails afterwards.
int16_t TMSetProgramName(TMInitRecord *init, const char *name, const char *version) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TMSetProgramName);
    if (version) {
        char *copy = cp_strdup(version);
        if (!copy) return PWS_NO_MEMORY(PWS_FN_TMSetProgramName);
        // The old version goes only after the copy exists, so running out of memory keeps it, and
        // passing the record's own version string works too.
        cp_free(init->version);
        init->version = copy;
        int16_t status = UFLSetGlobalData(UFL_GLOBAL_APP_VERSION, reinterpret_cast<uintptr_t>(copy));
        if (status != 0) return PWS_PASSED_UP(PWS_FN_TMSetProgramName, status);
    }
    if (name) {
        char *copy = cp_strdup(name);
        if (!copy) return PWS_NO_MEMORY(PWS_FN_TMSetProgramName);
        char *old = init->programName;
        init->programName = copy;
        // The core keeps its own copy of the program name.
        int16_t status = InitPWS(copy, 0);
        // The old name is freed whether or not InitPWS succeeded, since the record already holds
        // the new one.
        cp_free(old);
        if (status != 0) return PWS_PASSED_UP(PWS_FN_TMSetProgramName, status);
    }
    return 0;
}

// For makeCurrent 0 means yes and -1 means no; other values are refused. The table is copied into
// the record, so the caller's structure need not outlive the call.
int16_t TMRegisterModule(TMInitRecord *init, int16_t makeCurrent, int16_t *index, const TMEnvironmentRecord *ops) {
    if (!init || !ops || (makeCurrent != 0 && makeCurrent != -1)) return PWS_BAD_ARGS(PWS_FN_TMRegisterModule);
    try {
        init->environments.push_back(*ops);
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_TMRegisterModule);
    }
    // An environment is known by its position: with two registered, the next gets 2.
    int16_t added = int16_t(init->environments.size() - 1);
    // The entry is already in the list here, so initCode can find itself with TMRetrieveModule and
    // the index it is given. A failure takes the entry off again.
    if (ops->initCode) {
        int16_t status = ops->initCode(init, added);
        if (status != 0) {
            init->environments.pop_back();
            PWS_PASSED_UP(PWS_FN_TMRegisterModule, status);
            return status;
        }
    }
    // The current environment and *index are written only after initCode has succeeded, so a
    // failed registration changes neither.
    if (makeCurrent == 0) init->current = added;
    if (index) *index = added;
    return 0;
}

int16_t TMRetrieveModule(TMInitRecord *init, int16_t index, TMEnvironmentRecord *ops) {
    if (!init || !ops) return PWS_BAD_ARGS(PWS_FN_TMRetrieveModule);
    // The range check follows this replacement, so it also covers a record whose current index
    // names no entry. The caller gets a copy, and changes to it do not reach the record.
    if (index == -1) index = init->current;
    if (index < 0 || size_t(index) >= init->environments.size()) return PWS_BAD_ARGS(PWS_FN_TMRetrieveModule);
    *ops = init->environments[size_t(index)];
    return 0;
}

int16_t TMRegisterEventLoop(TMInitRecord *init, TMEventLoop loop) {
    return set_entry(init, &init->eventLoop, loop, PWS_FN_TMRegisterEventLoop, true);
}
int16_t TMRegisterQuickError(TMInitRecord *init, TMQuickError function) {
    return set_entry(init, &init->quickError, function, PWS_FN_TMRegisterQuickError, true);
}
int16_t TMSetBasicEntryPoint(TMInitRecord *init, TMBasicEntryPoint function) {
    return set_entry(init, &init->basic, function, PWS_FN_TMSetBasicEntryPoint, true);
}
// Null is accepted here and removes the entry point, unlike the event loop or the basic entry
// point, which can be replaced but not removed.
int16_t TMSetIdleTimeoutEntryPoint(TMInitRecord *init, TMIdleTimeoutEntryPoint function) {
    return set_entry(init, &init->idleTimeoutEntry, function, PWS_FN_TMSetIdleTimeoutEntryPoint, false);
}
int16_t TMSetGlobalDisplayEntryPoint(TMInitRecord *init, TMBasicEntryPoint function) {
    return set_entry(init, &init->globalDisplay, function, PWS_FN_TMSetGlobalDisplayEntryPoint, true);
}
int16_t TMSetGlobalShutdownEntryPoint(TMInitRecord *init, TMShutdownEntryPoint function) {
    return set_entry(init, &init->globalShutdown, function, PWS_FN_TMSetGlobalShutdownEntryPoint, false);
}
int16_t TMSetAppShutdownEntryPoint(TMInitRecord *init, TMAppShutdownEntryPoint function) {
    return set_entry(init, &init->appShutdown, function, PWS_FN_TMSetAppShutdownEntryPoint, false);
}
int16_t TMSetRequestedShutdownEntryPoint(TMInitRecord *init, TMRequestedShutdownEntryPoint function) {
    return set_entry(init, &init->requestedShutdown, function, PWS_FN_TMSetRequestedShutdownEntryPoint, false);
}

// Zero is refused. The idle clock restarts as well: 30 seconds set at reading 100 are counted from
// 100, not from the last activity.
int16_t TMSetIdleTimeout(TMInitRecord *init, int32_t seconds) {
    if (!init || seconds <= 0) return PWS_BAD_ARGS(PWS_FN_TMSetIdleTimeout);
    init->idleTimeout = uint32_t(seconds);
    init->idleClock = TMNow();
    return 0;
}

int16_t TMSetGlobalInstanceTimeout(TMInitRecord *init, int32_t seconds) {
    // Zero is allowed, unlike for the idle time-out. Negatives must be stopped before the cast,
    // which would turn -1 into 4294967295.
    if (!init || seconds < 0) return PWS_BAD_ARGS(PWS_FN_TMSetGlobalInstanceTimeout);
    init->globalInstanceTimeout = uint32_t(seconds);
    return 0;
}

int16_t TMGetModuleData(TMInitRecord *init, void **data) {
    if (!init || !data) return PWS_BAD_ARGS(PWS_FN_TMGetModuleData);
    *data = init->moduleData;
    return 0;
}

// The pointer is stored as it is, and TMFreeInitRecord does not free it, so what it points to
// stays the module's to release.
int16_t TMSetModuleData(TMInitRecord *init, void *data) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TMSetModuleData);
    init->moduleData = data;
    return 0;
}

// The handler comes from the environment that detection chooses now, not from init->current.
void TMDefaultHandleError(TMInitRecord *init) {
    if (!init) {
        PWS_BAD_ARGS(PWS_FN_TMDefaultHandleError);
        return;
    }
    int16_t index = -1;
    const char *problem = nullptr;
    if (TMDetermineOperatingEnvironment(init, &index) != 0)
        problem = "Unable to determine the current operating environment while attempting to report an error";
    else if (!init->environments[size_t(index)].handleError)
        problem = "There was no error handler registered for the current operating environment. Unable to "
                  "continue with the error report.";
    if (problem) {
        // Without a quickError function the problem text is dropped. On this path the pending
        // errors are cleared here; when a handler is found, that is left to the handler.
        if (init->quickError) init->quickError(init, problem);
        TEClearError(theGlobalSystem);
        return;
    }
    init->environments[size_t(index)].handleError(init);
}

// Because bestScore starts at 0, an environment scoring 0 or less cannot win. Scores of 0, 40, 70
// and 70 give index 2. When none wins, *index is not written.
int16_t TMDetermineOperatingEnvironment(TMInitRecord *init, int16_t *index) {
    if (!init || !index) return PWS_BAD_ARGS(PWS_FN_TMDetermineOperatingEnvironment);
    int16_t best = -1, bestScore = 0;
    for (size_t i = 0; i < init->environments.size(); ++i) {
        const TMEnvironmentRecord &env = init->environments[i];
        if (!env.oeDetection) continue;
        int16_t score = env.oeDetection(init);
        // Strictly higher: of equal scores the one registered first stays.
        if (score > bestScore) {
            bestScore = score;
            best = int16_t(i);
        }
    }
    if (best < 0) return -1;  // no environment scored; nothing is reported
    *index = best;
    return 0;
}

int16_t TMRegisterTranslator(TMInitRecord *init, const char *mimeType, TMTranslator translator) {
    if (!init || !mimeType || !translator) return PWS_BAD_ARGS(PWS_FN_TMRegisterTranslator);
    try {
        // Registering a type again replaces its earlier translator.
        init->translators[mimeType] = translator;
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_TMRegisterTranslator);
    }
    return 0;
}

// Null stands for a bad argument as well as an unknown type, and neither is reported as an error.
TMTranslator TMFindTranslator(TMInitRecord *init, const char *mimeType) {
    if (!init || !mimeType) return nullptr;
    auto it = init->translators.find(mimeType);
    return it == init->translators.end() ? nullptr : it->second;
}

// Only the first 20 characters count, the exact length of the literal, so a type with parameters
// after it, such as "application/zyr_form; charset=utf-8", matches too. The result is 0 for a
// match and -1 otherwise, so it must not be used as a truth value.
int16_t TMCheckFormMIMEType(const char *type) {
    return type && cp_strncmp(type, "application/zyr_form", 20) == 0 ? 0 : -1;
}

// These fill table entries that have nothing to do. The first fits initCode, where the 0 lets
// TMRegisterModule go on.
int16_t TMEnvironmentNoOp(TMInitRecord *, int16_t) { return 0; }
int16_t TMEnvironmentNoOp(TMInitRecord *, TMInstanceRecord *) { return 0; }
