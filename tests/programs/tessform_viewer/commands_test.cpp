// The viewer commands: the close question with its answers, saving (reserved
// names, the preferences form, a failing write), the modified state by version.
#include <sys/stat.h>

#include "viewer_fixture.h"

using namespace tessform;

namespace {

class Commands : public viewertest::ViewerTest {
protected:
    // Typing alone stays in the control; it is CommitEdit that makes the form modified. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    TFormViewer *modified_form(const char *version = "4.0.0") {
        TFormViewer *v = open_page(R"(f = new field { value = "a"; })", version);
        EXPECT_EQ(v->status, 0);
        program_->Pump();
        EXPECT_FALSE(v->IsModified());
        TPlainControl *f = control(v, "f");
        f->Type("changed");
        f->CommitEdit(true);
        EXPECT_TRUE(v->IsModified());
        return v;
    }
    // Needs at least one message to have been shown, since back() on an empty list is undefined.
    const pwgui::ScriptedMessageBox::Shown &last_message() { return program_->messages.shown().back(); }
};

// One viewer goes through all the answers. QueryClose only reports the decision, 1 to close, 0 to
// stay and -1 after a save, so it can be asked again. The successful save must come last, because
// it clears the modified state that brings up the question.
TEST_F(Commands, CloseQuestionAnswers) {
    TFormViewer *v = modified_form();
    // No closes without saving.
    program_->messages.Script({pwgui::Answer::No});
    EXPECT_EQ(v->QueryClose(1), 1);
    EXPECT_EQ(last_message().text, "Do you want to save changes?");
    EXPECT_EQ(last_message().caption, "FORM HAS CHANGED");
    EXPECT_EQ(last_message().buttons, pwgui::Buttons::YesNoCancel);
    // Cancel stays.
    program_->messages.Script({pwgui::Answer::Cancel});
    EXPECT_EQ(v->QueryClose(1), 0);
    // Yes with a cancelled save dialog stays.
    program_->messages.Script({pwgui::Answer::Yes});
    program_->dialogs.Script({""});
    EXPECT_EQ(v->QueryClose(1), 0);
    // Yes with a write that fails stays and says so.
    program_->messages.Script({pwgui::Answer::Yes});
    program_->dialogs.Script({folder_ + "/no/such/folder/x.frm"});
    EXPECT_EQ(v->QueryClose(1), 0);
    EXPECT_EQ(last_message().text, "Save Operation Failed");
    // A failed write must leave the form modified, or the next close would drop the changes
    // without asking.
    EXPECT_TRUE(v->IsModified());
    // Yes with a good name writes, then closes.
    program_->messages.Script({pwgui::Answer::Yes});
    // The name is given without an extension; the file on disk and the title below both show that
    // ".frm" is added.
    program_->dialogs.Script({folder_ + "/saved"});
    EXPECT_EQ(v->QueryClose(3), -1);
    struct stat st;
    EXPECT_EQ(stat((folder_ + "/saved.frm").c_str(), &st), 0);
    EXPECT_FALSE(v->IsModified());
    EXPECT_EQ(v->ViewerTitle(), "saved.frm");
}

TEST_F(Commands, UnmodifiedFormClosesWithoutAQuestion) {
    TFormViewer *v = open_page(R"(f = new field { value = "a"; })");
    program_->Pump();
    // Counted before the call, so that a message shown while opening the form would not upset the
    // comparison.
    const size_t shown = program_->messages.shown().size();
    EXPECT_EQ(v->QueryClose(0), 1);
    EXPECT_EQ(program_->messages.shown().size(), shown);
}

TEST_F(Commands, ClosingCommitsWhatWasTyped) {
    TFormViewer *v = open_page(R"(f = new field { value = "a"; })");
    program_->Pump();
    // There is no CommitEdit here on purpose. If QueryClose did not commit the text itself, the
    // form would still count as unmodified and would close without a question, losing what was
    // typed.
    control(v, "f")->Type("typed, not committed");
    program_->messages.Script({pwgui::Answer::Cancel});
    EXPECT_EQ(v->QueryClose(0), 0);
    EXPECT_TRUE(v->IsModified());
}

TEST_F(Commands, ReservedNamesAreRefusedAndTheDialogComesBack) {
    TFormViewer *v = open_page(R"(f = new field { value = "a"; })");
    program_->Pump();
    // Each refused name brings the dialog back for the next scripted one, so two refusals and one
    // good name make three dialogs and two messages.
    program_->dialogs.Script({folder_ + "/_STDOUT_", folder_ + "/_STDIN_", folder_ + "/ok.frm"});
    EXPECT_EQ(v->SaveForm(nullptr), kSaveWritten);
    int refused = 0;
    for (const auto &m : program_->messages.shown())
        if (m.text == "This filename is not allowed") ++refused;
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(program_->dialogs.asked().size(), 3u);
    EXPECT_EQ(program_->dialogs.asked()[0].title, "SAVE FORM: Specify Filename");
}

TEST_F(Commands, SavedFormHoldsTypedAndComputedValues) {
    TFormViewer *v = open_page(R"(
     a = new field { value = "3"; }
     b = new field { value = a.value * "2"; })");
    program_->Pump();
    // Committing 12 recomputes b as 12 * 2 = 24. The file is then read back as a form of its own,
    // so the checks see what was written and not what the viewer holds.
    control(v, "a")->Type("12");
    control(v, "a")->CommitEdit(true);
    program_->dialogs.Script({folder_ + "/both.frm"});
    ASSERT_EQ(v->SaveForm(nullptr), kSaveWritten);
    PWSObject *again = UFLReadForm((folder_ + "/both.frm").c_str(), 0);
    ASSERT_NE(again, nullptr);
    char *text = nullptr;
    UFLGetLiteralByRef(again, "p1.a.value", 0, &text);
    EXPECT_STREQ(text, "12");
    UFLGetLiteralByRef(again, "p1.b.value", 0, &text);
    EXPECT_STREQ(text, "24");
    // The form read back belongs to the test, which frees it only after the last use of text.
    UFLDestroy(again);
}

TEST_F(Commands, PreferencesFormSavesToItsOwnPathAndAsksToClose) {
    // Folder and path are set up before the viewer is made, because isPrefsForm is checked as soon
    // as it has opened.
    program_->prefsFolder = folder_ + "/prefs";
    mkdir(program_->prefsFolder.c_str(), 0700);
    const std::string path = file("prefs/prefs.frm", "version = \"4.0.0\";\np1 = new page { f = new field { value = \"a\"; } }\n");
    TFormViewer *v = new TFormViewer(*program_, path, path, nullptr, nullptr, 0);
    // The program owns the viewer from here on; v is only used to look at it.
    program_->AdoptViewer(std::unique_ptr<TFormViewer>(v));
    ASSERT_EQ(v->status, 0);
    EXPECT_TRUE(v->isPrefsForm);
    program_->Pump();
    // Saving preferences answers kSaveClose instead of kSaveWritten, without a file dialog, and
    // has the program reload them once.
    EXPECT_EQ(v->SaveForm(nullptr), kSaveClose);
    EXPECT_TRUE(program_->dialogs.asked().empty());
    EXPECT_EQ(program_->prefsReloaded, 1);
    // The preferences folder is compared by its components, not by a prefix.
    EXPECT_TRUE(PathInFolder(folder_ + "/prefs/../prefs/x.frm", folder_ + "/prefs"));
    // A plain prefix comparison would accept this path, as "/prefsx" begins with "/prefs".
    EXPECT_FALSE(PathInFolder(folder_ + "/prefsx/x.frm", folder_ + "/prefs"));
}

TEST_F(Commands, SavingAClosedFormIsRefused) {
    TFormViewer *v = open_page(R"(f = new field { value = "a"; })");
    program_->Pump();
    v->SetPendingClose(1);
    EXPECT_EQ(v->SaveForm(nullptr), kSaveRefused);
    EXPECT_EQ(last_message().text, "Saving a closed form is not allowed");
    // Takes the closing mark back, so the viewer does not leave the test with a close pending.
    v->SetPendingClose(0);
}

TEST_F(Commands, ModifiedStateByVersion) {
    TFormViewer *newer = modified_form("4.1.0");
    // For 4.1.0 the state is also read from the form's own dirtyflag option; for 4.0.0 only the
    // viewer's member is checked.
    EXPECT_EQ(value(newer, "global.global.dirtyflag"), "on");
    TFormViewer *older = modified_form("4.0.0");
    EXPECT_TRUE(older->modified);
}

TEST_F(Commands, HelpModeOnAPageWithoutHelpDisablesTheButton) {
    TFormViewer *v = open_page(R"(f = new field { value = "a"; })");
    program_->Pump();
    // Switched on by hand first, so that finding it off afterwards can only be the work of
    // CmHelpMode.
    program_->toolbar.enabled[kCmdHelpMode] = true;
    v->CmHelpMode();
    EXPECT_FALSE(program_->toolbar.enabled[kCmdHelpMode]);
    EXPECT_EQ(v->GetHelpMode(), 0);
}

}  // namespace
