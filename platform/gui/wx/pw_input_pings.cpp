/*
 * pw_input_pings.cpp - the answer a windowed program gives to whoever drives it through
 * the X server (a person's tools, the programs' own tests): "I have taken your input".
 *
 * Such a driver puts a number in the property PAGEWISE_PING of one of the program's
 * top-level windows.  The X server tells the program of the change after every event
 * it delivered to the program before (keys, clicks, pointer moves: one connection, one
 * order).  Once the program has handled those events, what they queued, its repaints,
 * and is idle, it writes the same number into PAGEWISE_PONG of that window.  A driver
 * that waits for the answer before its next key or click never has that key reach the
 * program while an earlier one is still on its way (a focus not yet moved, a list not
 * yet filled).
 *
 * The toolkit's and X's functions are taken from the running program (the toolkit has
 * loaded them); without them, or off X, nothing is answered.
 */
#include "pw_gui_wx.h"

#include <wx/app.h>

#include <dlfcn.h>
#include <glib.h>

#include <chrono>
#include <vector>

// Last: X's headers define names (None, Status) that wx's use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pwgui {

namespace {

// The program's idle passes come at G_PRIORITY_LOW (the loop is reached through the
// symbols the toolkit loaded): the toolkit's event handling, its layout and repaints and
// wx's queued calls all come first.
// wx still holding queued calls at an idle pass (a modal loop that leaves them): the
// answer waits for them this often, for at most this long, then is given anyway.
constexpr std::chrono::milliseconds kRetry{5};
constexpr std::chrono::seconds kLongestWait{2};
constexpr unsigned kMostRetries = unsigned(kLongestWait / kRetry);

using IdleAdd = decltype(&g_idle_add_full);
using TimeoutAdd = decltype(&g_timeout_add_full);
using AddFilter = void (*)(void *, int (*)(void *, void *, void *), void *);
using GetXDisplay = Display *(*)();
using InternAtom = Atom (*)(Display *, const char *, Bool);
using GetProperty = int (*)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                            unsigned long *, unsigned char **);
using ChangeProperty = int (*)(Display *, Window, Atom, Atom, int, int, const unsigned char *, int);
using Free = int (*)(void *);
using Flush = int (*)(Display *);
using Trap = void (*)(void *);

struct Pings {
    IdleAdd idleAdd = nullptr;
    TimeoutAdd timeoutAdd = nullptr;
    GetProperty getProperty = nullptr;
    ChangeProperty changeProperty = nullptr;
    Free free = nullptr;
    Flush flush = nullptr;
    Trap trapPush = nullptr, trapPop = nullptr;
    void *gdkDisplay = nullptr;
    Display *display = nullptr;
    Atom ping = 0, pong = 0;
    std::vector<Window> asked;  // windows whose ping waits for its answer
    bool scheduled = false;
    unsigned retries = 0;
};

Pings &pings() {
    static Pings p;
    return p;
}

int answer(void *);

void schedule_answer(bool retry) {
    Pings &p = pings();
    if (retry)
        p.timeoutAdd(G_PRIORITY_LOW, unsigned(kRetry.count()), answer, nullptr, nullptr);
    else
        p.idleAdd(G_PRIORITY_LOW, answer, nullptr, nullptr);
    p.scheduled = true;
}

// The idle pass that answers every ping asked so far (a one-shot source: returns 0).
int answer(void *) {
    Pings &p = pings();
    p.scheduled = false;
    if (wxTheApp && wxTheApp->HasPendingEvents() && p.retries < kMostRetries) {
        ++p.retries;
        schedule_answer(true);
        return 0;
    }
    p.retries = 0;
    std::vector<Window> asked;
    asked.swap(p.asked);
    // A window asked about may be gone by now (a box closed): its errors are no
    // failure of the program, and the toolkit's handler would end it.
    p.trapPush(p.gdkDisplay);
    for (Window w : asked) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (p.getProperty(p.display, w, p.ping, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) !=
                Success ||
            !data)
            continue;
        if (type == XA_CARDINAL && format == 32 && items == 1)
            p.changeProperty(p.display, w, p.pong, XA_CARDINAL, 32, PropModeReplace, data, 1);
        p.free(data);
    }
    p.flush(p.display);
    p.trapPop(p.gdkDisplay);
    return 0;
}

// Sees every X event before the toolkit handles it; only notes pings (the toolkit
// handles every event as before).
int on_x_event(void *xevent, void *, void *) {
    constexpr int kFilterContinue = 0;
    const XEvent *e = static_cast<const XEvent *>(xevent);
    Pings &p = pings();
    if (e->type == PropertyNotify && e->xproperty.atom == p.ping && e->xproperty.state == PropertyNewValue) {
        p.asked.push_back(e->xproperty.window);
        if (!p.scheduled) schedule_answer(false);
    }
    return kFilterContinue;
}

}  // namespace

void AnswerInputPings() {
    Pings &p = pings();
    if (p.display) return;
    auto addFilter = reinterpret_cast<AddFilter>(dlsym(RTLD_DEFAULT, "gdk_window_add_filter"));
    auto xDisplay = reinterpret_cast<GetXDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_get_default_xdisplay"));
    auto intern = reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    p.idleAdd = reinterpret_cast<IdleAdd>(dlsym(RTLD_DEFAULT, "g_idle_add_full"));
    p.timeoutAdd = reinterpret_cast<TimeoutAdd>(dlsym(RTLD_DEFAULT, "g_timeout_add_full"));
    p.getProperty = reinterpret_cast<GetProperty>(dlsym(RTLD_DEFAULT, "XGetWindowProperty"));
    p.changeProperty = reinterpret_cast<ChangeProperty>(dlsym(RTLD_DEFAULT, "XChangeProperty"));
    p.free = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "XFree"));
    p.flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
    p.trapPush = reinterpret_cast<Trap>(dlsym(RTLD_DEFAULT, "gdk_x11_display_error_trap_push"));
    p.trapPop = reinterpret_cast<Trap>(dlsym(RTLD_DEFAULT, "gdk_x11_display_error_trap_pop_ignored"));
    // Off X (another backend of the toolkit) the X display is not the toolkit's.
    auto isX11 = dlsym(RTLD_DEFAULT, "gdk_x11_display_get_type");
    using DefaultDisplay = void *(*)();
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void *, unsigned long);
    auto defaultDisplay = reinterpret_cast<DefaultDisplay>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
    auto typeCheck = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    if (!addFilter || !xDisplay || !intern || !p.idleAdd || !p.timeoutAdd || !p.getProperty || !p.changeProperty ||
        !p.free || !p.flush || !p.trapPush || !p.trapPop || !isX11 || !defaultDisplay || !typeCheck)
        return;
    void *gdkDisplay = defaultDisplay();
    if (!gdkDisplay || !typeCheck(gdkDisplay, reinterpret_cast<TypeOf>(isX11)())) return;
    Display *display = xDisplay();
    if (!display) return;
    p.gdkDisplay = gdkDisplay;
    p.ping = intern(display, "PAGEWISE_PING", False);
    p.pong = intern(display, "PAGEWISE_PONG", False);
    p.display = display;
    addFilter(nullptr, on_x_event, nullptr);
}

}  // namespace pwgui
