// Windows without a display: the window list, the busy cursor, the viewers' closes
// that wait for requests, the container's document, the frame's placement and close
// box, messages, opening forms and checking file names.
#include <gtest/gtest.h>

#include "flt_lint.h"
#include "pw_base.h"
#include "tessform/app/ta_cursor.h"
#include "tessform/app/ta_frame.h"
#include "tessform/app/ta_windowlist.h"
#include "ta_fixture.h"

using namespace tessform;
using tatest::AppTest;
using tatest::FakeViewer;

namespace {

// Runs the window logic on plain objects and fakes. The window list, cursor and frame placement
// are fed times and rectangles by hand; the AppTest tests build a program with start(), add
// FakeViewers to its window list with viewer(), and look at what the viewers, container and fake
// host recorded. Closing a FakeViewer only counts up destroyed, and host_.viewers goes on owning
// it, so a test can still inspect a viewer after its close. Files are written below root_, which
// TearDown removes.
TEST(TessformWindowList, NumbersFrom300TheLowestGapAndCaptions) {
    TWindowList list;
    // b has no subtitle, which is what makes its caption "Untitled". Equal captions, as for a and
    // c, are allowed; the number tells them apart.
    FakeViewer a("Order"), b, c("Order"), d("Claim");
    list.Add(&a, 10);
    list.Add(&b, 11);
    list.Add(&c, 12);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Find(&a)->number, 300);
    EXPECT_EQ(list.Find(&b)->number, 301);
    EXPECT_EQ(list.Find(&c)->number, 302);
    EXPECT_EQ(list.GetCaption(&b), "Untitled");
    EXPECT_EQ(list.GetCaption(&a), "Order");
    EXPECT_EQ(list.GetCaption(&c), "Order");
    // Removing b frees 301, and d takes that number instead of 303.
    list.Remove(&b);
    list.Add(&d, 13);
    EXPECT_EQ(list.Find(&d)->number, 301);
    // d also takes b's place between a and c, so the walk goes 300, 301, 302. Null asks for the
    // first viewer, and null comes back after the last.
    EXPECT_EQ(list.NextAfter(nullptr), &a);
    EXPECT_EQ(list.NextAfter(&a), &d);
    EXPECT_EQ(list.NextAfter(&c), nullptr);
    // The second argument of Add decides this: a has 10, c has 12 and d has 13. The viewer passed
    // in is left out, so asking with d gives c.
    EXPECT_EQ(list.GetMostRecent(nullptr), &d);
    EXPECT_EQ(list.GetMostRecent(&d), &c);
    FakeViewer e("E");
    list.Add(&e, 13);  // the same second: the first in list order wins
    EXPECT_EQ(list.GetMostRecent(nullptr), &d);
}

TEST(TessformCursor, CountsStayAtZeroAndTheHourglassHidesTheAnimation) {
    std::vector<CursorKind> shown;
    int32_t stamp = 1000;
    // Both lambdas capture by reference, so raising stamp moves the cursor's time and each cursor
    // it shows lands in the list.
    TClientCursor cursor([&](CursorKind k) { shown.push_back(k); }, [&] { return stamp; });
    // A pop without a push leaves the count at 0. At -1 the next push would only bring it back to
    // 0 and no busy cursor would appear.
    cursor.PopBusy();
    EXPECT_EQ(cursor.BusyCount(), 0);
    EXPECT_EQ(shown.back(), CursorKind::Arrow);
    cursor.PushBusy();
    EXPECT_EQ(shown.back(), AnimationFrame(0));
    cursor.PushWait();
    EXPECT_EQ(shown.back(), CursorKind::Hourglass);
    // 100 hundredths are enough for a step. The frame advances under the hourglass and becomes
    // visible only when PopWait uncovers it.
    stamp += 100;
    cursor.Animate(false);
    EXPECT_EQ(cursor.Frame(), 1);
    EXPECT_EQ(shown.back(), CursorKind::Hourglass);
    cursor.PopWait();
    EXPECT_EQ(shown.back(), AnimationFrame(1));
    // Two steps 20 hundredths apart advance once; a forced one always.
    stamp += 20;
    cursor.Animate(false);
    EXPECT_EQ(cursor.Frame(), 1);
    cursor.Animate(true);
    EXPECT_EQ(cursor.Frame(), 2);
    // The mode wins over the busy count, which is still 1 here.
    cursor.SetMode(1);
    cursor.Apply();
    EXPECT_EQ(shown.back(), CursorKind::Help1);
    // SetMode alone shows nothing; without Apply the help cursor stays on the screen, as the check
    // after Hold confirms.
    cursor.SetMode(0);
    cursor.Hold();
    cursor.PopBusy();
    EXPECT_EQ(cursor.Current(), CursorKind::Arrow);
    EXPECT_EQ(shown.back(), CursorKind::Help1);  // held: not shown
    cursor.PopWait();
    EXPECT_EQ(cursor.WaitCount(), 0);
}

TEST(TessformFrame, PlacementFollowsFormsUntilTheUserResizes) {
    TFramePlacement p;
    TFramePlacement::Rect out;
    // The first rectangle is where the frame is now, the second what the form wants. A frame still
    // off the screen has no place of its own yet, so it takes the form's rectangle whole.
    ASSERT_TRUE(p.Place({3000, kOffScreenY, 0, 0}, {10, 10, 400, 300}, &out));
    EXPECT_TRUE(out == (TFramePlacement::Rect{10, 10, 400, 300}));
    // The frame is exactly where the last call put it, so the user has not touched it and it
    // follows the form again.
    ASSERT_TRUE(p.Place({10, 10, 400, 300}, {20, 20, 500, 350}, &out));
    EXPECT_TRUE(out == (TFramePlacement::Rect{20, 20, 500, 350}));
    // Moved by the user: the place stays, the size follows.
    ASSERT_TRUE(p.Place({200, 100, 500, 350}, {20, 20, 300, 200}, &out));
    EXPECT_TRUE(out == (TFramePlacement::Rect{200, 100, 300, 200}));
    EXPECT_TRUE(p.sizeOnly);
    // Resized by the user: it no longer follows.
    EXPECT_FALSE(p.Place({200, 100, 640, 480}, {20, 20, 300, 200}, &out));
    EXPECT_TRUE(p.locked);
    // Returning to 300 by 200 does not undo the lock.
    EXPECT_FALSE(p.Place({200, 100, 300, 200}, {20, 20, 300, 200}, &out));
}

TEST_F(AppTest, ACloseWaitsForOutstandingRequestsMinimisedAndDisabled) {
    start();
    FakeViewer &v = viewer("Order");
    // An open request is simulated by its count alone.
    v.outstanding = 1;
    // The answer 0 means not closed yet. The viewer stays alive because the request will still
    // report to it, and it is disabled so that nobody goes on working in it.
    EXPECT_EQ(v.CloseViewer(1), 0);
    EXPECT_EQ(v.destroyed, 0);
    EXPECT_EQ(host_.minimized, 1);
    EXPECT_FALSE(v.enabled);
    EXPECT_EQ(v.pendingClose, 1);
    EXPECT_EQ(v.CloseViewer(1), 0);  // a second close while it waits does not close twice
    EXPECT_EQ(v.destroyed, 0);
    v.outstanding = 0;
    // Once nothing is outstanding, the close remembered in pendingClose is carried out here, and
    // the viewer leaves the window list.
    EXPECT_EQ(v.CloseIfIdle(), 0);
    EXPECT_EQ(v.destroyed, 1);
    EXPECT_EQ(app_->Panel()->Windows().Count(), 0);
    // A closeState of -1 comes back as the answer of CloseViewer.
    v.closeState = -1;
    EXPECT_EQ(v.CloseViewer(1), -1);
}

TEST_F(AppTest, AFailedRequestRestoresAViewerWhoseCloseWaited) {
    start();
    FakeViewer &v = viewer("Order");
    v.outstanding = 1;
    EXPECT_EQ(v.ReadyToClose(), 0);  // not a user's close: pending mode 2
    TRequest r;
    r.SetFromUrl("application:TESS_URL/x");
    r.status = kRequestFailed;
    r.errorCode = kErrCancelled;
    // A failure cancels the waiting close: the viewer is enabled and restored, so the form is at
    // hand again, and the request no longer counts.
    EXPECT_EQ(v.RequestDone(r), 1);
    EXPECT_EQ(v.pendingClose, 0);
    EXPECT_TRUE(v.enabled);
    EXPECT_EQ(host_.restored, 1);
    EXPECT_EQ(v.outstanding, 0);
}

TEST_F(AppTest, DuringShutdownRequestsAreRefusedAndDirectNetworkRequestsAlways) {
    start();
    FakeViewer &v = viewer("Order");
    TRequest server;
    server.Set('f', "d", "s", "example.org", 80, nullptr);
    // This one is refused with no shutdown under way, and with an error of its own.
    EXPECT_EQ(v.SubmitRequest(server), -1);
    EXPECT_EQ(server.errorCode, kErrNetworkDisabled);
    app_->shutdownState = 3;
    TRequest r;
    r.SetFromUrl("application:TESS_URL/x");
    EXPECT_EQ(v.SubmitRequest(r), -1);
    EXPECT_EQ(r.errorCode, kErrPostFailed);
    // A refused request must not be counted, or a later close would wait for an answer that never
    // comes.
    EXPECT_EQ(v.outstanding, 0);
}

TEST_F(AppTest, TheFrameCloseBoxAsksEachViewerThenShutsDown) {
    start();
    FakeViewer &a = viewer("A");
    FakeViewer &b = viewer("B");
    a.queryAnswer = 0;  // "Cancel" to saving
    // One refusal stops the whole close: no viewer is destroyed and no shutdown begins.
    EXPECT_FALSE(FrameCloseBox(*app_));
    EXPECT_EQ(a.destroyed, 0);
    EXPECT_EQ(app_->shutdownState, 0);
    a.queryAnswer = 1;
    EXPECT_TRUE(FrameCloseBox(*app_));
    EXPECT_EQ(a.destroyed, 1);  // closed by the walk; the shutdown closes the rest
    // With no request to wait for, the shutdown is already past state 3. b is still open when the
    // function returns and is closed by the next pass of the loop.
    EXPECT_EQ(app_->shutdownState, 4);
    EXPECT_EQ(b.destroyed, 0);
    passes(1);
    EXPECT_EQ(b.destroyed, 1);
}

// Three small forms A, B, C, each naming itself.
PWSObject *named_form(const char *name) {
    const std::string text = std::string("version = \"4.0.1\";\np = new page\n{\n     label = \"") + name +
                             "\";\n     t = new label { value = \"" + name + "\"; }\n}\n";
    // The caller owns the form. Given to a FakeViewer, it is destroyed with the viewer.
    return UFLReadFormFromString(text.c_str(), 0);
}

std::string label_of(PWSObject *form) {
    char *value = nullptr;
    // A failed lookup or a null value gives an empty string, since a std::string must not be made
    // from null.
    return UFLGetLiteralByRef(form, "p.t.value", 0, &value) == 0 && value ? value : "";
}

TEST_F(AppTest, TheDocumentHoldsTheCurrentViewersFormLastAndOpensItLastAfterThePaint) {
    start();
    FakeViewer &a = viewer("A", named_form("A"));
    FakeViewer &b = viewer("B", named_form("B"));
    FakeViewer &c = viewer("C", named_form("C"));
    // viewer() fills only the window list, so the container has to be told of each viewer
    // separately.
    container_->AddViewer(&a);
    container_->AddViewer(&b);
    container_->AddViewer(&c);
    container_->SetCurrentViewer(&b);
    const std::string document = root_ + "/doc.pwd";
    ASSERT_TRUE(container_->SaveDocument(document));
    std::string stream;
    ASSERT_TRUE(container_->SavePart(&stream));
    ASSERT_GE(stream.size(), 4u);
    // The stream starts with the number of forms in four bytes, lowest byte first: 3 here.
    EXPECT_EQ(stream.substr(0, 4), std::string("\x03\x00\x00\x00", 4));
    std::deque<std::string> queue;
    ASSERT_TRUE(TOleParent::LoadDocument(document, queue));
    ASSERT_EQ(queue.size(), 3u);
    std::vector<std::string> order;
    for (const std::string &bytes : queue) {
        // Each form read back belongs to the test, which destroys it after taking its label.
        PWSObject *f = TOleParent::ReadFormBytes(bytes);
        order.push_back(label_of(f));
        UFLDestroy(f);
    }
    // Added as A, B, C with B current, the forms are saved with B at the end. Each form opened
    // becomes the current one, so opening B last restores the choice.
    EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "B"}));

    // A program serving the document opens nothing before its container was painted.
    app_.reset();
    container_.reset();
    // Clearing the old viewers makes back() below mean the last one opened by the new program.
    // host_.opened needs no clearing, as viewer() never adds to it.
    host_.viewers.clear();
    TCommandLine line;
    line.embedding = true;
    line.embedFile = document;
    start(line);
    app_->InitInstance();
    passes(30);
    EXPECT_TRUE(host_.opened.empty());
    app_->containerPainted = true;
    clock_.Advance(1000);  // the queue is looked at with the clock, once a second
    passes(10);
    ASSERT_EQ(host_.opened.size(), 3u);
    EXPECT_EQ(container_->CurrentViewer(), host_.viewers.back().get());
    EXPECT_EQ(label_of(container_->CurrentViewer()->Form()), "B");

    // A container without a current viewer writes a count of 0.
    TOleParent empty;
    ASSERT_TRUE(empty.SavePart(&stream));
    // The length is given because the text starts with a zero byte and would otherwise be empty.
    // The equality also shows that SavePart replaced the three forms stream still held.
    EXPECT_EQ(stream, std::string("\0\0\0\0", 4));
}

TEST_F(AppTest, AMessageIsABoxBeforeTheFirstFormAndAnErrorFormInANewProcessAfter) {
    start();
    // With no text or caption passed, both come from the message number.
    EXPECT_EQ(app_->ShowMessage(nullptr, nullptr, 0, PWS_MSG_TA_ERROR_OPENING_FORM, 0, nullptr), kAnswerOk);
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text, "Error Opening Form");
    EXPECT_EQ(box_.shown()[0].caption, "Error");
    app_->errorFormsActive = true;
    // Button flags always make a box, answering the button.
    box_.Script({pwgui::Answer::No});
    EXPECT_EQ(app_->ShowMessage("Q", "Sure?", 0, 0, kMessageYesNo, nullptr), kAnswerNo);
    EXPECT_EQ(box_.shown().size(), 2u);
    // The same call as the first now adds no box and starts a process instead, answering 1 rather
    // than a button.
    EXPECT_EQ(app_->ShowMessage(nullptr, nullptr, 0, PWS_MSG_TA_ERROR_OPENING_FORM, 0, nullptr), 1);
    EXPECT_EQ(box_.shown().size(), 2u);
    ASSERT_EQ(host_.started.size(), 1u);
    const std::vector<std::string> &argv = host_.started[0];
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[1], "-t");
    const std::string errorForm = tatest::slurp(argv[3]);
    EXPECT_NE(errorForm.find("Error Opening Form"), std::string::npos) << errorForm;
    // The started viewer would delete this file because of -t. The fake host starts nothing, so
    // the test does it.
    std::remove(argv[3].c_str());
}

TEST_F(AppTest, AFailedStartOfANewViewerDeletesItsTempFormAtOnce) {
    start();
    // StartProcess now reports failure, the only thing that sets this apart from a normal start.
    host_.startAnswer = false;
    char *made = TUCreateTempFileWithSuffix(theGlobalSystem, "frm");
    ASSERT_NE(made, nullptr);
    // The name is copied before the library's buffer is freed.
    const std::string file = made;
    cp_free(made);
    // No new viewer exists to delete the file after loading, so OpenForm has to do it before it
    // returns -1.
    EXPECT_EQ(app_->OpenForm(file.c_str(), nullptr, kOpenDeleteFile), -1);
    EXPECT_FALSE(tatest::exists(file));
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text, "Error Opening Form");
}

TEST_F(AppTest, AResultFormOfAnEmbeddedProgramOpensHere) {
    TCommandLine line;
    line.embedding = true;
    start(line);
    const std::string form = root_ + "/forms/r.frm";
    tatest::spill(form, tatest::slurp(PWS_TEST_DATA "/forms/order.frm"));
    // The form goes to the host's CreateViewer in this process, where the program without
    // embedding tried to start another one.
    EXPECT_EQ(app_->OpenForm(form.c_str(), nullptr, 0), 0);
    EXPECT_TRUE(host_.started.empty());
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_EQ(host_.opened[0].file, form);
}

TEST_F(AppTest, FileNameStatusModes) {
    start();
    const std::string present = root_ + "/forms/here.frm";
    tatest::spill(present, "x");
    // Mode 0 wants an existing file. A missing folder gets its own text naming just the folder,
    // and the caption carries the last argument; with null there, as further down, it ends after
    // "failed".
    EXPECT_EQ(app_->FileNameStatus((root_ + "/nowhere/a.frm").c_str(), 0, nullptr, "OPEN FORM"), -1);
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text, "UNKNOWN DIRECTORY\n" + root_ + "/nowhere");
    EXPECT_EQ(box_.shown()[0].caption, "FileNameStatus() failed for OPEN FORM");
    EXPECT_EQ(app_->FileNameStatus(present.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(app_->FileNameStatus((root_ + "/forms/none.frm").c_str(), 0, nullptr, nullptr), -1);
    EXPECT_EQ(box_.shown().back().text, "File doesn't exist or cannot be accessed.");
    EXPECT_EQ(box_.shown().back().caption, "FileNameStatus() failed");
    // Mode 2 creates the missing file and answers 0.
    EXPECT_EQ(app_->FileNameStatus((root_ + "/forms/new.frm").c_str(), 2, nullptr, nullptr), 0);
    EXPECT_TRUE(tatest::exists(root_ + "/forms/new.frm"));
    // Mode 1 asks before an existing file is overwritten. The answers are used in order, so the
    // same call gives -1 for No and then 0 for Yes.
    box_.Script({pwgui::Answer::No, pwgui::Answer::Yes});
    EXPECT_EQ(app_->FileNameStatus(present.c_str(), 1, nullptr, "SAVE"), -1);
    EXPECT_EQ(box_.shown().back().text, "File Already Exists.\nOVERWRITE?");
    EXPECT_EQ(app_->FileNameStatus(present.c_str(), 1, nullptr, "SAVE"), 0);
    EXPECT_EQ(app_->FileNameStatus((root_ + "/forms/other.frm").c_str(), 1, nullptr, "SAVE"), 0);
}

TEST_F(AppTest, TheOpenDialogRefusesFormsOfThePreferencesFolder) {
    start();
    const std::string form = root_ + "/forms/a.frm";
    tatest::spill(form, "x");
    // The first choice lies in the preferences folder, so it costs one warning and the dialog is
    // asked again; the second choice is returned.
    files_.Script({app_->prefsFilePath, form});
    EXPECT_EQ(app_->ChooseFormFile(), form);
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text,
              "Forms in the preferences directory cannot be opened.  Please choose another form.");
    EXPECT_EQ(box_.shown()[0].caption, "WARNING");
}

// The sample form the README opens passes the viewer's form check without reports.
int16_t count_finding(void *count, const char *, const char *, const char *, int32_t, int32_t, int16_t) {
    // count is the address handed to FLTCheckForm, so findings in the test grows by one with each
    // report.
    ++*static_cast<int *>(count);
    return 0;
}

TEST_F(AppTest, TheSampleFormPassesTheFormCheck) {
    PWSObject *form = UFLReadForm(PWS_TEST_DATA "/forms/order.frm", 2);
    ASSERT_NE(form, nullptr);
    int findings = 0;
    // Both are checked: the result of the check itself and the number of reports it made.
    EXPECT_EQ(FLTCheckForm(form, &findings, count_finding, 0), 0);
    EXPECT_EQ(findings, 0);
    UFLDestroy(form);
}

}  // namespace
