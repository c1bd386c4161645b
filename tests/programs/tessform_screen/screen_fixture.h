// The staged viewer as a user meets it: the test writes a form, starts the real
// program on it with folders of the test's own, finds its windows on the X server,
// moves the pointer, clicks and types through the X server's test extension, and reads
// the result off the screen (pixels of the windows, the windows that appear) and off
// the files the program writes.  Every wait is for something to happen on the screen
// or in a file, with a generous deadline only for a failure.
#ifndef SCREEN_FIXTURE_H
#define SCREEN_FIXTURE_H

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_window_manager.h"
#include "../../support/pws_x_windows.h"
#include "../../support/pws_xtest_click.h"
#include "pw_base.h"

extern char **environ;

namespace screentest {

// The colours the tests' forms paint their items in (0xRRGGBB).
constexpr uint32_t kGreen = 0x00C800, kBlue = 0x0000C8, kRed = 0xFF0000, kDarkRed = 0xC80000, kPink = 0xFF00FF,
                   kYellow = 0xFFFF00, kWhiteish = 0xF0F0F0;

// Deadline of any wait: only a failure waits this long.
constexpr int kDeadlineMs = 30000;

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    int cx() const { return x + width / 2; }
    int cy() const { return y + height / 2; }
};

inline std::ostream &operator<<(std::ostream &o, const Box &b) {
    return o << "(" << b.x << "," << b.y << " " << b.width << "x" << b.height << ")";
}

// A top-level window of the program on the screen.
struct TopWindow {
    Window id = 0;
    Box box;
    bool popup = false;  // override-redirect: a note, a drop-down, a menu
};

// Pixels read off the screen, 0xRRGGBB each.
struct Shot {
    Box box;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y - box.y) * size_t(box.width) + size_t(x - box.x)]; }
    // Where pixels of exactly this colour lie (their bounding box), in screen coordinates.
    Box find(uint32_t rgb) const {
        int x0 = box.right(), y0 = box.bottom(), x1 = -1, y1 = -1;
        for (int y = box.y; y < box.bottom(); ++y)
            for (int x = box.x; x < box.right(); ++x)
                if (at(x, y) == rgb) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    // The connected areas of pixels of exactly this colour (their bounding boxes in screen
    // coordinates, and how many pixels each holds), from the top of the picture down.
    struct Region {
        Box box;
        int pixels = 0;
        bool filled() const { return pixels * 2 > box.width * box.height; }
    };
    std::vector<Region> regions(uint32_t rgb) const {
        std::vector<Region> out;
        std::vector<char> seen(px.size(), 0);
        std::vector<size_t> todo;
        for (size_t start = 0; start < px.size(); ++start) {
            if (seen[start] || px[start] != rgb) continue;
            int x0 = box.right(), y0 = box.bottom(), x1 = -1, y1 = -1, n = 0;
            seen[start] = 1;
            todo.push_back(start);
            while (!todo.empty()) {
                const size_t at = todo.back();
                todo.pop_back();
                const int x = int(at % size_t(box.width)), y = int(at / size_t(box.width));
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y), ++n;
                const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto &xy : next) {
                    if (xy[0] < 0 || xy[1] < 0 || xy[0] >= box.width || xy[1] >= box.height) continue;
                    const size_t i = size_t(xy[1]) * size_t(box.width) + size_t(xy[0]);
                    if (!seen[i] && px[i] == rgb) {
                        seen[i] = 1;
                        todo.push_back(i);
                    }
                }
            }
            out.push_back(Region{Box{box.x + x0, box.y + y0, x1 - x0 + 1, y1 - y0 + 1}, n});
        }
        return out;
    }
    // How many pixels of area pass test.
    int count(const Box &area, const std::function<bool(uint32_t)> &test) const {
        int n = 0;
        for (int y = std::max(area.y, box.y); y < std::min(area.bottom(), box.bottom()); ++y)
            for (int x = std::max(area.x, box.x); x < std::min(area.right(), box.right()); ++x)
                if (test(at(x, y))) ++n;
        return n;
    }
    // A picture for a failure's message (binary PPM).
    void save(const std::string &path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << box.width << " " << box.height << "\n255\n";
        for (uint32_t p : px) {
            const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
            out.write(rgb, 3);
        }
    }
};

// The pointer's picture as the X server shows it: size, hot spot and pixels.
struct CursorPicture {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const CursorPicture &o) const {
        return width == o.width && height == o.height && xhot == o.xhot && yhot == o.yhot && pixels == o.pixels;
    }
};

inline bool dark(uint32_t p) { return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100; }
// The note's error text: light red on the tooltip background (anti-aliased edges vary).
inline bool reddish(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 150 && g < 120 && b < 120;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        for (const char *sub : {"/run", "/config", "/data", "/tmp", "/d", "/config/gtk-3.0"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        // The caret does not blink: a field with the focus shows it all the time (the
        // sign a click gave a field the focus), and the pixels of a field that nothing
        // changed stay the same.
        std::ofstream(root_ + "/config/gtk-3.0/settings.ini") << "[Settings]\ngtk-cursor-blink = false\n";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        // The program's windows come and go while the test walks the tree.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        // Windows that appear, move or go are events of the root window.
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    void TearDown() override {
        Unfollow();
        if (pid_ > 0) {
            // What the viewer started (the submission program) goes with it.
            for (pid_t child : ChildrenOf(pid_)) kill(child, SIGKILL);
            // A viewer with a changed form asks about it at the quit signal: the test
            // answers as a user would (Yes, the box's default button), so that the viewer
            // leaves on its own way out, where the leak checker of a sanitizer build looks.
            std::vector<Window> before;
            for (const TopWindow &w : Dialogs()) before.push_back(w.id);
            kill(pid_, SIGTERM);
            TopWindow asked;
            const bool ended = WaitUntil(
                [&] {
                    if (Ended()) return true;
                    for (const TopWindow &w : Dialogs())
                        if (std::find(before.begin(), before.end(), w.id) == before.end()) {
                            asked = w;
                            return true;
                        }
                    return false;
                },
                10000);
            if (ended && asked.id && Title(asked.id).rfind("EXIT ", 0) == 0 && WaitDrawn(asked.id)) {
                MoveTo(asked.box.cx(), asked.box.cy());
                Key(XK_Return);
                if (WaitUntil([&] { return Ended(); })) {
                    EXPECT_TRUE(WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0)
                        << "status " << exitStatus_ << Said();
                }
            }
            if (!ended || !Ended()) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }

    // Runs the test under a window manager (openbox), started on the test's X server and
    // managing windows before the program starts: the program's frame then sits in a
    // decorated frame of the manager's, where the manager puts it.  The test's window
    // lists and places read through that frame.
    void UnderWindowManager() {
        std::string why;
        ASSERT_EQ(mkdir((root_ + "/wm").c_str(), 0700), 0);
        ASSERT_TRUE(wm_.Start(root_ + "/wm", &why)) << why;
    }
    // Asks the window manager to move the program's frame so that its decorated frame's
    // top left corner is at (x, y), and waits until the program has taken the move.
    void MoveFrameTo(int x, int y) {
        const Window client = Frame().id;
        ASSERT_NE(client, 0u);
        XSelectInput(display_, client, StructureNotifyMask);
        const size_t before = structure_.size();
        pwstest::WindowManager::MoveFrame(display_, client, x, y);
        // The manager tells the program where its window now is by a ConfigureNotify of
        // its own; once the test has seen it, the program has it queued before the ping.
        int cx = 0, cy = 0;
        ASSERT_TRUE(WaitUntil([&] {
            for (size_t i = before; i < structure_.size(); ++i) {
                const XConfigureEvent &e = structure_[i].xconfigure;
                if (structure_[i].type == ConfigureNotify && e.window == client && e.send_event &&
                    pwstest::WindowManager::RootOrigin(display_, pwstest::WindowManager::FrameOf(display_, client),
                                                       &cx, &cy) &&
                    cx == x && cy == y)
                    return true;
            }
            return false;
        })) << "the frame did not move to " << x << "," << y << " (it is at " << cx << "," << cy << ")"
            << WholeScreen("frame_not_moved");
        ExpectTaken("the frame's move");
    }

    // A form file of the test's folder d/ with this text.
    std::string WriteForm(const std::string &name, const std::string &text) {
        const std::string path = root_ + "/d/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Starts the staged viewer with the test's own folders on args, and waits for its
    // frame to be on the screen.
    void Start(const std::vector<std::string> &args) {
        Launch(args);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(WaitUntil([&] { return !Frame().box.empty(); })) << Said();
        // The page is drawn once the frame is mapped and exposed: wait until the frame's
        // pixels stop being the bare background of a fresh window (anything drawn).
        ASSERT_TRUE(WaitUntil([&] {
            const Shot s = Grab(Frame().box);
            return s.count(s.box, [&](uint32_t p) { return p != s.px.front(); }) > 0;
        })) << Said() << WholeScreen("start");
        // What it drew first it has laid out and shown: its controls are in place for the
        // first input.
        ExpectTaken("the start");
    }
    // Starts the staged viewer with the test's own folders on args, waiting for nothing.
    void Launch(const std::vector<std::string> &args) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (root_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> env;
        auto replaced = [&](const char *entry) {
            for (const std::string &e : extraEnv_)
                if (std::strncmp(entry, e.c_str(), e.find('=') + 1) == 0) return true;
            return false;
        };
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0 &&
                std::strncmp(*e, "PAGEWISE_", 9) != 0 && std::strncmp(*e, "HOME=", 5) != 0 && !replaced(*e))
                env.push_back(*e);
        env.push_back("HOME=" + root_);
        env.push_back("XDG_RUNTIME_DIR=" + root_ + "/run");
        env.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
        env.push_back("XDG_DATA_HOME=" + root_ + "/data");
        env.push_back("TMPDIR=" + root_ + "/tmp");
        env.insert(env.end(), extraEnv_.begin(), extraEnv_.end());
        std::vector<std::string> argvText{TESSFORM_PROGRAM};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char *> envp, argv;
        for (std::string &a : argvText) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid_, TESSFORM_PROGRAM, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // Waits until done() holds, handling the X server's events in between; false at
    // the deadline or when the program ended.
    bool WaitUntil(const std::function<bool()> &done, int deadlineMs = kDeadlineMs) {
        const uint64_t end = pw::tick_ms() + uint64_t(deadlineMs);
        while (true) {
            if (done()) return true;
            if (pw::tick_ms() >= end) return false;
            if (pid_ > 0 && Ended()) return done();
            // The X server's events wake the wait; what a client paints sends none to
            // this connection, so the wait also wakes now and then to look again.
            struct pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, 20);
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type == MapNotify) mappedEver_.push_back(e.xmap.window);
                if (e.type == CreateNotify || e.type == ConfigureNotify || e.type == MapNotify) structure_.push_back(e);
            }
        }
    }

    // The processes a process started, by their parent.
    std::vector<pid_t> ChildrenOf(pid_t parent) {
        std::vector<pid_t> out;
        DIR *proc = opendir("/proc");
        if (!proc) return out;
        while (dirent *e = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) continue;
            const std::string stat = read_file("/proc/" + std::string(e->d_name) + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state = 0;
            pid_t ppid = 0;
            rest >> state >> ppid;
            if (ppid == parent) out.push_back(pid);
        }
        closedir(proc);
        return out;
    }

    bool Ended() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exitStatus_ = status;
            pid_ = -1;
            return true;
        }
        return false;
    }

    // The process whose windows the test reads and gives input to: the program it started,
    // or another process of the program that the test follows (a form the program opens
    // in a viewer process of its own).
    pid_t Shown() const { return followed_ > 0 ? followed_ : pid_; }
    // Whether the process shown has ended (one the test follows is not its child: it is
    // gone, or left unreaped by its parent).
    bool ShownEnded() {
        if (followed_ <= 0) return Ended();
        if (kill(followed_, 0) != 0) return true;
        const std::string stat = read_file("/proc/" + std::to_string(followed_) + "/stat");
        const size_t close = stat.rfind(')');
        return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
    }
    // Waits for a process that the started program started to show a frame (a form opened
    // in a viewer process of its own), drawn and ready for its first input, and follows it:
    // from then on the frame, the dialogs and the waits for input taken are that
    // process's, until Unfollow().  A process followed before is not taken again.
    bool FollowNewProcess() {
        pid_t found = 0;
        const bool shown = WaitUntil([&] {
            for (pid_t child : ChildrenOf(pid_)) {
                if (std::find(followedBefore_.begin(), followedBefore_.end(), child) != followedBefore_.end())
                    continue;
                for (Window w : Stack()) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable && !a.override_redirect &&
                        a.width > 1 && a.height > 1 && OwnerOf(w) == child) {
                        found = child;
                        return true;
                    }
                }
            }
            return false;
        });
        if (!shown) return false;
        Unfollow();
        followed_ = found;
        followedBefore_.push_back(found);
        startedFrame_ = frameId_;
        frameId_ = 0;
        // Its frame is drawn once it shows more than a fresh window's background, and its
        // controls are in place once it has taken what came before.
        return !Frame().box.empty() && WaitDrawn(Frame().id) && Taken();
    }
    // Back to the windows of the program the test started.
    void Unfollow() {
        if (followed_ <= 0) return;
        followed_ = 0;
        frameId_ = startedFrame_;
    }

    // The process that made a window, as the window says (0 when it says nothing).
    long OwnerOf(Window id) {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        long owner = 0;
        if (XGetWindowProperty(display_, id, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data) {
            owner = items == 1 ? *reinterpret_cast<long *>(data) : 0;
            XFree(data);
        }
        return owner;
    }
    // The top-level windows, from the bottom of the stack to its top.
    std::vector<Window> Stack() {
        std::vector<Window> out;
        Window root = DefaultRootWindow(display_), parent = 0, *kids = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, root, &root, &parent, &kids, &count)) return out;
        out.assign(kids, kids + count);
        if (kids) XFree(kids);
        // Under a window manager a frame of its own stands for each program window.
        if (wm_.running())
            for (Window &w : out)
                if (OwnerOf(w) == 0)
                    if (const Window client = pwstest::WindowManager::ClientIn(display_, w)) w = client;
        return out;
    }
    // The program's top-level windows that are mapped now, whatever their size and place.
    std::vector<Window> ProgramMapped() {
        std::vector<Window> out;
        for (Window w : Stack()) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, w, &a) && a.map_state != IsUnmapped && OwnerOf(w) == Shown())
                out.push_back(w);
        }
        return out;
    }
    // The program's top-level windows that were mapped at some time while the test
    // waited (and still exist, so that their owner can be told).
    std::vector<Window> ProgramMappedEver() {
        std::vector<Window> out;
        for (Window w : mappedEver_)
            if (OwnerOf(w) == Shown()) out.push_back(w);
        return out;
    }

    // The program's mapped top-level windows (its frame and dialogs by the process id
    // they carry; popups carry none, so every mapped override-redirect window counts).
    std::vector<TopWindow> Windows() {
        std::vector<TopWindow> out;
        for (Window w : Stack()) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) continue;
            const long owner = OwnerOf(w);
            if (owner != Shown() && !(a.override_redirect && owner == 0)) continue;
            if (a.width <= 1 || a.height <= 1) continue;
            // Inside a window manager's frame the place is the frame's, read in the root's.
            if (wm_.running()) pwstest::WindowManager::RootOrigin(display_, w, &a.x, &a.y);
            out.push_back(TopWindow{w, Box{a.x, a.y, a.width, a.height}, a.override_redirect != 0});
        }
        return out;
    }
    // The program's frame: its first ordinary window (later ones are its dialogs).
    TopWindow Frame() {
        const std::vector<TopWindow> all = Windows();
        for (const TopWindow &w : all)
            if (w.id == frameId_) return w;
        if (frameId_ == 0)
            for (const TopWindow &w : all)
                if (!w.popup) {
                    frameId_ = w.id;
                    return w;
                }
        return TopWindow{};
    }
    // The program's dialogs: its ordinary windows other than the frame.
    std::vector<TopWindow> Dialogs() {
        std::vector<TopWindow> out;
        Frame();
        for (const TopWindow &w : Windows())
            if (!w.popup && w.id != frameId_) out.push_back(w);
        return out;
    }
    // The dialog whose title or box text (its PAGEWISE_MESSAGE) holds text, or none.
    TopWindow DialogWith(const std::string &text) {
        for (const TopWindow &w : Dialogs())
            if (Title(w.id).find(text) != std::string::npos ||
                pwstest::TextProperty(display_, w.id, "PAGEWISE_MESSAGE").find(text) != std::string::npos)
                return w;
        return TopWindow{};
    }
    // Waits for the dialog whose title or box text holds text (a failure, with the whole
    // screen in picture, when none comes); none when none came.
    TopWindow AwaitDialogWith(const std::string &text, const std::string &picture) {
        TopWindow w;
        EXPECT_TRUE(WaitUntil([&] { return (w = DialogWith(text)).id != 0; }))
            << "no dialog with \"" << text << "\"" << WholeScreen(picture) << Said();
        return w;
    }
    // A window's title.
    std::string Title(Window id) {
        char *name = nullptr;
        std::string title;
        if (XFetchName(display_, id, &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }
    std::vector<TopWindow> Popups() {
        std::vector<TopWindow> out;
        for (const TopWindow &w : Windows())
            if (w.popup) out.push_back(w);
        return out;
    }

    Shot Grab(const Box &b) {
        Shot s;
        const int sw = DisplayWidth(display_, DefaultScreen(display_));
        const int sh = DisplayHeight(display_, DefaultScreen(display_));
        s.box.x = std::max(0, b.x);
        s.box.y = std::max(0, b.y);
        s.box.width = std::min(b.right(), sw) - s.box.x;
        s.box.height = std::min(b.bottom(), sh) - s.box.y;
        if (s.box.empty()) return Shot{};
        XImage *image = XGetImage(display_, DefaultRootWindow(display_), s.box.x, s.box.y, unsigned(s.box.width),
                                  unsigned(s.box.height), AllPlanes, ZPixmap);
        if (!image) return Shot{};
        s.px.resize(size_t(s.box.width) * size_t(s.box.height));
        for (int y = 0; y < s.box.height; ++y)
            for (int x = 0; x < s.box.width; ++x)
                s.px[size_t(y) * size_t(s.box.width) + size_t(x)] = uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return s;
    }
    // The frame's pixels, saved beside the test's output for a failure's message.
    std::string Picture(const std::string &name) {
        const std::string path = std::string(::testing::TempDir()) + "tessform_screen_" + name + ".ppm";
        Grab(Frame().box).save(path);
        return " (screen in " + path + ")";
    }

    // Waits for an item painted in colour to be on the frame and answers where it is.
    Box Find(uint32_t colour, const char *picture) {
        Box b;
        EXPECT_TRUE(WaitUntil([&] { return !(b = Grab(Frame().box).find(colour)).empty(); }))
            << Picture(picture) << Said();
        return b;
    }
    // Waits until a window shows more than its bare background (it is drawn), so that
    // what is typed reaches the widgets it is meant for.
    bool WaitDrawn(Window id) {
        return WaitUntil([&] {
            for (const TopWindow &w : Windows())
                if (w.id == id) {
                    const Shot s = Grab(w.box);
                    return s.count(s.box, [&](uint32_t p) { return p != s.px.front(); }) > 50;
                }
            return false;
        });
    }
    // The tools' pictures along the frame's tool bar, left to right: runs of columns
    // that differ from the bar's background, at least 12 pixels wide (separators are
    // thinner).
    std::vector<Box> Tools() { return ToolsIn(Grab(ToolStrip(Frame().box)), Frame().box); }
    static Box ToolStrip(const Box &frame) { return Box{frame.x, frame.y + 8, frame.width, 20}; }
    // The same, read off a picture s that holds the strip of the frame at frame.
    static std::vector<Box> ToolsIn(const Shot &s, const Box &frame) {
        const Box strip = ToolStrip(frame);
        const uint32_t background = s.at(strip.right() - 1, strip.y);
        std::vector<Box> tools;
        int start = -1;
        for (int x = strip.x; x <= strip.right(); ++x) {
            bool ink = false;
            for (int y = strip.y; x < strip.right() && y < strip.bottom() && !ink; ++y) ink = s.at(x, y) != background;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0) {
                if (x - start >= 12) tools.push_back(Box{start, strip.y, x - start, strip.height});
                start = -1;
            }
        }
        return tools;
    }
    // Whether a tool is drawn in colour: the bar makes its tools disabled and enables
    // them once the form is up, and a disabled tool is drawn in greys (a click on it does
    // nothing).
    bool InColour(const Box &tool) {
        const Shot s = Grab(tool);
        return s.count(tool, [](uint32_t p) {
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            return std::max({r, g, b}) - std::min({r, g, b}) > 80;
        }) > 0;
    }
    // Whether a tool is enabled: a disabled tool is drawn faded, without the dark lines
    // every enabled tool has.
    bool ToolEnabled(const Box &tool) {
        const Shot s = Grab(tool);
        return s.count(tool, dark) > 0;
    }
    // The pointer's picture now (XFIXES; empty without it).
    CursorPicture Pointer() {
        CursorPicture c;
        if (XFixesCursorImage *image = XFixesGetCursorImage(display_)) {
            c.width = image->width;
            c.height = image->height;
            c.xhot = image->xhot;
            c.yhot = image->yhot;
            c.pixels.assign(image->pixels, image->pixels + size_t(image->width) * image->height);
            XFree(image);
        }
        return c;
    }
    std::string WholeScreen(const std::string &name) {
        const std::string path = std::string(::testing::TempDir()) + "tessform_screen_" + name + ".ppm";
        Grab(Box{0, 0, DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))})
            .save(path);
        return " (whole screen in " + path + ")";
    }

    // Waits until the program has taken every input given so far (it answers a ping on
    // one of its windows once it has handled what came before and is idle); true also
    // when it has ended, or shows no window to ask.
    bool Taken(int deadlineMs = kDeadlineMs) {
        if (ShownEnded()) return true;
        Window asked = 0;
        long number = 0;
        auto ask = [&] {
            asked = 0;
            for (Window w : ProgramMapped())
                if (!asked || w == frameId_) asked = w;
            if (asked) number = pwstest::AskTaken(display_, asked);
            return asked != 0;
        };
        if (!ask()) return true;
        return WaitUntil(
            [&] {
                if (ShownEnded() || pwstest::Answered(display_, asked, number)) return true;
                // The window asked went with the input (a box the key answered): the
                // program is asked again on a window it still shows.
                const std::vector<Window> mapped = ProgramMapped();
                if (std::find(mapped.begin(), mapped.end(), asked) == mapped.end()) return !ask();
                return false;
            },
            deadlineMs);
    }
    // The same as a check of the test: what was given is named in the failure.
    void ExpectTaken(const std::string &what) {
        EXPECT_TRUE(Taken()) << "the program did not take " << what << WholeScreen("not_taken") << Said();
    }

    // The pointer moved, a button clicked, a key pressed and released, each given once the
    // program has taken what came before and waited for until the program has taken it.
    void MoveTo(int x, int y) {
        ASSERT_TRUE(pwstest::FakeMotion(display_, x, y));
        ExpectTaken("the pointer's move");
    }
    void Click(int x, int y, unsigned button = 1) {
        ASSERT_TRUE(pwstest::FakeClick(display_, x, y, button, [] {}));
        ExpectTaken("a click of button " + std::to_string(button));
    }
    void Key(unsigned long keysym) {
        ASSERT_TRUE(pwstest::FakeKey(display_, keysym, [] {}));
        ExpectTaken(std::string("the key ") + (XKeysymToString(keysym) ? XKeysymToString(keysym) : "?"));
    }
    // Alt and a letter, as a button's mnemonic is pressed (the four key events at once:
    // the toolkit takes the letter as a mnemonic only while it sees the Alt key held).
    void AltKey(unsigned long keysym) {
        for (const auto &[key, down] : {std::pair<unsigned long, bool>{XK_Alt_L, true}, {keysym, true},
                                        {keysym, false}, {XK_Alt_L, false}})
            ASSERT_TRUE(pwstest::FakeKeyHalf(display_, key, down));
        ExpectTaken(std::string("Alt and the key ") + (XKeysymToString(keysym) ? XKeysymToString(keysym) : "?"));
    }
    // The quit signal ends the program without a question (nothing was written to its
    // form); what it asked instead is named in the failure, the whole screen in picture.
    void ExpectQuitWithoutAQuestion(const std::string &picture) {
        kill(pid_, SIGTERM);
        EXPECT_TRUE(WaitUntil([&] { return Ended() || !Dialogs().empty(); })) << Said();
        EXPECT_TRUE(Ended()) << (Dialogs().empty() ? std::string() : Title(Dialogs().front().id))
                             << WholeScreen(picture) << Said();
    }
    // Waits until a dialog is drawn and puts the pointer over it, so that the keys given
    // next reach it; false when it was not drawn.
    bool PointAt(const TopWindow &dialog) {
        if (!WaitDrawn(dialog.id)) return false;
        MoveTo(dialog.box.cx(), dialog.box.cy());
        return !HasFatalFailure();
    }
    // Whether an empty field painted in one colour at field has the focus: the caret, a
    // dark line, shows in it (it does not blink here).
    bool CaretIn(const Box &field) {
        const Shot s = Grab(field);
        return s.count(s.box, dark) > 0;
    }
    // Clicks into the empty field painted at field and waits until it has the focus, so
    // that the keys given next go into it.
    void ClickInto(const Box &field, const char *picture) {
        Click(field.cx(), field.cy());
        EXPECT_TRUE(WaitUntil([&] { return CaretIn(field); })) << "no caret in " << field << Picture(picture) << Said();
    }
    // Types lower-case letters, digits, spaces, dots, slashes and "@" (with the shift
    // held where the key map has the character on a key's second level).
    void Type(const std::string &text) {
        for (char c : text) {
            const unsigned long keysym = c == ' '   ? XK_space
                                         : c == '.' ? XK_period
                                         : c == '/' ? XK_slash
                                         : c == '@' ? XK_at
                                                    : static_cast<unsigned long>(static_cast<unsigned char>(c));
            const KeyCode code = XKeysymToKeycode(display_, keysym);
            const bool shifted = code && XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
            if (shifted) {
                ASSERT_TRUE(pwstest::FakeKeyHalf(display_, XK_Shift_L, true));
                ExpectTaken("the shift key");
            }
            Key(keysym);
            if (shifted) {
                ASSERT_TRUE(pwstest::FakeKeyHalf(display_, XK_Shift_L, false));
                ExpectTaken("the shift key's release");
            }
        }
    }

    // What the program said, for a failure's message.
    std::string Said() { return "\nprogram said: " + read_file(root_ + "/stderr") + read_file(root_ + "/stdout"); }

    pwstest::TempDir dir_{"tf_screen"};
    // Stopped with the fixture, after the program (TearDown), before its folder goes.
    pwstest::WindowManager wm_;
    std::string root_;
    Display *display_ = nullptr;
    pid_t pid_ = -1;
    int exitStatus_ = 0;
    // More entries (NAME=VALUE) of the environment the next Launch gives the viewer, in
    // place of those of the test's own environment.
    std::vector<std::string> extraEnv_;
    Window frameId_ = 0;
    pid_t followed_ = 0;                 // the process followed (0: the started one)
    std::vector<pid_t> followedBefore_;  // every process followed so far
    Window startedFrame_ = 0;            // the started program's frame while another is followed
    std::vector<Window> mappedEver_;  // every top-level window mapped while the test waited
    // The top-level windows' creations, moves and sizes, and mappings while the test
    // waited, in the X server's order.
    std::vector<XEvent> structure_;
};

}  // namespace screentest

#endif
