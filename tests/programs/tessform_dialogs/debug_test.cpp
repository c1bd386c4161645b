// The form debugger's callback: what each choice in the dialog tells the checker, what
// is added to the viewer's debug text and in which shape, and a real form checked by
// the form checker with the callback.
#include "dialogs_fixture.h"
#include "flt_lint.h"
#include "tessform/dialogs/td_debug.h"

namespace {

using tessform::DebugReport;

// Each run records what it was given before it picks an answer, so the size of shown counts the
// dialogs that appeared. Answers are used up from the front, one per run, and an empty queue
// answers OK, so a test scripts only the choices that matter to it.
class ScriptedDebugDialog : public tessform::DebugDialogView {
public:
    int Run(wxWindow *, const std::string &caption, const DebugReport &report) override {
        captions.push_back(caption);
        shown.push_back(report);
        if (answers.empty()) return tessform::kDebugOk;
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    std::vector<int> answers;
    std::vector<std::string> captions;
    std::vector<DebugReport> shown;
};

// Holds in memory what the callback asks of a viewer. The text and the send-to-text switch carry
// over from one report to the next, and SetSendToText only turns the switch on, so a test that
// needs a clean start makes a new viewer.
class DebugViewer : public tessform::DebugTarget {
public:
    bool SendToText() override { return sendToText; }
    void SetSendToText() override { sendToText = true; }
    std::string DebugCaption() override { return "order.frm"; }
    wxWindow *DebugParent() override { return nullptr; }
    int AppendDebugText(const std::string &text) override {
        // The failure comes before the text is touched, so a refused append leaves debugText as it
        // was.
        if (failAppend) return -1;
        debugText += text;
        return 0;
    }
    void ShowOutOfMemory() override { ++outOfMemory; }
    bool sendToText = false, failAppend = false;
    std::string debugText;
    int outOfMemory = 0;
};

// Level 0 is a warning, 1 an error and 2 a fatal error. The reference is the same in every report,
// so tests tell reports apart by level, message and excerpt.
DebugReport report(int16_t level, const char *message = "Bad option", const char *excerpt = "<sizes>1</sizes>") {
    DebugReport r;
    r.level = level;
    r.message = message;
    r.reference = "PAGE1.F1 Line #12";
    r.excerpt = excerpt;
    return r;
}

TEST(FormDebugger, TheBlockIsSeventyEqualsTheHeadlineThreeLinesAndABlankLine) {
    const std::string rule(70, '=');
    EXPECT_EQ(tessform::DebugTextBlock(report(0)),
              rule + "\nWARNING\nBad option\nPAGE1.F1 Line #12\n<sizes>1</sizes>\n\n");
    EXPECT_EQ(tessform::DebugTextBlock(report(1)), rule + "\nError\nBad option\nPAGE1.F1 Line #12\n<sizes>1</sizes>\n\n");
    // An empty excerpt still takes its line: the three newlines at the end close the reference
    // line, the empty excerpt line and the blank line.
    EXPECT_EQ(tessform::DebugTextBlock(report(2, "Page too big", "")),
              rule + "\nFATAL ERROR-- The form cannot be displayed due to:\nPage too big\nPAGE1.F1 Line #12\n\n\n");
    EXPECT_EQ(tessform::DebugDialogHeadline(0), "WARNING-- The following possible problem was detected:");
    EXPECT_EQ(tessform::DebugDialogHeadline(1), "ERROR-- The following problem with the form was detected:");
    EXPECT_EQ(tessform::DebugDialogHeadline(2), "FATAL ERROR-- The form cannot be displayed due to:");
}

TEST(FormDebugger, EachChoiceGivesItsAnswerAndAppendsOrNot) {
    // An answer of 0 lets the check go on, -10 is the form cancelled, -11 is ignore all and -1 a
    // failure. Ignore all still appends the report it was chosen on.
    struct Case {
        int choice;
        int16_t answer;
        bool appended, sendsToText;
    };
    const std::vector<Case> cases = {
        {tessform::kDebugOk, 0, true, false},
        {tessform::kDebugIgnoreAll, -11, true, false},
        {tessform::kDebugSendToText, 0, true, true},
        {tessform::kDebugCancelForm, -10, false, false},
        {99, -10, false, false},  // the close box
        {tessform::kDebugNotMade, -1, false, false},
        {tessform::kDebugBroken, -1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        // Made anew for each case, since a switch left on by the send-to-text case would keep
        // later dialogs from showing.
        DebugViewer viewer;
        ScriptedDebugDialog dialog;
        dialog.answers = {c.choice};
        EXPECT_EQ(tessform::FormCheckReport(viewer, dialog, report(0)), c.answer);
        EXPECT_EQ(!viewer.debugText.empty(), c.appended);
        EXPECT_EQ(viewer.sendToText, c.sendsToText);
        // Both failing choices answer -1; only the dialog that could not be made also shows the
        // out-of-memory message.
        EXPECT_EQ(viewer.outOfMemory, c.choice == tessform::kDebugNotMade ? 1 : 0);
        ASSERT_EQ(dialog.captions.size(), 1u);
        EXPECT_EQ(dialog.captions[0], "order.frm");
    }
    // A debug text that cannot grow stops the check.
    DebugViewer full;
    // The dialog has no script and so answers OK, which would give 0; the failed append turns that
    // into -1.
    full.failAppend = true;
    ScriptedDebugDialog dialog;
    EXPECT_EQ(tessform::FormCheckReport(full, dialog, report(0)), -1);
}

TEST(FormDebugger, SendToTextOnTheFirstWarningShowsNoFurtherDialogs) {
    DebugViewer viewer;
    ScriptedDebugDialog dialog;
    dialog.answers = {tessform::kDebugSendToText};
    EXPECT_EQ(tessform::FormCheckReport(viewer, dialog, report(0, "first")), 0);
    EXPECT_EQ(tessform::FormCheckReport(viewer, dialog, report(1, "second")), 0);
    EXPECT_EQ(tessform::FormCheckReport(viewer, dialog, report(2, "third")), 0);
    // The count is the real proof here: a second dialog would answer OK and append its block too,
    // leaving the same text.
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(viewer.debugText, tessform::DebugTextBlock(report(0, "first")) +
                                    tessform::DebugTextBlock(report(1, "second")) +
                                    tessform::DebugTextBlock(report(2, "third")));
}

class FormDebuggerOnAForm : public dialogstest::DialogsTest {};

TEST_F(FormDebuggerOnAForm, TheCheckerHearsEachAnswer) {
    // Two items with options their type cannot take: two findings.
    PWSObject *form = read("<label sid=\"L1\"><value>One</value><format>integer</format></label>"
                           "<label sid=\"L2\"><value>Two</value><format>integer</format></label>");
    ASSERT_NE(form, nullptr);
    tessform::SetDebugDialogView(nullptr);
    DebugViewer viewer;
    ScriptedDebugDialog dialog;
    // The callback is handed the viewer through the check but no dialog, so the dialog is
    // installed globally. It is a local of this test and has to be taken out again before the test
    // ends.
    tessform::SetDebugDialogView(&dialog);
    // Cancel Form on the first finding: the check stops there, nothing appended.
    dialog.answers = {tessform::kDebugCancelForm};
    EXPECT_EQ(FLTCheckForm(form, &viewer, &tessform::FormCheckCallback, 0), -10);
    EXPECT_EQ(dialog.shown.size(), 1u);
    EXPECT_TRUE(viewer.debugText.empty());
    // OK on each: every finding is shown and appended.
    dialog.shown.clear();
    dialog.answers = {};
    FLTCheckForm(form, &viewer, &tessform::FormCheckCallback, 0);
    // An assertion rather than an expectation, because shown[0] is read next.
    ASSERT_GE(dialog.shown.size(), 2u);
    EXPECT_NE(viewer.debugText.find(dialog.shown[0].message), std::string::npos);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the rule.
    EXPECT_EQ(viewer.debugText.rfind(std::string(70, '='), 0), 0u);
    tessform::SetDebugDialogView(nullptr);
}

}  // namespace
