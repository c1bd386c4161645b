/*
 * ta_display.cpp - the start-up before the toolkit and the headless services (see
 * ta_display.h).
 *
 * The private X server picks its own free display number (-displayfd) and writes it
 * once it accepts connections, so the program waits for that line, never for a time.
 * Its authority file holds one fresh cookie for any display, in a folder only the user
 * can read.  It is started with fork and exec (an argument vector, no shell) because
 * the child must ask for a signal when the program dies and leave the terminal's
 * process group: a crashed program leaves no server behind, and Ctrl-C reaches the
 * program (which ends in order) rather than the server under it.
 */
#include "tessform/app/ta_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// One authority entry (big-endian lengths): any address and display, the cookie.
std::string auth_entry(const unsigned char cookie[16]) {
    std::string e;
    auto field = [&](const std::string &bytes) {
        e += char((bytes.size() >> 8) & 0xFF);
        e += char(bytes.size() & 0xFF);
        e += bytes;
    };
    e += char(0xFF);  // FamilyWild
    e += char(0xFF);
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(std::string(reinterpret_cast<const char *>(cookie), 16));
    return e;
}

// The user's private folder for runtime files, else the temporary folder.
std::string runtime_base() {
    for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *value = std::getenv(name);
        struct stat st;
        if (value && value[0] == '/' && ::stat(value, &st) == 0 && S_ISDIR(st.st_mode)) return value;
    }
    return "/tmp";
}

void say(const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

void end_at_exit() { EndPrivateDisplay(); }

}  // namespace

std::string FindOnPath(const char *program) {
    const char *path = std::getenv("PATH");
    if (!path || !program || !*program) return std::string();
    std::string all = path;
    size_t at = 0;
    while (at <= all.size()) {
        size_t colon = all.find(':', at);
        if (colon == std::string::npos) colon = all.size();
        const std::string folder = all.substr(at, colon - at);
        at = colon + 1;
        // Nothing is run from the current folder or a folder named relative to it.
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + program;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

bool TPrivateXServer::Start(std::string *error) {
    const std::string program = FindOnPath("Xvfb");
    if (program.empty()) {
        *error = LoadProgramText(PWS_MSG_TA_NO_X_SERVER);
        return false;
    }
    std::string folder = runtime_base() + "/tessform-x-XXXXXX";
    if (!::mkdtemp(&folder[0])) {
        *error = FormatProgramText(PWS_MSG_TA_X_SERVER_FAILED, std::strerror(errno));
        return false;
    }
    folder_ = folder;
    authFile_ = folder_ + "/authority";
    unsigned char cookie[16];
    size_t got = 0;
    while (got < sizeof cookie) {
        const ssize_t n = getrandom(cookie + got, sizeof cookie - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    const int authFd = ::open(authFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = authFd >= 0 && got == sizeof cookie && write_all(authFd, auth_entry(cookie));
    if (authFd >= 0) ::close(authFd);
    if (!written) {
        *error = FormatProgramText(PWS_MSG_TA_X_SERVER_FAILED, std::strerror(errno ? errno : EIO));
        Stop();
        return false;
    }

    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        *error = FormatProgramText(PWS_MSG_TA_X_SERVER_FAILED, std::strerror(errno));
        Stop();
        return false;
    }
    const std::string fdText = std::to_string(ready[1]);
    // Without the OpenGL extension: the program draws without it, and starting the
    // server's software renderer is most of the server's own start.
    std::vector<std::string> args = {program,  "-displayfd", fdText,  "-nolisten",    "tcp",  "-auth", authFile_,
                                     "-screen", "0",         "1280x1024x24", "-dpi", "96",   "-extension", "GLX"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The server ends with the program, and signals of the terminal are not its.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::setsid();
        ::fcntl(ready[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    if (pid < 0) {
        ::close(ready[0]);
        *error = FormatProgramText(PWS_MSG_TA_X_SERVER_FAILED, std::strerror(errno));
        Stop();
        return false;
    }
    pid_ = pid;
    // The server writes its display number once it accepts connections; end of file
    // without it means it gave up.
    std::string line;
    const uint64_t deadline = pw::tick_ms() + kServerStartDeadlineMs;
    while (line.find('\n') == std::string::npos) {
        const uint64_t now = pw::tick_ms();
        if (now >= deadline) break;
        struct pollfd p = {ready[0], POLLIN, 0};
        const int n = ::poll(&p, 1, int(deadline - now));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buffer[32];
        const ssize_t r = ::read(ready[0], buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        line.append(buffer, size_t(r));
    }
    ::close(ready[0]);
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
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Reaped here unless children are ignored (then the system reaps it).
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (!authFile_.empty()) ::unlink(authFile_.c_str());
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    authFile_.clear();
    folder_.clear();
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
    start.code = 1;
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
