// The framework core in one process, on a clock the tests move: idle and instance
// time-outs, triggers from worker threads, the choice of environment, requests by
// pseudo-URL, freeing instances out of both lists, and the error record of a failed
// request.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tu_idle.h"

namespace {

// Moves only when a test adds to it, so the step at which a time-out fires can be checked without
// sleeping. It is a global that outlives each fixture, which is why SetUp puts it back to 1000.
uint32_t g_now = 1000;
uint32_t fake_clock() { return g_now; }

// What the fake environment was asked to do.
struct Calls {
    std::vector<TMInstanceRecord *> responses;
    std::vector<std::string> requests;
    int16_t scores[3] = {0, 0, 0};
};
// Points at the running fixture's calls_. The environment callbacks are plain function pointers
// with no context argument, so this is how they reach the test's data. They dereference it
// unchecked and may run only while a fixture is alive.
Calls *g_calls = nullptr;

int16_t respond(TMInitRecord *, TMInstanceRecord *instance) {
    g_calls->responses.push_back(instance);
    return 0;
}
int16_t request(TMInitRecord *, const char *identifier, const char *selector, int32_t number, const char *,
                const char *, int16_t, int16_t) {
    // Flattens the request into one comparable string, such as "tessform|open/now|7". An empty
    // selector leaves two bars side by side. Identifier and selector must not be null, since both
    // go into a std::string.
    g_calls->requests.push_back(std::string(identifier) + "|" + selector + "|" + std::to_string(number));
    return 0;
}
// Each score is read at the time of the call, so a test can change calls_.scores between
// detections without registering the environments again.
int16_t score0(TMInitRecord *) { return g_calls->scores[0]; }
int16_t score1(TMInitRecord *) { return g_calls->scores[1]; }
int16_t score2(TMInitRecord *) { return g_calls->scores[2]; }

int16_t keep_pending(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    return TMSetInstanceComplete(instance, -1);
}

std::atomic<int> g_triggerRuns{0};
std::thread::id g_triggerThread;
// Completing with 0 ends the pending state, so the pass that runs this trigger can also send the
// response. The thread id is not atomic: read it only on the thread that ran the trigger, or after
// joining that thread.
int16_t on_trigger(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    ++g_triggerRuns;
    g_triggerThread = std::this_thread::get_id();
    return TMSetInstanceComplete(instance, 0);
}

class Framework : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = &calls_;
        g_now = 1000;
        TMSetClock(fake_clock);
        init_ = new TMInitRecord;
        // The idle clock starts at the fake time; idle time-outs are then measured from 1000, on
        // the same scale the tests advance.
        init_->idleClock = g_now;
        TMEnvironmentRecord env = {};
        env.sendResponse = respond;
        env.sendRequest = request;
        env.oeDetection = score0;
        ASSERT_EQ(TMRegisterModule(init_, 0, nullptr, &env), 0);
        TMSetAppState(TMAppRunning);
        TEClearError(theGlobalSystem);
    }
    void TearDown() override {
        // The loop ends because freeing an instance also takes it out of init_->instances. The
        // pointer is copied to a local first, as the call sets the variable it is given to null.
        while (!init_->instances.empty()) {
            TMInstanceRecord *i = init_->instances.front();
            TMFreeInstanceRecord(init_, &i);
        }
        delete init_;
        TMSetClock(nullptr);
        TMSetAppState(0);
        TEClearError(theGlobalSystem);
    }
    // Starts an instance and leaves it unfinished. The entry point is set on init_, not on the
    // instance, so this replaces one set earlier by the test. The checks are EXPECT because
    // gtest's ASSERT macros need a function returning void. The instance stays in init_'s list,
    // and TearDown frees it if nothing has done so before.
    TMInstanceRecord *pending_instance() {
        TMInstanceRecord *instance = nullptr;
        EXPECT_EQ(TMCreateInstanceRecord(init_, &instance, -1), 0);
        EXPECT_EQ(TMSetBasicEntryPoint(init_, keep_pending), 0);
        EXPECT_EQ(TMCallEntryPointToStart(init_, instance), 0);
        EXPECT_EQ(instance->pending, -1);
        return instance;
    }
    Calls calls_;
    TMInitRecord *init_ = nullptr;
};

TEST_F(Framework, AnEntryPointThatReturnsAtOnceIsAnsweredAtOnce) {
    TMInstanceRecord *instance = nullptr;
    ASSERT_EQ(TMCreateInstanceRecord(init_, &instance, -1), 0);
    ASSERT_EQ(TMSetBasicEntryPoint(init_, [](TMInstanceRecord *, PWSObject *, const char *, PWSObject *,
                                             char **) -> int16_t { return 0; }),
              0);
    ASSERT_EQ(TMCallEntryPointToStart(init_, instance), 0);
    // No TMIdle has run: the response is sent from inside TMCallEntryPointToStart when the entry
    // point does not leave the instance pending.
    ASSERT_EQ(calls_.responses.size(), 1u);
    EXPECT_EQ(calls_.responses[0], instance);
}

TEST_F(Framework, APendingInstanceNeverTriggeredCompletesAfterTheInstanceTimeout) {
    TMInstanceRecord *instance = pending_instance();
    g_now += 45;  // not yet: the time-out must be passed, not reached
    ASSERT_EQ(TMIdle(init_), 0);
    EXPECT_TRUE(calls_.responses.empty());
    g_now += 1;
    ASSERT_EQ(TMIdle(init_), 0);
    ASSERT_EQ(calls_.responses.size(), 1u);
    // The pass has already dropped the instance from the list, so the pointer is only compared
    // here, not dereferenced.
    EXPECT_EQ(calls_.responses[0], instance);
    EXPECT_TRUE(init_->instances.empty());
}

TEST_F(Framework, WithoutInstancesTheModuleStopsOnlyAfterTheIdleTimeout) {
    // The idle clock stands at 1000. At 1015 exactly 15 have elapsed and the module keeps running;
    // at 1016 the limit is passed and it stops.
    g_now += 15;
    ASSERT_EQ(TMIdle(init_), 0);
    EXPECT_EQ(TMGetAppState(), TMAppRunning);
    g_now += 1;
    ASSERT_EQ(TMIdle(init_), 0);
    EXPECT_EQ(TMGetAppState(), TMAppStopping);
}

TEST_F(Framework, AnIdleTimeoutEntryPointKeepsTheModuleRunning) {
    // Static because a lambda must capture nothing to convert to a function pointer. It is reset
    // on the next line so that a repeated run in the same process starts from zero.
    static int calls = 0;
    calls = 0;
    ASSERT_EQ(TMSetIdleTimeoutEntryPoint(init_, [](TMInitRecord *) -> int16_t {
                  ++calls;
                  return 0;
              }),
              0);
    g_now += 16;
    ASSERT_EQ(TMIdle(init_), 0);
    ASSERT_EQ(TMIdle(init_), 0);  // the idle clock was restarted
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TMGetAppState(), TMAppRunning);
}

TEST_F(Framework, AnInstanceTriggeredFromAWorkerIsAnsweredOnTheLoopThreadAndWakesTheLoop) {
    // Set before the worker starts, since the trigger signals through it. The test owns the
    // descriptor and closes it itself.
    init_->wakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(init_->wakeDescriptor, 0);
    TMInstanceRecord *instance = pending_instance();
    ASSERT_EQ(TMSetTriggerEntryPoint(instance, on_trigger), 0);
    g_triggerRuns = 0;
    std::thread worker([&] {
        TMAttachInstanceToCurrentThread(init_, instance);
        TMDetachInstanceFromCurrentThread(init_, instance);
        TMTriggerInstance(instance);
    });
    struct pollfd p = {init_->wakeDescriptor, POLLIN, 0};
    // EXPECT rather than ASSERT: returning early with the worker unjoined would terminate the
    // process. The limit of 10000 ms turns a lost wake-up into a failure instead of a hang.
    EXPECT_EQ(poll(&p, 1, 10000), 1) << "the trigger did not wake the loop";
    worker.join();
    // Zero means yes here: the trigger has also asked for an idle pass.
    EXPECT_EQ(TUIsIdleNeeded(), 0);
    EXPECT_EQ(g_triggerRuns.load(), 0);  // nothing runs on the worker
    ASSERT_EQ(TMIdle(init_), 0);
    EXPECT_EQ(g_triggerRuns.load(), 1);
    EXPECT_EQ(g_triggerThread, std::this_thread::get_id());
    ASSERT_EQ(calls_.responses.size(), 1u);
    close(init_->wakeDescriptor);
}

// The program's state is its record's: a record made afresh (as each test makes one)
// starts without the state an earlier one ended in, and none is kept between records.
TEST(FrameworkRecord, ANewRecordStartsWithoutTheStateTheLastOneEndedIn) {
    TMInitRecord *first = new TMInitRecord;
    TMSetAppState(TMAppStopping);
    // These values differ from the ones a new record is expected to have below, so anything
    // carried over would show.
    first->displayProgram = "/opt/viewer/tessform";
    first->tempSpacePending = false;
    first->channelEnvironment = 0;
    EXPECT_EQ(TMGetAppState(), TMAppStopping);
    delete first;
    EXPECT_EQ(TMGetAppState(), 0);
    TMSetAppState(TMAppRunning);  // without a record there is nothing to set
    EXPECT_EQ(TMGetAppState(), 0);
    TMInitRecord *second = new TMInitRecord;
    EXPECT_EQ(TMGetAppState(), 0);
    EXPECT_TRUE(second->tempSpacePending);
    EXPECT_TRUE(second->displayProgram.empty());
    EXPECT_TRUE(second->queue.empty());
    EXPECT_EQ(second->channelEnvironment, -1);
    delete second;
}

TEST(IdleWake, AnIdlePassAskedForFromAWorkerWakesTheLoop) {
    int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    ASSERT_EQ(TUSetIdleWakeDescriptor(wake), 0);
    // The thread is joined before the poll, so the wake has already been written and a time-out of
    // 0 is enough.
    std::thread([] { TUNeedIdle(); }).join();
    struct pollfd p = {wake, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1);
    uint64_t count = 0;
    // Reading resets the eventfd's counter to zero. Without it the descriptor would stay readable
    // and the last poll could not show that TUNeedIdle left it alone.
    EXPECT_EQ(read(wake, &count, sizeof count), ssize_t(sizeof count));
    // Switched off, the descriptor is left alone.
    ASSERT_EQ(TUSetIdleWakeDescriptor(-1), 0);
    TUNeedIdle();
    EXPECT_EQ(poll(&p, 1, 0), 0);
    close(wake);
}

TEST_F(Framework, FreeingAnInstanceTakesItOutOfBothListsAndTheLastTriggeredTakesItsPlace) {
    TMInstanceRecord *a = pending_instance(), *b = pending_instance(), *c = pending_instance();
    ASSERT_EQ(TMTriggerInstance(a), 0);
    ASSERT_EQ(TMTriggerInstance(b), 0);
    ASSERT_EQ(TMTriggerInstance(c), 0);
    ASSERT_EQ(TMFreeInstanceRecord(init_, &a), 0);
    EXPECT_EQ(a, nullptr);
    // Both lists go from {a, b, c} to {c, b}: the last element fills the freed slot. Order is not
    // kept, so code that frees while walking by index must look at the same slot again.
    EXPECT_EQ(init_->triggers, (std::vector<TMInstanceRecord *>{c, b}));
    EXPECT_EQ(init_->instances, (std::vector<TMInstanceRecord *>{c, b}));
}

TEST_F(Framework, TheHighestScoreChoosesTheEnvironmentAndTheFirstWinsATie) {
    TMEnvironmentRecord second = {}, third = {};
    second.oeDetection = score1;
    third.oeDetection = score2;
    ASSERT_EQ(TMRegisterModule(init_, -1, nullptr, &second), 0);
    ASSERT_EQ(TMRegisterModule(init_, -1, nullptr, &third), 0);
    struct Case {
        int16_t s0, s1, s2, chosen;
    } cases[] = {{0, 0, 0, -1}, {1, 95, 95, 1}, {50, 1, 75, 2}, {1, 0, 0, 0}};
    for (const Case &c : cases) {
        calls_.scores[0] = c.s0;
        calls_.scores[1] = c.s1;
        calls_.scores[2] = c.s2;
        int16_t index = -1;
        int16_t status = TMDetermineOperatingEnvironment(init_, &index);
        if (c.chosen < 0) {
            EXPECT_NE(status, 0);
        } else {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(index, c.chosen);
        }
    }
    EXPECT_EQ(init_->current, 0);  // the choice does not change the current environment
}

// The scheme is matched without regard to case. The program name runs to the first slash and the
// rest is the selector, further slashes included: "tessform/open/now" gives "tessform" and
// "open/now". Without a slash the selector is empty.
TEST_F(Framework, APseudoURLNamesTheProgramAndTheSelector) {
    struct Case {
        const char *url;
        const char *sent;  // nullptr: refused with 118
    } cases[] = {
        {"application:TESS_URL", "TESS_URL||7"},
        {"APPLICATION:tessform/open/now", "tessform|open/now|7"},
        {"http:TESS_URL/x", nullptr},
        {"TESS_URL", nullptr},
    };
    for (const Case &c : cases) {
        calls_.requests.clear();
        // Cleared on each round so that the message read below belongs to this URL and not to an
        // earlier refusal.
        TEClearError(theGlobalSystem);
        int16_t status = TMSendRequest(init_, c.url, 7, "text/plain", nullptr, 0, 0, 0);
        if (c.sent) {
            EXPECT_EQ(status, 0) << c.url;
            ASSERT_EQ(calls_.requests.size(), 1u) << c.url;
            EXPECT_EQ(calls_.requests[0], c.sent);
        } else {
            EXPECT_NE(status, 0) << c.url;
            EXPECT_TRUE(calls_.requests.empty()) << c.url;
            uint32_t location = 0, message = 0;
            TERetrieveError(theGlobalSystem, nullptr, nullptr, nullptr, &location, &message, nullptr);
            EXPECT_EQ(message, 118u) << c.url;
        }
    }
}

TEST_F(Framework, SettingTheCompleteFlagToAnythingButZeroOrMinusOneIsRefused) {
    TMInstanceRecord *instance = pending_instance();
    EXPECT_NE(TMSetInstanceComplete(instance, 1), 0);
    uint32_t message = 0;
    TERetrieveError(theGlobalSystem, nullptr, nullptr, nullptr, nullptr, &message, nullptr);
    EXPECT_EQ(message, 107u);
    // The refused call leaves the flag as it was, so the instance is still pending.
    EXPECT_EQ(instance->pending, -1);
}

TEST_F(Framework, AFailingEntryPointLeavesItsErrorOnTheInstanceNotOnTheProcess) {
    TMInstanceRecord *instance = nullptr;
    ASSERT_EQ(TMCreateInstanceRecord(init_, &instance, -1), 0);
    static int32_t seen = -1;
    seen = -1;
    ASSERT_EQ(TMSetBasicEntryPoint(init_, [](TMInstanceRecord *i, PWSObject *, const char *, PWSObject *,
                                             char **) -> int16_t {
                  TERegisterErrorEx(theGlobalSystem, __FILE__, __DATE__, __LINE__, TE_ERROR, 0, 1001, 1001, "%s",
                                    "entry point says no");
                  // The error was registered under theGlobalSystem, yet it is looked up under the
                  // instance's own system: while the entry point runs, errors land there. Zero
                  // means an error is present.
                  seen = TEIsErrorBySystem(i->errorSystem);
                  return TMSetInstanceComplete(i, -1);  // an error completes it anyway
              }),
              0);
    // The response sees the instance's record; the process has none.
    static std::string history;
    // A reference into the record's own list, so the new callback takes effect at once. It must be
    // replaced before the start call, which sends the response itself.
    TMEnvironmentRecord &env = init_->environments[0];
    env.sendResponse = [](TMInitRecord *, TMInstanceRecord *i) -> int16_t {
        char *text = TEGetErrorStackBySystem(i->errorSystem);
        // Copied into a static string because the text is freed on the next line and the test
        // checks it after the call has returned.
        history = text ? text : "";
        cp_free(text);
        return 0;
    };
    // The start call still returns 0: the entry point's failure reaches the caller through the
    // response, not through this status.
    ASSERT_EQ(TMCallEntryPointToStart(init_, instance), 0);
    EXPECT_EQ(seen, 0);
    EXPECT_NE(history.find("entry point says no"), std::string::npos) << history;
    EXPECT_NE(TEIsError(), 0);
}

}  // namespace
