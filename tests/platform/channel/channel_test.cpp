// The conversation layer on its own: the socket folder, names, a whole
// conversation between two channels, broadcasts, and what it does with frames
// that do not add up.
#include <gtest/gtest.h>

#include <poll.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "channel_fixture.h"

namespace {

using namespace pw::chan;

class ChannelTest : public chantest::RuntimeFolderTest {
protected:
    ChannelTest() : RuntimeFolderTest("pwchan") {}
};

using chantest::wait_next;

// A server on its own thread that answers every initiate naming it, until told to stop.
struct Server {
    Channel ch;
    std::atomic<bool> stop{false};
    std::thread th;
    std::string app, topic;
    void start() {
        th = std::thread([this] {
            while (!stop) {
                Message m;
                if (!wait_next(ch, m, 100)) continue;
                if (m.kind == kInitiate) ch.answer_initiate(m.peer, app, topic);
            }
        });
    }
    ~Server() {
        stop = true;
        if (th.joinable()) th.join();
    }
};

using chantest::raw_connect;

std::string name16(const std::string &s) { return std::string(1, char(s.size())) + '\0' + s; }

TEST_F(ChannelTest, RuntimeFolderIsPrivateAndOnlyOurs) {
    std::string dir = runtime_dir();
    EXPECT_EQ(dir, root_ + "/pagewise");
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A folder left too open is closed again.
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(runtime_dir(), dir);
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Another user's folder, or a file in its place, is refused.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        std::string error;
        EXPECT_EQ(runtime_dir(&error), "");
        EXPECT_NE(error.find("another user"), std::string::npos);
        ASSERT_EQ(chown(dir.c_str(), 0, 0), 0);
    }
    rmdir(dir.c_str());
    close(open(dir.c_str(), O_CREAT | O_WRONLY, 0600));
    EXPECT_EQ(runtime_dir(), "");
}

TEST_F(ChannelTest, SocketNamesFoldCaseAndCannotLeaveTheFolder) {
    EXPECT_EQ(socket_name("ZYR_TESSEL", "TF123"), "zyr_tessel.tf123");
    EXPECT_EQ(socket_name("ZYR_TESSEL", "tf123"), socket_name("zyr_tessel", "Tf123"));
    EXPECT_EQ(socket_name("ZYR_TESSEL", "../x y"), "zyr_tessel.%2E%2E%2Fx%20y");
}

TEST_F(ChannelTest, WholeConversationBetweenTwoChannels) {
    Server srv;
    srv.app = "ZYR_TESSEL";
    srv.topic = "TESS_URL";
    ASSERT_TRUE(srv.ch.listen("ZYR_TESSEL", "TESS_URL"));
    Channel client;
    ASSERT_TRUE(client.listen("ZYR_TESSEL", "TF1"));

    // The server's thread has not started: the initiate waits for its loop.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        srv.start();
    });
    std::vector<Answer> answers = client.initiate("ZYR_TESSEL", "tess_url");
    late.join();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].app, "ZYR_TESSEL");
    EXPECT_EQ(answers[0].topic, "TESS_URL");
    EXPECT_EQ(client.peer_pid(answers[0].peer), getpid());
    srv.stop = true;
    srv.th.join();

    const char block[] = "\x00\x20\x80\x00payload";
    ASSERT_TRUE(client.post_poke(answers[0].peer, block, sizeof block));
    Message m;
    ASSERT_TRUE(wait_next(srv.ch, m));
    ASSERT_EQ(m.kind, kPoke);
    EXPECT_EQ(std::string(m.data.begin(), m.data.end()), std::string(block, sizeof block));
    ASSERT_TRUE(srv.ch.post_ack(m.peer, 0x8000));
    ASSERT_TRUE(srv.ch.post_terminate(m.peer));
    EXPECT_FALSE(srv.ch.post_ack(m.peer, 0)) << "a terminated conversation is gone";

    ASSERT_TRUE(wait_next(client, m));
    EXPECT_EQ(m.kind, kAck);
    EXPECT_EQ(m.status, 0x8000);
    ASSERT_TRUE(wait_next(client, m));
    EXPECT_EQ(m.kind, kTerminate);
    EXPECT_EQ(m.peer, answers[0].peer);
    EXPECT_EQ(client.conversations(), 0u);
}

TEST_F(ChannelTest, BroadcastListsEveryAnsweringServerButItself) {
    Channel lone;
    ASSERT_TRUE(lone.listen("ZYR_TESSEL", "TF1"));
    EXPECT_TRUE(lone.initiate("ZYR_TESSEL", "").empty());

    Server a, b;
    a.app = b.app = "ZYR_TESSEL";
    a.topic = "TF2";
    b.topic = "TESSFORM";
    ASSERT_TRUE(a.ch.listen(a.app, a.topic));
    ASSERT_TRUE(b.ch.listen(b.app, b.topic));
    Channel other;  // another application's server is never asked
    ASSERT_TRUE(other.listen("OTHER_APP", "TF3"));
    a.start();
    b.start();
    std::vector<Answer> answers = lone.initiate("ZYR_TESSEL", "");
    ASSERT_EQ(answers.size(), 2u);
    std::set<std::string> topics = {answers[0].topic, answers[1].topic};
    EXPECT_EQ(topics, (std::set<std::string>{"TF2", "TESSFORM"}));
    for (auto &ans : answers) EXPECT_TRUE(lone.post_terminate(ans.peer));
    // A topic asks only its own server.
    answers = lone.initiate("ZYR_TESSEL", "tessform");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].topic, "TESSFORM");
}

TEST_F(ChannelTest, LiveNamesAreKeptAndLeftoversReplaced) {
    Channel first, second;
    ASSERT_TRUE(first.listen("ZYR_TESSEL", "TESS_URL"));
    std::string error;
    EXPECT_FALSE(second.listen("ZYR_TESSEL", "tess_url", &error));
    EXPECT_NE(error.find("in use"), std::string::npos);
    // A socket file whose server is gone is taken over.
    std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", "TF9");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    close(fd);
    EXPECT_TRUE(second.listen("ZYR_TESSEL", "TF9"));
    second.close();
    EXPECT_NE(access(path.c_str(), F_OK), 0) << "closing removes the socket";
}

TEST_F(ChannelTest, FramesThatDisagreeAreDroppedAndHugeOnesEndTheConversation) {
    Channel srv;
    ASSERT_TRUE(srv.listen("ZYR_TESSEL", "TESS_URL"));
    std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", "TESS_URL");
    int fd = raw_connect(path);
    ASSERT_GE(fd, 0);
    std::string good = name16("ZYR_TESSEL") + name16("X");
    std::string bad = std::string("\x40\x00", 2) + "ZYR";  // names 64 bytes, holds 3
    std::string out = chantest::raw_frame(0x3E0, bad, uint32_t(bad.size())) + chantest::raw_frame(0x3E1, "junk", 4) +
                      chantest::raw_frame(0x3E0, good, uint32_t(good.size()));
    ASSERT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
    Message m;
    ASSERT_TRUE(wait_next(srv, m));
    EXPECT_EQ(m.kind, kInitiate);
    EXPECT_EQ(m.app, "ZYR_TESSEL");
    EXPECT_EQ(m.topic, "X");
    // Not answered before the next look at the queue: the initiator hears a terminate.
    EXPECT_FALSE(srv.next(m));
    char buf[64];
    ssize_t n = read(fd, buf, sizeof buf);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(std::string(buf + 4, 2), std::string("\xE1\x03", 2));
    EXPECT_EQ(read(fd, buf, sizeof buf), 0);
    close(fd);

    fd = raw_connect(path);
    ASSERT_GE(fd, 0);
    out = chantest::raw_frame(0x3E7, "", uint32_t(kMaxBody + 1));
    ASSERT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
    ASSERT_TRUE(wait_next(srv, m));
    EXPECT_EQ(m.kind, kTerminate);
    EXPECT_EQ(srv.conversations(), 0u);
    EXPECT_EQ(read(fd, buf, sizeof buf), 0);
    close(fd);
}

TEST_F(ChannelTest, InitiatesArrivingWhileWeInitiateAreAnswered) {
    // Two channels on two threads ask each other at the same moment.
    Channel a, b;
    ASSERT_TRUE(a.listen("ZYR_TESSEL", "A"));
    ASSERT_TRUE(b.listen("ZYR_TESSEL", "B"));
    a.set_initiate_handler([&](const Message &m) { a.answer_initiate(m.peer, "ZYR_TESSEL", "A"); });
    b.set_initiate_handler([&](const Message &m) { b.answer_initiate(m.peer, "ZYR_TESSEL", "B"); });
    std::vector<Answer> from_a, from_b;
    uint64_t start = pw::tick_ms();
    std::thread ta([&] { from_a = a.initiate("ZYR_TESSEL", "B", 20000); });
    std::thread tb([&] { from_b = b.initiate("ZYR_TESSEL", "A", 20000); });
    ta.join();
    tb.join();
    ASSERT_EQ(from_a.size(), 1u);
    ASSERT_EQ(from_b.size(), 1u);
    EXPECT_LT(pw::tick_ms() - start, 15000u) << "neither waited out the other";
}

}  // namespace

namespace {

// A sender that sees the name must find the server listening: the name appears only
// once connections are taken, never between bind() and listen().
TEST_F(ChannelTest, TheNameAppearsOnlyWhenTheServerListens) {
    std::string dir = runtime_dir();
    ASSERT_FALSE(dir.empty());
    for (int round = 0; round < 40; ++round) {
        std::string topic = "LATE" + std::to_string(round);
        std::string path = dir + "/" + socket_name("ZYR_TESSEL", topic);
        std::atomic<int> refused{0}, connected{0};
        std::thread dialer([&] {
            uint64_t end = pw::tick_ms() + 5000;
            while (pw::tick_ms() < end && !connected && !refused) {
                struct sockaddr_un addr = {};
                addr.sun_family = AF_UNIX;
                std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
                int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) ++connected;
                else if (errno == ECONNREFUSED) ++refused;
                close(fd);
            }
        });
        Channel server;
        ASSERT_TRUE(server.listen("ZYR_TESSEL", topic));
        dialer.join();
        EXPECT_EQ(refused.load(), 0) << "round " << round;
        EXPECT_EQ(connected.load(), 1) << "round " << round;
        // No private name is left behind in the folder.
        server.close();
    }
    int left = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d)) left += e->d_name[0] != '.';
        closedir(d);
    }
    EXPECT_EQ(left, 0);
}

// A server that runs out of descriptors with connections waiting must not spin: it
// stops watching its listening socket, and takes the waiting connections once
// descriptors are free again.  Run in a second process, whose descriptor limit the
// test lowers, with this process dialling.
TEST_F(ChannelTest, RunningOutOfDescriptorsNeitherSpinsNorLosesTheWaitingPeers) {
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Channel server;
        if (!server.listen("ZYR_TESSEL", "FULL")) _exit(10);
        int highest = 0;
        if (DIR *d = opendir("/proc/self/fd")) {
            while (struct dirent *e = readdir(d)) highest = std::max(highest, std::atoi(e->d_name));
            closedir(d);
        }
        struct rlimit old, low;
        getrlimit(RLIMIT_NOFILE, &old);
        low = old;
        low.rlim_cur = rlim_t(highest) + 4;  // room for about two conversations
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(11);
        // Fill every free number below the limit, then give two back.
        std::vector<int> filler;
        for (int fd; (fd = dup(0)) >= 0;) filler.push_back(fd);
        if (filler.size() < 2) _exit(13);
        close(filler.back());
        filler.pop_back();
        close(filler.back());
        filler.pop_back();
        char byte = 'r';
        if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(12);
        struct rusage before, after;
        getrusage(RUSAGE_SELF, &before);
        const uint64_t end = pw::tick_ms() + 1000;
        while (pw::tick_ms() < end) {
            Message m;
            server.next(m);
            struct pollfd p = {server.descriptor(), POLLIN, 0};
            poll(&p, 1, 20);
        }
        getrusage(RUSAGE_SELF, &after);
        const long cpuMs = (after.ru_utime.tv_sec - before.ru_utime.tv_sec) * 1000 +
                           (after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1000 +
                           (after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1000 +
                           (after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1000;
        if (cpuMs > 500) _exit(20);
        if (server.conversations() == 0 || server.conversations() > 4) _exit(30 + int(std::min<size_t>(server.conversations(), 60)));
        // Descriptors come back: the waiting peers are taken within a few retries.
        for (int fd : filler) close(fd);
        setrlimit(RLIMIT_NOFILE, &old);
        const uint64_t later = pw::tick_ms() + 5000;
        while (pw::tick_ms() < later && server.conversations() < 30) {
            Message m;
            server.next(m);
            struct pollfd p = {server.descriptor(), POLLIN, 0};
            poll(&p, 1, 50);
        }
        _exit(server.conversations() >= 30 ? 0 : 22);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", "FULL");
    std::vector<int> dialled;
    for (int i = 0; i < 30; ++i) {
        int fd = raw_connect(path);
        if (fd >= 0) dialled.push_back(fd);
    }
    EXPECT_EQ(dialled.size(), 30u);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    int status = -1;
    const uint64_t end = pw::tick_ms() + 30000;
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && pw::tick_ms() < end) usleep(20000);
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the server never came back from next()";
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "20: it spun; 30 + n: it took n conversations; 22: it never recovered";
    }
    for (int fd : dialled) close(fd);
    close(ready[0]);
    close(go[1]);
}

}  // namespace

namespace {

// The way an owner's loop uses a channel: wait for the descriptor, then take messages
// until next() answers false.  Whatever came is handed out, each message once and in
// order, without a wait running out: a drain's last answer may leave a frame that came
// meanwhile for the next look, but then the descriptor says so.
class DrainingOwner {
public:
    explicit DrainingOwner(Channel &ch) : ch_(ch) {}
    // The next message, waiting on the descriptor only (at most ms in all).
    bool take(Message &m, int ms = 20000) {
        const uint64_t end = pw::tick_ms() + uint64_t(ms);
        for (;;) {
            if (ch_.next(m)) return true;
            const uint64_t now = pw::tick_ms();
            if (now >= end) return false;
            struct pollfd p = {ch_.descriptor(), POLLIN, 0};
            if (poll(&p, 1, int(end - now)) <= 0) return false;
        }
    }

private:
    Channel &ch_;
};

std::string dr_block(size_t size, unsigned seed) {
    std::string b(size, '\0');
    for (size_t i = 0; i < size; ++i) b[i] = char(seed + i * 13 + (i >> 10));
    return b;
}

// Writes all of bytes to a blocking socket (a large write waits for the reader).
bool dr_write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

TEST_F(ChannelTest, FramesBehindOneAnotherReachAnOwnerThatPollsAndDrains) {
    struct Case {
        const char *label;
        std::vector<size_t> pokes;  // sent with the terminate behind them in one write
    };
    const Case cases[] = {
        {"small pokes", {5, 64, 0, 200}},
        {"a large poke with a small one behind it", {size_t(1) << 20, 7}},
        {"large pokes back to back", {16384, (size_t(1) << 20) + 3, 16384, 3}},
    };
    Channel srv;
    ASSERT_TRUE(srv.listen("ZYR_TESSEL", "DRAIN"));
    const std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", "DRAIN");
    DrainingOwner owner(srv);
    unsigned seed = 1;
    for (const Case &c : cases) {
        int fd = raw_connect(path);
        ASSERT_GE(fd, 0) << c.label;
        const std::string names = name16("ZYR_TESSEL") + name16("DRAIN");
        ASSERT_TRUE(dr_write_all(fd, chantest::raw_frame(0x3E0, names, uint32_t(names.size())))) << c.label;
        Message m;
        ASSERT_TRUE(owner.take(m)) << c.label;
        ASSERT_EQ(m.kind, kInitiate) << c.label;
        ASSERT_TRUE(srv.answer_initiate(m.peer, "ZYR_TESSEL", "DRAIN")) << c.label;

        std::vector<std::string> sent;
        std::string out;
        for (size_t size : c.pokes) {
            sent.push_back(dr_block(size, seed++));
            out += chantest::raw_frame(0x3E7, sent.back(), uint32_t(size));
        }
        out += chantest::raw_frame(0x3E1, "", 0);
        bool written = false;
        std::thread writer([&] { written = dr_write_all(fd, out); });
        std::vector<std::string> got;
        bool ended = false;
        while (!ended && owner.take(m)) {
            if (m.kind == kPoke) got.emplace_back(m.data.begin(), m.data.end());
            ended = m.kind == kTerminate;
            if (m.kind == kPoke) srv.recycle(std::move(m.data));
        }
        writer.join();
        EXPECT_TRUE(written) << c.label;
        EXPECT_TRUE(ended) << c.label << ": the terminate never came out";
        ASSERT_EQ(got.size(), sent.size()) << c.label;
        for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(got[i] == sent[i]) << c.label << ": poke " << i;
        EXPECT_EQ(srv.conversations(), 0u) << c.label;
        close(fd);
    }
}

// A frame that comes after a drain's last look is not lost by the answer that ends the
// drain: the descriptor is readable for it, and the next call hands it out.
TEST_F(ChannelTest, AFrameThatComesWhileADrainEndsIsHandedOutAfterThePoll) {
    Channel srv;
    ASSERT_TRUE(srv.listen("ZYR_TESSEL", "LATE"));
    const std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", "LATE");
    int fd = raw_connect(path);
    ASSERT_GE(fd, 0);
    const std::string names = name16("ZYR_TESSEL") + name16("LATE");
    DrainingOwner owner(srv);
    ASSERT_TRUE(dr_write_all(fd, chantest::raw_frame(0x3E0, names, uint32_t(names.size()))));
    Message m;
    ASSERT_TRUE(owner.take(m));
    ASSERT_EQ(m.kind, kInitiate);
    ASSERT_TRUE(srv.answer_initiate(m.peer, "ZYR_TESSEL", "LATE"));
    // Sizes on both sides of the one from which a body is read in place, each small
    // enough for the connection to hold it whole before it is read.
    for (size_t size : {size_t(10), size_t(40000), size_t(0)}) {
        const std::string first = dr_block(24, unsigned(size)), second = dr_block(size, unsigned(size) + 1);
        ASSERT_TRUE(dr_write_all(fd, chantest::raw_frame(0x3E7, first, uint32_t(first.size()))));
        ASSERT_TRUE(owner.take(m));
        ASSERT_EQ(m.kind, kPoke);
        EXPECT_TRUE(std::string(m.data.begin(), m.data.end()) == first);
        // The drain has taken what its look found; the next frame comes now, before the
        // call that ends the drain.
        ASSERT_TRUE(dr_write_all(fd, chantest::raw_frame(0x3E7, second, uint32_t(second.size()))));
        if (!srv.next(m)) {
            struct pollfd p = {srv.descriptor(), POLLIN, 0};
            EXPECT_EQ(poll(&p, 1, 0), 1) << size << ": the drain ended and the descriptor fell";
            ASSERT_TRUE(owner.take(m)) << size;
        }
        ASSERT_EQ(m.kind, kPoke) << size;
        EXPECT_TRUE(std::string(m.data.begin(), m.data.end()) == second) << size;
        EXPECT_FALSE(srv.next(m)) << size;
    }
    close(fd);
}

// A raw client of the server at path whose initiate the owner has taken and answered;
// -1 when that failed.  *peer is the conversation's id on the server's side.
int dr_open(Channel &srv, DrainingOwner &owner, const std::string &path, const std::string &topic, PeerId *peer) {
    int fd = raw_connect(path);
    const std::string names = name16("ZYR_TESSEL") + name16(topic);
    Message m;
    if (fd < 0 || !dr_write_all(fd, chantest::raw_frame(0x3E0, names, uint32_t(names.size()))) || !owner.take(m) ||
        m.kind != kInitiate || !srv.answer_initiate(m.peer, "ZYR_TESSEL", topic)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *peer = m.peer;
    return fd;
}

// The owner reads the connection that spoke last without asking the poll set first;
// what it hands out is what the general way hands out: every poke of every connection
// once, in the order of its connection, whatever the sizes and however the writes of
// several connections interleave.
TEST_F(ChannelTest, ConnectionsSpeakingAtOnceAreHandedOutAlikeWithAndWithoutDirectReads) {
    const std::vector<std::vector<size_t>> series = {
        {5, 64, 0, 200, 64, 64, 7, 1000},
        {size_t(1) << 20, 7, 40000, 3, 16384},
        {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
    };
    std::vector<std::vector<std::vector<std::string>>> seen;  // per way, per connection, the pokes
    for (bool direct : {false, true}) {
        Channel srv;
        srv.set_direct_reads(direct);
        const std::string topic = direct ? "DIRECT" : "GENERAL";
        ASSERT_TRUE(srv.listen("ZYR_TESSEL", topic));
        const std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", topic);
        DrainingOwner owner(srv);
        std::vector<int> fds;
        std::vector<PeerId> peers;
        for (size_t i = 0; i < series.size(); ++i) {
            PeerId peer = 0;
            fds.push_back(dr_open(srv, owner, path, topic, &peer));
            ASSERT_GE(fds.back(), 0) << "connection " << i;
            peers.push_back(peer);
        }
        std::vector<std::thread> writers;
        std::vector<int> written(series.size(), 0);
        for (size_t i = 0; i < series.size(); ++i) {
            writers.emplace_back([&, i] {
                // One frame a write, so that the connections' frames interleave.
                bool ok = true;
                for (size_t k = 0; k < series[i].size(); ++k) {
                    const std::string b = dr_block(series[i][k], unsigned(i * 100 + k));
                    ok = ok && dr_write_all(fds[i], chantest::raw_frame(0x3E7, b, uint32_t(b.size())));
                }
                written[i] = ok && dr_write_all(fds[i], chantest::raw_frame(0x3E1, "", 0)) ? 1 : -1;
            });
        }
        std::vector<std::vector<std::string>> got(series.size());
        size_t ended = 0;
        Message m;
        while (ended < series.size() && owner.take(m)) {
            const size_t at = size_t(std::find(peers.begin(), peers.end(), m.peer) - peers.begin());
            ASSERT_LT(at, peers.size()) << "a message of no conversation";
            if (m.kind == kPoke) got[at].emplace_back(m.data.begin(), m.data.end());
            if (m.kind == kTerminate) ++ended;
            if (m.kind == kPoke) srv.recycle(std::move(m.data));
        }
        for (std::thread &w : writers) w.join();
        EXPECT_EQ(ended, series.size()) << (direct ? "direct" : "general");
        for (size_t i = 0; i < series.size(); ++i) {
            EXPECT_EQ(written[i], 1) << "connection " << i;
            ASSERT_EQ(got[i].size(), series[i].size()) << (direct ? "direct" : "general") << ", connection " << i;
            for (size_t k = 0; k < series[i].size(); ++k)
                EXPECT_TRUE(got[i][k] == dr_block(series[i][k], unsigned(i * 100 + k)))
                    << (direct ? "direct" : "general") << ", connection " << i << ", poke " << k;
            close(fds[i]);
        }
        seen.push_back(got);
    }
    EXPECT_TRUE(seen[0] == seen[1]);
}

// A connection that never stops speaking does not keep the owner from the others: a
// program that connects meanwhile has its initiate handed out before the talker ends.
// The talker is kept a few pokes ahead of the owner, so every look finds it with more to
// say; each poke is large enough to be read where its message keeps it, so a look takes
// only a few, and the talker says many more than the looks the owner may spend on it alone.
TEST_F(ChannelTest, AConnectionThatKeepsSpeakingDoesNotHoldBackTheOthers) {
    Channel srv;
    ASSERT_TRUE(srv.listen("ZYR_TESSEL", "FLOOD"));
    const std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", "FLOOD");
    DrainingOwner owner(srv);
    PeerId talker = 0;
    int fd = dr_open(srv, owner, path, "FLOOD", &talker);
    ASSERT_GE(fd, 0);
    const std::string one = chantest::raw_frame(0x3E7, dr_block(20000, 9), 20000);
    // The first poke makes the talker the connection that spoke last.
    ASSERT_TRUE(dr_write_all(fd, one));
    Message m;
    ASSERT_TRUE(owner.take(m));
    ASSERT_EQ(m.kind, kPoke);
    // Another program connects and asks while the talker goes on and on.
    int other = raw_connect(path);
    ASSERT_GE(other, 0);
    const std::string names = name16("ZYR_TESSEL") + name16("FLOOD");
    ASSERT_TRUE(dr_write_all(other, chantest::raw_frame(0x3E0, names, uint32_t(names.size()))));
    const size_t kPokes = 300, kAhead = 6;  // kAhead pokes fit the connection's buffer
    size_t written = 1, pokes = 1;
    bool asked = false, ended = false;
    while (!ended) {
        for (; written <= kPokes && written < pokes + kAhead; ++written) ASSERT_TRUE(dr_write_all(fd, one));
        if (written == kPokes + 1) {
            ASSERT_TRUE(dr_write_all(fd, chantest::raw_frame(0x3E1, "", 0)));
            ++written;
        }
        if (!owner.take(m)) break;
        if (m.kind == kPoke && m.peer == talker) ++pokes;
        if (m.kind == kPoke) srv.recycle(std::move(m.data));
        if (m.kind == kInitiate) {
            EXPECT_FALSE(asked);
            asked = true;
            EXPECT_LT(pokes, kPokes + 1) << "the other program waited for the talker's end";
        }
        ended = m.kind == kTerminate && m.peer == talker;
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(asked) << "the other program's initiate did not come out while the talker spoke";
    EXPECT_EQ(pokes, kPokes + 1);
    close(fd);
    close(other);
}

}  // namespace
