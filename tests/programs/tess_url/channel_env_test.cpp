// The event-channel environment in one process, on the tests' clock: a pending
// request pings its caller every 240 seconds with the ping selector and is answered
// once, with its request number, when the instance time-out ends it.  The caller is a
// bare channel of the test that records the events it is sent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "../../support/pws_channel_peer.h"
#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "pw_base.h"
#include "pws_startup.h"
#include "external/tec_internal.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace {

uint32_t g_channelNow = 5000;
uint32_t channel_clock() { return g_channelNow; }

int16_t leave_pending(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    return TMSetInstanceComplete(instance, -1);
}

TEST(ChannelEnvironment, APendingRequestIsPingedAndAnsweredOnceWhenItTimesOut) {
    pwstest::TempDir dir("tmchan");
    const std::string tmpl = dir.path();
    ASSERT_FALSE(tmpl.empty());
    setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
    // File pools come from the registry: the whole core runs (from a system folder of
    // the test's own) in place of the test main's globals and errors.
    ASSERT_EQ(mkdir((tmpl + "/system").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((tmpl + "/tmp").c_str(), 0700), 0);
    setenv("PAGEWISE_SYSTEM_DIR", (tmpl + "/system").c_str(), 1);
    setenv("TMPDIR", (tmpl + "/tmp").c_str(), 1);
    TEShutdown(theGlobalSystem);
    TGShutdown();
    ASSERT_EQ(InitPWS("tm_channel_test", 0), 0);
    TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
    ASSERT_EQ(TECInitialize(0), 0);
    ASSERT_EQ(TECSetIdentifier(0, 0x61, "TMSERVES"), 0);
    pwstest::ChannelPeer caller;
    ASSERT_TRUE(caller.start("TMCALLER"));
    TMSetClock(channel_clock);

    TMInitRecord *init = new TMInitRecord;
    init->idleClock = g_channelNow;
    ASSERT_EQ(TMRegisterModule(init, 0, nullptr, &TMTECEnvironment), 0);
    ASSERT_EQ(TMSetBasicEntryPoint(init, leave_pending), 0);
    ASSERT_EQ(TMSetGlobalInstanceTimeout(init, 0), 0);
    TMSetAppState(TMAppRunning);

    TECEventRecord *request = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &request), 0);
    request->type = TEC_EVENT_REQUEST;
    request->requestNumber = 77;
    cp_free(request->senderId);
    request->senderId = cp_strdup("TMCALLER");
    request->u.request.selector = cp_strdup("never");
    ASSERT_EQ(TMTECEnvironment.handleEvent(init, request), 0);
    ASSERT_EQ(init->instances.size(), 1u);
    EXPECT_STREQ(init->instances[0]->inputType, "application/zyr_form");  // no type means a form

    g_channelNow += 240;
    ASSERT_EQ(TMIdle(init), 0);
    EXPECT_EQ(caller.count(), 0u);  // the interval must be passed, not reached
    g_channelNow += 1;
    ASSERT_EQ(TMIdle(init), 0);
    ASSERT_TRUE(pw::tick_ms() && [&] {
        for (uint64_t end = pw::tick_ms() + 60000; caller.count() < 1 && pw::tick_ms() < end;) usleep(10000);
        return caller.count() == 1;
    }());
    {
        std::lock_guard<std::mutex> hold(caller.lock);
        const TECEventRecord &ping = caller.events[0];
        EXPECT_EQ(ping.type, TEC_EVENT_REQUEST);
        EXPECT_EQ(ping.requestNumber, 77);
        EXPECT_STREQ(ping.u.request.selector, "application/zyr_ping; item=\"\"");
        EXPECT_EQ(ping.u.request.deleteInput, -1);
        EXPECT_STREQ(ping.u.request.inputFile ? ping.u.request.inputFile : "", "");  // no file
    }

    // The instance time-out ends it with exactly one reply.
    ASSERT_EQ(TMSetGlobalInstanceTimeout(init, 45), 0);
    g_channelNow += 46;
    ASSERT_EQ(TMIdle(init), 0);
    ASSERT_EQ(TMIdle(init), 0);
    EXPECT_TRUE(init->instances.empty());
    // A marker of the test's own follows whatever the time-out sent: once the marker is
    // in, a second reply would be too.
    TECEventRecord *marker = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &marker), 0);
    marker->type = TEC_EVENT_REQUEST;
    marker->requestNumber = 78;
    marker->u.request.selector = cp_strdup("marker");
    ASSERT_EQ(TECSendEvent(0, "TMCALLER", marker), 0);
    TECFreeEventRecord(0, &marker);
    TECEventRecord seen = {};
    for (uint64_t end = pw::tick_ms() + 60000; !caller.find(TEC_EVENT_REQUEST, 78, &seen) && pw::tick_ms() < end;)
        usleep(10000);
    ASSERT_EQ(caller.count(), 3u);
    {
        std::lock_guard<std::mutex> hold(caller.lock);
        EXPECT_EQ(caller.events[2].requestNumber, 78);
        const TECEventRecord &reply = caller.events[1];
        EXPECT_EQ(reply.type, TEC_EVENT_REPLY);
        EXPECT_EQ(reply.requestNumber, 77);
        EXPECT_EQ(reply.u.reply.errorFlag, 0);
        EXPECT_EQ(reply.u.reply.deleteResult, -1);
        ASSERT_NE(reply.u.reply.resultFile, nullptr);
        EXPECT_EQ(access(reply.u.reply.resultFile, F_OK), 0);
        std::remove(reply.u.reply.resultFile);
    }
    EXPECT_NE(TEIsError(), 0);

    caller.finish();
    TMFreeInitRecord(&init);
    TMSetClock(nullptr);
    TMSetAppState(0);
    TECShutdown(0);
    int16_t status = 0;
    EXPECT_EQ(tesselShutdown(theGlobalSystem, &status), 0);
    ASSERT_EQ(TGInitialize(), 0);
    ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
    unsetenv("PAGEWISE_SYSTEM_DIR");
    unsetenv("TMPDIR");
}

}  // namespace
