// tess_url as a real program: its options, the request conversation with a second
// process over the event channel, a CGI request under a loopback HTTP server, and the
// command-line test environment with a stand-in viewer.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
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
#include "external/tec_internal.h"
#include "pw_channel.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tm_forms.h"

extern char **environ;

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

bool wait_for(const std::function<bool()> &done, int ms = 60000) {
    uint64_t end = pw::tick_ms() + uint64_t(ms);
    while (pw::tick_ms() < end) {
        if (done()) return true;
        usleep(10000);
    }
    return done();
}

class TessUrl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    }
    void TearDown() override {
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        dir_.remove();
    }

    // Starts program with arguments; standard input from in (or nothing), standard
    // output and error into files of the test (named with tag_ after them).  Extra
    // "NAME=VALUE" entries join the environment, in place of the test's own of NAME.
    pid_t start(const std::string &program, const std::vector<std::string> &args,
                const std::vector<std::string> &env = {}, const std::string &in = "") {
        std::string inPath = root_ + "/stdin" + tag_, outPath = root_ + "/stdout" + tag_,
                    errPath = root_ + "/stderr" + tag_;
        write_file(inPath, in);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> envs;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string &mine : env)
                replaced = replaced || mine.compare(0, mine.find('=') + 1, entry, 0, entry.find('=') + 1) == 0;
            if (!replaced) envs.push_back(entry);
        }
        for (const std::string &e : env) envs.push_back(e);
        std::vector<char *> envp, argv{const_cast<char *>(program.c_str())};
        for (std::string &e : envs) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::vector<std::string> copies = args;
        for (std::string &a : copies) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        children_.push_back(pid);
        return pid;
    }
    // Waits for pid to end; its exit status, or -1 when it did not end in time.
    int finish(pid_t pid, int ms = 60000) {
        int status = 0;
        if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) return -1;
        children_.erase(std::find(children_.begin(), children_.end(), pid));
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string out() { return read_file(root_ + "/stdout" + tag_); }
    std::string err() { return read_file(root_ + "/stderr" + tag_); }

    pwstest::TempDir dir_{"tessurl"};
    std::string root_;
    std::string tag_;
    std::vector<pid_t> children_;
};

TEST_F(TessUrl, VersionAndUsageGoToStandardOutput) {
    // Without a display and without the event channel: neither is needed to answer.
    std::vector<std::string> bare{"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + root_ + "/none"};
    for (const char *option : {"-v", "--version"}) {
        EXPECT_EQ(finish(start(TESS_URL_PROGRAM, {option}, bare), 5000), 0) << option;
        EXPECT_EQ(out(), "\ntess_url version: 1.0-test\n") << option;
    }
    for (const char *option : {"-h", "--help"}) {
        EXPECT_EQ(finish(start(TESS_URL_PROGRAM, {option}, bare), 5000), 0) << option;
        std::string usage = out();
        EXPECT_EQ(usage.rfind("\ntess_url usage:\n\ttess_url -v\n\n\ttess_url -h\n", 0), 0u) << option << usage;
        for (const char *line : {"\ttess_url FILE MIME-TYPE\n", "\ttess_url CGI-DATA-FILE\n",
                                 "  -v, --version    print the version and exit\n",
                                 "  -h, --help       print this usage and exit\n",
                                 "  --               ends the options: what follows is a file or type\n"})
            EXPECT_NE(usage.find(line), std::string::npos) << option << ": " << line;
    }
    // Nothing was made in the runtime folder: the channel was never touched.
    EXPECT_NE(access((root_ + "/none").c_str(), F_OK), 0);
}

// A command line the program cannot serve is refused at once, on standard error and
// with a failing exit status: an unknown option with the usage, arguments that name no
// CGI data file and no test input with the reason.  Nothing waits on the channel.
TEST_F(TessUrl, ACommandLineItCannotServeIsRefusedWithTheReason) {
    const std::string plain = root_ + "/plain.txt";
    write_file(plain, "no profile here\n");
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-vx"}, "unknown option -vx"},
        {{"--help", "extra"}, "unknown option --help"},
        {{"no-such-file.cgi"}, "no-such-file.cgi: No such file or directory"},
        {{"no-such-input", "text/plain"}, "no-such-input: No such file or directory"},
        {{plain}, "is not a CGI data file"},
        {{plain, "text/plain", "more"}, "too many arguments"},
    };
    for (const auto &c : cases) {
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        EXPECT_EQ(finish(start(TESS_URL_PROGRAM, c.args, {"PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB}), 20000), 2) << line;
        EXPECT_EQ(out(), "") << line;
        EXPECT_NE(err().find(c.said), std::string::npos) << line << ": " << err();
        const bool option = c.said.rfind("unknown option", 0) == 0 || c.said == "too many arguments";
        EXPECT_EQ(err().find("\ntess_url usage:\n") != std::string::npos, option) << line << ": " << err();
    }
    // The channel's folder holds no name of this program: none was served.
    const std::string socket = root_ + "/run/pagewise/" + pw::chan::socket_name("ZYR_TESSEL", "tess_url");
    EXPECT_NE(access(socket.c_str(), F_OK), 0);
}

// "--" ends the options: what follows it is an argument whatever it begins with, here
// a CGI data file named like an option in the folder the program starts in.
TEST_F(TessUrl, TwoDashesEndTheOptions) {
    write_file(root_ + "/content", "posted bytes");
    write_file(root_ + "/-x", "[CGI]\nCGI Version=CGI/1.3a WIN\nQuery String=echo\nContent Type=text/plain\n"
                              "[System]\nContent File=" + root_ + "/content\nOutput File=" + root_ +
                                  "/answer\n[ZYR]\nDrop Headers=yes\n");
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    const pid_t answering = start(TESS_URL_PROGRAM, {"--", "-x"}, {"PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB});
    tag_ = ".missing";
    const pid_t missing = start(TESS_URL_PROGRAM, {"--", "-y"}, {"PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB});
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(finish(missing, 20000), 2);
    EXPECT_NE(err().find("tess_url: -y: No such file or directory"), std::string::npos) << err();
    tag_.clear();
    EXPECT_EQ(finish(answering), 0) << err();
    EXPECT_EQ(read_file(root_ + "/answer"), "posted bytes");
}

// A module may supply TMInit and nothing else: the program links, has no version and
// serves requests.
TEST_F(TessUrl, AModuleWithTMInitAloneRuns) {
    EXPECT_EQ(finish(start(TESS_URL_MINIMAL_PROGRAM, {"-v"}), 5000), 0) << err();
    EXPECT_EQ(out(), "\ntess_url version: N/A\n");
    EXPECT_EQ(finish(start(TESS_URL_MINIMAL_PROGRAM, {},
                           {"GATEWAY_INTERFACE=CGI/1.1", "CONTENT_TYPE=text/plain", "CONTENT_LENGTH=5"}, "hello")),
              0)
        << err();
    const std::string answer = out();
    EXPECT_EQ(answer.find("Content-type: text/plain\r\nContent-length: 5\r\n"), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 9), "\r\n\r\nhello") << answer;
}

// This process plays the viewer: it serves "TFVIEW" on the channel, sends requests to
// the running tess_url and collects what comes back.
class TessUrlChannel : public TessUrl {
protected:
    void SetUp() override {
        TessUrl::SetUp();
        TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
        ASSERT_EQ(TECInitialize(0), 0);
        ASSERT_EQ(TECSetIdentifier(0, 0x51, "TFVIEW"), 0);
        server_ = start(program(), {});
        std::string socket = root_ + "/run/pagewise/" + pw::chan::socket_name("ZYR_TESSEL", "tess_url");
        ASSERT_TRUE(wait_for([&] { return access(socket.c_str(), F_OK) == 0; })) << err();
    }
    // The program the test runs as the channel's server.
    virtual std::string program() { return TESS_URL_PROGRAM; }
    void TearDown() override {
        for (TECEventRecord *r : received_) TECFreeEventRecord(0, &r);
        TECShutdown(0);
        TessUrl::TearDown();
    }
    void send_request(int32_t number, const char *selector, const std::string &input) {
        std::string path = root_ + "/input" + std::to_string(number);
        write_file(path, input);
        TECEventRecord *r = nullptr;
        ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
        r->type = TEC_EVENT_REQUEST;
        r->requestNumber = number;
        r->u.request.inputFile = cp_strdup(path.c_str());
        r->u.request.selector = cp_strdup(selector);
        r->u.request.inputType = cp_strdup("text/plain");
        EXPECT_EQ(TECSendEvent(0, "TESS_URL", r), 0);
        TECFreeEventRecord(0, &r);
    }
    // Takes events for ms; answers pings as the viewer does.
    void receive(int ms) {
        uint64_t end = pw::tick_ms() + uint64_t(ms);
        while (pw::tick_ms() < end) {
            struct pollfd p = {TECGetChannelDescriptor(0), POLLIN, 0};
            poll(&p, 1, 20);
            uint32_t message = 0;
            uintptr_t wParam = 0, lParam = 0;
            while (TECNextChannelMessage(0, &message, &wParam, &lParam) == 0) {
                TECEventRecord *r = nullptr;
                if (TECReceiveEvent(0, message, wParam, lParam, &r) == 0 && r) received_.push_back(r);
            }
        }
    }
    std::vector<TECEventRecord *> replies_to(int32_t number) {
        std::vector<TECEventRecord *> found;
        for (TECEventRecord *r : received_)
            if (r->type == TEC_EVENT_REPLY && r->requestNumber == number) found.push_back(r);
        return found;
    }
    TECEventRecord *wait_reply(int32_t number) {
        for (int i = 0; i < 200 && replies_to(number).empty(); ++i) receive(100);
        receive(300);  // a second reply would come now
        auto found = replies_to(number);
        EXPECT_EQ(found.size(), 1u) << "request " << number;
        return found.empty() ? nullptr : found[0];
    }
    pid_t server_ = 0;
    std::vector<TECEventRecord *> received_;
};

TEST_F(TessUrlChannel, ARequestGetsExactlyOneReplyWithItsNumberAndAResultFile) {
    send_request(41, "echo", "hello from the viewer\n");
    TECEventRecord *reply = wait_reply(41);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->u.reply.deleteResult, -1);
    EXPECT_EQ(reply->u.reply.errorFlag, 0);
    EXPECT_STREQ(reply->u.reply.resultType, "text/plain");
    ASSERT_NE(reply->u.reply.resultFile, nullptr);
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "hello from the viewer\n");
    EXPECT_STREQ(reply->senderId, "tess_url");
    std::remove(reply->u.reply.resultFile);
}

// The module learns who asked from the channel's credentials of the sender.
TEST_F(TessUrlChannel, TheCallerProcessIdIsTheSenders) {
    send_request(45, "caller", "");
    TECEventRecord *reply = wait_reply(45);
    ASSERT_NE(reply, nullptr);
    ASSERT_NE(reply->u.reply.resultFile, nullptr);
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "caller " + std::to_string(getpid()) + "\n");
    std::remove(reply->u.reply.resultFile);
}

TEST_F(TessUrlChannel, AFailingRequestIsAnsweredWithTheErrorFlagAndItsErrorRecord) {
    send_request(42, "fail", "x");
    TECEventRecord *reply = wait_reply(42);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->u.reply.errorFlag, -1);
    EXPECT_STREQ(reply->u.reply.resultType, "application/zyr_form");
    ASSERT_NE(reply->u.reply.resultFile, nullptr);
    const std::string errorForm = read_file(reply->u.reply.resultFile);
    EXPECT_NE(errorForm.find("<XFDL version="), std::string::npos) << errorForm;
    EXPECT_NE(errorForm.find("the test module refuses this request"), std::string::npos) << errorForm;
    std::remove(reply->u.reply.resultFile);
    // The failure was the request's: the program still serves the next one.
    send_request(43, "echo", "still here");
    reply = wait_reply(43);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "still here");
}

TEST_F(TessUrlChannel, AnInstanceTriggeredByAWorkerIsAnsweredFromTheLoopAndAShutdownEndsTheProgram) {
    send_request(44, "later", "");
    TECEventRecord *reply = wait_reply(44);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "triggered on the loop thread\n");
    TECEventRecord *r = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
    r->type = TEC_EVENT_SHUTDOWN;
    EXPECT_EQ(TECSendEvent(0, "TESS_URL", r), 0);
    TECFreeEventRecord(0, &r);
    EXPECT_EQ(finish(server_), 0) << err();
}

// A second start while one serves the channel is a second instance: it takes none of
// the channel's events, which the first goes on serving, and ends by itself when idle.
TEST_F(TessUrlChannel, ASecondStartLeavesTheChannelToTheFirstAndEndsWhenIdle) {
    // A request that stays open keeps the first from its own idle end meanwhile.
    send_request(49, "never", "");
    const pid_t second = start(TESS_URL_PROGRAM, {});
    send_request(46, "caller", "");
    TECEventRecord *reply = wait_reply(46);
    ASSERT_NE(reply, nullptr) << err();
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "caller " + std::to_string(getpid()) + "\n");
    std::remove(reply->u.reply.resultFile);
    EXPECT_EQ(finish(second, 60000), 0) << err();
    EXPECT_NE(err().find("tess_url: another tess_url of this user serves the event channel; this one takes no "
                         "requests and ends when idle."),
              std::string::npos)
        << err();
    int status = 0;
    EXPECT_EQ(waitpid(server_, &status, WNOHANG), 0) << "the first one stopped";
    send_request(47, "echo", "the first still serves");
    reply = wait_reply(47);
    ASSERT_NE(reply, nullptr) << err();
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "the first still serves");
    std::remove(reply->u.reply.resultFile);
}

// The program's children (any state) as "pid state" texts, read from /proc.
std::vector<std::string> children_of(pid_t parent) {
    std::vector<std::string> found;
    DIR *proc = opendir("/proc");
    if (!proc) return found;
    while (struct dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string stat = read_file(std::string("/proc/") + entry->d_name + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        char state = stat[close + 2];
        if (std::atoi(stat.c_str() + close + 4) == parent) found.push_back(std::string(entry->d_name) + " " + state);
    }
    closedir(proc);
    return found;
}

// A copy of the program with a stand-in viewer beside it that notes that it ran and ends.
class TessUrlWithViewer : public TessUrlChannel {
protected:
    std::string program() override {
        mkdir((root_ + "/bin").c_str(), 0700);
        const std::string copy = root_ + "/bin/tess_url";
        write_file(copy, read_file(TESS_URL_PROGRAM));
        chmod(copy.c_str(), 0700);
        const std::string viewer = root_ + "/bin/tessform";
        write_file(viewer, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/viewer.ran\"\n");
        chmod(viewer.c_str(), 0700);
        setenv("PAGEWISE_SYSTEM_DIR", PWS_STAGE_LIB, 1);
        return copy;
    }
    void TearDown() override {
        unsetenv("PAGEWISE_SYSTEM_DIR");
        TessUrlChannel::TearDown();
    }
};

// A viewer the program started is collected when it ends: no zombie stays behind while
// the program runs on.
TEST_F(TessUrlWithViewer, AStartedViewerIsCollectedWhenItEnds) {
    send_request(48, "view", "a form to show\n");
    TECEventRecord *reply = wait_reply(48);
    ASSERT_NE(reply, nullptr) << err();
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "viewer started\n");
    std::remove(reply->u.reply.resultFile);
    ASSERT_TRUE(wait_for([&] { return access((root_ + "/bin/viewer.ran").c_str(), F_OK) == 0; })) << err();
    EXPECT_NE(read_file(root_ + "/bin/viewer.ran").find(root_ + "/input48"), std::string::npos);
    // The viewer ends at once; its end is collected (a zombie would stay listed).
    EXPECT_TRUE(wait_for([&] { return children_of(server_).empty(); }, 20000))
        << ::testing::PrintToString(children_of(server_));
    int status = 0;
    EXPECT_EQ(waitpid(server_, &status, WNOHANG), 0) << "the program stopped";
}

// A peer that opens a conversation and pokes bytes that are no event (cut short,
// of another format, longer than they claim, a broken event, an event of no known
// type) is answered or dropped; the program keeps running and serves the next
// request.
TEST_F(TessUrlChannel, MalformedPokesAreDroppedAndTheServiceKeepsRunning) {
    TECEventRecord *unknown = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &unknown), 0);
    unknown->type = 99;
    std::vector<uint8_t> event;
    ASSERT_TRUE(tec_encode_event(unknown, &event));
    TECFreeEventRecord(0, &unknown);
    auto framed = [](const std::vector<uint8_t> &body, uint16_t format, int64_t claimed) {
        std::vector<uint8_t> block = {0x00, 0x20, uint8_t(format), uint8_t(format >> 8)};
        const uint32_t length = uint32_t(claimed);
        for (int i = 0; i < 4; ++i) block.push_back(uint8_t(length >> (8 * i)));
        block.insert(block.end(), body.begin() + (body.size() >= 4 ? 4 : 0), body.end());
        block.push_back(0);
        block.push_back(0);
        return block;
    };
    std::vector<uint8_t> broken = event;
    broken.resize(event.size() > 12 ? 12 : event.size());
    const std::vector<std::vector<uint8_t>> pokes = {
        {},
        {1, 2, 3},
        framed(event, 7, int64_t(event.size())),
        framed(event, 128, int64_t(event.size()) + 1000),
        framed(event, 128, 2),
        framed(broken, 128, int64_t(broken.size())),
        framed(std::vector<uint8_t>(64, 0xFF), 128, 64),
        framed(event, 128, int64_t(event.size())),
    };
    pw::chan::Channel peer;
    ASSERT_TRUE(peer.listen("ZYR_TESSEL", "TFPOKER"));
    for (size_t i = 0; i < pokes.size(); ++i) {
        std::vector<pw::chan::Answer> answers = peer.initiate("ZYR_TESSEL", "tess_url");
        ASSERT_EQ(answers.size(), 1u) << "poke " << i << "\n" << err();
        EXPECT_TRUE(peer.post_poke(answers[0].peer, pokes[i].data(), pokes[i].size())) << i;
        receive(200);
        int status = 0;
        ASSERT_EQ(waitpid(server_, &status, WNOHANG), 0) << "tess_url stopped after poke " << i << "\n" << err();
    }
    send_request(45, "echo", "after the bad pokes");
    TECEventRecord *reply = wait_reply(45);
    ASSERT_NE(reply, nullptr) << err();
    EXPECT_EQ(read_file(reply->u.reply.resultFile), "after the bad pokes");
    std::remove(reply->u.reply.resultFile);
    EXPECT_NE(err().find("A message from the event channel could not be read and was dropped."), std::string::npos)
        << err();
}

// The CGI tests run tess_url from the cgi-bin folder of a loopback HTTP server.
class TessUrlCGI : public TessUrl {
protected:
    void SetUp() override {
        TessUrl::SetUp();
        ASSERT_EQ(mkdir((root_ + "/www").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/www/cgi-bin").c_str(), 0700), 0);
        std::string program = root_ + "/www/cgi-bin/tess_url";
        write_file(program, read_file(TESS_URL_PROGRAM));
        chmod(program.c_str(), 0700);
        // Python's CGI server, except that its scripts run as this user (as root it
        // would run them as nobody, who cannot reach the test's private folders).
        static const char *kServer =
            "import functools, http.server, os, sys\n"
            "http.server.nobody_uid = os.getuid\n"
            "http.server.ThreadingHTTPServer.request_queue_size = 64\n"
            "handler = functools.partial(http.server.CGIHTTPRequestHandler, directory=sys.argv[1])\n"
            "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)\n"
            "print('serving on port', server.server_address[1], flush=True)\n"
            "server.serve_forever()\n";
        for (const char *folder : {"/config", "/data", "/tmp"}) ASSERT_EQ(mkdir((root_ + folder).c_str(), 0700), 0);
        // A web server's programs have no display; the user's folders are the test's.
        server_ = start("/usr/bin/python3", {"-c", kServer, root_ + "/www"}, user_environment());
        // The whole line: a read can end inside it, before the port's last digits.
        ASSERT_TRUE(wait_for([&] {
            const std::string text = out();
            const size_t at = text.find(" port ");
            return at != std::string::npos && text.find('\n', at) != std::string::npos;
        })) << err();
        std::string text = out();
        port_ = std::atoi(text.c_str() + text.find(" port ") + 6);
        ASSERT_GT(port_, 0);
    }
    // What every program of the test's user is started with: no display, the stage's
    // libraries, and the test's folders for preferences, data and temporary files.
    std::vector<std::string> user_environment() {
        return {"PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB, "HTTPS=ON", "DISPLAY=", "WAYLAND_DISPLAY=",
                "XDG_CONFIG_HOME=" + root_ + "/config", "XDG_DATA_HOME=" + root_ + "/data", "TMPDIR=" + root_ + "/tmp"};
    }
    // The web server runs program as its tess_url from now on.
    void serve_program(const std::string &program) {
        const std::string path = root_ + "/www/cgi-bin/tess_url";
        write_file(path, read_file(program));
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    }
    // The whole answer to a GET.
    std::string get(const std::string &target) { return exchange("GET " + target + " HTTP/1.0\r\n\r\n"); }
    // GETs of /cgi-bin/tess_url?field=N for N from 0, all at once: the answers.
    std::vector<std::string> get_at_once(int count) {
        std::vector<std::string> answers(static_cast<size_t>(count));
        std::vector<std::thread> clients;
        for (int i = 0; i < count; ++i)
            clients.emplace_back([&, i] { answers[size_t(i)] = get("/cgi-bin/tess_url?field=" + std::to_string(i)); });
        for (std::thread &t : clients) t.join();
        return answers;
    }
    // Each answer is the program's own, for its request: a GET with form fields in the
    // address is no request the program serves, and the error form says which it was.
    void expect_each_answered(const std::vector<std::string> &answers) {
        for (size_t i = 0; i < answers.size(); ++i) {
            const std::string got = program_output(answers[i]);
            EXPECT_EQ(got.rfind("Content-type: application/zyr_form\r\n", 0), 0u) << i << ": " << answers[i];
            EXPECT_NE(got.find("The URL was: ?field=" + std::to_string(i) + "\n"), std::string::npos) << i << ": " << got;
        }
    }
    // The name under which a browser reports its progress, in the user's runtime folder.
    std::string progress_name() { return root_ + "/run/pagewise/tessform.www_beginprogress"; }
    // The whole answer to one request.  With short set, the body is cut short of the
    // length the request names.
    std::string ask(const std::string &target, const std::string &type, const std::string &body, bool cut = false,
                    const std::string &headers = std::string()) {
        return exchange("POST " + target + " HTTP/1.0\r\nContent-Type: " + type + "\r\nContent-Length: " +
                        std::to_string(body.size() + (cut ? 10 : 0)) + "\r\n" + headers + "\r\n" + body);
    }
    // Sends request to the server as it is and reads the whole answer.
    std::string exchange(const std::string &request) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        EXPECT_EQ(send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
        shutdown(fd, SHUT_WR);
        std::string answer;
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
        close(fd);
        return answer;
    }
    // What the program wrote: the answer after the server's own status and header lines.
    static std::string program_output(const std::string &answer) {
        size_t at = answer.find("\r\nDate: ");
        if (at == std::string::npos) return answer;
        return answer.substr(answer.find("\r\n", at + 2) + 2);
    }
    static std::string expires_today() {
        char text[128];
        time_t now = time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        strftime(text, sizeof text, "%A, %d-%b-%y 00:00:00 %Z", &local);
        return text;
    }
    pid_t server_ = 0;
    int port_ = 0;
};

TEST_F(TessUrlCGI, TheAnswerIsTheExactHeaderBlockAndTheBody) {
    std::string got = program_output(ask("/cgi-bin/tess_url?echo", "text/plain", "hello"));
    EXPECT_EQ(got, "Content-type: text/plain\r\nContent-length: 5\r\nExpires: " + expires_today() + "\r\n\r\nhello");
    // Raw data is the whole answer, without any header.
    EXPECT_EQ(program_output(ask("/cgi-bin/tess_url?raw", "text/plain", "x")), "raw answer\n");
    // HTTPS set to "ON" (not "on") is no https.
    got = program_output(ask("/cgi-bin/tess_url?self", "text/plain", ""));
    EXPECT_NE(got.find("\r\n\r\nhttp://"), std::string::npos) << got;
    EXPECT_EQ(got.find("https"), std::string::npos) << got;
}

// A web server runs its CGI programs side by side, all with the user's runtime folder,
// while the user's tess_url serves the channel (and the browser's progress names):
// every request is answered, none touches a name of the channel's server.
TEST_F(TessUrlCGI, TwentyRequestsAtOnceBesideAChannelServerAreAllAnswered) {
    serve_program(TESS_URL_SUBMIT_PROGRAM);
    tag_ = ".channel";
    const pid_t channel = start(TESS_URL_SUBMIT_PROGRAM, {}, user_environment());
    const std::string socket = root_ + "/run/pagewise/" + pw::chan::socket_name("ZYR_TESSEL", "tess_url");
    ASSERT_TRUE(wait_for([&] { return access(socket.c_str(), F_OK) == 0 && access(progress_name().c_str(), F_OK) == 0; }))
        << err();
    tag_.clear();
    const std::vector<std::string> answers = get_at_once(20);
    expect_each_answered(answers);
    EXPECT_EQ(err().find("in use"), std::string::npos) << err();
    int status = 0;
    EXPECT_EQ(waitpid(channel, &status, WNOHANG), 0) << "the channel's server stopped";
    EXPECT_EQ(access(socket.c_str(), F_OK), 0);
    EXPECT_EQ(access(progress_name().c_str(), F_OK), 0);
}

// Without a channel server the same: and the requests leave no name behind.
TEST_F(TessUrlCGI, TwentyRequestsAtOnceWithoutAChannelServerAreAllAnswered) {
    serve_program(TESS_URL_SUBMIT_PROGRAM);
    const std::vector<std::string> answers = get_at_once(20);
    expect_each_answered(answers);
    EXPECT_EQ(err().find("in use"), std::string::npos) << err();
    EXPECT_NE(access(progress_name().c_str(), F_OK), 0);
}

// The answer's body (after the header block), read by the form library.
PWSObject *answer_form(const std::string &answer) {
    const size_t at = answer.find("\r\n\r\n");
    if (at == std::string::npos) return nullptr;
    return UFLReadFormFromString(answer.c_str() + at + 4, 0);
}

TEST_F(TessUrlCGI, URLEncodedFormDataIsTranslatedIntoAFormAndABadEscapeIsAnError) {
    tmtest::FormLibrary library;
    ASSERT_TRUE(library.start());
    std::string got =
        program_output(ask("/cgi-bin/tess_url?translate", "application/x-www-form-urlencoded", "a=1&a=2&b+c=3&d=%61"));
    EXPECT_EQ(got.find("Content-type: application/zyr_form\r\n"), 0u) << got;
    PWSObject *form = answer_form(got);
    ASSERT_NE(form, nullptr) << got;
    EXPECT_EQ(tmtest::value(form, "global.global.version"), "3.0.0");
    EXPECT_EQ(tmtest::children(tmtest::node(form, "page1", tmtest::kPage)),
              (std::vector<std::string>{"global global", "html_data html_form"}));
    EXPECT_EQ(tmtest::value(form, "page1.html_form.a[0]"), "1");
    EXPECT_EQ(tmtest::value(form, "page1.html_form.a[1]"), "2");
    EXPECT_EQ(tmtest::value(form, "page1.html_form.html_data_map[0][0]"), "b c");
    EXPECT_EQ(tmtest::value(form, "page1.html_form.html_data_map[0][1]"), "3");
    EXPECT_EQ(tmtest::value(form, "page1.html_form.d"), "a");
    UFLDestroy(form);
    // A line end in a value is carried in the value, never as a line of the form.
    got = program_output(ask("/cgi-bin/tess_url?translate", "application/x-www-form-urlencoded",
                             "a=x%0Aoption+evil+%3D+%22injected%22%3B%0D%0Aitem+%3D+new+field+%7B+%7D&b=2"));
    form = answer_form(got);
    ASSERT_NE(form, nullptr) << got;
    EXPECT_EQ(tmtest::children(tmtest::node(form, "page1.html_form", tmtest::kItem)),
              (std::vector<std::string>{"a", "b"}));
    // (the form language brings a line end back as CR LF)
    EXPECT_EQ(tmtest::value(form, "page1.html_form.a"), "x\r\noption evil = \"injected\";\r\nitem = new field { }");
    UFLDestroy(form);
    library.stop();
    got = program_output(ask("/cgi-bin/tess_url?translate", "application/x-www-form-urlencoded", "a=%4"));
    // The failure is answered with the error form, holding the history's messages but
    // nothing of our sources: no function, no file and line, no build date.
    EXPECT_EQ(got.find("Content-type: application/zyr_form\r\n"), 0u) << got;
    EXPECT_NE(got.find("<XFDL version="), std::string::npos) << got;
    EXPECT_NE(got.find("Internal function call failed."), std::string::npos) << got;
    for (const char *detail : {"TMCGIDecodeLineToForm", "TMCGIModule.cpp", ".cpp:", "\tat ", " at TM", __DATE__})
        EXPECT_EQ(got.find(detail), std::string::npos) << detail << " in " << got;
}

// The launch information of a CGI request is a form whose options are the request's
// variables and whose accept is an array of the accepted types.
TEST_F(TessUrlCGI, TheLaunchInformationIsAFormOfTheRequest) {
    tmtest::FormLibrary library;
    ASSERT_TRUE(library.start());
    std::string got = program_output(ask("/cgi-bin/tess_url?launch", "text/plain", "x", false,
                                         "Accept: text/html,application/x-xfdl\r\nUser-Agent: probe/1\r\n"));
    PWSObject *form = answer_form(got);
    ASSERT_NE(form, nullptr) << got;
    EXPECT_EQ(tmtest::value(form, "global.global.version"), "3.3.0");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.remote_address"), "127.0.0.1");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.content_type"), "text/plain");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.request_method"), "POST");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.query_string"), "launch");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.user_agent"), "probe/1");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.content_length"), "1");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.server_port"), std::to_string(port_));
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.accept[0][0]"), "text/html");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.accept[1][0]"), "application/x-xfdl");
    EXPECT_EQ(tmtest::value(form, "PAGE1.launch_info.accept[1][1]"), "yes");
    UFLDestroy(form);
}

TEST_F(TessUrlCGI, ABodyShorterThanItsLengthFailsWithoutAnAnswer) {
    std::string got = ask("/cgi-bin/tess_url?echo", "text/plain", "hello", true);
    EXPECT_EQ(got.find("Content-length"), std::string::npos) << got;
    EXPECT_TRUE(wait_for([&] { return err().find("ended before CONTENT_LENGTH") != std::string::npos; }))
        << err();
}

// A warning the module's start reports (a name it could not serve, say) ends no run:
// the CGI request is answered, and the warning goes to standard error.
TEST_F(TessUrl, AWarningAtTheModulesStartFailsNoCGIAnswer) {
    EXPECT_EQ(finish(start(TESS_URL_PROGRAM, {},
                           {"GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=echo", "CONTENT_TYPE=text/plain",
                            "CONTENT_LENGTH=5", "PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB,
                            "TM_TEST_START_WARNING=a name of the module's is served elsewhere"},
                           "hello")),
              0)
        << err();
    const std::string answer = out();
    EXPECT_EQ(answer.find("Content-type: text/plain\r\nContent-length: 5\r\n"), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 9), "\r\n\r\nhello") << answer;
    EXPECT_NE(err().find("a name of the module's is served elsewhere"), std::string::npos) << err();
}

TEST_F(TessUrl, ARequestBodyAboveTheLimitIsRefusedUnread) {
    int status = finish(start(TESS_URL_PROGRAM, {},
                              {"GATEWAY_INTERFACE=CGI/1.1", "QUERY_STRING=echo", "CONTENT_TYPE=text/plain",
                               "CONTENT_LENGTH=67108865", "PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB},
                              "only a little"));
    EXPECT_NE(status, 0);
    EXPECT_EQ(out(), "");
    EXPECT_NE(err().find("larger than the limit of 67108864 bytes"), std::string::npos) << err();
}

TEST_F(TessUrl, ACGIDataFileNamesTheRequestAndWhereTheAnswerGoes) {
    std::string input = root_ + "/content", output = root_ + "/answer", data = root_ + "/request.ini";
    write_file(input, "posted bytes");
    for (const char *drop : {"yes", "no"}) {
        write_file(data, "[CGI]\nCGI Version=CGI/1.3a WIN\nLogical Path=/forms/order\nQuery String=echo\n"
                         "Content Type=text/plain\n[System]\nContent File=" + input + "\nOutput File=" + output +
                             "\n[ZYR]\nDrop Headers=" + drop + "\n");
        EXPECT_EQ(finish(start(TESS_URL_PROGRAM, {data}, {"PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB})), 0) << err();
        std::string answer = read_file(output);
        if (std::string(drop) == "yes") {
            EXPECT_EQ(answer, "posted bytes");
        } else {
            EXPECT_EQ(answer.find("Content-type: text/plain\r\nContent-length: 12\r\nExpires: "), 0u) << answer;
            EXPECT_EQ(answer.substr(answer.size() - 16), "\r\n\r\nposted bytes");
        }
    }
    EXPECT_EQ(read_file(input), "posted bytes");  // the server's file stays
}

TEST_F(TessUrl, TheTestEnvironmentOpensTheResultInTheViewer) {
    // A copy of the program with a stand-in viewer beside it that notes its arguments.
    ASSERT_EQ(mkdir((root_ + "/bin").c_str(), 0700), 0);
    std::string program = root_ + "/bin/tess_url";
    write_file(program, read_file(TESS_URL_PROGRAM));
    chmod(program.c_str(), 0700);
    std::string viewer = root_ + "/bin/tessform";
    write_file(viewer, "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/viewer.args\"\n"
                       "cp \"$2\" \"$(dirname \"$0\")/viewer.form\"\n");
    chmod(viewer.c_str(), 0700);
    std::string input = root_ + "/input.txt";
    write_file(input, "a test input\n");
    // A viewer shows forms on a display (the stand-in needs none of its own).
    EXPECT_EQ(finish(start(program, {input, "text/plain"}, {"PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB, "DISPLAY=:0"})), 0)
        << err();
    ASSERT_TRUE(wait_for([&] { return access((root_ + "/bin/viewer.form").c_str(), F_OK) == 0; }));
    EXPECT_EQ(read_file(root_ + "/bin/viewer.args").compare(0, 3, "-t "), 0);
    EXPECT_TRUE(wait_for([&] { return read_file(root_ + "/bin/viewer.form") == "a test input\n"; }));
}

// Without a display a result meant for the viewer (a test run's, a CGI data file's that
// asks for the viewer) is not shown: the program says where the result is, and the file
// stays there.
TEST_F(TessUrl, AResultForTheViewerWithoutADisplayIsToldWhereItIs) {
    ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0700), 0);
    const std::string form = root_ + "/input.xfdl", content = root_ + "/content", data = root_ + "/request.ini";
    write_file(form, "<XFDL version=\"4.1.0\"><page sid=\"P\"><field sid=\"F\"><value>hello</value></field></page>"
                     "</XFDL>\n");
    write_file(content, "posted bytes");
    write_file(data, "[CGI]\nCGI Version=CGI/1.3a WIN\nQuery String=echo\nContent Type=text/plain\n[System]\n"
                     "Content File=" + content + "\nOutput File=" + root_ + "/answer\n[ZYR]\nDrop Headers=yes\n"
                     "Launch Viewer=yes\n");
    struct Case {
        const char *what;
        std::string program;
        std::vector<std::string> arguments;
        std::string result;  // what the result file holds
    };
    const Case cases[] = {
        // The stage's program, with the stage's viewer beside it.
        {"test run", TESS_URL_SUBMIT_PROGRAM, {"--", form, "application/x-xfdl"}, "<XFDL"},
        {"CGI data file", TESS_URL_PROGRAM, {data}, "posted bytes"},
    };
    for (const Case &c : cases) {
        tag_ = std::string(".") + c.what;
        const pid_t run = start(c.program, c.arguments,
                                {"DISPLAY=", "WAYLAND_DISPLAY=", "PAGEWISE_SYSTEM_DIR=" PWS_STAGE_LIB,
                                 "XDG_CONFIG_HOME=" + root_ + "/config", "XDG_DATA_HOME=" + root_ + "/config"});
        EXPECT_EQ(finish(run, 90000), 0) << c.what << err();
        const std::string said = err();
        const std::string text = "\nUnable to find a Zyr Tessel display product. The result information can be found "
                                 "at the above file.\n";
        const size_t at = said.find(text);
        ASSERT_NE(at, std::string::npos) << c.what << said;
        const size_t line = said.rfind('\n', at - 1) + 1;  // 0 when the path is the first line
        const std::string path = said.substr(line, at - line);
        EXPECT_EQ(path.rfind(root_ + "/run/pagewise/tmp/", 0), 0u) << c.what << said;
        EXPECT_NE(read_file(path).find(c.result), std::string::npos) << c.what << path;
    }
}

}  // namespace
