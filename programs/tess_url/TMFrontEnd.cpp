/*
 * TMFrontEnd.cpp - the program around the framework: start-up (identifier, core,
 * event channel, the four environments), the event loop that polls the channel's
 * descriptor and a wake descriptor, the queue of received events, the usage and
 * version texts, quick errors, and starting the viewer on a form file.
 *
 * The loop waits with poll() on the channel and on an eventfd that TMWakeLoop
 * writes, so a worker thread that hands an instance back is served at once; it
 * waits 1 ms when the core asks for an idle pass and at most a second otherwise.
 */
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "pws_ids.h"
#include "pws_startup.h"
#include "pws_report.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tu_file.h"
#include "tu_idle.h"
#include "tu_platform.h"
#include "tu_stream.h"
#include "tu_string.h"

extern char **environ;

namespace {

// SIGTERM and SIGINT ask for an orderly stop (as closing the program's window does):
// the handler only notes it and wakes the loop.  A signal handler reaches nothing but
// these two, so they stay outside the record.
volatile sig_atomic_t g_stopAsked = 0;
int g_stopWake = -1;

void ask_stop(int) {
    g_stopAsked = 1;
    if (g_stopWake >= 0) {
        uint64_t one = 1;
        ssize_t n = ::write(g_stopWake, &one, sizeof one);
        (void)n;
    }
}

// The usage: every way the program is started.
void print_usage_of(const char *name, FILE *to = stdout) {
    std::fprintf(to, "\n%s usage:\n\t%s -v\n\n\t%s -h\n\n\t%s FILE MIME-TYPE\n\n\t%s CGI-DATA-FILE\n\n\t%s\n\n"
                "  -v, --version    print the version and exit\n"
                "  -h, --help       print this usage and exit\n"
                "  --               ends the options: what follows is a file or type\n"
                "  FILE MIME-TYPE   a test run: FILE, of type MIME-TYPE, is handed to the module as one\n"
                "                   request without an address; the result opens in tessform\n"
                "  CGI-DATA-FILE    answer the web server's request that this file describes\n"
                "  (no argument)    wait for the viewer's requests on the event channel; under a web\n"
                "                   server (GATEWAY_INTERFACE set) answer its CGI request\n",
                name, name, name, name, name, name);
    std::fflush(to);
}

void print_version_of(const char *name, const char *version) {
    std::printf("\n%s version: %s\n", name, version ? version : "N/A");
    std::fflush(stdout);
}

void print_usage(TMInitRecord *init) { print_usage_of(init->programName ? init->programName : ""); }

// The first argument that looks like an option and is none of the program's, or none.
// "--" ends the options; "-" alone is an argument.
const char *unknown_option(int argc, char **argv) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string a = argv[i];
        if (a == "--") break;
        if (a.size() < 2 || a[0] != '-') continue;
        if (a == "-v" || a == "-h" || ((a == "--help" || a == "--version") && argc == 2)) continue;
        return argv[i];
    }
    return nullptr;
}

// Arguments that chose no way of serving (no CGI data file, no test run) would leave
// the program waiting on the channel for nothing: the reason is told instead.
void refuse_arguments(TMInitRecord *init) {
    const char *name = init->argv[0] ? init->argv[0] : "";
    const char *file = init->argv[1] ? init->argv[1] : "";
    struct stat info;
    if (init->argc > 3) {
        std::fprintf(stderr, "%s: too many arguments\n", name);
        print_usage_of(name, stderr);
    } else if (::stat(file, &info) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", name, file, std::strerror(errno));
    } else if (init->argc == 2) {
        std::fprintf(stderr, "%s: %s is not a CGI data file (its section [CGI] has no \"CGI Version\")\n", name,
                     file);
    } else {
        std::fprintf(stderr, "%s: %s cannot be read as a request\n", name, file);
    }
    init->exitStatus = 2;
}

// Whether the last failure was the channel's refusal of a name that a live program of
// this user serves.
bool name_served_elsewhere() {
    int32_t type = TE_ERROR, code = 0;
    TERetrieveError(theGlobalSystem, nullptr, &type, &code, nullptr, nullptr, nullptr);
    return code == EADDRINUSE;
}

// Serves the channel under the program's identifier, its process id as window.  When
// another tess_url of this user serves it already, this one is a second instance: it
// takes no events (the first keeps them) and ends at its idle time-out.  Any other
// failure ends the program.
bool take_channel_name(TMInitRecord *init) {
    if (TECSetIdentifier(theGlobalSystem, uintptr_t(::getpid()), init->argv[0]) == 0) {
        init->servesChannel = true;
        return true;
    }
    if (name_served_elsewhere()) {
        TEClearError(theGlobalSystem);
        std::fprintf(stderr,
                     "%s: another %s of this user serves the event channel; this one takes no requests and ends "
                     "when idle.\n",
                     init->argv[0], init->argv[0]);
        return true;
    }
    PWS_PASSED_UP(PWS_FN_TMWinModuleEventLoop, -1);
    char *history = TEDropSourcePlaces(TEGetErrorStack(theGlobalSystem));
    std::fprintf(stderr, "%s", history ? history : "");
    cp_free(history);
    TEClearError(theGlobalSystem);
    init->exitStatus = 1;
    return false;
}

void print_version(TMInitRecord *init) {
    print_version_of(init->programName ? init->programName : "", init->version);
}

// Takes every waiting channel message; the events among them join the queue.  A
// message that cannot be read is the peer's fault, not the service's: the channel
// answers it negatively, its reports go to standard error, and they are cleared so
// that they do not stop the loop as an error of the program's own would.
void receive_channel_messages(TMInitRecord *init) {
    uint32_t message = 0;
    uintptr_t wParam = 0, lParam = 0;
    while (TECNextChannelMessage(theGlobalSystem, &message, &wParam, &lParam) == 0) {
        TECEventRecord *record = nullptr;
        const bool pendingBefore = TEIsError() == 0;
        if (TECReceiveEvent(theGlobalSystem, message, wParam, lParam, &record) != 0 || !record) {
            if (!pendingBefore && TEIsError() == 0) {
                tm_show_error_history(init, "A message from the event channel could not be read and was dropped.");
                TEClearError(theGlobalSystem);
            }
            continue;
        }
        std::lock_guard<std::mutex> hold(init->queueLock);
        try {
            init->queue.push_back(TMQueuedEvent{record, init->channelEnvironment});
        } catch (...) {
            TECFreeEventRecord(theGlobalSystem, &record);  // the queue cannot grow: the event is dropped
            continue;
        }
        TUNeedIdle();
    }
}

// The newest queued event, or none.
bool take_event(TMInitRecord *init, TMQueuedEvent *out) {
    std::lock_guard<std::mutex> hold(init->queueLock);
    if (init->queue.empty()) return false;
    *out = init->queue.back();
    init->queue.pop_back();
    return true;
}

void drop_queue(TMInitRecord *init) {
    std::lock_guard<std::mutex> hold(init->queueLock);
    for (TMQueuedEvent &e : init->queue) TECFreeEventRecord(theGlobalSystem, &e.record);
    init->queue.clear();
}

void wait_for_input(TMInitRecord *init) {
    constexpr int kModuleSources = 62;
    struct pollfd fds[2 + kModuleSources];
    nfds_t count = 0;
    int channel = TECGetChannelDescriptor(theGlobalSystem);
    if (channel >= 0) fds[count++] = {channel, POLLIN, 0};
    int wakeAt = -1;
    if (init->wakeDescriptor >= 0) {
        wakeAt = int(count);
        fds[count++] = {init->wakeDescriptor, POLLIN, 0};
    }
    int timeout = TUIsIdleNeeded() == 0 ? 1 : 1000;
    // The module's own descriptors (its network sockets) end the wait when ready.
    if (init->waitSources) {
        int limit = -1;
        count += nfds_t(init->waitSources(fds + count, kModuleSources, &limit));
        if (limit >= 0 && limit < timeout) timeout = limit;
    }
    if (::poll(fds, count, timeout) > 0 && wakeAt >= 0 && (fds[wakeAt].revents & POLLIN)) {
        uint64_t value;
        ssize_t n = ::read(init->wakeDescriptor, &value, sizeof value);
        (void)n;  // the wake-up itself was the message
    }
}

// The stop path: every open instance is shut down and answered.
int16_t stop_instances(TMInitRecord *init) {
    std::lock_guard<std::mutex> hold(init->instanceListLock);
    while (!init->instances.empty() && TMGetAppState() != TMAppRunning) {
        TMInstanceRecord *instance = init->instances.front();
        TMShutdownInstance(instance, 0);
        const TMEnvironmentRecord &env = init->environments[size_t(instance->environment)];
        if (env.sendResponse) {
            int16_t status = env.sendResponse(init, instance);
            if (status != 0) {
                TMSetAppState(TMAppAborted);
                TUNeedIdle();
                pws_report(__FILE__, __LINE__, TE_FATAL, status, PWS_FN_TMWinModuleEventLoop, TE_MSG_CALL_FAILED,
                           status);
                return status;
            }
        }
        if (TMFreeInstanceRecord(init, &instance) != 0) {
            PWS_PASSED_UP(PWS_FN_TMWinModuleEventLoop, -1);
            break;
        }
    }
    TMSetAppState(TMAppFinished);
    return 0;
}

}  // namespace

int16_t TMWinModuleEventLoop(TMInitRecord *init) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TMWinModuleEventLoop);
    for (int32_t option; (option = TUGetopt(init->argc, init->argv, "vh")) != -1;) {
        if (option == 'v') {
            print_version(init);
        } else if (option == 'h') {
            print_usage(init);
        } else {
            print_usage_of(init->programName ? init->programName : "", stderr);
            init->exitStatus = 2;
        }
        TMSetAppState(TMAppFinished);
        return 0;
    }
    // The options ended at the first "--", which is no argument of the run: what follows
    // it is, whatever it begins with.
    for (int32_t at = 1; at < init->argc; ++at) {
        if (!init->argv[at] || std::strcmp(init->argv[at], "--") != 0) continue;
        for (int32_t i = at; i < init->argc; ++i) init->argv[i] = init->argv[i + 1];
        --init->argc;
        break;
    }
    TMInstanceRecord *launch = nullptr;
    int16_t index = -1;
    if (TMDetermineOperatingEnvironment(init, &index) == 0 && init->environments[size_t(index)].createInstance) {
        int16_t status = init->environments[size_t(index)].createInstance(init, &launch);
        if (status != 0) return PWS_PASSED_UP(PWS_FN_TMWinModuleEventLoop, status);
        TUNeedIdle();  // the launch instance is served on the first pass, without a wait
    } else {
        // Only the program that waits for events serves the channel's name: a CGI or test
        // run beside it, or any number of them at once, leaves the name alone.
        if (init->argc > 1) refuse_arguments(init);
        if (init->exitStatus != 0 || !take_channel_name(init)) {
            TMSetAppState(TMAppFinished);
            return 0;
        }
    }
    if (TMGetAppState() == TMAppStarting) TMSetAppState(TMAppRunning);

    while (TMGetAppState() != TMAppFinished) {
        wait_for_input(init);
        if (g_stopAsked) {
            g_stopAsked = 0;
            TMStartModuleShutdown(init);
        }
        receive_channel_messages(init);
        if (launch) {
            int16_t status = TMCallEntryPointToStart(init, launch);
            if (status != 0) {
                PWS_PASSED_UP(PWS_FN_TMWinModuleEventLoop, status);
                TMFreeInstanceRecord(init, &launch);
                TMSetAppState(TMAppAborted);
                return status;
            }
            if (launch->pending == 0) TMFreeInstanceRecord(init, &launch);
            launch = nullptr;
        }
        if (TEIsError() == 0) {
            TMDefaultHandleError(init);
            TMSetAppState(TMAppStopping);
            TUNeedIdle();
            continue;
        }
        if (TMGetAppState() == TMAppStopping) {
            int16_t status = stop_instances(init);
            if (status != 0) return status;
        }
        if (TMGetAppState() == TMAppAborted) break;
        TMQueuedEvent event;
        if (TMGetAppState() == TMAppRunning && take_event(init, &event)) {
            const TMEnvironmentRecord &env = init->environments[size_t(event.environment)];
            if (env.handleEvent)
                env.handleEvent(init, event.record);
            else
                TECFreeEventRecord(theGlobalSystem, &event.record);
            if (TEIsError() == 0) TMDefaultHandleError(init);
            TUNeedIdle();
        }
        if (TMGetAppState() == TMAppFinished) break;
        if (TMIdle(init) != 0) {
            PWS_PASSED_UP(PWS_FN_TMWinModuleEventLoop, -1);
            TMDefaultHandleError(init);
            TMSetAppState(TMAppStopping);
            TUNeedIdle();
        }
    }
    drop_queue(init);
    return 0;
}

void TMWinModuleQuickError(TMInitRecord *init, const char *text) {
    if (!init || !text) return;
    std::fprintf(stderr, "An error has occurred: %s\n", text);
}

int16_t TMWinModuleRun(TMInitRecord *init) {
    if (TMRegisterEventLoop(init, TMWinModuleEventLoop) != 0 || TMRegisterQuickError(init, TMWinModuleQuickError) != 0)
        return PWS_PASSED_UP(PWS_FN_TMWinModuleRun, -1);
    return TMRunModule(init);
}

int TMWinModuleMain(int argc, char **argv) {
    // A caller that ignores SIGCHLD (the viewer does) hands that on to the programs it
    // starts: with it ignored the system collects this program's children itself and how
    // they ended is lost, so a browser that failed could never be told.
    ::signal(SIGCHLD, SIG_DFL);
    char *self = nullptr;
    if (TUGetPathOfSelf(&self) != 0 || !self) {
        // Without a core (none found, or its start failed: no stage to ask for) the
        // locator or the core has already said what happened; the path is not it.
        if (PWSGetRunningState() != 0) std::fputs("Unable to get the path to this executable.\n", stderr);
        return 1;
    }
    char *file = TUExtrFileName(self);
    cp_free(self);
    if (!file) {
        std::fputs("Unable to extract the file name from a path\n", stderr);
        return 1;
    }
    std::string identifier(file);
    cp_free(file);
    if (identifier.rfind('.') != std::string::npos) identifier.erase(identifier.rfind('.'));
    // Help and version need neither the core nor a display nor the event channel.
    if (argc == 2 && argv[1]) {
        std::string option = argv[1];
        if (option == "-h" || option == "--help") {
            print_usage_of(identifier.c_str());
            return 0;
        }
        if (option == "-v" || option == "--version") {
            print_version_of(identifier.c_str(), TMModuleVersion());
            return 0;
        }
    }
    if (const char *bad = unknown_option(argc, argv)) {
        std::fprintf(stderr, "%s: unknown option %s\n", identifier.c_str(), bad);
        print_usage_of(identifier.c_str(), stderr);
        return 2;
    }
    if (InitPWS(identifier.c_str(), 0) != 0) {
        std::fputs("Unable to initialize the Tessel Environment\n", stderr);
        return 1;
    }
    // The identifier is argument 0; the rest are the program's arguments as given.
    std::vector<char *> args;
    args.push_back(&identifier[0]);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);

    int result = 0;
    TECInitialize(theGlobalSystem);
    TMInitRecord *init = nullptr;
    int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        PWS_PASSED_UP(PWS_FN_WinMain, -1);
        char *history = TEDropSourcePlaces(TEGetErrorStack(theGlobalSystem));
        std::fprintf(stderr, "%s", history ? history : "");
        cp_free(history);
        result = 1;
    } else if (!(init = TMCreateInitRecord(int32_t(args.size() - 1), args.data()))) {
        result = 1;
    } else {
        init->wakeDescriptor = wake;
        TUSetIdleWakeDescriptor(wake);
        g_stopWake = wake;
        struct sigaction action = {};
        action.sa_handler = ask_stop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        const TMEnvironmentRecord *tables[] = {&TMTECEnvironment, &TMWinCGIEnvironment, &TMCGIEnvironment,
                                               &TMTestEnvironment};
        for (size_t i = 0; i < 4 && result == 0; ++i) {
            int16_t index = -1;
            if (TMRegisterModule(init, i == 0 ? 0 : -1, &index, tables[i]) != 0) result = 1;
            if (i == 0) init->channelEnvironment = index;
        }
        if (result == 0 && TMWinModuleRun(init) != 0) result = 1;
        if (result != 0) PWS_PASSED_UP(PWS_FN_WinMain, -1);
        if (result == 0) result = init->exitStatus;
        TMFreeInitRecord(&init);
    }
    TECShutdown(theGlobalSystem);
    TUSetIdleWakeDescriptor(-1);
    if (wake >= 0) ::close(wake);
    return result;
}

std::string tm_program_folder() {
    char *self = nullptr;
    std::string folder;
    if (TUGetPathOfSelf(&self) == 0 && self) {
        folder = self;
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    cp_free(self);
    return folder;
}

std::string tm_viewer_in(const std::string &folder) {
    if (folder.empty()) return std::string();
    std::string path = folder + "/tessform";
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

int tm_spawn(const std::string &program, const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return rc;
    // The viewer outlives nothing of ours, but its end must be collected, or it stays a
    // zombie as long as this program runs.  A waiter of its own per child: the loop never
    // blocks on it, and no other child's status is taken (others wait for theirs).
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // No thread to be had: the child is still started; its end is left uncollected.
    }
    return 0;
}

int16_t TMShowFormInViewer(const char *path, int16_t keep) {
    if (!path) return 0;
    // Without a display the viewer can show nothing (it only says so and ends): the
    // caller tells where the form is instead.
    const char *display = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) return 3;
    // The viewer lies beside this program, or in the folder above it.
    std::string folder = tm_program_folder();
    std::string viewer = tm_viewer_in(folder);
    if (viewer.empty() && folder.rfind('/') != std::string::npos) viewer = tm_viewer_in(folder.substr(0, folder.rfind('/')));
    if (viewer.empty()) return 3;  // the "file not found" of a failed look-up, plus one
    std::vector<std::string> arguments;
    if (!keep) arguments.push_back("-t");  // the viewer deletes the file once loaded
    arguments.push_back(path);
    int rc = tm_spawn(viewer, arguments);
    return int16_t(rc);
}

bool tm_show_result(const std::string &path) {
    if (TMShowFormInViewer(path.c_str(), 0) == 0) return true;
    std::fprintf(stderr, "%s\nUnable to find a Zyr Tessel display product. The result information can be found at the "
                         "above file.\n", path.c_str());
    std::fflush(stderr);
    return false;
}

void tm_show_error_history(TMInitRecord *, const char *first) {
    // The reader is told what failed; the places stay in the history for a trace.
    char *history = TEDropSourcePlaces(TEGetErrorStack(theGlobalSystem));
    std::fprintf(stderr, "An error has occurred: %s\nThe error information:\n%s", first, history ? history : "");
    cp_free(history);
}

void tm_report_default_errors(TMInitRecord *init, const char *noViewerText) {
    if (TEDisableHandler(theGlobalSystem, init->errorHandlerId) != 0)
        tm_show_error_history(init, "Unable to disable the Tessel Error reporting subsystem. The error "
                                    "information can be found on the next message box.");
    std::string path;
    if (tm_new_temp_path("frm", &path, PWS_FN_TMDefaultHandleError) == 0) {
        if (tm_write_error_file(0, path, PWS_FN_TMDefaultHandleError) != 0) {
            std::remove(path.c_str());
            path.clear();
        }
    }
    // Without a viewer (or where no window may appear) the report goes to standard error.
    if (path.empty() || !noViewerText || TMShowFormInViewer(path.c_str(), 0) != 0)
        tm_show_error_history(init, noViewerText ? noViewerText : path.c_str());
    TEEnableHandler(theGlobalSystem, init->errorHandlerId);
    TEClearError(theGlobalSystem);
}
