/*
 * TULSoleUse.h - the sole user's get and release by key without the guard (see
 * TULSoleUse.cpp for why and how).  Inline: the step is short enough that the calls
 * and register saves of a function of its own are a fair part of it, and the fewer
 * instructions a lookup takes, the more of the next lookups' misses the processor
 * can start while this one's are still outstanding.
 */
#ifndef TUL_SOLE_USE_H
#define TUL_SOLE_USE_H

#include <cassert>

#include "pw_base.h"
#include "tessutil/TULPrivate.h"

namespace tul {

// The calling thread's id (pw::thread_id) kept where a guard-free step reads it without a
// call of ours: a call makes the step save and restore its arguments, and its stores hold
// back the processor from the next lookups.  The core is loaded with dlopen, so its
// thread variables may not be in the static block; the core is built with TLS
// descriptors, whose lookup keeps every register.
extern __thread uint64_t t_soleMe;
inline uint64_t sole_me() {
    uint64_t me = t_soleMe;
    if (__builtin_expect(me == 0, 0)) me = t_soleMe = pw::thread_id();
    return me;
}

// The part of a guard-free step between marking the list busy and leaving it: true when
// the calling thread is (still) the sole user and may go on.
inline bool sole_enter(TULList *l, uint64_t me) {
    // The list may have stopped locking since it started in sole use (its gets then hand
    // no entry out): the guard-free steps are the thread-safe ones.
    if (l->soleUser.load(std::memory_order_relaxed) != me || !threadsafe(l)) return false;
    l->soleBusy.store(1, std::memory_order_relaxed);
    // Only the compiler is kept from moving the check above the mark: the processor's
    // side of the order is the barrier a thread ending sole use makes everyone pass.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (l->soleUser.load(std::memory_order_relaxed) == me) return true;
    l->soleBusy.store(0, std::memory_order_release);
    return false;
}

inline void sole_leave(TULList *l) { l->soleBusy.store(0, std::memory_order_release); }

/* The guarded get of a live entry by key (get_quickly), or Busy when the caller is not the
 * sole user of a thread-safe list or the step needs the long way (nothing done).
 *
 * The hold is kept in the list's own record (soleHeld) instead of the entry's lock words:
 * the entry is then only read (its key and value), so nothing waits on its cache line but
 * the answer, and the processor can go on with the next lookups meanwhile.  The holds are
 * written into the entries (settle, TULSoleUse.cpp) before any step that reads entry locks: every such
 * step runs under the guard or the list lock, and both are taken only after share().  A
 * hold is kept aside only while the list lock is free, so no step of the list is under way
 * that read the entry locks before it. */
// Enter a guard-free get of thread me: true when the caller may look up and keep a hold
// aside (then it ends with sole_leave), false when nothing was done.
inline bool sole_get_enter(TULList *l, uint64_t me) {
    if (!sole_enter(l, me)) return false;
    assert(threadsafe(l) && is_hashed(l));
    // Nobody else has taken or waited for a lock of the list.
    assert(l->owner == 0 || l->owner == me);
    assert(l->waiters == 0);
    if (l->owner == 0 && l->soleHeldCount < TULList::kSoleHolds) return true;
    sole_leave(l);
    return false;
}

inline Quick sole_get(TULList *l, const char *keyText, uintptr_t intKey, TULEntry **out) {
    if (!sole_get_enter(l, sole_me())) return Quick::Busy;
    TULEntry *e = index_find(l, keyText, intKey);
    if (e) {
        l->soleHeld[l->soleHeldCount++] = e;
        *out = e;
    }
    sole_leave(l);
    return e ? Quick::Taken : Quick::Missing;
}

/* sole_get for an integer key of a list under a standard hash, with no call at all (the
 * thread's id not yet kept: Busy), so that the step keeps no registers of its caller. */
inline Quick sole_get_int(TULList *l, uintptr_t intKey, TULEntry **out, void **value) {
    const uint64_t me = t_soleMe;
    if (!is_hashed(l) || !l->standardHash || me == 0 || !sole_get_enter(l, me)) return Quick::Busy;
    // The value from the slot: the entry itself is not read.
    const TULIndexSlot *s = index_slot_int(l, intKey);
    if (s) {
        TULEntry *e = slot_entry(*s);
        l->soleHeld[l->soleHeldCount++] = e;
        *out = e;
        *value = s->value;
    }
    sole_leave(l);
    return s ? Quick::Taken : Quick::Missing;
}

/* Write the holds kept aside into their entries, inside a guard-free step of the sole user me. */
void sole_settle_in_step(TULList *l, uint64_t me);

/* Enter a guard-free look of the sole user me at entries and their lock counts (a visit,
 * TULHash.cpp): the holds kept aside go into their entries first, as taking the list lock
 * would write them.  True when the caller may look (then it ends with sole_leave).  The
 * look must not use the list itself: any step of it would end this one. */
inline bool sole_look_enter(TULList *l, uint64_t me) {
    if (!sole_enter(l, me)) return false;
    assert(threadsafe(l) && is_hashed(l));
    assert(l->owner == 0 || l->owner == me);
    assert(l->waiters == 0);
    if (l->soleHeldCount != 0) sole_settle_in_step(l, me);
    return true;
}

/* The release of a hold the sole user's guard-free get kept aside: false (nothing done) when
 * the caller is not the sole user of a thread-safe list or holds e no such way (a hold
 * written into the entry is given back under the guard). */
inline bool sole_release(TULList *l, TULEntry *e) {
    // A thread whose id is not kept yet has made no guard-free get.
    const uint64_t me = t_soleMe;
    if (me == 0 || !sole_enter(l, me)) return false;
    assert(threadsafe(l));
    const int32_t n = l->soleHeldCount;
    bool found = false;
    for (int32_t i = n - 1; i >= 0; --i) {
        if (l->soleHeld[i] != e) continue;
        l->soleHeld[i] = l->soleHeld[n - 1];
        l->soleHeldCount = n - 1;
        found = true;
        break;
    }
    sole_leave(l);
    return found;
}

}  // namespace tul

#endif
