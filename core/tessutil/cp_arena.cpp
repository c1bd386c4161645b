/*
 * cp_arena.cpp - the arena: records cut one after the other from large blocks.
 *
 * This is a fast path beside cp_malloc, kept here on its own.  Cutting a record is a
 * pointer moved on within the block at hand: no header, no size class, no free list
 * searched, and no lock, since only the maker cuts.  A freed record is only counted:
 * the arena's balance (records cut less records freed, plus a large bias while the
 * maker holds it) is the one word threads other than the maker touch, and whoever
 * brings it to zero gives the blocks back.  An arena's first blocks come from the C
 * library heap, below the size it would map on its own, so a small form costs no more
 * than its records; once an arena has taken kHeapBlocks of them (8 MB, a form of
 * about 2.5 MB) its further blocks are 2 MB mapped on their own, aligned so that the
 * kernel may back each with one large page (asked for where it gives them on request):
 * a reader's first touch of fresh memory is then one fault per 2 MB instead of one per
 * 4 KB, which was a fifth of a large read.  What a mapped block has left uncut when the
 * maker lets go is given back at once; cp_arena_mapped_bytes counts the mapped bytes,
 * which the heap's figures do not see.  A whole mapped block whose arena has gone is
 * kept for the next large read (a few of them, as the heap keeps its free blocks): taken
 * again, it costs no mapping, no fault and no clearing of its 2 MB by the kernel.  A
 * block is not cleared when it is taken: a record the maker writes whole (a reader's
 * node, cp_arena_cut) is written once, in the same pass that fills it, and
 * cp_arena_alloc clears only the record it hands out; so nothing goes over a block's
 * memory twice.  In the AddressSanitizer build each record carries its size in
 * front of it and every byte that is not a live record is poisoned, so a read through a
 * freed node is caught as it would be with the general allocator.
 */
#include "cp_arena.h"
#include "pws_sanitizers.h"
#include "pws_core_internal.h"
#include "tessutil/cp_mem_hook.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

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
    size_t mapped;  // the bytes of a block mapped on its own; 0: a heap block
};
constexpr size_t kFirstRecord = sizeof(Block);
static_assert(kFirstRecord % 16 == 0, "records start aligned");
// Added to the balance while the maker holds the arena, so frees before the release
// never bring it to zero.
constexpr size_t kHeld = size_t{1} << 62;
// In the checked build each record is preceded by its size, for poisoning it when freed.
constexpr size_t kSizeWord = ARENA_CHECKED ? sizeof(size_t) : 0;
// The heap blocks an arena takes before its blocks are mapped (8 MB, the nodes of a
// form of about 2.5 MB): a large page is all resident from its first touch, so the
// block being cut may hold up to 2 MB more than its records until the maker lets go,
// which only a form whose nodes are four times that should pay.
constexpr size_t kHeapBlocks = (size_t{8} << 20) / kBlockBytes;
// A mapped block: the size and alignment of the kernel's large page on x86_64.
constexpr size_t kMappedBytes = size_t{2} << 20;
// The leak checker of the AddressSanitizer build looks for pointers in heap blocks
// only: there every block comes from the heap.
constexpr bool kMapBlocks = !ARENA_CHECKED;

std::atomic<size_t> g_mappedBytes{0};

// Whole mapped blocks of arenas that went, for the next arenas: at most kParkedBlocks
// (8 MB) stay resident unused, however large the forms read before.
constexpr size_t kParkedBlocks = 4;
std::mutex g_parkedLock;
void *g_parked[kParkedBlocks];
size_t g_parkedCount = 0;

// Keep block (of an arena that went), mapped, for a later arena; false when it is not
// whole or enough are kept already, and it is to be given back.
bool park(void *block, size_t mapped) {
    if (mapped != kMappedBytes) return false;
    std::lock_guard<std::mutex> hold(g_parkedLock);
    if (g_parkedCount == kParkedBlocks) return false;
    g_parked[g_parkedCount++] = block;
    return true;
}

// A block kept by park, or NULL.
void *unpark() {
    std::lock_guard<std::mutex> hold(g_parkedLock);
    return g_parkedCount ? g_parked[--g_parkedCount] : nullptr;
}

}  // namespace

struct alignas(16) CPArena {
    // The maker's alone: where records are cut, how many were, the class of the objects it
    // last made here, read by the inline cut as well.
    CPArenaFast fast{};
    Block *blocks = nullptr;
    size_t blockCount = 0;
    bool released = false;
    // Everyone's: records cut and not freed (counted at the release), plus kHeld until then.
    std::atomic<size_t> balance{kHeld};
};

static_assert(offsetof(CPArena, fast) == 0, "an arena's address is its inline cut's state");

namespace {

// In the sanitizer build every record is cut by the call, which marks the bytes around it.
constexpr uint32_t kAlwaysHeldBack = 1;

void destroy(CPArena *arena) {
    for (Block *b = arena->blocks; b;) {
        Block *next = b->next;
        if (b->mapped) {
            g_mappedBytes.fetch_sub(b->mapped, std::memory_order_relaxed);
            if (!park(b, b->mapped)) munmap(b, b->mapped);
        } else {
            ARENA_UNPOISON(b, kBlockBytes);
            std::free(b);
        }
        b = next;
    }
    delete arena;
}

// Move the balance by delta; the caller that brings it to zero gives the arena back.
void settle(CPArena *arena, size_t delta) {
    if (arena->balance.fetch_add(delta, std::memory_order_acq_rel) + delta == 0) destroy(arena);
}

// The byte new blocks are filled with (-1: left as the heap or the kernel gives them).
// The builds with asserts (the sanitizer and fuzz builds) fill them, so that a record
// someone forgets to write reads as a pattern there rather than as zeros.
#ifdef NDEBUG
constexpr int kDefaultFill = -1;
#else
constexpr int kDefaultFill = 0xA5;
#endif
std::atomic<int> g_newBlockFill{kDefaultFill};

// A block of kMappedBytes at an address aligned to its size, asked to be backed by a
// large page (where the kernel gives none, or none on request, it is backed by small
// ones as any memory); NULL when the kernel gives no mapping.
Block *map_block() {
    if (void *kept = unpark()) {
        auto *b = static_cast<Block *>(kept);
        b->mapped = kMappedBytes;
        g_mappedBytes.fetch_add(kMappedBytes, std::memory_order_relaxed);
        return b;
    }
    // Twice the size mapped, and all but the aligned block in it given back.
    void *at = mmap(nullptr, 2 * kMappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(at);
    const uintptr_t aligned = (start + kMappedBytes - 1) & ~(kMappedBytes - 1);
    if (aligned > start) munmap(at, aligned - start);
    const uintptr_t after = aligned + kMappedBytes, end = start + 2 * kMappedBytes;
    if (after < end) munmap(reinterpret_cast<void *>(after), end - after);
    auto *b = reinterpret_cast<Block *>(aligned);
    madvise(b, kMappedBytes, MADV_HUGEPAGE);  // a refusal leaves small pages
    b->mapped = kMappedBytes;
    g_mappedBytes.fetch_add(kMappedBytes, std::memory_order_relaxed);
    return b;
}

bool new_block(CPArena *arena) {
    Block *b = kMapBlocks && arena->blockCount >= kHeapBlocks ? map_block() : nullptr;
    if (!b) {
        // A heap block, also where the kernel gave no mapping.
        b = static_cast<Block *>(std::malloc(kBlockBytes));
        if (!b) return false;
        b->mapped = 0;
    }
    ++arena->blockCount;
    b->next = arena->blocks;
    arena->blocks = b;
    CPArenaFast &f = arena->fast;
    f.cut = reinterpret_cast<char *>(b) + kFirstRecord;
    f.end = reinterpret_cast<char *>(b) + (b->mapped ? b->mapped : kBlockBytes);
    const int fill = g_newBlockFill.load(std::memory_order_relaxed);
    if (fill >= 0) std::memset(f.cut, fill, static_cast<size_t>(f.end - f.cut));
    ARENA_POISON(f.cut, static_cast<size_t>(f.end - f.cut));
    return true;
}

}  // namespace

CPArena *cp_arena_create(void) {
    if (cp_mem_count_allocation()) return nullptr;
    CPArena *arena = new (std::nothrow) CPArena;
    if (!arena) return nullptr;
    arena->fast.nowChanges = PWSObject_ClassChangeWord();
    arena->fast.holdBack = ARENA_CHECKED ? &kAlwaysHeldBack : cp_mem_fail_countdown();
    return arena;
}

void cp_arena_release(CPArena *arena) {
    if (!arena) return;
    assert(arena->balance.load(std::memory_order_relaxed) >= kHeld - arena->fast.made);
    arena->released = true;
    // Nothing is cut any more: the pages of a mapped block past its last record go back.
    Block *b = arena->blocks;
    if (b && b->mapped) {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t keep = (reinterpret_cast<uintptr_t>(arena->fast.cut) + page - 1) & ~(page - 1);
        const uintptr_t end = reinterpret_cast<uintptr_t>(b) + b->mapped;
        if (keep < end && munmap(reinterpret_cast<void *>(keep), end - keep) == 0) {
            g_mappedBytes.fetch_sub(end - keep, std::memory_order_relaxed);
            b->mapped = keep - reinterpret_cast<uintptr_t>(b);
        }
    }
    arena->fast.cut = arena->fast.end = nullptr;
    settle(arena, arena->fast.made - kHeld);  // modulo the word: made less kHeld
}

void cp_arena_fill_new_blocks(int byte) {
    g_newBlockFill.store(byte < 0 ? kDefaultFill : byte & 0xFF, std::memory_order_relaxed);
}

size_t cp_arena_mapped_bytes(void) { return g_mappedBytes.load(std::memory_order_relaxed); }

size_t cp_arena_parked_bytes(void) {
    std::lock_guard<std::mutex> hold(g_parkedLock);
    return g_parkedCount * kMappedBytes;
}

void *cp_arena_alloc(CPArena *arena, size_t size) {
    if (!arena || size == 0 || size > CP_ARENA_LARGEST) return nullptr;
    void *record = cp_arena_cut(arena, size);
    if (record) std::memset(record, 0, size);
    return record;
}

void *cp_arena_cut(CPArena *arena, size_t size) {
    assert(arena && size > 0 && size <= CP_ARENA_LARGEST);
    // A record counts as one allocation for the failure hook, as a cp_malloc block does.
    if (cp_mem_count_allocation()) return nullptr;
    const size_t rounded = CP_ARENA_TAKES(size);
    const size_t take = rounded + kSizeWord;
    CPArenaFast &f = arena->fast;
    if (static_cast<size_t>(f.end - f.cut) < take) {
        // A released arena has no block at hand and makes none.
        assert(!arena->released);
        if (arena->released || !new_block(arena)) return nullptr;
    }
    char *record = f.cut + kSizeWord;
    f.cut += take;
    ++f.made;
    ARENA_UNPOISON(record - kSizeWord, take);
#if ARENA_CHECKED
    std::memcpy(record - kSizeWord, &rounded, sizeof rounded);
    ARENA_POISON(record - kSizeWord, kSizeWord);
#endif
    return record;
}

CPArenaFast *cp_arena_class(CPArena *arena) { return &arena->fast; }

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
