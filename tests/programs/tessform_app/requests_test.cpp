// Requests: their addresses, keys, replies and errors, the temporary files they
// leave, and the conversation with a stand-in submission program over the real
// event channel.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "pw_base.h"
#include "pw_channel.h"
#include "tessform/app/ta_tempfiles.h"
#include "ta_fixture.h"

// POSIX leaves the declaration of environ to the program; start_peer copies the environment from
// it.
extern char **environ;

using namespace tessform;
using tatest::AppTest;

namespace {

// An address that begins with "application:" is split at the first slash or question mark after
// the name. "application:TESS_URL/a/b" gives the selector "a/b" without the slash, but
// "application:APP?x=1&y=2" keeps its question mark. Slashes straight after the colon are passed
// over. Any other address goes whole, as the selector, to application:TESS_URL.
TEST(TessformRequest, SetFromUrlTable) {
    struct Case {
        const char *url;
        const char *host, *selector, *display, *mime;
        int32_t kind;
    } cases[] = {
        {"http://example.org/post", "application:TESS_URL", "http://example.org/post", "http://example.org/post",
         "application/zyr_nothing", 2},
        {"application://TESS_URL/send_mail_message", "application:TESS_URL", "send_mail_message",
         "application:TESS_URL", "application/zyr_form", 2},
        {"application:TESS_URL/a/b", "application:TESS_URL", "a/b", "application:TESS_URL", "application/zyr_form", 2},
        {"application:APP?x=1&y=2", "application:APP", "?x=1&y=2", "application:APP", "application/zyr_form", 2},
        {"application:APP", "application:APP", "", "application:APP", "application/zyr_form", 2},
        // Case matters: this is an ordinary address.
        {"Application:APP/x", "application:TESS_URL", "Application:APP/x", "Application:APP/x",
         "application/zyr_nothing", 2},
    };
    for (const Case &c : cases) {
        TRequest r;
        EXPECT_EQ(r.SetFromUrl(c.url), 1);
        EXPECT_EQ(r.host, c.host) << c.url;
        EXPECT_EQ(r.selector, c.selector) << c.url;
        EXPECT_EQ(r.display, c.display) << c.url;
        EXPECT_EQ(r.mime, c.mime) << c.url;
        EXPECT_EQ(r.hostKind, c.kind) << c.url;
        EXPECT_EQ(r.actionCode, kActionFromUrl) << c.url;
        // The key comes from a counter shared by the whole process, so its value depends on the
        // tests run before; only 0 is ruled out.
        EXPECT_NE(r.key, 0) << c.url;
        // "application:" has 12 characters, so "application:APP" leaves the client identifier
        // "APP".
        EXPECT_EQ(r.ClientIdentifier(), std::string(c.host).substr(12)) << c.url;
    }
}

TEST(TessformRequest, HostsOfTheOtherKinds) {
    TRequest r;
    // A bare host name gets the prefix "server:" and kind 0; a name that already has the prefix,
    // as in the next call, gives kind 1.
    r.Set('3', "d", "s", "example.org", 80, nullptr);
    EXPECT_EQ(r.host, "server:example.org");
    EXPECT_EQ(r.hostKind, 0);
    // Set draws no key, unlike SetFromUrl.
    EXPECT_EQ(r.key, 0);
    r.Set('3', "d", "s", "server:example.org", 80, nullptr);
    EXPECT_EQ(r.hostKind, 1);
    // The same request is set again, now without a host; the three flags are read out of the MIME
    // type and its security parameter.
    r.Set('^', "d", "s", nullptr, 0, "application/zyr_selfdefined; security=\"x\"");
    EXPECT_TRUE(r.typed);
    EXPECT_TRUE(r.secure);
    EXPECT_TRUE(r.selfDefined);
    // The type letter 'f' is stored as '3', and this MIME text is not kept.
    r.Set('f', "d", "s", nullptr, 0, "text/plain?x");
    EXPECT_EQ(r.type, '3');
    EXPECT_EQ(r.mime, "");
}

TEST(TessformRequest, KeysNeverComeOutZero) {
    // The key after -1 would be 0, so the counter steps over it to 1.
    SetNextRequestKey(-1);
    EXPECT_EQ(NewRequestKey(), -1);
    EXPECT_EQ(NewRequestKey(), 1);
    EXPECT_EQ(NewRequestKey(), 2);
}

// The event only borrows the two texts, which must outlive it; the casts are there because the
// record's fields are not const. Fields not set here stay zero.
TECEventRecord reply_of(const char *file, const char *mime, int16_t error, int16_t del) {
    TECEventRecord e = {};
    e.type = TEC_EVENT_REPLY;
    e.u.reply.resultFile = const_cast<char *>(file);
    e.u.reply.resultType = const_cast<char *>(mime);
    e.u.reply.errorFlag = error;
    e.u.reply.deleteResult = del;
    return e;
}

TEST(TessformRequest, AReplyWithoutAFileFinishesOnlyANothingRequest) {
    TRequest nothing;
    nothing.SetFromUrl("http://example.org/");
    // An http address expects the type application/zyr_nothing, so a reply with no file is a
    // success.
    nothing.ApplyStatus(reply_of(nullptr, "application/zyr_nothing", 0, 0));
    EXPECT_EQ(nothing.status, kRequestDone);
    EXPECT_EQ(nothing.errorCode, 0);
    TRequest form;
    form.SetFromUrl("application:TESS_URL/x");
    // This request expects a form, so the same missing file is a failure even though the reply's
    // error flag is 0.
    form.ApplyStatus(reply_of(nullptr, nullptr, 0, 0));
    EXPECT_EQ(form.status, kRequestFailed);
    EXPECT_EQ(form.errorCode, kErrEmptyObject);
    TRequest failed;
    failed.SetFromUrl("application:TESS_URL/x");
    // With the error flag set, the file named is kept as the error file and not as a result,
    // together with the wish to have it deleted.
    failed.ApplyStatus(reply_of("/nowhere/err.frm", nullptr, -1, -1));
    EXPECT_EQ(failed.status, kRequestFailed);
    EXPECT_EQ(failed.errorCode, kErrEmptyObject);
    EXPECT_EQ(failed.errorFile, "/nowhere/err.frm");
    EXPECT_TRUE(failed.deleteErrorFile);
    // deleteErrorFile is still set, so the made-up name is taken out before the request is
    // destroyed.
    failed.errorFile.clear();
}

TEST_F(AppTest, RequestErrorTexts) {
    start();
    TTesselViewer &panel = *app_->Panel();
    panel.ShowRequestError("http://x/", kErrTimeout, kStageFinished);
    // A cancelled request shows nothing, which is why four calls leave only three boxes.
    panel.ShowRequestError("http://x/", kErrCancelled, 3);
    // Stage 7 adds the "DURING" part; the finished stage in the first call adds none.
    panel.ShowRequestError("job", kErrEmptyObject, 7);
    panel.ShowRequestError(nullptr, 0, 0);
    ASSERT_EQ(box_.shown().size(), 3u);
    EXPECT_EQ(box_.shown()[0].text, "http://x/\n\nERROR :TCP/IP Error #10060");
    EXPECT_EQ(box_.shown()[0].caption, "REQUEST ERROR");
    EXPECT_EQ(box_.shown()[1].text, "job\n\nERROR :The server returned an empty object.\n\nDURING:Receiving Data");
    EXPECT_EQ(box_.shown()[2].text, "");
    // Whatever the boxes did to the wait cursor has been undone again.
    EXPECT_EQ(app_->Cursor().WaitCount(), 0);
}

TEST_F(AppTest, TempFilesAreDeletedAfterTheirLastReleaseAndOnlyInsideTheTempFolder) {
    start();
    char *made = TUCreateTempFileWithSuffix(theGlobalSystem, "frm");
    ASSERT_NE(made, nullptr);
    const std::string file = made;
    // The name belongs to the caller: it is copied first and then given back with cp_free.
    cp_free(made);
    const std::string outside = root_ + "/forms/keep.frm";
    tatest::spill(outside, "x");
    {
        TTempFileList list;
        // Two calls for the same name add up in one entry, 2 + 1 = 3, so the file must survive two
        // releases and go with the third. The empty name makes no entry.
        list.AddRef(file, 2);
        list.AddRef(file, 1);
        list.AddRef("", 1);
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.RefCount(0), 3);
        list.Release(file);
        list.Release(file);
        EXPECT_TRUE(tatest::exists(file));
        list.Release(file);
        EXPECT_FALSE(tatest::exists(file));
        EXPECT_EQ(list.Count(), 0);
        // This reference is still held when the list is destroyed at the closing brace, so the
        // checks below also cover what the destructor does with leftover names.
        list.AddRef(outside, 1);
    }
    // A name outside the program's temporary folder is never deleted.
    EXPECT_TRUE(tatest::exists(outside));
    EXPECT_FALSE(DeleteOwnTempFile(outside));
    // The path goes up and down again but still ends outside the temporary folder.
    EXPECT_FALSE(IsOwnTempFile(root_ + "/forms/../forms/keep.frm"));
}

TEST_F(AppTest, TheActionQueueRunsOneStepEverySecondTickAndFailsTimedOutRequestsOnce) {
    start();
    TRequest *listed = listed_request();
    // The clock counts milliseconds. The limit itself, 300 s, is still in time; one second more is
    // too late.
    clock_.Advance(300 * 1000);
    app_->Panel()->Requests().CheckTimeouts();
    EXPECT_EQ(listed->errorCode, 0);  // 300 s is not past the time-out
    clock_.Advance(1000);
    app_->Panel()->Requests().CheckTimeouts();
    EXPECT_EQ(listed->errorCode, kErrTimeout);
    EXPECT_EQ(listed->stage, kStageFinished);
    EXPECT_EQ(app_->Actions().Count(), 1);
    // The request is already marked finished, so a second look must not queue another action for
    // it.
    app_->Panel()->Requests().CheckTimeouts();
    EXPECT_EQ(app_->Actions().Count(), 1);
    // The first tick leaves the queue alone and the second takes the action out.
    app_->Actions().Tick();
    EXPECT_EQ(app_->Actions().Count(), 1);
    app_->Actions().Tick();
    EXPECT_EQ(app_->Actions().Count(), 0);
    // Taking the action off the queue only posts a step to the panel. The request is removed and
    // its error shown when that step runs.
    app_->Panel()->RunPostedSteps();
    EXPECT_EQ(app_->Panel()->Requests().Count(), 0);
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text, "application:NOBODY\n\nERROR :TCP/IP Error #10060");
}

// ---- over the real channel, with the stand-in submission program ----

class RequestChannel : public AppTest {
protected:
    // The program has to be started before serve, because eventClientName is read from it.
    void SetUp() override {
        AppTest::SetUp();
        start();
        serve(app_->eventClientName);
        log_ = root_ + "/peer.log";
        form_ = root_ + "/forms/answer.frm";
        tatest::spill(form_, tatest::slurp(PWS_TEST_DATA "/forms/order.frm"));
    }
    void TearDown() override {
        // Zero means no peer was started; kill with 0 would signal the whole process group, this
        // test included. waitpid then collects the child so that it does not stay behind as a
        // zombie.
        if (peer_) {
            kill(peer_, SIGTERM);
            waitpid(peer_, nullptr, 0);
        }
        AppTest::TearDown();
    }
    void start_peer(const char *mode) {
        std::vector<std::string> env;
        // The inherited PAGEWISE_SYSTEM_DIR entry, matched over its 20 characters with the equals
        // sign, is left out so that the peer does not get two entries of the same name.
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "PAGEWISE_SYSTEM_DIR=", 20) != 0) env.push_back(*e);
        env.push_back(std::string("PAGEWISE_SYSTEM_DIR=") + PWS_STAGE_LIB);
        // The pointers are gathered only once env is complete, since a push_back could move the
        // strings they point into.
        std::vector<char *> envp;
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::vector<std::string> args{TA_FAKE_PEER, log_, mode, form_};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&peer_, TA_FAKE_PEER, nullptr, nullptr, argv.data(), envp.data()), 0);
        const std::string socket =
            root_ + "/run/pagewise/" + pw::chan::socket_name("ZYR_TESSEL", "TESS_URL");
        // The peer is ready to be addressed only when its socket file exists; a request sent
        // earlier could miss it.
        ASSERT_TRUE(wait_until([&] { return tatest::exists(socket); }));
    }
    // Keeps the program running until done() holds or the time is up. The deadline uses
    // pw::tick_ms and not clock_, so moving clock_ forward does not shorten the wait. A condition
    // that is always false makes it run for the full time, which is how tests show that nothing
    // happens.
    bool wait_until(const std::function<bool()> &done, int ms = 15000) {
        const uint64_t end = pw::tick_ms() + uint64_t(ms);
        while (pw::tick_ms() < end) {
            if (done()) return true;
            struct pollfd p = {TECGetChannelDescriptor(theGlobalSystem), POLLIN, 0};
            // The result is not looked at: after 10 ms without an event the program still needs
            // its pass, for work that does not come from the channel.
            poll(&p, 1, 10);
            passes(1);
        }
        // Asked once more, because the last pass may have met the condition just as the time ran
        // out.
        return done();
    }
    // A request of a viewer, as a form item submits it, with its data file.
    TRequest submit(TTesselViewer &owner, const char *url = "application:TESS_URL/post_form") {
        // The caller gets this request back with the key drawn in SetFromUrl, and the tests look
        // for that key in the peer's log.
        TRequest r;
        r.SetFromUrl(url);
        // The path is also kept in data_, so that a test can compare it with what the peer
        // received.
        r.dataFile = data_ = root_ + "/forms/data.xfd";
        r.dataMime = "application/x-xfdl";
        tatest::spill(data_, "<XFDL/>");
        EXPECT_EQ(owner.SubmitRequest(r), 0);
        return r;
    }
    std::string peer_log() { return tatest::slurp(log_); }

    pid_t peer_ = 0;
    std::string log_, form_, data_;
};

TEST_F(RequestChannel, ARequestReachesTheClientWithKeyDataFileSelectorAndMimeTypeAndAFormReplyOpens) {
    start_peer("form");
    tatest::FakeViewer &v = viewer("Order");
    TRequest sent = submit(v);
    // Submitting raises both the busy count and the viewer's count of outstanding requests; both
    // must be back at 0 once the reply is handled.
    EXPECT_EQ(app_->Cursor().BusyCount(), 1);
    EXPECT_EQ(v.outstanding, 1);
    ASSERT_TRUE(wait_until([&] { return app_->Panel()->Requests().Count() == 0; })) << peer_log();
    const std::string line = peer_log();
    EXPECT_NE(line.find("3 key=" + std::to_string(sent.key) + " selector=post_form file=" + data_ +
                        " mime=application/x-xfdl sender=" + app_->eventClientName),
              std::string::npos)
        << "[" << line << "] key " << sent.key << " data " << data_;
    // The result form opens in a new viewer process, which deletes it after loading.
    ASSERT_EQ(host_.started.size(), 1u);
    const std::vector<std::string> &argv = host_.started[0];
    ASSERT_EQ(argv.size(), 4u);
    EXPECT_EQ(argv[0], "/opt/pagewise/bin/tessform");
    EXPECT_EQ(argv[1], "-t");
    EXPECT_EQ(argv[2], "--");
    // Compared by content, because the result's path is not known beforehand.
    EXPECT_EQ(tatest::slurp(argv[3]), tatest::slurp(form_));
    EXPECT_EQ(v.outstanding, 0);
    EXPECT_EQ(app_->Cursor().BusyCount(), 0);
    // No viewer really runs to delete the result here, so the test removes it.
    std::remove(argv[3].c_str());
}

TEST_F(RequestChannel, AReplyWithoutAnObjectIsTheEmptyObjectError) {
    start_peer("empty");
    tatest::FakeViewer &v = viewer("Order");
    submit(v);
    ASSERT_TRUE(wait_until([&] { return app_->Panel()->Requests().Count() == 0; })) << peer_log();
    ASSERT_EQ(box_.shown().size(), 1u);
    // The stage the request had reached is named, unlike in a time-out, where the stage is already
    // finished.
    EXPECT_EQ(box_.shown()[0].text, "application:TESS_URL\n\nERROR :The server returned an empty object.\n\nDURING:"
                                    "Sending Selector");
    EXPECT_TRUE(host_.started.empty());
}

TEST_F(RequestChannel, AnUnreachableClientCancelsTheRequestWithItsMessage) {
    // No peer runs and none can be started from the (empty) program folder.
    TECSetApplicationDirPath(theGlobalSystem, (root_ + "/forms").c_str());
    tatest::FakeViewer &v = viewer("Order");
    // The submission itself still returns 0, as submit checks; the failure is told only through
    // the message box.
    submit(v, "application:NOSUCHPROGRAM/x");
    passes(2);
    // At least one box is needed to read the first safely; that there is exactly one is checked
    // further down.
    ASSERT_GE(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text,
              "The program named 'NOSUCHPROGRAM' could either not be found, launched, or contacted via interprocess "
              "communication.  Your request has been cancelled.");
    EXPECT_EQ(app_->Panel()->Requests().Count(), 0);
    EXPECT_EQ(box_.shown().size(), 1u);  // a cancelled request shows no request error
    EXPECT_EQ(v.outstanding, 0);
}

TEST_F(RequestChannel, ASilentClientTimesOutAfter300SecondsOnceAndALateReplyIsDropped) {
    start_peer("late");
    tatest::FakeViewer &v = viewer("Order");
    submit(v);
    // The peer must have the request before the clock jumps, or this would test a request that was
    // never delivered.
    ASSERT_TRUE(wait_until([&] { return peer_log().find("3 key=") != std::string::npos; }));
    clock_.Advance(301 * 1000);
    ASSERT_TRUE(wait_until([&] { return app_->Panel()->Requests().Count() == 0; }));
    ASSERT_EQ(box_.shown().size(), 1u);
    EXPECT_EQ(box_.shown()[0].text, "application:TESS_URL\n\nERROR :TCP/IP Error #10060");
    // The peer waits for this file before it goes on, so its reply is sure to come after the
    // time-out.
    tatest::spill(log_ + ".go", "");
    // The reply comes, finds no request, and its file is deleted.
    wait_until([] { return false; }, 1500);
    EXPECT_EQ(box_.shown().size(), 1u);
    EXPECT_TRUE(host_.started.empty());
}

TEST_F(RequestChannel, ANonFormTmpReplyIsRenamedAndSentBackForDisplay) {
    start_peer("tmp");
    tatest::FakeViewer &v = viewer("Order");
    submit(v);
    ASSERT_TRUE(wait_until([&] { return peer_log().find("5 file=") != std::string::npos; })) << peer_log();
    const std::string log = peer_log();
    // Only the peer's line about the returned file is cut out, so that a ".tmp" elsewhere in the
    // log cannot spoil the check below.
    const size_t at = log.find("5 file=");
    const std::string line = log.substr(at, log.find('\n', at) - at);
    // ".frm" straight before " mime=" shows that the name ends that way, and the 11 bytes that the
    // file still has its content.
    EXPECT_NE(line.find(".frm mime=text/plain delete=-1 bytes=11"), std::string::npos) << line;
    EXPECT_EQ(line.find(".tmp"), std::string::npos) << line;
    EXPECT_TRUE(box_.shown().empty());
}

TEST_F(RequestChannel, PingsAreAnsweredZeroForAKnownRequestWhoseTimeOutStartsAgainAndMinusOneOtherwise) {
    start_peer("ping");
    tatest::FakeViewer &v = viewer("Order");
    TRequest sent = submit(v);
    ASSERT_TRUE(wait_until([&] { return peer_log().find("3 key=") != std::string::npos; }));
    // 200 s is within the limit, so the request is still known when the ping arrives.
    clock_.Advance(200 * 1000);
    tatest::spill(log_ + ".go", "");
    // Waits for the answer about the unknown key 999999, then checks both answers in the same copy
    // of the log.
    ASSERT_TRUE(wait_until([&] { return peer_log().find("6 key=999999") != std::string::npos; })) << peer_log();
    const std::string log = peer_log();
    EXPECT_NE(log.find("6 key=" + std::to_string(sent.key) + " status=0"), std::string::npos) << log;
    EXPECT_NE(log.find("6 key=999999 status=-1"), std::string::npos) << log;
    ASSERT_EQ(app_->Panel()->Requests().Count(), 1);
    // Start times are whole seconds while the clock gives milliseconds. The start is now the
    // moment of the ping, 200 s later than the submission, so the full 300 s run again.
    EXPECT_EQ(app_->Panel()->Requests().At(0)->startTime, int32_t(clock_.NowMs() / 1000));
    EXPECT_TRUE(box_.shown().empty());
}

TEST_F(RequestChannel, ARequestWithAnySelectorButThePingIsRefusedAsUnsupported) {
    start_peer("badping");
    tatest::FakeViewer &v = viewer("Order");
    submit(v);
    ASSERT_TRUE(wait_until([&] { return peer_log().find("3 key=") != std::string::npos; }));
    tatest::spill(log_ + ".go", "");
    ASSERT_TRUE(wait_until([&] { return !box_.shown().empty(); }));
    EXPECT_EQ(box_.shown()[0].text, "Unsupported TECClientRequest from TESS_URL");
    EXPECT_EQ(box_.shown()[0].caption, "Error");
    // Gives a wrong answer half a second to turn up before its absence is checked.
    wait_until([] { return false; }, 500);
    EXPECT_EQ(peer_log().find("6 key="), std::string::npos);  // not answered
}

TEST_F(AppTest, ARequestEventDeletesTheDataFileItNamesOnlyInsideTheTempFolder) {
    start();
    char *made = TUCreateTempFileWithSuffix(theGlobalSystem, "frm");
    ASSERT_NE(made, nullptr);
    const std::string own = made;
    cp_free(made);
    const std::string foreign = root_ + "/forms/mine.frm";
    tatest::spill(foreign, "x");
    // Both files get the same event, so only where they lie can make the difference. The event's
    // pointers refer to the loop's string and are needed only during the call.
    for (const std::string &file : {own, foreign}) {
        TECEventRecord e = {};
        e.type = TEC_EVENT_REQUEST;
        e.senderId = const_cast<char *>("PEER");
        e.u.request.inputFile = const_cast<char *>(file.c_str());
        // -1 stands for yes: the sender asks for the file to be deleted.
        e.u.request.deleteInput = -1;
        e.u.request.selector = const_cast<char *>("application/zyr_ping; item=\"\" ");
        app_->Panel()->EvDdePoke(e);
    }
    EXPECT_FALSE(tatest::exists(own));
    EXPECT_TRUE(tatest::exists(foreign));
    // Each event ends in a refusal, so the deletion above does not depend on the request being
    // accepted.
    ASSERT_EQ(box_.shown().size(), 2u);
    EXPECT_EQ(box_.shown()[0].text, "Unsupported TECClientRequest from PEER");
    // The refused requests may leave an error in the shared theGlobalSystem; it is cleared so that
    // it is not taken for a later one.
    TEClearError(theGlobalSystem);
}

TEST_F(AppTest, AFormAnotherProgramSendsForDisplayOpensInANewViewerAndIsAnswered) {
    start();
    char *made = TUCreateTempFileWithSuffix(theGlobalSystem, "frm");
    ASSERT_NE(made, nullptr);
    const std::string file = made;
    cp_free(made);
    // The new temporary file is filled with a real form, so that it can be opened as one.
    tatest::spill(file, tatest::slurp(PWS_TEST_DATA "/forms/order.frm"));
    TECEventRecord e = {};
    e.type = TEC_EVENT_DISPLAY;
    e.senderId = const_cast<char *>("NOBODY");
    e.requestNumber = 5;
    e.u.display.displayFile = const_cast<char *>(file.c_str());
    e.u.display.displayType = const_cast<char *>("application/x-xfdl");
    // The wish for deletion is not carried out here but handed on: it becomes the "-t" in the new
    // viewer's command line.
    e.u.display.deleteDisplay = -1;
    app_->Panel()->EvDdePoke(e);
    TEClearError(theGlobalSystem);  // the answer to NOBODY could not be sent
    ASSERT_EQ(host_.started.size(), 1u);
    // The very path that was sent is passed on, not a copy, so the file has to stay until that
    // viewer has read it.
    EXPECT_EQ(host_.started[0], (std::vector<std::string>{"/opt/pagewise/bin/tessform", "-t", "--", file}));
    EXPECT_TRUE(tatest::exists(file));  // the new viewer deletes it once read
    EXPECT_TRUE(box_.shown().empty());
}

}  // namespace
