/*
 * TMInstance.cpp - one request of the module: making and freeing the instance,
 * its own error system and the threads attached to it, its entry points and
 * time-out, its shut-down, and handing it back to the loop from a worker thread.
 */
#include <algorithm>
#include <cstdio>
#include <new>

#include "cp_mem.h"
#include "tess_url/tm_form.h"
#include "tess_url/tm_framework.h"
#include "pws_ids.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_thread.h"

namespace {

// The global under which the instance being served is kept for the module.
constexpr uint32_t kCurrentInstanceKey = 23021u;

// Removes every occurrence of instance and every null entry; the last entry takes each
// freed place.
void remove_from(std::vector<TMInstanceRecord *> &list, TMInstanceRecord *instance) {
    // The index stays put after a removal because the entry moved in from the end has not been
    // looked at yet. Order is not kept: removing X from X, A, B leaves B, A.
    for (size_t i = 0; i < list.size();) {
        if (list[i] == instance || !list[i]) {
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
}

// Works on the calling thread only, so attaching and detaching must happen on the same thread. The
// id makes an error appear under the public function that was called.
int16_t attach(TMInstanceRecord *instance, bool on, uint32_t id) {
    if (!instance) return PWS_BAD_ARGS(id);
    uint32_t thread = 0;
    TUGetCurrentThreadID(&thread);
    int16_t status = on ? TEAttachThreadToSystem(instance->errorSystem, thread)
                        : TEDetachThreadFromSystem(instance->errorSystem, thread);
    return status == 0 ? 0 : PWS_PASSED_UP(id, status);
}

}  // namespace

// On success the record's list and the caller both hold the instance, and TMFreeInstanceRecord
// ends it for both. *instancep stays null until every step has succeeded.
int16_t TMCreateInstanceRecord(TMInitRecord *init, TMInstanceRecord **instancep, int16_t environment) {
    if (!init || !instancep) return PWS_BAD_ARGS(PWS_FN_TMCreateInstanceRecord);
    *instancep = nullptr;
    // -1 picks the current environment; the check below then also catches a record that has none.
    if (environment == -1) environment = init->current;
    if (environment < 0 || size_t(environment) >= init->environments.size())
        return PWS_BAD_ARGS(PWS_FN_TMCreateInstanceRecord);
    TMInstanceRecord *instance = new (std::nothrow) TMInstanceRecord;
    if (!instance) return PWS_NO_MEMORY(PWS_FN_TMCreateInstanceRecord);
    instance->init = init;
    instance->environment = environment;
    instance->instanceClock = TMNow();
    // Each instance has an error system of its own, so the errors of one request do not mix with
    // those of another.
    int16_t status = TECreateSystem(&instance->errorSystem);
    if (status != 0) {
        delete instance;
        return PWS_PASSED_UP(PWS_FN_TMCreateInstanceRecord, status);
    }
    // The instance's errors are kept for its reply, never shown by the core.
    status = TERegisterErrorHandlerBySystem(instance->errorSystem, TE_HANDLER_NOREPORT, nullptr, nullptr,
                                            TE_FILTER_ALL_BUT_DEBUG, 0, 0, 0, nullptr, nullptr);
    // Joining the list is the last step that can fail, so the clean-up below never has to take the
    // instance out of it. Both failures arrive there through status.
    if (status == 0) {
        try {
            init->instances.push_back(instance);
        } catch (...) {
            status = PWS_NO_MEMORY(PWS_FN_TMCreateInstanceRecord);
        }
    }
    if (status != 0) {
        TEDestroySystem(instance->errorSystem);
        delete instance;
        return PWS_PASSED_UP(PWS_FN_TMCreateInstanceRecord, status);
    }
    *instancep = instance;
    return 0;
}

// A null *instancep counts as success but still restarts the idle clock. A non-zero result does
// not mean that the instance survived: past the argument check it is freed in full and the pointer
// cleared.
int16_t TMFreeInstanceRecord(TMInitRecord *init, TMInstanceRecord **instancep) {
    if (!init || !instancep) return PWS_BAD_ARGS(PWS_FN_TMFreeInstanceRecord);
    init->idleClock = TMNow();
    TMInstanceRecord *instance = *instancep;
    if (!instance) return 0;
    // The instance leaves both lists before its memory goes, so the loop cannot be handed a freed
    // one. The triggers need the lock because worker threads add to them; init->instances has
    // none, so creating and freeing instances of one record must not run at the same time.
    remove_from(init->instances, instance);
    {
        std::lock_guard<std::mutex> hold(init->triggerLock);
        remove_from(init->triggers, instance);
    }
    int16_t result = 0;
    // The environment frees its own callerRecord, and does so first, while the pools, paths and
    // error system are still there for it to use. Without a callback the error is remembered and
    // the rest is freed anyway.
    if (instance->callerRecord) {
        const TMEnvironmentRecord &env = init->environments[size_t(instance->environment)];
        if (env.freeInstanceRecord)
            env.freeInstanceRecord(instance);
        else
            result = PWS_UNIMPLEMENTED(PWS_FN_TMFreeInstanceRecord);
        instance->callerRecord = nullptr;
    }
    uintptr_t current = 0;
    // The global is removed only if it names this instance; an entry for another one stays.
    if (TGLookUpGlobal(theGlobalSystem, kCurrentInstanceKey, &current) == 0 &&
        current == reinterpret_cast<uintptr_t>(instance))
        TGDeRegisterGlobal(theGlobalSystem, kCurrentInstanceKey);
    if (instance->inputPool) DPClose(&instance->inputPool);
    if (instance->outputPool) DPClose(&instance->outputPool);
    if (instance->launchInfo) UFLDestroy(instance->launchInfo);
    instance->launchInfo = nullptr;
    // The output file is deleted unless the environment handed it on (and forgot it).
    if (!instance->outputPath.empty()) std::remove(instance->outputPath.c_str());
    // The input file is deleted only when deleteInput is -1; with any other value it is left in
    // place.
    if (instance->deleteInput == -1 && !instance->inputPath.empty()) std::remove(instance->inputPath.c_str());
    cp_free(instance->inputType);
    cp_free(instance->outputType);
    // The error system is destroyed before the record because the record holds the only handle to
    // it used here.
    TEDestroySystem(instance->errorSystem);
    delete instance;
    *instancep = nullptr;
    return result;
}

// Between this call and TMDeactivateInstance, errors raised on the calling thread belong to the
// instance's own error system.
int16_t TMActivateInstance(TMInstanceRecord *instance) { return attach(instance, true, PWS_FN_TMActivateInstance); }
int16_t TMDeactivateInstance(TMInstanceRecord *instance) {
    return attach(instance, false, PWS_FN_TMDeactivateInstance);
}
// Does the same work as TMActivateInstance; init is only checked for null, and errors carry
// another function number.
int16_t TMAttachInstanceToCurrentThread(TMInitRecord *init, TMInstanceRecord *instance) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TMAttachInstanceToCurrentThread);
    return attach(instance, true, PWS_FN_TMAttachInstanceToCurrentThread);
}
int16_t TMDetachInstanceFromCurrentThread(TMInitRecord *init, TMInstanceRecord *instance) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TMAttachInstanceToCurrentThread);
    return attach(instance, false, PWS_FN_TMAttachInstanceToCurrentThread);
}

// The module-wide entry point runs first, and the instance's own runs only if that one returned 0
// or is not set.
int16_t TMShutdownInstance(TMInstanceRecord *instance, int16_t reason) {
    if (!instance || !instance->init) return PWS_BAD_ARGS(PWS_FN_TMShutdownInstance);
    // A plain shut-down while the application is stopping is passed on as TMAppStopping; a reason
    // other than 0 is kept.
    if (reason == 0 && TMGetAppState() == TMAppStopping) reason = TMAppStopping;
    int16_t status = TMActivateInstance(instance);
    if (status != 0) return PWS_PASSED_UP(PWS_FN_TMShutdownInstance, status);
    if (instance->init->globalShutdown) status = instance->init->globalShutdown(instance, reason);
    if (status == 0 && instance->shutdown) status = instance->shutdown(instance, reason);
    // The thread is detached even after an entry point failed, or it would stay tied to an error
    // system that is soon destroyed. The entry point's failure is returned in preference to a
    // failure to detach.
    int16_t detached = TMDeactivateInstance(instance);
    if (status != 0) return PWS_PASSED_UP(PWS_FN_TMShutdownInstance, status);
    return detached;
}

int16_t TMSetInstanceComplete(TMInstanceRecord *instance, int16_t flag) {
    if (!instance || (flag != 0 && flag != -1)) return PWS_BAD_ARGS(PWS_FN_TMSetInstanceComplete);
    instance->pending = flag;
    return 0;
}

int16_t TMMarkOutputAsError(TMInstanceRecord *instance) {
    if (!instance) return PWS_BAD_ARGS(PWS_FN_TMMarkOutputAsError);
    instance->outputNotError = 0;
    return 0;
}

// A worker thread may call this: it only queues the instance and wakes the loop. An instance
// triggered twice stands in the queue twice, and freeing it removes both entries.
int16_t TMTriggerInstance(TMInstanceRecord *instance) {
    if (!instance || !instance->init) return PWS_BAD_ARGS(PWS_FN_TMTriggerInstance);
    TMInitRecord *init = instance->init;
    {
        std::lock_guard<std::mutex> hold(init->triggerLock);
        try {
            init->triggers.push_back(instance);
        } catch (...) {
            return PWS_NO_MEMORY(PWS_FN_TMTriggerInstance);
        }
    }
    // The wake-up follows the push, so a loop that wakes finds the entry, and it comes after the
    // lock is released, so the loop need not wait for this thread.
    TMWakeLoop(init);
    return 0;
}

// Null is refused here, whereas TMSetInstanceTimeoutEntryPoint takes null to remove its function.
int16_t TMSetTriggerEntryPoint(TMInstanceRecord *instance, TMBasicEntryPoint function) {
    if (!instance || !function) return PWS_BAD_ARGS(PWS_FN_TMSetTriggerEntryPoint);
    instance->trigger = function;
    return 0;
}

int16_t TMSetInstanceTimeoutEntryPoint(TMInstanceRecord *instance, TMBasicEntryPoint function) {
    if (!instance) return PWS_BAD_ARGS(PWS_FN_TMSetInstanceTimeoutEntryPoint);
    instance->instanceTimeoutEntry = function;
    return 0;
}

// Setting the time-out also restarts its clock: for an instance made at reading 100, 30 seconds
// set at 120 are counted from 120. Zero is accepted.
int16_t TMSetInstanceTimeout(TMInstanceRecord *instance, int32_t seconds) {
    if (!instance || seconds < 0) return PWS_BAD_ARGS(PWS_FN_TMSetInstanceTimeout);
    instance->instanceTimeout = uint32_t(seconds);
    instance->instanceClock = TMNow();
    return 0;
}

int16_t TMGetInstanceData(TMInstanceRecord *instance, void **data) {
    if (!instance || !data) return PWS_BAD_ARGS(PWS_FN_TMGetInstanceData);
    *data = instance->instanceData;
    return 0;
}

// TMFreeInstanceRecord does not free this pointer, so the module has to release the data itself,
// for instance in its shut-down entry point.
int16_t TMSetInstanceData(TMInstanceRecord *instance, void *data) {
    if (!instance) return PWS_BAD_ARGS(PWS_FN_TMSetInstanceData);
    instance->instanceData = data;
    return 0;
}

namespace {

// *out := a copy of text, or NULL when the instance has none.
int16_t copy_out(const std::string &text, bool present, char **out, uint32_t id) {
    *out = nullptr;
    // Having none is a success with a null result, so callers must test the pointer as well as the
    // status. A copy belongs to the caller.
    if (!present) return 0;
    *out = cp_strdup(text.c_str());
    return *out ? 0 : PWS_NO_MEMORY(id);
}

}  // namespace

int16_t TMGetRequestSelector(TMInstanceRecord *instance, char **selector) {
    if (!instance || !selector) return PWS_BAD_ARGS(PWS_FN_TMGetRequestSelector);
    // hasSelector tells a missing selector from an empty one: the first gives null, the second a
    // copy of "".
    return copy_out(instance->selector, instance->hasSelector, selector, PWS_FN_TMGetRequestSelector);
}

int16_t TMGetInputFilePath(TMInstanceRecord *instance, char **path) {
    if (!instance || !path) return PWS_BAD_ARGS(PWS_FN_TMGetInputFilePath);
    // A path has no such flag, so an empty one counts as missing and gives null.
    return copy_out(instance->inputPath, !instance->inputPath.empty(), path, PWS_FN_TMGetInputFilePath);
}

int16_t TMGetCallerPath(TMInstanceRecord *instance, char **path) {
    if (!instance || !path || !instance->init) return PWS_BAD_ARGS(PWS_FN_TMGetCallerPath);
    *path = nullptr;
    const TMEnvironmentRecord &env = instance->init->environments[size_t(instance->environment)];
    // *path was set to null above, so a caller gets no stale pointer when the environment offers
    // no such function.
    if (!env.getCallerPath) return PWS_UNIMPLEMENTED(PWS_FN_TMGetCallerPath);
    int16_t status = env.getCallerPath(instance, path);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TMGetCallerPath, status);
}

int16_t TMGetCallerProcessId(TMInstanceRecord *instance, uint32_t *pid) {
    // The function table gives this function the number of TMSetBasicEntryPoint.
    if (!instance || !pid) return PWS_BAD_ARGS(PWS_FN_TMSetBasicEntryPoint);
    *pid = instance->callerPid;
    return 0;
}

// The result is the shared record itself, not a copy, and must not be freed on behalf of one
// instance.
TMInitRecord *TMGetInitRecord(TMInstanceRecord *instance) {
    if (!instance) {
        PWS_BAD_ARGS(PWS_FN_TMGetInitRecord);
        return nullptr;
    }
    return instance->init;
}
