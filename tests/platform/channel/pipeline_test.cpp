// Connections made through a server's second name, over which an initiator sends its
// next event before the last one is answered and the server holds positive answers
// until its loop pass ends; and the peers of the old kind, which never meet either.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../../support/pws_counting_new.h"
#include "channel_fixture.h"
#include "tessutil/cp_mem_hook.h"

namespace {

using namespace pw::chan;
using chantest::raw_frame;
using chantest::raw_listen;

class PipelineTest : public chantest::RuntimeFolderTest {
protected:
    PipelineTest() : RuntimeFolderTest("pwpipe") {}
    void TearDown() override {
        for (int fd : fds_) close(fd);
        RuntimeFolderTest::TearDown();
    }
    std::string path(const std::string &name) { return runtime_dir() + "/" + name; }
    int keep(int fd) {
        if (fd >= 0) fds_.push_back(fd);
        return fd;
    }
    // server serves topic with a standing answer; a plain connection to its socket name
    // (the second one when second), -1 when either fails.
    int serve_and_dial(Channel &server, const std::string &topic, bool second);
    std::vector<int> fds_;
};

const std::string kApp = "ZYR_TESSEL";
using chantest::kStands;
using chantest::kTakesStanding;

std::string names(const std::string &app, const std::string &topic) {
    return std::string(1, char(app.size())) + '\0' + app + std::string(1, char(topic.size())) + '\0' + topic;
}
std::string frame(uint16_t kind, const std::string &body) { return raw_frame(kind, body, uint32_t(body.size())); }
std::string status(uint16_t s) { return std::string(1, char(s & 0xFF)) + char(s >> 8); }
// An acknowledgement with status (no names) and the terminate behind it, as they travel.
std::string answer(uint16_t s) { return frame(kAck, status(s) + names("", "")) + frame(kTerminate, ""); }

bool send_all(int fd, const std::string &bytes) { return write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }

// The bytes that wait on fd now, without waiting for more.
std::string waiting(int fd) {
    std::string all;
    char buf[4096];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0) return all;
        all.append(buf, size_t(n));
    }
}

// Exactly size bytes from fd, waiting (at most 10 s) for them.
std::string take(int fd, size_t size) {
    std::string all;
    char buf[4096];
    for (uint64_t end = pw::tick_ms() + 10000; all.size() < size && pw::tick_ms() < end;) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = recv(fd, buf, std::min(sizeof buf, size - all.size()), 0);
        if (n <= 0) break;
        all.append(buf, size_t(n));
    }
    return all;
}

// The pokes a server is handed, each with its conversation.
std::vector<Message> pokes(Channel &server, size_t count) {
    std::vector<Message> got;
    Message m;
    while (got.size() < count && chantest::wait_next(server, m, 10000, 20))
        if (m.kind == kPoke) got.push_back(m);
    return got;
}

int PipelineTest::serve_and_dial(Channel &server, const std::string &topic, bool second) {
    if (!server.listen(kApp, topic)) return -1;
    server.set_standing_answer(kApp, topic);
    return keep(chantest::raw_connect(path(second ? pipe_name(kApp, topic) : socket_name(kApp, topic))));
}

// The standing answer to an initiate for topic.
std::string standing(const std::string &topic) { return frame(kAck, status(kStands) + names(kApp, topic)); }

// A server answers the conversations of a pipelined connection in the order they
// opened, whatever order its owner answers them in; positive answers wait for the end
// of the owner's loop pass (next() answering false) and then go in one write, a
// negative one goes at once behind them; the frames are those of any other connection.
TEST_F(PipelineTest, AServerHoldsPositiveAnswersInOrderUntilItsLoopPassEnds) {
    Channel server;
    int fd = serve_and_dial(server, "HOLD", true);
    ASSERT_GE(fd, 0);
    // Three events, the second and third behind the first, before anything is answered.
    ASSERT_TRUE(send_all(fd, frame(kInitiate, names(kApp, "HOLD")) + frame(kPoke, "one") +
                                 frame(kTakesStanding, names(kApp, "HOLD")) + frame(kPoke, "two") +
                                 frame(kTakesStanding, names(kApp, "HOLD")) + frame(kPoke, "three")));
    std::vector<Message> got = pokes(server, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(std::string(got[0].data.begin(), got[0].data.end()), "one");
    EXPECT_EQ(std::string(got[2].data.begin(), got[2].data.end()), "three");
    EXPECT_NE(got[0].peer, got[1].peer);
    EXPECT_NE(got[1].peer, got[2].peer);
    EXPECT_EQ(take(fd, standing("HOLD").size()), standing("HOLD")) << "the initiate is answered at once";

    EXPECT_TRUE(server.post_ack_and_terminate(got[1].peer, kAckPositive));
    EXPECT_TRUE(server.post_ack_and_terminate(got[0].peer, kAckPositive));
    EXPECT_EQ(waiting(fd), "") << "positive answers wait for the loop pass to end";
    EXPECT_EQ(server.peer_pid(got[0].peer), getpid()) << "an answered conversation's program stays known";
    Message m;
    EXPECT_FALSE(server.next(m));
    EXPECT_EQ(take(fd, 2 * answer(kAckPositive).size()), answer(kAckPositive) + answer(kAckPositive));

    EXPECT_TRUE(server.post_ack_and_terminate(got[2].peer, 0));
    EXPECT_EQ(take(fd, answer(0).size()), answer(0)) << "a negative answer is never held";
    EXPECT_EQ(server.conversations(), 0u);
}

// Answers held when the server closes go out before the connection ends; so do those
// held behind a conversation the owner never answered, which ends with the connection.
TEST_F(PipelineTest, AServerThatClosesSendsTheAnswersItHeld) {
    Channel server;
    int fd = serve_and_dial(server, "CLOSING", true);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, frame(kInitiate, names(kApp, "CLOSING")) + frame(kPoke, "a") +
                                 frame(kTakesStanding, names(kApp, "CLOSING")) + frame(kPoke, "b")));
    std::vector<Message> got = pokes(server, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(server.post_ack_and_terminate(got[0].peer, kAckPositive));
    server.close();
    const std::string expected = standing("CLOSING") + answer(kAckPositive);
    EXPECT_EQ(take(fd, expected.size() + 1), expected) << "the held answer, then the end of the connection";
}

// A raw server on a pipelined name: answers the initiate with a standing answer and
// hands the connection over.
int serve_once(int listener, const std::string &topic) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return -1;
    const std::string ask = frame(kInitiate, names(kApp, topic));
    if (take(fd, ask.size()) != ask || !send_all(fd, standing(topic))) {
        close(fd);
        return -1;
    }
    return fd;
}

// An initiator sends its next events over the connection of a server that serves the
// second name before the first is answered, each behind the last; the answers that
// come later are handed out one by one, each to its own conversation and in order,
// positive and negative alike.  A server of the old kind (the first name only) never
// gets an event behind an unanswered one.
TEST_F(PipelineTest, AnInitiatorSendsBehindUnansweredEventsOnlyWhereTheServerTakesThem) {
    struct Case {
        bool second_name;
        const char *topic;
    } cases[] = {{true, "PIPED"}, {false, "OLDKIND"}};
    for (const Case &c : cases) {
        const std::string label = c.topic;
        ASSERT_NE(runtime_dir(), "");
        int listener = keep(raw_listen(path(c.second_name ? pipe_name(kApp, c.topic) : socket_name(kApp, c.topic))));
        ASSERT_GE(listener, 0) << label;
        if (c.second_name) {
            ASSERT_GE(keep(raw_listen(path(socket_name(kApp, c.topic)))), 0) << label;
        }
        Channel client;
        int server = -1;
        std::thread answering([&] { server = serve_once(listener, c.topic); });
        std::vector<Answer> a = client.initiate(kApp, c.topic, 10000);
        answering.join();
        keep(server);
        ASSERT_EQ(a.size(), 1u) << label;
        ASSERT_GE(server, 0) << label;
        ASSERT_TRUE(client.post_final_poke(a[0].peer, "1", 1)) << label;
        std::vector<PeerId> convs = {a[0].peer};
        std::string expected = frame(kPoke, "1");
        for (const char *block : {"2", "3"}) {
            struct iovec part = {const_cast<char *>(block), 1};
            bool failed = true;
            const PeerId conv = client.poke_resting(kApp, c.topic, &part, 1, &failed);
            EXPECT_FALSE(failed) << label;
            EXPECT_EQ(conv != 0, c.second_name) << label << " event " << block;
            if (!conv) continue;
            convs.push_back(conv);
            expected += frame(kTakesStanding, names(kApp, c.topic)) + frame(kPoke, block);
        }
        EXPECT_EQ(take(server, expected.size()), expected) << label;
        EXPECT_EQ(waiting(server), "") << label;
        // The answers, the last one negative, written at once.
        std::string answers;
        for (size_t i = 0; i < convs.size(); ++i) answers += answer(i + 1 < convs.size() ? kAckPositive : 0);
        ASSERT_TRUE(send_all(server, answers)) << label;
        std::vector<std::tuple<uint32_t, PeerId, uint16_t>> seen, want;
        for (size_t i = 0; i < convs.size(); ++i) {
            want.emplace_back(kAck, convs[i], i + 1 < convs.size() ? kAckPositive : 0);
            want.emplace_back(kTerminate, convs[i], 0);
        }
        Message m;
        while (seen.size() < want.size() && chantest::wait_next(client, m, 10000, 20))
            seen.emplace_back(m.kind, m.peer, m.kind == kAck ? m.status : 0);
        EXPECT_EQ(seen, want) << label;
        EXPECT_EQ(client.conversations(), 0u) << label;
    }
}

// A server of the new kind answers an initiator of the old kind, which dials the first
// name, at once, as it always did.
TEST_F(PipelineTest, AnInitiatorOfTheOldKindIsAnsweredAtOnce) {
    Channel server;
    int fd = serve_and_dial(server, "FIRST", false);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, frame(kInitiate, names(kApp, "FIRST")) + frame(kPoke, "old")));
    std::vector<Message> got = pokes(server, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(server.post_ack_and_terminate(got[0].peer, kAckPositive));
    const std::string expected = standing("FIRST") + answer(kAckPositive);
    EXPECT_EQ(take(fd, expected.size()), expected);
}

// Memory that fails under a server's answers leaves the conversations as they were: the
// owner's call fails whole and made again gives the same answers, in the same order.
TEST_F(PipelineTest, AnAnswerThatFailsForMemoryCanBeGivenAgain) {
    bool failed = true;
    for (uint32_t n = 1; failed && n < 200; ++n) {
        const std::string topic = "WALK" + std::to_string(n);
        Channel server;
        int fd = serve_and_dial(server, topic, true);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(send_all(fd, frame(kInitiate, names(kApp, topic)) + frame(kPoke, "a") +
                                     frame(kTakesStanding, names(kApp, topic)) + frame(kPoke, "b")));
        std::vector<Message> got = pokes(server, 2);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(take(fd, standing(topic).size()), standing(topic));
        int throws = 0;
        auto answer_once = [&](PeerId peer) {
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    return server.post_ack_and_terminate(peer, kAckPositive);
                } catch (const std::bad_alloc &) {
                    ++throws;
                }
            }
            return false;
        };
        cp_mem_fail_nth(n);
        EXPECT_TRUE(answer_once(got[1].peer)) << "allocation " << n;
        EXPECT_TRUE(answer_once(got[0].peer)) << "allocation " << n;
        failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        EXPECT_EQ(throws, failed ? 1 : 0) << "allocation " << n;
        Message m;
        EXPECT_FALSE(server.next(m));
        EXPECT_EQ(take(fd, 2 * answer(kAckPositive).size()), answer(kAckPositive) + answer(kAckPositive))
            << "allocation " << n;
        EXPECT_EQ(waiting(fd), "") << "allocation " << n;
        close(fd);
        fds_.pop_back();
    }
    EXPECT_FALSE(failed) << "the walk never ended";
}

// The frames of a conversation the server opens towards its initiator over the
// initiator's own connection, and an initiator's offer of the name it serves.
uint16_t back(uint16_t kind) { return uint16_t(kind | kReverseBit); }
std::string offer_of(const std::string &topic) { return frame(back(kAck), status(kStands) + names(kApp, topic)); }
std::string answer_back(uint16_t s) {
    return frame(back(kAck), status(s) + names("", "")) + frame(back(kTerminate), "");
}

// A server that took its initiator's offer sends its event to the offered name over that
// connection, behind the answer it held for the initiator's event, in the same write;
// the initiator's answers to it, marked as that direction's, close it.
TEST_F(PipelineTest, AServerSendsItsEventsBackOverTheConnectionItsInitiatorOffered) {
    Channel server;
    int fd = serve_and_dial(server, "NEAR", true);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_all(fd, offer_of("FAR") + frame(kInitiate, names(kApp, "NEAR")) + frame(kPoke, "one")));
    std::vector<Message> got = pokes(server, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(take(fd, standing("NEAR").size()), standing("NEAR"));
    EXPECT_TRUE(server.post_ack_and_terminate(got[0].peer, kAckPositive));
    EXPECT_EQ(waiting(fd), "") << "the positive answer waits";

    std::vector<PeerId> sent;
    for (const char *block : {"two", "three"}) {
        struct iovec part = {const_cast<char *>(block), 3 + (block[1] == 'h' ? 2u : 0u)};
        bool failed = true;
        const PeerId conv = server.poke_resting(kApp, "FAR", &part, 1, &failed);
        EXPECT_FALSE(failed);
        ASSERT_NE(conv, 0u) << "the offered connection takes the event without a look for the program";
        sent.push_back(conv);
        const std::string event = frame(back(kTakesStanding), names(kApp, "FAR")) + frame(back(kPoke), block);
        const std::string expected = (sent.size() == 1 ? answer(kAckPositive) : "") + event;
        EXPECT_EQ(take(fd, expected.size()), expected) << "held answer and event in one go: " << block;
    }
    EXPECT_EQ(waiting(fd), "");

    // The initiator answers both, the first positively; each conversation gets its own.
    ASSERT_TRUE(send_all(fd, answer_back(kAckPositive) + answer_back(0)));
    std::vector<std::tuple<uint32_t, PeerId, uint16_t>> seen, want = {{kAck, sent[0], kAckPositive},
                                                                        {kTerminate, sent[0], 0},
                                                                        {kAck, sent[1], 0},
                                                                        {kTerminate, sent[1], 0}};
    Message m;
    while (seen.size() < want.size() && chantest::wait_next(server, m, 10000, 20))
        seen.emplace_back(m.kind, m.peer, m.kind == kAck ? m.status : 0);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(server.conversations(), 0u);

    // The initiator going away ends the events still open towards it.
    struct iovec part = {const_cast<char *>("four"), 4};
    bool failed = true;
    const PeerId open = server.poke_resting(kApp, "FAR", &part, 1, &failed);
    ASSERT_NE(open, 0u);
    close(fd);
    fds_.clear();
    ASSERT_TRUE(chantest::wait_next(server, m, 10000, 20));
    EXPECT_EQ(m.kind, kTerminate);
    EXPECT_EQ(m.peer, open);
    EXPECT_EQ(server.poke_resting(kApp, "FAR", &part, 1, &failed), 0u) << "nothing is left to take it";
    EXPECT_FALSE(failed);
}

// An initiator that serves a name offers it ahead of its first initiate over a second
// name, wakes for what the server sends back over that connection, and sends its held
// answer to the server's event in the write of its next event.
TEST_F(PipelineTest, AnInitiatorOffersItsNameAndAnswersTheEventsThatComeBackWithItsNext) {
    ASSERT_NE(runtime_dir(), "");
    int listener = keep(raw_listen(path(pipe_name(kApp, "FARC"))));
    ASSERT_GE(listener, 0);
    Channel client;
    ASSERT_TRUE(client.listen(kApp, "NEARC"));
    client.set_standing_answer(kApp, "NEARC");
    int server = -1;
    std::string first;
    std::thread answering([&] {
        server = accept(listener, nullptr, nullptr);
        first = take(server, offer_of("NEARC").size() + frame(kInitiate, names(kApp, "FARC")).size());
        send_all(server, standing("FARC"));
    });
    std::vector<Answer> a = client.initiate(kApp, "FARC", 10000);
    answering.join();
    keep(server);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(first, offer_of("NEARC") + frame(kInitiate, names(kApp, "FARC"))) << "the offer, then the initiate";
    ASSERT_TRUE(client.post_final_poke(a[0].peer, "1", 1));
    EXPECT_EQ(take(server, frame(kPoke, "1").size()), frame(kPoke, "1"));

    // The answer and the server's own event, in one write; the client wakes for them.
    ASSERT_TRUE(send_all(server, answer(kAckPositive) + frame(back(kTakesStanding), names(kApp, "NEARC")) +
                                     frame(back(kPoke), "back")));
    struct pollfd p = {client.descriptor(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 10000), 1) << "the connection that brings events wakes its owner";
    std::vector<std::tuple<uint32_t, PeerId, std::string>> seen;
    Message m;
    while (seen.size() < 3 && chantest::wait_next(client, m, 10000, 20))
        seen.emplace_back(m.kind, m.peer, std::string(m.data.begin(), m.data.end()));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_tuple(kAck, a[0].peer, std::string()));
    EXPECT_EQ(seen[1], std::make_tuple(kTerminate, a[0].peer, std::string()));
    EXPECT_EQ(std::get<0>(seen[2]), kPoke);
    EXPECT_EQ(std::get<2>(seen[2]), "back");
    EXPECT_TRUE(client.post_ack_and_terminate(std::get<1>(seen[2]), kAckPositive));
    EXPECT_EQ(waiting(server), "");

    struct iovec part = {const_cast<char *>("2"), 1};
    bool failed = true;
    EXPECT_NE(client.poke_resting(kApp, "FARC", &part, 1, &failed), 0u);
    const std::string expected =
        answer_back(kAckPositive) + frame(kTakesStanding, names(kApp, "FARC")) + frame(kPoke, "2");
    EXPECT_EQ(take(server, expected.size()), expected) << "the held answer leaves with the next event";
    EXPECT_FALSE(client.next(m));
    EXPECT_EQ(waiting(server), "") << "nothing was left to send at the end of the pass";
}

// Two programs that send each other events, each answering every event it gets with
// one of its own and sending a few in a row: every event arrives once, in order, and
// every one is answered positively, whether both take the one connection both ways or
// either is of the old kind (it neither offers nor takes an offer).  Only when both do
// is the first event back sent without a connection of its own; the end of either
// program ends the other's open events.
TEST_F(PipelineTest, EventsBothWaysKeepTheirOrderAndAnswersWithPeersOfEitherKind) {
    struct Case {
        bool first_offers, second_takes;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    int round = 0;
    for (const Case &c : cases) {
        const std::string label = std::to_string(c.first_offers) + std::to_string(c.second_takes);
        const std::string alpha = "ALPHA" + std::to_string(round), beta = "BETA" + std::to_string(round++);
        Channel first, second;
        first.set_reverse(c.first_offers);
        second.set_reverse(c.second_takes);
        ASSERT_TRUE(first.listen(kApp, alpha)) << label;
        first.set_standing_answer(kApp, alpha);
        ASSERT_TRUE(second.listen(kApp, beta)) << label;
        second.set_standing_answer(kApp, beta);
        // Each program on a thread of its own, as two programs would be.
        struct Side {
            Channel &ch;
            std::string to, from;
            int sent = 0;
            std::vector<PeerId> open;  // events sent and not yet answered
            std::vector<std::string> got;
            bool first_direct = false;
            bool stray = false;  // an answer to no open event, or a negative one
        } sides[2] = {{first, beta, alpha, 0, {}, {}}, {second, alpha, beta, 0, {}, {}}};
        constexpr int kEvents = 40;
        auto send = [&](Side &s) {
            const std::string block = s.to + ":" + std::to_string(s.sent++);
            struct iovec part = {const_cast<char *>(block.data()), block.size()};
            bool failed = true;
            PeerId conv = s.ch.poke_resting(kApp, s.to, &part, 1, &failed);
            if (s.sent == 1) s.first_direct = conv != 0;
            if (!conv && !failed) {
                std::vector<Answer> a = s.ch.initiate(kApp, s.to, 10000);
                if (a.size() == 1 && s.ch.post_final_poke(a[0].peer, block.data(), block.size())) conv = a[0].peer;
            }
            if (conv) s.open.push_back(conv);
            return conv != 0;
        };
        std::atomic<int> done{0};
        auto run = [&](Side &s) {
            bool finished = false;
            for (uint64_t end = pw::tick_ms() + 20000; pw::tick_ms() < end && done < 2;) {
                Message m;
                while (s.ch.next(m)) {
                    if (m.kind == kPoke) {
                        s.got.emplace_back(m.data.begin(), m.data.end());
                        if (!s.ch.post_ack_and_terminate(m.peer, kAckPositive)) s.stray = true;
                        // Each event is answered with one, every fifth with three in a row.
                        for (int k = s.got.size() % 5 == 0 ? 3 : 1; k > 0 && s.sent < kEvents; --k)
                            if (!send(s)) s.stray = true;
                    } else if (m.kind == kAck) {
                        auto it = std::find(s.open.begin(), s.open.end(), m.peer);
                        if (it == s.open.end() || m.status != kAckPositive) s.stray = true;
                        if (it != s.open.end()) s.open.erase(it);
                    }
                }
                if (!finished && s.got.size() == size_t(kEvents) && s.open.empty()) {
                    finished = true;
                    ++done;
                }
                struct pollfd p = {s.ch.descriptor(), POLLIN, 0};
                poll(&p, 1, 20);
            }
        };
        std::thread other([&] { run(sides[1]); });
        const bool opened = send(sides[0]);  // the first event opens the exchange
        if (opened) run(sides[0]);
        done = 2;
        other.join();
        ASSERT_TRUE(opened) << label;
        for (const Side &s : sides) {
            std::vector<std::string> in_order;
            for (int i = 0; i < kEvents; ++i) in_order.push_back(s.from + ":" + std::to_string(i));
            EXPECT_EQ(s.got, in_order) << label;
            EXPECT_TRUE(s.open.empty()) << label << ": answers missing: " << s.open.size();
            EXPECT_FALSE(s.stray) << label;
        }
        EXPECT_EQ(sides[1].first_direct, c.first_offers && c.second_takes) << label;

        // The second ends with an event of the first's still open: the first hears its end.
        ASSERT_TRUE(send(sides[0])) << label;
        second.close();
        Message m;
        bool ended = false;
        while (!ended && chantest::wait_next(first, m, 10000, 20))
            ended = m.kind == kTerminate && m.peer == sides[0].open.back();
        EXPECT_TRUE(ended) << label;
    }
}

// A server's connections that carry both ways count once each, and when they fill it, the
// one that rested longest gives way to a new initiator, as a kept connection does; one
// whose other direction still carries an event does not.
TEST_F(PipelineTest, ConnectionsBothWaysCountOnceAndTheOldestRestingGivesWay) {
    Channel server;
    ASSERT_TRUE(server.listen(kApp, "FULLNEAR"));
    server.set_standing_answer(kApp, "FULLNEAR");
    constexpr int kFull = int(kMaxConversations);
    std::vector<int> initiators;
    Message m;
    // Whether fd is still connected, once what waits on it is read.
    auto connected = [](int fd) {
        waiting(fd);
        char byte;
        return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
    };
    // One after the other, each answered, so they come to rest in that order; the first
    // then carries an event of the server's.
    auto dial = [&](const std::string &payload) {
        const int fd = keep(chantest::raw_connect(path(pipe_name(kApp, "FULLNEAR"))));
        if (fd < 0) return false;
        const std::string far = "FAR" + std::to_string(initiators.size());
        initiators.push_back(fd);
        if (!send_all(fd, offer_of(far) + frame(kInitiate, names(kApp, "FULLNEAR")) + frame(kPoke, payload)))
            return false;
        std::vector<Message> got = pokes(server, 1);
        if (got.size() != 1 || std::string(got[0].data.begin(), got[0].data.end()) != payload) return false;
        EXPECT_TRUE(server.post_ack_and_terminate(got[0].peer, kAckPositive));
        while (server.next(m)) {
        }
        return true;
    };
    ASSERT_TRUE(dial("first"));
    struct iovec part = {const_cast<char *>("busy"), 4};
    bool failed = true;
    ASSERT_NE(server.poke_resting(kApp, "FAR0", &part, 1, &failed), 0u);
    for (int i = 1; i < kFull - 1; ++i) ASSERT_TRUE(dial("x")) << i;
    EXPECT_TRUE(connected(initiators[1])) << "each connection counts once";

    // Two more: the connections that rested longest give way, the busy first one stays.
    ASSERT_TRUE(dial("late"));
    ASSERT_TRUE(dial("later"));
    EXPECT_FALSE(connected(initiators[1]));
    const std::string first = standing("FULLNEAR") + answer(kAckPositive) +
                              frame(back(kTakesStanding), names(kApp, "FAR0")) + frame(back(kPoke), "busy");
    EXPECT_EQ(take(initiators[0], first.size()), first);
    EXPECT_TRUE(connected(initiators[0]));
}

}  // namespace
