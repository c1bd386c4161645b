// A window manager on the test's own X server, for screen tests whose result depends on
// where a program's frame sits: a reparenting manager (openbox) puts each frame inside a
// decorated window of its own, places it where it likes and moves it on request, as a
// user's desktop does.  The manager runs with the test's own folders and is ready once it
// has announced itself on the root window (_NET_SUPPORTING_WM_CHECK); nothing waits a
// fixed time.  Helpers here find a program's window inside the manager's frame, read a
// window's place in root coordinates and ask the manager to move a frame.
// Included after every other header: X's headers define names (None, Status) that others
// use.
#ifndef PWS_WINDOW_MANAGER_H
#define PWS_WINDOW_MANAGER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#ifndef PWS_WINDOW_MANAGER_PROGRAM
#define PWS_WINDOW_MANAGER_PROGRAM "/usr/bin/openbox"
#endif

extern char **environ;

namespace pwstest {

class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    ~WindowManager() { Stop(); }

    // Starts the manager on the display of DISPLAY with home as its HOME and XDG folders
    // (it writes its cache and log there), and waits until it manages windows.  False,
    // with the reason in *why, when it cannot be started or does not come up.
    bool Start(const std::string &home, std::string *why, int deadlineMs = 30000) {
        if (access(PWS_WINDOW_MANAGER_PROGRAM, X_OK) != 0) {
            *why = std::string(PWS_WINDOW_MANAGER_PROGRAM) + " is not installed (tools/install-deps.sh installs it)";
            return false;
        }
        Display *display = XOpenDisplay(nullptr);
        if (!display) {
            *why = "no display";
            return false;
        }
        // The window the root names may be gone by the time it is asked about.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        const Window root = DefaultRootWindow(display);
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        // Asked before the start, so that the announcement cannot pass unseen.
        XSelectInput(display, root, PropertyChangeMask);
        XSync(display, False);

        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "HOME=", 5) != 0) env.push_back(*e);
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/config");
        env.push_back("XDG_CACHE_HOME=" + home + "/cache");
        env.push_back("XDG_DATA_HOME=" + home + "/data");
        env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
        std::vector<std::string> argvText{PWS_WINDOW_MANAGER_PROGRAM, "--sm-disable"};
        std::vector<char *> argv, envp;
        for (std::string &a : argvText) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        log_ = home + "/window-manager.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = posix_spawn(&pid_, PWS_WINDOW_MANAGER_PROGRAM, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            XCloseDisplay(display);
            *why = "the window manager could not be started: " + std::string(std::strerror(spawned));
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        bool ready = false;
        while (!(ready = Announced(display, root, check))) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                *why = "the window manager ended at its start (status " + std::to_string(status) + "); see " + log_;
                break;
            }
            if (std::chrono::steady_clock::now() >= end) {
                *why = "the window manager did not announce itself; see " + log_;
                break;
            }
            // Woken by the root's property changes (the announcement is one); the wait
            // also wakes now and then to see whether the manager ended.
            struct pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
            }
        }
        XCloseDisplay(display);
        if (!ready) Stop();
        return ready;
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool running() const { return pid_ > 0; }

    // The program's own window inside a frame the manager made around it: the first
    // window below top that carries a process id (_NET_WM_PID); 0 when none does.
    static Window ClientIn(Display *display, Window top, int depth = 4) {
        if (depth <= 0) return 0;
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, top, &root, &parent, &kids, &count)) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i)
            found = HasProcess(display, kids[i]) ? kids[i] : ClientIn(display, kids[i], depth - 1);
        if (kids) XFree(kids);
        return found;
    }
    // The child of the root that holds w (the manager's frame of a program's window).
    static Window FrameOf(Display *display, Window w) {
        while (true) {
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, w, &root, &parent, &kids, &count)) return 0;
            if (kids) XFree(kids);
            if (parent == root || parent == 0) return w;
            w = parent;
        }
    }
    // Where a window is on the screen: its top left corner in root coordinates.
    static bool RootOrigin(Display *display, Window w, int *x, int *y) {
        Window child = 0;
        return XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, x, y, &child) != 0;
    }
    // Asks the manager to move the frame around a program's window so that the frame's
    // outer top left corner is at (x, y), as a pager or a user's drag does.
    static void MoveFrame(Display *display, Window client, int x, int y) {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = client;
        e.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
        e.xclient.format = 32;
        // North-west gravity, x and y given, asked by a pager (source 2).
        e.xclient.data.l[0] = NorthWestGravity | (1L << 8) | (1L << 9) | (2L << 12);
        e.xclient.data.l[1] = x;
        e.xclient.data.l[2] = y;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &e);
        XFlush(display);
    }

private:
    static bool HasProcess(Display *display, Window w) {
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        const bool has = XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                            &after, &data) == Success &&
                         data && items == 1;
        if (data) XFree(data);
        return has;
    }
    // The manager's announcement: the root names a window of the manager's that names
    // itself the same way.
    static bool Announced(Display *display, Window root, Atom check) {
        auto named = [&](Window w, Window *out) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            bool ok = XGetWindowProperty(display, w, check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after,
                                         &data) == Success &&
                      data && items == 1;
            if (ok) *out = static_cast<Window>(*reinterpret_cast<unsigned long *>(data));
            if (data) XFree(data);
            return ok;
        };
        Window child = 0, self = 0;
        return named(root, &child) && named(child, &self) && self == child;
    }

    pid_t pid_ = -1;
    std::string log_;
};

}  // namespace pwstest

#endif
