/*
 * TULSeq.cpp - the operations of sequential keyed lists: get, set, destroy and
 * append by index, and freezing the order for an index walk.
 *
 * While the order is locked, a destroyed entry keeps its slot (reads of that
 * index answer "no entry") so that the indices of a walk stay valid; the last
 * unlock closes the gaps at once.
 */
#include <cerrno>
#include <new>

#include "tessutil/TULPrivate.h"
#include "pws_report.h"
#include "tess_err.h"

using namespace tul;

namespace {

// The size counts slots, not live entries: while the order is locked, a destroyed entry still sits
// in its slot, so the state decides as well as the range. Callers have already refused a negative
// index and hold the list lock.
TULEntry *live_at(TULList *l, int32_t index) {
    if (index >= l->size) return nullptr;
    TULEntry *e = l->items[index];
    return e && e->state == kLive ? e : nullptr;
}

int32_t index_of(TULList *l, TULEntry *e) {
    for (int32_t i = 0; i < l->size; ++i)
        if (l->items[i] == e) return i;
    return -1;
}

}  // namespace

namespace tul {

// Capacity goes 10, 20, 40 and so on. The old array stays in place until the copy is done, so a
// failed allocation leaves the list as it was. The size is not changed here.
PWSStatus reserve_item(TULList *l, uint32_t where) {
    if (l->size < l->itemsCapacity) return 0;
    const int32_t capacity = l->itemsCapacity ? l->itemsCapacity * 2 : 10;
    auto *items = new (std::nothrow) TULEntry *[capacity]();
    if (!items) {
        PWS_REPORT(TE_ERROR, ENOMEM, where, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    for (int32_t i = 0; i < l->size; ++i) items[i] = l->items[i];
    delete[] l->items;
    l->items = items;
    l->itemsCapacity = capacity;
    return 0;
}

// A linear search that compares values alone, passing empty keys to the compare function, and
// answers the first match. Destroyed entries still in their slots do not count as duplicates.
TULEntry *find_equal_value(TULList *l, void *value) {
    for (int32_t i = 0; i < l->size; ++i) {
        TULEntry *e = l->items[i];
        if (e && e->state == kLive && l->compare(l, nullptr, 0, value, nullptr, 0, e->value) == 0) return e;
    }
    return nullptr;
}

// Drop the destroyed entries from the index, keeping the order of the others.  It
// allocates nothing (it runs while entries are being destroyed): the destroyed entries
// gather behind the kept ones in the array itself and are finished from there.
bool compact_items(TULList *l) {
    const int32_t n = l->size;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        TULEntry *e = l->items[i];
        if (e && e->state == kDestroyed) {
            push_pending(l, e);  // stays at i: [kept, i] holds destroyed entries only
        } else {
            // Swapping keeps every record in the array. With A x B y C, where x and y are
            // destroyed, B changes places with x and C then with x again, giving A B C y x and
            // kept = 3.
            l->items[i] = l->items[kept];
            l->items[kept++] = e;
        }
    }
    // The size drops before any entry is finished, so index reads made from then on meet the kept
    // entries alone.
    l->size = kept;
    for (int32_t i = kept; i < n; ++i) {
        TULEntry *e = l->items[i];
        l->items[i] = nullptr;
        // An entry still locked or under a cursor stays on the pending chain. Once destroy_check
        // answers true the list is gone, so neither it nor its array may be touched again.
        if (finishable(l, e) && destroy_check(l, e)) return true;
    }
    return false;
}

}  // namespace tul

PWSStatus TULGet(TULList *list, int32_t id, int32_t index, void **value, TULEntry **entry) {
    if (index < 0 || !value) return PWS_BAD_ARGS(PWS_FN_TULGet);
    *value = nullptr;
    if (entry) *entry = nullptr;
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULGet);
    if (status != 0) return status;
    if (is_hashed(l)) return PWS_FAIL(PWS_FN_TULGet, PWS_MSG_SEQUENTIAL_ONLY);
    if (check_get_output(l, entry, PWS_FN_TULGet) != 0) return -1;
    lock(l);
    TULEntry *e = live_at(l, index);
    if (!e) {
        unlock(l);
        return TE_MSG_NO_ENTRY;
    }
    // The list lock is released inside hand_out, so there is no unlock on this path.
    return hand_out(l, e, value, entry);
}

PWSStatus TULSet(TULList *list, int32_t id, int32_t index, void *value, TULEntry **entry) {
    if (index < 0) return PWS_BAD_ARGS(PWS_FN_TULSet);
    if (entry) *entry = nullptr;
    for (;;) {
        TULList *l;
        PWSStatus status = resolve(list, id, &l, PWS_FN_TULSet);
        if (status != 0) return status;
        if (is_hashed(l)) return PWS_FAIL(PWS_FN_TULSet, PWS_MSG_SEQUENTIAL_ONLY);
        const bool ts = threadsafe(l);
        if (!ts && entry) return PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TULSet, PWS_MSG_NOT_THREAD_SAFE);
        lock(l);
        TULEntry *e = live_at(l, index);
        if (!e) {
            unlock(l);
            return TE_MSG_NO_ENTRY;
        }
        if (ts) {
            status = lock_live(l, e);
            // The list lock is already released here, and the index may name another entry by now,
            // so the call resolves the list and looks the index up afresh.
            if (status == TE_MSG_NO_ENTRY) continue;
            if (status != 0) return status;
        }
        ++l->changeSeed;
        e->value = value;
        if (l->autosort == kOn) {
            // This call's own entry lock counts as one in lockedCount, so more than one means
            // another hold exists. Then, or while the order is locked, the entry keeps its place
            // and the list is marked unsorted.
            if ((ts && l->lockedCount > 1) || l->orderLocks > 0) l->sorted = 0;
            else resort_entry(l, e, index_of(l, e));  // waiting may have moved it
        }
        // With an entry output the hold passes to the caller, who has to give it back; without one
        // it ends here.
        if (entry) *entry = e;
        else if (ts) unlock_entry(l, e);
        unlock(l);
        return 0;
    }
}

PWSStatus TULDestroy(TULList *list, int32_t id, int32_t index) {
    if (index < 0) return PWS_BAD_ARGS(PWS_FN_TULDestroy);
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULDestroy);
    if (status != 0) return status;
    if (is_hashed(l)) return PWS_FAIL(PWS_FN_TULDestroy, PWS_MSG_SEQUENTIAL_ONLY);
    lock(l);
    TULEntry *e = live_at(l, index);
    if (!e) {
        unlock(l);
        return TE_MSG_NO_ENTRY;
    }
    e->state = kDestroyed;
    ++l->changeSeed;
    // Without an order lock the gap closes at once: destroying index 1 of 4 moves items 2 and 3
    // down and leaves size 3. Under an order lock the entry stays in its slot, off the pending
    // chain, until compact_items collects it.
    if (l->orderLocks == 0) {
        const int32_t n = l->size;
        for (int32_t i = index; i + 1 < n; ++i) l->items[i] = l->items[i + 1];
        l->items[n - 1] = nullptr;
        l->size = n - 1;
        push_pending(l, e);
        // When the list went with the entry, its lock went too, so this returns without unlocking.
        if (finishable(l, e) && destroy_check(l, e)) return 0;
    }
    unlock(l);
    return 0;
}

PWSStatus TULAppend(TULList *list, int32_t id, void *value, TULEntry **entry) {
    if (entry) *entry = nullptr;
    for (;;) {
        TULList *l;
        PWSStatus status = resolve(list, id, &l, PWS_FN_TULAppend);
        if (status != 0) return status;
        if (is_hashed(l)) return PWS_FAIL(PWS_FN_TULAppend, PWS_MSG_SEQUENTIAL_ONLY);
        const bool ts = threadsafe(l);
        if (!ts && entry) return PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TULAppend, PWS_MSG_NOT_THREAD_SAFE);
        lock(l);
        // With uniqueValueError off, a duplicate is no failure: the existing entry becomes the
        // result and nothing is added.
        TULEntry *result = l->uniqueValue == kOn ? find_equal_value(l, value) : nullptr;
        if (result && l->uniqueValueError == kOn) {
            PWS_FAIL(PWS_FN_TULAppend, PWS_MSG_DUPLICATE_VALUE);
            unlock(l);
            return -1;
        }
        if (!result) {
            TULEntry *e = take_record(l, PWS_FN_TULAppend);
            if (!e) {
                unlock(l);
                return -1;
            }
            e->value = value;
            status = insert_entry(l, e);
            if (status != 0) {
                // The record goes back without its value being given up, so after a failed append
                // the value is still the caller's.
                recycle_moved(l, e);
                unlock(l);
                return PWS_PASSED_UP(PWS_FN_TULAppend, status);
            }
            ++l->changeSeed;
            result = e;
        }
        if (entry && ts) {
            status = lock_live(l, result);
            // The entry died during the wait and the list lock is released; the next round
            // searches for an equal value again and may append a new entry.
            if (status == TE_MSG_NO_ENTRY) continue;
            if (status != 0) return status;
        }
        if (entry) *entry = result;
        unlock(l);
        return 0;
    }
}

PWSStatus TULLockOrder(TULList *list, int32_t id) {
    return with_list(list, id, PWS_FN_TULLockOrder, [](TULList *l) {
        if (is_hashed(l)) return PWS_FAIL(PWS_FN_TULLockOrder, PWS_MSG_SEQUENTIAL_ONLY);
        // Order locks nest by count, so each walk needs its own unlock.
        ++l->orderLocks;
        return PWSStatus(0);
    });
}

PWSStatus TULUnlockOrder(TULList *list, int32_t id) {
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULUnlockOrder);
    if (status != 0) return status;
    if (is_hashed(l)) return PWS_FAIL(PWS_FN_TULUnlockOrder, PWS_MSG_SEQUENTIAL_ONLY);
    lock(l);
    const int32_t was = l->orderLocks;
    if (was > 0) --l->orderLocks;
    // Going from 2 to 1 leaves the gaps for the remaining walk; going from 1 to 0 closes them. An
    // unlock without a matching lock leaves the count at 0 and still compacts. If compacting ended
    // the list, there is no lock left to release.
    if (was <= 1 && compact_items(l)) return 0;
    unlock(l);
    return 0;
}
