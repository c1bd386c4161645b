// The wx views of the dialogs and the tool belt under Xvfb: the controls carry the ids
// of their logic, a button pressed while the dialog runs modally becomes the logic's
// answer, the spell dialog edits a real text control in place, and the tool belt's
// tools, tooltips and enabled states follow the logic.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <functional>

#include "pw_gui_wx.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace {

using namespace tessform;

// The dialog that runs modally now, or none.
wxDialog *modal_dialog() {
    // Scans the live list of top-level windows, so frames and dialogs that are not modal are
    // passed over. The test frames share that list.
    for (wxWindow *w : wxTopLevelWindows)
        if (auto *d = dynamic_cast<wxDialog *>(w); d && d->IsModal()) return d;
    return nullptr;
}

// Once the modal loop runs: check what the dialog shows, then press the button id.
void when_shown(std::function<void(wxDialog &)> check, int press) {
    // CallAfter only queues the lambda. The caller must therefore queue it before the call that
    // blocks in the modal loop, whose event processing then runs it. The check and the id are
    // copied in because when_shown has returned by then.
    wxTheApp->CallAfter([check, press] {
        wxDialog *d = modal_dialog();
        if (!d) {
            ADD_FAILURE() << "no dialog runs";
            return;
        }
        if (check) check(*d);
        wxWindow *button = d->FindWindow(press);
        if (!button) {
            ADD_FAILURE() << "no control " << press;
            // Ending the dialog here lets the blocked modal call return, so the test fails instead
            // of hanging. No test expects -99 as an answer.
            d->EndModal(-99);
            return;
        }
        // The event is built by hand and handed to the button's own handler. Being a command
        // event, it travels up to the dialog if the button does not handle it, so a handler bound
        // at either level sees it.
        wxCommandEvent click(wxEVT_BUTTON, press);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    });
}

std::string label_of(wxDialog &d, int id) {
    wxWindow *w = d.FindWindow(id);
    if (auto *s = dynamic_cast<wxStaticText *>(w)) return pwgui::FromWx(s->GetLabel());
    if (auto *t = dynamic_cast<wxTextCtrl *>(w)) return pwgui::FromWx(t->GetValue());
    if (auto *b = dynamic_cast<wxButton *>(w)) return pwgui::FromWx(b->GetLabel());
    return "<none>";
}

class DialogViews : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(pwgui::StartWx()) << "no display: run under xvfb-run"; }
};

TEST_F(DialogViews, TheDebuggerShowsTheFindingAndAnswersTheButtonPressed) {
    DebugReport report;
    report.level = 0;
    report.message = "Option sizes is not allowed here";
    report.reference = "PAGE1.F1 Line #3";
    report.excerpt = "<field sid=\"F1\"><sizes>1</sizes></field>";
    // The tag <field sid="F1"> takes characters 0 to 15, so the selection starts at 16. The
    // element <sizes>1</sizes> is 16 characters long, which puts the end, as GetSelection reports
    // it, at 32.
    report.selectionStart = 16;
    report.selectionLength = 16;
    WxDebugDialogView view;
    // One view object serves all four runs, so nothing from an earlier answer may remain in the
    // next dialog.
    for (int press : {kDebugOk, kDebugIgnoreAll, kDebugSendToText, kDebugCancelForm}) {
        when_shown(
            [&](wxDialog &d) {
                EXPECT_EQ(pwgui::FromWx(d.GetTitle()), "order.frm");
                EXPECT_EQ(label_of(d, 187), "WARNING-- The following possible problem was detected:");
                EXPECT_EQ(label_of(d, 181), report.message);
                EXPECT_EQ(label_of(d, 182), report.reference);
                EXPECT_EQ(label_of(d, 183), report.excerpt);
                long from = 0, to = 0;
                static_cast<wxTextCtrl *>(d.FindWindow(183))->GetSelection(&from, &to);
                EXPECT_EQ(from, 16);
                EXPECT_EQ(to, 32);
                // GetLabel keeps the ampersand that marks the keyboard shortcut, so it belongs in
                // the expected text.
                EXPECT_EQ(label_of(d, 186), "Send To &Text");
            },
            press);
        // Run blocks until the queued press has ended the dialog. That is why the check may
        // capture report by reference.
        EXPECT_EQ(view.Run(nullptr, "order.frm", report), press);
    }
}

TEST_F(DialogViews, TheSpellDialogChangesTheControlInPlace) {
    TSpellCheck checker;
    if (checker.IsMissing() != 0) GTEST_SKIP() << "no spell engine";
    wxFrame frame(nullptr, wxID_ANY, "spell");
    auto *text = new wxTextCtrl(&frame, wxID_ANY, "teh cat");
    // Clears the flag first, so that IsModified below can only be true because of the correction.
    text->SetModified(false);
    WxSpellDialogView view;
    // Change takes the first suggestion, "the".
    when_shown([](wxDialog &d) { EXPECT_EQ(label_of(d, 301), "teh"); }, 304);
    WxTextSpellControl control(text);
    // 0 means the check ran to its end: "teh" was the only word to correct. A cancelled check
    // answers kSpellCancelled instead.
    EXPECT_EQ(checker.CheckControl(&frame, control, 0, view), 0);
    EXPECT_EQ(pwgui::FromWx(text->GetValue()), "the cat");
    EXPECT_TRUE(text->IsModified());
    // Cancel leaves the text and answers -1000.
    text->SetValue("a catt");
    // With no check given, when_shown goes straight to the press.
    when_shown(nullptr, 309);
    EXPECT_EQ(checker.CheckControl(&frame, control, 0, view), kSpellCancelled);
    EXPECT_EQ(pwgui::FromWx(text->GetValue()), "a catt");
}

// Inert answers for the host that TSignatureDialog needs. The test fills the logic's fields
// itself, so what the viewer shows comes from them and not from here.
class NoHost : public DialogHost {
public:
    wxWindow *Parent() override { return nullptr; }
    pwgui::Answer Message(const std::string &, const std::string &, pwgui::Buttons, pwgui::Icon) override {
        return pwgui::Answer::Ok;
    }
    void RereadPreferences() override {}
    std::string CertFilter() override { return ""; }
    bool FormModifiable() override { return true; }
    void MarkFormModified() override {}
    void PushBusy() override {}
    void PopBusy() override {}
    ChoiceResult ChooseFile(wxWindow *, const FileChoice &, std::string *) override { return ChoiceResult::Cancelled; }
    int FileNameStatus(const std::string &, int, const std::string &) override { return 0; }
    int DisplayData(const std::string &, const std::string &, const std::string &, const std::string &) override {
        return 0;
    }
};

TEST_F(DialogViews, TheSignatureViewerShowsWhatItsLogicDecided) {
    NoHost host;
    WxSignatureViews views;
    TSignatureDialog logic(host, views, nullptr, nullptr);
    logic.text = "*** Signature is VALID ***\r\n\r\nSigner:   Ann";
    // The status value is also the id of the control that shows it. Of the three status controls
    // only the matching one is visible, and kSigStatusAbsent has no control at all.
    logic.status = kSigStatusValid;
    // The lines fill consecutive controls: the first goes to 205, the second to 206.
    logic.lines = {"Signer:   Ann", "Issuer:   Root", "", ""};
    logic.details = "more";
    logic.signEnabled = false;
    logic.advancedEnabled = true;
    logic.deleteEnabled = false;
    when_shown(
        [](wxDialog &d) {
            EXPECT_EQ(pwgui::FromWx(d.GetTitle()), "Digital Signature Viewer");
            EXPECT_TRUE(d.FindWindow(kSigStatusValid)->IsShown());
            EXPECT_FALSE(d.FindWindow(kSigStatusInvalid)->IsShown());
            EXPECT_FALSE(d.FindWindow(kSigStatusUnverifiable)->IsShown());
            EXPECT_EQ(d.FindWindow(kSigStatusAbsent), nullptr);
            EXPECT_EQ(label_of(d, 205), "Signer:   Ann");
            EXPECT_EQ(label_of(d, 206), "Issuer:   Root");
            EXPECT_EQ(label_of(d, 201), "more");
            EXPECT_FALSE(d.FindWindow(kSigSign)->IsEnabled());
            EXPECT_TRUE(d.FindWindow(kSigAdvanced)->IsEnabled());
            EXPECT_FALSE(d.FindWindow(kSigDelete)->IsEnabled());
        },
        2);
    views.RunViewer(nullptr, logic);
    // The identity choice: OK with the second entry selected answers 1.
    wxTheApp->CallAfter([] {
        wxDialog *d = modal_dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(pwgui::FromWx(d->GetTitle()), "Select Your Signature Identity");
        auto *list = static_cast<wxListBox *>(d->FindWindow(kSigChooseList));
        ASSERT_NE(list, nullptr);
        // The first entry is selected when the dialog opens, so the test has to move the selection
        // to tell a real choice from the default.
        EXPECT_EQ(list->GetSelection(), 0);
        list->SetSelection(1);
        wxCommandEvent click(wxEVT_BUTTON, 1);
        d->FindWindow(1)->GetEventHandler()->ProcessEvent(click);
    });
    // The answer is the zero-based position in the list, here that of "CryptoAPI: Bob".
    EXPECT_EQ(views.ChooseSigner(nullptr, {"CryptoAPI: Ann", "CryptoAPI: Bob"}), 1);
}

// With no current viewer, commands fall through to the host, where the counter shows that one
// arrived.
class ScriptedToolbeltHost : public ToolbeltHost {
public:
    bool Embedded() override { return embedded; }
    TTesselViewer *CurrentViewer() override { return nullptr; }
    std::string ChooseFormFile() override { return ""; }
    int OpenForm(const std::string &, int32_t) override { return 0; }
    int OpenPreferencesForm() override {
        ++preferences;
        return 0;
    }
    void ShowAbout() override {}
    bool embedded = false;
    int preferences = 0;
};

TEST_F(DialogViews, TheToolBeltHasAToolPerGadgetWithItsTooltip) {
    ScriptedToolbeltHost host;
    {
        auto *frame = new wxFrame(nullptr, wxID_ANY, "own");
        TToolbelt belt(host, false, false);
        TWxToolbelt window(frame, belt);
        wxToolBar *bar = window.Bar();
        EXPECT_EQ(bar->GetId(), kToolbeltWindowId);
        // Separators count as tools in wx and are entries in Gadgets() too, so the totals match:
        // 12 for a belt that is not embedded and has no spell engine.
        EXPECT_EQ(bar->GetToolsCount(), belt.Gadgets().size());
        EXPECT_EQ(pwgui::FromWx(bar->GetToolShortHelp(kCmdPrint)), "Print");
        EXPECT_EQ(pwgui::FromWx(bar->GetToolLongHelp(kCmdPrint)), "Prints all or part of the form");
        EXPECT_EQ(bar->FindById(kCmdSpellField), nullptr);
        EXPECT_NE(frame->GetStatusBar(), nullptr);
        // Update carries the logic's enabled states over to the wx tools. Save stays enabled
        // without a viewer because this belt is not embedded.
        window.Update();
        EXPECT_TRUE(bar->GetToolEnabled(kCmdSave));
        // A press runs the command.
        wxCommandEvent press(wxEVT_TOOL, kCmdPreferences);
        // The event goes to the frame, not the bar, so the command has to be handled where the
        // frame can reach it.
        frame->GetEventHandler()->ProcessEvent(press);
        EXPECT_EQ(host.preferences, 1);
        frame->Destroy();
    }
    // Both belts share this host, so the flag changes only after the first belt has gone out of
    // scope.
    host.embedded = true;
    auto *frame = new wxFrame(nullptr, wxID_ANY, "embedded");
    TToolbelt belt(host, true, true);
    TWxToolbelt window(frame, belt);
    EXPECT_EQ(frame->GetStatusBar(), nullptr);
    window.Update();
    std::vector<int> enabled;
    for (int command : belt.Gadgets())
        if (command != kSeparator && window.Bar()->GetToolEnabled(command)) enabled.push_back(command);
    EXPECT_EQ(enabled, (std::vector<int>{kCmdOpen, kCmdPreferences, kCmdAbout}));
    frame->Destroy();
    // Destroy only schedules a frame for deletion. Pumping events lets both frames really go
    // before the test ends.
    pwgui::PumpUntilIdle(500);
}

}  // namespace
