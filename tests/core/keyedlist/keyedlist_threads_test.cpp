// Keyed lists across real threads: entries held by one thread while others
// destroy them, wait for them or destroy the whole list; the list lock held while
// waiting for an entry; moving lists both ways at once; and a mixed load whose
// every value must be given up exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "cp_mem.h"
#include "kl_support.h"

using kl::as_value;
using kl::new_hashed;
using kl::Freed;
using kl::last_report;
using kl::Report;
using kl::wait_for_waiter;

namespace {


// A thread that takes an entry by key, signals, and releases it when told to.
struct Holder {
    // Fulfilled only after all the locks are taken, so a caller that gets past entry() knows the
    // entry is already held.
    std::promise<TULEntry *> taken;
    std::promise<void> release;
    std::thread thread;
    // Set after the last release and before the thread ends, so it is sure to be true once
    // let_go() has returned.
    std::atomic<bool> released{false};

    // Takes the same entry `times` times on one thread. The thread captures `this`, so the Holder
    // must outlive it, and let_go() must run before the Holder goes: destroying a joinable
    // std::thread ends the program.
    Holder(TULList *l, const char *key, int times = 1) {
        // A shared future can be copied into the lambda, which a plain std::future cannot.
        auto releaseSignal = release.get_future().share();
        thread = std::thread([this, l, key, times, releaseSignal] {
            TULEntry *e = nullptr;
            void *value = nullptr;
            for (int i = 0; i < times; ++i) TULGetByKey(l, 0, key, 0, &value, &e);
            taken.set_value(e);
            releaseSignal.wait();
            for (int i = 0; i < times; ++i) {
                // The release call takes the address of the pointer, so each pass hands it a copy
                // and `e` stays intact for the next one.
                TULEntry *copy = e;
                TULReleaseEntryLock(l, 0, &copy);
            }
            released = true;
        });
    }
    // Blocks until the thread holds the entry. Call it once per Holder, because a second
    // get_future() on the same promise throws.
    TULEntry *entry() { return taken.get_future().get(); }
    // Joins as well as signals, so on return the locks are gone and whatever the last release gave
    // up has already been counted.
    void let_go() {
        release.set_value();
        thread.join();
    }
};

}  // namespace

class KeyedListThreads : public kl::Fresh {};

TEST_F(KeyedListThreads, EntryDestroyedByKeyWhileAnotherThreadHoldsIt) {
    TULList *l = new_hashed();
    char *text = cp_strdup("held value");
    ASSERT_EQ(TULSetByKey(l, 0, "k", 0, text, nullptr), 0);
    Holder holder(l, "k");
    TULEntry *held = holder.entry();
    ASSERT_NE(held, nullptr);

    // Succeeds at once in spite of the hold: the key stops being found immediately, while the
    // value is given up only at the holder's release.
    ASSERT_EQ(TULDestroyByKey(l, 0, "k", 0), 0);
    void *value;
    TULEntry *e = nullptr;
    EXPECT_EQ(TULGetByKey(l, 0, "k", 0, &value, &e), TE_MSG_NO_ENTRY);
    EXPECT_EQ(Freed::of(text), 0);
    EXPECT_STREQ(held->keyText, "k");  // the holder still reads key and value
    EXPECT_STREQ(static_cast<char *>(held->value), "held value");

    holder.let_go();
    EXPECT_EQ(Freed::of(text), 1);
    // Giving the value up only counted it, so the test still owns the text and frees it here,
    // after the last check that uses its address.
    cp_free(text);
    ASSERT_EQ(TULDestroyList(l, 0), 0);
    EXPECT_EQ(Freed::total(), 1);
}

TEST_F(KeyedListThreads, ListDestroyedWhileAnotherThreadHoldsAnEntry) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "a", 0, as_value(1), nullptr);
    TULSetByKey(l, 0, "b", 0, as_value(2), nullptr);
    Holder holder(l, "a");
    holder.entry();

    // The held entry postpones the destruction, so not even the unheld "b" is given up yet.
    ASSERT_EQ(TULDestroyList(l, 0), 0);
    EXPECT_EQ(Freed::total(), 0);
    // Still fully usable until the last lock goes.
    ASSERT_EQ(TULSetByKey(l, 0, "c", 0, as_value(3), nullptr), 0);
    // Nobody holds "b", so its value is given up during this call and not at the end with the
    // others.
    ASSERT_EQ(TULDestroyByKey(l, 0, "b", 0), 0);
    EXPECT_EQ(Freed::of(as_value(2)), 1);
    void *value;
    TULEntry *e = nullptr;
    ASSERT_EQ(TULGetByKey(l, 0, "c", 0, &value, &e), 0);
    ASSERT_EQ(TULReleaseEntryLock(l, 0, &e), 0);  // other locks remain: not yet destroyed
    EXPECT_EQ(Freed::total(), 1);

    holder.let_go();  // the last release destroys the list
    // "b" was counted earlier; "a" and "c" follow now, which makes 3. The list is gone from here
    // on and `l` must not be used.
    EXPECT_EQ(Freed::total(), 3);
    EXPECT_EQ(Freed::of(as_value(1)), 1);
    EXPECT_EQ(Freed::of(as_value(3)), 1);
}

TEST_F(KeyedListThreads, WaiterForAnEntryThatDiesGetsNoEntryAndFinishesIt) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "k", 0, as_value(1), nullptr);
    TULEntry *mine = nullptr;
    void *value;
    ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &value, &mine), 0);

    auto waiter = std::async(std::launch::async, [l] {
        void *v = nullptr;
        TULEntry *e = nullptr;
        return TULGetByKey(l, 0, "k", 0, &v, &e);
    });
    // Without this wait the destroy could come first, and the other thread would get the same
    // result from a plain failed lookup, never having waited.
    ASSERT_TRUE(wait_for_waiter(l));
    ASSERT_EQ(TULDestroyByKey(l, 0, "k", 0), 0);
    ASSERT_EQ(TULReleaseEntryLock(l, 0, &mine), 0);
    EXPECT_EQ(waiter.get(), TE_MSG_NO_ENTRY);
    EXPECT_EQ(Freed::of(as_value(1)), 1);
    // Neither the released lock nor the failed wait may leave a count behind.
    EXPECT_EQ(l->lockedCount, 0);
    TULDestroyList(l, 0);
    EXPECT_EQ(Freed::total(), 1);
}

TEST_F(KeyedListThreads, SetByKeyStartsAgainWhenItsEntryDied) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "k", 0, as_value(1), nullptr);
    TULEntry *mine = nullptr;
    void *value;
    ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &value, &mine), 0);

    // Blocks on the held entry. That entry dies during the wait, so the call has to file value 2
    // under a new entry rather than write into the dead one.
    auto setter = std::async(std::launch::async, [l] { return TULSetByKey(l, 0, "k", 0, as_value(2), nullptr); });
    ASSERT_TRUE(wait_for_waiter(l));
    ASSERT_EQ(TULDestroyByKey(l, 0, "k", 0), 0);
    ASSERT_EQ(TULReleaseEntryLock(l, 0, &mine), 0);
    EXPECT_EQ(setter.get(), 0);
    EXPECT_EQ(Freed::of(as_value(1)), 1);
    TULEntry *e = nullptr;
    ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &value, &e), 0);
    EXPECT_EQ(value, as_value(2));
    TULReleaseEntryLock(l, 0, &e);
    TULDestroyList(l, 0);
    // Value 1 was given up when its entry died and value 2 goes with the list.
    EXPECT_EQ(Freed::total(), 2);
}

TEST_F(KeyedListThreads, AnEntryTakenTwiceMustBeReleasedTwice) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "k", 0, as_value(1), nullptr);
    Holder holder(l, "k", 2);
    TULEntry *held = holder.entry();
    // The second take by the same thread does not block; it raises the count on the entry.
    EXPECT_EQ(held->lockCount, 2);
    std::atomic<bool> got{false};
    std::thread other([&] {
        void *v;
        TULEntry *e = nullptr;
        ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &v, &e), 0);
        got = true;
        TULReleaseEntryLock(l, 0, &e);
    });
    ASSERT_TRUE(wait_for_waiter(l));
    // The waiter is known to be blocked at this point, so a true flag would mean it got in past
    // the two locks.
    EXPECT_FALSE(got.load());
    holder.let_go();
    other.join();
    EXPECT_TRUE(got.load());
    TULDestroyList(l, 0);
}

TEST_F(KeyedListThreads, WaitingForAnEntryUnderTheListLockDoesNotDeadlock) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "k", 0, as_value(1), nullptr);
    Holder holder(l, "k");
    holder.entry();
    ASSERT_EQ(TULLockList(l, 0), 0);
    // Locked twice on purpose: the wait below has to give up both levels and take both back, not
    // just one.
    ASSERT_EQ(TULLockList(l, 0), 0);
    std::thread releaser([&] {
        ASSERT_TRUE(wait_for_waiter(l));
        holder.let_go();  // needs the list lock, which the waiting thread gave up
    });
    void *value;
    TULEntry *e = nullptr;
    // Returns only if the list lock is let go during the wait, since the holder's release needs
    // that lock. Otherwise the test hangs here.
    ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &value, &e), 0);
    releaser.join();
    EXPECT_TRUE(holder.released.load());
    TULReleaseEntryLock(l, 0, &e);
    // Both list locks are held again: another thread must wait for two unlocks.
    std::atomic<bool> done{false};
    std::thread setter([&] {
        TULSetByKey(l, 0, "x", 0, as_value(2), nullptr);
        done = true;
    });
    ASSERT_TRUE(wait_for_waiter(l));
    ASSERT_EQ(TULUnlockList(l, 0), 0);
    // One of the two levels is still held, so the setter must still be waiting.
    EXPECT_FALSE(done.load());
    ASSERT_EQ(TULUnlockList(l, 0), 0);
    setter.join();
    EXPECT_TRUE(done.load());
    TULDestroyList(l, 0);
    EXPECT_EQ(Freed::total(), 2);
}

TEST_F(KeyedListThreads, ThreadsafeCannotBeTurnedOffUnderAnotherThread) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "k", 0, as_value(1), nullptr);
    Holder holder(l, "k");
    holder.entry();
    // Clears any earlier error, so the report checked below can only come from the refused call.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TULSetOption(l, 0, "threadsafe", 0), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1921, 1938}));
    int32_t on = 0;
    TULGetOption(l, 0, "threadsafe", &on);
    EXPECT_EQ(on, 1);
    holder.let_go();
    // The same call succeeds once the other thread's hold is gone, so the refusal came from the
    // hold alone.
    EXPECT_EQ(TULSetOption(l, 0, "threadsafe", 0), 0);
    TULDestroyList(l, 0);
}

TEST_F(KeyedListThreads, MovingTwoListsIntoEachOtherAtOnce) {
    TULList *a = new_hashed(), *b = new_hashed();
    for (uintptr_t k = 1; k <= 20; ++k) TULSetByKey(a, 0, nullptr, k, as_value(k), nullptr);
    // The key ranges 1 to 20 and 21 to 40 do not overlap, so no move can meet a key already
    // present in the target.
    for (uintptr_t k = 21; k <= 40; ++k) TULSetByKey(b, 0, nullptr, k, as_value(k), nullptr);
    auto mover = [](TULList *to, TULList *from) {
        for (int i = 0; i < 200; ++i) EXPECT_EQ(TULAppendList(to, 0, from, 0), 0);
    };
    // The two threads pass the lists in opposite order. Locking them simply in argument order
    // could leave each thread waiting for the other for ever.
    std::thread t1(mover, a, b), t2(mover, b, a);
    t1.join();
    t2.join();
    int32_t sa = 0, sb = 0;
    TULGetSize(a, 0, &sa);
    TULGetSize(b, 0, &sb);
    // Which list ends up with the entries depends on timing; only the sum is fixed.
    EXPECT_EQ(sa + sb, 40);
    EXPECT_EQ(Freed::total(), 0);
    TULDestroyList(a, 0);
    TULDestroyList(b, 0);
    EXPECT_EQ(Freed::total(), 40);
}

TEST_F(KeyedListThreads, MixedLoadGivesEveryValueUpExactlyOnce) {
    TULList *l = new_hashed();
    TULSetCompareFunction(l, 0, TULPointerKeyCompare);
    std::atomic<uintptr_t> nextValue{1};
    std::atomic<int> stored{0};
    constexpr int kThreads = 6, kOps = 1500, kWindow = 24;
    auto work = [&](unsigned seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < kOps; ++i) {
            // Keys are never reused, so no value is ever replaced; the others aim at recent keys.
            const uintptr_t newest = nextValue.load();
            // With newest at 100 the key falls in 77 to 100; with newest at 10 it falls in 1 to
            // 10. It is never 0, and it may name an entry that is destroyed or not filed yet, so
            // the lookups and destroys below may fail.
            const uintptr_t key = newest > kWindow ? newest - rng() % kWindow : 1 + rng() % newest;
            void *value = nullptr;
            TULEntry *e = nullptr;
            switch (rng() % 6) {
                case 0:
                case 1: {
                    // The atomic increment gives each number to one thread only, and it serves as
                    // both key and value.
                    const uintptr_t fresh = nextValue++;
                    ASSERT_EQ(TULSetByKey(l, 0, nullptr, fresh, as_value(fresh), nullptr), 0);
                    ++stored;
                    break;
                }
                case 2:
                    if (TULGetByKey(l, 0, nullptr, key, &value, &e) == 0) {
                        std::this_thread::yield();
                        EXPECT_NE(value, nullptr);
                        TULReleaseEntryLock(l, 0, &e);
                    }
                    break;
                case 3:
                    TULDestroyByKey(l, 0, nullptr, key);
                    break;
                case 4: {  // hold one entry while destroying it
                    if (TULGetByKey(l, 0, nullptr, key, &value, &e) == 0) {
                        TULDestroyByKey(l, 0, nullptr, key);
                        // The destroy may have been done first by another thread, so its result is
                        // ignored. Either way this thread's lock must keep the value in place
                        // until the release.
                        EXPECT_EQ(e->value, value);
                        TULReleaseEntryLock(l, 0, &e);
                    }
                    break;
                }
                default: {  // a walk, abandoned now and then
                    TULEntry *cursor = nullptr;
                    int steps = 0;
                    while (TULGetNext(l, 0, &cursor, nullptr, nullptr, &value, &e) == 0) {
                        EXPECT_NE(value, nullptr);
                        TULReleaseEntryLock(l, 0, &e);
                        // Leaves about half of the walks that reach a fifth entry; the random
                        // number is drawn only at that step.
                        if (++steps == 5 && rng() % 2) break;
                    }
                    // Needed after an abandoned walk as well as a finished one, because the cursor
                    // may still stand on an entry.
                    TULReleaseCursor(l, 0, &cursor);
                    break;
                }
            }
        }
    };
    std::vector<std::thread> threads;
    // Fixed seeds, 1234 to 1239, repeat each thread's random draws, though not how the threads
    // interleave.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, 1234u + t);
    for (auto &t : threads) t.join();
    EXPECT_EQ(l->lockedCount, 0);
    EXPECT_EQ(l->pendingCount, 0);
    TULDestroyList(l, 0);
    EXPECT_EQ(Freed::total(), stored.load());
    std::lock_guard<std::mutex> g(Freed::lock());
    // The total alone could hide one value given up twice and another never. With every count at 1
    // and the total equal to the number stored, neither is possible.
    for (auto &kv : Freed::counts()) EXPECT_EQ(kv.second, 1) << kv.first;
}

TEST_F(KeyedListThreads, SequentialListUnderOrderLocksAndDestroys) {
    TULList *l = TULCreate(0, Freed::callback);
    for (uintptr_t v = 1; v <= 200; ++v) TULAppend(l, 0, as_value(v), nullptr);
    auto walker = [&] {
        for (int round = 0; round < 20; ++round) {
            TULLockOrder(l, 0);
            int32_t size = 0;
            TULGetSize(l, 0, &size);
            for (int32_t i = 0; i < size; ++i) {
                void *value;
                TULEntry *e = nullptr;
                // The size was read once, before this loop destroys anything, so an index may no
                // longer yield an entry and the result must be checked.
                if (TULGet(l, 0, i, &value, &e) == 0) {
                    // Value 5 goes in round 2, since 5 + 2 is divisible by 7. The entry is
                    // destroyed while this thread holds it, so its value cannot be given up before
                    // the release below.
                    if ((reinterpret_cast<uintptr_t>(value) + round) % 7 == 0) TULDestroy(l, 0, i);
                    TULReleaseEntryLock(l, 0, &e);
                }
            }
            TULUnlockOrder(l, 0);
        }
    };
    std::thread t1(walker), t2(walker);
    t1.join();
    t2.join();
    int32_t size = 0;
    TULGetSize(l, 0, &size);
    // How many values go depends on the interleaving, but each of the 200 must be either given up
    // or still in the list.
    EXPECT_EQ(Freed::total() + size, 200);
    TULDestroyList(l, 0);
    EXPECT_EQ(Freed::total(), 200);
}
