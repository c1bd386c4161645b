// The viewer program's parts reaching each other: a new form's check runs the form
// debugger and its answer decides whether the form opens; the frame's tool belt is the
// toolbar the viewer drives and its tools reach the current viewer (or the program when
// there is none); the viewer's report numbers have their texts in the program.
#include "wiring_fixture.h"
#include "tess_err.h"
#include "tessform/viewer/tv_texts.h"
#include "pws_report.h"
#include "tp_ids.h"
#include "tr_ids.h"
#include "tv_ids.h"

namespace {

using namespace tessform;
using wiringtest::WiringTest;

// Two options named without an underscore: two style warnings (level 0).
const char kTwoFindings[] =
    "<XFDL version=\"4.1.0\"><page sid=\"P\"><global sid=\"global\"/>"
    "<field sid=\"F1\"><value>One</value><myoption>1</myoption></field>"
    "<field sid=\"F2\"><value>Two</value><myoption>2</myoption></field>"
    "</page></XFDL>";

TEST_F(WiringTest, TheFormCheckRunsTheDebuggerAndItsAnswerDecidesTheOpen) {
    const std::string path = root_ + "/forms/findings.xfd";
    tatest::spill(path, kTwoFindings);
    struct Case {
        bool debug;  // the preferences ask for the full check (else only what stops the form)
        std::vector<int> presses;
        bool opens;
        size_t dialogs;
    };
    const std::vector<Case> cases = {
        {true, {kDebugCancelForm}, false, 1},   // -10: the form is not shown, no message
        {true, {kDebugIgnoreAll}, true, 1},     // -11: later findings are skipped
        {true, {kDebugOk, kDebugOk}, true, 2},  // 0: each finding asked, then shown
        {false, {}, true, 0},                   // warnings do not stop a form: nothing asked
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.presses.empty() ? 0 : c.presses.front());
        app_->Config().debug = c.debug;
        const size_t boxesBefore = box_.shown().size();
        wiringtest::DialogScript user;
        for (int id : c.presses)
            user.Then([id](wxDialog &d) {
                EXPECT_EQ(pwgui::FromWx(d.FindWindow(187)->GetLabel()),
                          "WARNING-- The following possible problem was detected:");
                wiringtest::press(d, id);
            });
        TFormViewer *v = open(path);
        EXPECT_TRUE(user.Done());
        EXPECT_EQ(user.titles.size(), c.dialogs);
        for (const std::string &t : user.titles) EXPECT_EQ(t, "findings.xfd");
        EXPECT_EQ(v != nullptr, c.opens);
        // A cancelled form is not an error: nothing is shown for it.
        EXPECT_EQ(box_.shown().size(), boxesBefore) << (box_.shown().empty() ? "" : box_.shown().back().text);
        if (v) {
            EXPECT_EQ(v->status, 0);
            // The findings went to the viewer's text, which is released once it is shown.
            v->CloseViewer(1);
            pwgui::PumpUntilIdle();
        }
    }
}

TEST_F(WiringTest, PrintModeAsksNothingAndAFormThatCannotBeShownIsNotPrinted) {
    // Options of a type a label cannot take: what keeps the form from being shown.
    const std::string path = root_ + "/forms/fatal.xfd";
    tatest::spill(path, "<XFDL version=\"4.1.0\"><page sid=\"P\"><global sid=\"global\"/>"
                        "<label sid=\"L1\"><value>One</value><format>integer</format></label>"
                        "</page></XFDL>");
    app_->printMode = true;
    app_->Config().debug = true;
    wiringtest::DialogScript user;
    EXPECT_EQ(open(path), nullptr);
    EXPECT_TRUE(user.titles.empty());
    EXPECT_TRUE(wiringtest::RecordingPrinter::printed().empty());
    app_->printMode = false;
}

TEST_F(WiringTest, TheFramesToolBeltIsTheViewersToolbarAndItsToolsReachTheViewer) {
    TViewerEnvironment &environment = WxViewerEnvironment();
    ASSERT_NE(Toolbelt(), nullptr);
    EXPECT_EQ(environment.Toolbar(), Toolbelt());
    const std::string path = form_file("tools.frm", R"(pwv_settings = [menu = [save = "off"]];
p1 = new page
{
     h1 = new help { value = "Type your name"; }
     f = new field { value = "x"; help = "h1"; }
})");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    // What the form's settings allow shows on the frame's tools.
    EXPECT_FALSE(tool_enabled(kCmdSave));
    EXPECT_TRUE(tool_enabled(kCmdPrint));
    EXPECT_TRUE(tool_enabled(kCmdHelpMode));
    // Help Mode turns the viewer's help mode on and shows the tool pressed.
    tool(kCmdHelpMode);
    EXPECT_GT(v->GetHelpMode(), 0);
    frame()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(frame()->GetToolBar()->GetToolState(kCmdHelpMode));
    tool(kCmdHelpMode);
    EXPECT_EQ(v->GetHelpMode(), 0);
    // Print prints this viewer's form.
    tool(kCmdPrint);
    ASSERT_EQ(wiringtest::RecordingPrinter::printed().size(), 1u);
    EXPECT_EQ(wiringtest::RecordingPrinter::printed()[0], v);
    // Open asks the viewer's open dialog; a chosen form opens in a viewer process.
    const std::string other = form_file("other.frm", "p1 = new page { g = new field { value = \"y\"; } }\n");
    files_.Script({other});
    tool(kCmdOpen);
    ASSERT_FALSE(files_.asked().empty());
    EXPECT_EQ(files_.asked().back().title, "OPEN FORM");
    ASSERT_EQ(wired_.started.size(), 1u);
    EXPECT_EQ(wired_.started[0].back(), other);
    // About shows the program's about box.
    tool(kCmdAbout);
    EXPECT_EQ(wired_.abouts, 1);
}

TEST_F(WiringTest, TheSaveToolWritesWhatWasTypedAndKeepsTheFormOpen) {
    const std::string path = form_file("save.frm", "p1 = new page { f = new field { value = \"x\"; } }\n");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    // The user types into the field and, still in it, presses Save.
    auto *text = dynamic_cast<wxTextCtrl *>(ControlOf(v->FindItem("f"))->Window());
    ASSERT_NE(text, nullptr);
    text->SelectAll();
    for (char c : std::string("typed")) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = c;
        key.m_uniChar = c;
        text->EmulateKeyPress(key);
    }
    ASSERT_EQ(pwgui::FromWx(text->GetValue()), "typed");
    EXPECT_TRUE(tool_enabled(kCmdSave));
    const std::string saved = root_ + "/forms/saved.frm";
    files_.Script({saved});
    tool(kCmdSave);
    PWSObject *written = UFLReadForm(saved.c_str(), 0);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(literal(written, "p1.f.value"), "typed");
    UFLDestroy(written);
    EXPECT_FALSE(v->IsModified());
    // The viewer stays open after a save.
    EXPECT_EQ(wired_.container->CurrentViewer(), v);
}

TEST_F(WiringTest, PreferencesWithoutAFormWritesTheDefaultFormFirstThenOpensIt) {
    ASSERT_EQ(wired_.container->CurrentViewer(), nullptr);
    const std::string prefs = app_->prefsFilePath;
    ASSERT_FALSE(prefs.empty());
    unlink(prefs.c_str());
    ASSERT_FALSE(tatest::exists(prefs));
    EXPECT_TRUE(tool_enabled(kCmdPreferences));
    tool(kCmdPreferences);
    // Written first: the viewer process started on it found it there.
    ASSERT_EQ(wired_.started.size(), 1u);
    EXPECT_EQ(wired_.started[0].back(), prefs);
    EXPECT_TRUE(wired_.prefsExistedAtStart[0]);
    PWSObject *form = UFLReadForm(prefs.c_str(), 0);
    EXPECT_NE(form, nullptr);
    if (form) UFLDestroy(form);
    // A preferences form the user changed is opened as it is, never written over.
    const std::string mine = tatest::slurp(prefs) + "\n";
    tatest::spill(prefs, mine);
    tool(kCmdPreferences);
    ASSERT_EQ(wired_.started.size(), 2u);
    EXPECT_EQ(tatest::slurp(prefs), mine);
    // The same tool with a form open goes through the viewer, to the same end.
    unlink(prefs.c_str());
    TFormViewer *v = open(form_file("any.frm", "p1 = new page { f = new field { value = \"x\"; } }\n"));
    ASSERT_NE(v, nullptr);
    tool(kCmdPreferences);
    ASSERT_EQ(wired_.started.size(), 3u);
    EXPECT_EQ(wired_.started[2].back(), prefs);
    EXPECT_TRUE(wired_.prefsExistedAtStart[2]);
}

TEST_F(WiringTest, FieldOptionsOnACheckBoxDoesNothing) {
    const std::string path = form_file("check.frm", R"(p1 = new page
{
     c = new check { value = "off"; }
     f = new field { value = "x"; }
})");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->currentPane, nullptr);
    ASSERT_NE(v->currentPane->currentItem, nullptr);
    ASSERT_EQ(v->currentPane->currentItem->name, "c");
    EXPECT_FALSE(tool_enabled(kCmdFieldMenu));
    const size_t boxes = box_.shown().size();
    const int beeps = beeper_.count();
    // Even sent straight to the frame, the command leaves everything as it was.
    wiringtest::DialogScript user;
    tool(kCmdFieldMenu);
    EXPECT_TRUE(user.titles.empty());
    EXPECT_EQ(box_.shown().size(), boxes);
    EXPECT_EQ(beeper_.count(), beeps);
    EXPECT_EQ(literal(v->Form(), "p1.c.value"), "off");
    EXPECT_FALSE(v->IsModified());
    EXPECT_EQ(v->currentPane->currentItem->name, "c");
    // On the field the tool is offered.
    v->FocusControl(v->FindItem("f"));
    v->SetCurrentItem(v->FindItem("f"));
    v->UpdateToolbar();
    EXPECT_TRUE(tool_enabled(kCmdFieldMenu));
}

TEST_F(WiringTest, AReportWithANumberOfTheProgramsPartsHasItsTextInTheHistory) {
    // The viewer window's, rendering's and printing's numbers, each reported as their
    // code reports them.
    const struct {
        uint32_t message;
        const char *text;
    } rows[] = {
        {PWS_MSG_TV_SIGNATURES_INVALID, "One or more digital signatures are invalid"},
        {PWS_MSG_TV_SIGNATURES_UNVERIFIED, "One or more digital signatures could not be verified"},
        {PWS_MSG_TV_SAVE_FAILED, "Save Operation Failed"},
        {PWS_MSG_TF_OBJECT_CREATION_FAILED, "Form Object Creation Failure"},
        {PWS_MSG_TP_PRINT_NO_ROOM, "The header and footer leave no room on the page to print on."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        TEClearError(theGlobalSystem);
        PWS_FAIL(PWS_FN_TFormViewerReadForm, row.message);
        char *history = TEGetErrorStack(theGlobalSystem);
        ASSERT_NE(history, nullptr);
        const std::string text = history;
        cp_free(history);
        EXPECT_NE(text.find(row.text), std::string::npos) << text;
        EXPECT_EQ(LoadProgramText(row.message), row.text);
    }
    TEClearError(theGlobalSystem);
}

TEST_F(WiringTest, OnItsOwnTheProgramsToolBeltHasNoCloseBackOrForward) {
    wxToolBar *bar = frame()->GetToolBar();
    ASSERT_NE(bar, nullptr);
    for (int command : {kCmdClose, kCmdPreviousForm, kCmdNextForm}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(bar->FindById(command), nullptr);
    }
    for (int command : {kCmdOpen, kCmdSave, kCmdPrint, kCmdMail, kCmdPreferences, kCmdFieldMenu, kCmdHelpMode,
                        kCmdAbout})
        EXPECT_NE(bar->FindById(command), nullptr) << command;
}

}  // namespace
