// The viewer's command line, version, texts, and the loop's idle work with the
// shutdown sequence, driven by a clock that moves only when told.
#include <gtest/gtest.h>

#include <functional>

#include "ta_fixture.h"

using namespace tessform;
using tatest::AppTest;

namespace {

// Drives the viewer's start and end through their visible results. Command line, version and text
// functions are called directly; the other tests build a program with start(), bring it into a
// state through InitInstance or by setting its fields, and then step its loop with passes() or
// LoopPass(). The shutdown moves on inside those passes, so results are read afterwards from
// shutdownState, the boxes shown and the counters of the fake host. start() comes first in each of
// these tests, since viewer(), listed_request() and passes() work on the program it made.
TCommandLine parse(std::vector<const char *> args, const std::string &cwd = "/home/u") {
    // The program's name takes index 0, as in main, so the words under test start at index 1. args
    // is a copy, so the caller's list is unchanged.
    args.insert(args.begin(), "tessform");
    return ParseCommandLine(int(args.size()), args.data(), cwd);
}

TEST(TessformCommandLine, OptionsAndTheFormFile) {
    struct Case {
        std::vector<const char *> args;
        bool del, print, embed, resident;
        std::string form;
    } cases[] = {
        {{"-t", "d/a.frm"}, true, false, false, false, "/home/u/d/a.frm"},
        // Only lower-case -t and -p are options; -T is a word of the file argument's line.
        {{"-T", "d/a.frm"}, false, false, false, false, "/home/u/d/a.frm"},
        {{"-r-", "/x/a.frm"}, false, false, false, true, "/x/a.frm"},
        {{"-R-"}, false, false, false, true, ""},
        {{"/x/my", "form.frm", "-p"}, false, true, false, false, "/x/my form.frm"},
        {{"-p", "/x/my form.frm"}, false, true, false, false, "/x/my form.frm"},
        // After "--" the words are the file, options or not.
        {{"-t", "--", "-odd.frm"}, true, false, false, false, "/home/u/-odd.frm"},
        {{}, false, false, false, false, ""},
    };
    for (const Case &c : cases) {
        // A relative file is joined to the working folder, so "d/a.frm" becomes "/home/u/d/a.frm",
        // while "/x/a.frm" stays as given. Words that are not options are joined with one space,
        // which lets an unquoted name such as "/x/my form.frm" arrive in two pieces.
        const TCommandLine line = parse(c.args);
        std::string shown;
        for (const char *a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(line.deleteFormAfterLoading, c.del) << shown;
        EXPECT_EQ(line.printMode, c.print) << shown;
        EXPECT_EQ(line.resident, c.resident) << shown;
        EXPECT_EQ(line.form, c.form) << shown;
    }
    // With -Embedding the file word goes to embedFile and form stays empty, so a served document
    // is not also opened as a form.
    const TCommandLine served = parse({"-Embedding", "doc.pwd"});
    EXPECT_TRUE(served.embedding);
    EXPECT_EQ(served.embedFile, "/home/u/doc.pwd");
    EXPECT_EQ(served.form, "");
}

// This function takes the whole line as one string and does not make the name absolute. Options
// are dropped from the front, then the name ends at the first option after it: "-t -p a.frm -x -y"
// leaves "a.frm". Spaces inside the name stay, those at its end go.
TEST(TessformCommandLine, FormFileArgumentSkipsLeadingAndCutsTrailingOptions) {
    const std::pair<const char *, const char *> cases[] = {
        {"-t a.frm", "a.frm"},
        {"-t -p a.frm -x -y", "a.frm"},
        {"my form.frm -p", "my form.frm"},
        {"my form.frm  ", "my form.frm"},
        {"-t", ""},
        {"a b c", "a b c"},
    };
    for (const auto &[line, file] : cases) EXPECT_EQ(GetFormFileArgument(line), file) << line;
}

TEST(TessformVersion, VersionTextsAndAboutTitle) {
    EXPECT_EQ(GetVersionString(), "4.1.5");
    EXPECT_EQ(GetVersionText(), "4.1.5");
    EXPECT_EQ(GetVersionNumber(), 0x04010000u);
    // The title is only required to be non-empty, and both About texts are built from it, so
    // renaming the product does not break this test but a new version does.
    const std::string title = GetProductTitle();
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(AboutTitleText(), title + "\r\nVersion 4.1.5  Gold  (32-bit OLE Enabled)");
    EXPECT_EQ(AboutCaption(), "About " + title);
}

TEST(TessformTexts, StageAndErrorTextsAreNumberedFromTheirBase) {
    EXPECT_EQ(LoadProgramText(PWS_MSG_TA_STAGE_1 + 6), "Receiving Data");
    EXPECT_EQ(LoadProgramText(PWS_MSG_TA_ERR_CANCELLED + 11), "The server returned an empty object.");
    EXPECT_EQ(LoadProgramText(PWS_MSG_TA_ERR_CANCELLED + 13), "Network operation is disabled.");
    // A number without a text gives an empty string, so callers get something they can show or
    // test without a separate error.
    EXPECT_EQ(LoadProgramText(99999), "");
}

TEST(TessformTexts, DefaultExtension) {
    // "/f/order" has 8 characters, so with ".frm" it has 12. The limit of 64 takes that, and the
    // leading "*" of a dialog pattern is dropped.
    std::string a = "/f/order";
    AddDefaultExtension(a, 64, "*.frm");
    EXPECT_EQ(a, "/f/order.frm");
    std::string b = "/f.d/order.x";
    AddDefaultExtension(b, 64, "frm");
    EXPECT_EQ(b, "/f.d/order.x");
    std::string c = "/f/order";
    // The result would have exactly 12 characters, and a limit of 12 already refuses it, so the
    // limit must exceed the length. The name is then left whole rather than cut.
    AddDefaultExtension(c, 12, "frm");  // would not fit
    EXPECT_EQ(c, "/f/order");
}

TEST_F(AppTest, ResidentOptionNamesTheProgramTessformOtherwiseTfAndThePid) {
    TCommandLine line;
    start(line);
    // The program runs inside the test process, so the pid in its name is the test's own.
    EXPECT_EQ(app_->eventClientName, "TF" + std::to_string(getpid()));
    line.resident = true;
    start(line);
    EXPECT_EQ(app_->eventClientName, "TESSFORM");
}

TEST_F(AppTest, NoFormAndTheOpenDialogCancelledEndsWithoutAMessage) {
    start();
    // An empty file name stands for a cancelled dialog.
    files_.Script({""});
    app_->InitInstance();
    ASSERT_EQ(files_.asked().size(), 1u);
    EXPECT_EQ(files_.asked()[0].title, "OPEN FORM");
    passes(5);
    EXPECT_EQ(app_->shutdownState, 9);
    EXPECT_EQ(host_.quits, 1);
    EXPECT_TRUE(box_.shown().empty());
}

TEST_F(AppTest, TheFormOfTheCommandLineOpensHereAndATempFormIsDeleted) {
    const std::string form = root_ + "/forms/a.frm";
    // The form is copied first because the program deletes the file it opens, and the shared test
    // data must survive.
    tatest::spill(form, tatest::slurp(PWS_TEST_DATA "/forms/order.frm"));
    TCommandLine line;
    line.form = form;
    line.deleteFormAfterLoading = true;
    start(line);
    app_->InitInstance();
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_EQ(host_.opened[0].file, form);
    EXPECT_FALSE(tatest::exists(form));
    EXPECT_EQ(app_->documentOpened, 2);
    // The fake host's CreateViewer runs SetupWindow on a viewer that read its form, and that puts
    // it in the window list.
    EXPECT_EQ(app_->Panel()->Windows().Count(), 1);
    // The viewer stays: the program runs until it goes.
    passes(20);
    EXPECT_EQ(app_->shutdownState, 0);
    host_.viewers[0]->CloseViewer(1);
    passes(3);
    EXPECT_EQ(app_->shutdownState, 9);
}

TEST_F(AppTest, AQuitWithAChangedFormAsksAndNoKeepsTheProgram) {
    start();
    // viewer() bypasses the program's own opening of a form, so the value that opening leaves
    // behind is set by hand.
    app_->documentOpened = 2;
    tatest::FakeViewer &v = viewer("Order");
    v.modified = true;
    box_.Script({pwgui::Answer::No});
    app_->quitPosted = true;  // SIGTERM reaches the loop as the quit message
    passes(6);
    // One box in six passes shows that a refused quit is used up and not asked again on the next
    // pass.
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text, "One or more forms have changed.\nAre you sure you want to exit this program?");
    EXPECT_EQ(box_.shown()[0].caption, "EXIT " + GetProductTitle());
    EXPECT_EQ(box_.shown()[0].buttons, pwgui::Buttons::YesNo);
    EXPECT_EQ(app_->shutdownState, 0);
    EXPECT_EQ(v.destroyed, 0);
    EXPECT_EQ(host_.quits, 0);

    // The second try needs both a new answer and a new quit message.
    box_.Script({pwgui::Answer::Yes});
    app_->quitPosted = true;
    passes(6);
    EXPECT_EQ(v.destroyed, 1);
    EXPECT_EQ(app_->shutdownState, 9);
    EXPECT_EQ(host_.quits, 1);
}

TEST_F(AppTest, ARequestLeftAtShutdownIsWaitedForThirtySeconds) {
    start();
    listed_request();
    app_->Panel()->BeginShutdown();
    EXPECT_EQ(app_->shutdownState, 3);
    // The request started at second 1000 of the scripted clock. At 1030 exactly 30 seconds have
    // passed and state 3 still holds; at 1031 the wait is over, the box appears and the shutdown
    // runs on to state 9.
    passes(10);
    clock_.Advance(30000);
    passes(10);
    EXPECT_EQ(app_->shutdownState, 3);
    EXPECT_TRUE(box_.shown().empty());
    clock_.Advance(1000);
    passes(3);
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text,
              "One or more network requests cannot be cancelled.\nThe exit logic will proceed, but your computer\n"
              "system may have difficulties.");
    EXPECT_EQ(app_->shutdownState, 9);
}

TEST_F(AppTest, WithoutTheQuitEndingTheLoopTheHardExitIsAskedAfter320IdleCalls) {
    start();
    app_->Panel()->BeginShutdown();
    passes(2);
    EXPECT_EQ(app_->shutdownState, 9);
    EXPECT_EQ(host_.quits, 1);  // the host did not end the loop
    box_.Script({pwgui::Answer::No, pwgui::Answer::Yes});
    // The passes above may already have counted, so the loop starts from the present count. It
    // brings the count to 319 without a box, and the next call is the 320th.
    const uint16_t before = app_->hardExitCount;
    for (int i = before; i < 319; ++i) app_->IdleAction();
    EXPECT_TRUE(box_.shown().empty());
    app_->IdleAction();
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text,
              "The MS-Windows subsystem has failed to terminate\nthis application completely.  Perform hard exit?\n"
              "(Yes=Exit, No=Let Windows keep trying)");
    EXPECT_EQ(app_->shutdownState, 9);
    EXPECT_TRUE(host_.exits.empty());
    // Answering No starts the count again: 319 more calls stay silent and the 320th asks a second
    // time.
    for (int i = 0; i < 319; ++i) app_->IdleAction();
    EXPECT_EQ(box_.shown().size(), 1u);
    app_->IdleAction();
    EXPECT_EQ(box_.shown().size(), 2u);
    // Yes reaches the host's ExitProcess, which here only records the code, so the test process
    // lives on.
    ASSERT_EQ(host_.exits.size(), 1u);
    EXPECT_EQ(host_.exits[0], -1);
}

TEST_F(AppTest, EmbeddedTheProgramDoesNotEndWithItsLastViewer) {
    TCommandLine line;
    line.embedding = true;
    start(line);
    app_->InitInstance();
    // Without embedding, five passes were enough to end a program that had no form.
    passes(30);
    EXPECT_EQ(app_->shutdownState, 0);
}

TEST_F(AppTest, PollViewersAfterEveryWaitAndWithTheClockEveryTenthIdle) {
    start();
    tatest::FakeViewer &polled = viewer("a");
    tatest::FakeViewer &quiet = viewer("b");
    polled.pollState = 2;
    // Starting from zero fixes which pass is the tenth: the one after a wait counts as the first,
    // and the nine below complete it. That first poll passes 0 as the time, the tenth passes the
    // clock's seconds.
    app_->idleCount = 0;
    app_->LoopPass(true);
    ASSERT_EQ(polled.polls.size(), 1u);
    EXPECT_EQ(polled.polls[0], 0);
    for (int i = 0; i < 9; ++i) app_->LoopPass(false);
    ASSERT_EQ(polled.polls.size(), 2u);
    EXPECT_EQ(polled.polls[1], int32_t(clock_.NowMs() / 1000));
    EXPECT_TRUE(quiet.polls.empty());
}

TEST_F(AppTest, ThePassRunsAtOnceOnlyWhileTheShutdownHasAStepItNeedNotWaitFor) {
    // The loop runs the next pass at once while PassDueNow holds, otherwise on its tick:
    // driven by that alone, the end of the last viewer must reach the quit, and
    // nothing that waits (a viewer still open, a request, a step's box, a served
    // document) may make the loop spin.
    start();
    app_->documentOpened = 2;
    tatest::FakeViewer &v = viewer("Order");
    EXPECT_FALSE(app_->PassDueNow());
    v.CloseViewer(1);
    // The bound keeps a shutdown that never settles from hanging the test.
    int steps = 0;
    while (app_->PassDueNow() && steps < 20) {
        app_->LoopPass(false);
        ++steps;
    }
    EXPECT_LT(steps, 20);
    ASSERT_TRUE(app_->quitPosted);
    EXPECT_EQ(app_->shutdownState, 9);
    // Reaching state 9 only posts the quit; it takes one more pass to hand it to the host.
    app_->LoopPass(false);
    EXPECT_EQ(host_.quits, 1);
    EXPECT_FALSE(app_->PassDueNow());
}

TEST_F(AppTest, APassThatMustWaitIsNotDueAtOnce) {
    struct Case {
        const char *what;
        std::function<void(tessform::TTesselFormApp &)> arrange;
    };
    // Each case starts from an opened document and no viewer, the situation in which the test
    // above ran its passes at once, and adds one thing that must hold the loop back.
    const std::vector<Case> cases = {
        {"a request to wait for", [this](tessform::TTesselFormApp &app) {
             listed_request();
             app.Panel()->BeginShutdown();
         }},
        {"a step's box open", [](tessform::TTesselFormApp &app) {
             app.shutdownState = tessform::kShutdownCloseViewers;
             app.shutdownStepRunning = true;
         }},
        {"no form opened yet", [](tessform::TTesselFormApp &app) { app.documentOpened = 0; }},
        {"the loop not running", [](tessform::TTesselFormApp &app) {
             app.loopRunning = false;
             app.shutdownState = tessform::kShutdownBegun;
         }},
        {"the quit already waiting", [](tessform::TTesselFormApp &app) {
             app.shutdownState = tessform::kShutdownQuit;
             app.quitPosted = true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        app_->documentOpened = 2;
        c.arrange(*app_);
        EXPECT_FALSE(app_->PassDueNow());
        // start() builds the new program before the assignment frees the old one, so the old one
        // is dropped here to keep two from existing together.
        app_.reset();
    }
    TCommandLine line;
    line.embedding = true;
    start(line);
    app_->documentOpened = 2;
    EXPECT_FALSE(app_->PassDueNow());  // a served document outlives its last viewer
}

}  // namespace
