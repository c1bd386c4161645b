// The viewer program's logic in the test's own process: a started core with the form
// library and both parsers, the services' scripted doubles (a clock that moves only
// when told, a message box with scripted answers, scripted file dialogs), a host of
// windows that records what the program asked of it, and viewers of the test's own.
#ifndef TA_FIXTURE_H
#define TA_FIXTURE_H

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../modules/formcore/formcore_fixture.h"
#include "../../modules/xfdl4parse/xfdl_parsers_setup.h"
#include "pw_gui_doubles.h"
#include "tec.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/ta_control_panel.h"
#include "tessform/app/ta_request.h"
#include "tessform/app/ta_viewer.h"
#include "ta_ids.h"
#include "tu_misc.h"
#include "tu_rgb.h"

namespace tatest {

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void spill(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
inline bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A viewer without a window: it says whether its form changed and records closes.
class FakeViewer : public tessform::TTesselViewer {
public:
    explicit FakeViewer(const char *sub = nullptr, PWSObject *form = nullptr) : form_(form) {
        if (sub) subtitle = sub;
    }
    ~FakeViewer() override {
        if (form_) UFLDestroy(form_);
    }
    bool IsModified() override { return modified; }
    PWSObject *Form() override { return form_; }
    void DestroyViewerWindow() override { ++destroyed; }
    void EnableViewerWindow(bool enable) override { enabled = enable; }
    void Poll(int32_t time) override { polls.push_back(time); }
    int QueryClose(int) override { return queryAnswer; }

    bool modified = false;
    bool enabled = true;
    int destroyed = 0;
    int queryAnswer = 1;
    std::vector<int32_t> polls;

private:
    PWSObject *form_;
};

// What the program asked of its window system.
class FakeHost : public tessform::TAppHost {
public:
    void QuitLoop() override { ++quits; }
    void ExitProcess(int code) override { exits.push_back(code); }
    void MinimizeFrame() override { ++minimized; }
    void RestoreFrame() override { ++restored; }
    tessform::TTesselViewer *CreateViewer(const tessform::ViewerOpenArgs &args) override {
        opened.push_back(args);
        PWSObject *form = args.form ? args.form : (args.file.empty() ? nullptr : UFLReadForm(args.file.c_str(), 2));
        auto viewer = std::make_unique<FakeViewer>(args.file.c_str(), form);
        if (!form) viewer->openError = 7;
        tessform::TTesselViewer *made = viewer.get();
        viewers.push_back(std::move(viewer));
        if (made->openError == 0) {
            made->SetupWindow();
            if (tessform::TTesselFormApp *app = tessform::TheApp())
                if (app->Container()) app->Container()->AddViewer(made);
        }
        return made;
    }
    bool StartProcess(const std::vector<std::string> &argv) override {
        started.push_back(argv);
        return startAnswer;
    }
    void PlaceWindow(int, int, int, int) override {}
    void ShowAbout(wxWindow *) override {}
    void SetCursor(tessform::CursorKind kind) override { cursors.push_back(kind); }
    void FocusViewer(tessform::TTesselViewer *) override {}

    int quits = 0, minimized = 0, restored = 0;
    std::vector<int> exits;
    std::vector<tessform::ViewerOpenArgs> opened;
    std::vector<std::unique_ptr<FakeViewer>> viewers;
    std::vector<std::vector<std::string>> started;
    std::vector<tessform::CursorKind> cursors;
    bool startAnswer = true;
};

class AppTest : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
        ASSERT_EQ(TURGBInit(nullptr), 0);
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        for (const char *sub : {"/run", "/config", "/data", "/forms"}) mkdir((root_ + sub).c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        clock_.Set(1000000);
        services_.clock = &clock_;
        services_.messageBox = &box_;
        services_.fileDialogs = &files_;
        services_.screenFonts = &fonts_;
        tessform::SetNextRequestKey(1);
    }
    void TearDown() override {
        app_.reset();
        container_.reset();
        host_.viewers.clear();
        if (channel_) TECShutdown(theGlobalSystem);
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        dir_.remove();
    }

    // The program made and started as far as its main window (options as given).
    tessform::TTesselFormApp &start(const tessform::TCommandLine &line = {}) {
        app_ = std::make_unique<tessform::TTesselFormApp>(services_, &host_);
        app_->SetCommandLine(line, "/opt/pagewise/bin/tessform");
        EXPECT_EQ(tessform::TTesselFormApp::RegisterProgramTexts(), 0);
        app_->InitMainWindow();
        app_->Panel()->SetupWindow();  // releases the set-up hourglass (and serves the name when served)
        container_ = std::make_unique<tessform::TOleParent>(line.embedding);
        app_->loopRunning = true;
        return *app_;
    }
    // The program's channel name served by this process.
    void serve(const std::string &name) {
        ASSERT_EQ(TECInitialize(theGlobalSystem), 0);
        channel_ = true;
        ASSERT_EQ(TECSetIdentifier(theGlobalSystem, uintptr_t(getpid()), name.c_str()), 0);
    }
    // A viewer of the test's own, set up (in the window list).
    FakeViewer &viewer(const char *sub = nullptr, PWSObject *form = nullptr) {
        host_.viewers.push_back(std::make_unique<FakeViewer>(sub, form));
        FakeViewer &v = *host_.viewers.back();
        v.SetupWindow();
        return v;
    }
    // A request of the control panel already in a client program's hands (sent, stage 4).
    tessform::TRequest *listed_request() {
        tessform::TRequest r;
        r.SetFromUrl("application:NOBODY/job");
        r.viewer = app_->Panel();
        EXPECT_EQ(app_->Panel()->Requests().Add(r), 1);
        tessform::TRequest *listed = app_->Panel()->Requests().At(0);
        listed->stage = 4;
        listed->status = 0;
        listed->startTime = int32_t(clock_.NowMs() / 1000);
        return listed;
    }
    // Runs the loop's pass n times.
    void passes(int n) {
        for (int i = 0; i < n; ++i) app_->LoopPass(false);
    }
    std::vector<std::string> shown_texts() const {
        std::vector<std::string> texts;
        for (const auto &s : box_.shown()) texts.push_back(s.text);
        return texts;
    }

    pwstest::TempDir dir_{"ta_app_"};
    std::string root_;
    pwgui::ScriptedClock clock_;
    pwgui::ScriptedMessageBox box_;
    pwgui::ScriptedFileDialogs files_;
    pwgui::RuleFontMetrics fonts_;
    pwgui::Services services_;
    FakeHost host_;
    std::unique_ptr<tessform::TTesselFormApp> app_;
    std::unique_ptr<tessform::TOleParent> container_;
    bool channel_ = false;
};

}  // namespace tatest

#endif
