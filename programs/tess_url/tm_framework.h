/*
 * tm_framework.h - the module framework of tess_url: one request-serving module
 * run under an operating environment chosen at start-up (the event channel, CGI,
 * the file-based CGI of a data file, or a command-line test).
 *
 * The module supplies TMInit and registers its entry points; the framework owns the
 * init record, the environments, one instance per request with an error system of
 * its own, and the idle pass that finishes instances, runs triggered ones, applies
 * the time-outs and pings callers.  Every function reports its failures under its own
 * function number and answers a 16-bit status (0 success, -1 after a report) unless
 * its line says otherwise.  Texts handed out are cp_malloc'ed and freed by the caller.
 */
#ifndef TM_FRAMEWORK_H
#define TM_FRAMEWORK_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pwx_object.h"
#include "tec.h"

struct TMInitRecord;
struct TMInstanceRecord;

/* Entry points a module registers. */
typedef int16_t (*TMBasicEntryPoint)(TMInstanceRecord *instance, PWSObject *input, const char *inputType,
                                     PWSObject *output, char **outputType);
typedef int16_t (*TMIdleTimeoutEntryPoint)(TMInitRecord *init);
typedef int16_t (*TMResponseEntryPoint)(TMInstanceRecord *instance, PWSObject *input);
typedef int16_t (*TMShutdownEntryPoint)(TMInstanceRecord *instance, int16_t reason);
typedef void (*TMAppShutdownEntryPoint)(TMInitRecord *init, int16_t status);
typedef int16_t (*TMRequestedShutdownEntryPoint)(TMInstanceRecord *instance);
typedef int16_t (*TMEventLoop)(TMInitRecord *init);
typedef void (*TMQuickError)(TMInitRecord *init, const char *text);
/* Turns an input pool of a MIME type into a new form of the form library (*form, the
 * caller destroys it with UFLDestroy). */
typedef int16_t (*TMTranslator)(TMInitRecord *init, PWSObject *input, const char *type, PWSObject **form);
/* Descriptors the event loop waits on besides the channel (a module's sockets):
 * fills at most capacity entries, answers their number, and may shorten the wait
 * (*timeoutMs, -1 for no limit of its own). */
struct pollfd;
typedef int (*TMWaitSources)(struct pollfd *fds, int capacity, int *timeoutMs);
/* The clock the framework measures idle and instance time-outs by, in seconds. */
typedef uint32_t (*TMClock)(void);

/* The 15 operations of an operating environment, in slot order; a null entry is absent. */
struct TMEnvironmentRecord {
    int16_t (*initCode)(TMInitRecord *init, int16_t index);
    int16_t (*shutdownCode)(TMInitRecord *init);
    int16_t (*setUpTempSpace)(TMInitRecord *init, TMInstanceRecord *instance);
    void (*handleError)(TMInitRecord *init);
    int16_t (*createInstance)(TMInitRecord *init, TMInstanceRecord **instance);
    int16_t (*getCallerPath)(TMInstanceRecord *instance, char **path);
    void (*freeInstanceRecord)(TMInstanceRecord *instance);
    int16_t (*sendResponse)(TMInitRecord *init, TMInstanceRecord *instance);
    int16_t (*sendPing)(TMInstanceRecord *instance);
    int16_t (*sendRequest)(TMInitRecord *init, const char *identifier, const char *selector, int32_t number,
                           const char *mimeType, const char *path, int16_t deleteFlag, int16_t displayFlag);
    int16_t (*getCallerURL)(TMInstanceRecord *instance, char **url);
    int16_t (*urlToSelf)(TMInstanceRecord *instance, char **url);
    int16_t (*oeDetection)(TMInitRecord *init);
    int16_t (*launchInfo)(TMInstanceRecord *instance);
    int16_t (*handleEvent)(TMInitRecord *init, TECEventRecord *event);
};

/* Application states (their numbers name them in the string table). */
enum : int16_t {
    TMAppStarting = 23066,
    TMAppRunning = 23067,
    TMAppFinished = 23068,
    TMAppStopping = 23069,
    TMAppAborted = 23070,
};

/* An event taken from the channel and not served yet, with the environment it is for. */
struct TMQueuedEvent {
    TECEventRecord *record = nullptr;
    int16_t environment = -1;
};

/* The one record of the process: everything the framework, its front end and its
 * environments keep while the program runs, so that a new record starts afresh.  The
 * record made last is the process's (TMGetAppState and TMSetAppState reach it) until
 * it ends. */
struct TMInitRecord {
    TMInitRecord();
    ~TMInitRecord();
    TMInitRecord(const TMInitRecord &) = delete;
    TMInitRecord &operator=(const TMInitRecord &) = delete;
    char *programName = nullptr;
    char *version = nullptr;
    char **argv = nullptr;  // the caller's, not copied
    int32_t argc = 0;
    std::vector<TMEnvironmentRecord> environments;
    int16_t current = -1;
    std::map<std::string, TMTranslator> translators;
    TMEventLoop eventLoop = nullptr;
    TMQuickError quickError = nullptr;
    TMBasicEntryPoint basic = nullptr;
    TMIdleTimeoutEntryPoint idleTimeoutEntry = nullptr;
    TMBasicEntryPoint globalTrigger = nullptr;
    TMBasicEntryPoint globalInstanceTimeoutEntry = nullptr;
    TMResponseEntryPoint globalResponse = nullptr;
    TMBasicEntryPoint globalDisplay = nullptr;
    TMShutdownEntryPoint globalShutdown = nullptr;
    TMAppShutdownEntryPoint appShutdown = nullptr;
    TMRequestedShutdownEntryPoint requestedShutdown = nullptr;
    uint32_t idleTimeout = 15;
    uint32_t idleClock = 0;
    uint32_t globalInstanceTimeout = 45;
    std::mutex triggerLock;  // worker threads append to triggers
    std::vector<TMInstanceRecord *> triggers;
    std::vector<TMInstanceRecord *> instances;
    int32_t errorHandlerId = -1;
    uint32_t pingInterval = 240;
    void *moduleData = nullptr;
    int wakeDescriptor = -1;  // written to wake the event loop from another thread
    TMWaitSources waitSources = nullptr;  // the module's descriptors, or none
    char *tempFolder = nullptr;    // the temporary folder the framework chose (global 303)
    uintptr_t coreTempFolder = 0;  // the value global 303 had before
    int16_t appState = 0;
    // The front end's: events received and not served yet, the lock the stop path holds
    // over the instance list, and the environment events from the channel are for.
    std::mutex queueLock;
    std::vector<TMQueuedEvent> queue;
    std::mutex instanceListLock;
    int16_t channelEnvironment = -1;
    // Set once this run serves the channel under the program's identifier: the one
    // process of the user that waits for the viewer's requests.  A CGI or test run, or
    // a second program beside the first, never does; what a module serves for the
    // viewer's side alone waits for it.
    bool servesChannel = false;
    int exitStatus = 0;  // what the program ends with when its loop ended in order
    // The event-channel environment's: the temporary folder is chosen on the first event
    // only, and the display program the caller turned out to be is kept for error reports.
    bool tempSpacePending = true;
    std::string displayProgram;
};

/* One request. */
struct TMInstanceRecord {
    TMInitRecord *init = nullptr;
    int32_t errorSystem = -1;
    int16_t environment = -1;
    int16_t pending = 0;          // -1: the module still works on it
    int16_t outputNotError = -1;  // 0: the output is an error for the reply
    TMBasicEntryPoint trigger = nullptr;
    TMBasicEntryPoint instanceTimeoutEntry = nullptr;
    TMShutdownEntryPoint shutdown = nullptr;
    uint32_t instanceTimeout = 0;
    uint32_t instanceClock = 0;
    uint32_t pingClock = 0;  // 0: the caller is not pinged
    std::string service;
    std::string requestText1, requestParameters, requestText2;
    int16_t requestValue = 0;
    uint32_t callerPid = 0;
    std::string callerConfig;
    PWSObject *launchInfo = nullptr;  // a form of the form library, destroyed with the instance
    std::string remoteAddress;
    std::string inputPath;
    int16_t deleteInput = 0;
    PWSObject *inputPool = nullptr;
    char *inputType = nullptr;
    std::string outputPath;
    PWSObject *outputPool = nullptr;
    char *outputType = nullptr;
    bool hasSelector = false;
    std::string selector;
    void *callerRecord = nullptr;
    void *instanceData = nullptr;
};

/* Framework core. */
TMInitRecord *TMCreateInitRecord(int32_t argc, char **argv);
void TMFreeInitRecord(TMInitRecord **init);
int16_t TMSetProgramName(TMInitRecord *init, const char *name, const char *version);
int16_t TMRegisterModule(TMInitRecord *init, int16_t makeCurrent, int16_t *index, const TMEnvironmentRecord *ops);
int16_t TMRetrieveModule(TMInitRecord *init, int16_t index, TMEnvironmentRecord *ops);
int16_t TMRunModule(TMInitRecord *init);
int16_t TMRegisterEventLoop(TMInitRecord *init, TMEventLoop loop);
int16_t TMRegisterQuickError(TMInitRecord *init, TMQuickError function);
void TMDefaultHandleError(TMInitRecord *init);
int16_t TMDetermineOperatingEnvironment(TMInitRecord *init, int16_t *index);
int16_t TMSetBasicEntryPoint(TMInitRecord *init, TMBasicEntryPoint function);
int16_t TMSetIdleTimeoutEntryPoint(TMInitRecord *init, TMIdleTimeoutEntryPoint function);
int16_t TMSetGlobalDisplayEntryPoint(TMInitRecord *init, TMBasicEntryPoint function);
int16_t TMSetGlobalShutdownEntryPoint(TMInitRecord *init, TMShutdownEntryPoint function);
int16_t TMSetAppShutdownEntryPoint(TMInitRecord *init, TMAppShutdownEntryPoint function);
int16_t TMSetRequestedShutdownEntryPoint(TMInitRecord *init, TMRequestedShutdownEntryPoint function);
int16_t TMSetTriggerEntryPoint(TMInstanceRecord *instance, TMBasicEntryPoint function);
int16_t TMSetInstanceTimeoutEntryPoint(TMInstanceRecord *instance, TMBasicEntryPoint function);
int16_t TMSetIdleTimeout(TMInitRecord *init, int32_t seconds);
int16_t TMSetGlobalInstanceTimeout(TMInitRecord *init, int32_t seconds);
int16_t TMSetInstanceTimeout(TMInstanceRecord *instance, int32_t seconds);
int16_t TMGetModuleData(TMInitRecord *init, void **data);
int16_t TMSetModuleData(TMInitRecord *init, void *data);
int16_t TMGetInstanceData(TMInstanceRecord *instance, void **data);
int16_t TMSetInstanceData(TMInstanceRecord *instance, void *data);
/* *selector := a copy of the request selector, or NULL when the instance has none. */
int16_t TMGetRequestSelector(TMInstanceRecord *instance, char **selector);
/* *path := a copy of the input file path, or NULL when there is none. */
int16_t TMGetInputFilePath(TMInstanceRecord *instance, char **path);
int16_t TMGetCallerPath(TMInstanceRecord *instance, char **path);
int16_t TMGetCallerProcessId(TMInstanceRecord *instance, uint32_t *pid);
/* The instance's init record; NULL after reporting 107. */
TMInitRecord *TMGetInitRecord(TMInstanceRecord *instance);
int16_t TMCreateInstanceRecord(TMInitRecord *init, TMInstanceRecord **instance, int16_t environment);
int16_t TMFreeInstanceRecord(TMInitRecord *init, TMInstanceRecord **instance);
int16_t TMActivateInstance(TMInstanceRecord *instance);
int16_t TMDeactivateInstance(TMInstanceRecord *instance);
int16_t TMAttachInstanceToCurrentThread(TMInitRecord *init, TMInstanceRecord *instance);
int16_t TMDetachInstanceFromCurrentThread(TMInitRecord *init, TMInstanceRecord *instance);
int16_t TMShutdownInstance(TMInstanceRecord *instance, int16_t reason);
int16_t TMSetInstanceComplete(TMInstanceRecord *instance, int16_t flag);
/* Marks the output as an error for the reply (the output-not-error flag := 0). */
int16_t TMMarkOutputAsError(TMInstanceRecord *instance);
/* Hands a pending instance back to the loop thread; safe from any thread. */
int16_t TMTriggerInstance(TMInstanceRecord *instance);
int16_t TMCallEntryPointToStart(TMInitRecord *init, TMInstanceRecord *instance);
int16_t TMIdle(TMInitRecord *init);
int16_t TMSendRequest(TMInitRecord *init, const char *pseudoURL, int32_t number, const char *mimeType,
                      const char *path, int16_t deleteFlag, int16_t displayFlag, int16_t environment);
int16_t TMSendResponse(TMInitRecord *init, TMInstanceRecord *instance);
int16_t TMStartModuleShutdown(TMInitRecord *init);
int16_t TMRegisterTranslator(TMInitRecord *init, const char *mimeType, TMTranslator translator);
/* The translator registered for mimeType, or NULL (no report). */
TMTranslator TMFindTranslator(TMInitRecord *init, const char *mimeType);
/* 0 when type begins with "application/zyr_form", else -1. */
int16_t TMCheckFormMIMEType(const char *type);
/* An environment operation that does nothing: 0. */
int16_t TMEnvironmentNoOp(TMInitRecord *init, int16_t index);
int16_t TMEnvironmentNoOp(TMInitRecord *init, TMInstanceRecord *instance);

/* The application state of the process's record (0 while there is none; a state set
 * then is dropped). */
int16_t TMGetAppState();
void TMSetAppState(int16_t state);
/* Replaces the clock (NULL restores the monotonic clock); answers the one it replaced. */
TMClock TMSetClock(TMClock clock);
uint32_t TMNow();
/* The module's version text (the one its TMInit sets), so the program can print it
 * before anything starts.  A module may supply it; one that does not (TMInit is all a
 * module must supply) has none, and the program prints "N/A". */
const char *TMModuleVersion();
/* Asks the event loop for an idle pass and wakes it when it waits; safe from any thread. */
void TMWakeLoop(TMInitRecord *init);

/* Supplied by the module. */
int16_t TMInit(TMInitRecord *init);

#endif
