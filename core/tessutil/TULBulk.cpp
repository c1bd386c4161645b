/*
 * TULBulk.cpp - operations on all entries of a keyed list at once: clearing a
 * list and moving every entry of one list to the end of another.
 *
 * Clearing gives every value up (at once, or at the last release of entries that
 * are held).  Moving hands the values over without giving any up; it needs the
 * source free of entry locks, since a holder's entry would change lists under it.
 */
#include <cerrno>
#include <vector>

#include "pws_core_internal.h"
#include "tessutil/TULPrivate.h"
#include "cp_mem.h"
#include "hashtbl.h"
#include "pws_report.h"
#include "tess_err.h"

using namespace tul;

namespace {

// Hashed source: copy each entry into the destination, then retire the source record.
PWSStatus move_hashed(TULList *d, TULList *s) {
    // Walks resting on entries that died earlier would go on into moved entries: they end.
    for (TULEntry *p = s->pending; p; p = p->next) p->walkNext = nullptr;
    while (TULEntry *e = s->first) {
        TULEntry *n = take_record(d, PWS_FN_TULAppendList);
        if (!n) return -1;
        n->keyText = e->keyText ? cp_strdup(e->keyText) : nullptr;
        n->intKey = e->intKey;
        n->value = e->value;
        if (e->keyText && !n->keyText) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_TULAppendList, TE_MSG_OUT_OF_MEMORY);
            recycle_moved(d, n);
            return -1;
        }
        PWSStatus status = index_add(d, n, PWS_FN_TULAppendList);
        if (status == 0) {
            status = insert_entry(d, n);
            if (status != 0) index_remove(d, n);
        }
        if (status != 0) {
            recycle_moved(d, n);
            return PWS_PASSED_UP(PWS_FN_TULAppendList, status);
        }
        chain_unlink(s, e);
        --s->size;
        index_remove(s, e);
        if (e->pins > 0) {
            // A walk rests on it: keep the record until the walk moves on; nothing to give up.
            e->emptied = true;
            e->walkNext = nullptr;
            push_pending(s, e);
        } else {
            recycle_moved(s, e);
        }
    }
    return 0;
}

// Sequential source: append each value to the destination (unless it is a duplicate there).
PWSStatus move_sequential(TULList *d, TULList *s) {
    const int32_t n = s->size;
    s->size = 0;
    PWSStatus status = 0;
    int32_t i = 0;
    for (; i < n; ++i) {
        TULEntry *e = s->items[i];
        if (e->state == kDestroyed) {
            // Kept in its slot by an order lock: it leaves now and its value is given up.
            s->items[i] = nullptr;
            push_pending(s, e);
            finish_entry(s, e);
            continue;
        }
        if (d->uniqueValue == kOn && find_equal_value(d, e->value)) {
            if (d->uniqueValueError == kOn) {
                status = PWS_FAIL(PWS_FN_TULAppendList, PWS_MSG_DUPLICATE_VALUE);
                break;
            }
            s->items[i] = nullptr;
            if (s->valueFree) s->valueFree(s, nullptr, 0, e->value);
            recycle_moved(s, e);
            continue;
        }
        TULEntry *m = take_record(d, PWS_FN_TULAppendList);
        if (!m) {
            status = -1;
            break;
        }
        m->value = e->value;
        status = insert_entry(d, m);
        if (status != 0) {
            recycle_moved(d, m);
            PWS_PASSED_UP(PWS_FN_TULAppendList, status);
            break;
        }
        s->items[i] = nullptr;
        recycle_moved(s, e);
    }
    // What could not be moved stays in the source, closed up at its front.
    int32_t kept = 0;
    for (; i < n; ++i) {
        s->items[kept++] = s->items[i];
        if (kept - 1 != i) s->items[i] = nullptr;
    }
    s->size = kept;
    return status;
}

}  // namespace

PWSStatus TULClear(TULList *list, int32_t id) {
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULClear);
    if (status != 0) return status;
    lock(l);
    if (is_hashed(l)) {
        while (TULEntry *e = l->first) {
            retire_hashed(l, e);
            if (finishable(l, e) && destroy_check(l, e)) return 0;
        }
    } else {
        ++l->orderLocks;
        for (int32_t i = 0; i < l->size; ++i)
            if (l->items[i]) l->items[i]->state = kDestroyed;
        const int32_t was = l->orderLocks--;
        if (was <= 1 && compact_items(l)) return 0;
    }
    unlock(l);
    return 0;
}

PWSStatus TULAppendList(TULList *list, int32_t id, TULList *source, int32_t sourceId) {
    TULList *d, *s;
    PWSStatus status = resolve(list, id, &d, PWS_FN_TULAppendList);
    if (status != 0) return status;
    status = resolve(source, sourceId, &s, PWS_FN_TULAppendList);
    if (status != 0) return status;
    if (d == s) return PWS_BAD_ARGS(PWS_FN_TULAppendList);  // a list cannot be moved into itself
    if (threadsafe(s) && threadsafe(d)) {
        lock_two(s, d);
    } else {
        lock(s);
        lock(d);
    }
    auto unlock_both = [&] {
        unlock(d);
        unlock(s);
    };
    if (threadsafe(s) && s->lockedCount > 0) {
        PWS_FAIL(PWS_FN_TULAppendList, PWS_MSG_ENTRIES_LOCKED);
        unlock_both();
        return -1;
    }
    if (is_hashed(s) != is_hashed(d)) {
        PWS_FAIL(PWS_FN_TULAppendList, is_hashed(s) ? PWS_MSG_HASH_ONLY : PWS_MSG_SEQUENTIAL_ONLY);
        unlock_both();
        return -1;
    }
    status = is_hashed(s) ? move_hashed(d, s) : move_sequential(d, s);
    ++d->changeSeed;
    ++s->changeSeed;
    unlock(d);
    if (!destroy_check(s, nullptr)) unlock(s);
    return status;
}
