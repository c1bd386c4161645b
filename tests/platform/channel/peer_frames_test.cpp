// Frames a peer sends where the other end does not wait for them: what a server says
// right behind its answer to an initiate, in the same write, is handed out after the
// answer as if it came later; an initiate inside a connection that carries events one
// behind the other, which no answer could tell from the open conversations, ends it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "channel_fixture.h"

namespace {

using namespace pw::chan;
using chantest::raw_frame;
using chantest::raw_listen;

class PeerFramesTest : public chantest::RuntimeFolderTest {
protected:
    PeerFramesTest() : RuntimeFolderTest("pwframes") {}
};

using chantest::kStands;
using chantest::kTakesStanding;

std::string ia_put16(uint16_t v) { return std::string(1, char(v & 0xFF)) + char(v >> 8); }
std::string ia_names(const std::string &app, const std::string &topic) {
    return ia_put16(uint16_t(app.size())) + app + ia_put16(uint16_t(topic.size())) + topic;
}
std::string ia_frame(uint16_t kind, const std::string &body) { return raw_frame(kind, body, uint32_t(body.size())); }

// A server answers the initiate and, in the same write, pokes into the conversation (and
// then ends it and goes away, or stays): the poke is handed out, then the end.
TEST_F(PeerFramesTest, WhatComesWithTheAnswerIsHandedOutAfterIt) {
    const std::string app = "ZYR_TESSEL";
    struct Case {
        const char *topic;
        bool ends;  // a terminate follows the poke and the server closes
    } cases[] = {{"STAYS", false}, {"LEAVES", true}};
    for (const Case &c : cases) {
        const std::string label = c.topic;
        int listener = raw_listen(runtime_dir() + "/" + socket_name(app, c.topic));
        ASSERT_GE(listener, 0) << label;
        const std::string ask = ia_frame(kInitiate, ia_names(app, c.topic));
        std::string said = ia_frame(kAck, ia_put16(0) + ia_names(app, c.topic)) + ia_frame(kPoke, "hello");
        if (c.ends) said += ia_frame(kTerminate, "");
        int server = -1;
        std::thread answering([&] {
            server = accept(listener, nullptr, nullptr);
            std::string got(ask.size(), '\0');
            if (server < 0 || recv(server, &got[0], got.size(), MSG_WAITALL) != ssize_t(got.size()) || got != ask ||
                write(server, said.data(), said.size()) != ssize_t(said.size()))
                return;
            if (c.ends) close(server);
        });
        Channel client;
        std::vector<Answer> a = client.initiate(app, c.topic, 10000);
        answering.join();
        ASSERT_EQ(a.size(), 1u) << label;

        std::vector<std::tuple<uint32_t, PeerId, std::string>> seen, want = {{kPoke, a[0].peer, "hello"}};
        if (c.ends) want.emplace_back(kTerminate, a[0].peer, "");
        Message m;
        while (seen.size() < want.size() && chantest::wait_next(client, m, 10000, 20))
            seen.emplace_back(m.kind, m.peer, std::string(m.data.begin(), m.data.end()));
        EXPECT_EQ(seen, want) << label;
        if (!c.ends) close(server);
        close(listener);
    }
}

// Over the server's second name an initiator takes the standing answer and then, inside
// its open conversation, asks again without taking it (with the names the answer covers
// and with others): no answer of the owner could say which conversation it is for, so the
// connection ends, and every conversation the owner was handed ends with a terminate.
TEST_F(PeerFramesTest, AnInitiateInsideAPipelinedConversationEndsTheConnection) {
    const std::string app = "ZYR_TESSEL";
    for (const char *asked : {"PIPED", "OTHER"}) {
        const std::string label = asked;
        Channel server;
        ASSERT_TRUE(server.listen(app, "PIPED")) << label;
        server.set_standing_answer(app, "PIPED");
        int fd = chantest::raw_connect(runtime_dir() + "/" + pipe_name(app, "PIPED"));
        ASSERT_GE(fd, 0) << label;
        const std::string standing = ia_frame(kAck, ia_put16(kStands) + ia_names(app, "PIPED"));
        const std::string sent = ia_frame(kInitiate, ia_names(app, "PIPED")) + ia_frame(kPoke, "one") +
                                 ia_frame(kInitiate, ia_names(app, asked)) + ia_frame(kPoke, "two") +
                                 ia_frame(kTakesStanding, ia_names(app, "PIPED")) +
                                 ia_frame(kPoke, "three");
        ASSERT_EQ(write(fd, sent.data(), sent.size()), ssize_t(sent.size())) << label;

        std::vector<std::tuple<uint32_t, std::string>> seen;
        std::vector<PeerId> convs;
        Message m;
        while ((seen.empty() || std::get<0>(seen.back()) != kTerminate) && chantest::wait_next(server, m, 10000, 20)) {
            seen.emplace_back(m.kind, std::string(m.data.begin(), m.data.end()));
            convs.push_back(m.peer);
        }
        const std::vector<std::tuple<uint32_t, std::string>> want = {{kPoke, "one"}, {kTerminate, ""}};
        EXPECT_EQ(seen, want) << label;
        ASSERT_EQ(convs.size(), 2u) << label;
        EXPECT_EQ(convs[0], convs[1]) << label;
        EXPECT_FALSE(server.next(m)) << label;
        EXPECT_EQ(server.conversations(), 0u) << label;
        // The peer read the standing answer, then the end of the connection (or nothing
        // more for 10 s).
        struct timeval patience = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        std::string heard(standing.size() + 1, '\0');
        EXPECT_EQ(recv(fd, &heard[0], heard.size(), MSG_WAITALL), ssize_t(standing.size())) << label;
        EXPECT_EQ(heard.substr(0, standing.size()), standing) << label;
        close(fd);
    }
}

}  // namespace
