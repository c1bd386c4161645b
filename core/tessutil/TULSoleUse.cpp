/*
 * TULSoleUse.cpp - the list lock, gets and releases by key without the guard while one
 * thread alone uses a hashed list.
 *
 * Why: every round of the guard is a locked instruction, and a locked instruction
 * waits for every earlier load, so the cache misses of one lookup can no longer overlap
 * with the next lookup's; the guarded get and release also take enough instructions
 * that the processor cannot hold the next lookup while this one waits.  Most lists are
 * made and used by one thread; for those the guard only costs.  The steps themselves
 * are inline, in TULSoleUse.h.
 *
 * How: the list remembers its sole user.  A guard-free step of the sole user marks
 * itself busy, then checks that it still is the sole user, and does its work.  Another
 * thread, before its first round of the guard (share), marks the list as handed over,
 * makes every thread of the process pass a full memory barrier (membarrier), then waits
 * until the sole user is not busy.  The barrier stands in for the one the sole user's
 * step leaves out: either the step saw the hand-over and went the guarded way, or the
 * other thread sees it busy and waits for it to end.  Sole use never comes back, so from
 * then on all threads take the guard as before and every contract of the locks stays as
 * it was.
 *
 * The list lock's words are written as the guarded steps write them.  An entry hold a
 * guard-free get hands out is not written into the entry: it is kept in the list's own
 * record (soleHeld, a few rows) and given back there, so that a lookup reads only its
 * index slot.  Whatever reads entry locks runs under the guard or the list lock, and
 * before taking either the sole user writes the holds kept aside into their entries
 * (settle); a thread ending sole use does the same for it.  Holds are kept aside only
 * while the list lock is free, so no step that has already read the entry locks is under
 * way.  An entry held either way is held by the sole user exactly as if the guard had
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
#include "tessutil/TULSoleUse.h"

namespace tul {

__thread uint64_t t_soleMe = 0;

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
    // Should the process have lost its registration, it registers again.
    if (membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
        membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return;
    // The expedited barrier worked when the first list started in sole use; should the
    // kernel refuse it now, the slow global barrier gives the same guarantee.
    if (membarrier(MEMBARRIER_CMD_GLOBAL) == 0) return;
    // Going on without a barrier could let two threads change one lock word unseen: the
    // process cannot keep its lists' locks, so it stops here.
    std::abort();
}

// Write the holds kept aside into the entries as the guarded get would have, for owner
// (the sole user), while nobody else can look at the list.
void settle(TULList *l, uint64_t owner) {
    for (int32_t i = 0; i < l->soleHeldCount; ++i) {
        TULEntry *e = l->soleHeld[i];
        assert(e->owner == 0 || e->owner == owner);
        ++e->lockCount;
        ++l->lockedCount;
        e->owner = owner;
        ++e->depth;
        l->soleHeld[i] = nullptr;
    }
    l->soleHeldCount = 0;
}

}  // namespace

void sole_settle_in_step(TULList *l, uint64_t me) { settle(l, me); }

void sole_settle_own(TULList *l, uint64_t me) {
    if (!sole_enter(l, me)) return;  // being handed over: the other thread settles them
    settle(l, me);
    sole_leave(l);
}

bool sole_lock(TULList *l, uint64_t me) {
    if (!sole_enter(l, me)) return false;
    // What runs under the list lock reads the entry locks: the holds kept aside go in first.
    settle(l, me);
    assert(l->owner == 0 || l->owner == me);
    assert(l->waiters == 0);
    l->owner = me;
    ++l->depth;
    sole_leave(l);
    return true;
}

bool sole_unlock(TULList *l, uint64_t me) {
    if (!sole_enter(l, me)) return false;
    assert(l->waiters == 0);  // nobody to wake
    if (l->owner == me && l->depth > 0 && --l->depth == 0) l->owner = 0;
    sole_leave(l);
    return true;
}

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
        // The holds the sole user kept aside become ordinary entry locks of that thread.
        settle(l, sole);
        l->soleUser.store(0, std::memory_order_release);
        return;
    }
}

}  // namespace tul
