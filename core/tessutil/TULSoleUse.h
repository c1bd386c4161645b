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
    // Nobody else has taken or waited for a lock of the list: the list lock and every
    // entry lock are free or this thread's own, so the guarded step's checks always pass.
    assert(l->owner == 0 || l->owner == me);
    assert(l->waiters == 0);
    TULEntry *e = index_find(l, keyText, intKey);
    if (e) {
        assert(e->owner == 0 || e->owner == me);
        ++e->lockCount;
        ++l->lockedCount;
        e->owner = me;
        ++e->depth;
        *out = e;
    }
    sole_leave(l);
    return e ? Quick::Taken : Quick::Missing;
}

/* The guarded release of a live entry the caller holds that leaves nothing to finish or
 * trim (release_quickly): false (nothing done) when the caller is not the sole user of a
 * thread-safe list or the release needs the long way. */
inline bool sole_release(TULList *l, TULEntry *e) {
    const uint64_t me = pw::thread_id();
    if (!sole_enter(l, me)) return false;
    assert(threadsafe(l));
    assert(l->owner == 0 || l->owner == me);
    assert(l->waiters == 0);
    // An entry this thread does not hold (or holds no more) is refused the long way, as
    // are a dying list and a release that would trim the recycled records.
    const bool quick = e->owner == me && e->state == kLive && e->lockCount > 0 && e->depth > 0 &&
                       l->alive != 0 && l->recycleCount <= 4 * l->size;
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
