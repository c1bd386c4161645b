/*
 * ta_wx_program.cpp - the viewer program on wxWidgets: start-up of the core and the
 * program, the main frame and the container window, the 50 ms timer that runs the
 * loop's pass (poll, channel, quit, idle work), SIGTERM and SIGINT as the quit
 * message through a self-pipe, and the end.
 */
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <wx/app.h>
#include <wx/cursor.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "cp_mem.h"
#include "pw_gui_wx.h"
#include "pw_memory_guard.h"
#include "pw_printer.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_object.h"
#include "pwx_registry.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_platform.h"
#include "tu_rgb.h"
#include "ufl_core.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/ta_control_panel.h"
#include "tessform/app/ta_display.h"
#include "tessform/app/ta_frame.h"
#include "tessform/app/ta_start_heap.h"
#include "tessform/app/wx/ta_wx.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "ta_ids.h"

extern char **environ;

namespace tessform {

namespace {

// A frame of the busy animation: the arrow (hot spot at its tip, so a click still
// lands where it points) with a ring of eight dots beside it, the dark one going
// round one place a frame.  Each frame is made once, into frames.
const wxCursor &busy_frame(wxCursor (&frames)[8], int frame) {
    wxCursor &cursor = frames[frame & 7];
    if (cursor.IsOk()) return cursor;
    const wxColour clear(1, 2, 3);  // a colour no frame draws: it stays see-through
    wxBitmap bitmap(32, 32, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(clear));
        dc.Clear();
        const wxPoint arrow[] = {{0, 0}, {0, 16}, {4, 12}, {7, 19}, {9, 18}, {6, 11}, {11, 11}};
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawPolygon(7, arrow);
        static const int kRing[8][2] = {{22, 14}, {28, 16}, {30, 22}, {28, 28},
                                        {22, 30}, {16, 28}, {14, 22}, {16, 16}};
        for (int i = 0; i < 8; ++i) {
            const bool lit = i == (frame & 7);
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(lit ? *wxBLACK_BRUSH : *wxWHITE_BRUSH);
            dc.DrawCircle(kRing[i][0], kRing[i][1], lit ? 3 : 2);
        }
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(clear.Red(), clear.Green(), clear.Blue());
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    cursor = wxCursor(image);
    return cursor;
}

// The command line as main() got it: the toolkit makes the application object itself
// and calls OnInit without arguments, so main() leaves them here for it.
int g_argc = 0;
char **g_argv = nullptr;
// The delay trace of a timing run, taken by main() before any thread starts.
int g_delayTraceFd = -1;
// Whether main() started the core before the toolkit (print mode does, beside the
// private X server's start); otherwise OnInit starts it beside the first font.
bool g_coreStartedEarly = false;
// The status of a start that failed, 0 while none did.
int g_startFailedStatus = 0;
// What the quit signal's handler may touch: a handler can reach no object, only
// file-scope data, and writes nothing but two sig_atomic_t and a byte into the pipe that
// wakes the loop.
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_quitSignal = 0;
volatile sig_atomic_t g_quitSignalNumber = 0;

void on_quit_signal(int number) {
    g_quitSignal = 1;
    g_quitAsked = 1;
    g_quitSignalNumber = number;
    if (g_signalPipe[1] >= 0) {
        const char one = 1;
        ssize_t n = ::write(g_signalPipe[1], &one, 1);
        (void)n;
    }
}

class TWxFrame;
class TWxContainer;

class TWxHost : public TAppHost {
public:
    void QuitLoop() override;
    void ExitProcess(int code) override {
        std::fflush(stdout);
        EndPrivateDisplay();
        ::_exit(code & 0xFF);
    }
    void MinimizeFrame() override;
    void RestoreFrame() override;
    TTesselViewer *CreateViewer(const ViewerOpenArgs &args) override;
    bool StartProcess(const std::vector<std::string> &argv) override {
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = 0;
        // A child is not waited for: SIGCHLD is ignored so it leaves no zombie.
        return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
    }
    void PlaceWindow(int x, int y, int width, int height) override;
    void ShowAbout(wxWindow *owner) override;
    // The pointer changes only over windows the user can see.  Until the frame has come
    // on the screen (its show handled by the loop), the pointer asked for is only
    // remembered: a start or an open whose waits are over by then never loads the
    // theme's cursors nor waits on the display for them.
    void SetCursor(CursorKind cursor) override {
        wanted_ = cursor;
        if (onScreen_) ApplyCursor();
    }
    // The frame was shown or hidden: once the loop has handled the show, the frame is
    // on the screen and the pointer asked for meanwhile is set.
    void FrameShown(bool shown);
    void FocusViewer(TTesselViewer *viewer) override {
        if (viewer && viewer->Window()) viewer->Window()->SetFocus();
    }

    TWxFrame *frame = nullptr;
    TWxContainer *container = nullptr;
    bool quit = false;

private:
    void ApplyCursor() {
        if (!wxTheApp || wanted_ == applied_) return;
        applied_ = wanted_;
        switch (wanted_) {
        case CursorKind::Arrow:
            wxSetCursor(wxNullCursor);
            break;
        case CursorKind::Hourglass:
            wxSetCursor(stock_cursor(hourglass_, wxCURSOR_WAIT));
            break;
        case CursorKind::Help1:
        case CursorKind::Help2:
            wxSetCursor(stock_cursor(help_, wxCURSOR_QUESTION_ARROW));
            break;
        default:
            wxSetCursor(busy_frame(busyFrames_, int(wanted_) - int(CursorKind::Frame0)));
            break;
        }
    }
    // Each of the theme's cursors is loaded once, when first set.
    static const wxCursor &stock_cursor(wxCursor &made, wxStockCursor kind) {
        if (!made.IsOk()) made = wxCursor(kind);
        return made;
    }

    CursorKind wanted_ = CursorKind::Arrow;
    CursorKind applied_ = CursorKind::Arrow;
    bool onScreen_ = false;
    unsigned showToken_ = 0;
    wxCursor hourglass_, help_;
    wxCursor busyFrames_[8];
};

class TWxContainer : public wxPanel, public TOleParent {
public:
    TWxContainer(wxWindow *parent, bool embedded_) : wxPanel(parent, wxID_ANY), TOleParent(embedded_) {
        SetSizer(new wxBoxSizer(wxVERTICAL));
        Bind(wxEVT_PAINT, [](wxPaintEvent &event) {
            event.Skip();
            if (TTesselFormApp *app = TheApp()) app->containerPainted = true;
        });
        Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
            event.Skip();
            if (TTesselViewer *v = CurrentViewer())
                if (wxWindow *w = v->Window()) w->SetSize(GetClientSize());
        });
    }
};

class TWxFrame : public wxFrame {
public:
    explicit TWxFrame(TWxHost &host)
        : wxFrame(nullptr, wxID_ANY, pwgui::ToWx(GetProductTitle()), wxPoint(0, kOffScreenY), wxSize(640, 480)),
          host_(host) {
        Bind(wxEVT_CLOSE_WINDOW, &TWxFrame::OnClose, this);
        Bind(wxEVT_SHOW, [this](wxShowEvent &event) {
            event.Skip();
            host_.FrameShown(event.IsShown());
        });
        SetIcon(FrameIcon());
    }
    // The frame's icon (task bars, window lists): a form sheet with its lines, drawn
    // here so that it needs no file beside the program.
    static wxIcon FrameIcon() {
        constexpr int kSide = 32;
        wxBitmap picture(kSide, kSide);
        {
            wxMemoryDC dc(picture);
            dc.SetBackground(wxBrush(wxColour(40, 90, 160)));
            dc.Clear();
            dc.SetPen(wxPen(wxColour(20, 40, 80)));
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(6, 3, 20, 26);
            dc.SetPen(wxPen(wxColour(40, 90, 160), 2));
            for (int y = 9; y <= 23; y += 5) dc.DrawLine(9, y, 23, y);
        }
        wxIcon icon;
        icon.CopyFromBitmap(picture);
        return icon;
    }
    void OnClose(wxCloseEvent &event) {
        TTesselFormApp *app = TheApp();
        if (!event.CanVeto() || !app || host_.quit) {
            event.Skip();
            return;
        }
        event.Veto();
        FrameCloseBox(*app);
    }
    void Place(int x, int y, int width, int height) {
        TFramePlacement::Rect current;
        GetPosition(&current.x, &current.y);
        GetSize(&current.width, &current.height);
        TFramePlacement::Rect out;
        // -1 is a place like any other here (a frame a little taller than the screen
        // is centred at -1), not the toolkit's "keep the current one".
        if (!placement_.Place(current, TFramePlacement::Rect{x, y, width, height}, &out)) return;
        SetSize(out.x, out.y, out.width, out.height, wxSIZE_ALLOW_MINUS_ONE);
        // The frame is never narrower than its tools: what it took is what the next form
        // finds, and no resize by the user.
        GetPosition(&placement_.last.x, &placement_.last.y);
        GetSize(&placement_.last.width, &placement_.last.height);
    }

private:
    TWxHost &host_;
    TFramePlacement placement_;
};

void TWxHost::QuitLoop() {
    quit = true;
    if (frame) frame->Destroy();
    frame = nullptr;
    container = nullptr;
    if (wxTheApp) wxTheApp->ExitMainLoop();
}

void TWxHost::FrameShown(bool shown) {
    onScreen_ = false;
    const unsigned token = ++showToken_;
    if (!shown || !wxTheApp) return;
    wxTheApp->CallAfter([this, token] {
        if (token != showToken_ || !frame || !frame->IsShown()) return;
        onScreen_ = true;
        ApplyCursor();
    });
}

void TWxHost::ShowAbout(wxWindow *owner) { ShowAboutBox(owner ? owner : frame); }

void TWxHost::MinimizeFrame() {
    if (frame) frame->Iconize(true);
}

void TWxHost::RestoreFrame() {
    if (frame) frame->Iconize(false);
}

void TWxHost::PlaceWindow(int x, int y, int width, int height) {
    if (frame) frame->Place(x, y, width, height);
}

TTesselViewer *TWxHost::CreateViewer(const ViewerOpenArgs &asked) {
    return container ? CreateViewerInContainer(container, *container, asked) : nullptr;
}

class TTessformWxApp : public wxApp {
public:
    bool OnInit() override;
    // A form of the command line that could not be opened, shown or printed, or a page
    // that could not be printed printed nothing: the program then says so in its status
    // too, so that a script running it learns it as the user learns it from the message.
    int OnRun() override {
        const int code = wxApp::OnRun();
        if (signalExit_) return signalExit_;
        if (code != 0 || !app_) return code;
        const bool notDone = app_->commandLineFormFailed || (app_->options.printMode && !app_->printedOutput);
        return notDone ? kStatusNotDone : code;
    }
    int OnExit() override;
    // The viewer draws with cairo alone: the toolkit need not load and start an OpenGL
    // driver, the largest single cost of the start where there is no graphics card.
    // Set before the toolkit starts (true when set here); only for this process (OnInit
    // takes it back, so the programs it starts get the environment it was given).
    static bool DisableToolkitGl() { return !std::getenv("GDK_GL") && setenv("GDK_GL", "disable", 0) == 0; }
    // Without a bus to reach, the toolkit's accessibility bridge would start a session
    // bus daemon of its own (nobody's screen reader is on it); the toolkit's own setting
    // NO_AT_BRIDGE keeps the bridge off, for this process only, as above.  A user who
    // set NO_AT_BRIDGE decides for themselves.
    static bool DisableBridgeWithoutBus() {
        return !std::getenv("NO_AT_BRIDGE") && !AccessibilityBusReachable() && setenv("NO_AT_BRIDGE", "1", 0) == 0;
    }
    // The settings made for the toolkit's start alone (taken back in OnInit).
    void SetToolkitSettings(bool glDisabled, bool bridgeDisabled) {
        glDisabledHere_ = glDisabled;
        bridgeDisabledHere_ = bridgeDisabled;
    }
    // The program never takes the user's interface locale for the toolkit, so the
    // toolkit's answer is always left to right (a form's places are absolute, never
    // mirrored); it is given here because the toolkit builds its whole table of
    // languages to find it, a noticeable part of the start.
    wxLayoutDirection GetLayoutDirection() const override { return wxLayout_LeftToRight; }

private:
    void Tick();
    void QuitWhileBoxed();
    void WaitBeforeExit();
    // How long a document server waits at its end for a last message.
    static constexpr std::chrono::milliseconds kEmbeddedExitWait = std::chrono::seconds(7);
    bool StartCore();
    // A start that failed (its box shown): the program's status, for main() to give,
    // since the toolkit answers -1 for any start that did not go on.
    bool StartFailed() {
        g_startFailedStatus = signalExit_ ? signalExit_ : kStatusNotDone;
        return false;
    }

    TWxHost host_;
    pwgui::WxClock clock_;
    std::unique_ptr<pwgui::MessageBox> messages_;
    pwgui::WxBeeper beeper_;
    pwgui::WxScreenMetrics screen_;
    std::unique_ptr<pwgui::WxFontMetrics> fonts_;
    std::unique_ptr<pwgui::FileDialogs> dialogs_;
    std::unique_ptr<TFontList> fontList_;
    std::unique_ptr<TGlobalBGColorList> colourList_;
    std::unique_ptr<TTesselFormApp> app_;
    std::unique_ptr<wxTimer> timer_;
    // Print mode: fires when the clock reaches its next whole second, the only moments
    // at which a delayed action of the page falls due.
    std::unique_ptr<wxTimer> secondTimer_;
    std::string configFile_;
    bool coreStarted_ = false;
    bool glDisabledHere_ = false;
    bool bridgeDisabledHere_ = false;
    // The boxes shown on the screen (none in headless print mode).
    TQuitAwareMessageBox *quitAwareBoxes_ = nullptr;
    // The program's first form is open (or refused): the loop's passes may run.
    bool started_ = false;
    // The status of an end forced by the quit signal while a box was open.
    int signalExit_ = 0;
};

bool TTessformWxApp::StartCore() {
    if (app_->StartCore() != 0) return false;
    coreStarted_ = true;
    // A compute run under way when the quit signal comes ends between two evaluations,
    // so that the loop takes the quit at once rather than when the computes end.
    TGRegisterGlobal(theGlobalSystem, TG_KEY_QUIT_ASKED, reinterpret_cast<uintptr_t>(&g_quitAsked));
    return true;
}

bool TTessformWxApp::OnInit() {
    // The toolkit's own debugging chatter (windows asked about while hidden, as in
    // print mode) is not for the user; its warnings and errors still show.
    wxLog::SetLogLevel(wxLOG_Warning);
    wxInitAllImageHandlers();
    // Headless print mode has nobody to answer a box or choose a file.
    if (HeadlessPrintMode()) {
        messages_ = std::make_unique<TStderrMessageBox>();
        dialogs_ = std::make_unique<TNoFileDialogs>();
    } else {
        auto boxes = std::make_unique<TQuitAwareMessageBox>();
        quitAwareBoxes_ = boxes.get();
        messages_ = std::move(boxes);
        dialogs_ = std::make_unique<pwgui::WxFileDialogs>();
        // Who drives the viewer through the X server learns when it has taken each input.
        pwgui::AnswerInputPings();
        WatchModalDialogs();
    }
    // The toolkit read them when it started.
    if (glDisabledHere_) unsetenv("GDK_GL");
    if (bridgeDisabledHere_) unsetenv("NO_AT_BRIDGE");
    // The first font metrics make the toolkit's first drawing surface and font (its
    // theme's parse, the font's load), the toolkit's work alone and the longest step
    // before the frame.  With a window, the core starts (and loads its modules) beside
    // it on a thread of its own, and the font configuration is read on another: the
    // toolkit has started, so nothing changes the environment they read any more, and
    // no call into the core is made here until its thread is done.  The configuration
    // is mostly read by the time the first font asks for it (one asked for earlier is
    // read by the text engine as well, and one of the two reads is kept).  A start that
    // fails, or a thread that cannot be made, leaves the core to StartCore, which
    // tries again and reports.
    std::thread coreStart, fontConfiguration;
    if (!g_coreStartedEarly) {
        try {
            fontConfiguration = std::thread([] { FcInit(); });
            coreStart = std::thread([] { (void)PWSQuickInit(); });
        } catch (const std::system_error &) {
        }
    }
    fonts_ = std::make_unique<pwgui::WxFontMetrics>();
    if (coreStart.joinable()) coreStart.join();
    if (fontConfiguration.joinable()) fontConfiguration.join();
    pwgui::Services services;
    services.clock = &clock_;
    services.messageBox = messages_.get();
    services.beeper = &beeper_;
    services.screen = &screen_;
    services.screenFonts = fonts_.get();
    services.fileDialogs = dialogs_.get();
    app_ = std::make_unique<TTesselFormApp>(services, &host_);
    app_->delayTraceFd = g_delayTraceFd;

    char cwd[4096];
    const std::string here = getcwd(cwd, sizeof cwd) ? cwd : "";
    const TCommandLine options = ParseCommandLine(g_argc, g_argv, here);
    char *self = nullptr;
    std::string programPath = g_argv && g_argv[0] ? g_argv[0] : "tessform";
    if (TUGetPathOfSelf(&self) == 0 && self) programPath = self;
    cp_free(self);
    app_->SetCommandLine(options, programPath);

    // SIGTERM and SIGINT are the quit message of other programs.  Taken from here on, so
    // that one arriving while the program starts (once others can reach it on the channel)
    // is answered by the loop's first pass instead of ending the program outright.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action = {};
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }
    // The timer runs from here on, also in the modal loop of a box a failed start or the
    // first form's open shows, so that the quit signal can end that box (the passes of
    // the loop wait for started_).
    timer_ = std::make_unique<wxTimer>();
    timer_->Bind(wxEVT_TIMER, [this](wxTimerEvent &) { Tick(); });
    timer_->Start(50);
    if (!StartCore()) {
        app_->Box(LoadProgramText(PWS_MSG_TA_API_INIT_FAILED), LoadProgramText(PWS_MSG_TA_ERROR), pwgui::Buttons::Ok,
                  pwgui::Icon::Error);
        return StartFailed();
    }
    fontList_ = std::make_unique<TFontList>(fonts_.get());
    SetFontList(fontList_.get());
    colourList_ = std::make_unique<TGlobalBGColorList>();
    SetGlobalBGColorList(colourList_.get());
    const std::string version = GetVersionString();
    UFLSetGlobalData(TG_KEY_APP_VERSION, uintptr_t(version.c_str()));
    // The program's own extension folder, when there is one.
    const std::string extensions = app_->programFolder + "/extensions";
    struct stat st;
    if (!app_->programFolder.empty() && lstat(extensions.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        PWXScanForExtensions(extensions.c_str(), 0);
    app_->extensionsScanned = true;
    configFile_ = TAppConfig::PrefsFilePath();
    TGRegisterGlobal(theGlobalSystem, TG_KEY_APP_CONFIG_FILE, uintptr_t(configFile_.c_str()));

    if (TURGBInit(nullptr) != 0) {
        app_->Box(LoadProgramText(PWS_MSG_TA_COLOR_TABLE_FAILED), LoadProgramText(PWS_MSG_TA_ERROR),
                  pwgui::Buttons::Ok, pwgui::Icon::Error);
        return StartFailed();
    }
    host_.frame = new TWxFrame(host_);
    SetTopWindow(host_.frame);
    // The bars go on the frame while it is still unmapped: shown later together, the
    // toolkit realizes, lays out and maps the frame and its bars in one pass instead of
    // realizing and mapping each new tool on a frame already on the screen.
    if (!options.printMode)
        if (MainFrameSetUp setUp = GetMainFrameSetUp()) setUp(host_.frame, options.embedding);
    app_->InitMainWindow();
    app_->Panel()->SetupWindow();
    host_.container = new TWxContainer(host_.frame, options.embedding);
    // Embedded, the frame is the container's; otherwise the first form that has
    // something to show shows it (one that only runs actions first keeps it unmapped).
    if (!options.printMode && options.embedding) host_.frame->Show();

    signal(SIGCHLD, SIG_IGN);
    app_->InitInstance();
    started_ = true;
    if (options.printMode) {
        secondTimer_ = std::make_unique<wxTimer>();
        secondTimer_->Bind(wxEVT_TIMER, [this](wxTimerEvent &) { Tick(); });
        // The first pass arms the automatic page's delays: it comes as soon as the loop
        // runs, not a tick later.
        CallAfter([this] { Tick(); });
    }
    // A pass with work it need not wait for (the last viewer gone) runs as soon as the
    // events of the moment are handled, not on the next tick.
    Bind(wxEVT_IDLE, [this](wxIdleEvent &event) {
        event.Skip();
        if (app_ && !host_.quit && app_->PassDueNow()) Tick();
    });
    return true;
}

void TTessformWxApp::Tick() {
    pw::memory_guard::Check();
    if (!app_ || host_.quit) return;
    // A box waits for an answer in a loop of its own: the quit signal ends it first, and
    // the pass after it takes the signal.
    if (g_quitSignal && ModalDialogOpen()) {
        QuitWhileBoxed();
        return;
    }
    if (!started_) return;
    if (g_quitSignal) {
        g_quitSignal = 0;
        char drain[16];
        while (::read(g_signalPipe[0], drain, sizeof drain) > 0) {
        }
        app_->quitPosted = true;
    }
    app_->LoopPass(true);
    if (!app_ || host_.quit) return;
    // A quit message posted by the pass (the end of the shutdown) is taken at once, as a
    // message waiting in the queue would be, not 50 ms later on the next tick; so is the
    // shutdown's next step when it has nothing to wait for.
    if (app_->quitPosted || app_->PassDueNow()) CallAfter([this] { Tick(); });
    // The page's delayed actions fall due on the clock's whole seconds: the pass comes
    // then rather than up to a tick later.
    if (secondTimer_ && !secondTimer_->IsRunning()) {
        const int64_t ms = clock_.NowMs();
        secondTimer_->StartOnce(int(1000 - ms % 1000) + 1);
    }
}

void TTessformWxApp::WaitBeforeExit() {
    // Serving a document, the program gives the program it serves up to 7 seconds to
    // say its last word on the event channel before it goes, then takes whatever
    // arrived off the channel unanswered, so that no message waits for a peer that is
    // gone.  The wait is for input, never a pause: it ends as soon as anything comes.
    const int channel = TECGetChannelDescriptor(theGlobalSystem);
    if (channel < 0) return;
    struct pollfd input = {channel, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&input, 1, int(kEmbeddedExitWait.count()));
    } while (ready < 0 && errno == EINTR);
    uint32_t message = 0;
    uintptr_t wParam = 0, lParam = 0;
    while (TECNextChannelMessage(theGlobalSystem, &message, &wParam, &lParam) == 0) {
        TECEventRecord *event = nullptr;
        if (TECReceiveEvent(theGlobalSystem, message, wParam, lParam, &event) == 0 && event)
            TECFreeEventRecord(theGlobalSystem, &event);
    }
}

void TTessformWxApp::QuitWhileBoxed() {
    // With a changed form the quit asks about it, as it does without a box: text typed
    // into the focused field and not yet committed (the box came before a Tab) is
    // committed first, as the quit without a box does, so that it counts.  Otherwise
    // nobody is asked anything more: the boxes still to come go to standard error with
    // their default answer, and the program ends with a status that says it was stopped.
    TControlPanelWindow *panel = app_->Panel();
    const bool changed = panel && panel->CommitFocusedFields();
    if (!changed) {
        signalExit_ = 128 + int(g_quitSignalNumber);
        if (quitAwareBoxes_) quitAwareBoxes_->Unattend();
    }
    EndModalDialogs();
}

int TTessformWxApp::OnExit() {
    if (timer_) timer_->Stop();
    timer_.reset();
    if (secondTimer_) secondTimer_->Stop();
    secondTimer_.reset();
    // A loop that ended another way leaves the frame: its viewers go while the program
    // and its fonts still exist.
    if (host_.frame) {
        host_.quit = true;
        delete host_.frame;
        host_.frame = nullptr;
        host_.container = nullptr;
    }
    if (coreStarted_) {
        if (app_ && app_->embedded) WaitBeforeExit();
        TECShutdown(theGlobalSystem);
        TGDeRegisterGlobal(theGlobalSystem, TG_KEY_APP_CONFIG_FILE);
    }
    app_.reset();
    SetGlobalBGColorList(nullptr);
    colourList_.reset();
    SetFontList(nullptr);
    fontList_.reset();
    return 0;
}

}  // namespace

TTesselViewer *CreateViewerInContainer(wxWindow *panel, TOleParent &container, const ViewerOpenArgs &asked) {
    ViewerOpenArgs args = asked;
    args.parent = panel;
    ViewerFactory factory = GetFormViewerFactory();
    TTesselViewer *viewer = factory ? factory(args) : CreateMinimalViewer(args);
    if (viewer && viewer->openError == 0) {
        container.AddViewer(viewer);
        // Each viewer fills the container (and follows its size), stacked over the ones
        // before it; a sizer would share the room out and leave a later form no height.
        if (wxWindow *w = viewer->Window()) w->SetSize(panel->GetClientSize());
    }
    return viewer;
}

namespace {

// What print mode says when memory runs out where nothing could answer it: the line is
// made while memory is at hand, and written without taking any.
char g_outOfMemoryLine[128];

// Writes "tessform: what" (and " (detail)" when given) and ends with status 1.
void say_and_end(const char *what, const char *detail = nullptr) {
    const char prefix[] = "tessform: ";
    ssize_t ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = write(STDERR_FILENO, what, std::strlen(what));
    if (detail && *detail) {
        ignored = write(STDERR_FILENO, " (", 2);
        ignored = write(STDERR_FILENO, detail, std::strlen(detail));
        ignored = write(STDERR_FILENO, ")", 1);
    }
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(1);
}

// The handler that ended the program before (the library's, which names the exception).
std::terminate_handler g_endBefore = nullptr;

// An allocation that failed with nobody to catch it ends the program with the line;
// anything else ends it as before.
void end_uncaught() {
    if (std::exception_ptr failure = std::current_exception()) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc &) {
            say_and_end(g_outOfMemoryLine);
        } catch (...) {
        }
    }
    if (g_endBefore) g_endBefore();
    std::abort();
}

// The toolkit's libraries end the program on a failed allocation or a thread they could
// not start (no room for its stack): memory ran out either way, said so with the
// library's own line after it, and a status, not a trap.
void end_fatal_library_error(const gchar *, GLogLevelFlags, const gchar *message, gpointer) {
    say_and_end(g_outOfMemoryLine, message);
}

void end_out_of_memory() { say_and_end(g_outOfMemoryLine); }

// What a library that met a failed allocation may still need to return to the next
// check (a field's text drawn, the font configuration's read ended).
constexpr size_t kMemoryReserve = size_t(16) << 20;

void end_plainly_when_memory_runs_out() {
    std::snprintf(g_outOfMemoryLine, sizeof g_outOfMemoryLine, "%s",
                  LoadProgramText(PWS_MSG_TA_OUT_OF_MEMORY).c_str());
    // The libraries' failed allocations are known before they can trip over them, and
    // the program ends at its next check (every drawing call, every pass of the loop).
    (void)pw::memory_guard::Arm(kMemoryReserve, &end_out_of_memory);
    g_endBefore = std::set_terminate(&end_uncaught);
    static const char *const domains[] = {"GLib", "GLib-GObject", "Gtk", "Gdk", "Pango", nullptr};
    for (const char *domain : domains)
        g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL), &end_fatal_library_error,
                          nullptr);
}

}  // namespace

int TessformMain(int argc, char **argv) {
    // First, so that no program started from here on (a private X server) holds it.
    g_delayTraceFd = TTesselFormApp::TakeDelayTraceDescriptor();
    // The server the launcher started while this program loaded, if it did.
    TakeLaunchedXServer();
    // The text engine reads the font configuration (a few dozen files) on a thread of
    // its own once the toolkit is up, and the first text measured waits for it.  In
    // print mode it is read here, beside the private X server's start, and is ready by
    // then; the engine finds it made.  The thread reads the environment, and no
    // variable may be added while it runs: the toolkit's settings are made first, and
    // the toolkit, which sets variables of its own as it starts, starts only once the
    // thread is done.  Print mode prints within seconds: the print service's library
    // (and the many it brings) is loaded on the same thread, beside the server's start,
    // instead of when the print asks for the default printer.  With a window there is
    // no server to wait for: the configuration is read, and the core started, beside
    // the toolkit's first font instead (OnInit), once the toolkit has started.
    bool glDisabled = false, bridgeDisabled = false;
    TStartHeap startHeap;
    std::thread fonts;
    const bool printing = ParseCommandLine(argc, argv, std::string()).printMode;
    // Nobody can answer anything in print mode: memory running out ends it with a line
    // on standard error and status 1.
    if (printing) end_plainly_when_memory_runs_out();
    // --help, --version and a missing display are answered before the toolkit starts.
    const TEarlyStart early = EarlyStart(argc, argv, [&] {
        // First, so that the pages are being brought in while everything below runs.
        // Not in print mode, where the other processor is the private X server's as
        // it starts, which the program waits for.
        if (!printing) (void)startHeap.Prepare();
        glDisabled = TTessformWxApp::DisableToolkitGl();
        bridgeDisabled = TTessformWxApp::DisableBridgeWithoutBus();
        // With a window, both start later, beside the toolkit's first font (OnInit).
        if (!printing) return;
        // A thread that cannot be made (no room for its stack) leaves the work to this
        // one, where a failed allocation is the memory guard's as anywhere else.
        const auto readFonts = [] {
            FcInit();
            pw::printer::preload();
        };
        try {
            fonts = std::thread(readFonts);
        } catch (const std::system_error &) {
            readFonts();
        }
        // Meanwhile this thread starts the core (it loads its modules), which reads the
        // environment and sets nothing, beside the font configuration's read and the
        // private server's start; the program's start later finds it up.  A start that
        // fails here is tried again there, and reported then.
        (void)PWSQuickInit();
        g_coreStartedEarly = true;
    });
    if (early.exit) {
        if (fonts.joinable()) fonts.join();
        return early.code;
    }
    if (fonts.joinable()) fonts.join();
    pw::memory_guard::Check();
    g_argc = argc;
    g_argv = argv;
    auto *app = new TTessformWxApp();
    app->SetToolkitSettings(glDisabled, bridgeDisabled);
    wxApp::SetInstance(app);
    const int code = wxEntry(argc, argv);
    EndPrivateDisplay();
    return g_startFailedStatus ? g_startFailedStatus : code;
}

}  // namespace tessform
