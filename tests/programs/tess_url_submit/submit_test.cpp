// The submission module in one process, reached as the viewer reaches it: a type 3
// request over the event channel whose selector is the address, answered by a type 4
// reply to a caller of the test.  The network is real (a loopback server of the
// test), the clock is the test's, the password prompt and the browser are scripted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "../../support/pws_channel_peer.h"
#include "../../support/pws_temp_dir.h"
#include "su_requests.h"
#include "cp_mem.h"
#include "external/tec_internal.h"
#include "pw_base.h"
#include "pw_channel.h"
#include "pws_startup.h"
#include "su_doubles.h"
#include "su_module_fixture.h"
#include "su_loopback.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url/tm_environments.h"
#include "tu_idle.h"

namespace {

// The test's clock (see su_module_fixture.h).
uint32_t &g_now = sutest::test_now();

class Submit : public sutest::ModuleTest {
protected:
    Submit() : ModuleTest("su_submit") {}
};

std::string body_of(const std::string &raw) {
    size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

TEST_F(Submit, AFormIsPostedAndAFormAnswerComesBackByteForByte) {
    sutest::Loopback server;
    std::string answer = "<XFDL version=\"4.1.0\">answer</XFDL>\r\n";
    answer += std::string("\0\x01\xff\r\n", 5);
    server.answer.body = answer;
    std::string form = "<XFDL version=\"4.1.0\"><page sid=\"P\"/></XFDL>\n";
    request(1, server.url("/cgi/submit?x=1").c_str(), form);
    ASSERT_TRUE(serve_until(1));
    TECEventRecord answered = reply(1);
    EXPECT_EQ(answered.type, TEC_EVENT_REPLY);
    EXPECT_EQ(answered.u.reply.errorFlag, 0) << result_of(1);
    EXPECT_STREQ(answered.u.reply.resultType, "application/x-xfdl");
    EXPECT_EQ(result_of(1), answer);

    ASSERT_EQ(server.count(), 1u);
    std::string raw = server.requests()[0];
    EXPECT_EQ(raw.rfind("POST /cgi/submit?x=1 HTTP/1.0\r\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("\r\nContent-Type: application/x-xfdl\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nContent-Length: " + std::to_string(form.size()) + "\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nUser-Agent: PWS_Viewer/4.1"), std::string::npos) << raw;
    EXPECT_EQ(body_of(raw), form);
    EXPECT_EQ(raw.find("Authorization"), std::string::npos);
    EXPECT_TRUE(init_->instances.empty());
}

TEST_F(Submit, AnEmptyInputPostsTheOneByteBodyAmpersand) {
    sutest::Loopback server;
    server.answer.type = "application/zyr_nothing";
    request(2, server.url("/empty").c_str(), "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    EXPECT_STREQ(reply(2).u.reply.resultType, "application/zyr_nothing");
    ASSERT_EQ(server.count(), 1u);
    std::string raw = server.requests()[0];
    EXPECT_NE(raw.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    EXPECT_NE(raw.find("\r\nContent-Length: 1\r\n"), std::string::npos) << raw;
    EXPECT_EQ(body_of(raw), "&");
}

TEST_F(Submit, AnHtmlAnswerGoesToTheBrowserAndTheReplyIsNothing) {
    sutest::Loopback server;
    server.answer.type = "text/html; charset=utf-8";
    server.answer.body = "<html><body>Thank you</body></html>";
    request(3, server.url("/thanks").c_str(), "form");
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, 0) << result_of(3);
    EXPECT_STREQ(reply(3).u.reply.resultType, "application/zyr_nothing");
    auto &browser = sutest::doubles().browser;
    ASSERT_EQ(browser.shown.size(), 1u);
    const std::string &shown = browser.shown[0];
    ASSERT_EQ(shown.rfind("file:///", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), ".htm");  // named by its type
    EXPECT_EQ(sutest::file_text(shown.substr(7)), server.answer.body);
    struct stat info;
    ASSERT_EQ(stat(shown.substr(7).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Submit, AnAnswerABrowserShouldNotRunIsKeptAndTheUserToldWhere) {
    sutest::Loopback server;
    server.answer.type = "application/x-sh";
    server.answer.body = "#!/bin/sh\necho hi\n";
    request(4, server.url("/script").c_str(), "form");
    ASSERT_TRUE(serve_until(4));
    EXPECT_EQ(reply(4).u.reply.errorFlag, 0) << result_of(4);
    auto &browser = sutest::doubles().browser;
    EXPECT_TRUE(browser.shown.empty());
    ASSERT_EQ(browser.told.size(), 1u);
    std::string folder = root_ + "/data/pagewise/received/";
    size_t at = browser.told[0].find(folder);
    ASSERT_NE(at, std::string::npos) << browser.told[0];
    std::string kept = browser.told[0].substr(at, browser.told[0].size() - at - 1);
    EXPECT_EQ(sutest::file_text(kept), server.answer.body);
    struct stat info;
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0111, 0u);
}

TEST_F(Submit, AStalledServerEndsWithTheWritingMessageAndTheAddress) {
    sutest::Loopback server;
    server.mode = sutest::Loopback::kStall;
    std::string url = server.url("/stall");
    request(5, url.c_str(), "form");
    serve_for(300);  // connected and written: the server never answers
    EXPECT_FALSE(has(5));
    sutest::test_now() += 240;  // the time-out must be passed, not reached
    serve_for(50);
    EXPECT_FALSE(has(5));
    sutest::test_now() += 2;
    ASSERT_TRUE(serve_until(5));
    EXPECT_EQ(reply(5).u.reply.errorFlag, -1);
    std::string text = result_of(5);
    EXPECT_NE(text.find("Writing data to the connection from the computer failed. It may be down or too busy. "
                        "The URL was:"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(url), std::string::npos) << text;
}

TEST_F(Submit, ARefusedConnectionGivesAnErrorReplyNotAHang) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
    close(probe);  // nobody listens there now
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/nobody";
    request(6, url.c_str(), "form");
    ASSERT_TRUE(serve_until(6));
    EXPECT_EQ(reply(6).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(6).find(url), std::string::npos) << result_of(6);
}

TEST_F(Submit, A401IsAnsweredWithTheScriptedCredentialsAndSentAgainWithBasic) {
    sutest::Loopback server;
    server.let_in("Basic dTpw");
    server.answer.body = "<XFDL>in</XFDL>";
    auto &prompt = sutest::doubles().prompt;
    prompt.answers.push_back({true, "u", "p"});
    request(7, server.url("/private").c_str(), "secret form");
    ASSERT_TRUE(serve_until(7));
    EXPECT_EQ(reply(7).u.reply.errorFlag, 0) << result_of(7);
    EXPECT_EQ(result_of(7), "<XFDL>in</XFDL>");
    auto raw = server.requests();
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].find("Authorization"), std::string::npos);
    EXPECT_NE(raw[1].find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos) << raw[1];
    EXPECT_EQ(raw[1].find("u:p@"), std::string::npos);
    EXPECT_EQ(body_of(raw[1]), "secret form");
    // Plain http: the user agreed first; the dialog showed the server's realm.
    ASSERT_EQ(prompt.consentHosts.size(), 1u);
    EXPECT_EQ(prompt.consentHosts[0], "127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(prompt.prompts.size(), 1u);
    EXPECT_EQ(prompt.prompts[0], "forms");
}

TEST_F(Submit, CancellingThePasswordDialogGivesTheAuthenticationMessage) {
    sutest::Loopback server;
    server.let_in("Basic dTpw");
    auto &prompt = sutest::doubles().prompt;
    prompt.answers.push_back({true, "u", "wrong"});
    prompt.answers.push_back({false, "", ""});
    request(8, server.url("/private").c_str(), "form");
    ASSERT_TRUE(serve_until(8));
    EXPECT_EQ(reply(8).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(8).find("The Web Server needs authentication, but this brand of authentication is not "
                                "currently supported."),
              std::string::npos)
        << result_of(8);
    // The second dialog started with the last entries; after Cancel the next starts empty.
    ASSERT_EQ(prompt.startUsers.size(), 2u);
    EXPECT_EQ(prompt.startUsers[1], "u");
    EXPECT_EQ(prompt.startPasswords[1], "wrong");
    request(9, server.url("/private").c_str(), "form");
    ASSERT_TRUE(serve_until(9));
    ASSERT_EQ(prompt.startUsers.size(), 3u);
    EXPECT_EQ(prompt.startUsers[2], "");
    EXPECT_EQ(prompt.startPasswords[2], "");
}

TEST_F(Submit, RefusingToSendAPasswordInTheClearEndsLikeCancel) {
    sutest::Loopback server;
    server.let_in("Basic dTpw");
    auto &prompt = sutest::doubles().prompt;
    prompt.consent = false;
    prompt.answers.push_back({true, "u", "p"});
    request(10, server.url("/private").c_str(), "form");
    ASSERT_TRUE(serve_until(10));
    EXPECT_EQ(reply(10).u.reply.errorFlag, -1);
    EXPECT_TRUE(prompt.prompts.empty());
    EXPECT_EQ(server.count(), 1u);
}

TEST_F(Submit, SelectorsOfTheQueueAndOfMail) {
    // "No" with no question open only answers nothing.
    request(11, "archive_question_answer_no", "");
    ASSERT_TRUE(serve_until(11));
    EXPECT_EQ(reply(11).u.reply.errorFlag, 0) << result_of(11);
    EXPECT_STREQ(reply(11).u.reply.resultType, "application/zyr_nothing");
    // Mail in any case takes the mail road (which needs the form library this suite
    // does not load, so it fails there; the mail suite runs it whole).
    for (int32_t n : {12, 13}) {
        request(n, n == 12 ? "mailto:someone@example.org" : "MAILTO:someone@example.org", "form");
        ASSERT_TRUE(serve_until(n));
        EXPECT_EQ(reply(n).u.reply.errorFlag, -1);
        // The mail form cannot be had without the form library; the reader is told what
        // failed, never where in the program.
        EXPECT_NE(result_of(n).find("PWX_Unable_To_Find_Interface com.zyr.xfdl.XFDL"), std::string::npos)
            << result_of(n);
        EXPECT_EQ(result_of(n).find("at TesselURLMailTo("), std::string::npos) << result_of(n);
    }
}

TEST_F(Submit, ChannelInputThatWouldBecomeAHeaderIsRefused) {
    sutest::Loopback server;
    request(14, server.url("/x").c_str(), "form", "text/plain\r\nX-Injected: 1");
    ASSERT_TRUE(serve_until(14));
    EXPECT_EQ(reply(14).u.reply.errorFlag, -1);
    std::string longUrl = server.url("/") + std::string(9000, 'a');
    request(15, longUrl.c_str(), "form");
    ASSERT_TRUE(serve_until(15));
    EXPECT_EQ(reply(15).u.reply.errorFlag, -1);
    EXPECT_EQ(server.count(), 0u);
}

TEST_F(Submit, AnAddressWithoutInputOpensInTheBrowser) {
    TECEventRecord *r = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
    r->type = TEC_EVENT_REQUEST;
    r->requestNumber = 16;
    cp_free(r->senderId);
    r->senderId = cp_strdup("TFVIEW");
    r->u.request.selector = cp_strdup("https://example.org/help");
    ASSERT_EQ(TMTECEnvironment.handleEvent(init_, r), 0);
    ASSERT_TRUE(serve_until(16));
    EXPECT_STREQ(reply(16).u.reply.resultType, "application/zyr_nothing");
    auto &browser = sutest::doubles().browser;
    ASSERT_EQ(browser.shown.size(), 1u);
    EXPECT_EQ(browser.shown[0], "https://example.org/help");
}

TEST_F(Submit, TheIdleTimeOutStopsTheProgramOnlyWhenTheNetworkIsIdle) {
    sutest::Loopback server;
    server.mode = sutest::Loopback::kStall;
    request(17, server.url("/stall").c_str(), "form");
    serve_for(100);
    ASSERT_NE(init_->idleTimeoutEntry, nullptr);
    EXPECT_EQ(init_->idleTimeoutEntry(init_), 0);
    EXPECT_EQ(TMGetAppState(), TMAppRunning);
    TMSetAppState(TMAppStopping);
    TMInstanceRecord *instance = init_->instances.front();
    TMShutdownInstance(instance, 0);
    TMFreeInstanceRecord(init_, &instance);
    TMSetAppState(TMAppRunning);
    EXPECT_EQ(init_->idleTimeoutEntry(init_), 0);
    EXPECT_EQ(TMGetAppState(), TMAppStopping);
}

TEST_F(Submit, TheStepAsksForAnotherIdlePassOnlyWhenSocketsWereActive) {
    TUIdle();
    TesselURLPollSockets(0, 0, 0, nullptr);
    EXPECT_EQ(TUIsIdleNeeded(), -1);  // nothing registered: nothing asked
    sutest::Loopback server;
    server.mode = sutest::Loopback::kSlowRead;
    server.slowChunk = 4096;
    request(18, server.url("/slow").c_str(), std::string(2 << 20, 'x'));
    bool asked = false;
    for (int i = 0; i < 200 && !asked; ++i) {
        TUIdle();
        TesselURLPollSockets(0, 0, 0, nullptr);
        asked = TUIsIdleNeeded() == 0;
        usleep(1000);
    }
    EXPECT_TRUE(asked);
}

}  // namespace

namespace {

// A display request (type 5) from the viewer: a viewable file goes to the browser
// under a suffix of its type, anything else is kept; the viewer gets its answer.
TEST_F(Submit, DisplayRequestsShowViewableFilesAndKeepTheRest) {
    struct Case {
        const char *type;
        const char *suffix;  // of the browser's copy; NULL: kept, not shown
    } cases[] = {{"text/html", ".htm"}, {"application/pdf", ".pdf"}, {"application/x-msdownload", nullptr}};
    int32_t number = 30;
    for (const Case &c : cases) {
        std::string path = root_ + "/shown" + std::to_string(number) + ".exe";
        std::ofstream(path, std::ios::binary) << "content " << c.type;
        TECEventRecord *r = nullptr;
        ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
        r->type = TEC_EVENT_DISPLAY;
        r->requestNumber = number;
        cp_free(r->senderId);
        r->senderId = cp_strdup("TFVIEW");
        r->u.display.displayFile = cp_strdup(path.c_str());
        r->u.display.displayType = cp_strdup(c.type);
        ASSERT_EQ(TMTECEnvironment.handleEvent(init_, r), 0);
        TECEventRecord answer = {};
        for (int i = 0; i < 500 && !viewer_.find(TEC_EVENT_DISPLAY_ANSWER, number, &answer); ++i) {
            TMIdle(init_);
            usleep(2000);
        }
        ASSERT_TRUE(viewer_.find(TEC_EVENT_DISPLAY_ANSWER, number, &answer)) << c.type;
        EXPECT_EQ(answer.u.answer.status, 0) << c.type;
        auto &browser = sutest::doubles().browser;
        if (c.suffix) {
            ASSERT_FALSE(browser.shown.empty());
            std::string shown = browser.shown.back();
            EXPECT_EQ(shown.substr(shown.size() - 4), c.suffix) << c.type;
            EXPECT_EQ(sutest::file_text(shown.substr(7)), std::string("content ") + c.type);
        } else {
            ASSERT_FALSE(browser.told.empty());
            EXPECT_NE(browser.told.back().find("/pagewise/received/"), std::string::npos) << browser.told.back();
        }
        ++number;
    }
    EXPECT_EQ(sutest::doubles().browser.shown.size(), 2u);
}

}  // namespace

namespace {

TEST_F(Submit, TheNameLookUpHasThirtySeconds) {
    sutest::Loopback server;
    request(20, server.url("/lookup").c_str(), "form");
    // The post has started and waits for its first step: it is looking the name up.
    ASSERT_EQ(init_->instances.size(), 1u);
    EXPECT_EQ(init_->instances.front()->instanceTimeout, 30u);
    ASSERT_TRUE(serve_until(20));
}

TEST_F(Submit, AnAnswerIsKeptUnderANameNobodyElseHolds) {
    std::string folder = root_ + "/data/pagewise/received";
    ASSERT_EQ(mkdir((root_ + "/data/pagewise").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // A name already taken, by a link to nowhere: never followed nor replaced.
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (folder + "/answer-1.dat").c_str()), 0);
    sutest::Loopback server;
    server.answer.type = "application/octet-stream";
    server.answer.body = "kept bytes";
    request(21, server.url("/data").c_str(), "form");
    ASSERT_TRUE(serve_until(21));
    EXPECT_EQ(reply(21).u.reply.errorFlag, 0) << result_of(21);
    EXPECT_EQ(sutest::file_text(folder + "/answer-2.dat"), "kept bytes");
    struct stat info;
    ASSERT_EQ(lstat((folder + "/answer-1.dat").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(access((root_ + "/elsewhere").c_str(), F_OK), 0);
    ASSERT_EQ(sutest::doubles().browser.told.size(), 1u);
    EXPECT_NE(sutest::doubles().browser.told[0].find(folder + "/answer-2.dat"), std::string::npos);
}

TEST_F(Submit, AnswersShownInTheBrowserAreRemovedKeepingTheNewestFew) {
    sutest::Loopback server;
    server.answer.type = "text/html";
    server.answer.body = "<html>shown</html>";
    auto &browser = sutest::doubles().browser;
    int32_t count = kDefaultAnswersKept + 3;
    for (int32_t n = 0; n < count; ++n) {
        request(30 + n, server.url("/page").c_str(), "form");
        ASSERT_TRUE(serve_until(30 + n));
    }
    ASSERT_EQ(browser.shown.size(), size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        bool kept = n >= count - kDefaultAnswersKept;
        EXPECT_EQ(access(browser.shown[size_t(n)].substr(7).c_str(), F_OK) == 0, kept) << n;
    }
    // At the program's end none stays.
    init_->appShutdown(init_, 0);
    init_->appShutdown = nullptr;
    for (const std::string &url : browser.shown) EXPECT_NE(access(url.substr(7).c_str(), F_OK), 0) << url;
}

TEST_F(Submit, ARefusedAddressIsShownWithoutItsPassword) {
    request(22, "http://ann:s3cret@127.0.0.1:1/x", "form");
    ASSERT_TRUE(serve_until(22));
    EXPECT_EQ(reply(22).u.reply.errorFlag, -1);
    std::string text = result_of(22);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_NE(text.find("http://127.0.0.1:1/x"), std::string::npos) << text;
}

// The module's browser is the system's for a test's time, with program as the opener.
class SystemBrowserInUse {
public:
    explicit SystemBrowserInUse(const std::string &program) : system_(su_new_system_browser()) {
        su_set_open_program(program);
        module_ = su_module();
        if (module_ && module_->services) {
            saved_ = module_->services->browser;
            module_->services->browser = system_.get();
        }
    }
    ~SystemBrowserInUse() {
        if (module_ && module_->services) module_->services->browser = saved_;
        su_set_open_program("");
    }
    bool ready() const { return module_ && module_->services; }

private:
    std::unique_ptr<SUBrowserBridge> system_;
    TesselURLModuleData *module_ = nullptr;
    SUBrowserBridge *saved_ = nullptr;
};

// The system's browser: the program that opens addresses is started with the address
// as its one argument, no shell between.
TEST_F(Submit, TheSystemBrowserGetsTheAddressAsItsOneArgument) {
    std::string program = root_ + "/opener";
    std::string args = root_ + "/args.txt";
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args
                           << ".part'\nmv '" << args << ".part' '" << args << "'\n";
    chmod(program.c_str(), 0700);
    SystemBrowserInUse browser(program);
    ASSERT_TRUE(browser.ready());
    std::string url = "http://example.org/a?b=$(touch " + root_ + "/x)&c=1;touch%20" + root_ + "/y";
    link(23, url);
    ASSERT_TRUE(serve_until(23));
    EXPECT_EQ(reply(23).u.reply.errorFlag, 0) << result_of(23);
    // The stand-in writes its arguments when it runs; wait for the file.
    for (uint64_t end = pw::tick_ms() + 60000; access(args.c_str(), F_OK) != 0 && pw::tick_ms() < end;) usleep(1000);
    EXPECT_EQ(sutest::file_text(args), url + "\n");
    EXPECT_NE(access((root_ + "/x").c_str(), F_OK), 0);
    EXPECT_NE(access((root_ + "/y").c_str(), F_OK), 0);
}

// A program that cannot show the page is not taken for one that did: the user is told.
TEST_F(Submit, AFailedOpenerIsToldToTheUser) {
    std::string program = root_ + "/failing-opener";
    std::ofstream(program) << "#!/bin/sh\nexit 3\n";
    chmod(program.c_str(), 0700);
    SystemBrowserInUse browser(program);
    ASSERT_TRUE(browser.ready());
    // What the system browser tells goes to standard error: kept in a file here.
    std::string told = root_ + "/told.txt";
    fflush(stderr);
    int kept = dup(2);
    int file = open(told.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, 2);
    close(file);
    link(24, "http://example.org/page");
    bool replied = serve_until(24);
    std::string text;
    for (uint64_t end = pw::tick_ms() + 60000; pw::tick_ms() < end;) {
        TMIdle(init_);
        fflush(stderr);
        text = sutest::file_text(told);
        if (text.find("could not show the page") != std::string::npos) break;
        usleep(1000);
    }
    fflush(stderr);
    dup2(kept, 2);
    close(kept);
    ASSERT_TRUE(replied);
    EXPECT_NE(text.find("The web browser could not show the page: " + program + " ended with status 3."),
              std::string::npos)
        << text;
}

// The idle end waits for a program that shows a page while it runs, so that its failure
// can still be told, but no longer than its bound: a browser that stays open as the
// program that was started (xdg-open running the browser itself) keeps nothing open.
TEST_F(Submit, TheIdleEndWaitsForAShowingProgramUpToItsBound) {
    const std::string program = root_ + "/staying-opener", running = root_ + "/running";
    // It stays as a browser would; the test ends it when done.
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << running << ".part'\nmv '" << running << ".part' '"
                           << running << "'\nexec sleep 600\n";
    chmod(program.c_str(), 0700);
    SystemBrowserInUse browser(program);
    ASSERT_TRUE(browser.ready());
    struct End {
        std::string path;
        ~End() {
            const pid_t pid = std::atoi(sutest::file_text(path).c_str());
            if (pid > 0 && kill(pid, SIGTERM) == 0) waitpid(pid, nullptr, 0);
        }
    } ended{running};
    link(27, "http://example.org/page");
    ASSERT_TRUE(serve_until(27));
    EXPECT_EQ(reply(27).u.reply.errorFlag, 0) << result_of(27);
    for (uint64_t end = pw::tick_ms() + 60000; access(running.c_str(), F_OK) != 0 && pw::tick_ms() < end;) TMIdle(init_);
    ASSERT_EQ(access(running.c_str(), F_OK), 0);
    ASSERT_NE(init_->idleTimeoutEntry, nullptr);
    EXPECT_EQ(init_->idleTimeoutEntry(init_), 0);
    EXPECT_EQ(TMGetAppState(), TMAppRunning);  // waits for it
    sutest::test_now() += kBrowserSilenceSeconds - 1;
    EXPECT_EQ(init_->idleTimeoutEntry(init_), 0);
    EXPECT_EQ(TMGetAppState(), TMAppRunning);
    sutest::test_now() += 2;
    EXPECT_EQ(init_->idleTimeoutEntry(init_), 0);
    EXPECT_EQ(TMGetAppState(), TMAppStopping);  // its time is up
}

// An opener that cannot be started at all is named to the user, with the reason; the
// request ends in error (nothing was shown).
TEST_F(Submit, AnOpenerThatCannotBeStartedIsNamed) {
    const std::string program = root_ + "/no-such-opener";
    SystemBrowserInUse browser(program);
    ASSERT_TRUE(browser.ready());
    link(25, "http://example.org/page");
    ASSERT_TRUE(serve_until(25));
    EXPECT_EQ(reply(25).u.reply.errorFlag, -1);
    const std::string text = result_of(25);
    EXPECT_NE(text.find("The program that opens addresses and files could not be started. The program was: " +
                        program + " (No such file or directory)"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("SpyGlass"), std::string::npos) << text;
}

// An answer for the browser that no program could be started to open is kept with the
// received files; the request's error says where, after what failed.
TEST_F(Submit, AnAnswerNoOpenerCouldBeStartedForIsKept) {
    SystemBrowserInUse browser(root_ + "/no-such-opener");
    ASSERT_TRUE(browser.ready());
    sutest::Loopback server;
    server.answer.type = "text/plain";
    server.answer.body = "the answer";
    request(26, server.url("/text").c_str(), "form");
    ASSERT_TRUE(serve_until(26));
    EXPECT_EQ(reply(26).u.reply.errorFlag, -1);
    const std::string kept = root_ + "/data/pagewise/received/answer-1.dat";
    const std::string text = result_of(26);
    const size_t failed = text.find("The program that opens addresses and files could not be started.");
    EXPECT_NE(failed, std::string::npos) << text;
    const size_t where = text.find("The answer was kept as " + kept + ".");
    EXPECT_NE(where, std::string::npos) << text;
    EXPECT_GT(where, failed) << text;
    EXPECT_EQ(sutest::file_text(kept), "the answer");
}

}  // namespace
