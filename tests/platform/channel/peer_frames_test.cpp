// Frames a peer sends where the other end does not wait for them: what a server says
// right behind its answer to an initiate, in the same write, is handed out after the
// answer as if it came later.
#include <gtest/gtest.h>

#include <sys/socket.h>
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

class PeerFramesTest : public chantest::RuntimeFolderTest {
protected:
    PeerFramesTest() : RuntimeFolderTest("pwframes") {}
};

std::string ia_put16(uint16_t v) { return std::string(1, char(v & 0xFF)) + char(v >> 8); }
std::string ia_names(const std::string &app, const std::string &topic) {
    return ia_put16(uint16_t(app.size())) + app + ia_put16(uint16_t(topic.size())) + topic;
}
std::string ia_frame(uint16_t kind, const std::string &body) { return raw_frame(kind, body, uint32_t(body.size())); }

int ia_listen(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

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
        int listener = ia_listen(runtime_dir() + "/" + socket_name(app, c.topic));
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

}  // namespace
