// The viewer program put together as the executable puts it together, in the test's own
// process under an X server: the program's logic (TTesselFormApp with its control panel
// and requests), the main frame with the tool belt, a container window in which the
// program's own factory makes real form viewers with the real item controls, and the
// real dialogs.  Only the services are the scripted doubles (message boxes, file
// dialogs, the clock), and the dialogs' file chooser is scripted; modal wx dialogs are
// answered by a script that runs inside their modal loops, as a user's clicks would.
#ifndef WIRING_FIXTURE_H
#define WIRING_FIXTURE_H

#include <dlfcn.h>
#include <sys/stat.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include "../tessform_app/ta_fixture.h"
#include "pw_gui_wx.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/wx/ta_wx.h"
#include "tessform/controls/wx/tc_wx_controls.h"
#include "tessform/dialogs/wx/tdw_views.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/viewer/tv_viewer.h"
#include "tessform/viewer/wx/tvw_views.h"

namespace wiringtest {

// The dialog that runs modally now, or none.
inline wxDialog *modal_dialog() {
    for (wxWindow *w : wxTopLevelWindows)
        if (auto *d = dynamic_cast<wxDialog *>(w); d && d->IsModal()) return d;
    return nullptr;
}

// Whether a window is on the screen with a size of its own: the toolkit lays its
// widgets out on its own clock, some time after they were placed and shown, and a
// widget not yet laid out loses a scroll asked of it.  Bound by name: the suite
// compiles without GTK's headers.
inline bool laid_out(wxWindow *w) {
    using Flag = int (*)(void *);
    static auto mapped = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    static auto width = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_width"));
    static auto height = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_widget_get_allocated_height"));
    if (!w || !w->IsShownOnScreen()) return false;
    void *widget = w->GetHandle();
    if (!widget || !mapped || !width || !height) return true;  // nothing more to ask
    return mapped(widget) && width(widget) > 1 && height(widget) > 1;
}

// Presses the button id of a dialog (as a click does).
inline void press(wxDialog &d, int id) {
    wxWindow *button = d.FindWindow(id);
    if (!button) {
        ADD_FAILURE() << "no control " << id << " in \"" << pwgui::FromWx(d.GetTitle()) << "\"";
        d.EndModal(wxID_CANCEL);
        return;
    }
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Chooses row index of the list box id (as a click on the row does).
inline void choose_row(wxDialog &d, int id, int index) {
    auto *list = dynamic_cast<wxListBox *>(d.FindWindow(id));
    if (!list) {
        ADD_FAILURE() << "no list " << id;
        return;
    }
    list->SetSelection(index);
    wxCommandEvent chosen(wxEVT_LISTBOX, id);
    chosen.SetEventObject(list);
    chosen.SetInt(index);
    list->GetEventHandler()->ProcessEvent(chosen);
}

inline std::vector<std::string> rows_of(wxDialog &d, int id) {
    std::vector<std::string> rows;
    if (auto *list = dynamic_cast<wxListBox *>(d.FindWindow(id)))
        for (unsigned i = 0; i < list->GetCount(); ++i) rows.push_back(pwgui::FromWx(list->GetString(i)));
    return rows;
}

// The user at the modal dialogs: each time a dialog runs modally, the next step acts on
// it.  A dialog with no step left is a failure (closed, so the test goes on).
class DialogScript : public wxTimer {
public:
    using Step = std::function<void(wxDialog &)>;
    DialogScript() { Start(15); }
    ~DialogScript() override { Stop(); }
    void Then(Step step) { steps_.push_back(std::move(step)); }
    void ThenPress(int id) {
        Then([id](wxDialog &d) { press(d, id); });
    }
    void Notify() override {
        // A dialog told to end is no longer modal: the next step waits for the next one.
        wxDialog *d = modal_dialog();
        if (!d) return;
        titles.push_back(pwgui::FromWx(d->GetTitle()));
        if (steps_.empty()) {
            ADD_FAILURE() << "a dialog nobody expected: \"" << titles.back() << "\"";
            d->EndModal(wxID_CANCEL);
            return;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        step(*d);
    }
    bool Done() const { return steps_.empty(); }
    std::vector<std::string> titles;

private:
    std::deque<Step> steps_;
};

// The file chooser of the dialogs, scripted: each answer in turn ("" cancels).
struct ScriptedChooser {
    static std::deque<std::string> &answers() {
        static std::deque<std::string> a;
        return a;
    }
    static std::vector<tessform::FileChoice> &asked() {
        static std::vector<tessform::FileChoice> a;
        return a;
    }
    static tessform::ChoiceResult Choose(wxWindow *, const tessform::FileChoice &choice, std::string *path) {
        asked().push_back(choice);
        if (answers().empty() || answers().front().empty()) {
            if (!answers().empty()) answers().pop_front();
            return tessform::ChoiceResult::Cancelled;
        }
        *path = answers().front();
        answers().pop_front();
        return tessform::ChoiceResult::Chosen;
    }
};

// The program's container of form viewers: a panel in the frame (as the program's).
class WiredContainer : public wxPanel, public tessform::TOleParent {
public:
    explicit WiredContainer(wxWindow *parent) : wxPanel(parent, wxID_ANY), TOleParent(false) {
        SetSizer(new wxBoxSizer(wxVERTICAL));
    }
};

// The program's host of windows: viewers are made in the container as the executable's
// host makes them (with the program's registered factory); processes are recorded, with whether
// the preferences form existed when the viewer process was started.
class WiredHost : public tatest::FakeHost {
public:
    tessform::TTesselViewer *CreateViewer(const tessform::ViewerOpenArgs &asked) override {
        opened.push_back(asked);
        return tessform::CreateViewerInContainer(container, *container, asked);
    }
    bool StartProcess(const std::vector<std::string> &argv) override {
        started.push_back(argv);
        prefsExistedAtStart.push_back(!prefsPath.empty() && access(prefsPath.c_str(), F_OK) == 0);
        return true;
    }
    void ShowAbout(wxWindow *) override { ++abouts; }

    WiredContainer *container = nullptr;
    std::string prefsPath;
    std::vector<bool> prefsExistedAtStart;
    int abouts = 0;
};

// A printer that records what it was asked to print.
struct RecordingPrinter {
    static std::vector<tessform::TFormViewer *> &printed() {
        static std::vector<tessform::TFormViewer *> p;
        return p;
    }
    static int Print(tessform::TFormViewer &viewer, tessform::TFormObject *) {
        printed().push_back(&viewer);
        return 0;
    }
};

class WiringTest : public tatest::AppTest {
public:
    static void SetUpTestSuite() { SetUpProgram(false); }
    // The program as it starts on its own or embedded in a document (the tool belt then
    // has Close, Back and Forward).  Once per process, whichever suite comes first.
    static void SetUpProgram(bool embedded) {
        AppTest::SetUpTestSuite();
        ASSERT_TRUE(pwgui::StartWx()) << "no display: run under xvfb-run";
        if (frame()) return;
        embeddedProgram() = embedded;
        // What the executable installs when it starts: the form viewer's factory, the
        // dialogs' windows and the item controls; the main frame with its tool belt lives as long as the process.
        tessform::RegisterFormViewerFactory(&tessform::CreateFormViewer);
        tessform::InstallDialogViews();
        tessform::RegisterItemControls();
        frame() = new wxFrame(nullptr, wxID_ANY, "Pagewise", wxDefaultPosition, wxSize(800, 600));
        frame()->SetSizer(new wxBoxSizer(wxVERTICAL));
        wxTheApp->SetTopWindow(frame());
        frame()->Show();
        ASSERT_NE(tessform::InstallToolbelt(frame(), embedded), nullptr);
        tessform::SetFileChooser(&ScriptedChooser::Choose);
    }
    static wxFrame *&frame() {
        static wxFrame *f = nullptr;
        return f;
    }
    static bool &embeddedProgram() {
        static bool embedded = false;
        return embedded;
    }

protected:
    void SetUp() override {
        AppTest::SetUp();
        services_.beeper = &beeper_;
        services_.screen = &screen_;
        services_.screenFonts = &wxFonts_;
        fontList_ = std::make_unique<tessform::TFontList>(&wxFonts_);
        tessform::SetFontList(fontList_.get());
        colourList_ = std::make_unique<tessform::TGlobalBGColorList>();
        tessform::SetGlobalBGColorList(colourList_.get());
        ScriptedChooser::answers().clear();
        ScriptedChooser::asked().clear();
        RecordingPrinter::printed().clear();
        previousPrinter_ = tessform::RegisterFormPrinter(&RecordingPrinter::Print);
        app_ = std::make_unique<tessform::TTesselFormApp>(services_, &wired_);
        app_->SetCommandLine(tessform::TCommandLine{}, "/opt/pagewise/bin/tessform");
        ASSERT_EQ(tessform::TTesselFormApp::RegisterProgramTexts(), 0);
        app_->InitMainWindow();
        app_->Panel()->SetupWindow();
        app_->loopRunning = true;
        app_->embedded = embeddedProgram();
        wired_.prefsPath = app_->prefsFilePath;
        wired_.container = new WiredContainer(frame());
        wired_.container->embedded = embeddedProgram();
        frame()->GetSizer()->Add(wired_.container, 1, wxEXPAND);
        frame()->Layout();
        pwgui::PumpUntilIdle();
    }
    void TearDown() override {
        // The viewers go first (their windows are in the container), then the container.
        if (wired_.container) {
            std::vector<tessform::TTesselViewer *> open;
            for (tessform::TTesselViewer *v = wired_.container->CurrentViewer(); v && open.size() < 16;) {
                open.push_back(v);
                v = wired_.container->NextViewer(v);
                if (v == open.front()) break;
            }
            for (tessform::TTesselViewer *v : open) v->CloseViewer(1);
            pwgui::PumpUntilIdle();
            wired_.container->Destroy();
            wired_.container = nullptr;
            pwgui::PumpUntilIdle();
        }
        tessform::RegisterFormPrinter(previousPrinter_);
        app_.reset();
        tessform::SetGlobalBGColorList(nullptr);
        colourList_.reset();
        tessform::SetFontList(nullptr);
        fontList_.reset();
        AppTest::TearDown();
    }

    // A form file of the test's own (UFDL text: the version line, then body).
    std::string form_file(const std::string &name, const std::string &body, const char *version = "4.0.0") {
        const std::string path = root_ + "/forms/" + name;
        tatest::spill(path, std::string("version = \"") + version + "\";\n" + body);
        return path;
    }
    // Opens a form in this process, as the program opens the forms a user names.
    tessform::TFormViewer *open(const std::string &path) {
        const int answer = app_->OpenForm(path.c_str(), nullptr, tessform::kOpenInProcess);
        pwgui::PumpUntilIdle();
        if (answer != 0) return nullptr;
        return dynamic_cast<tessform::TFormViewer *>(wired_.container->CurrentViewer());
    }
    // A click on a tool of the main frame's tool belt.
    void tool(int command) {
        wxCommandEvent click(wxEVT_TOOL, command);
        click.SetEventObject(frame()->GetToolBar());
        frame()->GetEventHandler()->ProcessEvent(click);
        pwgui::PumpUntilIdle();
    }
    // Whether the tool shows enabled after the frame's idle update.
    bool tool_enabled(int command) {
        frame()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame()->GetToolBar()->GetToolEnabled(command);
    }
    static std::string literal(PWSObject *form, const char *reference) {
        char *text = nullptr;
        if (UFLGetLiteralByRef(form, reference, 0, &text) != 0 || !text) return "<none>";
        return text;
    }

    WiredHost wired_;
    pwgui::CountingBeeper beeper_;
    pwgui::FixedScreen screen_;
    pwgui::WxFontMetrics wxFonts_;
    std::unique_ptr<tessform::TFontList> fontList_;
    std::unique_ptr<tessform::TGlobalBGColorList> colourList_;
    tessform::FormPrinter previousPrinter_ = nullptr;
};

}  // namespace wiringtest

#endif
