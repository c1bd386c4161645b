// Extensible arrays and hash tables: growth and shrinking, key rules, duplicate
// keys, bucket selection and the built-in hash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hashtbl.h"
#include "hashtbl/hashtbl_private.h"
#include "tess_err.h"

namespace {

// Only the addresses of these elements matter: the tests store them as values and compare
// pointers, and the ints are never read. An index given to val must stay below 64; the largest
// used here is 39.
int v[64];  // distinct non-NULL values
void *val(int i) { return &v[i]; }

// The message and location of the last report, after clearing before the call.
struct Report {
    uint32_t message = 0, location = 0;
};
// Both fields start at zero, so one that the retrieval leaves alone reads as 0 and not as garbage.
// The null arguments stand for the parts of the report these tests do not look at.
Report last_report() {
    Report r;
    TERetrieveError(theGlobalSystem, nullptr, nullptr, nullptr, &r.location, &r.message, nullptr);
    return r;
}

}  // namespace

// EANew takes the minimum first and the initial capacity second, so 5 and 2 give 5. EADestroy
// takes the address of the pointer because it also sets the caller's pointer to NULL.
TEST(EAArray, CapacityStartsAtTheLargerOfMinimumAndInitial) {
    EAArray *a = EANew(5, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 5u);
    EXPECT_NE(a->storage, nullptr);
    EADestroy(&a);
    EXPECT_EQ(a, nullptr);
}

// With minimum and initial both 0, storage is not allocated until the first add. Doubling happens
// only when the array is full: the third add goes from 2 to 4, the fourth fits, and the fifth goes
// to 8.
TEST(EAArray, EmptyArrayGrowsByDoublingFromOne) {
    EAArray *a = EANew(0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->capacity, 0u);
    EXPECT_EQ(a->storage, nullptr);
    std::vector<uint32_t> capacities;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(EAAddElement(a, nullptr, static_cast<uintptr_t>(i), val(i)), 0);
        capacities.push_back(a->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8}));
    EADestroy(&a);
}

TEST(EAArray, ShrinksByHalfAtAQuarterButNeverWhenEmptied) {
    EAArray *a = EANew(0, 8);
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(EAAddElement(a, nullptr, static_cast<uintptr_t>(i), val(i)), 0);
    // The count after the deletion is what is compared with a quarter of the capacity: 3 elements
    // become 2, and 2 <= 2 halves 8 to 4.
    ASSERT_EQ(EADeleteElement(a, nullptr, 2), 0);  // 2 <= 8 / 4
    EXPECT_EQ(a->capacity, 4u);
    ASSERT_EQ(EADeleteElement(a, nullptr, 1), 0);  // 1 <= 4 / 4
    EXPECT_EQ(a->capacity, 2u);
    ASSERT_EQ(EADeleteElement(a, nullptr, 3), 0);  // emptied: keeps its capacity
    EXPECT_EQ(a->capacity, 2u);
    EXPECT_EQ(a->count, 0u);
    EADestroy(&a);

    // Never below the minimum.
    a = EANew(8, 8);
    // The same deletion as above leaves 2 elements in 8 slots, which would halve the capacity to
    // 4, but the minimum of 8 holds it.
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(EAAddElement(a, nullptr, static_cast<uintptr_t>(i), val(i)), 0);
    ASSERT_EQ(EADeleteElement(a, nullptr, 1), 0);
    EXPECT_EQ(a->capacity, 8u);
    EADestroy(&a);
}

// Deletion does not keep insertion order: with one, two, three stored, removing the first leaves
// three, two. Code that deletes while walking the storage must look at the same index again.
TEST(EAArray, DeletionMovesTheLastElementIntoTheHole) {
    EAArray *a = EANew(0, 0);
    ASSERT_EQ(EAAddElement(a, "one", 0, val(1)), 0);
    ASSERT_EQ(EAAddElement(a, "two", 0, val(2)), 0);
    ASSERT_EQ(EAAddElement(a, "three", 0, val(3)), 0);
    ASSERT_EQ(EADeleteElement(a, "one", 0), 0);
    ASSERT_EQ(a->count, 2u);
    EXPECT_STREQ(a->storage[0].keyText, "three");
    EXPECT_EQ(a->storage[0].value, val(3));
    EXPECT_STREQ(a->storage[1].keyText, "two");
    EXPECT_EQ(EADeleteElement(a, "one", 0), TE_MSG_NO_ENTRY);
    EADestroy(&a);
}

TEST(EAArray, KeysAreCopiedAndMatchedExactly) {
    EAArray *a = EANew(0, 0);
    std::string key = "Key";
    ASSERT_EQ(EAAddElement(a, key.c_str(), 0, val(1)), 0);
    key[0] = 'X';  // the array holds its own copy
    void *out = nullptr;
    EXPECT_EQ(EAFindElement(a, "Key", 0, &out), 0);
    EXPECT_EQ(out, val(1));
    // Preset to a non-NULL value so that the check below proves a failed find clears the output,
    // not that it was NULL already.
    out = val(9);
    EXPECT_EQ(EAFindElement(a, "key", 0, &out), TE_MSG_NO_ENTRY);  // case-sensitive
    EXPECT_EQ(out, nullptr);
    // A text key and an integer key never match each other.
    ASSERT_EQ(EAAddElement(a, nullptr, 7, val(2)), 0);
    EXPECT_EQ(EAFindElement(a, nullptr, 7, &out), 0);
    EXPECT_EQ(out, val(2));
    EADestroy(&a);
}

// An add does not look for an existing key, so both entries are kept. A find or a delete takes the
// lowest slot; deleting it moves the second entry into slot 0, where the next find meets it.
TEST(EAArray, DuplicateKeysActOnTheFirst) {
    EAArray *a = EANew(0, 0);
    ASSERT_EQ(EAAddElement(a, "k", 0, val(1)), 0);
    ASSERT_EQ(EAAddElement(a, "k", 0, val(2)), 0);
    EXPECT_EQ(a->count, 2u);
    void *out = nullptr;
    EXPECT_EQ(EAFindElement(a, "k", 0, &out), 0);
    EXPECT_EQ(out, val(1));
    ASSERT_EQ(EADeleteElement(a, "k", 0), 0);
    EXPECT_EQ(EAFindElement(a, "k", 0, &out), 0);
    EXPECT_EQ(out, val(2));
    EADestroy(&a);
}

TEST(EAArray, BadArgumentsAreReported) {
    EAArray *a = EANew(0, 0);
    void *out;
    struct Case {
        const char *what;
        PWSStatus status;
    } cases[] = {
        {"both keys", EAAddElement(a, "k", 3, val(1))},
        {"no key", EAAddElement(a, nullptr, 0, val(1))},
        {"NULL value", EAAddElement(a, "k", 0, nullptr)},
        {"find without value address", EAFindElement(a, "k", 0, nullptr)},
        {"delete with both keys", EADeleteElement(a, "k", 1)},
        {"find with no key", EAFindElement(a, nullptr, 0, &out)},
        {"no array", EAAddElement(nullptr, "k", 0, val(1))},
    };
    // The calls already ran, in order, while the table was being initialised; this loop only
    // compares the statuses they returned.
    for (const auto &c : cases) EXPECT_EQ(c.status, -1) << c.what;
    // Clears what the refused calls above reported, so the report read next can come only from the
    // add that follows.
    TEClearError(theGlobalSystem);
    EAAddElement(a, nullptr, 0, val(1));
    Report r = last_report();
    EXPECT_EQ(r.message, TE_MSG_INVALID_PARAMETERS);
    EXPECT_EQ(r.location, 16306u);
    // None of the refused adds, in the table or after it, may leave an element behind.
    EXPECT_EQ(a->count, 0u);
    EADestroy(&a);
    EADestroy(nullptr);
    EADestroy(&a);  // NULL array
}

TEST(HTTable, DefaultsAndFirstGrowth) {
    HTTable *t = HTNew(0, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->minimumBuckets, 2u);
    EXPECT_EQ(t->bucketCount, 2u);
    EXPECT_EQ(t->hash, &HTStringHash);
    ASSERT_EQ(HTAddElement(t, "a", 0, val(1)), 0);
    ASSERT_EQ(HTAddElement(t, "b", 0, val(2)), 0);
    EXPECT_EQ(t->bucketCount, 2u);
    // The test for growth comes before the insertion and compares elements with buckets, so two
    // elements in two buckets double the table to 4 and the third goes into the larger one.
    ASSERT_EQ(HTAddElement(t, "c", 0, val(3)), 0);  // 2 elements = 2 buckets: grow first
    EXPECT_EQ(t->bucketCount, 4u);
    EXPECT_EQ(t->elementCount, 3u);
    HTDestroy(&t);
    EXPECT_EQ(t, nullptr);
}

// A bucket is chosen by masking the hash with the bucket count less one. For 10 that is 9, binary
// 1001, so only 0, 1, 8 and 9 can come out: key 6 lands in 0 and key 7 in 1. Nine elements stay
// below the ten buckets, so the table does not grow and change the mask.
TEST(HTTable, TenBucketsSelectOnlyTheBitsOfNine) {
    HTTable *t = HTNew(0, 10, nullptr);
    for (int k = 1; k <= 9; ++k) ASSERT_EQ(HTAddElement(t, nullptr, static_cast<uintptr_t>(k), val(k)), 0);
    ASSERT_EQ(t->bucketCount, 10u);
    for (uint32_t b = 0; b < t->bucketCount; ++b) {
        bool allowed = b == 0 || b == 1 || b == 8 || b == 9;
        // A bucket has no array until an element first lands in it, so a null entry counts as
        // empty.
        uint32_t count = t->buckets[b] ? t->buckets[b]->count : 0;
        if (!allowed) {
            EXPECT_EQ(count, 0u) << "bucket " << b;
        }
    }
    HTDestroy(&t);
}

TEST(HTTable, BuiltInHashMatchesTheReferenceValues) {
    // The 1996 lookup2 hash with initial value 0, as published with it.
    struct Case {
        const char *text;
        uint32_t hash;
    } cases[] = {
        {"", 0xbd49d10du},
        {"abc", 0x251e4793u},
        {"hello world", 447289830u},
        {"goodbye cruel world", 969307542u},
        {"aaaaaaaaaaaa", 234809978u},  // exactly one full block
    };
    for (const auto &c : cases) EXPECT_EQ(HTStringHash(c.text, 0), c.hash) << '"' << c.text << '"';
    // Without text the second argument comes back unchanged, which makes an integer key its own
    // hash. The tests that predict buckets from integer keys rely on this.
    EXPECT_EQ(HTStringHash(nullptr, 77), 77u);
}

TEST(HTTable, ShrinksToHalfNeverBelowMinimumAndKeepsEveryElement) {
    HTTable *t = HTNew(4, 4, nullptr);
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) keys.push_back("key" + std::to_string(i));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(HTAddElement(t, keys[i].c_str(), 0, val(i)), 0);
    // Doubling from 4 happens at 4, 8, 16 and 32 elements, so the 33rd add brings 64 buckets and
    // the last seven fit.
    EXPECT_EQ(t->bucketCount, 64u);
    std::vector<uint32_t> seen;
    for (int i = 0; i < 39; ++i) {
        ASSERT_EQ(HTDeleteElement(t, keys[i].c_str(), 0), 0);
        // Notes the bucket count only when it differs from the last one noted, so the list shows
        // each size once, in order.
        if (seen.empty() || seen.back() != t->bucketCount) seen.push_back(t->bucketCount);
        EXPECT_LE(t->elementCount, t->bucketCount);
        // Shrinking moves elements to other buckets, so every key not yet deleted is looked up
        // again after each deletion, and its value compared, to catch one lost or misplaced.
        for (int j = i + 1; j < 40; ++j) {
            void *out = nullptr;
            ASSERT_EQ(HTFindElement(t, keys[j].c_str(), 0, &out), 0) << keys[j] << " after deleting " << i;
            ASSERT_EQ(out, val(j));
        }
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{64, 32, 16, 8, 4}));
    EXPECT_EQ(t->elementCount, 1u);
    EXPECT_EQ(HTDeleteElement(t, "key0", 0), TE_MSG_NO_ENTRY);
    HTDestroy(&t);
}

// With 8 buckets the mask is 7, so key 2 goes to the unused bucket 2, while key 9 shares bucket 1
// with key 1. Callers must go by the status, since the output after a miss may still hold its old
// value.
TEST(HTTable, FindLeavesTheOutputAloneOnlyForAnUnusedBucket) {
    HTTable *t = HTNew(0, 8, nullptr);
    ASSERT_EQ(HTAddElement(t, nullptr, 1, val(1)), 0);
    void *out = val(5);
    EXPECT_EQ(HTFindElement(t, nullptr, 2, &out), TE_MSG_NO_ENTRY);  // bucket 2 never used
    EXPECT_EQ(out, val(5));
    EXPECT_EQ(HTFindElement(t, nullptr, 9, &out), TE_MSG_NO_ENTRY);  // bucket 1 holds key 1 only
    EXPECT_EQ(out, nullptr);
    HTDestroy(&t);
}

TEST(HTTable, BadArgumentsAreReported) {
    HTTable *t = HTNew(0, 0, nullptr);
    EXPECT_EQ(HTAddElement(t, "k", 1, val(1)), -1);
    EXPECT_EQ(HTAddElement(t, nullptr, 0, val(1)), -1);
    EXPECT_EQ(HTDeleteElement(t, nullptr, 0), -1);
    TEClearError(theGlobalSystem);
    EXPECT_NE(HTAddElement(t, "k", 0, nullptr), 0);  // refused by the bucket
    // The element count must not rise when the bucket refuses the value, or the growth and shrink
    // tests would work from a wrong total.
    EXPECT_EQ(t->elementCount, 0u);
    // Drops the report of the refused add, so the one read below belongs to HTDestroy. A null
    // address is reported, while the address of a NULL table is accepted.
    TEClearError(theGlobalSystem);
    HTDestroy(nullptr);
    Report r = last_report();
    EXPECT_EQ(r.message, TE_MSG_INVALID_PARAMETERS);
    EXPECT_EQ(r.location, 16312u);
    HTDestroy(&t);
    HTDestroy(&t);  // NULL table is fine
}
