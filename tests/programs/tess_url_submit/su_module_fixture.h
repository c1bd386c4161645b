// The submission module in one process, reached as the viewer reaches it: a type 3
// request over the event channel whose selector is the address, answered by a type 4
// reply to a channel peer of the test.  The clock is the test's; the module's
// services are the scripted doubles.  Suites derive from it and say which system
// folder the core starts from (an empty one, or the stage's with the form library)
// and what else they lay out before the module starts.
#ifndef SU_MODULE_FIXTURE_H
#define SU_MODULE_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "../../support/pws_channel_peer.h"
#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pws_startup.h"
#include "su_doubles.h"
#include "su_requests.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url/tm_environments.h"
#include "tu_idle.h"

namespace sutest {

// The framework's clock in the tests: it stands until a test moves it.
inline uint32_t &test_now() {
    static uint32_t value = 10000;
    return value;
}
inline uint32_t test_clock() { return test_now(); }

class ModuleTest : public ::testing::Test {
protected:
    explicit ModuleTest(const char *name = "su_module") : dir_(name) {}
    // The folder the core's start-up loads its modules from (PAGEWISE_SYSTEM_DIR).
    virtual std::string system_dir() { return root_ + "/system"; }
    // What a suite lays out before the module starts, and takes away after it ends.
    virtual void prepare() {}
    virtual void clean_up() {}

    void SetUp() override {
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        for (const char *sub : {"/run", "/system", "/tmp", "/data", "/config"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("PAGEWISE_SYSTEM_DIR", system_dir().c_str(), 1);
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        ASSERT_EQ(InitPWS("su_test", 0), 0);
        TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
        ASSERT_EQ(TECInitialize(0), 0);
        ASSERT_EQ(TECSetIdentifier(0, 0x61, "TESS_URL"), 0);
        ASSERT_TRUE(viewer_.start("TFVIEW"));
        prepare();
        test_now() = 10000;
        TMSetClock(test_clock);
        reset_doubles();
        init_ = new TMInitRecord;
        init_->idleClock = test_now();
        init_->servesChannel = true;  // this process took the channel's name above
        ASSERT_EQ(TMRegisterModule(init_, 0, nullptr, &TMTECEnvironment), 0);
        ASSERT_EQ(TMInit(init_), 0);
        TMSetAppState(TMAppRunning);
    }
    void TearDown() override {
        TMSetAppState(TMAppStopping);
        while (!init_->instances.empty()) {
            TMInstanceRecord *instance = init_->instances.front();
            TMShutdownInstance(instance, 0);
            TMFreeInstanceRecord(init_, &instance);
        }
        if (init_->appShutdown) init_->appShutdown(init_, 0);
        TMFreeInitRecord(&init_);
        {
            std::lock_guard<std::mutex> hold(viewer_.lock);
            for (TECEventRecord &r : viewer_.events)
                if (r.type == TEC_EVENT_REPLY && r.u.reply.resultFile) std::remove(r.u.reply.resultFile);
        }
        viewer_.finish();
        clean_up();
        TMSetClock(nullptr);
        TMSetAppState(0);
        TECShutdown(0);
        int16_t status = 0;
        tesselShutdown(theGlobalSystem, &status);
        TGInitialize();
        TEInitialize(theGlobalSystem);
        for (const char *name : {"PAGEWISE_SYSTEM_DIR", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
        dir_.remove();
    }

    // Sends a type 3 request as the viewer does: the selector is the address.
    void request(int32_t number, const char *selector, const std::string &input,
                 const char *type = "application/x-xfdl") {
        send(new_request(root_, number, selector, input, type));
    }
    void request(int32_t number, const std::string &selector, const std::string &input,
                 const char *type = "application/x-xfdl") {
        request(number, selector.c_str(), input, type);
    }
    // A request without input: an address for the browser to open.
    void link(int32_t number, const std::string &selector) {
        TECEventRecord *r = nullptr;
        ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
        r->type = TEC_EVENT_REQUEST;
        r->requestNumber = number;
        r->u.request.selector = cp_strdup(selector.c_str());
        send(r);
    }
    // Hands an event to the module as coming from the viewer.
    void send(TECEventRecord *r) {
        ASSERT_NE(r, nullptr);
        cp_free(r->senderId);
        r->senderId = cp_strdup("TFVIEW");
        ASSERT_EQ(TMTECEnvironment.handleEvent(init_, r), 0);
    }
    // Runs the idle pass (the network steps in it) until the reply is in.
    bool serve_until(int32_t number, int ms = 60000) {
        for (uint64_t end = pw::tick_ms() + uint64_t(ms); pw::tick_ms() < end;) {
            TMIdle(init_);
            if (has(number)) return true;
            usleep(500);
        }
        return has(number);
    }
    void serve_for(int ms) {
        for (uint64_t end = pw::tick_ms() + uint64_t(ms); pw::tick_ms() < end;) {
            TMIdle(init_);
            usleep(500);
        }
    }
    bool has(int32_t number) {
        TECEventRecord r;
        return viewer_.find(TEC_EVENT_REPLY, number, &r);
    }
    TECEventRecord reply(int32_t number) {
        TECEventRecord r = {};
        viewer_.find(TEC_EVENT_REPLY, number, &r);
        return r;
    }
    std::string result_of(int32_t number) {
        TECEventRecord r = reply(number);
        return r.u.reply.resultFile ? file_text(r.u.reply.resultFile) : std::string();
    }

    pwstest::TempDir dir_;
    std::string root_;
    pwstest::ChannelPeer viewer_;
    TMInitRecord *init_ = nullptr;
};

}  // namespace sutest

#endif
