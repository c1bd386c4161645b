/*
 * tec_record_room.cpp - the blocks of the event records a program frees, kept by the
 * channel state for the records it makes next.
 *
 * A program that answers events receives a record per event and frees it once it is
 * handled: the record, its texts and its data block, a dozen small blocks allocated and
 * freed per event, most of them the same sizes each time.  So the blocks of a record
 * freed on the thread that owns the channel are kept here, by size class, a few per
 * class, and the next record received or made there takes its blocks from them.  Every
 * block stays a block of the shared allocator (cp_malloc's, the C library heap's), so
 * the owner of a record may still free a text or put one of its own in its place; a
 * block of over kLargest bytes, or one more than a class keeps, is freed as before.
 * Records freed on other threads, or before the channel has an owner, take the general
 * way (cp_malloc and cp_free); the tests compare both ways field for field.
 *
 * In the sanitizer build the bytes of a kept block are marked unusable until it is
 * taken again, so a record used after its free is reported there as it would be
 * without the room.
 */
#include <malloc.h>

#include <cassert>

#include "cp_mem.h"
#include "external/tec_internal.h"
#include "pws_sanitizers.h"

#if PWS_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define ROOM_POISON(p, n) __asan_poison_memory_region((p), (n))
#define ROOM_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define ROOM_POISON(p, n) ((void)(p), (void)(n))
#define ROOM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// The heap hands out blocks whose room is 8 bytes past a multiple of 16 (24, 40, 56 ...):
// class c holds blocks of at least kGrain * c + 8 bytes, the room a block made for any
// size of that class has.
constexpr size_t kGrain = 16;
constexpr size_t kOver = 8;
constexpr size_t kLargest = kGrain * (TecRoom::kClasses - 1) + kOver;

size_t class_for(size_t size) { return size <= kOver ? 0 : (size - kOver + kGrain - 1) / kGrain; }

}  // namespace

void tec_room_own(TECGlobals *g) {
    // The blocks were kept for the thread that owned the channel before; they are plain
    // blocks, but only one thread may use the room at a time.
    tec_room_release(g);
    g->room.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

TECGlobals *tec_room_of(TECGlobals *g) {
    return g && g->room.owner.load(std::memory_order_relaxed) == std::this_thread::get_id() ? g : nullptr;
}

void *tec_room_block(TECGlobals *g, size_t size) {
    if (g && size <= kLargest) {
        TecRoom &room = g->room;
        // The smallest class whose blocks hold size bytes, or the next that keeps one.
        const size_t wanted = class_for(size);
        const uint32_t fitting = room.filled >> wanted;
        if (fitting) {
            const size_t c = wanted + size_t(__builtin_ctz(fitting));
            assert(c < TecRoom::kClasses && room.count[c] > 0);
            void *block = room.blocks[c][--room.count[c]];
            if (!room.count[c]) room.filled &= ~(uint32_t(1) << c);
            ROOM_UNPOISON(block, malloc_usable_size(block));
            assert(malloc_usable_size(block) >= size);
            return block;
        }
        // A new block gets the whole room of its class (which the heap gives anyway), so
        // that once kept it serves every size of the class.
        return cp_malloc(kGrain * wanted + kOver);
    }
    return cp_malloc(size);
}

void tec_room_keep(TECGlobals *g, void *block) {
    if (!block) return;
    if (g) {
        // A block is filed under the largest class it holds every size of.
        const size_t usable = malloc_usable_size(block);
        const size_t c = usable >= kOver ? (usable - kOver) / kGrain : TecRoom::kClasses;
        TecRoom &room = g->room;
        if (c < TecRoom::kClasses && room.count[c] < TecRoom::kDepth) {
            room.blocks[c][room.count[c]++] = block;
            room.filled |= uint32_t(1) << c;
            ROOM_POISON(block, usable);
            return;
        }
    }
    cp_free(block);
}

void tec_room_release(TECGlobals *g) {
    TecRoom &room = g->room;
    for (size_t c = 0; c < TecRoom::kClasses; ++c) {
        while (room.count[c]) {
            void *block = room.blocks[c][--room.count[c]];
            ROOM_UNPOISON(block, malloc_usable_size(block));
            cp_free(block);
        }
    }
    room.filled = 0;
}
