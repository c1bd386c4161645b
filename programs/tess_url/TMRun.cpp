/*
 * TMRun.cpp - running the module: the start, starting an instance through the
 * module's entry point, the idle pass (finishing instances, the idle time-out,
 * triggered instances, instance time-outs and pings), responses, requests to other
 * programs and the orderly stop.
 */
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "tess_url/tm_framework.h"
#include "pws_ids.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tu_idle.h"

namespace {

bool error_on(const TMInstanceRecord *instance) { return TEIsErrorBySystem(instance->errorSystem) == 0; }

const TMEnvironmentRecord &env_of(TMInitRecord *init, TMInstanceRecord *instance) {
    return init->environments[size_t(instance->environment)];
}

// Calls a module entry point on the instance; a failure or an error left on the
// instance completes it.
void call_entry(TMBasicEntryPoint entry, TMInstanceRecord *instance) {
    if (!entry) return;
    int16_t result =
        entry(instance, instance->inputPool, instance->inputType, instance->outputPool, &instance->outputType);
    if (result != 0 || error_on(instance)) instance->pending = 0;
}

// Sends the response of a complete instance, shuts it down and frees it.  On a failed
// response another idle pass is asked for and the instance goes anyway.
int16_t finish(TMInitRecord *init, TMInstanceRecord *instance, uint32_t id) {
    int16_t status = TMSendResponse(init, instance);
    if (status != 0) {
        TUNeedIdle();
        PWS_PASSED_UP(id, status);
        TMShutdownInstance(instance, status);
        TMFreeInstanceRecord(init, &instance);
        return status;
    }
    TEClearErrorBySystem(instance->errorSystem);
    TMShutdownInstance(instance, 0);
    TMFreeInstanceRecord(init, &instance);
    return 0;
}

// Ends an instance after a failure of the framework's own: shut down and freed.
int16_t abandon(TMInitRecord *init, TMInstanceRecord *instance, int16_t status, uint32_t id) {
    PWS_PASSED_UP(id, status);
    TMShutdownInstance(instance, status);
    TMFreeInstanceRecord(init, &instance);
    return status;
}

// Whether the module's start left a failure: a report above a warning.  Reports that
// are no failure (a status or a warning, a name it could not serve for one) go to
// standard error and are cleared, so that they end no run: a CGI request is answered.
bool start_left_a_failure() {
    if (TEIsError() != 0) return false;
    for (int32_t type : {TE_SECURITY, TE_ERROR, TE_FATAL, TE_ERRORINFO, TE_OSERROR}) {
        int32_t found = type;
        TERetrieveError(theGlobalSystem, nullptr, &found, nullptr, nullptr, nullptr, nullptr);
        if (found != 0) return true;
    }
    char *history = TEDropSourcePlaces(TEGetErrorStack(theGlobalSystem));
    std::fprintf(stderr, "%s", history ? history : "");
    cp_free(history);
    TEClearError(theGlobalSystem);
    return false;
}

// The timer expired when a time-out is set and clock + time-out lies before now.
bool expired(uint32_t clock, uint32_t timeout, uint32_t now) { return timeout > 0 && clock + timeout < now; }

}  // namespace

int16_t TMRunModule(TMInitRecord *init) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_main);
    if (init->current < 0) {
        TMSetAppState(TMAppAborted);
        return pws_report(__FILE__, __LINE__, TE_FATAL, 0, PWS_FN_main, TE_MSG_CALL_FAILED, -1);
    }
    if (!init->quickError) {
        TMSetAppState(TMAppAborted);
        return PWS_FAIL(PWS_FN_main, PWS_MSG_NO_QUICK_ERROR);
    }
    // From here on the environments report the errors of the default system.
    int16_t status = TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_NOREPORT, nullptr, nullptr,
                                            TE_FILTER_ALL_BUT_DEBUG, 0, 0, 0, &init->errorHandlerId);
    if (status != 0) return PWS_PASSED_UP(PWS_FN_main, status);
    TMSetAppState(TMAppStarting);
    status = TMInit(init);
    if (status != 0 || start_left_a_failure()) {
        TMSetAppState(TMAppAborted);
        if (status == 0) status = -1;
        PWS_PASSED_UP(PWS_FN_main, status);
        TMDefaultHandleError(init);
        return status;
    }
    init->idleClock = TMNow();
    status = init->eventLoop ? init->eventLoop(init) : PWS_UNIMPLEMENTED(PWS_FN_main);
    if (status != 0) {
        TMSetAppState(TMAppAborted);
        PWS_PASSED_UP(PWS_FN_main, status);
        if (init->appShutdown) init->appShutdown(init, status);
        TMDefaultHandleError(init);
        return status;
    }
    if (init->appShutdown) init->appShutdown(init, 0);
    return 0;
}

int16_t TMCallEntryPointToStart(TMInitRecord *init, TMInstanceRecord *instance) {
    if (!init || !instance) return PWS_BAD_ARGS(PWS_FN_TMCallEntryPointToStart);
    int16_t status = TMActivateInstance(instance);
    if (status != 0) return PWS_PASSED_UP(PWS_FN_TMCallEntryPointToStart, status);
    call_entry(init->basic, instance);
    status = TMDeactivateInstance(instance);
    if (status != 0) {
        TMShutdownInstance(instance, status);
        return PWS_PASSED_UP(PWS_FN_TMCallEntryPointToStart, status);
    }
    if (instance->pending == -1) return 0;  // a trigger, a time-out or the stop completes it
    status = TMSendResponse(init, instance);
    if (status != 0) {
        TMShutdownInstance(instance, status);
        return PWS_PASSED_UP(PWS_FN_TMCallEntryPointToStart, status);
    }
    TMShutdownInstance(instance, error_on(instance) ? -1 : 0);
    TEClearErrorBySystem(instance->errorSystem);
    return 0;
}

int16_t TMIdle(TMInitRecord *init) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TMIdle);
    TUIdle();
    if (TMGetAppState() == TMAppRunning) {
        // Complete instances get their response.
        for (size_t i = 0; i < init->instances.size();) {
            TMInstanceRecord *instance = init->instances[i];
            if (error_on(instance)) instance->pending = 0;
            if (instance->pending != 0) {
                ++i;
                continue;
            }
            int16_t status = finish(init, instance, PWS_FN_TMIdle);
            if (status != 0) return status;
            // The freed place now holds another instance: look at it again.
        }
    }
    uint32_t now = TMNow();
    if (TMGetAppState() != TMAppRunning) return 0;

    if (init->instances.empty()) {
        if (!expired(init->idleClock, init->idleTimeout, now)) return 0;
        if (init->idleTimeoutEntry) {
            int16_t status = init->idleTimeoutEntry(init);
            if (status != 0) return PWS_PASSED_UP(PWS_FN_TMIdle, status);
            init->idleClock = now;
        } else {
            TMSetAppState(TMAppStopping);
        }
        TUNeedIdle();
        return 0;
    }

    // One triggered instance, the newest first.
    TMInstanceRecord *triggered = nullptr;
    {
        std::lock_guard<std::mutex> hold(init->triggerLock);
        if (!init->triggers.empty()) {
            triggered = init->triggers.back();
            init->triggers.pop_back();
        }
    }
    if (triggered) {
        int16_t status = TMActivateInstance(triggered);
        if (status != 0) return abandon(init, triggered, status, PWS_FN_TMIdle);
        call_entry(init->globalTrigger, triggered);
        call_entry(triggered->trigger, triggered);
        status = TMDeactivateInstance(triggered);
        if (status != 0) {
            TUNeedIdle();
            return abandon(init, triggered, status, PWS_FN_TMIdle);
        }
        triggered->instanceClock = now;
        if (triggered->pending == 0) {
            status = finish(init, triggered, PWS_FN_TMIdle);
            if (status != 0) return status;
        }
    }

    // Time-outs and pings.
    for (size_t i = 0; i < init->instances.size(); ++i) {
        TMInstanceRecord *instance = init->instances[i];
        bool global = expired(instance->instanceClock, init->globalInstanceTimeout, now);
        bool own = expired(instance->instanceClock, instance->instanceTimeout, now);
        if (global || own) {
            if ((global && !init->globalInstanceTimeoutEntry) || (own && !instance->instanceTimeoutEntry)) {
                instance->pending = 0;
            } else {
                int16_t status = TMActivateInstance(instance);
                if (status != 0) return abandon(init, instance, status, PWS_FN_TMIdle);
                if (global) call_entry(init->globalInstanceTimeoutEntry, instance);
                if (own) call_entry(instance->instanceTimeoutEntry, instance);
                if (error_on(instance)) instance->pending = 0;
                status = TMDeactivateInstance(instance);
                if (status != 0) return abandon(init, instance, status, PWS_FN_TMIdle);
                instance->instanceClock = now;
            }
            if (instance->pending == 0) return finish(init, instance, PWS_FN_TMIdle);
        }
        if (instance->pingClock != 0 && instance->pingClock + init->pingInterval < now) {
            const TMEnvironmentRecord &env = env_of(init, instance);
            if (!env.sendPing) return PWS_UNIMPLEMENTED(PWS_FN_TMIdle);
            env.sendPing(instance);
            instance->pingClock = now;
            if (TEIsError() == 0 && env.handleError) env.handleError(init);
        }
    }
    return 0;
}

int16_t TMSendResponse(TMInitRecord *init, TMInstanceRecord *instance) {
    if (!init || !instance) return PWS_BAD_ARGS(PWS_FN_TMSendResponse);
    const TMEnvironmentRecord &env = env_of(init, instance);
    if (!env.sendResponse) return PWS_UNIMPLEMENTED(PWS_FN_TMSendResponse);
    int16_t status = env.sendResponse(init, instance);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TMSendResponse, status);
}

int16_t TMStartModuleShutdown(TMInitRecord *init) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TMStartModuleShutdown);
    if (TMGetAppState() == TMAppRunning || TMGetAppState() == TMAppStarting) TMSetAppState(TMAppStopping);
    TMWakeLoop(init);
    return 0;
}

int16_t TMSendRequest(TMInitRecord *init, const char *pseudoURL, int32_t number, const char *mimeType,
                      const char *path, int16_t deleteFlag, int16_t displayFlag, int16_t environment) {
    if (!init || !pseudoURL) return PWS_BAD_ARGS(PWS_FN_TMSendRequest);
    const char *colon = std::strchr(pseudoURL, ':');
    if (!colon || size_t(colon - pseudoURL) != 11 || cp_strnicmp(pseudoURL, "application", 11) != 0)
        return PWS_FAIL(PWS_FN_TMSendRequest, TE_MSG_CALL_FAILED);
    std::string rest(colon + 1);
    size_t slash = rest.find('/');
    std::string identifier = rest.substr(0, slash);
    std::string selector = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    // 0 names the current environment.
    int16_t index = environment == 0 ? init->current : environment;
    if (index < 0 || size_t(index) >= init->environments.size()) return PWS_BAD_ARGS(PWS_FN_TMSendRequest);
    const TMEnvironmentRecord &env = init->environments[size_t(index)];
    if (!env.sendRequest) return PWS_UNIMPLEMENTED(PWS_FN_TMSendRequest);
    int16_t status = env.sendRequest(init, identifier.c_str(), selector.c_str(), number, mimeType, path,
                                     deleteFlag, displayFlag);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TMSendRequest, status);
}
