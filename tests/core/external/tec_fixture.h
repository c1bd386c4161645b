// What the event-channel tests share: a private runtime folder and application
// folder per test, the peer program, and a loop that waits for the next event.
#ifndef TEC_FIXTURE_H
#define TEC_FIXTURE_H

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "tec.h"
#include "external/tec_internal.h"
#include "tess_err.h"

// A C string for a test message; "<none>" for NULL.
inline std::string s(const char *t) { return t ? std::string(t) : std::string("<none>"); }

class TecTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        app_ = root_ + "/app";
        ASSERT_EQ(mkdir(app_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
        ASSERT_EQ(TECInitialize(0), 0);
        TEClearError(0);
    }
    void TearDown() override {
        TECShutdown(0);
        dir_.remove();
    }

    // Copies the peer program into the application folder under name.
    std::string install_peer(const std::string &name) {
        std::string to = app_ + "/" + name;
        std::ifstream in(TEC_PEER_PROGRAM, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
        out.close();
        chmod(to.c_str(), 0755);
        return to;
    }

    // Lines of starts.log: one per start of a peer from the application folder.
    std::vector<std::string> starts() {
        std::vector<std::string> lines;
        std::ifstream in(app_ + "/starts.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Runs this program's side of the channel until an event arrives (or ms pass).
    TECEventRecord *wait_event(int ms = 30000) {
        uint64_t end = pw::tick_ms() + uint64_t(ms);
        while (pw::tick_ms() < end) {
            struct pollfd p = {tec_channel_descriptor(), POLLIN, 0};
            poll(&p, 1, 50);
            pw::chan::Message m;
            while (tec_channel_next(&m)) {
                TECEventRecord *rec = nullptr;
                if (TECReceiveEvent(0, m.kind, m.peer, reinterpret_cast<uintptr_t>(&m), &rec) == 0 && rec)
                    return rec;
            }
        }
        return nullptr;
    }

    pwstest::TempDir dir_{"pwtec"};
    std::string root_, app_;
};

#endif
