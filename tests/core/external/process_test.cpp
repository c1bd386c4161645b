// The channel between real processes: events of every kind both ways, broadcasts,
// the start of a missing peer, and peers that run as another user.
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "../../support/pws_counting_new.h"
#include "../../support/pws_test_run.h"
#include "tec_fixture.h"
#include "tessutil/cp_mem_hook.h"

extern char **environ;

namespace {

class TecProcess : public TecTest {
protected:
    std::string socket_path(const std::string &topic) {
        return root_ + "/run/pagewise/" + pw::chan::socket_name(TEC_APPLICATION, topic);
    }
    bool wait_for(const std::function<bool()> &done, int ms = 60000) {
        uint64_t end = pw::tick_ms() + uint64_t(ms);
        while (pw::tick_ms() < end) {
            if (done()) return true;
            usleep(20000);
        }
        return done();
    }
    pid_t spawn(const std::string &program, std::vector<std::string> args) {
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (auto &a : args) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        return pid;
    }
    bool wait_exit(pid_t pid, int *status) {
        return wait_for([&] { return waitpid(pid, status, WNOHANG) == pid; });
    }
    TECEventRecord *record(int16_t type, int32_t number) {
        TECEventRecord *r = nullptr;
        EXPECT_EQ(TECCreateEventRecord(0, &r), 0);
        r->type = type;
        r->requestNumber = number;
        return r;
    }
    // Serves self as this program (window) and starts the peer program serving peer; its
    // process id once it listens under both its names (its second comes a moment after
    // the first, and an event sent in between goes over a connection that carries it one
    // way only, to which the peer answers over one of its own).
    pid_t start_peer(uintptr_t window, const char *self, const std::string &peer) {
        install_peer("peer");
        EXPECT_EQ(TECSetIdentifier(0, window, self), 0);
        pid_t pid = spawn(app_ + "/peer", {"--id", peer});
        const std::string second = root_ + "/run/pagewise/" + pw::chan::pipe_name(TEC_APPLICATION, peer);
        EXPECT_TRUE(wait_for([&] { return access(second.c_str(), F_OK) == 0; }));
        return pid;
    }
    // Tells the peer program with identifier to end and waits until it has.
    bool end_peer(const char *identifier, pid_t pid, int *status) {
        TECEventRecord *end = record(TEC_EVENT_SHUTDOWN, 0);
        const bool sent = TECSendEvent(0, identifier, end) == 0;
        TECFreeEventRecord(0, &end);
        return sent && wait_exit(pid, status);
    }
};


TEST_F(TecProcess, TwoProcessesExchangeEveryEventTypeBothWays) {
    std::string peer = install_peer("peer");
    ASSERT_EQ(TECSetIdentifier(0, 0x77, "TESTER"), 0);
    pid_t pid = spawn(peer, {"--id", "PEER1"});
    ASSERT_TRUE(wait_for([&] { return access(socket_path("PEER1").c_str(), F_OK) == 0; }));

    for (int16_t type = 3; type <= 6; ++type) {
        TECEventRecord *r = record(type, type);
        switch (type) {
        case 3:
            r->u.request.inputFile = cp_strdup("/tmp/TMPaaaaa.frm");
            r->u.request.selector = cp_strdup("application:TESS_URL/post");
            r->u.request.deleteInput = -1;
            r->u.request.inputType = cp_strdup("application/x-xfdl");
            break;
        case 4:
            r->u.reply.resultFile = cp_strdup("/tmp/answer.frm");
            r->u.reply.errorFlag = -1;
            r->u.reply.resultType = cp_strdup("application/zyr_form");
            break;
        case 5:
            r->u.display.displayFile = cp_strdup("/tmp/show.html");
            r->u.display.displayType = cp_strdup("text/html");
            r->u.display.deleteDisplay = -1;
            break;
        default:
            r->u.answer.status = 17;
        }
        ASSERT_EQ(TECSendEvent(0, "peer1", r), 0) << "type " << type;
        TECFreeEventRecord(0, &r);

        TECEventRecord *back = wait_event();
        ASSERT_NE(back, nullptr) << "type " << type;
        EXPECT_EQ(back->type, type);
        EXPECT_EQ(back->requestNumber, 1000 + type);
        EXPECT_EQ(s(back->senderId), "PEER1");
        EXPECT_NE(back->senderWindow, 0u);
        EXPECT_EQ(back->receiverWindow, 0x77u);
        char *path = nullptr;
        ASSERT_EQ(TECGetAppPath(0, back->senderWindow, &path), 0) << "the sender's program is known";
        EXPECT_EQ(s(path), peer);
        cp_free(path);
        switch (type) {
        case 3:
            EXPECT_EQ(s(back->u.request.inputFile), "/tmp/TMPaaaaa.frm");
            EXPECT_EQ(s(back->u.request.selector), "application:TESS_URL/post");
            EXPECT_EQ(back->u.request.deleteInput, -1);
            EXPECT_EQ(s(back->u.request.auxText1), "<none>");
            EXPECT_EQ(s(back->u.request.inputType), "application/x-xfdl");
            break;
        case 4:
            EXPECT_EQ(s(back->u.reply.resultFile), "/tmp/answer.frm");
            EXPECT_EQ(back->u.reply.deleteResult, 0);
            EXPECT_EQ(back->u.reply.errorFlag, -1);
            EXPECT_EQ(s(back->u.reply.resultType), "application/zyr_form");
            break;
        case 5:
            EXPECT_EQ(s(back->u.display.displayFile), "/tmp/show.html");
            EXPECT_EQ(s(back->u.display.displayType), "text/html");
            EXPECT_EQ(back->u.display.deleteDisplay, -1);
            break;
        default:
            EXPECT_EQ(back->u.answer.status, 17);
        }
        TECFreeEventRecord(0, &back);
    }
    // The shutdown broadcast reaches the peer, which ends.
    EXPECT_EQ(TECBroadcastAppShutdown(0), 0);
    int status = -1;
    ASSERT_TRUE(wait_exit(pid, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Data events of both kinds, small and large (a large block goes out from where the
// record keeps it), with and without the release mark, come back from the peer byte
// for byte, and the sender's record is left as a sent record is.
TEST_F(TecProcess, DataEventsOfEverySizeComeBackByteForByte) {
    install_peer("peer");
    std::string peer = app_ + "/peer";
    ASSERT_EQ(TECSetIdentifier(0, 0x77, "TESTER"), 0);
    pid_t pid = spawn(peer, {"--id", "PEERDATA"});
    ASSERT_TRUE(wait_for([&] { return access(socket_path("PEERDATA").c_str(), F_OK) == 0; }));

    const size_t sizes[] = {0, 5, TEC_GATHER_FROM - 1, TEC_GATHER_FROM, (size_t(1) << 20) + 3};
    int32_t number = 0;
    for (int16_t type : {int16_t(TEC_EVENT_DATA), int16_t(TEC_EVENT_DATA2)}) {
        for (size_t size : sizes) {
            for (bool release : {false, true}) {
                if (type == TEC_EVENT_DATA2 && release) continue;  // only a type 7 block is released
                const std::string label = "type " + std::to_string(type) + ", " + std::to_string(size) +
                                          " bytes" + (release ? ", released" : "");
                std::vector<uint8_t> bytes(size);
                for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + size);
                TECEventRecord *r = record(type, ++number);
                void *data = size ? cp_malloc(size) : nullptr;
                if (size) std::memcpy(data, bytes.data(), size);
                if (type == TEC_EVENT_DATA) {
                    r->u.data7.text1 = cp_strdup("before");
                    r->u.data7.data = data;
                    r->u.data7.dataLength = int32_t(size);
                    r->u.data7.releaseData = release ? -1 : 0;
                    r->u.data7.flag2 = -2;
                    r->u.data7.text6 = cp_strdup("after");
                } else {
                    r->u.data8.flag = 3;
                    r->u.data8.text1 = cp_strdup("before");
                    r->u.data8.data = data;
                    r->u.data8.dataLength = int32_t(size);
                }
                ASSERT_EQ(TECSendEvent(0, "PEERDATA", r), 0) << label;
                if (type == TEC_EVENT_DATA && release) {
                    EXPECT_EQ(r->u.data7.data, nullptr) << label;
                    EXPECT_EQ(r->u.data7.dataLength, 0) << label;
                } else if (size) {
                    void *kept = type == TEC_EVENT_DATA ? r->u.data7.data : r->u.data8.data;
                    ASSERT_EQ(kept, data) << label;
                    EXPECT_EQ(std::memcmp(kept, bytes.data(), size), 0) << label;
                }
                TECFreeEventRecord(0, &r);

                TECEventRecord *back = wait_event();
                ASSERT_NE(back, nullptr) << label;
                EXPECT_EQ(back->type, type) << label;
                EXPECT_EQ(back->requestNumber, 1000 + number) << label;
                const void *got = type == TEC_EVENT_DATA ? back->u.data7.data : back->u.data8.data;
                const int32_t length = type == TEC_EVENT_DATA ? back->u.data7.dataLength : back->u.data8.dataLength;
                ASSERT_EQ(length, int32_t(size)) << label;
                if (size) {
                    EXPECT_EQ(std::memcmp(got, bytes.data(), size), 0) << label;
                }
                if (type == TEC_EVENT_DATA) {
                    EXPECT_EQ(s(back->u.data7.text1), "before") << label;
                    EXPECT_EQ(back->u.data7.releaseData, release ? -1 : 0) << label;
                    EXPECT_EQ(back->u.data7.flag2, -2) << label;
                    EXPECT_EQ(s(back->u.data7.text6), "after") << label;
                } else {
                    EXPECT_EQ(back->u.data8.flag, 3) << label;
                    EXPECT_EQ(s(back->u.data8.text1), "before") << label;
                }
                TECFreeEventRecord(0, &back);
            }
        }
    }
    EXPECT_EQ(TECBroadcastAppShutdown(0), 0);
    int status = -1;
    ASSERT_TRUE(wait_exit(pid, &status));
}

TEST_F(TecProcess, ALoneProgramsBroadcastListsNobody) {
    TECGlobals *g = nullptr;
    ASSERT_EQ(tec_lookup_globals(&g), 0);
    TECAppEntry *list = nullptr;
    int16_t count = 0;
    EXPECT_EQ(_TECBuildAppList(0, g, &list, &count), -1) << "no list before the program has a window";
    ASSERT_EQ(TECSetIdentifier(0, 0x10, "TF1"), 0);
    ASSERT_EQ(_TECBuildAppList(0, g, &list, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(TECBroadcastAppShutdown(0), 0);
    EXPECT_EQ(starts().size(), 0u);
}

TEST_F(TecProcess, AMissingSubmissionProgramIsStartedOnceAndGetsTheEvent) {
    install_peer("tess_url");
    ASSERT_EQ(TECSetApplicationDirPath(0, app_.c_str()), 0);
    ASSERT_EQ(TECSetIdentifier(0, 0x20, "TF2"), 0);
    for (int16_t type : {3, 5}) {
        TECEventRecord *r = record(type, 40 + type);
        ASSERT_EQ(TECSendEvent(0, "TESS_URL", r), 0);
        TECFreeEventRecord(0, &r);
        TECEventRecord *back = wait_event();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, type);
        EXPECT_EQ(back->requestNumber, 1040 + type);
        EXPECT_EQ(s(back->senderId), "TESS_URL");
        TECFreeEventRecord(0, &back);
    }
    EXPECT_EQ(starts(), std::vector<std::string>{""}) << "started once, with no arguments";
    EXPECT_EQ(TECBroadcastAppShutdown(0), 0);
    EXPECT_TRUE(wait_for([&] { return access(socket_path("TESS_URL").c_str(), F_OK) != 0; }));
}

// A relative application folder would start whatever lies in the current folder: it
// starts nothing.
TEST_F(TecProcess, ARelativeApplicationFolderStartsNothing) {
    install_peer("tess_url");
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    ASSERT_EQ(TECSetApplicationDirPath(0, "app"), 0);
    ASSERT_EQ(TECSetIdentifier(0, 0x21, "TF5"), 0);
    TECEventRecord *r = record(3, 1);
    EXPECT_EQ(TECSendEvent(0, "TESS_URL", r), -1);
    TECFreeEventRecord(0, &r);
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_TRUE(starts().empty());
    EXPECT_EQ(TECBroadcastAppShutdown(0), 0);
}

TEST_F(TecProcess, OnlyKnownIdentifiersAreStartedAndTheViewerAsResident) {
    install_peer("tessform");
    ASSERT_EQ(TECSetApplicationDirPath(0, app_.c_str()), 0);
    ASSERT_EQ(TECSetIdentifier(0, 0x30, "TF3"), 0);
    TECEventRecord *r = record(5, 1);
    ASSERT_EQ(TECSendEvent(0, "tessform", r), 0);
    TECEventRecord *back = wait_event();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(s(back->senderId), "TESSFORM");
    TECFreeEventRecord(0, &back);
    EXPECT_EQ(starts(), std::vector<std::string>{"-R-"});

    // Identifiers of no known program, and a known one whose program is not there.
    for (const char *id : {"NOSUCH", "TESS_CLI", "../app/tessform", "TESS_URL"}) {
        TEClearError(0);
        uint64_t t0 = pw::tick_ms();
        EXPECT_EQ(TECSendEvent(0, id, r), -1) << id;
        EXPECT_LT(pw::tick_ms() - t0, 10000u) << id;
        uint32_t message = 0, location = 0;
        TERetrieveError(0, nullptr, nullptr, nullptr, &location, &message, nullptr);
        EXPECT_EQ(message, 118u) << id;
        EXPECT_EQ(location, 2715u) << id;
    }
    EXPECT_EQ(TECSendEventToTesselClient(0, r), -1);
    EXPECT_EQ(starts().size(), 1u);
    TECFreeEventRecord(0, &r);
    EXPECT_EQ(TECBroadcastAppShutdown(0), 0);
    EXPECT_TRUE(wait_for([&] { return access(socket_path("TESSFORM").c_str(), F_OK) != 0; }));
}

TEST_F(TecProcess, APokeOfAnotherFormatOrALyingLengthGivesNoEvent) {
    ASSERT_EQ(TECSetIdentifier(0, 0x40, "TF4"), 0);
    pw::chan::Channel raw;
    ASSERT_TRUE(raw.listen(TEC_APPLICATION, "RAW"));
    struct Case {
        uint8_t format;
        uint32_t length;
        uint16_t ack;
    } cases[] = {{1, 10, 0}, {128, 13, 0}, {128, 3, 0}, {128, 10, 0x8000}};
    for (const Case &c : cases) {
        // The initiate waits for our loop, which answers it here.
        std::vector<pw::chan::Answer> a;
        std::atomic<bool> asked{false};
        std::thread t([&] {
            a = raw.initiate(TEC_APPLICATION, "TF4", 20000);
            asked = true;
        });
        while (!asked) {
            pw::chan::Message m;
            if (tec_channel_next(&m)) {
                TECEventRecord *rec = nullptr;
                EXPECT_EQ(TECReceiveEvent(0, m.kind, m.peer, reinterpret_cast<uintptr_t>(&m), &rec), 0);
                EXPECT_EQ(rec, nullptr);
            }
            usleep(2000);
        }
        t.join();
        ASSERT_EQ(a.size(), 1u);
        // A 10-byte "message" (only its length counts here) in a 16-byte block.
        uint8_t block[16] = {0x00, 0x20, c.format, 0x00, uint8_t(c.length), 0, 0, 0};
        ASSERT_TRUE(raw.post_poke(a[0].peer, block, sizeof block));
        TECEventRecord *rec = nullptr;
        int16_t result = 1;
        uint64_t end = pw::tick_ms() + 20000;
        while (result == 1 && pw::tick_ms() < end) {
            pw::chan::Message m;
            if (tec_channel_next(&m) && m.kind == TEC_MSG_POKE)
                result = TECReceiveEvent(0, m.kind, m.peer, reinterpret_cast<uintptr_t>(&m), &rec);
            usleep(2000);
        }
        EXPECT_EQ(result, -1) << "format " << int(c.format) << " length " << c.length;
        EXPECT_EQ(rec, nullptr);
        pw::chan::Message m;
        bool got = false;
        end = pw::tick_ms() + 20000;
        while (!got && pw::tick_ms() < end) {
            // This program's loop turns on, as a program's does: a positive answer goes
            // out when a pass of it ends.
            pw::chan::Message ours;
            EXPECT_FALSE(tec_channel_next(&ours));
            got = raw.next(m) && m.kind == pw::chan::kAck;
            usleep(2000);
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(m.kind, pw::chan::kAck);
        EXPECT_EQ(m.status, c.ack);
    }
}

// A user made for the test and removed after it.
class ForeignUser {
public:
    ForeignUser() {
        if (geteuid() != 0 || access("/usr/sbin/useradd", X_OK) != 0) return;
        name_ = "pwtec" + std::to_string(getpid());
        int status = -1;
        pwstest::run_program({"/usr/sbin/useradd", "-M", "-r", "-s", "/usr/sbin/nologin", name_}, &status);
        if (status != 0) return;
        if (struct passwd *pw = getpwnam(name_.c_str())) {
            uid_ = pw->pw_uid;
            gid_ = pw->pw_gid;
            made_ = true;
        }
    }
    ~ForeignUser() {
        if (!name_.empty()) pwstest::run_program({"/usr/sbin/userdel", name_});
    }
    bool made() const { return made_; }
    // In a forked child: become the user.
    bool become() const { return setgroups(0, nullptr) == 0 && setgid(gid_) == 0 && setuid(uid_) == 0; }

private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
};

int unix_socket(const std::string &path, bool serve) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    int rc = serve ? bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a)
                   : connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    if (rc != 0 || (serve && listen(fd, 8) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string frame(uint16_t kind, const std::string &body) {
    std::string f;
    for (int i = 0; i < 4; ++i) f += char(body.size() >> (8 * i));
    f += char(kind & 0xFF);
    f += char(kind >> 8);
    return f + body;
}

std::string names(const std::string &app, const std::string &topic) {
    return std::string(1, char(app.size())) + '\0' + app + std::string(1, char(topic.size())) + '\0' + topic;
}

TEST_F(TecProcess, PeersOfAnotherUserAreRefused) {
    ForeignUser other;
    if (!other.made())
        GTEST_SKIP() << "needs root and useradd to make a second user for the test; not available here";
    ASSERT_EQ(TECSetIdentifier(0, 0x50, "TESTER"), 0);
    // Open the way to our socket, so that only the credential check stands between.
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    ASSERT_EQ(chmod((root_ + "/run").c_str(), 0711), 0);
    ASSERT_EQ(chmod((root_ + "/run/pagewise").c_str(), 0711), 0);
    ASSERT_EQ(chmod(socket_path("TESTER").c_str(), 0777), 0);

    // Their program asks ours and pokes an event: no conversation, nothing delivered.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!other.become()) _exit(10);
        int fd = unix_socket(socket_path("TESTER"), false);
        if (fd < 0) _exit(11);
        std::string out = frame(0x3E0, names("ZYR_TESSEL", "TESTER")) + frame(0x3E7, std::string(32, '\0'));
        if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) _exit(0);  // already cut off
        char buf[16];
        _exit(read(fd, buf, sizeof buf) <= 0 ? 0 : 12);  // closed or reset
    }
    int status = -1;
    int delivered = 0;
    ASSERT_TRUE(wait_for([&] {
        pw::chan::Message m;
        while (tec_channel_next(&m)) ++delivered;
        return waitpid(child, &status, WNOHANG) == child;
    }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become the user, 11: could not connect, 12: was answered";
    EXPECT_EQ(delivered, 0);

    // Their server's socket in our folder is never talked to.
    std::string foreign = root_ + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
    ASSERT_EQ(chmod(foreign.c_str(), 0777), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        if (!other.become()) _exit(10);
        int fd = unix_socket(foreign + "/s", true);
        if (fd < 0) _exit(11);
        chmod((foreign + "/s").c_str(), 0777);
        if (write(ready[1], "r", 1) != 1) _exit(12);
        for (;;) {  // answers anyone the way a server of ours would
            int c = accept(fd, nullptr, nullptr);
            if (c < 0) _exit(13);
            std::string ack = frame(0x3E4, std::string(2, '\0') + names("ZYR_TESSEL", "FOREIGN"));
            if (send(c, ack.data(), ack.size(), MSG_NOSIGNAL) < 0) _exit(14);
        }
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(rename((foreign + "/s").c_str(), socket_path("FOREIGN").c_str()), 0);
    TECGlobals *g = nullptr;
    ASSERT_EQ(tec_lookup_globals(&g), 0);
    TECAppEntry *list = nullptr;
    int16_t count = -1;
    EXPECT_EQ(_TECBuildAppList(0, g, &list, &count), 0);
    EXPECT_EQ(count, 0);
    tec_free_app_list(&list, &count);
    TECEventRecord *r = record(6, 1);
    EXPECT_EQ(TECSendEvent(0, "FOREIGN", r), -1);
    TECFreeEventRecord(0, &r);
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

}  // namespace

namespace {

// The window a program passes is its own business: with a small number as its window,
// conversations numbered past it are answered like the first ones.
TEST_F(TecProcess, InitiatesAreAnsweredWhateverNumberTheWindowIs) {
    ASSERT_EQ(TECSetIdentifier(0, 2, "TFW"), 0);
    pw::chan::Channel raw;
    ASSERT_TRUE(raw.listen(TEC_APPLICATION, "RAWW"));
    for (int round = 0; round < 5; ++round) {
        std::vector<pw::chan::Answer> a;
        std::atomic<bool> asked{false};
        std::thread t([&] {
            a = raw.initiate(TEC_APPLICATION, "TFW", 20000);
            asked = true;
        });
        while (!asked) {
            uint32_t message = 0;
            uintptr_t wParam = 0, lParam = 0;
            if (TECNextChannelMessage(0, &message, &wParam, &lParam) == 0) {
                TECEventRecord *rec = nullptr;
                EXPECT_EQ(TECReceiveEvent(0, message, wParam, lParam, &rec), 0);
                EXPECT_EQ(rec, nullptr);
            }
            usleep(2000);
        }
        t.join();
        ASSERT_EQ(a.size(), 1u) << "conversation " << round + 1;
        raw.post_terminate(a[0].peer);
    }
}

}  // namespace

namespace {

// A program that ended is started again for the next event: the event that finds its
// kept connection gone before anything went out takes the general way, which starts the
// program, and arrives; events in between go over the connection kept.
TEST_F(TecProcess, AProgramThatEndedIsStartedAgainForTheNextEvent) {
    install_peer("tess_url");
    ASSERT_EQ(TECSetApplicationDirPath(0, app_.c_str()), 0);
    ASSERT_EQ(TECSetIdentifier(0, 0x21, "TF21"), 0);
    int32_t number = 0;
    for (int life = 1; life <= 2; ++life) {
        for (int event = 0; event < 3; ++event) {
            TECEventRecord *r = record(3, ++number);
            ASSERT_EQ(TECSendEvent(0, "TESS_URL", r), 0) << "life " << life << ", event " << event;
            TECFreeEventRecord(0, &r);
            TECEventRecord *back = wait_event();
            ASSERT_NE(back, nullptr) << "life " << life << ", event " << event;
            EXPECT_EQ(back->requestNumber, 1000 + number);
            TECFreeEventRecord(0, &back);
        }
        EXPECT_EQ(starts().size(), size_t(life));
        // The program ends; this one does not look at the channel meanwhile, so its kept
        // connection still rests when the next event goes.
        EXPECT_EQ(TECBroadcastAppShutdown(0), 0);
        EXPECT_TRUE(wait_for([&] { return access(socket_path("TESS_URL").c_str(), F_OK) != 0; }));
    }
    EXPECT_EQ(starts(), (std::vector<std::string>{"", ""}));
}

// A server in this process with a standing answer that keeps the blocks poked to it,
// acknowledging each and ending its conversation as a program of the system does.
struct CaptureServer {
    pw::chan::Channel ch;
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
    std::mutex lock;
    std::vector<std::vector<uint8_t>> blocks;
    std::thread th;
    bool start(const char *topic) {
        if (!ch.listen(TEC_APPLICATION, topic)) return false;
        ch.set_standing_answer(TEC_APPLICATION, topic);
        th = std::thread([this] {
            while (!stop) {
                struct pollfd p = {ch.descriptor(), POLLIN, 0};
                poll(&p, 1, 20);
                pw::chan::Message m;
                while (ch.next(m)) {
                    if (m.kind != pw::chan::kPoke) continue;
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        blocks.push_back(m.data);
                    }
                    ch.post_ack_and_terminate(m.peer, 0x8000);
                    ++count;
                }
            }
        });
        return true;
    }
    ~CaptureServer() {
        stop = true;
        if (th.joinable()) th.join();
    }
};

// An event sent over the kept connection is the poke block the general way sends (found
// by an initiate, then poked), and leaves the sender's record as the general way does:
// small events and data events whose block goes out from where the record keeps it,
// released or not.  Without a kept connection the general way is left to the caller.
TEST_F(TecProcess, AnEventOverTheKeptConnectionIsTheBlockTheGeneralWaySends) {
    ASSERT_EQ(TECSetIdentifier(0, 0x22, "TF22"), 0);
    CaptureServer srv;
    ASSERT_TRUE(srv.start("CAPTURE"));
    TECGlobals *g = nullptr;
    ASSERT_EQ(tec_lookup_globals(&g), 0);
    struct Case {
        int16_t type;
        size_t size;
        bool release;
    };
    const Case cases[] = {{6, 0, false}, {TEC_EVENT_DATA, 64, false}, {TEC_EVENT_DATA, TEC_GATHER_FROM, true},
                          {TEC_EVENT_DATA2, (size_t(1) << 20) + 3, false}, {TEC_EVENT_DATA, size_t(1) << 20, false}};
    auto make = [&](const Case &c, int32_t number) {
        TECEventRecord *r = record(c.type, number);
        if (c.type == 6) {
            r->u.answer.status = 5;
            return r;
        }
        void *data = cp_malloc(c.size);
        for (size_t i = 0; i < c.size; ++i) static_cast<uint8_t *>(data)[i] = uint8_t(i * 3 + c.size);
        if (c.type == TEC_EVENT_DATA) {
            r->u.data7.text1 = cp_strdup("t1");
            r->u.data7.data = data;
            r->u.data7.dataLength = int32_t(c.size);
            r->u.data7.releaseData = c.release ? -1 : 0;
        } else {
            r->u.data8.data = data;
            r->u.data8.dataLength = int32_t(c.size);
        }
        return r;
    };
    std::vector<uint8_t> unsent(TEC_BLOCK_HEAD + 26, 0);
    TecGathered nothing;
    EXPECT_EQ(tec_post_direct(g, "CAPTURE", &unsent, &nothing), 1) << "no connection kept yet";
    EXPECT_EQ(unsent.size(), TEC_BLOCK_HEAD + 26) << "the block is left unsealed";
    // The first event finds the server and leaves the connection kept.
    TECEventRecord *first = record(6, 1);
    ASSERT_EQ(TECSendEvent(0, "CAPTURE", first), 0);
    TECFreeEventRecord(0, &first);
    ASSERT_TRUE(wait_for([&] { return srv.count.load() == 1; }));
    int expected = 1;
    for (const Case &c : cases) {
        const std::string label = "type " + std::to_string(c.type) + ", " + std::to_string(c.size) + " bytes";
        // The general way, step by step as the sender takes it.
        TECEventRecord *general = make(c, 7);
        std::vector<uint8_t> block;
        TecGathered gathered;
        ASSERT_TRUE(tec_encode_event(general, &block, TEC_BLOCK_HEAD, &gathered)) << label;
        uintptr_t window = 0;
        ASSERT_EQ(_TECLaunchApp(0, "CAPTURE", &window), 0) << label;
        ASSERT_EQ(gathered.size ? tec_post_gathered(g, window, &block, &gathered) : tec_post_block(g, window, &block),
                  0)
            << label;
        ASSERT_EQ(gathered.release, nullptr) << label;
        // Once the server has answered, the connection can rest again.
        ASSERT_TRUE(wait_for([&] { return srv.count.load() == expected + 1; })) << label;
        // The same event over the kept connection.
        TECEventRecord *direct = make(c, 7);
        std::vector<uint8_t> again;
        TecGathered left;
        ASSERT_TRUE(tec_encode_event(direct, &again, TEC_BLOCK_HEAD, &left)) << label;
        ASSERT_EQ(left.size, gathered.size) << label;
        ASSERT_EQ(tec_post_direct(g, "capture", &again, &left), 0) << label << ": the kept connection was not taken";
        EXPECT_EQ(left.release, nullptr) << label;
        ASSERT_TRUE(wait_for([&] { return srv.count.load() == expected + 2; })) << label;
        expected += 2;
        if (c.type == TEC_EVENT_DATA) {
            EXPECT_EQ(direct->u.data7.data == nullptr, general->u.data7.data == nullptr) << label;
            EXPECT_EQ(direct->u.data7.dataLength, general->u.data7.dataLength) << label;
        }
        TECFreeEventRecord(0, &general);
        TECFreeEventRecord(0, &direct);
        std::lock_guard<std::mutex> hold(srv.lock);
        ASSERT_EQ(srv.blocks.size(), size_t(expected)) << label;
        EXPECT_TRUE(srv.blocks[size_t(expected) - 1] == srv.blocks[size_t(expected) - 2]) << label;
    }
}

// Events sent in a burst, while the peer sends each one back at once, arrive in the
// order they were sent both ways: the peer answers them in the order it received them,
// and they come back in that order.  (Each side's next event waits for the answer to
// its last, answering what reaches it meanwhile; without that the next went over
// another connection, which the receiver could read first, in most runs.)
TEST_F(TecProcess, EventsSentInABurstKeepTheirOrderBothWays) {
    pid_t pid = start_peer(0x31, "ORDER", "ORDERPEER");
    ASSERT_FALSE(HasFailure());
    constexpr int kEvents = 300;
    std::vector<int32_t> back;
    auto take = [&](TECEventRecord *r) {
        back.push_back(r->requestNumber - 1000);
        TECFreeEventRecord(0, &r);
    };
    for (int32_t i = 0; i < kEvents; ++i) {
        TECEventRecord *r = record(6, i);
        ASSERT_EQ(TECSendEvent(0, "ORDERPEER", r), 0) << "event " << i;
        TECFreeEventRecord(0, &r);
        // Whatever came back meanwhile is taken without waiting, so both sides send at once.
        pw::chan::Message m;
        while (tec_channel_next(&m)) {
            TECEventRecord *rec = nullptr;
            if (TECReceiveEvent(0, m.kind, m.peer, reinterpret_cast<uintptr_t>(&m), &rec) == 0 && rec) take(rec);
        }
    }
    while (back.size() < size_t(kEvents)) {
        TECEventRecord *rec = wait_event();
        ASSERT_NE(rec, nullptr) << back.size() << " of " << kEvents << " came back";
        take(rec);
    }
    for (int32_t i = 0; i < kEvents; ++i) ASSERT_EQ(back[size_t(i)], i) << "position " << i;
    // The peer sent its events back over the connection this program made to it: it holds
    // its two listening sockets and that connection, and made none of its own.
    size_t sockets = 0;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR *d = opendir(fds.c_str())) {
        while (struct dirent *e = readdir(d)) {
            char target[64] = {};
            if (readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1) > 0)
                sockets += std::strncmp(target, "socket:", 7) == 0;
        }
        closedir(d);
    }
    EXPECT_EQ(sockets, 3u);
    int status = -1;
    ASSERT_TRUE(end_peer("ORDERPEER", pid, &status));
}

// Events sent back to back, each before the last was answered, arrive in order both
// ways, and every one of them is acknowledged positively to this program, which is
// handed each acknowledgement as a message of its own: also the last one's, which the
// peer still held when that event told it to end.
TEST_F(TecProcess, EventsSentBackToBackAreEachAcknowledgedAlsoByAPeerThatEnds) {
    install_peer("peer");
    ASSERT_EQ(TECSetIdentifier(0, 0x32, "BACK"), 0);
    pid_t pid = spawn(app_ + "/peer", {"--id", "BACKPEER"});
    ASSERT_TRUE(wait_for([&] { return access(socket_path("BACKPEER").c_str(), F_OK) == 0; }));
    // Fewer at once than a connection carries unanswered, so neither side waits.
    constexpr int kBursts = 6, kBurst = 20;
    std::vector<int32_t> back;
    int acks = 0, positive = 0;
    bool ended = false;
    // One pass of this program's loop; false once the peer has ended and nothing is left.
    auto pass = [&]() {
        pw::chan::Message m;
        bool any = false;
        while (tec_channel_next(&m)) {
            any = true;
            if (m.kind == TEC_MSG_ACK) {
                ++acks;
                positive += m.status == pw::chan::kAckPositive;
            }
            TECEventRecord *rec = nullptr;
            if (TECReceiveEvent(0, m.kind, m.peer, reinterpret_cast<uintptr_t>(&m), &rec) == 0 && rec) {
                back.push_back(rec->requestNumber - 1000);
                TECFreeEventRecord(0, &rec);
            }
        }
        return any;
    };
    int32_t number = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int i = 0; i < kBurst; ++i) {
            TECEventRecord *r = record(6, number);
            ASSERT_EQ(TECSendEvent(0, "BACKPEER", r), 0) << "event " << number;
            TECFreeEventRecord(0, &r);
            ++number;
        }
        while (back.size() < size_t(number)) {
            struct pollfd p = {tec_channel_descriptor(), POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, 10000), 1) << back.size() << " of " << number << " came back";
            pass();
        }
    }
    for (int32_t i = 0; i < number; ++i) ASSERT_EQ(back[size_t(i)], i) << "position " << i;
    int status = -1;
    ASSERT_TRUE(end_peer("BACKPEER", pid, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The peer's end closes the connection this program's events went over, which wakes
    // this program; what came on it before is handed out first.
    while (!ended && acks < number + 1) {
        struct pollfd p = {tec_channel_descriptor(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1) << acks << " acknowledgements";
        ended = !pass();
    }
    EXPECT_EQ(acks, number + 1);
    EXPECT_EQ(positive, number + 1);
}

// Once the first events have run, a data event's round trip with the peer program
// allocates nothing in this program: the record and its blocks, the frame it comes in,
// the messages and the conversations all take the room the events before left.
TEST_F(TecProcess, ARoundTripUnderwayAllocatesNothingHere) {
    pid_t pid = start_peer(0x34, "ROUNDS", "ROUNDSPEER");
    ASSERT_FALSE(HasFailure());
    TECEventRecord *r = record(TEC_EVENT_DATA, 0);
    r->u.data7.text1 = cp_strdup("a text");
    r->u.data7.data = cp_malloc(64);
    std::memset(r->u.data7.data, 'x', 64);
    r->u.data7.dataLength = 64;
    auto round_trips = [&](int count) -> uint32_t {
        cp_mem_fail_nth(UINT32_MAX);
        for (int i = 0; i < count; ++i) {
            r->requestNumber = i;
            if (TECSendEvent(0, "ROUNDSPEER", r) != 0) break;
            TECEventRecord *back = wait_event();
            if (!back) break;
            const bool same = back->requestNumber == i + 1000 && back->u.data7.dataLength == 64 &&
                              s(back->u.data7.text1) == "a text" && s(back->senderId) == "ROUNDSPEER";
            TECFreeEventRecord(0, &back);
            if (!same) break;
        }
        const uint32_t made = UINT32_MAX - *cp_mem_fail_countdown();
        cp_mem_fail_nth(0);
        return made;
    };
    EXPECT_GT(round_trips(40), 0u) << "the first events make the room";
    EXPECT_EQ(round_trips(200), 0u) << "allocations in 200 round trips";
    TECFreeEventRecord(0, &r);
    int status = -1;
    ASSERT_TRUE(end_peer("ROUNDSPEER", pid, &status));
}

}  // namespace
