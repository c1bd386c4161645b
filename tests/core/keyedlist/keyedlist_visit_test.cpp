// A short look at an entry under the list lock alone, while nobody holds the entry: the
// general visit, which finds the key through the entry's own copy, and the visit of a
// list whose values hold their keys, which confirms the key in the value instead and,
// for a visit that calls nobody, lets the list's sole user look without writing the list
// lock.  Both must find the same entry, or the same absence, or the same hold, for keys
// of every length and shape, in sole use and shared, and while other threads change the
// list (run under ThreadSanitizer and AddressSanitizer by their builds).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kl_support.h"
#include "pw_base.h"
#include "pws_core_internal.h"

namespace {

// A value that holds its own key, as the registry's name entries do: a head, then the text.
struct Head {
    uint64_t words[3];
};
constexpr size_t kKeyAt = sizeof(Head);

void *value_for(const std::string &key) {
    auto *block = static_cast<char *>(std::malloc(kKeyAt + key.size() + 1));
    std::memset(block, 0, kKeyAt);
    std::memcpy(block + kKeyAt, key.c_str(), key.size() + 1);
    return block;
}

const char *key_of(const void *value) { return static_cast<const char *>(value) + kKeyAt; }

void free_value(TULList *, const char *, uintptr_t, void *value) { std::free(value); }

TULList *new_own_key_list() { return TULCreateHash(0, free_value, TULStringKeyHash); }

void remember_value(void *context, void *value) { *static_cast<void **>(context) = value; }

struct Seen {
    TULVisit visit;
    void *value;
    bool operator==(const Seen &o) const { return visit == o.visit && value == o.value; }
};

std::ostream &operator<<(std::ostream &os, const Seen &s) {
    return os << "{visit " << static_cast<int>(s.visit) << ", value " << s.value << "}";
}

Seen general(TULList *l, const std::string &key) {
    Seen s{TULVisit::Held, nullptr};
    s.visit = tul_visit_unheld(l, key.c_str(), 0, remember_value, &s.value);
    return s;
}

// The value and, read while the visit keeps the entry, its key text: once the visit has
// returned, another thread may destroy the entry and give its value up.
struct Looked {
    void *value = nullptr;
    std::string key;
};

void remember_value_and_key(void *context, void *value) {
    auto *looked = static_cast<Looked *>(context);
    looked->value = value;
    looked->key = key_of(value);
}

Seen own_key(TULList *l, const std::string &key, bool callsNobody, std::string *keySeen = nullptr) {
    Looked looked;
    Seen s{TULVisit::Held, nullptr};
    s.visit = tul_visit_unheld_own_key(l, key.c_str(), kKeyAt, remember_value_and_key, &looked, callsNobody);
    s.value = looked.value;
    if (keySeen) *keySeen = looked.key;
    return s;
}

// Keys of every length from none to past five words (each tail of the hash), texts that
// differ from a filed key in one byte at any position, and the registry's own shapes.
std::vector<std::string> filed_keys() {
    std::vector<std::string> keys;
    std::string grown;
    for (int n = 0; n <= 44; ++n) {
        keys.push_back(grown);
        grown += char('a' + n % 26);
    }
    for (int i = 0; i < 600; ++i) keys.push_back("com.zyr.test.Interface" + std::to_string(i));
    for (int i = 0; i < 300; ++i) keys.push_back("key-" + std::to_string(i));
    keys.push_back("\xc3\xa9t\xc3\xa9");  // UTF-8 text
    return keys;
}

std::vector<std::string> asked_keys(const std::vector<std::string> &filed) {
    std::vector<std::string> asked = filed;
    const std::string base = "com.zyr.test.Interface17";
    for (size_t i = 0; i < base.size(); ++i) {
        std::string changed = base;
        changed[i] = char(changed[i] ^ 0x20);
        asked.push_back(changed);
    }
    asked.push_back(base + "0000");
    asked.push_back("com.zyr.test.Interface");
    asked.push_back("key-300");
    asked.push_back(std::string(60, 'z'));
    return asked;
}

class KeyedListVisit : public kl::Fresh {};

// Both visits answer alike: filed keys, missing ones, destroyed ones (whose removal moves
// later slots of their run back), entries the sole user holds (kept aside in the list,
// not yet in the entry) and entries held after the list was shared.
TEST_F(KeyedListVisit, OwnKeyVisitFindsWhatTheGeneralVisitFinds) {
    const std::vector<std::string> filed = filed_keys();
    const std::vector<std::string> asked = asked_keys(filed);
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "sole use");
        TULList *l = new_own_key_list();
        ASSERT_NE(l, nullptr);
        for (const std::string &k : filed) ASSERT_EQ(TULSetByKey(l, 0, k.c_str(), 0, value_for(k), nullptr), 0) << k;
        if (shared) {
            std::thread([l] {
                ASSERT_EQ(TULLockList(l, 0), 0);
                ASSERT_EQ(TULUnlockList(l, 0), 0);
            }).join();
        }
        EXPECT_EQ(l->soleUser.load() == pw::thread_id(), !shared);
        // Every third filed key goes; every fifth of the rest is held by this thread.
        std::vector<TULEntry *> held;
        for (size_t i = 0; i < filed.size(); ++i) {
            if (i % 3 == 1) {
                ASSERT_EQ(TULDestroyByKey(l, 0, filed[i].c_str(), 0), 0) << filed[i];
            } else if (i % 5 == 0) {
                void *value = nullptr;
                TULEntry *e = nullptr;
                ASSERT_EQ(TULGetByKey(l, 0, filed[i].c_str(), 0, &value, &e), 0) << filed[i];
                held.push_back(e);
            }
        }
        int done = 0, missing = 0, heldSeen = 0;
        for (const std::string &k : asked) {
            // The sole user's look first: the holds are still kept aside before it.
            const Seen sole = own_key(l, k, true);
            const Seen want = general(l, k);
            EXPECT_EQ(sole, want) << "\"" << k << "\" calls nobody";
            EXPECT_EQ(own_key(l, k, false), want) << "\"" << k << "\"";
            if (want.visit == TULVisit::Done) {
                ++done;
                EXPECT_STREQ(key_of(want.value), k.c_str());
            }
            missing += want.visit == TULVisit::Missing;
            heldSeen += want.visit == TULVisit::Held;
        }
        // Every kind of answer was compared.
        EXPECT_GT(done, 0);
        EXPECT_GT(missing, 0);
        EXPECT_EQ(heldSeen, int(held.size()));
        for (TULEntry *&e : held) EXPECT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
        // A hold taken right before the look (kept aside while in sole use) is seen.
        void *value = nullptr;
        TULEntry *e = nullptr;
        ASSERT_EQ(TULGetByKey(l, 0, filed[0].c_str(), 0, &value, &e), 0);
        if (!shared) {
            EXPECT_EQ(l->soleHeldCount, 1);
        }
        EXPECT_EQ(own_key(l, filed[0], true).visit, TULVisit::Held);
        EXPECT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
        EXPECT_EQ(own_key(l, filed[0], true), (Seen{TULVisit::Done, value}));
        EXPECT_EQ(TULDestroyList(l, 0), 0);
    }
}

// The sole user keeps looking while other threads, the first of which ends sole use
// mid-way, file and destroy keys (the index grows and shrinks) and hold entries: a look
// never sees a value under another key, and every filed key stays found or held.
TEST_F(KeyedListVisit, OtherThreadsChangeTheListWhileTheSoleUserLooks) {
    constexpr int kStable = 500, kThreads = 3, kSteps = 2000;
    TULList *l = new_own_key_list();
    ASSERT_NE(l, nullptr);
    auto stable = [](int i) { return "stable." + std::to_string(i); };
    for (int i = 0; i < kStable; ++i) ASSERT_EQ(TULSetByKey(l, 0, stable(i).c_str(), 0, value_for(stable(i)), nullptr), 0);
    ASSERT_EQ(l->soleUser.load(), pw::thread_id());

    std::atomic<bool> go{false};
    std::atomic<int> running{kThreads};
    // Each thread files and destroys keys of its own, each at most once at a time, so no
    // value is ever replaced (and lost) and each destroyed one is given up.
    auto other = [&](unsigned seed) {
        std::mt19937 rng(seed);
        std::vector<bool> filedHere(400, false);
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < kSteps; ++i) {
            const unsigned n = rng() % 400;
            const std::string churn = "churn." + std::to_string(seed) + "." + std::to_string(n);
            switch (rng() % 3) {
                case 0: {
                    if (filedHere[n]) break;
                    TULEntry *e = nullptr;
                    void *made = value_for(churn);
                    if (TULSetByKey(l, 0, churn.c_str(), 0, made, &e) == 0) {
                        filedHere[n] = true;
                        TULReleaseEntryLock(l, 0, &e);
                    } else {
                        std::free(made);
                    }
                    break;
                }
                case 1:
                    if (filedHere[n] && TULDestroyByKey(l, 0, churn.c_str(), 0) == 0) filedHere[n] = false;
                    break;
                default: {
                    const std::string k = stable(int(rng() % kStable));
                    void *value = nullptr;
                    TULEntry *e = nullptr;
                    if (TULGetByKey(l, 0, k.c_str(), 0, &value, &e) == 0) TULReleaseEntryLock(l, 0, &e);
                    break;
                }
            }
        }
        --running;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(other, unsigned(t + 1));
    go = true;
    int looks = 0;
    // At least one round of looks, and on until every other thread has finished.
    for (bool last = false; !last; ++looks) {
        last = running.load() == 0;
        const std::string k = stable(looks % kStable);
        std::string seen;
        const Seen s = own_key(l, k, true, &seen);
        ASSERT_NE(s.visit, TULVisit::Missing) << k;
        if (s.visit == TULVisit::Done) {
            ASSERT_EQ(seen, k);
        }
        const std::string churn = "churn.1." + std::to_string(looks % 400);
        const Seen c = own_key(l, churn, looks % 2 == 0, &seen);
        if (c.visit == TULVisit::Done) {
            ASSERT_EQ(seen, churn);
        }
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(l->soleUser.load(), 0u);  // the others ended sole use
    for (int i = 0; i < kStable; ++i) EXPECT_EQ(own_key(l, stable(i), true).visit, TULVisit::Done) << stable(i);
    EXPECT_EQ(TULDestroyList(l, 0), 0);
}

}  // namespace
