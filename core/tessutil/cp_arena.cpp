/*
 * cp_arena.cpp - the arena: records cut one after the other from large blocks.
 *
 * This is a fast path beside cp_malloc, kept here on its own.  Cutting a record is a
 * pointer moved on within the block at hand: no header, no size class, no free list
 * searched, and no lock, since only the maker cuts.  A freed record is only counted:
 * the arena's balance (records cut less records freed, plus a large bias while the
 * maker holds it) is the one word threads other than the maker touch, and whoever
 * brings it to zero gives the blocks back.  Blocks come from the C library heap, below
 * the size it would map on its own, so the heap's figures count them as any other
 * memory in use.  In the AddressSanitizer build each record carries its size in front
 * of it and every byte that is not a live record is poisoned, so a read through a
 * freed node is caught as it would be with the general allocator.
 */
#include "cp_arena.h"
#include "pws_sanitizers.h"
#include "pws_core_internal.h"
#include "tessutil/cp_mem_hook.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if PWS_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define ARENA_CHECKED 1
#define ARENA_POISON(p, n) __asan_poison_memory_region((p), (n))
#define ARENA_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define ARENA_CHECKED 0
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kBlockBytes = CP_ARENA_BLOCK_BYTES;
// What stands before a block's first record: the link to the block made before it.
struct Block {
    Block *next;
    size_t unused;
};
constexpr size_t kFirstRecord = sizeof(Block);
static_assert(kFirstRecord % 16 == 0, "records start aligned");
// Added to the balance while the maker holds the arena, so frees before the release
// never bring it to zero.
constexpr size_t kHeld = size_t{1} << 62;
// In the checked build each record is preceded by its size, for poisoning it when freed.
constexpr size_t kSizeWord = ARENA_CHECKED ? sizeof(size_t) : 0;

}  // namespace

struct alignas(16) CPArena {
    // The maker's alone.
    char *cut = nullptr;
    char *end = nullptr;
    Block *blocks = nullptr;
    size_t made = 0;
    bool released = false;
    CPArenaClass known{};  // the class of the objects the maker last made here
    // Everyone's: records cut and not freed (counted at the release), plus kHeld until then.
    std::atomic<size_t> balance{kHeld};
};

namespace {

void destroy(CPArena *arena) {
    for (Block *b = arena->blocks; b;) {
        Block *next = b->next;
        ARENA_UNPOISON(b, kBlockBytes);
        std::free(b);
        b = next;
    }
    delete arena;
}

// Move the balance by delta; the caller that brings it to zero gives the arena back.
void settle(CPArena *arena, size_t delta) {
    if (arena->balance.fetch_add(delta, std::memory_order_acq_rel) + delta == 0) destroy(arena);
}

bool new_block(CPArena *arena) {
    auto *b = static_cast<Block *>(std::malloc(kBlockBytes));
    if (!b) return false;
    b->next = arena->blocks;
    arena->blocks = b;
    arena->cut = reinterpret_cast<char *>(b) + kFirstRecord;
    arena->end = reinterpret_cast<char *>(b) + kBlockBytes;
    // The whole block is zeroed at once, not each record as it is cut: one long run of
    // stores, which the processor writes without reading each line in first.  Records
    // are never cut twice, so each comes zero-filled.
    std::memset(arena->cut, 0, static_cast<size_t>(arena->end - arena->cut));
    ARENA_POISON(arena->cut, static_cast<size_t>(arena->end - arena->cut));
    return true;
}

}  // namespace

CPArena *cp_arena_create(void) {
    if (cp_mem_count_allocation()) return nullptr;
    return new (std::nothrow) CPArena;
}

void cp_arena_release(CPArena *arena) {
    if (!arena) return;
    assert(arena->balance.load(std::memory_order_relaxed) >= kHeld - arena->made);
    arena->released = true;
    arena->cut = arena->end = nullptr;  // nothing is cut any more
    settle(arena, arena->made - kHeld);  // modulo the word: made less kHeld
}

void *cp_arena_alloc(CPArena *arena, size_t size) {
    if (!arena || size == 0 || size > CP_ARENA_LARGEST) return nullptr;
    // A record counts as one allocation for the failure hook, as a cp_malloc block does.
    if (cp_mem_count_allocation()) return nullptr;
    const size_t rounded = (size + 7) & ~size_t{7};
    const size_t take = rounded + kSizeWord;
    if (static_cast<size_t>(arena->end - arena->cut) < take) {
        // A released arena has no block at hand and makes none.
        assert(!arena->released);
        if (arena->released || !new_block(arena)) return nullptr;
    }
    char *record = arena->cut + kSizeWord;
    arena->cut += take;
    ++arena->made;
    ARENA_UNPOISON(record - kSizeWord, take);
#if ARENA_CHECKED
    std::memcpy(record - kSizeWord, &rounded, sizeof rounded);
    ARENA_POISON(record - kSizeWord, kSizeWord);
#endif
    return record;
}

CPArenaClass *cp_arena_class(CPArena *arena) { return &arena->known; }

void cp_arena_free(CPArena *arena, void *record) {
    if (!arena || !record) return;
#if ARENA_CHECKED
    char *at = static_cast<char *>(record) - kSizeWord;
    size_t size = 0;
    ARENA_UNPOISON(at, kSizeWord);
    std::memcpy(&size, at, sizeof size);
    ARENA_POISON(at, kSizeWord + size);
#endif
    settle(arena, static_cast<size_t>(-1));
}
