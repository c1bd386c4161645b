/*
 * ta_app.h - the viewer program's spine without windows (TTesselFormApp): the
 * command line, the start-up steps that need no window, the idle work the 50 ms
 * loop runs, the shutdown sequence's clock and quit handling, and the program
 * services of ta_viewer.h (opening forms, messages, texts, file-name checks).
 *
 * What needs the window system goes through TAppHost, which the wx program
 * implements and tests replace.
 */
#ifndef TA_APP_H
#define TA_APP_H

#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "pw_gui.h"
#include "tessform/app/ta_cursor.h"
#include "tessform/app/ta_prefs.h"
#include "tessform/app/ta_request.h"
#include "tessform/app/ta_viewer.h"

namespace tessform {

class TControlPanelWindow;
class TOleParent;

/* Not 0 from the quit signal on until a shutdown is given up (a viewer kept open): set by
 * the signal's handler, and registered with the core as TG_KEY_QUIT_ASKED, so that a
 * compute run under way ends between two evaluations instead of running on. */
extern volatile sig_atomic_t g_quitAsked;

/* What the program needs of its window system. */
class TAppHost {
public:
    virtual ~TAppHost() = default;
    /* Ends the message loop (the quit message reached the loop in state 9). */
    virtual void QuitLoop() = 0;
    /* Ends the process at once with code (the hard exit). */
    virtual void ExitProcess(int code) = 0;
    virtual void MinimizeFrame() = 0;
    virtual void RestoreFrame() = 0;
    /* Makes a form viewer in the current container (the registered factory, else the
     * program's minimal viewer); none when it could not be made. */
    virtual TTesselViewer *CreateViewer(const ViewerOpenArgs &args) = 0;
    /* Starts a program without a shell; true when it started. */
    virtual bool StartProcess(const std::vector<std::string> &argv) = 0;
    virtual void PlaceWindow(int x, int y, int width, int height) = 0;
    virtual void ShowAbout(wxWindow *owner) = 0;
    virtual void SetCursor(CursorKind cursor) = 0;
    /* Gives the focus to a viewer's window. */
    virtual void FocusViewer(TTesselViewer *viewer) = 0;
};

/* The options of the command line. */
struct TCommandLine {
    bool deleteFormAfterLoading = false;  // "-t"
    bool printMode = false;               // "-p"
    bool embedding = false;               // "-Embedding"
    bool resident = false;                // "-R-" (any case)
    std::string form;                     // the form file, made absolute
    std::string embedFile;                // the document served with -Embedding
};

/* Reads argv[1..] as the program's options; the form file is the arguments that are
 * not options, each one whole (leading and trailing arguments that begin with '-'
 * left out, the rest joined by blanks), made absolute against cwd. */
TCommandLine ParseCommandLine(int argc, const char *const *argv, const std::string &cwd);
/* The form file of a raw command line: leading words beginning with '-' skipped,
 * trailing options and blanks cut; empty when there is none. */
std::string GetFormFileArgument(const std::string &commandLine);

/* Program version. */
constexpr int kVersionMajor = 4, kVersionMinor = 1, kVersionRelease = 5;
std::string GetVersionString();
std::string GetVersionText();
uint32_t GetVersionNumber();
std::string GetProductTitle();
/* The about box's texts. */
std::string AboutCaption();
std::string AboutTitleText();
std::string AboutNotices();

/* The text of the program's message number (empty when none). */
std::string LoadProgramText(uint32_t id);
/* printf over a program text. */
std::string FormatProgramText(uint32_t id, ...);

/* The file choosers' list of form file types ("Description|patterns|..." with "All
 * Files" last), each type matched in any case of its extension.  For opening, every
 * form first; for saving, the form's own language first (XFDL when xfdlFirst). */
enum class FormFilterUse { Open, SaveUfdl, SaveXfdl };
std::string FormFileFilter(FormFilterUse use);
/* The extension a form of the language is saved with when its name has none. */
const char *FormFileExtension(bool xfdl);

/* What a reader is shown of a record: the message's text and the record's own text
 * (empty when none), read as a form reader's place and reason where the text is one
 * ("File=F Line=N Col=M (with tab=1)\n     Error=T", "File=F, Line=N\n     Error=T",
 * "File=F, Line=N, Function=G\n     Error=T"; see CoreErrorText), else the message's
 * text, or the record's text when the message has none. */
std::string ShownRecordText(const std::string &messageText, const std::string &recordText,
                            const std::string &formFile);

/* The last '.'-extension of sample appended to buffer when its last component has none
 * and the result fits size (terminator counted). */
void AddDefaultExtension(std::string &buffer, size_t size, const std::string &sample);

/* The steps of the shutdown sequence (TTesselFormApp::shutdownState), in the order
 * they run; the control panel takes one step per idle pass. */
enum ShutdownStep : int32_t {
    kShutdownNone = 0,            // running
    kShutdownBegun = 1,           // asked to end
    kShutdownCancelRequests = 2,  // every request is cancelled
    kShutdownWaitRequests = 3,    // up to 30 s for the cancelled requests to end
    kShutdownCloseViewers = 4,    // the viewers are asked to close (a refusal ends the sequence)
    kShutdownViewersClosed = 5,   // 5 to 8: nothing is left to close
    kShutdownLastClosing = 8,
    kShutdownQuit = 9,            // the loop is asked to end
    kShutdownAskHardExit = 10,    // the loop would not end: the user is asked
};

class TTesselFormApp : public TViewerProgram {
public:
    TTesselFormApp(pwgui::Services services, TAppHost *host);
    ~TTesselFormApp() override;

    /* Starts the core for the program: the library, the event channel, the program's
     * texts, its error handler and error form, and the compute package "viewer" when
     * one is registered.  0, or -1 ("Forms API Initialization Failed" follows). */
    int StartCore();
    /* The program's texts for the core's messages (part of StartCore). */
    static int RegisterProgramTexts();
    /* Start-up after the core runs: options, folders, settings, control panel. */
    void SetCommandLine(const TCommandLine &line, const std::string &programPath);
    /* InitMainWindow: settings, cursor, control panel (its window is set up by the
     * caller), the preferences upgrade; false when the start failed. */
    bool InitMainWindow();
    /* InitInstance after the frame shows: opens the named form or asks for one. */
    void InitInstance();
    /* The loop: one 50 ms pass (poll, channel, quit, idle work). */
    void LoopPass(bool timedOut);
    /* Whether the next pass has work it need not wait for: the shutdown can take its
     * next step (no request to wait for, no step's box open), or the last viewer has
     * gone and the shutdown is to begin.  The loop then runs that pass at once. */
    bool PassDueNow();
    void IdleAction();
    /* A quit message reached the loop (ours in state 9, or a signal). */
    void QuitMessage();
    /* Hands every waiting channel message to the control panel. */
    void ReceiveChannelMessages();

    // TViewerProgram
    pwgui::Services &Services() override { return services_; }
    const TAppConfig &Preferences() override { return *config_; }
    int RereadPreferences() override;
    int OpenPreferencesForm() override;
    TClientCursor &Cursor() override { return *cursor_; }
    int OpenForm(const char *file, const char *displayName, int32_t flags) override;
    int ReportOpenFailure(TTesselViewer *viewer, bool newProcess, int execResult, int32_t flags) override;
    int ShowMessage(const char *caption, const char *text, uint32_t captionId, uint32_t textId, uint32_t flags,
                    wxWindow *owner) override;
    std::string LoadText(uint32_t id) override { return LoadProgramText(id); }
    int FileNameStatus(const char *path, int mode, wxWindow *window, const char *title) override;
    std::string CreateTempFileForMimeType(const char *suffix, const char *mime) override;
    std::string ViewerCaption(TTesselViewer *viewer) override;
    TTesselViewer *MostRecentViewer() override;
    TRequestList &Requests() override;
    void PlaceWindow(int x, int y, int width, int height) override { host_->PlaceWindow(x, y, width, height); }
    std::string ChooseFormFile() override;
    void ShowAbout(wxWindow *owner) override { host_->ShowAbout(owner); }
    std::string PrintOutputPath(const std::string &formFile, const char *extension) override;
    void DropPrintOutput(const std::string &path) override;

    /* A plain message box (no error form), for the few messages that must be boxes. */
    pwgui::Answer Box(const std::string &text, const std::string &caption, pwgui::Buttons buttons,
                      pwgui::Icon icon = pwgui::Icon::None);
    int64_t NowSeconds();
    /* The delay trace of a timing run: a pipe the run holds open, its number given in
     * PAGEWISE_DELAY_TRACE_FD.  Taken once while the process has one thread: the
     * variable leaves the environment and the descriptor is kept from programs started
     * later; -1 when none (not set, not a number, not a pipe). */
    static int TakeDelayTraceDescriptor();
    /* One line on the trace, "MARK MS[ ACTION]" (milliseconds on the monotonic clock);
     * nothing without a trace. */
    void TraceDelay(const char *mark, int64_t ms, const std::string &action);
    int delayTraceFd = -1;

    TControlPanelWindow *Panel() { return panel_.get(); }
    TOleParent *Container() { return container_; }
    void SetContainer(TOleParent *container) { container_ = container; }
    TAppHost *Host() { return host_; }
    TAppConfig &Config() { return *config_; }
    TTCPIPActionList &Actions() { return actions_; }

    // ---- state of the process ----
    std::string eventClientName;
    std::string programPath;
    std::string prefsFolder;
    TCommandLine options;
    int32_t shutdownState = kShutdownNone;
    uint16_t idleCount = 0;
    uint16_t hardExitCount = 0;
    // A shutdown step is under way (its message box's modal loop runs the idle work again).
    bool shutdownStepRunning = false;
    int64_t lastClockSecond = 0;
    bool loopRunning = false;
    bool containerPainted = false;
    int documentOpened = 0;
    // The form of the command line could not be opened (its message has been given).
    bool commandLineFormFailed = false;
    int64_t shutdownRequestsSince = 0;  // when the requests were cancelled
    bool quitPosted = false;            // a quit message waits for the loop
    /* The core reported an error while no form took errors: one box tells it at the
     * next pass of the loop (ShowWaitingCoreError). */
    bool coreErrorWaiting = false;
    /* Forms loaded from a document, opened after the container was painted. */
    std::deque<std::string> queuedForms;
    /* The form an error form or a new process got last (tests). */
    std::vector<std::string> startedCommandLines;

    void OpenQueuedForms();
    /* Shows the reports gathered since the last message as one box: the message text
     * of the most severe record (never the records' source places or functions); a
     * record without a message text shows nothing.  Clears the error stack. */
    void ShowWaitingCoreError();
    /* Takes the gathered reports' text off the error stack for the next pass's box, so
     * that a form starting to take errors as error forms finds none pending: the box
     * waits for the loop, never for a form's first activation half done. */
    void TakeWaitingCoreError();
    /* That text (empty when no record has one).  A form reader's record is told as
     * "FORM, line N, column M: reason" with formFile as FORM (when given; else the
     * file the record names, where it names one); a record of a reader's own failure
     * gives its reason alone. */
    static std::string CoreErrorText(const std::string &formFile = std::string());
    void BeginShutdown();
    void ShutdownStep();

private:
    // The form file whose open is being reported (the name the user gave it).
    std::string openingFile_;

    int OpenInThisProcess(const std::string &file, const std::string &display, int32_t flags, bool deleteAfter);

    pwgui::Services services_;
    TAppHost *host_;
    bool showingCoreError_ = false;
    std::string coreErrorText_;  // taken off the stack, not yet shown
    std::unique_ptr<TAppConfig> config_;
    std::unique_ptr<TClientCursor> cursor_;
    std::unique_ptr<TControlPanelWindow> panel_;
    TOleParent *container_ = nullptr;
    TTCPIPActionList actions_;
};

/* The running program (none before it is made). */
TTesselFormApp *TheApp();

}  // namespace tessform

#endif
