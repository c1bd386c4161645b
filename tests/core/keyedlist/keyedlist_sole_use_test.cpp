// A hashed list used by the thread that made it alone gets and releases by key
// without the guard.  These tests hold that way to the guarded one: the same random
// sequence of calls answered alike on a list in sole use and on a shared one; an
// entry held by the sole user keeps another thread waiting; and other threads
// setting, getting, destroying and resizing the index while the sole user keeps
// looking (run under ThreadSanitizer and AddressSanitizer by their builds), with
// every value given up exactly once.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "kl_support.h"
#include "pw_base.h"

using kl::as_value;
using kl::Freed;

namespace {

TULList *new_pointer_list() { return TULCreateHash(0, Freed::callback, TULPointerKeyHash); }

// Another thread takes and gives the list lock once: the list is shared from then on.
void share_list(TULList *l) {
    std::thread([l] {
        ASSERT_EQ(TULLockList(l, 0), 0);
        ASSERT_EQ(TULUnlockList(l, 0), 0);
    }).join();
}

bool in_sole_use(TULList *l) { return l->soleUser.load() == pw::thread_id(); }

// What one call answered, comparable across two lists (entries by their key).
struct Answer {
    PWSStatus status;
    uintptr_t value;
    uintptr_t entryKey;
    bool operator==(const Answer &o) const {
        return status == o.status && value == o.value && entryKey == o.entryKey;
    }
};

std::ostream &operator<<(std::ostream &os, const Answer &a) {
    return os << "{status " << a.status << ", value " << a.value << ", entry " << a.entryKey << "}";
}

// One list driven by the random script: the entries it holds, by key, as often as taken.
struct Driven {
    TULList *list;
    std::multimap<uintptr_t, TULEntry *> held;

    Answer get(uintptr_t key) {
        void *value = nullptr;
        TULEntry *e = nullptr;
        const PWSStatus status = TULGetByKey(list, 0, nullptr, key, &value, &e);
        if (e) held.emplace(key, e);
        return {status, reinterpret_cast<uintptr_t>(value), e ? e->intKey : 0};
    }
    Answer set(uintptr_t key, uintptr_t value, bool hold) {
        TULEntry *e = nullptr;
        const PWSStatus status = TULSetByKey(list, 0, nullptr, key, as_value(value), hold ? &e : nullptr);
        if (e) held.emplace(key, e);
        return {status, 0, e ? e->intKey : 0};
    }
    Answer release(uintptr_t key) {
        auto it = held.find(key);
        if (it == held.end()) return {-2, 0, 0};
        TULEntry *e = it->second;
        const uintptr_t entryKey = e->intKey;
        held.erase(it);
        const PWSStatus status = TULReleaseEntryLock(list, 0, &e);
        return {status, 0, entryKey};
    }
    Answer destroy(uintptr_t key) { return {TULDestroyByKey(list, 0, nullptr, key), 0, 0}; }
    Answer get_under_list_lock(uintptr_t key) {
        EXPECT_EQ(TULLockList(list, 0), 0);
        Answer a = get(key);
        EXPECT_EQ(TULUnlockList(list, 0), 0);
        return a;
    }
    Answer state() const {
        int32_t size = 0;
        TULGetSize(list, 0, &size);
        // Holds the sole user's gets keep aside count as entry locks.
        return {PWSStatus(size), uintptr_t(list->lockedCount + list->soleHeldCount), uintptr_t(list->pendingCount)};
    }
};

}  // namespace

class KeyedListSoleUse : public kl::Fresh {};

TEST_F(KeyedListSoleUse, AnswersEveryCallAsTheGuardedWayDoes) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Freed::reset();
        Driven sole{new_pointer_list(), {}};
        Driven shared{new_pointer_list(), {}};
        share_list(shared.list);
        ASSERT_TRUE(in_sole_use(sole.list));
        ASSERT_FALSE(in_sole_use(shared.list));
        std::mt19937 rng(seed);
        // Few keys, so gets hit held, destroyed and missing entries often; enough sets and
        // destroys that the index grows and shrinks again.
        const uintptr_t keys = seed % 2 ? 40 : 400;
        uintptr_t nextValue = 1;
        for (int step = 0; step < 20000; ++step) {
            const uintptr_t key = 16 * (1 + rng() % keys);  // aligned like the addresses filed
            const unsigned op = rng() % 10;
            Answer a, b;
            switch (op) {
                case 0:
                case 1:
                case 2:
                case 3:
                    a = sole.get(key), b = shared.get(key);
                    break;
                case 4:
                case 5: {
                    const uintptr_t value = nextValue++;
                    const bool hold = rng() % 4 == 0;
                    a = sole.set(key, value, hold), b = shared.set(key, value, hold);
                    break;
                }
                case 6:
                case 7:
                    a = sole.release(key), b = shared.release(key);
                    break;
                case 8:
                    a = sole.destroy(key), b = shared.destroy(key);
                    break;
                default:
                    a = sole.get_under_list_lock(key), b = shared.get_under_list_lock(key);
                    break;
            }
            ASSERT_EQ(a, b) << "seed " << seed << " step " << step << " op " << op << " key " << key;
            ASSERT_EQ(sole.state(), shared.state()) << "seed " << seed << " step " << step;
        }
        // A release of an entry nobody holds is refused both ways.
        {
            void *value = nullptr;
            TULEntry *e = nullptr;
            for (Driven *d : {&sole, &shared}) {
                ASSERT_EQ(TULSetByKey(d->list, 0, nullptr, 8, as_value(1), nullptr), 0);
                ASSERT_EQ(TULGetByKey(d->list, 0, nullptr, 8, &value, &e), 0);
                TULEntry *again = e;
                EXPECT_EQ(TULReleaseEntryLock(d->list, 0, &e), 0);
                EXPECT_EQ(TULReleaseEntryLock(d->list, 0, &again), -1);
            }
        }
        // The key is taken first: the release takes it out of the held ones.
        while (!sole.held.empty()) {
            const auto key = sole.held.begin()->first;
            ASSERT_EQ(sole.release(key), shared.release(key));
        }
        // The script ran the guard-free way throughout on the one, never on the other.
        EXPECT_TRUE(in_sole_use(sole.list));
        EXPECT_EQ(sole.state(), shared.state());
        EXPECT_EQ(sole.list->lockedCount, 0);
        const int before = Freed::total();
        int32_t size = 0;
        TULGetSize(sole.list, 0, &size);
        TULDestroyList(sole.list, 0);
        TULDestroyList(shared.list, 0);
        EXPECT_EQ(Freed::total() - before, 2 * size);
    }
}

// A hold the sole user's get keeps aside is a hold for every step that reads entry locks:
// destroying the entry or the list waits for its release, the list lock shows it in the
// counts, more holds than the list keeps aside are written into their entries, and a
// value set while held is the one the next get answers.
TEST_F(KeyedListSoleUse, HoldsKeptAsideCountForEveryStepThatReadsEntryLocks) {
    enum class Step { DestroyEntry, DestroyList, LockList, ManyHolds, SetWhileHeld };
    for (Step step : {Step::DestroyEntry, Step::DestroyList, Step::LockList, Step::ManyHolds, Step::SetWhileHeld}) {
        SCOPED_TRACE(static_cast<int>(step));
        Freed::reset();
        TULList *l = new_pointer_list();
        constexpr uintptr_t kKeys = 3 * TULList::kSoleHolds;
        for (uintptr_t k = 1; k <= kKeys; ++k) ASSERT_EQ(TULSetByKey(l, 0, nullptr, 16 * k, as_value(k), nullptr), 0);
        const size_t holds = step == Step::ManyHolds ? kKeys : 1;
        std::vector<TULEntry *> held(holds);
        for (size_t i = 0; i < holds; ++i) {
            void *value = nullptr;
            ASSERT_EQ(TULGetByKey(l, 0, nullptr, 16 * (i + 1), &value, &held[i]), 0);
            ASSERT_EQ(value, as_value(i + 1));
        }
        ASSERT_TRUE(in_sole_use(l));
        switch (step) {
            case Step::DestroyEntry:
                ASSERT_EQ(TULDestroyByKey(l, 0, nullptr, 16), 0);
                EXPECT_EQ(Freed::of(as_value(1)), 0);  // held: given up at the release
                EXPECT_EQ(held[0]->value, as_value(1));
                break;
            case Step::DestroyList:
                ASSERT_EQ(TULDestroyList(l, 0), 0);
                EXPECT_EQ(Freed::of(as_value(1)), 0);  // the list waits for the hold
                EXPECT_EQ(Freed::of(as_value(2)), 0);
                break;
            case Step::LockList:
            case Step::ManyHolds:
                ASSERT_EQ(TULLockList(l, 0), 0);
                EXPECT_EQ(l->soleHeldCount, 0);
                EXPECT_EQ(l->lockedCount, int32_t(holds));
                for (TULEntry *e : held) {
                    EXPECT_EQ(e->lockCount, 1);
                    EXPECT_EQ(e->owner, pw::thread_id());
                }
                ASSERT_EQ(TULUnlockList(l, 0), 0);
                break;
            case Step::SetWhileHeld: {
                ASSERT_EQ(TULSetByKey(l, 0, nullptr, 16, as_value(100), nullptr), 0);
                void *value = nullptr;
                TULEntry *again = nullptr;
                ASSERT_EQ(TULGetByKey(l, 0, nullptr, 16, &value, &again), 0);  // re-entrant
                EXPECT_EQ(value, as_value(100));
                EXPECT_EQ(TULReleaseEntryLock(l, 0, &again), 0);
                break;
            }
        }
        // Released in the order taken, not the reverse.
        for (TULEntry *&e : held) EXPECT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
        if (step == Step::DestroyList) {
            EXPECT_EQ(Freed::total(), int(kKeys));  // the release finished the list
            continue;
        }
        EXPECT_EQ(Freed::of(as_value(1)), step == Step::DestroyEntry ? 1 : 0);
        EXPECT_TRUE(in_sole_use(l));
        ASSERT_EQ(TULLockList(l, 0), 0);
        EXPECT_EQ(l->lockedCount, 0);
        ASSERT_EQ(TULUnlockList(l, 0), 0);
        TULDestroyList(l, 0);
    }
}

TEST_F(KeyedListSoleUse, AnEntryHeldByTheSoleUserKeepsAnotherThreadWaiting) {
    TULList *l = new_pointer_list();
    ASSERT_EQ(TULSetByKey(l, 0, nullptr, 64, as_value(7), nullptr), 0);
    void *value = nullptr;
    TULEntry *e = nullptr;
    ASSERT_EQ(TULGetByKey(l, 0, nullptr, 64, &value, &e), 0);
    ASSERT_TRUE(in_sole_use(l));
    // The hold is kept aside in the list, the entry untouched, until another step needs it.
    ASSERT_EQ(l->soleHeldCount, 1);
    ASSERT_EQ(l->soleHeld[0], e);
    ASSERT_EQ(e->owner, 0u);

    std::atomic<bool> got{false};
    std::thread other([&] {
        void *v = nullptr;
        TULEntry *held = nullptr;
        EXPECT_EQ(TULGetByKey(l, 0, nullptr, 64, &v, &held), 0);
        got = true;
        EXPECT_EQ(v, as_value(8));  // the value the sole user set before letting go
        EXPECT_EQ(TULReleaseEntryLock(l, 0, &held), 0);
    });
    ASSERT_TRUE(kl::wait_for_waiter(l));
    EXPECT_FALSE(got.load());
    EXPECT_EQ(l->soleUser.load(), 0u);  // the other thread ended sole use before it waited
    // ... and wrote the kept-aside hold into the entry as the sole user's own.
    EXPECT_EQ(l->soleHeldCount, 0);
    EXPECT_EQ(e->owner, pw::thread_id());
    EXPECT_EQ(e->lockCount, 2);  // the sole user's hold and the other thread's wait
    ASSERT_EQ(TULSetByKey(l, 0, nullptr, 64, as_value(8), nullptr), 0);  // while holding it
    EXPECT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(l->lockedCount, 0);
    TULDestroyList(l, 0);
    EXPECT_EQ(Freed::of(as_value(8)), 1);
}

TEST_F(KeyedListSoleUse, OtherThreadsChangeTheListWhileTheSoleUserKeepsLooking) {
    constexpr int kRounds = 6, kThreads = 4, kKeys = 2000;
    for (int round = 0; round < kRounds; ++round) {
        Freed::reset();
        TULList *l = new_pointer_list();
        std::atomic<uintptr_t> nextValue{1};
        std::atomic<int> stored{0};
        for (int k = 0; k < kKeys; ++k, ++stored) {
            const uintptr_t fresh = nextValue++;
            ASSERT_EQ(TULSetByKey(l, 0, nullptr, 16 * fresh, as_value(fresh), nullptr), 0);
        }
        std::atomic<bool> go{false}, stop{false};
        // The others file new keys (the index grows), destroy runs of keys (it shrinks
        // again), get and hold entries, and destroy entries they hold.  A key is filed once
        // (the value number is the key), so no value is ever replaced.
        auto keyspace = [&] { return kKeys + nextValue.load(); };
        auto other = [&](unsigned seed) {
            std::mt19937 rng(seed);
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 3000; ++i) {
                const uintptr_t key = 16 * (1 + rng() % keyspace());
                void *value = nullptr;
                TULEntry *e = nullptr;
                switch (rng() % 4) {
                    case 0: {
                        const uintptr_t fresh = nextValue++;
                        ASSERT_EQ(TULSetByKey(l, 0, nullptr, 16 * fresh, as_value(fresh), nullptr), 0);
                        ++stored;
                        break;
                    }
                    case 1:
                        for (uintptr_t k = key; k < key + 16 * 12; k += 16) TULDestroyByKey(l, 0, nullptr, k);
                        break;
                    case 2:
                        if (TULGetByKey(l, 0, nullptr, key, &value, &e) == 0) {
                            EXPECT_NE(value, nullptr);
                            EXPECT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
                        }
                        break;
                    default:
                        if (TULGetByKey(l, 0, nullptr, key, &value, &e) == 0) {
                            TULDestroyByKey(l, 0, nullptr, key);
                            EXPECT_EQ(e->value, value);
                            EXPECT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
                        }
                        break;
                }
            }
        };
        std::vector<std::thread> others;
        for (int t = 0; t < kThreads; ++t) others.emplace_back(other, 100u * round + t);
        // The sole user looks keys up and holds some a while; the others start at a point
        // that moves from round to round, so the hand-over meets it in different steps.
        std::mt19937 rng(round);
        std::vector<TULEntry *> holding;
        int lookups = 0;
        const int startAt = 500 * round;
        std::thread stopper([&] {
            for (auto &t : others) t.join();
            stop = true;
        });
        while (!stop.load()) {
            if (lookups == startAt) go = true;
            const uintptr_t key = 16 * (1 + rng() % keyspace());
            void *value = nullptr;
            TULEntry *e = nullptr;
            if (TULGetByKey(l, 0, nullptr, key, &value, &e) == 0) {
                EXPECT_NE(value, nullptr);
                EXPECT_EQ(e->intKey, key);
                holding.push_back(e);
            }
            if (holding.size() > 3 || (!holding.empty() && rng() % 2)) {
                TULEntry *h = holding.back();
                holding.pop_back();
                EXPECT_EQ(TULReleaseEntryLock(l, 0, &h), 0);
            }
            ++lookups;
        }
        stopper.join();
        for (TULEntry *h : holding) EXPECT_EQ(TULReleaseEntryLock(l, 0, &h), 0);
        EXPECT_EQ(l->soleUser.load(), 0u) << "round " << round;
        EXPECT_EQ(l->lockedCount, 0);
        EXPECT_EQ(l->pendingCount, 0);
        TULDestroyList(l, 0);
        EXPECT_EQ(Freed::total(), stored.load()) << "round " << round;
        std::lock_guard<std::mutex> g(Freed::lock());
        for (auto &kv : Freed::counts()) EXPECT_EQ(kv.second, 1) << kv.first;
    }
}

TEST_F(KeyedListSoleUse, AChildProcessTakesOverAListItsParentUsedAlone) {
    TULList *l = new_pointer_list();
    ASSERT_EQ(TULSetByKey(l, 0, nullptr, 32, as_value(5), nullptr), 0);
    ASSERT_TRUE(in_sole_use(l));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child's copy is in sole use of the thread that forked; another thread of the
        // child ends it (making the child's threads pass the barrier) before it looks.
        bool ok = false;
        std::thread([&] {
            void *value = nullptr;
            TULEntry *e = nullptr;
            ok = TULGetByKey(l, 0, nullptr, 32, &value, &e) == 0 && value == as_value(5) &&
                 l->soleUser.load() == 0 && TULReleaseEntryLock(l, 0, &e) == 0 && l->lockedCount == 0;
        }).join();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(in_sole_use(l));  // the parent's list is its own still
    TULDestroyList(l, 0);
}
