/*
 * TULList.cpp - keyed lists: creation, destruction, references, naming a list,
 * the list and entry locks, entry records, finishing entries and the deferred
 * destruction check, and the release of entry locks.
 *
 * An entry handed out locked keeps its key and value until its holder releases
 * it, whoever destroys it meanwhile: destroying a locked entry only moves it to
 * the pending chain, and its last release finishes it (value-free, record kept for
 * reuse).  Destroying a list likewise waits until no entry is locked and no other
 * reference is held; the check runs wherever a lock or a reference goes.
 */
#include <cassert>
#include <cerrno>
#include <new>

#include "pws_core_internal.h"
#include "tessutil/TULPrivate.h"
#include "tessutil/TULSoleUse.h"
#include "cp_mem.h"
#include "hashtbl.h"
#include "pw_base.h"
#include "pws_report.h"
#include "tess_err.h"

namespace tul {

PWSStatus check_get_output(TULList *l, TULEntry **entry, uint32_t where) {
    const bool ts = threadsafe(l);
    if (ts && !entry) return PWS_BAD_ARGS(where);
    if (!ts && entry) return PWS_REPORT(TE_ERRORINFO, 0, where, PWS_MSG_NOT_THREAD_SAFE);
    return 0;
}

PWSStatus hand_out(TULList *l, TULEntry *e, void **value, TULEntry **entry) {
    if (threadsafe(l)) {
        PWSStatus status = lock_entry(l, e);
        if (status == PWS_MSG_NO_GLOBAL_LIST) return status;
        if (status != 0) {
            unlock(l);
            return status;
        }
    }
    *value = e->value;
    if (entry) *entry = e;
    unlock(l);
    return 0;
}

PWSStatus resolve(TULList *list, int32_t id, TULList **out, uint32_t where, bool idWins) {
    *out = nullptr;
    if (id > 0) {
        if (list && !idWins) return PWS_BAD_ARGS(where);
        return global_find(id, out);
    }
    if (!list) return PWS_BAD_ARGS(where);
    *out = list;
    return 0;
}

// ---- locks ----

void lock(TULList *l) {
    const uint64_t me = pw::thread_id();
    if (sole_lock(l, me)) return;
    share(l, me);
    if (!threadsafe(l)) return;
    std::unique_lock<std::mutex> g(l->guard);
    if (l->owner != me) {
        ++l->waiters;
        l->cv.wait(g, [&] { return l->owner == 0; });
        --l->waiters;
        l->owner = me;
    }
    ++l->depth;
    assert(l->owner == me && l->depth > 0);
}

bool try_lock(TULList *l) {
    const uint64_t me = pw::thread_id();
    if (sole_lock(l, me)) return true;
    share(l, me);
    if (!threadsafe(l)) return true;
    std::lock_guard<std::mutex> g(l->guard);
    if (l->owner != 0 && l->owner != me) return false;
    l->owner = me;
    ++l->depth;
    return true;
}

void unlock(TULList *l) {
    const uint64_t me = pw::thread_id();
    if (sole_unlock(l, me)) return;
    share(l, me);
    if (!threadsafe(l)) return;
    std::lock_guard<std::mutex> g(l->guard);
    if (l->owner != me || l->depth == 0) return;
    if (--l->depth == 0) {
        l->owner = 0;
        if (l->waiters) l->cv.notify_all();
    }
}

namespace {

void release_entry_hold(TULList *l, TULEntry *e) {
    std::lock_guard<std::mutex> g(l->guard);
    if (e->depth > 0 && --e->depth == 0) {
        e->owner = 0;
        if (l->waiters) l->cv.notify_all();  // every wait counts itself in waiters first
    }
}

}  // namespace

PWSStatus lock_entry(TULList *l, TULEntry *e) {
    ++e->lockCount;
    ++l->lockedCount;
    const uint64_t me = pw::thread_id();
    {
        std::unique_lock<std::mutex> g(l->guard);
        if (e->owner != 0 && e->owner != me) {
            // The holder needs the list lock to let the entry go: give the list lock up
            // entirely (however often this thread took it) and wait for both together.
            const int32_t saved = l->depth;
            l->owner = 0;
            l->depth = 0;
            l->cv.notify_all();
            ++l->waiters;
            l->cv.wait(g, [&] { return l->owner == 0 && (e->owner == 0 || e->owner == me); });
            --l->waiters;
            l->owner = me;
            l->depth = saved;
        }
        e->owner = me;
        ++e->depth;
        assert(e->depth > 0 && l->owner == me);
    }
    if (e->state == kDestroyed && e->lockCount == 1) {
        // It died while this call waited and nobody else wants it: finish it here.
        e->lockCount = 0;
        --l->lockedCount;
        release_entry_hold(l, e);
        bool gone = destroy_check(l, finishable(l, e) ? e : nullptr);
        return gone ? PWSStatus(PWS_MSG_NO_GLOBAL_LIST) : PWSStatus(TE_MSG_NO_ENTRY);
    }
    return 0;
}

PWSStatus lock_live(TULList *l, TULEntry *e) {
    PWSStatus status = lock_entry(l, e);
    if (status == PWS_MSG_NO_GLOBAL_LIST) return status;
    if (status == 0 && e->state == kLive) return 0;
    if (status == 0 && drop_hold(l, e)) return PWS_MSG_NO_GLOBAL_LIST;  // it left the list while this call waited
    unlock(l);
    return TE_MSG_NO_ENTRY;
}

void unlock_entry(TULList *l, TULEntry *e) {
    // Every hold counted in the entry is counted in the list as well.
    assert(e->lockCount > 0 && l->lockedCount >= e->lockCount);
    --e->lockCount;
    --l->lockedCount;
    release_entry_hold(l, e);
}

bool drop_hold(TULList *l, TULEntry *e) {
    unlock_entry(l, e);
    const bool last = e->state == kDestroyed && finishable(l, e);
    return destroy_check(l, last ? e : nullptr);
}

void lock_two(TULList *first, TULList *second) {
    for (;;) {
        lock(first);
        if (try_lock(second)) return;
        unlock(first);
        lock(second);
        if (try_lock(first)) return;
        unlock(second);
    }
}

namespace {

bool holds_entry(TULList *l, TULEntry *e) {
    std::lock_guard<std::mutex> g(l->guard);
    return e->depth > 0 && e->owner == pw::thread_id();
}

// ---- chains ----

void push(TULEntry *&head, TULEntry *e) {
    e->prev = nullptr;
    e->next = head;
    if (head) head->prev = e;
    head = e;
}

void unlink_from(TULEntry *&head, TULEntry *e) {
    assert(e->prev ? e->prev->next == e : head == e);
    assert(!e->next || e->next->prev == e);
    if (e->prev) e->prev->next = e->next;
    else head = e->next;
    if (e->next) e->next->prev = e->prev;
    e->prev = e->next = nullptr;
}

void push_recycle(TULList *l, TULEntry *e) {
    // A record waiting for reuse is on no other chain.
    assert(!e->onPending && e->state != kRecycled);
    e->state = kRecycled;
    e->keyText = nullptr;
    e->intKey = 0;
    e->value = nullptr;
    e->walkNext = nullptr;
    e->emptied = false;
    push(l->recycle, e);
    ++l->recycleCount;
}

void give_up(TULList *l, TULEntry *e) {
    if (l->valueFree && !e->emptied) l->valueFree(l, e->keyText, e->intKey, e->value);
}

void free_record(TULEntry *e) {
    cp_free(e->keyText);
    delete e;
}

void free_chain(TULEntry *e) {
    while (e) {
        TULEntry *next = e->next;
        free_record(e);
        e = next;
    }
}

// Give up every value the list still holds and free all of it.
void destroy_now(TULList *l) {
    assert(l->alive == 0);
    if (is_hashed(l)) {
        for (TULEntry *e = l->first; e; e = e->next) give_up(l, e);
    } else {
        for (int32_t i = 0; i < l->size; ++i)
            if (l->items[i]) give_up(l, l->items[i]);
    }
    for (TULEntry *e = l->pending; e; e = e->next) give_up(l, e);
    if (is_hashed(l)) {
        free_chain(l->first);
        index_destroy(l);
    } else {
        for (int32_t i = 0; i < l->size; ++i)
            if (l->items[i]) free_record(l->items[i]);
        delete[] l->items;
    }
    free_chain(l->pending);
    free_chain(l->recycle);
    if (l->globalId != 0) global_deregister(l->globalId);
    delete l;
}

}  // namespace

void chain_insert_after(TULList *l, TULEntry *after, TULEntry *e) {
    assert(e != after && (after ? after->next != e : l->first != e));
    e->prev = after;
    e->next = after ? after->next : l->first;
    if (e->next) e->next->prev = e;
    else l->last = e;
    if (after) after->next = e;
    else l->first = e;
}

void chain_unlink(TULList *l, TULEntry *e) {
    assert(e->prev ? e->prev->next == e : l->first == e);
    assert(e->next ? e->next->prev == e : l->last == e);
    if (e->prev) e->prev->next = e->next;
    else l->first = e->next;
    if (e->next) e->next->prev = e->prev;
    else l->last = e->prev;
    e->prev = e->next = nullptr;
}

void push_pending(TULList *l, TULEntry *e) {
    assert(!e->onPending && e->state != kRecycled);
    e->state = kDestroyed;
    push(l->pending, e);
    ++l->pendingCount;
    e->onPending = true;
}

void retire_hashed(TULList *l, TULEntry *e) {
    TULEntry *successor = e->next;
    // Walks resting on entries that died earlier and would go on to this one go on past it.
    for (TULEntry *p = l->pending; p; p = p->next)
        if (p->walkNext == e) p->walkNext = successor;
    e->walkNext = successor;
    chain_unlink(l, e);
    --l->size;
    index_remove(l, e);
    push_pending(l, e);
}

TULEntry *take_record(TULList *l, uint32_t where) {
    TULEntry *e = l->recycle;
    if (e) {
        assert(e->state == kRecycled);
        unlink_from(l->recycle, e);
        --l->recycleCount;
    } else {
        e = new (std::nothrow) TULEntry;
        if (!e) {
            PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN__TULCreateListEntry, TE_MSG_OUT_OF_MEMORY);
            PWS_PASSED_UP(where, -1);
            return nullptr;
        }
    }
    e->state = kLive;
    e->lockCount = 0;
    e->pins = 0;
    e->onPending = false;
    return e;
}

void finish_entry(TULList *l, TULEntry *e) {
    // Only a destroyed entry nobody holds or rests a walk on is finished.
    assert(e->state == kDestroyed && finishable(l, e));
    unlink_from(l->pending, e);
    --l->pendingCount;
    e->onPending = false;
    char *key = e->keyText;
    const uintptr_t intKey = e->intKey;
    void *value = e->value;
    const bool emptied = e->emptied;
    push_recycle(l, e);
    // The record is back on the recycle chain before the callback runs, which may use the list.
    if (l->valueFree && !emptied) l->valueFree(l, key, intKey, value);
    cp_free(key);
}

void recycle_moved(TULList *l, TULEntry *e) {
    cp_free(e->keyText);
    push_recycle(l, e);
}

bool destroy_check(TULList *l, TULEntry *e) {
    const bool dying =
        l->alive == 0 && (!threadsafe(l) || (l->lockedCount == 0 && l->pinCount == 0 && l->refs <= 1));
    if (dying) {
        destroy_now(l);
        return true;
    }
    if (e) finish_entry(l, e);
    const int32_t size = l->size;
    if (l->recycleCount > 4 * size) {
        const int32_t keep = size <= 4 ? 2 : 2 * size;
        while (l->recycleCount > keep) {
            TULEntry *head = l->recycle;
            unlink_from(l->recycle, head);
            --l->recycleCount;
            free_record(head);
        }
    }
    return false;
}

}  // namespace tul

using namespace tul;

namespace {

TULList *create_list(int16_t kind, int32_t globalId, uint32_t where) {
    auto *l = new (std::nothrow) TULList;
    if (!l) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN__TULCreateList, TE_MSG_OUT_OF_MEMORY);
        PWS_PASSED_UP(where, -1);
        return nullptr;
    }
    l->kind = kind;
    l->compare = TULStringKeyCompare;
    if (kind == kSequential) {
        l->items = new (std::nothrow) TULEntry *[10]();
        if (!l->items) {
            PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN__TULCreateList, TE_MSG_OUT_OF_MEMORY);
            delete l;
            PWS_PASSED_UP(where, -1);
            return nullptr;
        }
        l->itemsCapacity = 10;
    }
    if (globalId != 0) {
        TULList *existing = nullptr;
        PWSStatus status = global_find(globalId, &existing);
        if (status == 0) {
            PWS_REPORT(TE_ERROR, 0, PWS_FN__TULCreateList, PWS_MSG_LIST_ID_TAKEN);
        } else if (status == PWS_MSG_NO_GLOBAL_LIST) {
            status = global_register(globalId, l);
            if (status == 0) l->globalId = globalId;
            else PWS_REPORT(TE_ERROR, status, PWS_FN__TULCreateList, TE_MSG_CALL_FAILED);
        }
        if (status != PWS_MSG_NO_GLOBAL_LIST && l->globalId == 0) {
            delete[] l->items;
            delete l;
            PWS_PASSED_UP(where, -1);
            return nullptr;
        }
    }
    return l;
}

}  // namespace

TULList *TULCreateHash(int32_t globalId, TULValueFreeFunction valueFree, TULHashFunction hash) {
    if (!hash) {
        PWS_BAD_ARGS(PWS_FN_TULCreateHash);
        return nullptr;
    }
    TULList *l = create_list(kHashed, globalId, PWS_FN_TULCreateHash);
    if (!l) return nullptr;
    l->valueFree = valueFree;
    l->hash = hash;
    l->standardHash = hash == TULStringKeyHash || hash == TULPointerKeyHash;
    sole_use_start(l);
    if (!index_create(l)) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN__TULCreateList, TE_MSG_OUT_OF_MEMORY);
        PWS_PASSED_UP(PWS_FN_TULCreateHash, -1);
        if (l->globalId != 0) global_deregister(l->globalId);
        delete l;
        return nullptr;
    }
    return l;
}

TULList *TULCreate(int32_t globalId, TULValueFreeFunction valueFree) {
    TULList *l = create_list(kSequential, globalId, PWS_FN_TULCreate);
    if (l) l->valueFree = valueFree;
    return l;
}

PWSStatus TULDestroyList(TULList *list, int32_t id) {
    if (!list && id <= 0) return 0;
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULDestroyList);
    if (status != 0) return status;
    lock(l);
    if (l->alive == 0) {
        unlock(l);
        return 0;
    }
    l->alive = 0;
    if (destroy_check(l, nullptr)) return 0;
    unlock(l);
    return 0;
}

PWSStatus TULAddRef(TULList *list, int32_t id) {
    return with_list(list, id, PWS_FN_TULAddRef, [](TULList *l) {
        ++l->refs;
        return PWSStatus(0);
    });
}

PWSStatus TULReleaseRef(TULList *list, int32_t id) {
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULReleaseRef);
    if (status != 0) return status;
    lock(l);
    if (--l->refs < 1) {
        l->alive = 0;
        if (destroy_check(l, nullptr)) return 0;
    }
    unlock(l);
    return 0;
}

namespace {

// The release of a live entry's hold that leaves nothing to finish or trim, done under the
// guard alone while nobody else holds the list lock (see get_quickly).  False: nothing was
// done, the caller goes the long way.
bool release_quickly(TULList *l, TULEntry *e) {
    const uint64_t me = pw::thread_id();
    share(l, me);
    std::lock_guard<std::mutex> g(l->guard);
    if (l->owner != 0 && l->owner != me) return false;
    if (e->state != kLive || e->lockCount <= 0 || e->owner != me || e->depth <= 0) return false;
    if (l->alive == 0 || l->recycleCount > 4 * l->size) return false;
    --e->lockCount;
    --l->lockedCount;
    if (--e->depth == 0) {
        e->owner = 0;
        if (l->waiters) l->cv.notify_all();
    }
    return true;
}

}  // namespace

namespace {

// The release by any thread, taking the guard.
__attribute__((noinline)) PWSStatus release_guarded(TULList *list, int32_t id, TULEntry **entry) {
    if (!entry) return PWS_BAD_ARGS(PWS_FN_TULReleaseEntryLock);
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULReleaseEntryLock);
    if (status != 0) return status;
    TULEntry *e = *entry;
    *entry = nullptr;
    if (!e) return 0;
    if (!threadsafe(l)) return PWS_FAIL(PWS_FN_TULReleaseEntryLock, PWS_MSG_NOT_THREAD_SAFE);
    if (release_quickly(l, e)) return 0;
    lock(l);
    // Only the thread that holds the entry may let it go.
    if (e->lockCount <= 0 || !holds_entry(l, e)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TULReleaseEntryLock, TE_MSG_CALL_FAILED);
        unlock(l);
        return -1;
    }
    if (drop_hold(l, e)) return 0;
    unlock(l);
    return 0;
}

}  // namespace

PWSStatus TULReleaseEntryLock(TULList *list, int32_t id, TULEntry **entry) {
    // The sole user's release first (it refuses anything but a live entry it holds).
    if (entry && *entry && list && id <= 0 && sole_release(list, *entry)) {
        *entry = nullptr;
        return 0;
    }
    return release_guarded(list, id, entry);
}

PWSStatus TULLockList(TULList *list, int32_t id) {
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULLockList);
    if (status != 0) return status;
    if (!threadsafe(l)) return PWS_FAIL(PWS_FN_TULLockList, PWS_MSG_NOT_THREAD_SAFE);
    lock(l);
    return 0;
}

PWSStatus TULUnlockList(TULList *list, int32_t id) {
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULUnlockList);
    if (status != 0) return status;
    if (!threadsafe(l)) return PWS_FAIL(PWS_FN_TULUnlockList, PWS_MSG_NOT_THREAD_SAFE);
    unlock(l);
    return 0;
}

PWSStatus TULGetSize(TULList *list, int32_t id, int32_t *size) {
    if (!size) return PWS_BAD_ARGS(PWS_FN_TULGetSize);
    *size = 0;
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULGetSize);
    if (status != 0) return status;
    *size = l->size.load(std::memory_order_relaxed);
    return 0;
}

PWSStatus TULGetChangeSeed(TULList *list, int32_t id, int32_t *seed) {
    if (!seed) return PWS_BAD_ARGS(PWS_FN_TULGetChangeSeed);
    *seed = 0;
    return with_list(list, id, PWS_FN_TULGetChangeSeed, [seed](TULList *l) {
        *seed = l->changeSeed;
        return PWSStatus(0);
    });
}
