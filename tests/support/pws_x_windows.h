// The top-level windows a process shows on the test's X server, read off the server:
// place, title and the text a box puts on its window (PAGEWISE_MESSAGE), and the close
// request a window manager's close box sends.  Included after every other header: X's
// headers define names (None, Status) that others use.
#ifndef PWS_X_WINDOWS_H
#define PWS_X_WINDOWS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pwstest {

// A mapped top-level window of a process: its id, place, title and the text a box puts
// on its window (PAGEWISE_MESSAGE).
struct ShownWindow {
    Window id = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string title, text;
};

inline std::string TextProperty(Display *display, Window w, const char *name) {
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return std::string();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::string out;
    if (XGetWindowProperty(display, w, atom, 0, 1 << 16, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data) {
        out.assign(reinterpret_cast<char *>(data), items);
        XFree(data);
    }
    return out;
}

// A window of the program under test may go between the moment the tree is read and
// the moment it is asked about: that is no error of the test, which must not end on
// Xlib's default handler.
inline int IgnoreVanishedWindows(Display *, XErrorEvent *) { return 0; }

inline std::vector<ShownWindow> WindowsOf(Display *display, pid_t pid) {
    XSetErrorHandler(IgnoreVanishedWindows);
    std::vector<ShownWindow> out;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return out;
    Window root = DefaultRootWindow(display), parent = 0, *kids = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &kids, &count)) return out;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, kids[i], &a) || a.map_state != IsViewable) continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success || !data)
            continue;
        const long owner = items == 1 ? *reinterpret_cast<long *>(data) : 0;
        XFree(data);
        if (owner != pid) continue;
        ShownWindow w;
        w.id = kids[i];
        w.x = a.x;
        w.y = a.y;
        w.width = a.width;
        w.height = a.height;
        w.title = TextProperty(display, kids[i], "_NET_WM_NAME");
        w.text = TextProperty(display, kids[i], "PAGEWISE_MESSAGE");
        out.push_back(w);
    }
    if (kids) XFree(kids);
    return out;
}

// Asks a window to close, as a window manager's close box does.
inline void CloseWindow(Display *display, Window w) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &e);
    XFlush(display);
}

}  // namespace pwstest

#endif
