// The staged tess_url as a program (no display: no windows): this process plays the
// viewer over the real event channel and a loopback server plays the web server.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pw_channel.h"
#include "pw_sdi.h"
#include "su_loopback.h"
#include "su_requests.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_glbl.h"

extern char **environ;

namespace {


class Program : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/tmp").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        prepare();
        if (IsSkipped() || HasFatalFailure()) return;
        TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
        ASSERT_EQ(TECInitialize(0), 0);
        ASSERT_EQ(TECSetIdentifier(0, 0x52, "SUVIEW"), 0);
        launch();
    }
    // Starts the program and waits until it answers on the channel.
    void launch() {
        pid_ = spawn(root_ + "/stderr");
        ASSERT_GT(pid_, 0);
        std::string socket = root_ + "/run/pagewise/" + pw::chan::socket_name("ZYR_TESSEL", "tess_url");
        for (uint64_t end = pw::tick_ms() + 60000; access(socket.c_str(), F_OK) != 0 && pw::tick_ms() < end;) usleep(5000);
        ASSERT_EQ(access(socket.c_str(), F_OK), 0) << sutest::file_text(root_ + "/stderr");
        // The socket is there before the program answers on it (a windowed start may still
        // be loading the window system), and a request sent meanwhile would find nobody to
        // serve it: the program's answer to a conversation of the test's own is the event
        // waited for.
        pw::chan::Channel probe;
        std::vector<pw::chan::Answer> answers = probe.initiate("ZYR_TESSEL", "tess_url", 60000);
        ASSERT_FALSE(answers.empty()) << sutest::file_text(root_ + "/stderr");
        for (const pw::chan::Answer &a : answers) probe.post_terminate(a.peer);
    }
    // Starts the program with its standard error into errPath: its process id.
    pid_t spawn(const std::string &errPath) {
        std::vector<std::string> env;
        auto mine = [this](const std::string &entry) {
            for (const std::string &e : extraEnv_)
                if (e.compare(0, e.find('=') + 1, entry, 0, entry.find('=') + 1) == 0) return true;
            return false;
        };
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0 && std::string(*e).rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0 && !mine(*e))
                env.push_back(*e);
        env.push_back("TMPDIR=" + root_ + "/tmp");
        // The preferences the program reads are the test's, never the user's.
        env.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
        env.push_back("XDG_DATA_HOME=" + root_ + "/tmp");
        env.push_back("PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB);
        for (const std::string &e : extraEnv_) env.push_back(e);
        std::vector<char *> envp, argv;
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::string program = program_;
        argv.push_back(&program[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (TECEventRecord *r : received_) {
            if (r->type == TEC_EVENT_REPLY && r->u.reply.resultFile) std::remove(r->u.reply.resultFile);
            TECFreeEventRecord(0, &r);
        }
        TECShutdown(0);
        dir_.remove();
    }
    // Runs before the program starts.
    virtual void prepare() {}
    void send(int32_t number, const std::string &selector, const std::string &input) {
        TECEventRecord *r = sutest::new_request(root_, number, selector.c_str(), input, "application/x-xfdl");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(TECSendEvent(0, "TESS_URL", r), 0);
        TECFreeEventRecord(0, &r);
    }
    void receive(int ms) {
        for (uint64_t end = pw::tick_ms() + uint64_t(ms); pw::tick_ms() < end;) {
            struct pollfd p = {TECGetChannelDescriptor(0), POLLIN, 0};
            poll(&p, 1, 10);
            uint32_t message = 0;
            uintptr_t wParam = 0, lParam = 0;
            while (TECNextChannelMessage(0, &message, &wParam, &lParam) == 0) {
                TECEventRecord *r = nullptr;
                if (TECReceiveEvent(0, message, wParam, lParam, &r) == 0 && r) received_.push_back(r);
            }
        }
    }
    TECEventRecord *reply(int32_t number) {
        for (TECEventRecord *r : received_)
            if (r->type == TEC_EVENT_REPLY && r->requestNumber == number) return r;
        return nullptr;
    }
    TECEventRecord *wait_reply(int32_t number, int ms = 60000) {
        for (uint64_t end = pw::tick_ms() + uint64_t(ms); !reply(number) && pw::tick_ms() < end;) receive(20);
        return reply(number);
    }

    pwstest::TempDir dir_{"su_program"};
    std::string root_;
    std::string program_ = TESS_URL_SUBMIT_PROGRAM;
    std::vector<std::string> extraEnv_;
    pid_t pid_ = 0;
    std::vector<TECEventRecord *> received_;
};

TEST_F(Program, StoppingWithTwoOpenRequestsAnswersEachWithTheClosedMessage) {
    sutest::Loopback server;
    server.mode = sutest::Loopback::kStall;
    send(1, server.url("/one"), "form one");
    send(2, server.url("/two"), "form two");
    // Both requests are under way: the server holds their connections.
    for (uint64_t end = pw::tick_ms() + 60000; server.accepted() < 2 && pw::tick_ms() < end;) receive(5);
    ASSERT_EQ(server.accepted(), 2u);
    EXPECT_EQ(reply(1), nullptr);
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    for (int32_t n : {1, 2}) {
        TECEventRecord *r = wait_reply(n);
        ASSERT_NE(r, nullptr) << n << sutest::file_text(root_ + "/stderr");
        EXPECT_EQ(r->u.reply.errorFlag, -1);
        EXPECT_NE(sutest::file_text(r->u.reply.resultFile).find("The request was aborted because the Tessel URL program was "
                                                         "closed."),
                  std::string::npos)
            << sutest::file_text(r->u.reply.resultFile);
    }
    int status = 0;
    for (uint64_t end = pw::tick_ms() + 60000; waitpid(pid_, &status, WNOHANG) != pid_ && pw::tick_ms() < end;) usleep(10000);
    EXPECT_TRUE(WIFEXITED(status)) << sutest::file_text(root_ + "/stderr");
    pid_ = 0;
}

// The server takes part of the upload and then holds the rest until the program has
// answered a channel event: the event is served while the upload is under way (a
// program that finished the upload first would never get past the hold).  Released,
// the reader takes the rest as fast as it reads; a program that stepped its upload on a
// slow timer would miss the generous deadline.
TEST_F(Program, AChannelEventIsServedDuringASlowUploadWhichIsNotThrottled) {
    sutest::Loopback server;
    server.mode = sutest::Loopback::kSlowRead;
    server.slowChunk = 32768;
    server.slowPauseMs = 0;
    server.holdBody = true;
    server.answer.body = "<XFDL>done</XFDL>";
    std::string form(5 << 20, 'f');
    send(1, server.url("/big"), form);
    for (uint64_t end = pw::tick_ms() + 60000; server.received() == 0 && pw::tick_ms() < end;) receive(5);
    ASSERT_GT(server.received(), 0u);
    send(2, "archive_question_answer_no", "");
    TECEventRecord *quick = wait_reply(2);
    ASSERT_NE(quick, nullptr);
    EXPECT_STREQ(quick->u.reply.resultType, "application/zyr_nothing");
    EXPECT_LT(server.received(), form.size());  // the upload waits for the release
    EXPECT_EQ(reply(1), nullptr);
    server.release();
    TECEventRecord *big = wait_reply(1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->u.reply.errorFlag, 0) << sutest::file_text(big->u.reply.resultFile);
    EXPECT_EQ(sutest::file_text(big->u.reply.resultFile), "<XFDL>done</XFDL>");
    ASSERT_EQ(server.count(), 1u);
    EXPECT_EQ(server.requests()[0].size() - server.requests()[0].find("\r\n\r\n") - 4, form.size());
}

}  // namespace

// The program copied into a tree of the test with a stand-in viewer beside it, and its
// preferences form where the viewer keeps it: the form is read for every request.
class ProgramWithPreferences : public Program {
protected:
    void prepare() override {
        for (const char *sub : {"/bin", "/config/pagewise", "/config/pagewise/prefs"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        program_ = root_ + "/bin/tess_url";
        std::ofstream(program_, std::ios::binary) << sutest::file_text(TESS_URL_SUBMIT_PROGRAM);
        ASSERT_EQ(chmod(program_.c_str(), 0700), 0);
        // The viewer beside the program, which shows the queue's question: it keeps a copy.
        std::ofstream(root_ + "/bin/tessform") << "#!/bin/sh\ncp \"$2\" '" << root_ << "/shown.frm'\n";
        ASSERT_EQ(chmod((root_ + "/bin/tessform").c_str(), 0700), 0);
        preferences("on");
    }
    void preferences(const std::string &offline) {
        std::ofstream(root_ + "/config/pagewise/prefs/prefs.frm")
            << "<XFDL version=\"4.1.0\"><page sid=\"PAGE1\"><check sid=\"OFF_LINE_CHECK\"><value>" << offline
            << "</value></check></page></XFDL>";
    }
};

TEST_F(ProgramWithPreferences, OffLineWorkQueuesWebSubmissionsAndReadsTheFormForEachRequest) {
    sutest::Loopback server;
    server.answer.body = "<XFDL>sent</XFDL>";
    // Off-line: the submission is kept in the queue and the thank-you form comes back.
    send(1, server.url("/queued"), "form");
    TECEventRecord *r = wait_reply(1);
    ASSERT_NE(r, nullptr) << sutest::file_text(root_ + "/stderr");
    EXPECT_EQ(r->u.reply.errorFlag, 0) << sutest::file_text(r->u.reply.resultFile);
    EXPECT_STREQ(r->u.reply.resultType, "application/zyr_form");
    EXPECT_EQ(access((root_ + "/tmp/pagewise/archive/archive.frm").c_str(), F_OK), 0);
    EXPECT_EQ(server.count(), 0u);
    // Back on line (any case of "on" counts, anything else is off): the next request
    // waits for the answer to the queue's question; "no" lets it go alone.
    preferences("OFF");
    send(2, server.url("/sent"), "form");
    // The answer goes once the viewer shows the question.
    for (int i = 0; i < 2000 && sutest::file_text(root_ + "/shown.frm").empty(); ++i) receive(5);
    EXPECT_NE(sutest::file_text(root_ + "/shown.frm").find("archive_question_answer_no"), std::string::npos);
    send(3, "archive_question_answer_no", "");
    TECEventRecord *no = wait_reply(3);
    ASSERT_NE(no, nullptr);
    EXPECT_STREQ(no->u.reply.resultType, "application/zyr_nothing");
    r = wait_reply(2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u.reply.errorFlag, 0) << sutest::file_text(r->u.reply.resultFile);
    EXPECT_EQ(sutest::file_text(r->u.reply.resultFile), "<XFDL>sent</XFDL>");
    EXPECT_EQ(server.count(), 1u);
}

// A program killed while it sends a queued form leaves the form claimed; the next
// listing of the queue gives it back, marked: the server may have it, so it goes no
// more with the rest of the queue (the user is told why it stayed), only from its own
// form, which says so.
TEST_F(ProgramWithPreferences, AFormWhoseSendWasCutShortReturnsToTheQueueMarked) {
    // The server holds the first request it reads (until the test ends) and answers
    // every later one.
    std::atomic<bool> first{true}, released{false};
    sutest::Loopback server;
    server.answer.body = "<XFDL>received</XFDL>";
    server.respond = [&](const std::string &) {
        if (first.exchange(false))
            while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server.answer;
    };
    struct Release {
        std::atomic<bool> &flag;
        ~Release() { flag = true; }
    } release{released};
    send(1, server.url("/held"), "form one");  // off-line: queued
    ASSERT_NE(wait_reply(1), nullptr) << sutest::file_text(root_ + "/stderr");
    const std::string archive = root_ + "/tmp/pagewise/archive/";
    ASSERT_EQ(access((archive + "archive.frm").c_str(), F_OK), 0);
    preferences("OFF");
    send(2, "archive_send/archive.frm", "");
    // The server has the request and holds its answer: the program is killed then.
    for (uint64_t end = pw::tick_ms() + 60000; server.count() < 1 && pw::tick_ms() < end;) receive(5);
    ASSERT_EQ(server.count(), 1u) << sutest::file_text(root_ + "/stderr");
    ASSERT_EQ(access((archive + "archive.frm.sending").c_str(), F_OK), 0);
    ASSERT_EQ(kill(pid_, SIGKILL), 0);
    ASSERT_EQ(waitpid(pid_, nullptr, 0), pid_);
    pid_ = 0;
    // The killed program's name is left behind; the next start waits for its own.
    std::remove((root_ + "/run/pagewise/" + pw::chan::socket_name("ZYR_TESSEL", "tess_url")).c_str());
    launch();
    if (HasFatalFailure()) return;
    // The next submission lists the queue: the claim is back in it, so the user is asked.
    sutest::Loopback answering;
    answering.answer.body = "<XFDL>sent</XFDL>";
    send(3, answering.url("/next"), "form two");
    for (int i = 0; i < 2000 && sutest::file_text(root_ + "/shown.frm").empty(); ++i) receive(5);
    EXPECT_NE(sutest::file_text(root_ + "/shown.frm").find("archive_question_answer_yes"), std::string::npos);
    EXPECT_NE(access((archive + "archive.frm.sending").c_str(), F_OK), 0);
    // "Yes" sends the queue, less the form whose send was cut short: the user is told why.
    send(4, "archive_question_answer_yes", "");
    TECEventRecord *r = wait_reply(4);
    ASSERT_NE(r, nullptr) << sutest::file_text(root_ + "/stderr");
    EXPECT_EQ(r->u.reply.errorFlag, -1);
    const std::string told = sutest::file_text(r->u.reply.resultFile);
    EXPECT_NE(told.find("archive.frm: A send of this form was cut short, so the server may already have received it."),
              std::string::npos)
        << told;
    EXPECT_EQ(server.accepted(), 1u);  // not sent a second time
    r = wait_reply(3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(sutest::file_text(r->u.reply.resultFile), "<XFDL>sent</XFDL>");
    const std::string stored = sutest::file_text(archive + "archive.frm");
    EXPECT_NE(stored.find("tesselurl_cut_short"), std::string::npos) << stored;
    EXPECT_NE(stored.find("A send of this form was cut short"), std::string::npos) << stored;
    EXPECT_NE(stored.find("application:tess_url/archive_send/archive.frm"), std::string::npos) << stored;
    // Send Now in that form sends it after all, and it leaves the queue.
    send(5, "archive_send/archive.frm", "");
    r = wait_reply(5);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->u.reply.errorFlag, 0) << sutest::file_text(r->u.reply.resultFile);
    EXPECT_EQ(server.count(), 2u);
    EXPECT_NE(access((archive + "archive.frm").c_str(), F_OK), 0);
}

// With a display (an Xvfb of the test's own) the program shows its status window and
// pumps the window system from its idle pass; requests are served as without one.
class ProgramWithWindows : public Program {
protected:
    void prepare() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
        // Xvfb picks a free display itself and writes its number to our pipe.
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        std::vector<std::string> args{"/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0",
                                      "1280x1024x24"};
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        ASSERT_EQ(spawned, 0);
        xvfb_ = pid;
        std::string number;
        struct pollfd p = {pipeFds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, 20000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeFds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
        display_ = ":" + number;
        ASSERT_NE(xvfb_, 0);
        extraEnv_ = {"DISPLAY=" + display_, "GTK_THEME=Adwaita", "NO_AT_BRIDGE=1"};
    }
    void TearDown() override {
        Program::TearDown();
        if (xvfb_) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }
    pid_t xvfb_ = 0;
    std::string display_;
};

TEST_F(ProgramWithWindows, RequestsAreServedWithTheStatusWindowAndAStopAnswersTheOpenOne) {
    sutest::Loopback server;
    server.answer.body = "<XFDL>windowed</XFDL>";
    send(1, server.url("/w"), "form");
    TECEventRecord *r = wait_reply(1);
    ASSERT_NE(r, nullptr) << sutest::file_text(root_ + "/stderr");
    EXPECT_EQ(r->u.reply.errorFlag, 0) << sutest::file_text(r->u.reply.resultFile);
    EXPECT_EQ(sutest::file_text(r->u.reply.resultFile), "<XFDL>windowed</XFDL>");
    sutest::Loopback stalled;
    stalled.mode = sutest::Loopback::kStall;
    send(2, stalled.url("/s"), "form");
    receive(700);
    ASSERT_EQ(kill(pid_, SIGTERM), 0);
    r = wait_reply(2);
    ASSERT_NE(r, nullptr) << sutest::file_text(root_ + "/stderr");
    EXPECT_EQ(r->u.reply.errorFlag, -1);
    int status = 0;
    for (uint64_t end = pw::tick_ms() + 60000; waitpid(pid_, &status, WNOHANG) != pid_ && pw::tick_ms() < end;) usleep(10000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << sutest::file_text(root_ + "/stderr");
    pid_ = 0;
}

// A second start of the user's program with a display, while the first serves the
// channel, is a second instance: it leaves the channel and the browser's progress names
// to the first, opens no error form, and ends by itself when idle; the first serves on.
class SecondStartWithWindows : public ProgramWithWindows {
protected:
    void prepare() override {
        ProgramWithWindows::prepare();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(mkdir((root_ + "/bin").c_str(), 0700), 0);
        program_ = root_ + "/bin/tess_url";
        std::ofstream(program_, std::ios::binary) << sutest::file_text(TESS_URL_SUBMIT_PROGRAM);
        ASSERT_EQ(chmod(program_.c_str(), 0700), 0);
        // The viewer beside the program keeps a copy of any form it is given.
        std::ofstream(root_ + "/bin/tessform") << "#!/bin/sh\ncp \"$2\" '" << root_ << "/shown.frm'\n";
        ASSERT_EQ(chmod((root_ + "/bin/tessform").c_str(), 0700), 0);
    }
};

TEST_F(SecondStartWithWindows, ItLeavesTheChannelToTheFirstAndEndsWhenIdle) {
    // A request that stays open keeps the first from its own idle end meanwhile.
    sutest::Loopback held;
    held.mode = sutest::Loopback::kStall;
    send(9, held.url("/held"), "form");
    for (uint64_t end = pw::tick_ms() + 60000; held.accepted() < 1 && pw::tick_ms() < end;) receive(5);
    ASSERT_EQ(held.accepted(), 1u);
    const pid_t second = spawn(root_ + "/stderr.second");
    ASSERT_GT(second, 0);
    int status = 0;
    for (uint64_t end = pw::tick_ms() + 90000; waitpid(second, &status, WNOHANG) != second && pw::tick_ms() < end;)
        receive(20);
    const std::string said = sutest::file_text(root_ + "/stderr.second");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << said;
    EXPECT_NE(said.find("tess_url: another tess_url of this user serves the event channel; this one takes no "
                        "requests and ends when idle."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("in use"), std::string::npos) << said;
    EXPECT_EQ(sutest::file_text(root_ + "/shown.frm"), "");
    send(1, "archive_question_answer_no", "");
    TECEventRecord *r = wait_reply(1);
    ASSERT_NE(r, nullptr) << sutest::file_text(root_ + "/stderr");
    EXPECT_STREQ(r->u.reply.resultType, "application/zyr_nothing");
    EXPECT_EQ(access((root_ + "/run/pagewise/tessform.www_beginprogress").c_str(), F_OK), 0);
}

// Where no program opens what the browser is handed (PATH holds no browser, nor what
// xdg-open runs), an answer for the browser is kept with the received files and the
// user is told that it was not shown and where it is.
class ProgramWithoutOpener : public Program {
protected:
    void prepare() override {
        ASSERT_EQ(mkdir((root_ + "/empty").c_str(), 0700), 0);
        extraEnv_ = {"PATH=" + root_ + "/empty"};
    }
    // Asks for a page for the browser; what the program said on standard error once it
    // says until (or at the end of a minute).
    std::string unshown_page(const std::string &until) {
        sutest::Loopback server;
        server.answer.type = "text/html";
        server.answer.body = "<html><p>thank you</p></html>";
        send(1, server.url("/page"), "form");
        TECEventRecord *r = wait_reply(1);
        EXPECT_NE(r, nullptr) << sutest::file_text(root_ + "/stderr");
        std::string said;
        for (uint64_t end = pw::tick_ms() + 60000; r && pw::tick_ms() < end; receive(20)) {
            said = sutest::file_text(root_ + "/stderr");
            if (said.find(until) != std::string::npos) break;
        }
        return said;
    }
};

TEST_F(ProgramWithoutOpener, AnAnswerNoOpenerShowsIsKeptAndTheUserTold) {
    const std::string received = root_ + "/tmp/pagewise/received/answer-1.dat";
    const std::string said = unshown_page("received/answer-1.dat");
    EXPECT_NE(said.find("The web browser could not show the page"), std::string::npos) << said;
    EXPECT_NE(said.find(received), std::string::npos) << said;
    EXPECT_EQ(sutest::file_text(received), "<html><p>thank you</p></html>");
}

// With the folder of received files full, such an answer is not kept: the user is told
// so in the words of any answer refused for it, with the folder named.
class ProgramWithoutOpenerInAFullFolder : public ProgramWithoutOpener {
protected:
    void prepare() override {
        ProgramWithoutOpener::prepare();
        for (const char *sub : {"/config/pagewise", "/config/pagewise/prefs", "/tmp/pagewise", "/tmp/pagewise/received"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        std::ofstream(root_ + "/config/pagewise/prefs/prefs.frm")
            << "<XFDL version=\"4.1.0\"><page sid=\"PAGE1\"><field sid=\"RECEIVED_FILES_LIMIT\"><value>100</value>"
               "</field></page></XFDL>";
        std::ofstream(root_ + "/tmp/pagewise/received/held.dat") << std::string(95, 'h');
    }
};

TEST_F(ProgramWithoutOpenerInAFullFolder, AnAnswerNoOpenerShowsIsNotKeptAndTheUserTold) {
    const std::string folder = root_ + "/tmp/pagewise/received";
    const std::string said = unshown_page("from the folder:");
    EXPECT_NE(said.find("The answer was not kept: the folder of received files would hold more than the preference "
                        "RECEIVED_FILES_LIMIT allows. Remove the answers you no longer need from the folder: " + folder),
              std::string::npos)
        << said;
    EXPECT_EQ(access((folder + "/answer-1.dat").c_str(), F_OK), -1);
    EXPECT_EQ(sutest::file_text(folder + "/held.dat"), std::string(95, 'h'));
}

// A mail whose server cannot be reached is answered with an error that names the server
// with its port and says why, in the system's words: a server that does not listen, a
// port that is no service's name.
TEST_F(Program, AMailServerThatCannotBeReachedIsNamedWithItsPortAndTheReason) {
    // A port of the loopback address that is bound but not listening refuses connections.
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const std::string refusing = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    struct Case {
        std::string server, said, reason;
    };
    const Case cases[] = {
        {refusing, "Connecting to the mail server " + refusing + " failed. (0) ", std::strerror(ECONNREFUSED)},
        {"127.0.0.1:no-such-service", "Looking up the mail server 127.0.0.1:no-such-service failed. (0) ",
         gai_strerror(EAI_SERVICE)},
    };
    for (const char *sub : {"/config/pagewise", "/config/pagewise/prefs"}) ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
    int32_t number = 20;
    for (const Case &c : cases) {
        // The preferences are read for every request.
        std::ofstream(root_ + "/config/pagewise/prefs/prefs.frm")
            << "<XFDL version=\"4.1.0\"><page sid=\"PAGE1\"><field sid=\"MAIL_HOST_FIELD\"><value>" << c.server
            << "</value></field><field sid=\"RETURN_ADDRESS_FIELD\"><value>me@here.test</value></field></page>"
               "</XFDL>";
        TECEventRecord *r =
            sutest::new_request(root_, ++number, "mailto:a@example.org?cc=&bcc=&subject=S&body=B", "", "application/zyr_form");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(TECSendEvent(0, "TESS_URL", r), 0);
        TECFreeEventRecord(0, &r);
        TECEventRecord *answer = wait_reply(number);
        ASSERT_NE(answer, nullptr) << c.server << sutest::file_text(root_ + "/stderr");
        EXPECT_EQ(answer->u.reply.errorFlag, -1) << c.server;
        const std::string told = sutest::file_text(answer->u.reply.resultFile);
        EXPECT_NE(told.find(c.said + c.reason), std::string::npos) << c.server << "\n" << told;
    }
    close(held);
}

// Names a browser reports its progress to that another process holds (a program of
// another build, say) cost the program nothing but the browser's reports: it starts,
// says so, and serves the viewer's requests.
class ProgramBesideAnotherProgressServer : public Program {
protected:
    void prepare() override {
        pw::Result served = holder_.serve(
            "tessForm", {"WWW_BeginProgress", "WWW_EndProgress"}, [](const std::string &, const std::string &) { return false; },
            [](const pw::sdi::Transaction &) { return pw::sdi::Reply(); });
        ASSERT_TRUE(served.ok()) << served.text();
    }
    pw::sdi::Instance holder_;
};

TEST_F(ProgramBesideAnotherProgressServer, ItServesTheViewerAndSaysItHearsNoBrowser) {
    std::string said;
    for (uint64_t end = pw::tick_ms() + 60000; pw::tick_ms() < end; receive(20)) {
        said = sutest::file_text(root_ + "/stderr");
        if (said.find("a browser's progress reports cannot be received") != std::string::npos) break;
    }
    EXPECT_NE(said.find("tess_url: a browser's progress reports cannot be received: "), std::string::npos) << said;
    send(1, "archive_question_answer_no", "");
    TECEventRecord *r = wait_reply(1);
    ASSERT_NE(r, nullptr) << sutest::file_text(root_ + "/stderr");
    EXPECT_STREQ(r->u.reply.resultType, "application/zyr_nothing");
}
