/*
 * TULIndex.cpp - the key index of a hashed keyed list.
 *
 * One flat array of slots, open addressing with linear probing, its length a power
 * of two and never more than half full.  A slot holds an integer key itself (a text
 * key's hash) beside its entry, so a lookup by integer key touches one run of slots
 * and no entry, and one by text reads an entry's key only where the hash matches: a
 * bucket-per-key layout costs a cold cache line for the bucket, another for its
 * elements and another for a key copy.  Removing shifts the
 * later slots of the run back, so no tombstones build up as entries come and go.
 */
#include <cassert>
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "pws_core_internal.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tessutil/TULPrivate.h"

namespace tul {

namespace {

// Most hashed lists hold a handful of entries (a form item's properties are its check
// record, its check state and the viewer's object): a list starts with room for four
// and doubles as it fills, so the thousands of small lists a form keeps neither carry a
// room of sixteen each nor grow on their third entry.
constexpr uint32_t kFirstSlots = 8;

TULIndexSlot *new_slots(uint32_t count) {
    auto *slots = static_cast<TULIndexSlot *>(cp_malloc(sizeof(TULIndexSlot) * count));
    if (slots) std::memset(slots, 0, sizeof(TULIndexSlot) * count);
    return slots;
}

void place(TULIndexSlot *slots, uint32_t mask, uint32_t hash, TULIndexSlot s) {
    uint32_t i = hash & mask;
    while (slots[i].tagged) i = (i + 1) & mask;
    slots[i] = s;
}

// Move every slot into a fresh array of count slots; false (nothing changed) without memory.
bool rebuild(TULList *l, uint32_t count) {
    TULIndexSlot *fresh = new_slots(count);
    if (!fresh) return false;
    const uint32_t mask = count - 1;
    for (uint32_t i = 0; i <= l->slotMask; ++i)
        if (l->slots[i].tagged) place(fresh, mask, slot_hash(l, l->slots[i]), l->slots[i]);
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
    // The text flag lives in the record's address.
    assert((reinterpret_cast<uintptr_t>(e) & kTextSlot) == 0);
    const uint32_t h = hash_of(l, e->keyText, e->intKey);
    place(l->slots, l->slotMask, h, slot_for(e, h));
    ++l->indexed;
    return 0;
}

void index_note_value(TULList *l, TULEntry *e) {
    const uint32_t mask = l->slotMask;
    for (uint32_t i = hash_of(l, e->keyText, e->intKey) & mask; l->slots[i].tagged; i = (i + 1) & mask) {
        if (slot_entry(l->slots[i]) == e) {
            l->slots[i].value = e->value;
            return;
        }
    }
}

void index_remove(TULList *l, TULEntry *e) {
    const uint32_t mask = l->slotMask;
    uint32_t i = hash_of(l, e->keyText, e->intKey) & mask;
    for (;; i = (i + 1) & mask) {
        if (!l->slots[i].tagged) return;  // not indexed
        if (slot_entry(l->slots[i]) == e) break;
    }
    // Close the hole: a later slot of the run moves into it unless its home lies
    // after the hole (cyclically), where a probe for it would no longer pass the hole.
    for (uint32_t j = i;;) {
        j = (j + 1) & mask;
        if (!l->slots[j].tagged) break;
        const uint32_t home = slot_hash(l, l->slots[j]) & mask;
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        l->slots[i] = l->slots[j];
        i = j;
    }
    l->slots[i] = TULIndexSlot{0, 0, nullptr};
    --l->indexed;
    // A list that emptied gives most of its room back; without memory it keeps the room.
    const uint32_t capacity = mask + 1;
    if (capacity > kFirstSlots && l->indexed < capacity / 8) rebuild(l, capacity / 2);
}

}  // namespace tul
