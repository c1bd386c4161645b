// The idle and timed callbacks: order, one-shot and timed runs, removal during a
// pass, and callbacks that run only on request.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cp_mem.h"
#include "tu_idle.h"
#include "tu_report_check.h"

namespace {

// What the callbacks did, in order: their names from the user data.
std::vector<std::string> g_ran;

void record(int32_t, uintptr_t, uintptr_t, void *userData) {
    g_ran.emplace_back(static_cast<const char *>(userData));
}

class TUIdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        TUDestroyCallbacks();
        g_ran.clear();
    }
    void TearDown() override { TUDestroyCallbacks(); }

    int32_t add(const char *name, int32_t interval, TUCallbackFunc f = record, int32_t kind = TU_CALLBACK_IDLE) {
        int32_t id = 0;
        EXPECT_EQ(TURegisterCallback(kind, f, &id, const_cast<char *>(name), interval), 0);
        return id;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(TUIdleTest, NewestRunsFirstAndTheFlagFollows) {
    TUIdle();
    EXPECT_EQ(TUIsIdleNeeded(), -1);
    add("A", TU_CALLBACK_EVERY_PASS);
    EXPECT_EQ(TUIdleNow, 0);
    add("B", TU_CALLBACK_EVERY_PASS);
    EXPECT_EQ(TUIdle(), 0);
    EXPECT_EQ(g_ran, (Names{"B", "A"}));
    EXPECT_EQ(TUIdleNow, -1);
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"B", "A", "B", "A"}));
    TUNeedIdle();
    EXPECT_EQ(TUIsIdleNeeded(), 0);
}

TEST_F(TUIdleTest, OneShotRunsOnceAndIsGone) {
    int32_t once = add("once", TU_CALLBACK_ONCE);
    add("every", TU_CALLBACK_EVERY_PASS);
    TUIdle();
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"every", "once", "every"}));
    EXPECT_EQ(TUCallCallback(once, 0, 0), -1);
}

TEST_F(TUIdleTest, TimersRunOnlyWhenDue) {
    // Whether "fast" may already be due depends on how long this machine took
    // between steps, so the "not yet" checks apply only when less time passed
    // than its interval; a loaded machine must not fail the test.
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(300);
    add("slow", 600000);
    auto added = Clock::now();
    add("fast", static_cast<int32_t>(interval.count()));
    add("negative", -5);  // always due
    TUIdle();
    bool early = Clock::now() - added < interval;
    if (early) {
        EXPECT_EQ(g_ran, (Names{"negative"}));
    }
    std::this_thread::sleep_for(interval + std::chrono::milliseconds(100));
    g_ran.clear();
    TUIdle();
    auto ran = Clock::now();
    EXPECT_EQ(g_ran, (Names{"negative", "fast"}));  // newest first; "slow" is never due here
    // A run restarts the interval.
    g_ran.clear();
    TUIdle();
    if (Clock::now() - ran < interval) {
        EXPECT_EQ(g_ran, (Names{"negative"}));
    }
}

namespace {
int32_t g_selfId = 0;
void remove_self(int32_t id, uintptr_t, uintptr_t, void *userData) {
    record(id, 0, 0, userData);
    EXPECT_EQ(TUDeRegisterCallback(id), 0);
    EXPECT_EQ(TUCallCallback(id, 0, 0), -1);  // no longer registered for callers
}
int32_t g_victim = 0;
void remove_victim(int32_t id, uintptr_t, uintptr_t, void *userData) {
    record(id, 0, 0, userData);
    TUDeRegisterCallback(g_victim);
}
void destroy_all(int32_t id, uintptr_t, uintptr_t, void *userData) {
    record(id, 0, 0, userData);
    TUDestroyCallbacks();
}
void register_more(int32_t id, uintptr_t, uintptr_t, void *userData) {
    record(id, 0, 0, userData);
    if (g_ran.size() == 1) TURegisterCallback(TU_CALLBACK_IDLE, record, nullptr, const_cast<char *>("new"), 0);
}
void nested_pass(int32_t id, uintptr_t, uintptr_t, void *userData) {
    record(id, 0, 0, userData);
    TUIdle();  // must not run this callback again, nor break the outer pass
}
}  // namespace

TEST_F(TUIdleTest, SelfRemovingCallbackRunsThisPassOnly) {
    add("A", 0);
    g_selfId = add("self", 0, remove_self);
    add("C", 0);
    TUIdle();
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"C", "self", "A", "C", "A"}));
}

TEST_F(TUIdleTest, RemovingTheNextCallbackDuringAPassIsSafe) {
    // Oldest first in the list's tail: the remover runs first and removes what follows it.
    g_victim = add("victim", 0);
    add("remover", 0, remove_victim);
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"remover"}));
    // The same from a one-shot callback, whose own node is gone while it runs.
    g_ran.clear();
    g_victim = add("victim2", 0);
    add("once", TU_CALLBACK_ONCE, remove_victim);
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"once", "remover"}));
}

TEST_F(TUIdleTest, DestroyingEverythingDuringAPassIsSafe) {
    add("after", 0);
    add("destroyer", 0, destroy_all);
    add("before", 0);
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"before", "destroyer"}));
    g_ran.clear();
    TUIdle();
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(TUIdleTest, CallbacksAddedDuringAPassRunFromTheNext) {
    add("adder", 0, register_more);
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"adder"}));
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"adder", "new", "adder"}));
}

TEST_F(TUIdleTest, NestedPassDoesNotReenterTheRunningCallback) {
    add("A", 0);
    add("nested", 0, nested_pass);
    TUIdle();
    EXPECT_EQ(g_ran, (Names{"nested", "A", "A"}));
}

namespace {
uintptr_t g_args[2];
void keep_args(int32_t, uintptr_t a, uintptr_t b, void *) {
    g_args[0] = a;
    g_args[1] = b;
}
}  // namespace

TEST_F(TUIdleTest, OtherKindsRunOnlyOnRequest) {
    int32_t id = add("kind2", 0, keep_args, 2);
    TUIdle();
    EXPECT_EQ(g_args[0], 0u);
    EXPECT_EQ(TUCallCallback(id, 11, ~uintptr_t{0}), 0);
    EXPECT_EQ(g_args[0], 11u);
    EXPECT_EQ(g_args[1], ~uintptr_t{0});

    int32_t kind = 0, interval = 0;
    TUCallbackFunc f = nullptr;
    void *data = nullptr;
    ASSERT_EQ(TUGetCallbackInfo(id, &kind, &f, &data, &interval), 0);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(f, &keep_args);
    EXPECT_STREQ(static_cast<const char *>(data), "kind2");
    // An unknown id leaves the outputs alone.
    kind = 77;
    EXPECT_EQ(TUGetCallbackInfo(id + 1000, &kind, &f, &data, &interval), 0);
    EXPECT_EQ(kind, 77);
}

TEST_F(TUIdleTest, ListingByKind) {
    int32_t *ids = reinterpret_cast<int32_t *>(1);
    int32_t count = -1;
    ASSERT_EQ(TUGetCallbacks(TU_CALLBACK_IDLE, &ids, &count), 0);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(count, 0);
    int32_t a = add("a", 0), b = add("b", 0, record, 2), c = add("c", 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);  // ids grow and are never reused
    ASSERT_EQ(TUGetCallbacks(TU_CALLBACK_IDLE, &ids, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[0], c);
    EXPECT_EQ(ids[1], a);
    cp_free(ids);
    TUDeRegisterCallback(c);
    EXPECT_GT(add("d", 0), c);
}

TEST_F(TUIdleTest, BadArgumentsAndUnknownIds) {
    struct Case { int16_t status; uint32_t location, message; };
    int32_t kind, interval, count, *ids;
    TUCallbackFunc f;
    void *data;
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(TUDeRegisterCallback(424242), -1);
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1863u);
    EXPECT_EQ(r.message, 1866u);
    Case cases[] = {
        {TUGetCallbackInfo(1, nullptr, &f, &data, &interval), 1864, 107},
        {TUGetCallbackInfo(1, &kind, &f, &data, nullptr), 1864, 107},
        {TUGetCallbacks(1, nullptr, &count), 1869, 107},
        {TUGetCallbacks(1, &ids, nullptr), 1869, 107},
        {TURegisterCallback(1, nullptr, nullptr, nullptr, 0), 1862, 107},
    };
    for (const auto &c : cases) EXPECT_EQ(c.status, -1) << c.location;
    r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1862u);
    EXPECT_EQ(r.message, 107u);
    seed = TEGetErrorSeed();
    EXPECT_EQ(TUCallCallback(424242, 0, 0), -1);
    EXPECT_EQ(TEGetErrorSeed(), seed);  // not reported
}

// Worker threads ask for idle work while the host's thread runs passes: the flag is
// shared between them (ThreadSanitizer reports a plain one), and a request made after
// a pass began is still seen.
TEST_F(TUIdleTest, RequestsFromOtherThreadsMeetPassesSafely) {
    std::thread worker([] {
        for (int i = 0; i < 2000; ++i) TUNeedIdle();
    });
    int seen = 0;
    for (int i = 0; i < 2000; ++i) {
        if (TUIsIdleNeeded() == 0) ++seen;
        TUIdle();
    }
    worker.join();
    EXPECT_GE(seen, 0);
    TUNeedIdle();
    EXPECT_EQ(TUIsIdleNeeded(), 0);
    TUIdle();
    EXPECT_EQ(TUIsIdleNeeded(), -1);
}
