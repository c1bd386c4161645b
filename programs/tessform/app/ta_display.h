/*
 * ta_display.h - what the viewer decides before its toolkit starts: the answers to
 * --help and --version, whether there is a display, and for print mode without one a
 * private X server of its own (started and ended by the program); and the services
 * that stand in for a person where nobody can answer (headless print mode): message
 * boxes written to standard error with their default button taken, file choosers
 * that choose nothing.
 */
#ifndef TA_DISPLAY_H
#define TA_DISPLAY_H

#include <sys/types.h>

#include <functional>
#include <string>

#include "pw_gui.h"
#include "tessform/app/xserver/ta_xserver_launch.h"

namespace tessform {

/* The program's status when it ends without doing what it was asked (no display to
 * show on, a form to print that could not be opened); its message says why. */
constexpr int kStatusNotDone = 1;

/* What the start-up found before the toolkit. */
struct TEarlyStart {
    bool exit = false;  // the program ends now with code
    int code = 0;
};

/* Reads the options for --help/-h and --version/-v (printed on standard output, exit
 * 0), then makes sure there is a display: one of the user's, else for print mode a
 * private X server (a one-line message on standard error and a non-zero exit when it
 * cannot be had), else a one-line message saying a display is needed and how to print
 * without one.  Nothing of the toolkit is touched.  starting (when given) runs once it
 * is known that the program goes on to its window, before a private server is waited
 * for, so that the caller's own start overlaps the server's: by then every variable
 * this start-up sets exists (a private display's are given their values in place), so
 * a thread it starts may read the environment. */
TEarlyStart EarlyStart(int argc, const char *const *argv, const std::function<void()> &starting = {});

/* Whether the toolkit's accessibility bridge has a bus to reach: an accessibility bus
 * named in AT_SPI_BUS_ADDRESS, a session bus named in DBUS_SESSION_BUS_ADDRESS, or the
 * user's session bus socket `bus` in XDG_RUNTIME_DIR.  Without one the bridge would
 * start a session bus of its own (dbus-launch), on which no screen reader listens. */
bool AccessibilityBusReachable();

/* The usage text (every option) and the version line of --help and --version. */
std::string UsageText();
std::string VersionLine();

/* Whether the program runs headless: print mode on its own private X server, where
 * nobody sees a window or answers a box. */
bool HeadlessPrintMode();

/* Ends the private X server (when one was started) and removes its folder and
 * authority file; safe to call more than once and from the exit paths. */
void EndPrivateDisplay();

/* Takes the private X server the launcher started for this run, when it handed one
 * over (EarlyStart then waits for it instead of starting one).  Call first, while the
 * process has one thread. */
void TakeLaunchedXServer();

/* A private X server (ta_xserver_launch.h): started here or taken from the launcher,
 * then waited for until it accepts connections.  It ends when the program dies. */
class TPrivateXServer {
public:
    ~TPrivateXServer() { Stop(); }
    /* Takes the launcher's server from the environment; false when none was handed over. */
    bool TakeHandoff();
    /* Waits for the server taken, else starts one and waits for it; false with *error
     * (one line for the user) when no server could be had. */
    bool Start(std::string *error);
    /* Tells the server to end (not waiting for it) and removes its folder. */
    void Stop();
    const std::string &Display() const { return display_; }
    const std::string &AuthFile() const { return launch_.authFile; }

private:
    bool WaitReady(std::string *error);

    TXServerLaunch launch_;
    std::string display_;
};

/* Message boxes nobody can answer: the text goes to standard error and the default
 * button is taken (a Retry box is cancelled, so a retry can never loop). */
class TStderrMessageBox : public pwgui::MessageBox {
public:
    pwgui::Answer Show(std::string_view text, std::string_view caption, pwgui::Buttons buttons,
                       pwgui::Icon icon) override;
};

/* File choosers nobody can answer: each is cancelled (said on standard error). */
class TNoFileDialogs : public pwgui::FileDialogs {
public:
    bool OpenFile(std::string_view title, std::string_view folder, std::string_view filter,
                  std::string *path) override;
    bool SaveFile(std::string_view title, std::string_view folder, std::string_view name, std::string_view filter,
                  std::string *path) override;
    bool ChooseFolder(std::string_view title, std::string_view start, std::string *path) override;
};

}  // namespace tessform

#endif
