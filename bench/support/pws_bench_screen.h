// What the benchmarks of windowed programs share: an X server of the run's own (Xvfb,
// the size the window tests use), programs started on it with an argument vector and
// folders of the run's own, and the screen read back until a program's pixels are
// there.  A figure is the time from the start of a program to the first reading of the
// screen that shows what was waited for, so a program is measured as a user sees it.
#ifndef PWS_BENCH_SCREEN_H
#define PWS_BENCH_SCREEN_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

extern char **environ;

namespace pwsbench {

// Starts path with args and the run's environment (DISPLAY and the XDG folders
// replaced by extra); standard output to out (or nowhere), standard error nowhere.
inline pid_t start_program(const std::string &path, const std::vector<std::string> &args,
                           const std::vector<std::string> &extra, const std::string &out = "/dev/null") {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string &x : extra) {
            const size_t eq = x.find('=');
            replaced = replaced || std::strncmp(*e, x.c_str(), eq + 1) == 0;
        }
        if (!replaced) env.push_back(*e);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char *> argv, envp;
    for (std::string &a : argvText) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The folders of a user of the run's own (settings, data, state, runtime), made once
// under the run's scratch folder, as "NAME=value" entries for start_program.
inline std::vector<std::string> user_folders(const std::string &root) {
    mkdir(root.c_str(), 0700);
    std::vector<std::string> env;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
        const std::string folder = root + "/" + name;
        mkdir(folder.c_str(), 0700);
        env.push_back(std::string(name) + "=" + folder);
    }
    return env;
}

// Ends a program the way a user's session does (SIGTERM), and for good after 10 s.
inline void end_program(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        const struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Resident bytes of a running program (VmRSS of its status); 0 when not known.
inline double resident_bytes(pid_t pid) {
    std::FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtod(line + 6, nullptr);
    std::fclose(f);
    return kb * 1024.0;
}

// Whether a pixel is the page colour of the viewer benchmarks' forms, (255, 255, 240),
// give or take the rounding of a PDF viewer's colour conversion.
// A page shows when this many pixels have its colour (a good part of the order form,
// whose page is about 36000 pixels of it at 96 dpi, on the screen and on paper alike).
constexpr long kPagePixels = 20000;

// A function object, so a screen reading's loop calls it in line.
inline constexpr auto page_colour = [](uint32_t p) {
    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
    return r >= 253 && g >= 253 && b >= 238 && b <= 242;
};

// An X server of the run's own, 1280x1024 in 24 bits at 96 dpi with a white root, and
// a connection to read its screen.
class PrivateScreen {
public:
    PrivateScreen() {
        int ready[2];
        if (pipe(ready) != 0) return;
        const std::string fd = std::to_string(ready[1]);
        std::vector<std::string> args{"-displayfd", fd, "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten",
                                      "tcp", "-wr"};
        server_ = start_program("Xvfb", args, {});
        close(ready[1]);
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        if (!display_) return;
        const int screen = DefaultScreen(display_);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        if (XShmQueryExtension(display_)) {
            image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen),
                                     ZPixmap, nullptr, &shm_, unsigned(width_), unsigned(height_));
            if (image_) {
                shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(height_), IPC_CREAT | 0600);
                shm_.shmaddr = image_->data = static_cast<char *>(shmat(shm_.shmid, nullptr, 0));
                shm_.readOnly = False;
                XShmAttach(display_, &shm_);
                XSync(display_, False);
                shmctl(shm_.shmid, IPC_RMID, nullptr);
            }
        }
    }
    ~PrivateScreen() {
        if (image_) {
            XShmDetach(display_, &shm_);
            XDestroyImage(image_);
            shmdt(shm_.shmaddr);
        }
        if (display_) XCloseDisplay(display_);
        end_program(server_);
    }
    PrivateScreen(const PrivateScreen &) = delete;
    PrivateScreen &operator=(const PrivateScreen &) = delete;

    bool ok() const { return image_ != nullptr; }
    // The variables of a program started on this screen: the display, and no bridge to
    // an accessibility bus (a headless run has no session bus, and looking for one
    // starts a bus daemon), as the window tests run.
    std::vector<std::string> program_environment() const { return {"DISPLAY=" + name_, "NO_AT_BRIDGE=1"}; }

    // Pixels of the whole screen that pass test (0xRRGGBB each), counted up to enough:
    // a reading stops once it has what is waited for.  The test is a template argument,
    // not a std::function, so the probe's reading (every 2 ms, on the processors the
    // measured program runs on) takes a few ms of a whole screen instead of some eight.
    template <typename Test>
    long count(const Test &test, long enough = LONG_MAX) {
        if (!XShmGetImage(display_, DefaultRootWindow(display_), image_, 0, 0, AllPlanes)) return 0;
        long n = 0;
        for (int y = 0; y < height_ && n < enough; ++y) {
            const uint32_t *row = reinterpret_cast<const uint32_t *>(image_->data + size_t(y) * image_->bytes_per_line);
            for (int x = 0; x < width_; ++x)
                if (test(row[x] & 0xFFFFFF)) ++n;
        }
        return n;
    }

    // Reads the screen until at least least pixels pass test; seconds from since to the
    // reading that showed them, or -1 when pid ended first or 180 s went by (a large form
    // on a loaded machine).
    template <typename Test>
    double wait_for(pid_t pid, std::chrono::steady_clock::time_point since, const Test &test, long least) {
        while (std::chrono::steady_clock::now() - since < std::chrono::seconds(180)) {
            if (count(test, least) >= least)
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
            if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
            // A reading every 2 ms: finer than what is measured, and it leaves the two
            // processors to the program.
            const struct timespec pause = {0, 2 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return -1;
    }

    // Waits until the screen is all root again (the last program's windows gone).
    void wait_clear() {
        const auto since = std::chrono::steady_clock::now();
        while (count([](uint32_t p) { return p != 0xFFFFFF; }, 1) > 0 &&
               std::chrono::steady_clock::now() - since < std::chrono::seconds(10)) {
            const struct timespec pause = {0, 2 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }

private:
    pid_t server_ = -1;
    std::string name_;
    Display *display_ = nullptr;
    XImage *image_ = nullptr;
    XShmSegmentInfo shm_ = {};
    int width_ = 0, height_ = 0;
};

}  // namespace pwsbench

#endif
