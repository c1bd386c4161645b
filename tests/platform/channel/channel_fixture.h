// What the channel tests share: a runtime folder of each test's own, so parallel
// runs never meet, and a generous wait for a channel's next message.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <string>

#include "../../support/pws_temp_dir.h"
#include "pw_base.h"
#include "pw_channel.h"

namespace chantest {

// An initiate that takes a standing answer, and the status of an answer that stands,
// spelled as the wire carries them: the byte-exact tests hold the frames themselves,
// not the channel's own names for them.
constexpr uint16_t kTakesStanding = uint16_t(pw::chan::kInitiate | 0x8000);
constexpr uint16_t kStands = 0x0100;

class RuntimeFolderTest : public ::testing::Test {
protected:
    explicit RuntimeFolderTest(const char *prefix) : dir_{prefix} {}
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override { dir_.remove(); }
    pwstest::TempDir dir_;
    std::string root_;
};

// Waits up to `ms` for the next message, looking again every `step_ms`.
inline bool wait_next(pw::chan::Channel &c, pw::chan::Message &m, int ms = 10000, int step_ms = 50) {
    uint64_t end = pw::tick_ms() + uint64_t(ms);
    while (pw::tick_ms() < end) {
        if (c.next(m)) return true;
        struct pollfd p = {c.descriptor(), POLLIN, 0};
        poll(&p, 1, step_ms);
    }
    return false;
}

// Makes a listening channel a server of the old kind, which serves only the first name
// (so its initiators never send one event behind another): its second name goes.
inline bool serve_first_name_only(const std::string &app, const std::string &topic) {
    return unlink((pw::chan::runtime_dir() + "/" + pw::chan::pipe_name(app, topic)).c_str()) == 0;
}

// A plain connection to a channel's socket, as a foreign or older peer makes it.
inline int raw_connect(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket listening at path, as a server of the channel's frames listens; -1 if not.
inline int raw_listen(const std::string &path) {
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

// A frame as the wire carries it: the announced body length (which a test may set
// to a lie), the kind, then the body.
inline std::string raw_frame(uint16_t kind, const std::string &body, uint32_t announced) {
    std::string f;
    for (int i = 0; i < 4; ++i) f += char(announced >> (8 * i));
    f += char(kind & 0xFF);
    f += char(kind >> 8);
    return f + body;
}

}  // namespace chantest
