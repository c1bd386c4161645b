// The arena: records cut from large blocks, zero-filled and apart, counted by the
// allocator's failure hook, freed from any thread, and their blocks given back to the
// heap once the maker has let go and the last record is freed, whichever comes last.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cp_arena.h"
#include "pws_sanitizers.h"
#include "tessutil/cp_mem_hook.h"

namespace {

#if PWS_ADDRESS_SANITIZER || PWS_THREAD_SANITIZER
constexpr bool kHeapFigures = false;  // a sanitizer's allocator keeps its own books
#else
constexpr bool kHeapFigures = true;
#endif

// The heap's figure with the blocks the arenas map on their own.
double heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd + cp_arena_mapped_bytes());
}

std::vector<void *> cut(CPArena *arena, size_t size, size_t count) {
    std::vector<void *> records;
    for (size_t i = 0; i < count; ++i) {
        void *r = cp_arena_alloc(arena, size);
        EXPECT_NE(r, nullptr) << "record " << i << " of " << size << " bytes";
        if (!r) break;
        records.push_back(r);
    }
    return records;
}

// Zero-filled whatever the heap's memory held before: the blocks are not cleared when
// taken, each record is (new blocks filled with a pattern show a record left uncleared).
TEST(CpArena, RecordsAreZeroFilledAlignedAndApart) {
    for (int fill : {-1, 0xA5, 0xFF})
    for (size_t size : {size_t{1}, size_t{8}, size_t{13}, size_t{88}, size_t{104}, CP_ARENA_LARGEST}) {
        SCOPED_TRACE("new blocks filled with " + (fill < 0 ? std::string("the build's own") : std::to_string(fill)));
        cp_arena_fill_new_blocks(fill);
        CPArena *arena = cp_arena_create();
        ASSERT_NE(arena, nullptr);
        // Enough records to fill several blocks.
        std::vector<void *> records = cut(arena, size, size_t{300000} / size + 100);
        for (size_t i = 0; i < records.size(); ++i) {
            auto *bytes = static_cast<unsigned char *>(records[i]);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 8, 0u) << size;
            for (size_t b = 0; b < size; ++b) ASSERT_EQ(bytes[b], 0) << "record " << i << " of " << size;
            std::memset(bytes, static_cast<int>(i & 0xFF), size);
        }
        // Each record kept what was written into it: none overlaps another.
        for (size_t i = 0; i < records.size(); ++i)
            for (size_t b = 0; b < size; ++b)
                ASSERT_EQ(static_cast<unsigned char *>(records[i])[b], i & 0xFF) << "record " << i << " of " << size;
        for (void *r : records) cp_arena_free(arena, r);
        cp_arena_release(arena);
        cp_arena_fill_new_blocks(-1);
    }
}

TEST(CpArena, RefusesWhatItDoesNotCut) {
    CPArena *arena = cp_arena_create();
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(cp_arena_alloc(arena, 0), nullptr);
    EXPECT_EQ(cp_arena_alloc(arena, CP_ARENA_LARGEST + 1), nullptr);
    EXPECT_EQ(cp_arena_alloc(nullptr, 8), nullptr);
    cp_arena_free(arena, nullptr);
    cp_arena_free(nullptr, nullptr);
    cp_arena_release(arena);
    cp_arena_release(nullptr);
}

// The blocks stay while the maker holds the arena or a record is left, and go back to
// the heap with whichever of the two comes last.
TEST(CpArena, BlocksGoBackWithTheLastOfMakerAndRecords) {
    // About 3.5 MB of records the size of a form node's (the object's header and a
    // 56-byte record).
    constexpr size_t kCount = 40000, kSize = sizeof(PWSObject) + 56;
    struct Order {
        const char *name;
        bool releaseFirst;
    } orders[] = {{"released, then the records freed", true}, {"records freed, then released", false}};
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        std::vector<void *> records;
        records.reserve(kCount);  // before the figures: only the arena's blocks count
        malloc_trim(0);
        const double before = heap_in_use();
        CPArena *arena = cp_arena_create();
        ASSERT_NE(arena, nullptr);
        for (size_t i = 0; i < kCount; ++i) records.push_back(cp_arena_alloc(arena, kSize));
        ASSERT_EQ(std::count(records.begin(), records.end(), nullptr), 0);
        if (kHeapFigures) {
            EXPECT_GT(heap_in_use() - before, 0.9 * kCount * kSize);
        }
        if (order.releaseFirst) cp_arena_release(arena);
        void *last = records.back();
        for (size_t i = 0; i + 1 < kCount; ++i) cp_arena_free(arena, records[i]);
        if (kHeapFigures) {
            EXPECT_GT(heap_in_use() - before, 0.9 * kCount * kSize) << "one record or the maker holds all";
        }
        if (order.releaseFirst) {
            cp_arena_free(arena, last);
        } else {
            cp_arena_free(arena, last);
            if (kHeapFigures) {
                EXPECT_GT(heap_in_use() - before, 0.9 * kCount * kSize) << "the maker holds all";
            }
            cp_arena_release(arena);
        }
        // What is left is the C library's own slack, under one block.
        if (kHeapFigures) {
            EXPECT_LT(heap_in_use() - before, 65536.0);
        }
    }
}

// An arena past its first few heap blocks maps blocks of its own (not in the
// AddressSanitizer build, whose leak checker reads heap blocks only); when the maker
// lets go, what the last one has left uncut goes back at once, and the rest with the
// last record.  Records keep their bytes across the change of blocks.
TEST(CpArena, ALargeArenaMapsItsBlocksAndGivesBackWhatItDidNotCut) {
    constexpr size_t kSize = sizeof(PWSObject) + 56;
    const size_t before = cp_arena_mapped_bytes();
    struct Case {
        const char *what;
        size_t count;
        bool maps;
    } cases[] = {
        {"a small form's records", 20000, false},
        {"a large form's records", 160000, !PWS_ADDRESS_SANITIZER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CPArena *arena = cp_arena_create();
        ASSERT_NE(arena, nullptr);
        std::vector<void *> records = cut(arena, kSize, c.count);
        ASSERT_EQ(records.size(), c.count);
        for (size_t i = 0; i < records.size(); ++i) std::memset(records[i], static_cast<int>(i & 0xFF), kSize);
        const size_t mapped = cp_arena_mapped_bytes() - before;
        EXPECT_EQ(mapped > 0, c.maps);
        cp_arena_release(arena);
        const size_t kept = cp_arena_mapped_bytes() - before;
        EXPECT_LE(kept, mapped);
        if (c.maps) {
            EXPECT_LT(kept, c.count * kSize) << "only the blocks' cut part stays mapped";
        }
        for (size_t i = 0; i < records.size(); ++i)
            for (size_t b = 0; b < kSize; ++b)
                ASSERT_EQ(static_cast<unsigned char *>(records[i])[b], i & 0xFF) << "record " << i;
        for (void *r : records) cp_arena_free(arena, r);
        EXPECT_EQ(cp_arena_mapped_bytes(), before);
    }
}

// Whole mapped blocks of an arena that went are kept, a few, for the next large arena,
// which takes them instead of mapping its own: they count in neither figure while kept,
// hold the records of their new arena whole, and never more than 8 MB wait unused.
TEST(CpArena, TheNextLargeArenaTakesTheBlocksOfOneThatWent) {
    constexpr size_t kSize = sizeof(PWSObject) + 56;
    constexpr size_t kLargest = size_t{8} << 20;  // what may wait unused
    const size_t mappedBefore = cp_arena_mapped_bytes();
    size_t parked = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("arena " + std::to_string(round));
        CPArena *arena = cp_arena_create();
        ASSERT_NE(arena, nullptr);
        // 24 MB of records: past the heap's 8 MB, more mapped blocks than are ever kept.
        std::vector<void *> records = cut(arena, kSize, 300000);
        ASSERT_EQ(records.size(), 300000u);
        if (round > 0) {
            EXPECT_LT(cp_arena_parked_bytes(), std::max<size_t>(parked, 1)) << "the kept blocks were taken";
        }
        for (size_t i = 0; i < records.size(); ++i) std::memset(records[i], static_cast<int>(i & 0xFF), kSize);
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(static_cast<unsigned char *>(records[i])[kSize - 1], i & 0xFF) << "record " << i;
        cp_arena_release(arena);
        for (void *r : records) cp_arena_free(arena, r);
        EXPECT_EQ(cp_arena_mapped_bytes(), mappedBefore);
        parked = cp_arena_parked_bytes();
        EXPECT_LE(parked, kLargest);
        EXPECT_EQ(parked > 0, !PWS_ADDRESS_SANITIZER) << "the heap build maps no block to keep";
    }
    // A kept block serves a new arena's zero-filled records as a fresh one does, with the
    // fill a test asks of new blocks.
    cp_arena_fill_new_blocks(0xA5);
    CPArena *arena = cp_arena_create();
    ASSERT_NE(arena, nullptr);
    std::vector<void *> records = cut(arena, kSize, 300000);
    cp_arena_fill_new_blocks(-1);
    for (size_t i = 0; i < records.size(); i += 997)
        for (size_t b = 0; b < kSize; ++b)
            ASSERT_EQ(static_cast<unsigned char *>(records[i])[b], 0) << "record " << i;
    cp_arena_release(arena);
    for (void *r : records) cp_arena_free(arena, r);
}

TEST(CpArena, TheFailureHookCountsEveryRecord) {
    cp_mem_fail_nth(1);
    EXPECT_EQ(cp_arena_create(), nullptr);
    EXPECT_TRUE(cp_mem_failed());
    CPArena *arena = cp_arena_create();
    ASSERT_NE(arena, nullptr);
    // Records cut from the block at hand count as well as one that needs a new block.
    for (uint32_t n : {1u, 2u, 5u}) {
        cp_mem_fail_nth(n);
        for (uint32_t i = 1; i < n; ++i) cp_arena_free(arena, cp_arena_alloc(arena, 24));
        EXPECT_EQ(cp_arena_alloc(arena, 24), nullptr) << n;
        EXPECT_TRUE(cp_mem_failed()) << n;
    }
    cp_mem_fail_nth(0);
    void *r = cp_arena_alloc(arena, 24);
    EXPECT_NE(r, nullptr);
    cp_arena_free(arena, r);
    cp_arena_release(arena);
}

// Records of one arena freed on several threads while its maker lets go: exactly one
// of them gives the blocks back (the sanitizer builds see a double free or a leak).
TEST(CpArena, RecordsFreedOnOtherThreads) {
    for (int round = 0; round < 20; ++round) {
        CPArena *arena = cp_arena_create();
        ASSERT_NE(arena, nullptr);
        std::vector<void *> records = cut(arena, 48, 4000);
        ASSERT_EQ(records.size(), 4000u);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (size_t i = t; i < records.size(); i += 4) cp_arena_free(arena, records[i]);
            });
        cp_arena_release(arena);
        for (std::thread &t : threads) t.join();
    }
}

}  // namespace
