// Thread identifiers and the re-entrant mutexes, with real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../../support/pws_thread_wait.h"
#include "tu_report_check.h"
#include "tu_thread.h"

namespace {

// A mutex made and removed around each test.
struct MadeMutex {
    TUMutex m = nullptr;
    MadeMutex() { EXPECT_EQ(TUCreateMutex(&m), 0); }
    ~MadeMutex() { TURemoveMutex(&m); }
};

}  // namespace

TEST(TUThread, ThreadIdentifiers) {
    uint32_t mine = 0, again = 0, other = 0;
    ASSERT_EQ(TUGetCurrentThreadID(&mine), 0);
    ASSERT_EQ(TUGetCurrentThreadID(&again), 0);
    // Joined at once, so the other thread's identifier is written before it is read below.
    std::thread([&] { TUGetCurrentThreadID(&other); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(TUCompareThreadIDs(mine, again), 0);
    // The comparison is no boolean: 0 means the same thread, -1 a different one.
    EXPECT_EQ(TUCompareThreadIDs(mine, other), -1);
}

TEST(TUThread, ZeroTimeoutAnswers1897WhileAnotherThreadHolds) {
    MadeMutex mx;
    ASSERT_EQ(TUWaitForMutex(mx.m, -1), 0);
    EXPECT_EQ(TUWaitForMutex(mx.m, 0), 0);  // re-entrant for the holder
    // -5 is none of the results expected here, so a value left unset by the thread would fail the
    // checks.
    std::atomic<int> zero{-5}, bounded{-5};
    int32_t seed = TEGetErrorSeed();
    std::thread([&] {
        zero = TUWaitForMutex(mx.m, 0);
        bounded = TUWaitForMutex(mx.m, 30);
    }).join();
    EXPECT_EQ(zero, TU_MUTEX_TIMED_OUT);
    EXPECT_EQ(bounded, TU_MUTEX_TIMED_OUT);
    EXPECT_EQ(TEGetErrorSeed(), seed);  // a timed-out wait is no error
    // Held twice, so released twice before another thread can have it.
    EXPECT_EQ(TUReleaseMutex(mx.m), 0);
    // One of the two holds is left, so the other thread must still be refused.
    std::thread([&] { zero = TUWaitForMutex(mx.m, 0); }).join();
    EXPECT_EQ(zero, TU_MUTEX_TIMED_OUT);
    EXPECT_EQ(TUReleaseMutex(mx.m), 0);
    std::thread([&] {
        zero = TUWaitForMutex(mx.m, 0);
        // The thread that took the lock gives it back before it ends, since a release from another
        // thread is refused.
        if (zero == 0) TUReleaseMutex(mx.m);
    }).join();
    EXPECT_EQ(zero, 0);
}

TEST(TUThread, TimedWaitGetsTheLockWhenItIsFreedInTime) {
    MadeMutex mx;
    ASSERT_EQ(TUWaitForMutex(mx.m, -1), 0);
    std::atomic<int> got{-5};
    std::atomic<pid_t> waiting{0};
    std::thread waiter([&] {
        // Published before the wait starts, so the main thread knows whose blocking to look for.
        waiting = pwstest::ThisThreadId();
        got = TUWaitForMutex(mx.m, 60000);
        if (got == 0) TUReleaseMutex(mx.m);
    });
    // A non-fatal check on purpose: returning here would destroy a thread not yet joined, which
    // ends the whole program.
    EXPECT_TRUE(pwstest::WaitUntilBlocked(waiting));  // freed while the waiter waits
    TUReleaseMutex(mx.m);
    waiter.join();
    EXPECT_EQ(got, 0);
}

TEST(TUThread, TwoMutexesInOppositeOrdersBothGetTheirTurn) {
    MadeMutex a, b;
    // A plain long, so two workers inside at once could lose an increment and end below 2000.
    long counter = 0;  // touched only while both locks are held
    auto worker = [&](TUMutex first, TUMutex second) {
        for (int i = 0; i < 1000; ++i) {
            // One worker asks for a then b, the other for b then a. If each kept its first lock
            // while waiting for its second, both would wait forever. The assertion leaves only
            // this worker, not the test.
            ASSERT_EQ(TUWaitFor2Mutexes(first, second, -1), 0);
            ++counter;
            TUReleaseMutex(second);
            TUReleaseMutex(first);
        }
    };
    std::thread t1(worker, a.m, b.m);
    std::thread t2(worker, b.m, a.m);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 2000);
}

TEST(TUThread, TwoMutexesHoldNeitherWhileOneIsBusy) {
    MadeMutex a, b;
    ASSERT_EQ(TUWaitForMutex(b.m, -1), 0);
    std::atomic<int> both{-5}, aFree{-5};
    std::thread([&] {
        // The main thread holds b throughout, so this wait can only run out.
        both = TUWaitFor2Mutexes(a.m, b.m, 40);
        aFree = TUWaitForMutex(a.m, 0);  // a was not kept
        if (aFree == 0) TUReleaseMutex(a.m);
    }).join();
    EXPECT_EQ(both, TU_MUTEX_TIMED_OUT);
    EXPECT_EQ(aFree, 0);
    // Once b is free the wait succeeds, and the holder of both is the waiter.
    std::atomic<pid_t> waiting{0};
    std::thread waiter([&] {
        waiting = pwstest::ThisThreadId();
        both = TUWaitFor2Mutexes(a.m, b.m, -1);
        if (both == 0) {
            TUReleaseMutex(a.m);
            TUReleaseMutex(b.m);
        }
    });
    EXPECT_TRUE(pwstest::WaitUntilBlocked(waiting));
    TUReleaseMutex(b.m);
    waiter.join();
    EXPECT_EQ(both, 0);
}

TEST(TUThread, BadArgumentsReport107) {
    struct Case { int16_t status; uint32_t location; };
    MadeMutex held;
    ASSERT_EQ(TUWaitForMutex(held.m, -1), 0);
    int16_t foreign = 0;
    // A plain variable is enough, because the join comes before the read.
    std::thread([&] { foreign = TUReleaseMutex(held.m); }).join();
    EXPECT_EQ(foreign, -1);  // another thread cannot release it
    EXPECT_EQ(TUReleaseMutex(held.m), 0);
    EXPECT_EQ(TUReleaseMutex(held.m), -1);  // nothing left to release

    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(TUCreateMutex(nullptr), -1);
    EXPECT_EQ(tutest::report_since(seed).location, 1893u);
    // The calls run while the array is being filled, in the order written, so the last report made
    // is that of TUReleaseMutex, 1896. The loop below only looks at the stored results.
    Case cases[] = {
        {TUGetCurrentThreadID(nullptr), 1892}, {TUWaitForMutex(nullptr, 0), 1895},
        {TUWaitFor2Mutexes(held.m, nullptr, 0), 1898}, {TUReleaseMutex(nullptr), 1896},
    };
    for (const auto &c : cases) EXPECT_EQ(c.status, -1) << c.location;
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1896u);
    EXPECT_EQ(r.message, 107u);

    TUMutex none = nullptr;
    // Removing a mutex that was never made is no error, whether the handle or the pointer to it is
    // null.
    EXPECT_EQ(TURemoveMutex(&none), 0);
    EXPECT_EQ(TURemoveMutex(nullptr), 0);
}
