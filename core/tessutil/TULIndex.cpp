/*
 * TULIndex.cpp - the key index of a hashed keyed list.
 *
 * One flat array of (hash, entry) slots, open addressing with linear probing, its
 * length a power of two and never more than half full.  A probe compares keys only
 * where the stored hash matches, so a lookup touches one run of slots and then the
 * entry it hands out: a bucket-per-key layout costs a cold cache line for the
 * bucket, another for its elements and another for a key copy.  Removing shifts the
 * later slots of the run back, so no tombstones build up as entries come and go.
 */
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "pws_core_internal.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tessutil/TULPrivate.h"

namespace tul {

namespace {

constexpr uint32_t kFirstSlots = 16;

TULIndexSlot *new_slots(uint32_t count) {
    auto *slots = static_cast<TULIndexSlot *>(cp_malloc(sizeof(TULIndexSlot) * count));
    if (slots) std::memset(slots, 0, sizeof(TULIndexSlot) * count);
    return slots;
}

void place(TULIndexSlot *slots, uint32_t mask, TULIndexSlot s) {
    uint32_t i = s.hash & mask;
    while (slots[i].entry) i = (i + 1) & mask;
    slots[i] = s;
}

// Move every slot into a fresh array of count slots; false (nothing changed) without memory.
bool rebuild(TULList *l, uint32_t count) {
    TULIndexSlot *fresh = new_slots(count);
    if (!fresh) return false;
    const uint32_t mask = count - 1;
    for (uint32_t i = 0; i <= l->slotMask; ++i)
        if (l->slots[i].entry) place(fresh, mask, l->slots[i]);
    cp_free(l->slots);
    l->slots = fresh;
    l->slotMask = mask;
    return true;
}

}  // namespace

bool index_create(TULList *l) {
    l->slots = new_slots(kFirstSlots);
    if (!l->slots) return false;
    l->slotMask = kFirstSlots - 1;
    l->indexed = 0;
    return true;
}

void index_destroy(TULList *l) {
    cp_free(l->slots);
    l->slots = nullptr;
    l->slotMask = 0;
    l->indexed = 0;
}

PWSStatus index_add(TULList *l, TULEntry *e, uint32_t where) {
    const uint32_t capacity = l->slotMask + 1;
    if ((l->indexed + 1) > capacity / 2) {
        if (capacity > UINT32_MAX / 2 || !rebuild(l, capacity * 2)) {
            PWS_REPORT(TE_ERROR, ENOMEM, where, TE_MSG_OUT_OF_MEMORY);
            return -1;
        }
    }
    place(l->slots, l->slotMask, TULIndexSlot{hash_of(l, e->keyText, e->intKey), e});
    ++l->indexed;
    return 0;
}

void index_remove(TULList *l, TULEntry *e) {
    const uint32_t mask = l->slotMask;
    uint32_t i = hash_of(l, e->keyText, e->intKey) & mask;
    for (;; i = (i + 1) & mask) {
        if (!l->slots[i].entry) return;  // not indexed
        if (l->slots[i].entry == e) break;
    }
    // Close the hole: a later slot of the run moves into it unless its home lies
    // after the hole (cyclically), where a probe for it would no longer pass the hole.
    for (uint32_t j = i;;) {
        j = (j + 1) & mask;
        if (!l->slots[j].entry) break;
        const uint32_t home = l->slots[j].hash & mask;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        l->slots[i] = l->slots[j];
        i = j;
    }
    l->slots[i] = TULIndexSlot{0, nullptr};
    --l->indexed;
    // A list that emptied gives most of its room back; without memory it keeps the room.
    const uint32_t capacity = mask + 1;
    if (capacity > kFirstSlots && l->indexed < capacity / 8) rebuild(l, capacity / 2);
}

}  // namespace tul
