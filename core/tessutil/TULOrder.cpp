/*
 * TULOrder.cpp - keeping keyed lists in order: sorted insertion, re-sorting an
 * entry whose value changed, the insertion-point search of sequential lists and
 * sorting a hashed list.
 *
 * With "autosort" on, an entry goes to its sorted place only while no entry of
 * the list is locked and, for a sequential list, the order is not frozen: moving
 * entries under a holder's feet is avoided, and the list is marked unsorted until
 * the next TULSort instead.
 */
#include "tessutil/TULPrivate.h"
#include "pws_report.h"
#include "tess_err.h"

using namespace tul;

namespace {

int32_t compare_entries(TULList *l, const TULEntry *a, const TULEntry *b) {
    return l->compare(l, a->keyText, a->intKey, a->value, b->keyText, b->intKey, b->value);
}

// Sorted place in a hashed chain: right after the first equal entry, else right before the
// first entry the new one sorts before, else at the end.
void place_hashed(TULList *l, TULEntry *e) {
    for (TULEntry *c = l->first; c; c = c->next) {
        const int32_t order = compare_entries(l, e, c);
        if (order == 0) {
            chain_insert_after(l, c, e);
            return;
        }
        if (order < 0) {
            chain_insert_after(l, c->prev, e);
            return;
        }
    }
    chain_insert_after(l, l->last, e);
}

// Insertion point of value among items[0..size-1] of a sequential list (_TULBinarySearch):
// the index after which it belongs, -1 when every entry sorts after it.  One slot may be
// empty (the entry being re-sorted); the probe steps around it.
PWSStatus binary_search(TULList *l, void *value, int32_t *result) {
    *result = -1;
    if (!l->compare) return PWS_BAD_ARGS(PWS_FN__TULBinarySearch);
    int32_t lo = 0, hi = l->size - 1;
    int32_t probe = hi / 2;
    while (hi >= lo) {
        const int32_t first = probe;
        while (!l->items[probe]) {
            if (probe <= first) {
                if (--probe < lo) probe = first + 1;
            } else {
                ++probe;
            }
            if (probe > hi) return 0;
        }
        const int32_t order = l->compare(l, nullptr, 0, value, nullptr, 0, l->items[probe]->value);
        if (order == 0) {
            *result = probe;
            return 0;
        }
        if (order < 0) {
            hi = probe - 1;
        } else {
            *result = probe;
            lo = probe + 1;
        }
        probe = lo + (hi - lo) / 2;
    }
    return 0;
}

// Merge sort of a chain linked by next (previous links are rebuilt by the caller).  Of equal
// entries, those of the second half come first.
TULEntry *merge_sort(TULList *l, TULEntry *head) {
    if (!head || !head->next) return head;
    TULEntry *slow = head, *fast = head->next;
    while (fast && fast->next) {
        slow = slow->next;
        fast = fast->next->next;
    }
    TULEntry *second = slow->next;
    slow->next = nullptr;
    second = merge_sort(l, second);
    head = merge_sort(l, head);
    TULEntry start;
    TULEntry *tail = &start;
    while (head && second) {
        if (compare_entries(l, head, second) < 0) {
            tail->next = head;
            head = head->next;
        } else {
            tail->next = second;
            second = second->next;
        }
        tail = tail->next;
    }
    tail->next = head ? head : second;
    return start.next;
}

}  // namespace

namespace tul {

PWSStatus insert_entry(TULList *l, TULEntry *e) {
    const bool sortedPlace = l->autosort == kOn && l->sorted != 0 && (!threadsafe(l) || l->lockedCount == 0) &&
                             (is_hashed(l) || l->orderLocks == 0);
    if (l->autosort == kOn && !sortedPlace) l->sorted = 0;
    if (is_hashed(l)) {
        if (sortedPlace) place_hashed(l, e);
        else chain_insert_after(l, l->last, e);
        ++l->size;
        return 0;
    }
    if (reserve_item(l, PWS_FN__TULInsertEntry) != 0) return -1;
    const int32_t n = l->size;
    int32_t at = n;
    if (sortedPlace) {
        int32_t found;
        PWSStatus status = binary_search(l, e->value, &found);
        if (status != 0) return PWS_PASSED_UP(PWS_FN__TULInsertEntry, status);
        at = found + 1;
        for (int32_t i = n; i > at; --i) l->items[i] = l->items[i - 1];
    }
    l->items[at] = e;
    l->size = n + 1;
    return 0;
}

PWSStatus resort_entry(TULList *l, TULEntry *e, int32_t index) {
    if (is_hashed(l)) {
        chain_unlink(l, e);
        place_hashed(l, e);
        return 0;
    }
    if (index < 0) return PWS_BAD_ARGS(PWS_FN__TULResortEntry);
    l->items[index] = nullptr;
    int32_t found;
    PWSStatus status = binary_search(l, e->value, &found);
    if (status != 0) {
        l->items[index] = e;
        return PWS_PASSED_UP(PWS_FN__TULResortEntry, status);
    }
    if (found < index) {
        for (int32_t i = index; i > found + 1; --i) l->items[i] = l->items[i - 1];
        l->items[found + 1] = e;
    } else {
        for (int32_t i = index; i < found; ++i) l->items[i] = l->items[i + 1];
        l->items[found] = e;
    }
    return 0;
}

}  // namespace tul

PWSStatus TULSort(TULList *list, int32_t id) {
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULSort);
    if (status != 0) return status;
    lock(l);
    if (!is_hashed(l)) {
        // Sequential lists cannot be sorted; saying so keeps a failure from reading as success.
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TULSort, TE_MSG_UNIMPLEMENTED);
        unlock(l);
        return -1;
    }
    l->first = merge_sort(l, l->first);
    TULEntry *prev = nullptr;
    for (TULEntry *e = l->first; e; e = e->next) {
        e->prev = prev;
        prev = e;
    }
    l->last = prev;
    l->sorted = -1;
    unlock(l);
    return 0;
}
