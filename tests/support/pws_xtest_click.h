// A real click of a mouse button at a point of the screen, and a real key press, through
// the X server's test extension (libXtst, bound by name: only its run-time library is
// installed).  wait runs after the pointer moves and after each press and release: a test
// whose windows live in its own process pumps their events there, one that watches
// another process only lets time pass.
#ifndef PWS_XTEST_CLICK_H
#define PWS_XTEST_CLICK_H

#include <dlfcn.h>

#include <functional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pwstest {

inline bool FakeClick(Display *display, int x, int y, unsigned int button, const std::function<void()> &wait) {
    static void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xtst || !display) return false;
    using Motion = int (*)(Display *, int, int, int, unsigned long);
    using Button = int (*)(Display *, unsigned int, int, unsigned long);
    auto motion = reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto press = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
    if (!motion || !press) return false;
    motion(display, -1, x, y, 0);
    XSync(display, False);
    wait();
    press(display, button, True, 0);
    XSync(display, False);
    wait();
    press(display, button, False, 0);
    XSync(display, False);
    wait();
    return true;
}

// The pointer moved to a point of the screen (no button pressed).
inline bool FakeMotion(Display *display, int x, int y) {
    static void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xtst || !display) return false;
    using Motion = int (*)(Display *, int, int, int, unsigned long);
    auto motion = reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent"));
    if (!motion) return false;
    motion(display, -1, x, y, 0);
    XSync(display, False);
    return true;
}

// A mouse button pressed (down) or released where the pointer is: with FakeMotion
// between, a drag.
inline bool FakeButton(Display *display, unsigned int button, bool down) {
    static void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xtst || !display) return false;
    using Button = int (*)(Display *, unsigned int, int, unsigned long);
    auto press = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
    if (!press) return false;
    press(display, button, down ? True : False, 0);
    XSync(display, False);
    return true;
}

// A key pressed (down) or released alone: held down around FakeKey, a modifier (a shift
// for the characters of a key's second level).
inline bool FakeKeyHalf(Display *display, unsigned long keysym, bool down) {
    static void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xtst || !display) return false;
    using Key = int (*)(Display *, unsigned int, int, unsigned long);
    auto key = reinterpret_cast<Key>(dlsym(xtst, "XTestFakeKeyEvent"));
    const KeyCode code = XKeysymToKeycode(display, keysym);
    if (!key || !code) return false;
    key(display, code, down ? True : False, 0);
    XSync(display, False);
    return true;
}

// A real press and release of the key of a key symbol (XK_Down, XK_Return ...).
inline bool FakeKey(Display *display, unsigned long keysym, const std::function<void()> &wait) {
    if (!FakeKeyHalf(display, keysym, true)) return false;
    wait();
    FakeKeyHalf(display, keysym, false);
    wait();
    return true;
}

// Asks the program that owns window (one of its top-level windows) whether it has taken
// every key, click and pointer move given so far: a new number in the window's
// PAGEWISE_PING, which the program copies to PAGEWISE_PONG once it has handled every
// event the X server gave it before, with what they queued, and is idle.  Answers the
// number; Answered(number) tells when it came back.  The test waits for it between two
// inputs, so that no input reaches the program while an earlier one is still on its way.
inline long AskTaken(Display *display, Window window) {
    static long asked = 0;
    const long number = ++asked;
    const Atom ping = XInternAtom(display, "PAGEWISE_PING", False);
    XChangeProperty(display, window, ping, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&number), 1);
    XFlush(display);
    return number;
}
inline bool Answered(Display *display, Window window, long number) {
    const Atom pong = XInternAtom(display, "PAGEWISE_PONG", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    bool answered = false;
    if (XGetWindowProperty(display, window, pong, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
        answered = type == XA_CARDINAL && format == 32 && items == 1 && *reinterpret_cast<long *>(data) == number;
        XFree(data);
    }
    return answered;
}

}  // namespace pwstest

#endif
