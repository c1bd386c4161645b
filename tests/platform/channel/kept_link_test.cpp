// Kept connections: a server with a standing answer, successive conversations over
// one connection, and what becomes of it when either end goes away, ends a
// conversation while the other still speaks, or speaks out of turn; and the runtime
// folder a channel holds once it has checked it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel_fixture.h"

namespace {

using namespace pw::chan;

class KeptLinkTest : public chantest::RuntimeFolderTest {
protected:
    KeptLinkTest() : RuntimeFolderTest("pwkept") {}
};

bool kl_next(Channel &c, Message &m, int ms = 10000) { return chantest::wait_next(c, m, ms, 20); }

size_t kl_open_descriptors() {
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (struct dirent *e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

std::vector<uint8_t> kl_block(size_t size, uint8_t seed) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 12));
    return b;
}

// A server with a standing answer on its own thread that keeps every poke, hands the
// room back, acknowledges it and ends the conversation, as the event code does.  With
// echo, it first pokes a block of its own back into the conversation.
struct KlServer {
    Channel ch;
    std::atomic<bool> stop{false};
    std::atomic<int> initiates{0};
    std::atomic<int> answered{0};  // pokes taken whose answer (if any) has gone out
    std::mutex lock;
    std::vector<std::vector<uint8_t>> pokes;
    std::vector<uint8_t> echo;
    bool end_each = true;
    std::thread th;

    bool start(const std::string &topic) {
        if (!ch.listen("ZYR_TESSEL", topic)) return false;
        ch.set_standing_answer("ZYR_TESSEL", topic);
        th = std::thread([this] {
            // Pokes answered in this loop pass: a connection whose initiator sends events
            // one behind the other holds their positive answers until next() finds
            // nothing, so only then have they gone out.
            int owed = 0;
            while (!stop) {
                Message m;
                if (!ch.next(m)) {
                    answered += owed;
                    owed = 0;
                    struct pollfd p = {ch.descriptor(), POLLIN, 0};
                    poll(&p, 1, 20);
                    continue;
                }
                if (m.kind == kInitiate) ++initiates;
                if (m.kind != kPoke) continue;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    pokes.push_back(m.data);
                }
                ch.recycle(std::move(m.data));
                if (!echo.empty()) ch.post_poke(m.peer, echo.data(), echo.size());
                if (end_each) {
                    if (pokes.size() % 2) {
                        ch.post_ack_and_terminate(m.peer, 0x8000);
                    } else {
                        ch.post_ack(m.peer, 0x8000);
                        ch.post_terminate(m.peer);
                    }
                }
                ++owed;
            }
        });
        return true;
    }
    std::vector<std::vector<uint8_t>> got() {
        std::lock_guard<std::mutex> hold(lock);
        return pokes;
    }
    void halt() {
        stop = true;
        if (th.joinable()) th.join();
    }
    ~KlServer() { halt(); }
};

// One event as the event code sends it: initiate, poke, then the acknowledgement and
// the terminate that end the conversation.  The conversation's peer id, or 0.
PeerId kl_send(Channel &c, const std::string &topic, const std::vector<uint8_t> &block) {
    std::vector<Answer> a = c.initiate("ZYR_TESSEL", topic, 10000);
    if (a.size() != 1 || !c.post_poke(a[0].peer, block.data(), block.size())) return 0;
    bool acked = false, ended = false;
    Message m;
    while (!ended && kl_next(c, m)) {
        if (m.peer != a[0].peer) continue;
        acked = acked || (m.kind == kAck && m.status == 0x8000);
        ended = m.kind == kTerminate;
    }
    return acked && ended ? a[0].peer : 0;
}

using chantest::raw_connect;

std::string kl_names(const std::string &app, const std::string &topic) {
    return std::string(1, char(app.size())) + '\0' + app + std::string(1, char(topic.size())) + '\0' + topic;
}

// Everything the peer sends until it closes (or 5 s pass).
std::string kl_drain(int fd) {
    std::string all;
    char buf[4096];
    for (uint64_t end = pw::tick_ms() + 5000; pw::tick_ms() < end;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        all.append(buf, size_t(n));
    }
    return all;
}

TEST_F(KeptLinkTest, SuccessiveEventsOfAnySizeTravelOverOneConnection) {
    KlServer srv;
    ASSERT_TRUE(srv.start("KEPT"));
    Channel client;
    ASSERT_TRUE(client.listen("ZYR_TESSEL", "CLIENT"));
    std::vector<std::vector<uint8_t>> sent = {kl_block(64, 1)};
    ASSERT_NE(kl_send(client, "kept", sent[0]), 0u);
    const size_t descriptors = kl_open_descriptors();
    // Without its name the server can only be reached over the connection kept.
    ASSERT_EQ(unlink((runtime_dir() + "/" + socket_name("ZYR_TESSEL", "KEPT")).c_str()), 0);

    // Sizes around the one from which a body is read where its message keeps it, and
    // large ones that shrink and grow the room handed back between them.
    const size_t sizes[] = {16383, 16384, 20000, 1u << 20, 100, (3u << 20) + 5, 70000, 1u << 20, 0, 6};
    std::vector<PeerId> peers;
    for (int round = 0; round < 3; ++round) {
        for (size_t size : sizes) {
            sent.push_back(kl_block(size, uint8_t(sent.size())));
            PeerId peer = kl_send(client, "KEPT", sent.back());
            ASSERT_NE(peer, 0u) << "event " << sent.size();
            for (PeerId p : peers) ASSERT_NE(p, peer) << "a conversation id is never used twice";
            peers.push_back(peer);
        }
    }
    EXPECT_EQ(kl_open_descriptors(), descriptors);
    EXPECT_EQ(client.conversations(), 0u);
    for (uint64_t end = pw::tick_ms() + 10000; srv.got().size() < sent.size() && pw::tick_ms() < end;) usleep(2000);
    std::vector<std::vector<uint8_t>> got = srv.got();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(got[i] == sent[i]) << "event " << i << " came changed";
    EXPECT_EQ(srv.initiates.load(), 0) << "the standing answer is given by the channel";
}

bool kl_answered(KlServer &srv, int count) {
    for (uint64_t end = pw::tick_ms() + 10000; srv.answered.load() < count && pw::tick_ms() < end;) usleep(1000);
    return srv.answered.load() >= count;
}

bool kl_readable(Channel &c) {
    struct pollfd p = {c.descriptor(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// What a sender is handed for its conversation peer up to the terminate that ends it:
// each message's kind and status.  The conversation is over afterwards.
std::vector<std::pair<uint32_t, uint16_t>> kl_answer(Channel &c, PeerId peer) {
    std::vector<std::pair<uint32_t, uint16_t>> seen;
    Message m;
    while (kl_next(c, m)) {
        EXPECT_EQ(m.peer, peer);
        seen.emplace_back(m.kind, m.status);
        if (m.kind == kTerminate) break;
    }
    EXPECT_EQ(c.conversations(), 0u);
    return seen;
}

// A poke after which its sender waits for nothing goes the way of any other: the
// server gets the same blocks, the sender the same acknowledgement and terminate for
// each conversation, over one kept connection.  Only the server's answer no longer
// makes the sender's descriptor readable.  Each size is sent both ways in turn, so
// the server's two ways of ending (one write, or two) meet both senders.
TEST_F(KeptLinkTest, AFinalPokeConversesLikeAnyPokeWithoutWakingItsSender) {
    KlServer srv;
    ASSERT_TRUE(srv.start("QUIET"));
    Channel general, quiet;
    const size_t sizes[] = {0, 64, 16383, 16384, 300000, 1u << 20, 64, 5};
    std::vector<std::vector<uint8_t>> sent;
    size_t descriptors = 0;
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        const std::vector<uint8_t> block = kl_block(sizes[i], uint8_t(i));
        std::vector<std::vector<std::pair<uint32_t, uint16_t>>> seen;
        for (bool final_poke : {false, true}) {
            Channel &c = final_poke ? quiet : general;
            std::vector<Answer> a = c.initiate("ZYR_TESSEL", "QUIET", 10000);
            ASSERT_EQ(a.size(), 1u);
            const int before = srv.answered.load();
            ASSERT_TRUE(final_poke ? c.post_final_poke(a[0].peer, block.data(), block.size())
                                   : c.post_poke(a[0].peer, block.data(), block.size()));
            sent.push_back(block);
            ASSERT_TRUE(kl_answered(srv, before + 1));
            EXPECT_EQ(kl_readable(c), !final_poke) << "size " << sizes[i] << (final_poke ? ", final" : ", general");
            seen.push_back(kl_answer(c, a[0].peer));
        }
        const std::vector<std::pair<uint32_t, uint16_t>> expected = {{kAck, 0x8000}, {kTerminate, 0}};
        EXPECT_EQ(seen[0], expected) << "size " << sizes[i];
        EXPECT_EQ(seen[1], seen[0]) << "size " << sizes[i];
        if (i == 0) descriptors = kl_open_descriptors();
    }
    EXPECT_EQ(kl_open_descriptors(), descriptors) << "each sender keeps its one connection";
    std::vector<std::vector<uint8_t>> got = srv.got();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(got[i] == sent[i]) << "poke " << i << " came changed";
}

// A poke over a connection that rests goes out without a look at the connection, its
// initiate in the same write: the server gets the blocks the general way (initiate, then
// a final poke) sends, in one part or in several, and the sender the same answer to
// each.  Without a connection that rests nothing is sent and the general way is left.
TEST_F(KeptLinkTest, APokeOverARestingConnectionArrivesAsTheGeneralWaysPokeDoes) {
    KlServer srv;
    ASSERT_TRUE(srv.start("RESTS"));
    Channel general, direct;
    const char none[] = "none";
    const struct iovec lone = {const_cast<char *>(none), sizeof none};
    bool failed = true;
    EXPECT_EQ(direct.poke_resting("ZYR_TESSEL", "RESTS", &lone, 1, &failed), 0u) << "no connection yet";
    EXPECT_FALSE(failed);
    ASSERT_NE(kl_send(direct, "RESTS", kl_block(3, 0)), 0u);
    EXPECT_EQ(direct.poke_resting("ZYR_TESSEL", "OTHER", &lone, 1, &failed), 0u) << "another server's name";
    EXPECT_FALSE(failed);
    size_t descriptors = 0;
    const size_t sizes[] = {0, 64, 16383, 16384, 300000, 1u << 20, 5};
    std::vector<std::vector<uint8_t>> sent = {kl_block(3, 0)};
    std::vector<PeerId> peers;
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        const std::vector<uint8_t> block = kl_block(sizes[i], uint8_t(i + 1));
        std::vector<std::vector<std::pair<uint32_t, uint16_t>>> seen;
        for (bool resting : {false, true}) {
            Channel &c = resting ? direct : general;
            const int before = srv.answered.load();
            PeerId peer = 0;
            if (resting) {
                // In up to three parts, as an event with its data block left out goes.
                const size_t a = block.size() / 3, b = block.size() - block.size() / 3;
                const struct iovec parts[3] = {{const_cast<uint8_t *>(block.data()), a},
                                               {const_cast<uint8_t *>(block.data()) + a, b - a},
                                               {const_cast<uint8_t *>(block.data()) + b, block.size() - b}};
                peer = c.poke_resting("ZYR_TESSEL", "rests", parts, 3, &failed);
                EXPECT_FALSE(failed);
                for (PeerId p : peers) EXPECT_NE(p, peer) << "a conversation id is never used twice";
                peers.push_back(peer);
            } else {
                std::vector<Answer> a = c.initiate("ZYR_TESSEL", "RESTS", 10000);
                ASSERT_EQ(a.size(), 1u);
                peer = a[0].peer;
                ASSERT_TRUE(c.post_final_poke(peer, block.data(), block.size()));
            }
            ASSERT_NE(peer, 0u) << "size " << sizes[i];
            sent.push_back(block);
            ASSERT_TRUE(kl_answered(srv, before + 1));
            EXPECT_FALSE(kl_readable(c)) << "size " << sizes[i];
            seen.push_back(kl_answer(c, peer));
        }
        const std::vector<std::pair<uint32_t, uint16_t>> expected = {{kAck, 0x8000}, {kTerminate, 0}};
        EXPECT_EQ(seen[0], expected) << "size " << sizes[i];
        EXPECT_EQ(seen[1], seen[0]) << "size " << sizes[i];
        if (i == 0) descriptors = kl_open_descriptors();
    }
    EXPECT_EQ(kl_open_descriptors(), descriptors) << "each sender keeps its one connection";
    EXPECT_EQ(srv.initiates.load(), 0) << "the standing answer is given by the channel";
    std::vector<std::vector<uint8_t>> got = srv.got();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(got[i] == sent[i]) << "poke " << i << " came changed";
}

// A server that went away while its connection rested is found by the poke's write
// before anything went out: the poke is left to the general way, nothing is kept and
// nothing reported, whether the end of the last conversation had been read or not;
// the server that comes next is reached the general way, then over its own connection.
TEST_F(KeptLinkTest, ADirectPokeToAServerThatWentAwayLeavesTheEventToTheGeneralWay) {
    const char one[] = "one";
    const struct iovec part = {const_cast<char *>(one), sizeof one};
    for (bool answer_read : {true, false}) {
        const char *label = answer_read ? "answer read" : "answer unread";
        Channel client;
        {
            KlServer first;
            ASSERT_TRUE(first.start("AWAY")) << label;
            if (answer_read) {
                ASSERT_NE(kl_send(client, "AWAY", kl_block(10, 1)), 0u) << label;
            } else {
                std::vector<Answer> a = client.initiate("ZYR_TESSEL", "AWAY", 10000);
                ASSERT_EQ(a.size(), 1u) << label;
                ASSERT_TRUE(client.post_final_poke(a[0].peer, one, sizeof one)) << label;
                ASSERT_TRUE(kl_answered(first, 1)) << label;
            }
            first.halt();
            first.ch.close();
        }
        bool failed = true;
        EXPECT_EQ(client.poke_resting("ZYR_TESSEL", "AWAY", &part, 1, &failed), 0u) << label;
        EXPECT_FALSE(failed) << label;
        EXPECT_EQ(client.conversations(), 0u) << label;
        Message m;
        while (client.next(m)) EXPECT_NE(m.kind, kPoke) << label;
        EXPECT_TRUE(client.initiate("ZYR_TESSEL", "AWAY", 10000).empty()) << label << ": nobody serves the name";

        KlServer second;
        ASSERT_TRUE(second.start("AWAY")) << label;
        EXPECT_EQ(client.poke_resting("ZYR_TESSEL", "AWAY", &part, 1, &failed), 0u) << label;
        ASSERT_NE(kl_send(client, "AWAY", kl_block(20, 2)), 0u) << label;
        EXPECT_NE(client.poke_resting("ZYR_TESSEL", "AWAY", &part, 1, &failed), 0u) << label;
        EXPECT_FALSE(failed) << label;
        ASSERT_TRUE(kl_answered(second, 2)) << label;
        const std::vector<std::vector<uint8_t>> got = second.got();
        ASSERT_EQ(got.size(), 2u) << label;
        EXPECT_TRUE(got[0] == kl_block(20, 2)) << label;
        EXPECT_EQ(std::string(got[1].begin(), got[1].end()), std::string(one, sizeof one)) << label;
    }
}

// A sender that keeps order waits for the answer to its last final poke before its next
// conversation with the same server of the old kind (one that takes no event behind an
// unanswered one), but not for ever: a server that takes pokes and never answers them
// is waited for once, and the next poke goes over another connection and arrives (the
// general way's initiate does not wait again).  Pokes that reach the sender while it
// waits are answered by its poke handler and handed out.
TEST_F(KeptLinkTest, ASenderWaitsForItsLastAnswerOnlyAWhile) {
    KlServer silent;
    silent.end_each = false;
    ASSERT_TRUE(silent.start("SILENT"));
    ASSERT_TRUE(chantest::serve_first_name_only("ZYR_TESSEL", "SILENT"));
    Channel client;
    ASSERT_TRUE(client.listen("ZYR_TESSEL", "WAITER"));
    client.set_standing_answer("ZYR_TESSEL", "WAITER");
    int handled = 0;
    client.set_poke_handler([&](Message &m) {
        ++handled;
        EXPECT_TRUE(client.post_ack_and_terminate(m.peer, 0x8000));
        m.answered = true;
    });
    std::vector<Answer> a = client.initiate("ZYR_TESSEL", "SILENT", 10000);
    ASSERT_EQ(a.size(), 1u);
    const std::vector<uint8_t> first = kl_block(64, 1), second = kl_block(100, 2), third = kl_block(30, 3);
    ASSERT_TRUE(client.post_final_poke(a[0].peer, first.data(), first.size()));
    ASSERT_TRUE(kl_answered(silent, 1));
    // A program that sends to the waiting sender meanwhile (it finds the sender, which
    // answers its initiate, only while the sender waits) is answered during the wait.
    std::vector<std::pair<uint32_t, uint16_t>> answer;
    std::thread other_program([&] {
        Channel other;
        std::vector<Answer> to_client = other.initiate("ZYR_TESSEL", "WAITER", 10000);
        if (to_client.size() != 1 || !other.post_poke(to_client[0].peer, third.data(), third.size())) return;
        Message m;
        while (kl_next(other, m)) {
            if (m.peer != to_client[0].peer) continue;
            answer.emplace_back(m.kind, m.status);
            if (m.kind == kTerminate) break;
        }
    });
    const struct iovec part = {const_cast<uint8_t *>(second.data()), second.size()};
    bool failed = true;
    EXPECT_EQ(client.poke_resting("ZYR_TESSEL", "SILENT", &part, 1, &failed), 0u) << "the connection never rested";
    EXPECT_FALSE(failed);
    other_program.join();
    std::vector<Answer> b = client.initiate("ZYR_TESSEL", "SILENT", 10000);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_TRUE(client.post_final_poke(b[0].peer, second.data(), second.size()));
    ASSERT_TRUE(kl_answered(silent, 2));
    const std::vector<std::vector<uint8_t>> got = silent.got();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0] == first);
    EXPECT_TRUE(got[1] == second);

    // The poke that came during the wait was answered there, and is handed out once.
    EXPECT_EQ(handled, 1);
    const std::vector<std::pair<uint32_t, uint16_t>> expected = {{kAck, 0x8000}, {kTerminate, 0}};
    EXPECT_EQ(answer, expected);
    int pokes = 0;
    Message m;
    while (client.next(m)) {
        if (m.kind != kPoke) continue;
        ++pokes;
        EXPECT_TRUE(m.answered);
        EXPECT_TRUE(m.data == third);
    }
    EXPECT_EQ(pokes, 1);
}

// The answer to a final poke waits for the sender's next look: next() hands it out
// though the descriptor never rose for it; left unread, the next initiate to the same
// server takes it and goes over the same connection; and a server that goes away
// still wakes the sender, whose next event finds the new server.
TEST_F(KeptLinkTest, TheAnswerToAFinalPokeIsTakenAtTheNextLookAndAHangUpStillWakes) {
    KlServer srv;
    ASSERT_TRUE(srv.start("LATER"));
    Channel client;
    const char one[] = "one";
    std::vector<Answer> a = client.initiate("ZYR_TESSEL", "LATER", 10000);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_TRUE(client.post_final_poke(a[0].peer, one, sizeof one));
    ASSERT_TRUE(kl_answered(srv, 1));
    ASSERT_FALSE(kl_readable(client));
    Message m;
    ASSERT_TRUE(client.next(m));
    EXPECT_EQ(m.kind, kAck);
    EXPECT_EQ(m.peer, a[0].peer);
    ASSERT_TRUE(client.next(m));
    EXPECT_EQ(m.kind, kTerminate);
    EXPECT_FALSE(client.next(m));

    // Unread, the end of a conversation is taken by the next initiate to that server.
    const size_t descriptors = kl_open_descriptors();
    for (int round = 2; round < 5; ++round) {
        std::vector<Answer> next = client.initiate("ZYR_TESSEL", "LATER", 10000);
        ASSERT_EQ(next.size(), 1u);
        ASSERT_TRUE(client.post_final_poke(next[0].peer, one, sizeof one));
        ASSERT_TRUE(kl_answered(srv, round));
    }
    EXPECT_EQ(kl_open_descriptors(), descriptors) << "every event went over the kept connection";
    EXPECT_EQ(srv.got().size(), 4u);

    // The server goes away: the hang-up wakes the sender, which lets the connection go.
    srv.halt();
    srv.ch.close();
    struct pollfd p = {client.descriptor(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1);
    while (client.next(m)) {
    }
    EXPECT_EQ(client.conversations(), 0u);
    EXPECT_LT(kl_open_descriptors(), descriptors);
    KlServer again;
    ASSERT_TRUE(again.start("LATER"));
    std::vector<Answer> fresh = client.initiate("ZYR_TESSEL", "LATER", 10000);
    ASSERT_EQ(fresh.size(), 1u);
    ASSERT_TRUE(client.post_final_poke(fresh[0].peer, one, sizeof one));
    ASSERT_TRUE(kl_answered(again, 1));
}

TEST_F(KeptLinkTest, AKeptConnectionWhoseServerWentAwayIsDialledAfresh) {
    Channel client;
    {
        KlServer first;
        ASSERT_TRUE(first.start("GONE"));
        ASSERT_NE(kl_send(client, "GONE", kl_block(10, 1)), 0u);
        first.halt();
    }
    // Nobody serves the name now: no answer, no wait, and nothing kept.
    uint64_t t0 = pw::tick_ms();
    EXPECT_TRUE(client.initiate("ZYR_TESSEL", "GONE", 10000).empty());
    EXPECT_LT(pw::tick_ms() - t0, 5000u);
    EXPECT_EQ(client.conversations(), 0u);

    // A new server under the name gets the next event, and the one after it.
    KlServer second;
    ASSERT_TRUE(second.start("GONE"));
    ASSERT_NE(kl_send(client, "GONE", kl_block(20, 2)), 0u);
    ASSERT_NE(kl_send(client, "GONE", kl_block(30, 3)), 0u);
    for (uint64_t end = pw::tick_ms() + 10000; second.got().size() < 2 && pw::tick_ms() < end;) usleep(2000);
    ASSERT_EQ(second.got().size(), 2u);
    EXPECT_TRUE(second.got()[0] == kl_block(20, 2));
}

TEST_F(KeptLinkTest, AnInitiatorThatEndsFirstNeverTakesTheOldConversationsFrames) {
    KlServer srv;
    srv.echo = {'l', 'a', 't', 'e'};  // sent into the conversation the client is ending
    srv.end_each = false;
    ASSERT_TRUE(srv.start("CROSS"));
    Channel client;
    const char one[] = "one";
    for (int round = 0; round < 5; ++round) {
        std::vector<Answer> a = client.initiate("ZYR_TESSEL", "CROSS", 10000);
        ASSERT_EQ(a.size(), 1u);
        ASSERT_TRUE(client.post_poke(a[0].peer, one, sizeof one));
        // The server's poke is on its way before our terminate leaves: it has answered ours.
        for (uint64_t end = pw::tick_ms() + 10000; srv.answered.load() <= round && pw::tick_ms() < end;) usleep(1000);
        ASSERT_EQ(srv.answered.load(), round + 1);
        ASSERT_TRUE(client.post_terminate(a[0].peer));
        EXPECT_FALSE(client.post_poke(a[0].peer, one, sizeof one)) << "the conversation ended here";
        // The server's poke crosses our terminate: it belongs to nothing now.
        Message m;
        while (kl_next(client, m, 200)) EXPECT_NE(m.kind, kPoke) << "round " << round;
    }
    for (uint64_t end = pw::tick_ms() + 10000; srv.got().size() < 5 && pw::tick_ms() < end;) usleep(2000);
    EXPECT_EQ(srv.got().size(), 5u);
}

TEST_F(KeptLinkTest, APeerThatClosesMidFrameEndsTheConversationWithoutAPoke) {
    Channel srv;
    ASSERT_TRUE(srv.listen("ZYR_TESSEL", "MID"));
    srv.set_standing_answer("ZYR_TESSEL", "MID");
    const std::string path = runtime_dir() + "/" + socket_name("ZYR_TESSEL", "MID");
    struct Case {
        uint16_t initiate;    // plain, or taking the standing answer
        size_t announced;     // the poke's length
        size_t sent;          // the bytes of it that come before the close
    } cases[] = {{0x3E0, 1u << 20, 300000}, {0x83E0, 1u << 20, 1000}, {0x3E0, 100, 50}, {0x83E0, 70000, 0}};
    for (const Case &c : cases) {
        int fd = raw_connect(path);
        ASSERT_GE(fd, 0);
        std::string out = chantest::raw_frame(c.initiate, kl_names("ZYR_TESSEL", "MID"), 2 + 10 + 2 + 3) +
                          chantest::raw_frame(0x3E7, std::string(c.sent, 'p'), c.announced);
        std::thread writer([&] {
            ssize_t n = write(fd, out.data(), out.size());
            (void)n;
            shutdown(fd, SHUT_WR);
        });
        std::vector<uint32_t> kinds;
        Message m;
        while (kl_next(srv, m, 1000)) kinds.push_back(m.kind);
        writer.join();
        close(fd);
        EXPECT_EQ(kinds, std::vector<uint32_t>{kTerminate}) << "initiate " << c.initiate << ", " << c.sent << " sent";
        EXPECT_EQ(srv.conversations(), 0u);
    }
}

TEST_F(KeptLinkTest, APokeThatCannotBeSentEndsItsConversation) {
    Channel client;
    KlServer srv;
    ASSERT_TRUE(srv.start("SHUT"));
    ASSERT_NE(kl_send(client, "SHUT", kl_block(10, 1)), 0u);
    for (size_t size : {size_t(10), size_t(1) << 20}) {
        std::vector<Answer> a = client.initiate("ZYR_TESSEL", "SHUT", 10000);
        ASSERT_EQ(a.size(), 1u);
        srv.halt();
        srv.ch.close();
        std::vector<uint8_t> block = kl_block(size, 2);
        EXPECT_FALSE(client.post_poke(a[0].peer, block.data(), block.size()));
        Message m;
        ASSERT_TRUE(kl_next(client, m, 2000));
        EXPECT_EQ(m.kind, kTerminate);
        EXPECT_EQ(m.peer, a[0].peer);
        EXPECT_EQ(client.conversations(), 0u);
        EXPECT_FALSE(client.post_terminate(a[0].peer));
        srv.stop = false;
        ASSERT_TRUE(srv.start("SHUT"));
    }
}

// A program that knows nothing of kept connections reads a standing answer as any
// acknowledgement, and its conversation ends as it always did.
TEST_F(KeptLinkTest, APeerThatKeepsNothingConversesAsBefore) {
    KlServer srv;
    ASSERT_TRUE(srv.start("OLD"));
    for (int round = 0; round < 2; ++round) {
        int fd = raw_connect(runtime_dir() + "/" + socket_name("ZYR_TESSEL", "OLD"));
        ASSERT_GE(fd, 0);
        std::string names = kl_names("ZYR_TESSEL", "old");
        std::string out = chantest::raw_frame(0x3E0, names, names.size());
        ASSERT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
        std::string ack;
        char buf[256];
        while (ack.size() < 6 + 2 + 12 + 5) {
            ssize_t n = read(fd, buf, sizeof buf);
            ASSERT_GT(n, 0);
            ack.append(buf, size_t(n));
        }
        std::string body = ack.substr(6 + 2);
        EXPECT_EQ(ack.substr(0, 6), chantest::raw_frame(0x3E4, "", 2 + 12 + 5)) << "an acknowledgement like any other";
        EXPECT_EQ(body, kl_names("ZYR_TESSEL", "OLD"));
        out = chantest::raw_frame(0x3E7, "block", 5);
        ASSERT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
        std::string end = chantest::raw_frame(0x3E4, std::string("\0\x80", 2) + kl_names("", ""), 6) + chantest::raw_frame(0x3E1, "", 0);
        std::string got;
        while (got.size() < end.size()) {
            ssize_t n = read(fd, buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, size_t(n));
        }
        EXPECT_EQ(got, end);
        close(fd);
    }
    for (uint64_t stop = pw::tick_ms() + 10000; srv.got().size() < 2 && pw::tick_ms() < stop;) usleep(2000);
    EXPECT_EQ(srv.got().size(), 2u);
}

TEST_F(KeptLinkTest, AnInitiateThatTakesAnAnswerNotGivenIsRefused) {
    Channel plain, other;
    ASSERT_TRUE(plain.listen("ZYR_TESSEL", "PLAIN"));
    ASSERT_TRUE(other.listen("ZYR_TESSEL", "OTHER"));
    other.set_standing_answer("ZYR_TESSEL", "OTHER");
    struct Case {
        Channel *server;
        const char *name;
        const char *topic;
    } cases[] = {{&plain, "PLAIN", "PLAIN"}, {&other, "OTHER", "ELSE"}, {&other, "OTHER", "OTHERS"}};
    for (const Case &c : cases) {
        int fd = raw_connect(runtime_dir() + "/" + socket_name("ZYR_TESSEL", c.name));
        ASSERT_GE(fd, 0);
        std::string names = kl_names("ZYR_TESSEL", c.topic);
        std::string out = chantest::raw_frame(0x83E0, names, names.size()) + chantest::raw_frame(0x3E7, "block", 5);
        ASSERT_EQ(write(fd, out.data(), out.size()), ssize_t(out.size()));
        std::thread reader([&] {
            Message m;
            while (kl_next(*c.server, m, 1000)) ADD_FAILURE() << "message " << m.kind << " from " << c.topic;
        });
        EXPECT_EQ(kl_drain(fd), chantest::raw_frame(0x3E1, "", 0)) << c.topic << ": a terminate, then the end";
        reader.join();
        close(fd);
    }
}

TEST_F(KeptLinkTest, AFolderPutInPlaceOfTheCheckedOneIsNeverUsed) {
    Channel client;
    ASSERT_TRUE(client.listen("ZYR_TESSEL", "CLIENT"));
    const std::string dir = runtime_dir();
    // The checked folder is moved away and a link to a folder with a socket of the
    // same name as a server takes its place.
    ASSERT_EQ(rename(dir.c_str(), (root_ + "/held").c_str()), 0);
    const std::string elsewhere = root_ + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    const std::string decoy = elsewhere + "/" + socket_name("ZYR_TESSEL", "DECOY");
    std::strncpy(a.sun_path, decoy.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    EXPECT_TRUE(client.initiate("ZYR_TESSEL", "DECOY", 300).empty());
    EXPECT_TRUE(client.initiate("ZYR_TESSEL", "", 300).empty());
    EXPECT_LT(accept(fd, nullptr, nullptr), 0) << "the decoy was dialled";
    close(fd);
    // The channel's own socket stayed where it was checked.
    EXPECT_EQ(access((root_ + "/held/" + socket_name("ZYR_TESSEL", "CLIENT")).c_str(), F_OK), 0);
}

TEST_F(KeptLinkTest, AFolderRemovedAndMadeAgainIsCheckedAndUsed) {
    Channel client;
    EXPECT_TRUE(client.initiate("ZYR_TESSEL", "BACK", 200).empty());  // checks and holds the folder
    ASSERT_EQ(rmdir(runtime_dir().c_str()), 0);
    KlServer srv;  // makes the folder again
    ASSERT_TRUE(srv.start("BACK"));
    EXPECT_NE(kl_send(client, "BACK", kl_block(8, 9)), 0u);
}

}  // namespace
