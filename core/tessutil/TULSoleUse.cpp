/*
 * TULSoleUse.cpp - gets and releases by key without the guard while one thread alone
 * uses a hashed list.
 *
 * Why: every round of the guard is a locked instruction, and a locked instruction
 * waits for every earlier load, so the cache misses of one lookup (its index slot,
 * then its entry) can no longer overlap with the next lookup's.  Most lists are made
 * and used by one thread; for those the guard only costs.
 *
 * How: the list remembers its sole user.  A guard-free step of the sole user marks
 * itself busy, then checks that it still is the sole user, and does exactly what the
 * guarded step would do to the same lock words.  Another thread, before its first
 * round of the guard (share), marks the list as handed over, makes every thread of the
 * process pass a full memory barrier (membarrier), then waits until the sole user is
 * not busy.  The barrier stands in for the one the sole user's step leaves out: either
 * the step saw the hand-over and went the guarded way, or the other thread sees it busy
 * and waits for it to end.  Sole use never comes back, so from then on all threads
 * take the guard as before and every contract of the locks stays as it was: an entry
 * handed out by a guard-free get is held by the sole user exactly as if the guard had
 * been taken, and nobody else can even look at the list until the step is over, so no
 * entry or index slot it reads can be freed under it.
 *
 * The process must support the expedited private barrier; otherwise no list starts in
 * sole use and everything takes the guard.
 */
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <thread>

#include "pw_base.h"
#include "tessutil/TULPrivate.h"

namespace tul {

namespace {

int membarrier(int command) { return static_cast<int>(::syscall(SYS_membarrier, command, 0, 0)); }

// Registered once for the process, and tried once, before any list starts in sole use.
bool barrier_ready() {
    static const bool ready = membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
                              membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
    return ready;
}

// Every running thread of the process passes a full memory barrier before this returns.
void barrier_everywhere() {
    if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
    // The expedited barrier worked when the first list started in sole use; should the
    // kernel refuse it now, the slow global barrier gives the same guarantee.
    if (membarrier(MEMBARRIER_CMD_GLOBAL) == 0) return;
    // Going on without a barrier could let two threads change one lock word unseen: the
    // process cannot keep its lists' locks, so it stops here.
    std::abort();
}

// The part of a guard-free step between marking the list busy and leaving it: true when
// the calling thread is (still) the sole user and may go on.
bool enter(TULList *l, uint64_t me) {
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

void leave(TULList *l) { l->soleBusy.store(0, std::memory_order_release); }

}  // namespace

void sole_use_start(TULList *l) {
    if (threadsafe(l) && barrier_ready()) l->soleUser.store(pw::thread_id(), std::memory_order_release);
}

void sole_use_end(TULList *l, uint64_t me) {
    uint64_t sole = l->soleUser.load(std::memory_order_acquire);
    while (sole != 0 && sole != me) {
        if (sole == kHandingOver) {
            // Another thread is ending it: its last store (0, release) publishes everything.
            std::this_thread::yield();
            sole = l->soleUser.load(std::memory_order_acquire);
            continue;
        }
        if (!l->soleUser.compare_exchange_weak(sole, kHandingOver, std::memory_order_acq_rel,
                                               std::memory_order_acquire))
            continue;
        barrier_everywhere();
        // A step that began before the barrier is still busy or has ended; one that begins
        // after it sees the hand-over and takes the guard.  The release of its end makes
        // what it wrote visible here.
        while (l->soleBusy.load(std::memory_order_acquire) != 0) std::this_thread::yield();
        l->soleUser.store(0, std::memory_order_release);
        return;
    }
}

Quick sole_get(TULList *l, const char *keyText, uintptr_t intKey, TULEntry **out) {
    const uint64_t me = pw::thread_id();
    if (!enter(l, me)) return Quick::Busy;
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
    leave(l);
    return result;
}

bool sole_release(TULList *l, TULEntry *e) {
    const uint64_t me = pw::thread_id();
    if (!enter(l, me)) return false;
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
    leave(l);
    return quick;
}

}  // namespace tul
