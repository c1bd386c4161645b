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
 * sole user of a thread-safe list or the step needs the long way (nothing done). */
inline Quick sole_get(TULList *l, const char *keyText, uintptr_t intKey, TULEntry **out) {
    const uint64_t me = pw::thread_id();
    if (!sole_enter(l, me)) return Quick::Busy;
    assert(threadsafe(l) && is_hashed(l));
    // Nobody else has locked anything of the list: the list lock and the entry locks are
    // free or this thread's own (the checks keep the guarded step's rules all the same).
    assert(l->owner == 0 || l->owner == me);
    assert(l->waiters == 0);
    Quick result = Quick::Busy;
    if (l->owner == 0 || l->owner == me) {
        TULEntry *e = index_find(l, keyText, intKey);
        if (!e) {
            result = Quick::Missing;
        } else if (e->owner == 0 || e->owner == me) {
            ++e->lockCount;
            ++l->lockedCount;
            e->owner = me;
            ++e->depth;
            *out = e;
            result = Quick::Taken;
        }
    }
    sole_leave(l);
    return result;
}

inline bool sole_release(TULList *l, TULEntry *e) {
    const uint64_t me = pw::thread_id();
    if (!sole_enter(l, me)) return false;
    assert(threadsafe(l));
    assert(l->waiters == 0);
    // Only a live entry this thread holds, in a list that stays, whose release leaves
    // nothing to finish or trim and nobody to wake; anything else goes the long way.
    const bool quick = (l->owner == 0 || l->owner == me) && e->state == kLive && e->lockCount > 0 &&
                       e->owner == me && e->depth > 0 && l->alive != 0 && l->recycleCount <= 4 * l->size &&
                       l->waiters == 0;
    if (quick) {
        --e->lockCount;
        --l->lockedCount;
        if (--e->depth == 0) e->owner = 0;
    }
    sole_leave(l);
    return quick;
}

}  // namespace tul

#endif
