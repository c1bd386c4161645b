/*
 * TMTECModule.cpp - the event-channel environment: requests from other programs
 * arrive as events, each becomes an instance, and the reply, pings, display
 * requests and error reports go back over the channel.
 *
 * The conversation: type 3 is a request (and a ping), 4 its reply with the same
 * request number, 5 asks to display a file, 6 answers a display request or a ping,
 * 2 asks the program to stop.  Who sent an event is known from the channel's peer
 * credentials, never from what the event says.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "pws_ids.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tessmime.h"
#include "tu_file.h"
#include "tu_idle.h"
#include "tu_stream.h"

namespace {

// The selector of a ping.
constexpr const char *kPingSelector = "application/zyr_ping; item=\"\"";

// What a reply needs to know about the sender, kept apart because the event is freed before the
// module runs. TMTECModuleHandleEvent allocates it, the instance holds it in callerRecord, and
// TMTECModuleFreeInstanceRecord deletes it.
struct TMCallerRecord {
    int16_t eventType = 0;
    uintptr_t window = 0;
    std::string identifier;
    int32_t requestNumber = 0;
};

TMCallerRecord *caller_of(TMInstanceRecord *instance) { return static_cast<TMCallerRecord *>(instance->callerRecord); }

// A null result means either no text or no memory, so callers compare it with the source pointer
// to tell the two apart.
char *dup_or_null(const char *text) { return text ? cp_strdup(text) : nullptr; }

std::string base_name(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/opt/tess/bin" gives "/opt/tess". A path with no slash, or with its only slash in front, gives
// an empty string. Given a program's path, the result is the folder it lies in.
std::string parent_of(const std::string &folder) {
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

int16_t TMTECModuleShutdownCode(TMInitRecord *init) {
    init->displayProgram.clear();
    return 0;
}

// The work is done once per process: tempSpacePending is cleared only at the end, so after a
// failure the next event tries again. The outcome is a temporary folder taken from the client's
// configuration, a remembered display program, or neither.
int16_t TMTECModuleSetUpTempSpace(TMInitRecord *init, TMInstanceRecord *instance) {
    if (!init->tempSpacePending) return 0;
    // A caller whose program cannot be told is no error of the process: the question is
    // asked on the instance's error system and its answer dropped.
    char *callerPath = nullptr;
    std::string caller;
    if (TMActivateInstance(instance) == 0) {
        if (TMGetCallerPath(instance, &callerPath) == 0 && callerPath) caller = callerPath;
        TMDeactivateInstance(instance);
    }
    // The path was copied into a string above, so the buffer can go whether or not the question
    // succeeded.
    cp_free(callerPath);
    TEClearErrorBySystem(instance->errorSystem);
    std::string name = base_name(caller);
    std::string folder;
    // The configuration counts only when the file exists and the caller's program is tess_cli. A
    // tess_cli without such a file falls to the branch below and is remembered as display program
    // instead.
    if (!instance->callerConfig.empty() && TUPathExists(instance->callerConfig.c_str()) == 0 &&
        cp_stricmp(name.c_str(), "tess_cli") == 0) {
        char *value = TUReadConfigByFileName(instance->callerConfig.c_str(), "client-tempspace");
        // A configuration without this entry fails the event instead of falling back to the core's
        // folder.
        if (!value) return PWS_FAIL(PWS_FN_TMTECModuleSetUpTempSpace, TE_MSG_CALL_FAILED);
        folder = value;
        cp_free(value);
    } else if (cp_stricmp(name.c_str(), "tess_cli") == 0 || cp_stricmp(name.c_str(), "tessform") == 0) {
        // The viewer's own folder is no place for files of a session: the core's
        // per-user temporary folder stays; the viewer is remembered for error reports.
        init->displayProgram = caller;
    }
    if (!folder.empty()) {
        // A folder that exists already (EEXIST) is no failure. mkdir makes one level only, so a
        // missing parent ends here with an error.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            TE_REPORTF(TE_OSERROR, errno, PWS_FN_TMTECModuleSetUpTempSpace, TE_MSG_NO_MESSAGE, "%s: %s",
                       folder.c_str(), std::strerror(errno));
            return -1;
        }
        // The global holds a bare pointer, so the text needs a copy that outlives this call;
        // init->tempFolder keeps it.
        char *copy = cp_strdup(folder.c_str());
        if (!copy) return PWS_NO_MEMORY(PWS_FN_TMTECModuleSetUpTempSpace);
        uintptr_t old = 0;
        TGLookUpGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, &old);
        // The old value has to be read before the registration replaces it. It is kept as the
        // core's only while no folder of ours is set; otherwise our own copy would be taken for
        // the core's.
        if (!init->tempFolder) init->coreTempFolder = old;
        int16_t status = TGRegisterGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, reinterpret_cast<uintptr_t>(copy));
        if (status != 0) {
            cp_free(copy);
            return PWS_PASSED_UP(PWS_FN_TMTECModuleSetUpTempSpace, status);
        }
        // The previous copy is freed only once the new one is registered, so a failed registration
        // leaves the global's pointer valid.
        cp_free(init->tempFolder);
        init->tempFolder = copy;
    }
    init->tempSpacePending = false;
    return 0;
}

// There are two ways out. The identifier TESSFORM, in any case, starts a viewer process on the
// file; any other identifier names a program on the channel, which gets a display or a request
// event. Flags are -1 for yes and 0 for no.
int16_t TMTECModuleSendRequest(TMInitRecord *, const char *identifier, const char *selector, int32_t number,
                               const char *mimeType, const char *path, int16_t deleteFlag, int16_t displayFlag) {
    if (!identifier) return PWS_BAD_ARGS(PWS_FN_TMTECModuleSendRequest);
    if (cp_stricmp(identifier, "TESSFORM") == 0) {
        // Only display requests go to the viewer, which is started on the file directly.
        if (!displayFlag) return PWS_UNIMPLEMENTED(PWS_FN_TMTECModuleSendRequest);
        // The search goes from the application folder, which TMTECModuleHandleError sets
        // beforehand, to this program's folder and then to the one above. A failed lookup leaves
        // dir null, which counts as an empty folder.
        char *dir = nullptr;
        TECGetApplicationDirPath(theGlobalSystem, &dir);
        std::string folder = dir ? dir : "";
        cp_free(dir);
        std::string viewer = tm_viewer_in(folder);
        if (viewer.empty()) viewer = tm_viewer_in(tm_program_folder());
        if (viewer.empty()) viewer = tm_viewer_in(parent_of(tm_program_folder()));
        if (viewer.empty()) {
            TE_REPORTF(TE_ERROR, 0, PWS_FN_TMTECModuleSendRequest, TE_MSG_NO_MESSAGE, "%s",
                       "Unable to find path to PWS Viewer");
            return -1;
        }
        std::vector<std::string> arguments;
        if (deleteFlag == -1) arguments.push_back("-t");
        arguments.push_back(path ? path : "");
        int rc = tm_spawn(viewer, arguments);
        return rc == 0 ? 0 : int16_t(rc + 1);
    }
    TECEventRecord *record = nullptr;
    if (TECCreateEventRecord(theGlobalSystem, &record) != 0)
        return PWS_PASSED_UP(PWS_FN_TMTECModuleSendRequest, -1);
    record->requestNumber = number;
    int16_t status = 0;
    // The flag decides which member of the union is filled, and the type must agree with it. A
    // display event has no field for the selector, so the selector is dropped there.
    if (displayFlag) {
        record->type = TEC_EVENT_DISPLAY;
        record->u.display.displayFile = dup_or_null(path);
        record->u.display.displayType = dup_or_null(mimeType);
        record->u.display.deleteDisplay = deleteFlag;
        // A null copy is a failure only where there was a text to copy; a missing path or type is
        // sent as null.
        if ((path && !record->u.display.displayFile) || (mimeType && !record->u.display.displayType))
            status = PWS_NO_MEMORY(PWS_FN_TMTECModuleSendRequest);
    } else {
        record->type = TEC_EVENT_REQUEST;
        record->u.request.inputFile = dup_or_null(path);
        record->u.request.selector = dup_or_null(selector);
        record->u.request.deleteInput = deleteFlag;
        if ((path && !record->u.request.inputFile) || (selector && !record->u.request.selector))
            status = PWS_NO_MEMORY(PWS_FN_TMTECModuleSendRequest);
    }
    if (status == 0 && TECSendEvent(theGlobalSystem, identifier, record) != 0)
        status = PWS_PASSED_UP(PWS_FN_TMTECModuleSendRequest, -1);
    // The record stays ours after the send, so it is freed on success and on failure alike.
    TECFreeEventRecord(theGlobalSystem, &record);
    return status;
}

// Reports the default system's errors to the user: the history is written to a temporary file,
// which is handed to a display program. The handler is switched off meanwhile, so that errors
// raised while reporting do not go through it, and on again at the end.
void TMTECModuleHandleError(TMInitRecord *init) {
    if (TEDisableHandler(theGlobalSystem, init->errorHandlerId) != 0)
        tm_show_error_history(init, "Unable to disable the Tessel Error reporting subsystem. The error "
                                    "information can be found on the next message box.");
    std::string path;
    // The type is replaced by what tm_write_error_file really wrote, a form or plain text, and
    // goes along with the request so that the display program is told the right one.
    const char *type = ERROR_TEXT_TYPE;
    bool written = tm_new_temp_path("frm", &path, PWS_FN_TMTECModuleHandleError) == 0 &&
                   tm_write_error_file(0, path, PWS_FN_TMTECModuleHandleError, &type) == 0;
    if (!written) {
        // The path is filled only after the temporary file was made, so a non-empty one names a
        // file to remove.
        if (!path.empty()) std::remove(path.c_str());
    } else {
        // The display program that called us, else a viewer beside or above this program.
        std::string identifier = "tessform";
        if (!init->displayProgram.empty()) {
            // With "/opt/tess/bin/tessform" remembered, the folder becomes "/opt/tess/bin" and the
            // identifier "tessform", which TMTECModuleSendRequest takes as the viewer and looks
            // for in that folder first. With tess_cli the identifier leads to a display event on
            // the channel.
            TECSetApplicationDirPath(theGlobalSystem, parent_of(init->displayProgram).c_str());
            identifier = base_name(init->displayProgram);
        } else {
            TECSetApplicationDirPath(theGlobalSystem, parent_of(tm_program_folder()).c_str());
        }
        // The file goes out with both flags set, so the display program is asked to delete it
        // after use. If that fails the viewer is tried directly, and the message box comes last.
        if (TMTECModuleSendRequest(init, identifier.c_str(), nullptr, 0, type, path.c_str(), -1, -1) !=
                0 &&
            TMShowFormInViewer(path.c_str(), 0) != 0)
            tm_show_error_history(init, "Unable to find a Zyr Tessel display product. The error information "
                                        "can be found on the next message box.");
    }
    TEEnableHandler(theGlobalSystem, init->errorHandlerId);
    // The clearing comes last, so it also drops the errors raised while reporting; otherwise they
    // would be reported again as new ones.
    TEClearError(theGlobalSystem);
}

int16_t TMTECModuleGetCallerPath(TMInstanceRecord *instance, char **path) {
    if (!instance || !path || !caller_of(instance)) return PWS_BAD_ARGS(PWS_FN_TMTECModuleGetCallerPath);
    // The channel knows the sender's process from its socket's credentials.
    if (TECGetAppPath(theGlobalSystem, caller_of(instance)->window, path) != 0)
        return PWS_PASSED_UP(PWS_FN_TMTECModuleGetCallerPath, -1);
    return 0;
}

// callerRecord has no type of its own, so the cast in caller_of is what lets delete run the right
// destructor. An instance that never got a caller record passes too, since deleting null does
// nothing.
void TMTECModuleFreeInstanceRecord(TMInstanceRecord *instance) {
    delete caller_of(instance);
    instance->callerRecord = nullptr;
}

// Answers the caller of a complete instance. A display event gets a bare status, anything else a
// reply with the output file, its type and an error flag. Whether the request failed is read from
// the instance's error system, so the errors must not be cleared before this call.
int16_t TMTECModuleSendReponse(TMInitRecord *init, TMInstanceRecord *instance) {
    TMCallerRecord *caller = caller_of(instance);
    if (!caller) return PWS_BAD_ARGS(PWS_FN_TMTECModuleSendReponse);
    bool failed = false;
    // This closes the output pool first, so the file is complete before its name goes out. On a
    // failed request it also puts the error output in the result's place and sets outputType to
    // match.
    if (tm_finish_output(instance, &failed, PWS_FN_TMTECModuleSendReponse) != 0)
        return PWS_PASSED_UP(PWS_FN_TMTECModuleSendReponse, -1);
    TECEventRecord *record = nullptr;
    if (TECCreateEventRecord(theGlobalSystem, &record) != 0)
        return PWS_PASSED_UP(PWS_FN_TMTECModuleSendReponse, -1);
    record->requestNumber = caller->requestNumber;
    bool carriesError = failed;
    int16_t status = 0;
    if (caller->eventType == TEC_EVENT_DISPLAY) {
        record->type = TEC_EVENT_DISPLAY_ANSWER;
        record->u.answer.status = failed ? -1 : 0;
    } else {
        record->type = TEC_EVENT_REPLY;
        record->u.reply.resultFile = cp_strdup(instance->outputPath.c_str());
        record->u.reply.deleteResult = -1;
        record->u.reply.resultType = dup_or_null(instance->outputType);
        // TESS_CLI gets 0 even for a failed request. Others get -1 when the request failed or when
        // outputNotError is 0; a success with outputNotError set to -1 gives 0.
        if (cp_stricmp(caller->identifier.c_str(), "TESS_CLI") == 0)
            record->u.reply.errorFlag = 0;
        else
            record->u.reply.errorFlag = failed || instance->outputNotError == 0 ? -1 : 0;
        // This follows the flag that is sent, not the failure itself: a failed request of TESS_CLI
        // carries no error here, so losing its reply is not reported.
        carriesError = record->u.reply.errorFlag != 0;
        if (!record->u.reply.resultFile || (instance->outputType && !record->u.reply.resultType))
            status = PWS_NO_MEMORY(PWS_FN_TMTECModuleSendReponse);
    }
    if (status == 0 && TECSendEvent(theGlobalSystem, caller->identifier.c_str(), record) != 0) {
        // A reply that carries no error may be lost quietly: the caller is gone.
        if (carriesError)
            status = PWS_PASSED_UP(PWS_FN_TMTECModuleSendReponse, -1);
        else
            TEClearError(theGlobalSystem);
    }
    TECFreeEventRecord(theGlobalSystem, &record);
    // The answer to a display has room for a status only, so the error output follows as a display
    // request of its own. Its result is ignored, as the answer has already gone out.
    if (status == 0 && caller->eventType == TEC_EVENT_DISPLAY && failed)
        TMTECModuleSendRequest(init, caller->identifier.c_str(), nullptr, 0, instance->outputType,
                               instance->outputPath.c_str(), -1, -1);
    // The receiver of the reply owns the file now.
    if (status == 0) instance->outputPath.clear();
    return status;
}

// A ping is a request event without an input file, known by its selector. It repeats the caller's
// request number, which ties it to the request still running. TMIdle calls this once the ping
// interval has passed.
int16_t TMTECModuleSendPing(TMInstanceRecord *instance) {
    TMCallerRecord *caller = caller_of(instance);
    if (!caller) return PWS_BAD_ARGS(PWS_FN_TMTECModuleSendPing);
    TECEventRecord *record = nullptr;
    if (TECCreateEventRecord(theGlobalSystem, &record) != 0) return PWS_PASSED_UP(PWS_FN_TMTECModuleSendPing, -1);
    record->type = TEC_EVENT_REQUEST;
    record->requestNumber = caller->requestNumber;
    record->u.request.deleteInput = -1;
    record->u.request.selector = cp_strdup(kPingSelector);
    int16_t status = 0;
    if (!record->u.request.selector)
        status = PWS_NO_MEMORY(PWS_FN_TMTECModuleSendPing);
    else if (TECSendEvent(theGlobalSystem, caller->identifier.c_str(), record) != 0)
        status = PWS_PASSED_UP(PWS_FN_TMTECModuleSendPing, -1);
    TECFreeEventRecord(theGlobalSystem, &record);
    return status;
}

// Builds the form that TMSendRequest takes apart again: "application:tessform" has its colon at
// 11, and what follows is the identifier. The text is a fresh copy that the caller must free.
int16_t application_url(const std::string &name, char **url, uint32_t id) {
    if (!url) return PWS_BAD_ARGS(id);
    *url = cp_strdup(("application:" + name).c_str());
    return *url ? 0 : PWS_NO_MEMORY(id);
}

int16_t TMTECModuleGetCallerURL(TMInstanceRecord *instance, char **url) {
    if (!instance || !caller_of(instance)) return PWS_BAD_ARGS(PWS_FN_TMTECModuleGetCallerURL);
    return application_url(caller_of(instance)->identifier, url, PWS_FN_TMTECModuleGetCallerURL);
}

int16_t TMTECModuleURLToSelf(TMInstanceRecord *instance, char **url) {
    if (!instance || !instance->init) return PWS_BAD_ARGS(PWS_FN_TMTECModuleURLToSelf);
    // An argument list may be empty, in which case the URL is the bare "application:".
    const char *name = instance->init->argc > 0 ? instance->init->argv[0] : "";
    return application_url(name ? name : "", url, PWS_FN_TMTECModuleURLToSelf);
}

int16_t TMTECModuleOEDetection(TMInitRecord *) {
    // 50 beside an installed viewer or client (this program's folder or the one above).
    std::string folder = tm_program_folder();
    for (const std::string &dir : {folder, parent_of(folder)}) {
        // An empty folder is skipped because appending "/tessform" to it would look in the root
        // folder.
        if (dir.empty()) continue;
        for (const char *program : {"/tessform", "/tess_cli"})
            if (TUPathExists((dir + program).c_str()) == 0) return 50;
    }
    return 1;
}

int16_t TMTecModuleLaunchInfo(TMInstanceRecord *) { return PWS_UNIMPLEMENTED(PWS_FN_TMTecModuleLaunchInfo); }

// Fills the new instance from the event's fields.
int16_t copy_event(TMInstanceRecord *instance, TECEventRecord *event) {
    // Null texts become empty strings, which loses the difference between missing and empty;
    // hasSelector keeps it for the selector.
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    // The old type is freed before the copy is made. Without memory inputType stays null and the
    // error ends the event.
    auto set_type = [&](const char *t) {
        cp_free(instance->inputType);
        instance->inputType = cp_strdup(t);
        return instance->inputType ? 0 : PWS_NO_MEMORY(PWS_FN_TMTECModuleHandleEvent);
    };
    instance->callerConfig = text(event->configFile);
    switch (event->type) {
    case TEC_EVENT_REQUEST: {
        instance->inputPath = text(event->u.request.inputFile);
        instance->deleteInput = event->u.request.deleteInput;
        instance->hasSelector = event->u.request.selector != nullptr;
        instance->selector = text(event->u.request.selector);
        instance->requestText1 = text(event->u.request.auxText1);
        instance->requestText2 = text(event->u.request.auxText2);
        instance->requestValue = event->u.request.auxFlag;
        instance->requestParameters = text(event->u.request.serviceType);
        if (!instance->requestParameters.empty()) {
            char *service = TUMIMEGetParam(instance->requestParameters.c_str(), "service");
            instance->service = text(service);
            cp_free(service);
        }
        // A clock other than 0 is what makes TMIdle send pings; the other event types do not start
        // it here.
        instance->pingClock = TMNow();  // the caller is pinged while the request runs
        const char *type = event->u.request.inputType;
        return set_type(type && *type ? type : "application/zyr_form");
    }
    case TEC_EVENT_REPLY:
        instance->inputPath = text(event->u.reply.resultFile);
        instance->deleteInput = event->u.reply.deleteResult;
        return 0;
    case TEC_EVENT_DISPLAY:
        instance->inputPath = text(event->u.display.displayFile);
        instance->deleteInput = event->u.display.deleteDisplay;
        // Without a type in the event the instance keeps the one it was created with.
        return event->u.display.displayType ? set_type(event->u.display.displayType) : 0;
    // A shutdown event ends up here: nothing but its configuration file is taken over.
    default:
        return 0;
    }
}

// Takes over the event and frees it on each path past the argument check. An event becomes an
// instance, its input is opened, the temporary space is set up, and the type then decides which
// entry point runs. An instance still pending afterwards stays in init->instances for TMIdle;
// otherwise it is freed here.
int16_t TMTECModuleHandleEvent(TMInitRecord *init, TECEventRecord *event) {
    if (!init || !event) return PWS_BAD_ARGS(PWS_FN_TMTECModuleHandleEvent);
    int16_t type = event->type;
    // The clock restarts before the type is looked at, so even an event that is then dropped, such
    // as the answer to a ping, puts off the idle time-out.
    init->idleClock = TMNow();
    // The range covers types 2 to 5. Answers of type 6 lie outside it and are dropped without an
    // error.
    if (type < TEC_EVENT_SHUTDOWN || type > TEC_EVENT_DISPLAY) {
        TECFreeEventRecord(theGlobalSystem, &event);
        return 0;
    }
    TMInstanceRecord *instance = nullptr;
    int16_t status = TMCreateInstanceRecord(init, &instance, -1);
    TMCallerRecord *caller = status == 0 ? new (std::nothrow) TMCallerRecord : nullptr;
    if (status == 0 && !caller) status = PWS_NO_MEMORY(PWS_FN_TMTECModuleHandleEvent);
    if (status == 0) {
        // The string assignments can throw when memory runs out; the exception is turned into a
        // status here, so that the event is still freed below.
        try {
            caller->eventType = type;
            caller->window = event->senderWindow;
            // Who sent the request is what the channel's credentials say; a sender
            // already gone leaves it 0.
            uint32_t pid = 0;
            if (TECGetWindowProcessId(theGlobalSystem, event->senderWindow, &pid) == 0) instance->callerPid = pid;
            caller->identifier = event->senderId ? event->senderId : "";
            caller->requestNumber = event->requestNumber;
            instance->callerRecord = caller;
            status = copy_event(instance, event);
        } catch (...) {
            status = PWS_NO_MEMORY(PWS_FN_TMTECModuleHandleEvent);
        }
    } else {
        PWS_PASSED_UP(PWS_FN_TMTECModuleHandleEvent, status);
    }
    // All that is needed was copied by now. Past this line event must not be used, which is why
    // the type was saved at the start.
    TECFreeEventRecord(theGlobalSystem, &event);
    if (status == 0 && !instance->inputPath.empty()) {
        instance->inputPool = DPOpenFile(instance->inputPath.c_str(), "rb");
        if (!instance->inputPool) {
            TE_REPORTF(TE_OSERROR, errno, PWS_FN_TMTECModuleHandleEvent, TE_MSG_NO_MESSAGE, "%s: %s",
                       instance->inputPath.c_str(), std::strerror(errno ? errno : ENOENT));
            status = -1;
        }
    }
    // This comes before the output file is made and the module runs, because it can change the
    // temporary folder for the whole process.
    if (status == 0 && TMTECModuleSetUpTempSpace(init, instance) != 0)
        status = PWS_PASSED_UP(PWS_FN_TMTECModuleHandleEvent, -1);
    if (status != 0) {
        TMFreeInstanceRecord(init, &instance);
        return status;
    }

    switch (type) {
    case TEC_EVENT_REQUEST:
        // The order matters: the pool is opened only after outputPath has been given a name.
        if (tm_new_temp_path("tmp", &instance->outputPath, PWS_FN_TMTECModuleHandleEvent) != 0 ||
            !(instance->outputPool = DPOpenFile(instance->outputPath.c_str(), "wb"))) {
            status = PWS_PASSED_UP(PWS_FN_TMTECModuleHandleEvent, -1);
        } else {
            status = TMCallEntryPointToStart(init, instance);
            if (status != 0) PWS_PASSED_UP(PWS_FN_TMTECModuleHandleEvent, status);
        }
        // A request that ran to its end was answered and shut down in TMCallEntryPointToStart, so
        // only the record is left to free. With pending at -1 it must live on, since TMIdle will
        // answer it later.
        if (status != 0 || instance->pending == 0) TMFreeInstanceRecord(init, &instance);
        break;
    case TEC_EVENT_SHUTDOWN:
        // Without a handler the stop is granted. A handler refuses it by returning 0; any other
        // result starts the stop, and the idle pass is asked for so that the loop notices.
        if (!init->requestedShutdown || init->requestedShutdown(instance) != 0) {
            TMSetAppState(TMAppStopping);
            TUNeedIdle();
        }
        TMShutdownInstance(instance, 0);
        TMFreeInstanceRecord(init, &instance);
        break;
    case TEC_EVENT_REPLY:
        // Here a missing handler changes nothing, unlike with the shutdown event, and only a
        // result other than 0 stops the program.
        if (init->globalResponse && init->globalResponse(instance, instance->inputPool) != 0) {
            TMSetAppState(TMAppStopping);
            TUNeedIdle();
        }
        TMShutdownInstance(instance, 0);
        TMFreeInstanceRecord(init, &instance);
        break;
    case TEC_EVENT_DISPLAY: {
        // The instance has to be active while the display handler runs, and each successful
        // activation is paired with the deactivation below.
        if ((status = TMActivateInstance(instance)) != 0) {
            PWS_PASSED_UP(PWS_FN_TMTECModuleHandleEvent, status);
            TMFreeInstanceRecord(init, &instance);
            break;
        }
        if (init->globalDisplay) {
            // A display yields no output, so the handler gets null for the pool and for the type.
            int16_t result = init->globalDisplay(instance, instance->inputPool, instance->inputType, nullptr, nullptr);
            // A failure ends the waiting at once, even if the handler had left the instance
            // pending, so the caller gets its answer now.
            if (result != 0 || TEIsErrorBySystem(instance->errorSystem) == 0) instance->pending = 0;
        }
        status = TMDeactivateInstance(instance);
        if (status == 0 && instance->pending == -1) break;  // the idle pass completes it
        if (status == 0) status = TMSendResponse(init, instance);
        if (status != 0) {
            PWS_PASSED_UP(PWS_FN_TMTECModuleHandleEvent, status);
            TMShutdownInstance(instance, status);
        } else {
            // The errors are cleared only after the response, which reads them to choose between
            // the status values 0 and -1.
            TEClearErrorBySystem(instance->errorSystem);
            TMShutdownInstance(instance, 0);
        }
        TMFreeInstanceRecord(init, &instance);
        break;
    }
    }
    // Set again so that the time the module spent does not count as idle: an event taken at 100
    // that runs for 40 starts the idle time-out at 140.
    init->idleClock = TMNow();
    return status;
}

}  // namespace

// The entries are matched to the record's fields by position, so a function in the wrong place may
// still compile where the signatures agree. The framework reaches the functions above through this
// table; TMSendResponse, for one, calls TMTECModuleSendReponse as sendResponse.
const TMEnvironmentRecord TMTECEnvironment = {
    TMEnvironmentNoOp,          TMTECModuleShutdownCode, TMTECModuleSetUpTempSpace, TMTECModuleHandleError,
    nullptr,                    TMTECModuleGetCallerPath, TMTECModuleFreeInstanceRecord, TMTECModuleSendReponse,
    TMTECModuleSendPing,        TMTECModuleSendRequest,  TMTECModuleGetCallerURL,   TMTECModuleURLToSelf,
    TMTECModuleOEDetection,     TMTecModuleLaunchInfo,   TMTECModuleHandleEvent,
};
