/*
 * ta_display.cpp - the start-up before the toolkit and the headless services (see
 * ta_display.h).
 *
 * The private X server picks its own free display number (-displayfd) and writes it
 * once it accepts connections, so the program waits for that line, never for a time.
 * It is started here, or, when the program was run through its launcher, taken from
 * the launcher, which started it while the program loaded (ta_xserver_launch.h).  At
 * the end it is told to go and not waited for: nothing of the program depends on its
 * last moments, and its folder is the program's to remove.
 */
#include "tessform/app/ta_display.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pw_base.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_registry.h"
#include "ta_ids.h"

namespace tessform {

namespace {

// Longest the server may take to come up before the start counts as failed.
constexpr int kServerStartDeadlineMs = 60000;

bool is_set(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

void say(const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void end_at_exit() { EndPrivateDisplay(); }

}  // namespace

bool TPrivateXServer::TakeHandoff() {
    Stop();
    return TakeXServerHandoff(&launch_);
}

bool TPrivateXServer::Start(std::string *error) {
    if (launch_.readyFd >= 0) return WaitReady(error);
    const int failed = LaunchXServer(&launch_);
    if (failed == kNoXServerProgram) {
        *error = LoadProgramText(PWS_MSG_TA_NO_X_SERVER);
        return false;
    }
    if (failed != 0) {
        *error = FormatProgramText(PWS_MSG_TA_X_SERVER_FAILED, std::strerror(failed));
        return false;
    }
    return WaitReady(error);
}

bool TPrivateXServer::WaitReady(std::string *error) {
    // The server writes its display number once it accepts connections; end of file
    // without it means it gave up.
    std::string line;
    const uint64_t deadline = pw::tick_ms() + kServerStartDeadlineMs;
    while (line.find('\n') == std::string::npos) {
        const uint64_t now = pw::tick_ms();
        if (now >= deadline) break;
        struct pollfd p = {launch_.readyFd, POLLIN, 0};
        const int n = ::poll(&p, 1, int(deadline - now));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buffer[32];
        const ssize_t r = ::read(launch_.readyFd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        line.append(buffer, size_t(r));
    }
    ::close(launch_.readyFd);
    launch_.readyFd = -1;
    const size_t end = line.find('\n');
    const std::string number = end == std::string::npos ? std::string() : line.substr(0, end);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        *error = FormatProgramText(PWS_MSG_TA_X_SERVER_FAILED, "it gave no display number");
        Stop();
        return false;
    }
    display_ = ":" + number;
    return true;
}

void TPrivateXServer::Stop() {
    AbandonXServer(&launch_);
    display_.clear();
}

std::string UsageText() { return LoadProgramText(PWS_MSG_TA_USAGE); }

std::string VersionLine() { return FormatProgramText(PWS_MSG_TA_VERSION_LINE, GetVersionText().c_str()); }

bool AccessibilityBusReachable() {
    if (is_set("AT_SPI_BUS_ADDRESS") || is_set("DBUS_SESSION_BUS_ADDRESS")) return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st;
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool HeadlessPrintMode() { return ProgramRecord().headless; }

void TakeLaunchedXServer() {
    TProgramRecord &record = ProgramRecord();
    auto server = std::make_unique<TPrivateXServer>();
    if (server->TakeHandoff()) record.privateDisplay = std::move(server);
}

void EndPrivateDisplay() {
    TProgramRecord &record = ProgramRecord();
    if (record.privateDisplay) record.privateDisplay->Stop();
    record.headless = false;
}

TEarlyStart EarlyStart(int argc, const char *const *argv, const std::function<void()> &starting) {
    TEarlyStart start;
    bool printMode = false;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            std::fputs(UsageText().c_str(), stdout);
            std::fflush(stdout);
            start.exit = true;
            return start;
        }
        if (arg == "-v" || arg == "--version") {
            std::printf("%s\n", VersionLine().c_str());
            std::fflush(stdout);
            start.exit = true;
            return start;
        }
        if (arg == "-p") printMode = true;
    }
    if (is_set("DISPLAY") || is_set("WAYLAND_DISPLAY")) {
        if (starting) starting();
        return start;
    }
    start.exit = true;
    start.code = kStatusNotDone;
    if (!printMode) {
        say(LoadProgramText(PWS_MSG_TA_DISPLAY_NEEDED));
        return start;
    }
    // No session bus or accessibility bus belongs to the private server.  The display's
    // variables exist from here on and get their values in place once the server is up
    // (adding a variable may move the environment under a thread that reads it).
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
    ::setenv("NO_AT_BRIDGE", "1", 0);
    ::setenv("DISPLAY", "", 1);
    ::setenv("XAUTHORITY", "", 1);
    if (starting) starting();
    std::string error;
    TProgramRecord &record = ProgramRecord();
    if (!record.privateDisplay) record.privateDisplay = std::make_unique<TPrivateXServer>();
    TPrivateXServer &server = *record.privateDisplay;
    if (!server.Start(&error)) {
        say(error);
        return start;
    }
    std::atexit(&end_at_exit);
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("XAUTHORITY", server.AuthFile().c_str(), 1);
    record.headless = true;
    start.exit = false;
    start.code = 0;
    return start;
}

// ---- nobody to answer ----

pwgui::Answer TStderrMessageBox::Show(std::string_view text, std::string_view caption, pwgui::Buttons buttons,
                                      pwgui::Icon) {
    std::fprintf(stderr, "%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
    std::fflush(stderr);
    switch (buttons) {
    case pwgui::Buttons::YesNo:
    case pwgui::Buttons::YesNoCancel:
        return pwgui::Answer::Yes;
    case pwgui::Buttons::RetryCancel:
        return pwgui::Answer::Cancel;
    default:
        return pwgui::Answer::Ok;
    }
}

bool TNoFileDialogs::OpenFile(std::string_view title, std::string_view, std::string_view, std::string *) {
    say(FormatProgramText(PWS_MSG_TA_NO_CHOOSER, std::string(title).c_str()));
    return false;
}

bool TNoFileDialogs::SaveFile(std::string_view title, std::string_view, std::string_view, std::string_view,
                              std::string *) {
    return OpenFile(title, {}, {}, nullptr);
}

bool TNoFileDialogs::ChooseFolder(std::string_view title, std::string_view, std::string *) {
    return OpenFile(title, {}, {}, nullptr);
}

}  // namespace tessform
