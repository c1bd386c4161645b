// Keyed lists on one thread: by-key and by-index operations, sorted insertion,
// order locks, options, walking, moving lists, references, recycle trimming and
// the errors of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "hashtbl.h"
#include "kl_support.h"

using kl::as_value;
using kl::new_hashed;
using kl::Freed;
using kl::last_report;
using kl::Report;

namespace {

// The keys of a hashed list in chain order, walked with a cursor.
std::vector<std::string> walk_keys(TULList *l) {
    std::vector<std::string> keys;
    TULEntry *cursor = nullptr, *entry = nullptr;
    const char *key = nullptr;
    // TULGetNext hands each entry back locked, so every turn has to release it, or the walk would
    // leave holds behind on the list. The cursor is separate: it keeps the place between calls and
    // starts at null, which means the front of the chain.
    while (TULGetNext(l, 0, &cursor, &key, nullptr, nullptr, &entry) == 0) {
        // The key text belongs to the entry, so it is copied into a string before the lock is
        // given back. An entry filed under an integer key has no text and shows up as an empty
        // string.
        keys.push_back(key ? key : "");
        TULReleaseEntryLock(l, 0, &entry);
    }
    // A walk that runs to its end puts the cursor back to null, so no TULReleaseCursor is needed
    // after the loop.
    EXPECT_EQ(cursor, nullptr);
    return keys;
}

// Reads the values by index, as numbers, in list order. The result has one element for each slot
// that TULGetSize counts, so a position in it is an index in the list.
std::vector<uintptr_t> values_of(TULList *l) {
    int32_t size = 0;
    TULGetSize(l, 0, &size);
    std::vector<uintptr_t> out;
    for (int32_t i = 0; i < size; ++i) {
        void *value = nullptr;
        TULEntry *e = nullptr;
        if (TULGet(l, 0, i, &value, &e) == 0) {
            out.push_back(reinterpret_cast<uintptr_t>(value));
            TULReleaseEntryLock(l, 0, &e);
        } else {
            // A slot whose entry was destroyed under an order lock still counts in the size but
            // cannot be got; it is shown as 0. A stored value of 0 looks the same here, so a test
            // that needs to tell them apart must not store 0.
            out.push_back(0);
        }
    }
    return out;
}

// No hash function is given, so the list is addressed by index and refuses the by-key calls.
// Values it gives up are counted by Freed.
TULList *new_sequential() { return TULCreate(0, Freed::callback); }

}  // namespace

// The fixtures add nothing of their own to kl::Fresh; they only sort the tests into named suites.
class KeyedListBoth : public kl::Fresh {};
class KeyedListHashed : public kl::Fresh {};
class KeyedListNaming : public kl::Fresh {};
class KeyedListOptions : public kl::Fresh {};
class KeyedListSequential : public kl::Fresh {};

TEST_F(KeyedListHashed, SetGetReplaceAndDestroy) {
    TULList *l = new_hashed();
    ASSERT_NE(l, nullptr);
    int32_t seed0 = -1, seed = -1, size = -1;
    TULGetChangeSeed(l, 0, &seed0);
    ASSERT_EQ(TULSetByKey(l, 0, "alpha", 0, as_value(1), nullptr), 0);
    ASSERT_EQ(TULSetByKey(l, 0, nullptr, 42, as_value(2), nullptr), 0);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 2);

    // Replacing keeps the size, raises the seed and does not give the old value up.
    TULGetChangeSeed(l, 0, &seed);
    ASSERT_EQ(TULSetByKey(l, 0, "alpha", 0, as_value(3), nullptr), 0);
    int32_t seed2 = 0;
    TULGetChangeSeed(l, 0, &seed2);
    // The seed is compared with the one read just before the replacing set, so the rise comes from
    // the replacement and not from the two sets that added entries.
    EXPECT_GT(seed2, seed);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(Freed::of(as_value(1)), 0);

    void *value = nullptr;
    TULEntry *e = nullptr;
    ASSERT_EQ(TULGetByKey(l, 0, "alpha", 0, &value, &e), 0);
    EXPECT_EQ(value, as_value(3));
    EXPECT_NE(e, nullptr);
    ASSERT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
    // The release clears the caller's pointer, so a second release through the same variable has
    // nothing to act on.
    EXPECT_EQ(e, nullptr);
    // A key text wins over a non-positive integer key.
    ASSERT_EQ(TULGetByKey(l, 0, "alpha", static_cast<uintptr_t>(-5), &value, &e), 0);
    TULReleaseEntryLock(l, 0, &e);
    ASSERT_EQ(TULGetByKey(l, 0, nullptr, 42, &value, &e), 0);
    EXPECT_EQ(value, as_value(2));
    TULReleaseEntryLock(l, 0, &e);
    EXPECT_EQ(TULGetByKey(l, 0, "Alpha", 0, &value, &e), TE_MSG_NO_ENTRY);
    // The value still held 2 from the get before, so null here shows that a miss overwrites the
    // output instead of leaving the old answer in it. The miss itself comes from the capital
    // letter: text keys are matched with case.
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(e, nullptr);

    ASSERT_EQ(TULDestroyByKey(l, 0, "alpha", 0), 0);
    // Nobody holds the entry, so its value is given up inside the destroy call and not at some
    // later release.
    EXPECT_EQ(Freed::of(as_value(3)), 1);
    EXPECT_EQ(TULDestroyByKey(l, 0, "alpha", 0), TE_MSG_NO_ENTRY);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 1);

    ASSERT_EQ(TULDestroyList(l, 0), 0);
    EXPECT_EQ(Freed::of(as_value(2)), 1);
}

TEST_F(KeyedListHashed, SetByKeyHandsBackALockedEntryTheSameThreadCanTakeAgain) {
    TULList *l = new_hashed();
    TULEntry *e1 = nullptr, *e2 = nullptr;
    // Passing an entry address makes the set return its entry locked; with a null address, as in
    // most of these tests, no hold is left behind.
    ASSERT_EQ(TULSetByKey(l, 0, "k", 0, as_value(1), &e1), 0);
    ASSERT_NE(e1, nullptr);
    void *value;
    ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &value, &e2), 0);  // re-entrant
    EXPECT_EQ(e1, e2);
    // Under the list lock both holds show in the entry's and the list's counts.
    ASSERT_EQ(TULLockList(l, 0), 0);
    // One hold comes from the set and one from the get. The list lock is needed before reading the
    // field, because a thread using the list alone may have its holds kept aside in the list and
    // not yet written into the entry.
    EXPECT_EQ(e1->lockCount, 2);
    EXPECT_EQ(l->lockedCount, 2);
    ASSERT_EQ(TULUnlockList(l, 0), 0);
    // Both releases below clear the pointers given to them, so this copy is what the test uses to
    // try a release with no hold left.
    TULEntry *copy = e1;
    ASSERT_EQ(TULReleaseEntryLock(l, 0, &e1), 0);
    ASSERT_EQ(TULReleaseEntryLock(l, 0, &e2), 0);
    EXPECT_EQ(l->lockedCount, 0);

    // A release without a lock to release is a reported failure; a NULL entry is fine.
    TEClearError(theGlobalSystem);
    e1 = copy;
    EXPECT_EQ(TULReleaseEntryLock(l, 0, &e1), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1914, TE_MSG_CALL_FAILED}));
    // The refused release cleared e1 as well, which is why the same call now succeeds: it sees a
    // null entry.
    EXPECT_EQ(TULReleaseEntryLock(l, 0, &e1), 0);
    TULDestroyList(l, 0);
}

TEST_F(KeyedListHashed, DestroyedWhileHeldStaysReadableAndIsFreedOnceAtRelease) {
    TULList *l = new_hashed();
    char *text = cp_strdup("payload");
    ASSERT_EQ(TULSetByKey(l, 0, "k", 0, text, nullptr), 0);
    TULEntry *e = nullptr;
    void *value = nullptr;
    ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &value, &e), 0);
    ASSERT_EQ(TULDestroyByKey(l, 0, "k", 0), 0);
    TULEntry *other = nullptr;
    // The destroy takes the entry out of the index at once, even though its record lives on for
    // the holder. This miss also clears value, so the payload is read through e->value below.
    EXPECT_EQ(TULGetByKey(l, 0, "k", 0, &value, &other), TE_MSG_NO_ENTRY);
    EXPECT_EQ(Freed::of(text), 0);
    EXPECT_STREQ(e->keyText, "k");
    EXPECT_STREQ(static_cast<char *>(e->value), "payload");
    ASSERT_EQ(TULReleaseEntryLock(l, 0, &e), 0);
    EXPECT_EQ(Freed::of(text), 1);
    // The callback only counts what it is given, as it must when other tests store plain numbers
    // as values. The text therefore still has to be freed here.
    cp_free(text);
    TULDestroyList(l, 0);
    // Only the address is looked up, not the freed text. The count staying at 1 shows that
    // destroying the list does not give the value up a second time.
    EXPECT_EQ(Freed::of(text), 1);
}

TEST_F(KeyedListHashed, AutosortPlacesEqualEntriesAfterTheFirstOfThem) {
    TULList *l = new_hashed();
    // This compare function orders entries by their values and not by their keys, so the key texts
    // only serve to tell equal entries apart.
    ASSERT_EQ(TULSetCompareFunction(l, 0, TULPointerKeyCompare), 0);
    ASSERT_EQ(TULSetOption(l, 0, "autosort", 1), 0);
    const char *keys[] = {"first5", "three", "second5", "third5"};
    uintptr_t values[] = {5, 3, 5, 5};
    // The values arrive as 5, 3, 5, 5. "three" goes before "first5", "second5" goes right after
    // "first5", and "third5" also goes right after "first5", which pushes "second5" to the end.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(TULSetByKey(l, 0, keys[i], 0, as_value(values[i]), nullptr), 0);
    EXPECT_EQ(walk_keys(l), (std::vector<std::string>{"three", "first5", "third5", "second5"}));

    // A changed value moves its entry.
    ASSERT_EQ(TULSetByKey(l, 0, "three", 0, as_value(9), nullptr), 0);
    // Raising "three" from 3 to 9 takes it past all the fives, while they keep their order among
    // themselves.
    EXPECT_EQ(walk_keys(l), (std::vector<std::string>{"first5", "third5", "second5", "three"}));
    TULDestroyList(l, 0);
}

TEST_F(KeyedListHashed, InsertionWhileAnEntryIsLockedAppendsUntilSortedAgain) {
    TULList *l = new_hashed();
    TULSetCompareFunction(l, 0, TULPointerKeyCompare);
    TULSetOption(l, 0, "autosort", 1);
    TULSetByKey(l, 0, "b", 0, as_value(2), nullptr);
    TULSetByKey(l, 0, "c", 0, as_value(3), nullptr);
    TULEntry *held = nullptr;
    void *value;
    ASSERT_EQ(TULGetByKey(l, 0, "c", 0, &value, &held), 0);
    // The value 1 belongs at the front, but with "c" held the entry is put at the end and the list
    // is marked unsorted.
    ASSERT_EQ(TULSetByKey(l, 0, "a", 0, as_value(1), nullptr), 0);
    EXPECT_EQ(l->sorted, 0);
    TULReleaseEntryLock(l, 0, &held);
    // Releasing the hold does not sort anything by itself; the order is still the one the append
    // left.
    EXPECT_EQ(walk_keys(l), (std::vector<std::string>{"b", "c", "a"}));
    // Autosort is already on, so it is switched off first; switching it on again is what sorts the
    // entries already there.
    TULSetOption(l, 0, "autosort", 0);
    ASSERT_EQ(TULSetOption(l, 0, "autosort", 1), 0);
    EXPECT_EQ(walk_keys(l), (std::vector<std::string>{"a", "b", "c"}));
    TULDestroyList(l, 0);
}

TEST_F(KeyedListHashed, PointerKeysCompareThreeWay) {
    // Keys 2^32 apart used to compare equal when their difference was cut to 32 bits.
    const uintptr_t low = 0x10, high = (uintptr_t(1) << 32) + 0x10;
    // The two keys differ by exactly 2^32, so their low 32 bits are the same and only a full-width
    // comparison can tell them apart.
    EXPECT_LT(TULStringKeyCompare(nullptr, nullptr, low, nullptr, nullptr, high, nullptr), 0);
    EXPECT_GT(TULStringKeyCompare(nullptr, nullptr, high, nullptr, nullptr, low, nullptr), 0);
    EXPECT_LT(TULPointerKeyCompare(nullptr, nullptr, 0, as_value(low), nullptr, 0, as_value(high)), 0);
    // Values are compared as unsigned: the largest pointer value must come after 1, although read
    // as a signed number it would be -1 and come before it.
    EXPECT_GT(TULPointerKeyCompare(nullptr, nullptr, 0, as_value(~uintptr_t(0)), nullptr, 0, as_value(1)), 0);
    EXPECT_LT(TULStringKeyCompare(nullptr, "abc", 0, nullptr, "abd", 0, nullptr), 0);
    // A missing key text with integer key 0 compares equal to an empty text.
    EXPECT_EQ(TULStringKeyCompare(nullptr, nullptr, 0, nullptr, "", 0, nullptr), 0);
    EXPECT_EQ(TULPointerKeyHash(nullptr, 77), TULStringKeyHash(nullptr, 77));

    TULList *l = TULCreateHash(0, nullptr, TULPointerKeyHash);
    TULSetCompareFunction(l, 0, TULStringKeyCompare);
    TULSetOption(l, 0, "autosort", 1);
    // The higher key is filed first, so finding the low key at the front of the walk below proves
    // that the list was ordered by key and not by arrival.
    TULSetByKey(l, 0, nullptr, high, as_value(1), nullptr);
    TULSetByKey(l, 0, nullptr, low, as_value(2), nullptr);
    int32_t size = 0;
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 2);
    TULEntry *cursor = nullptr, *e = nullptr;
    uintptr_t key = 0;
    ASSERT_EQ(TULGetNext(l, 0, &cursor, nullptr, &key, nullptr, &e), 0);
    EXPECT_EQ(key, low);
    TULReleaseEntryLock(l, 0, &e);
    // The walk stops after one entry, so the cursor still rests on it and must be let go;
    // otherwise the list would wait for it when destroyed.
    TULReleaseCursor(l, 0, &cursor);
    TULDestroyList(l, 0);
}

// Keys that share byte sums ("key-12" and "key-21") and aligned pointers (low bits zero)
// still spread over the index, whose slot count stays a power of two: most keys have a
// home slot of their own and none is filed far from its home.
TEST_F(KeyedListHashed, KeysSpreadOverEveryBucketOfTheIndex) {
    struct Case {
        TULHashFunction hash;
        bool text;
    };
    for (const Case &c : {Case{TULStringKeyHash, true}, Case{TULPointerKeyHash, false}}) {
        TULList *l = TULCreateHash(0, nullptr, c.hash);
        ASSERT_NE(l, nullptr);
        const uintptr_t n = 4000;
        for (uintptr_t i = 0; i < n; ++i) {
            std::string key = "key-" + std::to_string(i);
            // Text keys run from "key-0" to "key-3999" with integer key 0. Integer keys start at
            // 0x10000 and step by 16, so their low four bits are always zero. Values start at 1,
            // so that no entry holds null.
            ASSERT_EQ(TULSetByKey(l, 0, c.text ? key.c_str() : nullptr, c.text ? 0 : 0x10000 + i * 16,
                                  as_value(i + 1), nullptr),
                      0);
        }
        // The index keeps its slot count as a mask, one less than a power of two, so that a hash
        // can be cut to a slot with a single AND.
        const uint32_t slots = l->slotMask + 1;
        ASSERT_EQ(l->indexed, n);
        EXPECT_EQ(slots & (slots - 1), 0u) << slots;
        // At least half of the slots must be free. For 4000 keys this means 8000 or more, and with
        // a power of two that is 8192 at least.
        EXPECT_GE(slots, 2 * n);
        std::set<uint32_t> homes;
        uint32_t filed = 0, farthest = 0;
        for (uint32_t i = 0; i < slots; ++i) {
            // A slot whose tagged field is zero holds no entry.
            if (!l->slots[i].tagged) continue;
            ++filed;
            // Home is the slot the hash points at; a key that finds its home taken is filed
            // further along.
            const uint32_t home = tul::slot_hash(l, l->slots[i]) & l->slotMask;
            homes.insert(home);
            // The distance is masked because a run may go past the last slot and continue at the
            // first. With 8192 slots, an entry at slot 2 whose home is 8190 gives (2 - 8190) &
            // 8191 = 4.
            farthest = std::max(farthest, (i - home) & l->slotMask);
        }
        EXPECT_EQ(filed, n);
        // Well mixed: about (1 - e^-n/slots) * slots distinct homes, short runs.
        EXPECT_GT(homes.size(), n / 2) << (c.text ? "text" : "pointer");
        EXPECT_LT(farthest, 40u) << (c.text ? "text" : "pointer");
        void *value = nullptr;
        TULEntry *e = nullptr;
        // This is the last key filed, i = 3999, whose value is i + 1 = 4000.
        EXPECT_EQ(TULGetByKey(l, 0, c.text ? "key-3999" : nullptr, c.text ? 0 : 0x10000 + 3999 * 16, &value, &e), 0);
        EXPECT_EQ(value, as_value(4000));
        TULReleaseEntryLock(l, 0, &e);
        TULDestroyList(l, 0);
    }
}

TEST_F(KeyedListHashed, WalkGoesOnPastEntriesDestroyedUnderIt) {
    TULList *l = new_hashed();
    // Each value is the character code of its key, so the checks below can ask Freed about an
    // entry by its letter.
    for (const char *k : {"a", "b", "c", "d"}) TULSetByKey(l, 0, k, 0, as_value(uintptr_t(k[0])), nullptr);
    TULEntry *cursor = nullptr, *e = nullptr;
    const char *key = nullptr;
    ASSERT_EQ(TULGetNext(l, 0, &cursor, &key, nullptr, nullptr, &e), 0);
    TULReleaseEntryLock(l, 0, &e);
    ASSERT_EQ(TULGetNext(l, 0, &cursor, &key, nullptr, nullptr, &e), 0);
    EXPECT_STREQ(key, "b");
    TULReleaseEntryLock(l, 0, &e);
    // Destroy the entry the cursor rests on and the one after it.
    ASSERT_EQ(TULDestroyByKey(l, 0, "b", 0), 0);
    ASSERT_EQ(TULDestroyByKey(l, 0, "c", 0), 0);
    EXPECT_EQ(Freed::of(as_value('b')), 0);  // the cursor still holds its record
    EXPECT_EQ(Freed::of(as_value('c')), 1);
    // Moving on takes the cursor off "b", which gives up its value. The destroyed "c" is skipped,
    // so "d" comes next.
    ASSERT_EQ(TULGetNext(l, 0, &cursor, &key, nullptr, nullptr, &e), 0);
    EXPECT_STREQ(key, "d");
    EXPECT_EQ(Freed::of(as_value('b')), 1);
    TULReleaseEntryLock(l, 0, &e);
    EXPECT_EQ(TULGetNext(l, 0, &cursor, &key, nullptr, nullptr, &e), TE_MSG_NO_ENTRY);
    EXPECT_EQ(cursor, nullptr);

    // An abandoned walk lets go of its entry at TULReleaseCursor.
    ASSERT_EQ(TULGetNext(l, 0, &cursor, &key, nullptr, nullptr, &e), 0);
    TULReleaseEntryLock(l, 0, &e);
    // The release clears cursor, so the record it rests on is remembered here to look at its state
    // while the cursor still holds it.
    TULEntry *resting = cursor;
    // The key text is still readable after the entry lock is gone because the cursor keeps the
    // record of "a", the first entry left.
    ASSERT_EQ(TULDestroyByKey(l, 0, key, 0), 0);
    EXPECT_EQ(resting->state, tul::kDestroyed);
    ASSERT_EQ(TULReleaseCursor(l, 0, &cursor), 0);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(Freed::of(as_value('a')), 1);
    TULDestroyList(l, 0);
}

TEST_F(KeyedListHashed, AListDestroyedUnderAWalkGoesWhenTheWalkEnds) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "a", 0, as_value(1), nullptr);
    TULSetByKey(l, 0, "b", 0, as_value(2), nullptr);
    TULEntry *cursor = nullptr, *e = nullptr;
    ASSERT_EQ(TULGetNext(l, 0, &cursor, nullptr, nullptr, nullptr, &e), 0);
    TULReleaseEntryLock(l, 0, &e);
    // The call answers 0 although the list stays for now: the destruction is accepted and put off
    // until the cursor lets go.
    ASSERT_EQ(TULDestroyList(l, 0), 0);
    EXPECT_EQ(Freed::total(), 0);  // the cursor still rests on "a"
    // This release finishes the destruction and gives up both values. The list must not be used
    // after it, so the test ends without another TULDestroyList.
    ASSERT_EQ(TULReleaseCursor(l, 0, &cursor), 0);
    EXPECT_EQ(Freed::total(), 2);
}

TEST_F(KeyedListHashed, EmptyListWalkEnds) {
    TULList *l = new_hashed();
    TULEntry *cursor = nullptr, *e = nullptr;
    EXPECT_EQ(TULGetNext(l, 0, &cursor, nullptr, nullptr, nullptr, &e), TE_MSG_NO_ENTRY);
    EXPECT_EQ(cursor, nullptr);
    // Releasing a null cursor is allowed, so a caller may release after a walk without checking
    // whether it reached the end.
    EXPECT_EQ(TULReleaseCursor(l, 0, &cursor), 0);
    TULDestroyList(l, 0);
}

TEST_F(KeyedListHashed, ClearGivesEveryValueUpButKeepsHeldEntriesUntilRelease) {
    TULList *l = new_hashed();
    // The values are 101 to 105, apart from the keys 1 to 5, so a count from Freed cannot mix up a
    // key with a value.
    for (uintptr_t k = 1; k <= 5; ++k) TULSetByKey(l, 0, nullptr, k, as_value(100 + k), nullptr);
    TULEntry *held = nullptr;
    void *value;
    ASSERT_EQ(TULGetByKey(l, 0, nullptr, 3, &value, &held), 0);
    int32_t seed0, seed1, size;
    TULGetChangeSeed(l, 0, &seed0);
    ASSERT_EQ(TULClear(l, 0), 0);
    TULGetChangeSeed(l, 0, &seed1);
    // Unlike a set that replaces a value, clearing leaves the change seed alone, so a caller
    // cannot notice a clear by comparing seeds.
    EXPECT_EQ(seed0, seed1);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 0);
    // Of the five values, four go at once; 103 waits because the entry for key 3 is held.
    EXPECT_EQ(Freed::total(), 4);
    EXPECT_EQ(Freed::of(as_value(103)), 0);
    TULReleaseEntryLock(l, 0, &held);
    EXPECT_EQ(Freed::of(as_value(103)), 1);
    ASSERT_EQ(TULSetByKey(l, 0, nullptr, 3, as_value(7), nullptr), 0);  // records are reused
    TULDestroyList(l, 0);
    // The five values of the first filling plus the 7 filed afterwards make six.
    EXPECT_EQ(Freed::total(), 6);
}

TEST_F(KeyedListSequential, IndexOperations) {
    TULList *l = new_sequential();
    for (uintptr_t v = 1; v <= 3; ++v) ASSERT_EQ(TULAppend(l, 0, as_value(v), nullptr), 0);
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{1, 2, 3}));
    TULEntry *e = nullptr;
    ASSERT_EQ(TULSet(l, 0, 0, as_value(10), &e), 0);
    EXPECT_NE(e, nullptr);
    TULReleaseEntryLock(l, 0, &e);
    EXPECT_EQ(Freed::of(as_value(1)), 0);  // replaced values are the caller's
    // Indexes start at 0, so 3 is just past the end of three entries. That is a plain miss, while
    // a negative index is a reported error.
    EXPECT_EQ(TULSet(l, 0, 3, as_value(9), nullptr), TE_MSG_NO_ENTRY);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TULSet(l, 0, -1, as_value(9), nullptr), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1916, TE_MSG_INVALID_PARAMETERS}));
    ASSERT_EQ(TULDestroy(l, 0, 0), 0);
    EXPECT_EQ(Freed::of(as_value(10)), 1);
    // With no order lock, destroying index 0 closes the gap, and the later entries move down by
    // one.
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{2, 3}));
    void *value;
    EXPECT_EQ(TULGet(l, 0, 2, &value, &e), TE_MSG_NO_ENTRY);
    // Growing past the first ten slots.
    for (uintptr_t v = 4; v <= 30; ++v) ASSERT_EQ(TULAppend(l, 0, as_value(v), nullptr), 0);
    int32_t size;
    TULGetSize(l, 0, &size);
    // Two entries were left, and 4 to 30 adds 27 more, which makes 29, with the value 30 at index
    // 28.
    EXPECT_EQ(size, 29);
    ASSERT_EQ(TULGet(l, 0, 28, &value, &e), 0);
    EXPECT_EQ(value, as_value(30));
    TULReleaseEntryLock(l, 0, &e);
    TULDestroyList(l, 0);
    // The values 10 and 2 to 30 make thirty. The 1 that was replaced is not among them, since the
    // list never gave it up.
    EXPECT_EQ(Freed::total(), 30);
}

TEST_F(KeyedListSequential, OrderLockKeepsSlotsUntilTheLastUnlock) {
    TULList *l = new_sequential();
    for (uintptr_t v = 1; v <= 3; ++v) TULAppend(l, 0, as_value(v), nullptr);
    // Order locks nest, so it takes two unlocks before slots may move again.
    ASSERT_EQ(TULLockOrder(l, 0), 0);
    ASSERT_EQ(TULLockOrder(l, 0), 0);
    ASSERT_EQ(TULDestroy(l, 0, 1), 0);
    int32_t size;
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{1, 0, 3}));
    // An emptied slot cannot be filled again while the order is locked; set and destroy both treat
    // it as missing although its index is below the size.
    EXPECT_EQ(TULSet(l, 0, 1, as_value(9), nullptr), TE_MSG_NO_ENTRY);
    EXPECT_EQ(TULDestroy(l, 0, 1), TE_MSG_NO_ENTRY);
    // The value goes when the slot is closed up and not when the entry is destroyed, so the order
    // lock also delays the callback.
    EXPECT_EQ(Freed::of(as_value(2)), 0);
    ASSERT_EQ(TULUnlockOrder(l, 0), 0);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 3);
    ASSERT_EQ(TULUnlockOrder(l, 0), 0);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{1, 3}));
    EXPECT_EQ(Freed::of(as_value(2)), 1);
    EXPECT_EQ(TULUnlockOrder(l, 0), 0);  // never below 0
    EXPECT_EQ(l->orderLocks, 0);

    // Clearing under an order lock leaves the slots until the unlock.
    TULLockOrder(l, 0);
    ASSERT_EQ(TULClear(l, 0), 0);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{0, 0}));
    TULUnlockOrder(l, 0);
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 0);
    // Here 2 went at the end of the first order lock, and 1 and 3 at the end of the second.
    EXPECT_EQ(Freed::total(), 3);
    TULDestroyList(l, 0);
}

TEST_F(KeyedListSequential, UniqueValues) {
    TULList *l = new_sequential();
    // Uniqueness is decided by the compare function, so it has to be one that looks at the values.
    TULSetCompareFunction(l, 0, TULPointerKeyCompare);
    ASSERT_EQ(TULSetOption(l, 0, "uniquevalue", 1), 0);
    int32_t on = -1;
    ASSERT_EQ(TULGetOption(l, 0, "uniquevalueerror", &on), 0);
    // Nothing here has set this option, so a repeated value is a reported error unless the caller
    // turns that off.
    EXPECT_EQ(on, 1);
    TULEntry *first = nullptr, *again = nullptr;
    ASSERT_EQ(TULAppend(l, 0, as_value(5), &first), 0);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TULAppend(l, 0, as_value(5), nullptr), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1918, 1949}));
    ASSERT_EQ(TULSetOption(l, 0, "uniquevalueerror", 0), 0);
    // With the error off, appending a repeated value succeeds but adds nothing: it hands back the
    // entry already there, locked once more. Both holds must be released below.
    ASSERT_EQ(TULAppend(l, 0, as_value(5), &again), 0);
    EXPECT_EQ(again, first);
    int32_t size;
    TULGetSize(l, 0, &size);
    EXPECT_EQ(size, 1);
    TULReleaseEntryLock(l, 0, &first);
    TULReleaseEntryLock(l, 0, &again);
    TULDestroyList(l, 0);
}

TEST_F(KeyedListSequential, AutosortWithAValueCompare) {
    TULList *l = new_sequential();
    TULSetCompareFunction(l, 0, TULPointerKeyCompare);
    l->autosort = tul::kOn;  // the list is empty and still marked sorted
    // Each append finds its place on arrival: 5, then 1 5, then 1 4 5, then 1 2 4 5, then 1 2 3 4
    // 5.
    for (uintptr_t v : {5, 1, 4, 2, 3}) ASSERT_EQ(TULAppend(l, 0, as_value(v), nullptr), 0);
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    // The index names the entry before the change. Index 0 holds 1; once it is 6 the entry leaves
    // the front and the others move down.
    ASSERT_EQ(TULSet(l, 0, 0, as_value(6), nullptr), 0);  // re-sorted from the front to the end
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{2, 3, 4, 5, 6}));
    ASSERT_EQ(TULSet(l, 0, 4, as_value(0), nullptr), 0);  // and from the end to the front
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{0, 2, 3, 4, 5}));
    // Index 1 holds 2; as 4 it moves up past 3 to stand beside the other 4.
    ASSERT_EQ(TULSet(l, 0, 1, as_value(4), nullptr), 0);  // next to its equal
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{0, 3, 4, 4, 5}));
    TULDestroyList(l, 0);
}

TEST_F(KeyedListSequential, SortIsRefusedAsAFailure) {
    TULList *l = new_sequential();
    for (uintptr_t v : {3, 1, 2}) TULAppend(l, 0, as_value(v), nullptr);
    TEClearError(theGlobalSystem);
    // The call fails even though a compare function is in place and the entries are out of order;
    // it must leave them as they were.
    EXPECT_EQ(TULSort(l, 0), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1920, TE_MSG_UNIMPLEMENTED}));
    EXPECT_EQ(values_of(l), (std::vector<uintptr_t>{3, 1, 2}));
    TULDestroyList(l, 0);
}

TEST_F(KeyedListBoth, AppendListMovesEveryEntry) {
    TULList *d = new_hashed(), *s = new_hashed();
    TULSetByKey(d, 0, "shared", 0, as_value(1), nullptr);
    TULSetByKey(s, 0, "shared", 0, as_value(2), nullptr);
    TULSetByKey(s, 0, "only", 0, as_value(3), nullptr);
    // Entries are moved and not copied: the source ends up empty and no value is given up on the
    // way. Keys are not checked against those already in the destination.
    ASSERT_EQ(TULAppendList(d, 0, s, 0), 0);
    int32_t size;
    TULGetSize(s, 0, &size);
    EXPECT_EQ(size, 0);
    void *value;
    TULEntry *e = nullptr;
    EXPECT_EQ(TULGetByKey(s, 0, "only", 0, &value, &e), TE_MSG_NO_ENTRY);
    TULGetSize(d, 0, &size);
    EXPECT_EQ(size, 3);  // the shared key is now there twice
    EXPECT_EQ(walk_keys(d), (std::vector<std::string>{"shared", "shared", "only"}));
    EXPECT_EQ(Freed::total(), 0);
    // Destroying both copies of the repeated key leaves the index consistent.
    ASSERT_EQ(TULDestroyByKey(d, 0, "shared", 0), 0);
    ASSERT_EQ(TULDestroyByKey(d, 0, "shared", 0), 0);
    EXPECT_EQ(TULDestroyByKey(d, 0, "shared", 0), TE_MSG_NO_ENTRY);
    ASSERT_EQ(TULGetByKey(d, 0, "only", 0, &value, &e), 0);
    EXPECT_EQ(value, as_value(3));
    TULReleaseEntryLock(d, 0, &e);
    TULDestroyList(s, 0);
    TULDestroyList(d, 0);
    // The values 1 and 2 went with the two destroys by key, and 3 with the list; the emptied
    // source had nothing left to give up.
    EXPECT_EQ(Freed::total(), 3);

    // Integer keys: each moved entry answers its own value by key in the new list (the
    // index keeps a copy of every value), also after a set replaced one.
    TULList *di = TULCreateHash(0, nullptr, TULPointerKeyHash), *si = TULCreateHash(0, nullptr, TULPointerKeyHash);
    // Odd keys go to the source and even ones to the destination, twenty each, so the loop below
    // covers moved entries and ones that were there before.
    for (uintptr_t k = 1; k <= 40; ++k) ASSERT_EQ(TULSetByKey(k % 2 ? si : di, 0, nullptr, 16 * k, as_value(k), nullptr), 0);
    ASSERT_EQ(TULAppendList(di, 0, si, 0), 0);
    // Key 16 * 7 came from the source, so this replaces the value of a moved entry; a stale copy
    // in the index would still answer 7.
    ASSERT_EQ(TULSetByKey(di, 0, nullptr, 16 * 7, as_value(700), nullptr), 0);
    for (uintptr_t k = 1; k <= 40; ++k) {
        ASSERT_EQ(TULGetByKey(di, 0, nullptr, 16 * k, &value, &e), 0) << k;
        EXPECT_EQ(value, as_value(k == 7 ? 700 : k)) << k;
        EXPECT_EQ(TULReleaseEntryLock(di, 0, &e), 0);
    }
    TULDestroyList(si, 0);
    TULDestroyList(di, 0);

    // Sequential to sequential, with a duplicate dropped through the source's value-free.
    TULList *sd = new_sequential(), *ss = new_sequential();
    TULSetCompareFunction(sd, 0, TULPointerKeyCompare);
    TULSetOption(sd, 0, "uniquevalue", 1);
    TULSetOption(sd, 0, "uniquevalueerror", 0);
    TULAppend(sd, 0, as_value(7), nullptr);
    TULAppend(ss, 0, as_value(7), nullptr);
    TULAppend(ss, 0, as_value(8), nullptr);
    // The destination already holds 7, so the source's 7 is given up, and only 8 moves over. The
    // source is empty afterwards in either case.
    ASSERT_EQ(TULAppendList(sd, 0, ss, 0), 0);
    EXPECT_EQ(values_of(sd), (std::vector<uintptr_t>{7, 8}));
    EXPECT_EQ(Freed::of(as_value(7)), 1);
    TULGetSize(ss, 0, &size);
    EXPECT_EQ(size, 0);
    TULDestroyList(ss, 0);
    TULDestroyList(sd, 0);
}

TEST_F(KeyedListBoth, AppendListRefusals) {
    TULList *h = new_hashed(), *s = new_sequential(), *h2 = new_hashed();
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TULAppendList(s, 0, h, 0), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1924, 1907}));
    EXPECT_EQ(TULAppendList(h, 0, s, 0), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1924, 1932}));
    EXPECT_EQ(TULAppendList(h, 0, h, 0), -1);  // into itself
    TULSetByKey(h2, 0, "k", 0, as_value(1), nullptr);
    TULEntry *e = nullptr;
    void *value;
    // A held entry in the source blocks the whole move, because its holder will release it through
    // the source list. The same call succeeds below once the hold is gone.
    TULGetByKey(h2, 0, "k", 0, &value, &e);
    EXPECT_EQ(TULAppendList(h, 0, h2, 0), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1924, 1938}));
    TULReleaseEntryLock(h2, 0, &e);
    EXPECT_EQ(TULAppendList(h, 0, h2, 0), 0);
    for (TULList *l : {h, s, h2}) TULDestroyList(l, 0);
}

TEST_F(KeyedListBoth, ReferencesDelayDestruction) {
    TULList *l = new_hashed();
    TULSetByKey(l, 0, "k", 0, as_value(1), nullptr);
    ASSERT_EQ(TULAddRef(l, 0), 0);
    // The added reference keeps the list alive, so this only records the wish; asking again is
    // answered 0 and changes nothing.
    ASSERT_EQ(TULDestroyList(l, 0), 0);
    EXPECT_EQ(Freed::total(), 0);
    EXPECT_EQ(TULDestroyList(l, 0), 0);  // already asked for
    // Still usable meanwhile.
    void *value;
    TULEntry *e = nullptr;
    ASSERT_EQ(TULGetByKey(l, 0, "k", 0, &value, &e), 0);
    TULReleaseEntryLock(l, 0, &e);
    // After one TULAddRef it takes two releases to finish the list: the first leaves it whole, the
    // second gives up the value. After the second the list must not be used.
    ASSERT_EQ(TULReleaseRef(l, 0), 0);
    EXPECT_EQ(Freed::total(), 0);
    ASSERT_EQ(TULReleaseRef(l, 0), 0);
    EXPECT_EQ(Freed::total(), 1);
}

TEST_F(KeyedListBoth, RecycleChainIsTrimmed) {
    struct Case {
        int added, destroyed, size, kept;
    } cases[] = {{51, 41, 10, 20}, {16, 13, 3, 2}};
    for (const auto &c : cases) {
        TULList *l = TULCreateHash(0, nullptr, TULStringKeyHash);
        for (int k = 1; k <= c.added; ++k) TULSetByKey(l, 0, nullptr, uintptr_t(k), as_value(1), nullptr);
        for (int k = 1; k <= c.destroyed; ++k) {
            ASSERT_EQ(TULDestroyByKey(l, 0, nullptr, uintptr_t(k)), 0);
            // Until the last destroy every removed entry's record is kept for reuse, one more each
            // time.
            if (k < c.destroyed) {
                ASSERT_EQ(l->recycleCount, k);
            }
        }
        EXPECT_EQ(l->size, c.size);
        // The last destroy trims the chain. With 51 added, the first 40 destroys leave 40 records
        // on it, and the 41st, with 10 entries remaining, cuts it to 20. In the small case the
        // 13th of 16 leaves only 2.
        EXPECT_EQ(l->recycleCount, c.kept) << "size " << c.size;
        TULDestroyList(l, 0);
    }
}

TEST_F(KeyedListOptions, ValuesNamesAndKinds) {
    TULList *h = new_hashed(), *s = new_sequential();
    struct Case {
        TULList *list;
        const char *option;
        int32_t value;
        uint32_t message;
    } cases[] = {
        {h, "autosort", 2, 1931}, {h, "sortauto", 1, 1930}, {h, "AutoSort", 1, 1930},
        {h, "uniquevalue", 1, 1932}, {h, "uniquevalueerror", 0, 1932}, {s, "threadsafe", -1, 1931},
    };
    // Option names are matched with case, so "AutoSort" fails just as the unknown "sortauto" does.
    // The unique-value options are refused on a hashed list, and a value outside the accepted
    // range has a message of its own.
    for (const auto &c : cases) {
        TEClearError(theGlobalSystem);
        EXPECT_EQ(TULSetOption(c.list, 0, c.option, c.value), -1) << c.option;
        EXPECT_EQ(last_report(), (Report{TE_ERROR, 1921, c.message})) << c.option;
    }
    // The variable starts at 7 so that the 0 found after the refused call shows it was written
    // even on failure.
    int32_t value = 7;
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TULGetOption(h, 0, "uniquevalue", &value), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1922, 1932}));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(TULGetOption(h, 0, "nothing", &value), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1922, 1930}));

    ASSERT_EQ(TULGetOption(h, 0, "threadsafe", &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(TULGetOption(h, 0, "autosort", &value), 0);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(TULSetOption(h, 0, "threadsafe", 0), 0);
    ASSERT_EQ(TULGetOption(h, 0, "threadsafe", &value), 0);
    EXPECT_EQ(value, 0);
    TEClearError(theGlobalSystem);
    // A list that is not thread-safe has no list lock to give, so asking for it is an error and
    // not a silent success.
    EXPECT_EQ(TULLockList(h, 0), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1944, 1908}));
    ASSERT_EQ(TULSetOption(h, 0, "threadsafe", 1), 0);
    EXPECT_EQ(TULLockList(h, 0), 0);
    EXPECT_EQ(TULUnlockList(h, 0), 0);

    TULCompareFunction compare = nullptr;
    ASSERT_EQ(TULGetCompareFunction(s, 0, &compare), 0);
    // A list whose maker set no compare function uses this one, so autosort and uniqueness need
    // TULSetCompareFunction first when they should go by value.
    EXPECT_EQ(compare, &TULStringKeyCompare);
    TULDestroyList(h, 0);
    TULDestroyList(s, 0);
}

TEST_F(KeyedListOptions, NotThreadSafeListsRefuseLockedEntries) {
    TULList *h = new_hashed(), *s = new_sequential();
    TULSetOption(h, 0, "threadsafe", 0);
    TULSetOption(s, 0, "threadsafe", 0);
    TULEntry *e = nullptr;
    void *value;
    struct Case {
        const char *what;
        PWSStatus status;
        uint32_t location;
    } cases[] = {
        {"get by key", TULGetByKey(h, 0, "k", 0, &value, &e), 1909},
        {"set by key", TULSetByKey(h, 0, "k", 0, as_value(1), &e), 1906},
        {"walk", TULGetNext(h, 0, &e, nullptr, nullptr, nullptr, &e), 1913},
        {"get", TULGet(s, 0, 0, &value, &e), 1915},
        {"append", TULAppend(s, 0, as_value(1), &e), 1918},
    };
    // The calls ran while the table was being built, so this loop only looks at what they
    // answered.
    for (const auto &c : cases) {
        EXPECT_EQ(c.status, -1) << c.what;
    }
    TEClearError(theGlobalSystem);
    TULAppend(s, 0, as_value(1), &e);
    EXPECT_EQ(last_report(), (Report{TE_ERRORINFO, 1918, 1908}));
    e = reinterpret_cast<TULEntry *>(&value);  // whatever it is, nothing is touched
    // The pointer does not lead to an entry at all, so the refusal has to come from the list's
    // option before the pointer is followed. It is cleared all the same.
    EXPECT_EQ(TULReleaseEntryLock(h, 0, &e), -1);
    EXPECT_EQ(last_report(), (Report{TE_ERROR, 1914, 1908}));
    EXPECT_EQ(e, nullptr);
    // Without entries the operations work unlocked.
    ASSERT_EQ(TULSetByKey(h, 0, "k", 0, as_value(1), nullptr), 0);
    // A thread-safe list refuses this get when the entry address is null, since the value could go
    // away without a hold; here there are no holds, so null is the only form accepted.
    ASSERT_EQ(TULGetByKey(h, 0, "k", 0, &value, nullptr), 0);
    EXPECT_EQ(value, as_value(1));
    ASSERT_EQ(TULAppend(s, 0, as_value(2), nullptr), 0);
    // Index 0 holds 2, so the refused appends above stored nothing; the final count of two values
    // says the same for the refused set by key.
    ASSERT_EQ(TULGet(s, 0, 0, &value, nullptr), 0);
    EXPECT_EQ(value, as_value(2));
    TULDestroyList(h, 0);
    TULDestroyList(s, 0);
    EXPECT_EQ(Freed::total(), 2);
}

TEST_F(KeyedListNaming, AddressingErrors) {
    TULList *h = new_hashed(), *s = new_sequential();
    void *value;
    TULEntry *e = nullptr;
    struct Case {
        const char *what;
        PWSStatus status, expected;
        Report report;
    };
    // Clears the last error, makes the call and pairs its status with the report it left, so no
    // row can pick up the report of the row before it.
    auto run = [](auto call) {
        TEClearError(theGlobalSystem);
        PWSStatus st = call();
        return std::make_pair(st, last_report());
    };
    // Each row makes its call while the table is built, in order, and keeps the outcome beside the
    // expected one. An id that names no list answers 149 and leaves an empty report, while wrong
    // arguments answer -1 and are reported.
    struct Row {
        const char *what;
        std::pair<PWSStatus, Report> got;
        PWSStatus status;
        Report report;
    } rows[] = {
        {"no list", run([&] { return TULAddRef(nullptr, 0); }), -1, {TE_ERROR, 1925, 107}},
        {"pointer and id", run([&] { return TULGetSize(h, 5, reinterpret_cast<int32_t *>(&value)); }), -1,
         {TE_ERROR, 1912, 107}},
        {"get without entry address", run([&] { return TULGetByKey(h, 0, "k", 0, &value, nullptr); }), -1,
         {TE_ERROR, 1909, 107}},
        {"both keys", run([&] { return TULSetByKey(h, 0, "k", 3, as_value(1), nullptr); }), -1,
         {TE_ERROR, 1906, 107}},
        {"text and positive integer key", run([&] { return TULDestroyByKey(h, 0, "k", 3); }), -1,
         {TE_ERROR, 1911, 107}},
        {"no key", run([&] { return TULGetByKey(h, 0, nullptr, 0, &value, &e); }), -1, {TE_ERROR, 1909, 107}},
        {"no such global list", run([&] { return TULDestroyByKey(nullptr, 987654, "k", 0); }), 149, {}},
        {"by key on a sequential list", run([&] { return TULSetByKey(s, 0, "k", 0, as_value(1), nullptr); }),
         -1, {TE_ERROR, 1906, 1907}},
        {"walk a sequential list", run([&] { return TULGetNext(s, 0, &e, nullptr, nullptr, nullptr, &e); }), -1,
         {TE_ERROR, 1913, 1907}},
        {"by index on a hashed list", run([&] { return TULAppend(h, 0, as_value(1), nullptr); }), -1,
         {TE_ERROR, 1918, 1932}},
        {"order lock on a hashed list", run([&] { return TULLockOrder(h, 0); }), -1, {TE_ERROR, 1927, 1932}},
        {"negative index", run([&] { return TULGet(s, 0, -1, &value, &e); }), -1, {TE_ERROR, 1915, 107}},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.got.first, r.status) << r.what;
        EXPECT_EQ(r.got.second, r.report) << r.what;
    }
    // Destroying with neither a list nor an id counts as done, unlike the other calls, which
    // report a missing list.
    EXPECT_EQ(TULDestroyList(nullptr, 0), 0);
    EXPECT_EQ(TULCreateHash(0, nullptr, nullptr), nullptr);
    TULDestroyList(h, 0);
    TULDestroyList(s, 0);
}

class KeyedListGlobal : public kl::Fresh {};

TEST_F(KeyedListGlobal, ListsNamedByTheirId) {
    TULList *l = TULCreateHash(4101, Freed::callback, TULStringKeyHash);
    ASSERT_NE(l, nullptr);
    uintptr_t registered = 0;
    ASSERT_EQ(TGLookUpGlobal(theGlobalSystem, 4101, &registered), 0);
    // The global registered under the id is the list pointer itself, which is how later calls find
    // the list by id alone.
    EXPECT_EQ(registered, reinterpret_cast<uintptr_t>(l));

    // A second list under the same id is refused; the first stays.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TULCreate(4101, nullptr), nullptr);
    int32_t type = TE_ERROR;
    uint32_t message = 0, location = 0;
    TERetrieveError(theGlobalSystem, nullptr, &type, nullptr, &location, &message, nullptr);
    EXPECT_EQ(message, 1899u);
    EXPECT_EQ(location, 1903u);
    ASSERT_EQ(TGLookUpGlobal(theGlobalSystem, 4101, &registered), 0);
    EXPECT_EQ(registered, reinterpret_cast<uintptr_t>(l));

    // By id alone; TULSetByKey lets the id win over a pointer given with it.
    ASSERT_EQ(TULSetByKey(nullptr, 4101, "k", 0, as_value(1), nullptr), 0);
    TULList *other = new_hashed();
    // The id decides, so "k2" lands in list 4101 and the list given by pointer stays empty; the
    // two sizes below confirm it.
    ASSERT_EQ(TULSetByKey(other, 4101, "k2", 0, as_value(2), nullptr), 0);
    int32_t size = 0;
    ASSERT_EQ(TULGetSize(nullptr, 4101, &size), 0);
    EXPECT_EQ(size, 2);
    TULGetSize(other, 0, &size);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(TULGetSize(other, 4101, &size), -1);  // others refuse both

    ASSERT_EQ(TULDestroyList(nullptr, 4101), 0);
    // Destroying the list takes its id out of the globals as well.
    EXPECT_EQ(TGLookUpGlobal(theGlobalSystem, 4101, &registered), 111);
    EXPECT_EQ(Freed::total(), 2);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TULGetSize(nullptr, 4101, &size), 149);
    EXPECT_EQ(TEIsError(), -1);  // answered, not reported
    EXPECT_EQ(TULDestroyList(nullptr, 4101), 149);
    TULDestroyList(other, 0);
}

TEST_F(KeyedListGlobal, DeferredDestructionDeregistersAtTheLastRelease) {
    TULList *l = TULCreate(4102, Freed::callback);
    ASSERT_NE(l, nullptr);
    TULEntry *e = nullptr;
    // The entry address leaves a hold on the new entry, and that hold is what puts off the
    // destruction below.
    ASSERT_EQ(TULAppend(nullptr, 4102, as_value(1), &e), 0);
    ASSERT_EQ(TULDestroyList(nullptr, 4102), 0);
    uintptr_t registered = 0;
    // The id has to stay registered while the hold lasts, because the release that follows finds
    // the list by that id.
    EXPECT_EQ(TGLookUpGlobal(theGlobalSystem, 4102, &registered), 0);
    // The last release gives up the value, finishes the list and removes the id, all within this
    // one call.
    ASSERT_EQ(TULReleaseEntryLock(nullptr, 4102, &e), 0);
    EXPECT_EQ(TGLookUpGlobal(theGlobalSystem, 4102, &registered), 111);
    EXPECT_EQ(Freed::of(as_value(1)), 1);
    // A global that holds no list names none.
    ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, 4103, 0), 0);
    int32_t size;
    EXPECT_EQ(TULGetSize(nullptr, 4103, &size), 149);
}

// Keys crowded onto a few home slots at the end of the index, so that their runs wrap
// around and every removal closes a hole inside a run: after each step every key still
// there is found with its value and no removed key is.
uint32_t klt_crowding_hash(const char *, uintptr_t intKey) { return 0xfffffff0u + static_cast<uint32_t>(intKey % 3); }

TEST_F(KeyedListHashed, KeysStayFoundAsCrowdedRunsGrowShrinkAndWrap) {
    // All keys share three hash values, 0xfffffff0 to 0xfffffff2. Masked to 256 slots these are
    // 240 to 242, so a run of more than 16 entries has to go on at slot 0.
    TULList *l = TULCreateHash(0, nullptr, klt_crowding_hash);
    ASSERT_NE(l, nullptr);
    // The model does the same sets and destroys as the list and is the reference for every lookup.
    std::map<uintptr_t, uintptr_t> model;
    uint64_t seed = 12345;
    // A simple generator with a fixed seed, so each run makes the same steps. The upper bits are
    // used because the low bits of such a generator repeat after short periods.
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 33);
    };
    for (int step = 0; step < 3000; ++step) {
        // Grows to about a hundred keys, then mostly empties, so the index doubles and halves.
        const bool emptying = step >= 2000;
        const uintptr_t key = 1 + next() % 120;
        // The number is drawn before the emptying test is looked at, so each step uses two draws
        // in both phases. While filling, about one step in three destroys; while emptying, each
        // one does.
        if (next() % 3 == 0 || emptying) {
            const PWSStatus s = TULDestroyByKey(l, 0, nullptr, key);
            // The model's erase says whether the key was there, and the destroy must agree: 0 for
            // a key that was removed, a miss for one that was not.
            EXPECT_EQ(s, model.erase(key) ? 0 : TE_MSG_NO_ENTRY) << "step " << step;
        } else {
            // The value is the step number plus one, so no two sets store the same value and a
            // stale copy in the index would be noticed.
            ASSERT_EQ(TULSetByKey(l, 0, nullptr, key, as_value(step + 1), nullptr), 0);
            model[key] = step + 1;
        }
        // Every key is looked up after each step, not only the changed one, because closing a hole
        // moves other entries and could lose one of them.
        for (uintptr_t k = 1; k <= 120; ++k) {
            void *value = nullptr;
            TULEntry *e = nullptr;
            const PWSStatus s = TULGetByKey(l, 0, nullptr, k, &value, &e);
            auto it = model.find(k);
            ASSERT_EQ(s, it == model.end() ? TE_MSG_NO_ENTRY : 0) << "step " << step << " key " << k;
            if (s == 0) {
                EXPECT_EQ(value, as_value(it->second));
            }
            // After a miss the entry is null, and releasing a null entry is allowed, so no test
            // for it is needed.
            TULReleaseEntryLock(l, 0, &e);
        }
        ASSERT_EQ(l->indexed, model.size());
    }
    EXPECT_LE(l->slotMask + 1, 64u);  // gave its room back as it emptied
    TULDestroyList(l, 0);
}
