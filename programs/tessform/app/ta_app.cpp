/*
 * ta_app.cpp - the viewer program without windows: the command line, start-up of
 * the settings and the control panel, the loop's pass and idle work, and the quit
 * message.  Opening forms, messages and file-name checks are in ta_open.cpp.
 */
#include "tessform/app/ta_app.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pws_resources.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_object.h"
#include "pwx_registry.h"
#include "tess_glbl.h"
#include "cp_mem.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/ta_control_panel.h"
#include "tessform/app/ta_registry.h"
#include "ta_ids.h"

extern "C" const PWSModuleResources pws_program_resources;

namespace tessform {

namespace {
std::string join(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &w : words) {
        if (!line.empty()) line += ' ';
        line += w;
    }
    return line;
}
}  // namespace

volatile sig_atomic_t g_quitAsked = 0;

TTesselFormApp *TheApp() { return ProgramRecord().app; }

namespace {

// The program's data blob that holds its error form (resources.tbl).
constexpr uintptr_t kErrorFormResource = 1063;

// The program's texts for the core's string lookup.
int16_t look_up_program_string(TGRegistry *, uint32_t id, char **text) {
    if (!text) return -1;
    *text = nullptr;
    const std::string found = LoadProgramText(id);
    if (found.empty()) return -1;
    *text = cp_strdup(found.c_str());
    return *text ? 0 : -1;
}

// The core's error handler.  A failure comes as several records (where it was found,
// then every caller on the way back), each a line with its source place: one box per
// line would be a wall of trace.  While no form is on screen the records are gathered
// and the loop's next pass shows one box with what the user needs; afterwards the
// error history becomes an error form where the program shows one.
void show_core_error(TEHandle, int32_t, const char *text) {
    TTesselFormApp *app = TheApp();
    if (!app) {
        // Before the window system is up (or after it is gone): standard error, where the
        // reader is told what failed, not where in our sources.
        std::string shown = text ? text : "";
        TEDropSourcePlaces(shown.data());
        if (shown[0]) std::fprintf(stderr, "%s\n", shown.c_str());
        return;
    }
    if (!app->errorFormsActive) app->coreErrorWaiting = true;
}

}  // namespace

int TTesselFormApp::RegisterProgramTexts() {
    return TGRegisterUserTable(theGlobalSystem, "0-100000", look_up_program_string) == 0 ? 0 : -1;
}

int TTesselFormApp::StartCore() {
    const std::string title = GetProductTitle();
    if (InitPWS(title.c_str(), 0) != 0 || TECInitialize(theGlobalSystem) != 0 || RegisterProgramTexts() != 0 ||
        TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, show_core_error,
                               TE_FILTER_ALL_BUT_DEBUG, 0, 0, 0, nullptr) != 0 ||
        TGRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_RESOURCE, kErrorFormResource) != 0)
        return -1;
    // The compute package "viewer", when the viewer window brought one.
    if (ViewerPackageInit init = GetViewerPackageInit()) {
        PWSObject *extension = PWSObject_AllocateObject(PWS_IFACE_Extension, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
        if (!extension) return -1;
        if (Extension_SetObjectProc(extension, reinterpret_cast<PWSProc>(init), PWS_FN_ExtensionInit) != 0 ||
            ExtensionInit(extension, PWSGetGlobalPWX()) != 0) {
            PWSObject_DeleteObject(extension);
            return -1;
        }
    }
    return 0;
}

// ---- texts ----

std::string LoadProgramText(uint32_t id) {
    const PWSTextResource *texts = pws_program_resources.texts;
    size_t lo = 0, hi = pws_program_resources.textCount;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (texts[mid].number == id) return texts[mid].text ? texts[mid].text : "";
        if (texts[mid].number < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return std::string();
}

std::string FormatProgramText(uint32_t id, ...) {
    const std::string format = LoadProgramText(id);
    va_list args;
    va_start(args, id);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format.c_str(), args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(&out[0], out.size(), format.c_str(), again);
        out.resize(size_t(n));
    }
    va_end(again);
    return out;
}

// ---- the command line ----

std::string GetFormFileArgument(const std::string &commandLine) {
    size_t at = 0;
    // Leading options (and blanks): each time continue after the next blank.
    while (at < commandLine.size() && (commandLine[at] == '-' || commandLine[at] == ' ')) {
        const size_t blank = commandLine.find(' ', at);
        if (blank == std::string::npos) return std::string();
        at = blank + 1;
    }
    std::string text = commandLine.substr(at);
    // Trailing options and blanks go; a last blank followed by anything else ends the cut.
    for (;;) {
        const size_t blank = text.rfind(' ');
        if (blank == std::string::npos) break;
        if (blank + 1 == text.size() || text[blank + 1] == '-')
            text.erase(blank);
        else
            break;
    }
    return text;
}

TCommandLine ParseCommandLine(int argc, const char *const *argv, const std::string &cwd) {
    TCommandLine line;
    std::vector<std::string> words;
    std::string afterDashes;
    bool dashes = false, other = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (dashes) {
            afterDashes += (afterDashes.empty() ? "" : " ") + arg;
            continue;
        }
        if (arg == "--") {
            dashes = true;
            continue;
        }
        words.push_back(arg);
        if (arg == "-t")
            line.deleteFormAfterLoading = true;
        else if (arg == "-p")
            line.printMode = true;
        else if (arg == "-Embedding")
            line.embedding = true;
        else if (strcasecmp(arg.c_str(), "-R-") == 0)
            line.resident = true;
        else
            other = true;
    }
    // Each argument is one word, blanks and all: leading and trailing words that begin
    // with '-' are options, the words between them the form's name (a name that holds
    // " -" stays whole).
    std::string file;
    if (dashes) {
        file = afterDashes;
    } else if (other) {
        size_t first = 0, end = words.size();
        while (first < end && (words[first].empty() || words[first][0] == '-')) ++first;
        while (end > first && (words[end - 1].empty() || words[end - 1][0] == '-')) --end;
        file = join(std::vector<std::string>(words.begin() + long(first), words.begin() + long(end)));
    }
    // A relative path is made absolute at once, so nothing later can change what it names.
    if (!file.empty() && file[0] != '/') file = cwd + (cwd.empty() || cwd.back() == '/' ? "" : "/") + file;
    if (line.embedding)
        line.embedFile = file;
    else
        line.form = file;
    return line;
}

void AddDefaultExtension(std::string &buffer, size_t size, const std::string &sample) {
    const size_t dot = sample.rfind('.');
    const std::string extension = dot == std::string::npos ? sample : sample.substr(dot + 1);
    if (buffer.size() + extension.size() + 2 > size) return;
    const size_t slash = buffer.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? buffer : buffer.substr(slash + 1);
    if (last.find('.') != std::string::npos) return;
    buffer += '.';
    buffer += extension;
}

// ---- the program ----

TTesselFormApp::TTesselFormApp(pwgui::Services services, TAppHost *host) : services_(services), host_(host) {
    ProgramRecord().app = this;
    SetViewerProgram(this);
    SetActionList(&actions_);
    eventClientName = "TF" + std::to_string(unsigned(::getpid()));
    productTitle = GetProductTitle();
    currentTime = int32_t(NowSeconds());
}

TTesselFormApp::~TTesselFormApp() {
    panel_.reset();
    SetActionList(nullptr);
    if (AppConfig() == config_.get()) SetAppConfig(nullptr);
    if (ViewerProgram() == this) SetViewerProgram(nullptr);
    if (ProgramRecord().app == this) ProgramRecord().app = nullptr;
}

int TTesselFormApp::TakeDelayTraceDescriptor() {
    const char *text = std::getenv("PAGEWISE_DELAY_TRACE_FD");
    if (!text) return -1;
    char *end = nullptr;
    const long number = std::strtol(text, &end, 10);
    const bool named = end != text && *end == '\0' && number > 2 && number < INT_MAX;
    unsetenv("PAGEWISE_DELAY_TRACE_FD");
    struct stat st;
    // Only a pipe: a number that names some other descriptor of the process (a file, a
    // socket) is not written into.
    if (!named || fstat(int(number), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
    // Written without waiting: a pipe nobody reads must not stop the program.  The pipe
    // is opened again for that, so that the flag stays this process's own (the
    // descriptor it was given shares its state with whoever gave it); where that cannot
    // be, the given descriptor itself is made non-blocking.
    const std::string again = "/proc/self/fd/" + std::to_string(number);
    const int own = open(again.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat ownSt;
    if (own >= 0 && fstat(own, &ownSt) == 0 && ownSt.st_dev == st.st_dev && ownSt.st_ino == st.st_ino) {
        close(int(number));
        return own;
    }
    if (own >= 0) close(own);
    const int flags = fcntl(int(number), F_GETFL);
    if (flags < 0 || fcntl(int(number), F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    if (fcntl(int(number), F_SETFD, FD_CLOEXEC) != 0) return -1;
    return int(number);
}

void TTesselFormApp::TraceDelay(const char *mark, int64_t ms, const std::string &action) {
    if (delayTraceFd < 0) return;
    std::string line = std::string(mark) + " " + std::to_string(ms);
    if (!action.empty()) line += " " + action;
    line += "\n";
    // One write per line: lines shorter than a pipe's atomic size never interleave, and
    // a line that does not fit (the reader is behind) is dropped whole.  A reader that
    // is gone ends nothing but the trace: the pipe's signal is held back for the write
    // and taken off again.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const ssize_t n = ::write(delayTraceFd, line.data(), line.size());
    if (n < 0 && errno == EPIPE) {
        const struct timespec now = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

int64_t TTesselFormApp::NowSeconds() {
    return services_.clock ? services_.clock->NowMs() / 1000 : int64_t(time(nullptr));
}

pwgui::Answer TTesselFormApp::Box(const std::string &text, const std::string &caption, pwgui::Buttons buttons,
                                  pwgui::Icon icon) {
    if (!services_.messageBox) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return buttons == pwgui::Buttons::YesNo || buttons == pwgui::Buttons::YesNoCancel ? pwgui::Answer::Yes
                                                                                          : pwgui::Answer::Ok;
    }
    return services_.messageBox->Show(text, caption, buttons, icon);
}

void TTesselFormApp::SetCommandLine(const TCommandLine &line, const std::string &programPath_) {
    options = line;
    programPath = programPath_;
    const size_t slash = programPath.rfind('/');
    programFolder = slash == std::string::npos ? std::string() : programPath.substr(0, slash);
    printMode = line.printMode;
    embedded = line.embedding;
    if (line.resident) {
        eventClientName = LoadProgramText(PWS_MSG_TA_EVENT_CLIENT_NAME);
        if (eventClientName.empty()) eventClientName = "TESSFORM";
    }
}

bool TTesselFormApp::InitMainWindow() {
    config_ = std::make_unique<TAppConfig>();
    SetAppConfig(config_.get());
    cursor_ = std::make_unique<TClientCursor>([this](CursorKind kind) {
        if (host_) host_->SetCursor(kind);
    });
    prefsFilePath = config_->PrefsFilePath();
    const size_t slash = prefsFilePath.rfind('/');
    prefsFolder = slash == std::string::npos ? std::string() : prefsFilePath.substr(0, slash);
    config_->Read(prefsFilePath);
    config_->Apply();
    panel_ = std::make_unique<TControlPanelWindow>(*this);
    if (config_->UpgradePrefsForm(prefsFilePath) == 0) panel_->BeginShutdown();
    return true;
}

void TTesselFormApp::InitInstance() {
    if (embedded) {
        documentOpened = 2;
        if (!options.embedFile.empty()) TOleParent::LoadDocument(options.embedFile, queuedForms);
        return;
    }
    std::string file = options.form;
    if (file.empty()) file = ChooseFormFile();
    if (file.empty()) {
        panel_->BeginShutdown();
        return;
    }
    const int32_t flags = options.deleteFormAfterLoading ? (kOpenInProcess | kOpenDeleteFile) : kOpenInProcess;
    if (OpenForm(file.c_str(), nullptr, flags) != 0) {
        commandLineFormFailed = true;
        panel_->BeginShutdown();
    }
    options.form.clear();
    documentOpened = 2;
}

void TTesselFormApp::ReceiveChannelMessages() {
    if (!panel_) return;
    uint32_t message = 0;
    uintptr_t wParam = 0, lParam = 0;
    while (TECNextChannelMessage(theGlobalSystem, &message, &wParam, &lParam) == 0)
        panel_->ChannelMessage(message, wParam, lParam);
}

std::string ShownRecordText(const std::string &messageText, const std::string &recordText,
                            const std::string &formFile) {
    if (recordText.rfind("File=", 0) != 0) return messageText.empty() ? recordText : messageText;
    // A reader's record: where in the form (or, with a function named, where in the
    // reader's own sources, which is nobody's business but ours) and why.
    const size_t errorAt = recordText.find("Error=");
    const std::string why = errorAt == std::string::npos ? std::string() : recordText.substr(errorAt + 6);
    const size_t lineEnd = recordText.find('\n');
    const std::string head = recordText.substr(0, lineEnd);
    std::string reason = messageText;
    if (!why.empty()) reason += (reason.empty() ? "" : ": ") + why;
    if (head.find(", Function=") != std::string::npos) return why.empty() ? messageText : why;
    auto number_after = [&head](const char *key) {
        const size_t at = head.find(key);
        return at == std::string::npos ? -1L : std::strtol(head.c_str() + at + std::strlen(key), nullptr, 10);
    };
    const long line = number_after("Line="), column = number_after("Col=");
    // The record's own name of the text: the file, or the kind of pool read.
    std::string named = head.substr(5, head.find_first_of(" ,", 5) == std::string::npos
                                           ? std::string::npos
                                           : head.find_first_of(" ,", 5) - 5);
    if (named == "Memory" || named == "MEMORY" || named == "UNKNOWN" || named == "ERROR") named.clear();
    std::string place = formFile.empty() ? named : formFile;
    if (line > 0) place += std::string(place.empty() ? "" : ", ") + "line " + std::to_string(line);
    // The XML reader counts columns from 0.
    if (column >= 0) place += std::string(place.empty() ? "" : ", ") + "column " + std::to_string(column + 1);
    return place.empty() ? reason : place + ": " + reason;
}

std::string TTesselFormApp::CoreErrorText(const std::string &formFile) {
    // The most severe kind first; within a kind the record found last.  A passed-up
    // record ("Internal function call failed.") tells the user nothing.
    for (int32_t kind : {TE_FATAL, TE_ERROR, TE_OSERROR, TE_SECURITY, TE_WARNING}) {
        int32_t type = kind, code = 0;
        uint32_t location = 0, message = 0;
        char *extra = nullptr;
        TERetrieveErrorBySystem(0, nullptr, &type, &code, &location, &message, &extra, nullptr, nullptr);
        std::string text;
        if (type == kind && message != TE_MSG_CALL_FAILED) {
            std::string looked;
            if (message != TE_MSG_NO_MESSAGE) {
                char *found = nullptr;
                if (TGLookUpString(theGlobalSystem, message, &found) == 0 && found) looked = found;
                cp_free(found);
                if (kind == TE_OSERROR && code != 0 && code != -1)
                    looked += (looked.empty() ? "" : " ") + std::string(std::strerror(code));
            }
            const std::string own = extra ? extra : "";
            // A record with a message of its own shows the message, unless the record's
            // text is a reader's place, which is told with it.
            text = message == TE_MSG_NO_MESSAGE || own.rfind("File=", 0) == 0
                       ? ShownRecordText(looked, own, formFile)
                       : looked;
        }
        cp_free(extra);
        if (!text.empty()) return text;
    }
    return std::string();
}

void TTesselFormApp::TakeWaitingCoreError() {
    if (!coreErrorWaiting) return;
    coreErrorWaiting = false;
    if (TEIsError() != 0) return;  // a message since then told the user (and cleared it)
    std::string text = CoreErrorText();
    TEClearError(theGlobalSystem);
    if (!text.empty()) coreErrorText_ = std::move(text);
}

void TTesselFormApp::ShowWaitingCoreError() {
    // A box runs a modal loop in which the loop's pass comes again.
    if (showingCoreError_) return;
    TakeWaitingCoreError();
    if (coreErrorText_.empty()) return;
    std::string text;
    text.swap(coreErrorText_);
    showingCoreError_ = true;
    Box(text, LoadProgramText(PWS_MSG_TA_ERROR), pwgui::Buttons::Ok, pwgui::Icon::Error);
    showingCoreError_ = false;
}

void TTesselFormApp::LoopPass(bool timedOut) {
    loopRunning = true;
    ShowWaitingCoreError();
    if (timedOut && panel_) panel_->PollViewers(0);
    ReceiveChannelMessages();
    if (panel_) panel_->RunPostedSteps();
    if (quitPosted) QuitMessage();
    IdleAction();
}

bool TTesselFormApp::PassDueNow() {
    if (!panel_ || !loopRunning || shutdownStepRunning || quitPosted) return false;
    if (panel_->Requests().Count() != 0) return false;
    if (shutdownState == kShutdownNone)
        return !embedded && documentOpened >= 2 && panel_->Windows().Count() == 0;
    return shutdownState >= kShutdownBegun && shutdownState <= kShutdownLastClosing;
}

void TTesselFormApp::QuitMessage() {
    quitPosted = false;
    if (shutdownState == kShutdownQuit)
        host_->QuitLoop();
    else if (panel_)
        panel_->BeginShutdown();
}

void TTesselFormApp::BeginShutdown() {
    if (panel_) panel_->BeginShutdown();
}

void TTesselFormApp::ShutdownStep() {
    if (panel_) panel_->ShutdownStep();
}

void TTesselFormApp::IdleAction() {
    assert(shutdownState >= kShutdownNone && shutdownState <= kShutdownAskHardExit);
    ++idleCount;
    if (shutdownState > kShutdownNone && loopRunning && panel_) {
        if (shutdownState >= kShutdownBegun && shutdownState <= kShutdownLastClosing) {
            // A message box of a step runs a modal loop in which this work comes again:
            // the step under way is not started a second time.
            if (!shutdownStepRunning) {
                shutdownStepRunning = true;
                panel_->ShutdownStep();
                shutdownStepRunning = false;
            }
        } else if (shutdownState == kShutdownQuit && ++hardExitCount >= 320) {
            shutdownState = kShutdownAskHardExit;
            hardExitCount = 0;
            if (Box(LoadProgramText(PWS_MSG_TA_HARD_EXIT), LoadProgramText(PWS_MSG_TA_ERROR), pwgui::Buttons::YesNo,
                    pwgui::Icon::Error) == pwgui::Answer::Yes) {
                panel_->FinishPendingClose();
                host_->ExitProcess(-1);
                return;
            }
            shutdownState = kShutdownQuit;
        }
    }
    if (idleCount % 10 == 0) {
        currentTime = int32_t(NowSeconds());
        if (currentTime > lastClockSecond) {
            lastClockSecond = currentTime;
            if (containerPainted && !queuedForms.empty()) OpenQueuedForms();
            if (panel_) panel_->PollViewers(currentTime);
        } else {
            lastClockSecond = currentTime;
        }
        if (cursor_) cursor_->Animate(false);
    }
    // Print mode's viewers take their next step on every pass, not once a second.
    if (printMode && idleCount % 10 != 0 && panel_) panel_->PollViewers(int32_t(NowSeconds()));
    if (!embedded && loopRunning && documentOpened >= 2 && shutdownState == kShutdownNone && panel_ &&
        panel_->Windows().Count() == 0 && panel_->Requests().Count() == 0)
        panel_->BeginShutdown();
    actions_.Tick();
    if (idleCount % 80 == 0 && panel_) panel_->Requests().CheckTimeouts();
}

void TTesselFormApp::OpenQueuedForms() {
    while (!queuedForms.empty()) {
        const std::string bytes = queuedForms.front();
        queuedForms.pop_front();
        PWSObject *form = TOleParent::ReadFormBytes(bytes);
        TTesselViewer *viewer = nullptr;
        if (form) {
            ViewerOpenArgs args;
            args.form = form;
            args.printMode = printMode;
            viewer = host_->CreateViewer(args);
        }
        ReportOpenFailure(viewer, false, 32, 0);
    }
}

TRequestList &TTesselFormApp::Requests() { return panel_->Requests(); }

std::string TTesselFormApp::ViewerCaption(TTesselViewer *viewer) {
    return panel_ ? panel_->GetViewerCaption(viewer) : std::string();
}

TTesselViewer *TTesselFormApp::MostRecentViewer() {
    if (!panel_) return nullptr;
    TTesselViewer *v = panel_->GetMostRecentViewer();
    return v == panel_.get() ? nullptr : v;
}

int TTesselFormApp::RereadPreferences() {
    const int status = config_->Read(prefsFilePath);
    config_->Apply();
    return status;
}

int TTesselFormApp::OpenPreferencesForm() {
    config_->WriteDefaultPrefsForm(prefsFilePath);
    return OpenForm(nullptr, nullptr, kOpenPrefsForm);
}

}  // namespace tessform
