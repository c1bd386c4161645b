/*
 * PWSStartup.cpp - brings the core up and takes it down again.
 *
 * A program first asks whether the core serves its interface version, then starts
 * it with PWSQuickInit (which every client does on its first core call) and may
 * name itself with InitPWS.  Start-up runs its steps in a fixed order, because
 * each one leans on those before it (the registry needs the error systems, the
 * pools need the registry ...); when a step fails, the steps already done are
 * undone in reverse order so that the next call starts from a clean process.
 * Shut-down runs when the process ends, or earlier when the program asks.  The
 * stage number tells the rest of the core how far either has come.  The file also
 * holds the debug log writer, which is off unless PAGEWISE_DEBUG_LOG is set.
 */
#include "pws_report.h"
#include "pws_startup.h"
#include "pws_java.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_core_start.h"
#include "pws_stubs.h"
#include "pws_voting.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_file.h"
#include "tu_platform.h"

namespace {


constexpr char kVersionRefused[] = "This DLL only supports the Pagewise API version 4.1.x";
constexpr char kUnknownProgram[] = "UNKNOWN";
constexpr char kIdentifierFactory[] = PWS_IFACE_IdentifierFactory;

std::atomic<int32_t> g_stage{PWS_STAGE_LOADED};

// The temporary-folder text start-up registered, freed again at shut-down.
char *g_tempFolder = nullptr;

void shutdown_at_exit() { tesselShutdown(theGlobalSystem, nullptr); }

// Forget and free the text start-up registered under key, when it is still the one there.
void drop_owned_text(uint32_t key, char *owned) {
    uintptr_t value = 0;
    if (!owned || TGLookUpGlobal(theGlobalSystem, key, &value) != 0 || value != reinterpret_cast<uintptr_t>(owned))
        return;
    TGDeRegisterGlobal(theGlobalSystem, key);
    cp_free(owned);
}

void drop_program_name() {
    uintptr_t value = 0;
    if (TGLookUpGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, &value) != 0 || value == 0) return;
    if (TGDeRegisterGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME) == 0) cp_free(reinterpret_cast<char *>(value));
}

void drop_temp_folder() {
    drop_owned_text(TG_KEY_TEMP_FOLDER, g_tempFolder);
    g_tempFolder = nullptr;
}

int16_t register_program_name() {
    char *name = cp_strdup(kUnknownProgram);
    if (!name) return TE_MSG_OUT_OF_MEMORY;
    int16_t s = TGRegisterGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, reinterpret_cast<uintptr_t>(name));
    if (s != 0) cp_free(name);
    return s;
}

// Global 303: the user's private temporary folder, only when it is a folder that
// exists (or could be made) and no one else can use.
int16_t register_temp_folder() {
    std::string folder = pw::temp_dir();
    if (folder.empty()) return 0;
    struct stat info;
    if (TUStat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    char *text = cp_strdup(folder.c_str());
    if (!text) return TE_MSG_OUT_OF_MEMORY;
    int16_t s = TGRegisterGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, reinterpret_cast<uintptr_t>(text));
    if (s != 0) {
        cp_free(text);
        return s;
    }
    g_tempFolder = text;
    return 0;
}

// Make an object and register it under name at version 1.0; NULL object answers -1.
int16_t register_service(PWSObject *object, const char *name, bool failedRegistrationIsMinusOne) {
    if (!object) return -1;
    int16_t s = PWXRegisterInterface(PWSGetGlobalPWX(), object, name, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_VERSION_1_0, 0, nullptr, 0, nullptr);
    if (s == 0) return 0;
    PWSObject_DeleteObject(object);
    return failedRegistrationIsMinusOne ? -1 : s;
}

int16_t announce_started() {
    PWSObject *registry = PWSGetGlobalPWX();
    PWSObject *event = PWSCreateEvent(registry, nullptr, PWX_EVENT_STARTED);
    if (!event) return -1;
    int16_t s = PWXNotifyListeners(registry, event);
    int16_t d = PWSObject_DeleteObject(event);
    return s != 0 ? s : d;
}

void shut_registry() { PWXShutdown(); }
void shut_voting() { VotingManager_Shutdown(); }
void shut_errors() { TEShutdown(theGlobalSystem); }
void shut_globals() { TGShutdown(); }

// What a start-up has done so far, to be undone when a later step fails; a fixed
// array, so that keeping account never fails itself.
struct Undo {
    void (*steps[8])() = {};
    int count = 0;
    void push_back(void (*step)()) { steps[count++] = step; }
};

// Undo, newest first, what a failed start-up did.
int16_t unwind(Undo &undo, int16_t status) {
    while (undo.count > 0) undo.steps[--undo.count]();
    return status;
}

int16_t start_up(Undo &undo);

}  // namespace

// The library's entry point: when it is loaded it keeps its own instance handle (its load
// address) so that resources of the core can be told from the program's.
__attribute__((constructor)) static void core_loaded() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&PWSQuickInit), &info) != 0 && info.dli_fbase)
        TUSetVEKHInstance(reinterpret_cast<uintptr_t>(info.dli_fbase));
}

int16_t PWSCheckVersion(uint32_t version, char *reply, uint32_t replySize) {
    if (reply && replySize > 0) reply[0] = '\0';
    if (version >= PWS_API_VERSION_MIN && version <= PWS_API_VERSION_MAX) return 0;
    if (reply && replySize > 0) std::snprintf(reply, replySize, "%s", kVersionRefused);
    return -1;
}

int16_t PWSQuickInit(void) {
    if (_TGNotInitialized() == 0) return 0;
    Undo undo;
    try {
        return start_up(undo);
    } catch (...) {
        // Memory failed inside a step: undo the steps done, so that the next call
        // starts again from nothing rather than finding a half-started core.
        return unwind(undo, TE_MSG_OUT_OF_MEMORY);
    }
}

namespace {

int16_t start_up(Undo &undo) {
    g_stage = PWS_STAGE_STARTING;
    _TULoadToolhelp();  // without the process table only the executable lookups fail

    int16_t s = TGInitialize();
    if (s != 0) return s;
    undo.push_back(shut_globals);

    // Once per process: shut-down finds nothing to do when the core is already down.
    static std::once_flag exitHook;
    std::call_once(exitHook, [] { std::atexit(shutdown_at_exit); });

    if ((s = TEInitialize(theGlobalSystem)) != 0) return unwind(undo, s);
    undo.push_back(shut_errors);
    if ((s = register_program_name()) != 0) return unwind(undo, s);
    undo.push_back(drop_program_name);
    if ((s = register_temp_folder()) != 0) return unwind(undo, s);
    undo.push_back(drop_temp_folder);
    if ((s = TGRegisterUserTable(theGlobalSystem, "0-49152", _TULoadStringResource)) != 0) return unwind(undo, s);

    if ((s = PWXInitialize()) != 0) return unwind(undo, s);
    undo.push_back(shut_registry);
    // The data pools register into the registry and go with it.
    if ((s = DPInitialize()) != 0) return unwind(undo, s);
    // Java is optional: a Java support that cannot start is reported, and the system
    // runs without it.
    if (JavaExtensionInit(PWSGetGlobalPWX()) != 0) PWS_PASSED_UP(PWS_FN_PWSQuickInit, -1);
    if ((s = TUIntelByteOrder()) != 0) return unwind(undo, s);

    if ((s = register_service(PWS_PWS_API_CreateObject(), PWS_IFACE_PWS_API, true)) != 0) return unwind(undo, s);
    if ((s = register_service(PWS_IdentifierFactory_CreateObject(), kIdentifierFactory, false)) != 0)
        return unwind(undo, s);
    if ((s = VotingManager_Initialize()) != 0) return unwind(undo, s);
    undo.push_back(shut_voting);
    if ((s = PWS_VotingMember_RegisterClass()) != 0) return unwind(undo, s);
    if ((s = PWS_PrintAdorner_RegisterClass()) != 0) return unwind(undo, s);
    if ((s = PWXInitializeAutoExtensions()) != 0) return unwind(undo, s);
    if ((s = announce_started()) != 0) return unwind(undo, s);
    return 0;
}

}  // namespace

uint32_t PWSGetVEKVersion(void) { return PWS_VEK_VERSION; }

int16_t InitPWS(const char *programName, uintptr_t instance) {
    int16_t s = PWSQuickInit();
    if (s != 0) return s;
    if (!programName) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_InitPWS, TE_MSG_INVALID_PARAMETERS);
        return TE_MSG_INVALID_PARAMETERS;
    }
    if (instance) TUSetHInstance(instance);

    uintptr_t old = 0;
    s = TGLookUpGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, &old);
    if (s != 0 && s != TG_MSG_NO_SUCH_GLOBAL) {
        PWS_REPORT(TE_ERRORINFO, s, PWS_FN_InitPWS, TE_MSG_CALL_FAILED);
        return s;
    }
    char *name = cp_strdup(programName);
    if (!name) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_InitPWS, TE_MSG_OUT_OF_MEMORY);
        return TE_MSG_OUT_OF_MEMORY;
    }
    // The new name takes the key over in one step, so a failure leaves the old name in place.
    s = TGRegisterGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, reinterpret_cast<uintptr_t>(name));
    if (s != 0) {
        cp_free(name);
        PWS_REPORT(TE_ERRORINFO, s, PWS_FN_InitPWS, TE_MSG_CALL_FAILED);
        return s;
    }
    if (old) cp_free(reinterpret_cast<char *>(old));
    g_stage = PWS_STAGE_INITIALISED;
    return 0;
}

int16_t initTessel(const char *programName, uintptr_t instance) { return InitPWS(programName, instance); }

int16_t tesselInitialize(TEHandle, const char *programName, int16_t *status) {
    int16_t s = InitPWS(programName, 0);
    if (status) *status = s;
    return s;
}

int16_t tesselShutdown(TEHandle, int16_t *status) {
    auto answer = [status](int16_t s) {
        if (status) *status = s;
        return s;
    };
    if (_TGNotInitialized() != 0) return answer(0);
    g_stage = PWS_STAGE_SHUTTING_DOWN;
    int16_t s = VotingManager_Shutdown();
    if (s != 0) return answer(s);
    // A registry that does not stop cleanly must not keep the rest of the core up.
    int16_t registry = PWXShutdown();
    if (registry != 0 && status) *status = registry;
    if ((s = TEShutdown(theGlobalSystem)) != 0) return answer(s);
    uintptr_t name = 0;
    if (TGLookUpGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, &name) == 0 && name) {
        if ((s = TGDeRegisterGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME)) != 0) return answer(s);
        cp_free(reinterpret_cast<char *>(name));
    }
    drop_temp_folder();
    if ((s = TGShutdown()) != 0) return answer(s);
    g_stage = PWS_STAGE_DOWN;
    // The core is down; a registry that did not stop cleanly stays visible in *status.
    if (registry == 0 && status) *status = 0;
    return 0;
}

int32_t PWSGetRunningState(void) { return g_stage; }

int16_t PWSSetRunningState(int32_t stage) {
    g_stage = stage;
    return 0;
}

// ---- the debug log ----

namespace {

// <state folder>/<program>.log: the executable's name with its extension, if any,
// replaced by "log"; "debug.log" when the name cannot be found.
std::string debug_log_path() {
    std::string folder = pw::state_dir();
    if (folder.empty()) return "";
    std::string name;
    char *self = nullptr;
    if (TUGetPathOfSelf(&self) == 0 && self) {
        name = self;
        cp_free(self);
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
    }
    if (name.empty()) return folder + "/debug.log";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return folder + "/" + name + ".log";
}

}  // namespace

void ActualVDebugStringf(const char *format, va_list args) {
    const char *enabled = std::getenv("PAGEWISE_DEBUG_LOG");
    if (!enabled || !*enabled || !format) return;
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] { path = debug_log_path(); });
    if (path.empty()) return;

    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    char line[1200];
    int length = std::snprintf(line, sizeof line, "%llu %llu %s\n", static_cast<unsigned long long>(pw::thread_id()),
                               static_cast<unsigned long long>(pw::tick_ms()), text);
    if (length < 0) return;
    if (static_cast<size_t>(length) >= sizeof line) length = sizeof line - 1;
    // Never through a link or a FIFO planted where the log should be, never into a file of another user.
    int fd = -1;
    if (!pw::open_private_log(path, &fd)) return;
    ssize_t written = write(fd, line, static_cast<size_t>(length));
    (void)written;
    close(fd);
}

void DebugStringf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    ActualVDebugStringf(format, args);
    va_end(args);
}

void ActualDebugStringf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    ActualVDebugStringf(format, args);
    va_end(args);
}
