/*
 * TULHash.cpp - the operations of hashed keyed lists: set, get and destroy by
 * key, and walking the chain with a cursor.
 *
 * Keys are found through the list's hash index; the chain keeps insertion or
 * sorted order for walks.  A walk's cursor keeps the entry it rests on from being
 * finished (its record reused or freed) until the next step or TULReleaseCursor,
 * so another thread may destroy entries under a walk: a destroyed cursor entry
 * remembers where the chain went on.
 *
 * A short read-only look may instead run under the list lock alone while no entry is
 * held or waited for (the lock and wait counts are kept under the list lock): taking and
 * giving up an entry lock costs several rounds of the guard, the list lock one each way.
 */
#include <cassert>
#include <cerrno>
#include <cstring>

#include "pw_base.h"
#include "pws_core_internal.h"
#include "tessutil/TULPrivate.h"
#include "tessutil/TULSoleUse.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"

using namespace tul;

namespace {

// The live entry under the key, or NULL.
TULEntry *find(TULList *l, const char *keyText, uintptr_t intKey) { return index_find(l, keyText, intKey); }

// A get that finds the list lock free (or this thread's) and the entry free (or this
// thread's) does its whole work under the guard: nobody can take the list lock while the
// guard is held, so the guard stands in for the list lock at one round of it instead of
// three.  Busy: nothing was done, the caller takes the locks the long way.
Quick get_quickly(TULList *l, const char *keyText, uintptr_t intKey, TULEntry **out) {
    const uint64_t me = pw::thread_id();
    share(l, me);
    std::lock_guard<std::mutex> g(l->guard);
    if (l->owner != 0 && l->owner != me) return Quick::Busy;
    TULEntry *e = find(l, keyText, intKey);
    if (!e) return Quick::Missing;
    if (e->owner != 0 && e->owner != me) return Quick::Busy;
    ++e->lockCount;
    ++l->lockedCount;
    e->owner = me;
    ++e->depth;
    *out = e;
    return Quick::Taken;
}

// Keys of get and destroy: a key text wins over a non-positive integer key.
bool lookup_key_ok(const char *keyText, uintptr_t intKey) {
    if (keyText) return static_cast<intptr_t>(intKey) <= 0;
    return intKey != 0;
}

// Let the walk leave entry c (finishing it when it died meanwhile); true when the list went
// too, its destruction having waited for the walk.
bool unpin(TULList *l, TULEntry *c) {
    if (!c || c->pins <= 0) return false;
    --c->pins;
    --l->pinCount;
    return destroy_check(l, c->state == kDestroyed && finishable(l, c) ? c : nullptr);
}

}  // namespace

PWSStatus TULSetByKey(TULList *list, int32_t id, const char *keyText, uintptr_t intKey, void *value,
                      TULEntry **entry) {
    if ((keyText != nullptr) == (intKey != 0)) return PWS_BAD_ARGS(PWS_FN_TULSetByKey);
    if (entry) *entry = nullptr;
    for (;;) {
        TULList *l;
        PWSStatus status = resolve(list, id, &l, PWS_FN_TULSetByKey, true);
        if (status != 0) return status;
        if (!is_hashed(l)) return PWS_FAIL(PWS_FN_TULSetByKey, PWS_MSG_HASH_ONLY);
        const bool ts = threadsafe(l);
        if (!ts && entry) return PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TULSetByKey, PWS_MSG_NOT_THREAD_SAFE);
        lock(l);
        TULEntry *e = find(l, keyText, intKey);
        if (e) {
            if (ts) {
                status = lock_live(l, e);
                if (status == TE_MSG_NO_ENTRY) continue;  // it left the list: the key is free again
                if (status != 0) return status;
            }
            e->value = value;
            index_note_value(l, e);
            if (l->autosort == kOn) {
                if (ts && l->lockedCount > 1) l->sorted = 0;
                else resort_entry(l, e, -1);
            }
            if (ts && !entry) unlock_entry(l, e);
        } else {
            e = take_record(l, PWS_FN_TULSetByKey);
            if (!e) {
                unlock(l);
                return -1;
            }
            e->keyText = keyText ? cp_strdup(keyText) : nullptr;
            e->intKey = keyText ? 0 : intKey;
            e->value = value;
            if (keyText && !e->keyText) {
                PWS_REPORT(TE_ERROR, errno, PWS_FN_TULSetByKey, TE_MSG_OUT_OF_MEMORY);
                recycle_moved(l, e);
                unlock(l);
                return -1;
            }
            status = index_add(l, e, PWS_FN_TULSetByKey);
            if (status == 0) {
                status = insert_entry(l, e);
                if (status != 0) index_remove(l, e);
            }
            if (status != 0) {
                recycle_moved(l, e);
                unlock(l);
                return PWS_PASSED_UP(PWS_FN_TULSetByKey, status);
            }
            if (entry) lock_entry(l, e);  // new, so nobody else holds it
        }
        ++l->changeSeed;
        if (entry) *entry = e;
        unlock(l);
        return 0;
    }
}

namespace {

// The get of any list by any thread, taking the guard.
__attribute__((noinline)) PWSStatus get_guarded(TULList *list, int32_t id, const char *keyText, uintptr_t intKey,
                                                void **value, TULEntry **entry) {
    if (!value || !lookup_key_ok(keyText, intKey)) return PWS_BAD_ARGS(PWS_FN_TULGetByKey);
    *value = nullptr;
    if (entry) *entry = nullptr;
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULGetByKey);
    if (status != 0) return status;
    if (!is_hashed(l)) return PWS_FAIL(PWS_FN_TULGetByKey, PWS_MSG_HASH_ONLY);
    if (check_get_output(l, entry, PWS_FN_TULGetByKey) != 0) return -1;
    if (threadsafe(l)) {
        TULEntry *e = nullptr;
        const Quick quick = get_quickly(l, keyText, intKey, &e);
        if (quick == Quick::Missing) return TE_MSG_NO_ENTRY;
        if (quick == Quick::Taken) {
            *value = e->value;
            *entry = e;
            return 0;
        }
    }
    lock(l);
    TULEntry *e = find(l, keyText, intKey);
    if (!e) {
        unlock(l);
        return TE_MSG_NO_ENTRY;
    }
    return hand_out(l, e, value, entry);
}

}  // namespace

namespace {

// Every get but the sole user's by integer key under a standard hash.
__attribute__((noinline)) PWSStatus get_other(TULList *list, int32_t id, const char *keyText, uintptr_t intKey,
                                              void **value, TULEntry **entry) {
    // The sole user's get: every check of the guarded get passes for a named, hashed,
    // thread-safe list, good key and both outputs.
    if (value && entry && list && id <= 0 && is_hashed(list) && lookup_key_ok(keyText, intKey)) {
        TULEntry *e = nullptr;
        const Quick quick = sole_get(list, keyText, intKey, &e);
        if (quick != Quick::Busy) {
            *value = e ? e->value : nullptr;
            *entry = e;
            return e ? 0 : TE_MSG_NO_ENTRY;
        }
    }
    return get_guarded(list, id, keyText, intKey, value, entry);
}

}  // namespace

PWSStatus TULGetByKey(TULList *list, int32_t id, const char *keyText, uintptr_t intKey, void **value,
                      TULEntry **entry) {
    // The sole user's get by integer key first, kept short and free of calls: its cache
    // misses overlap the next lookups' only while the processor holds those lookups too.
    if (!keyText && intKey != 0 && value && entry && list && id <= 0) {
        TULEntry *e = nullptr;
        void *found = nullptr;
        const Quick quick = sole_get_int(list, intKey, &e, &found);
        if (quick == Quick::Taken) {
            *value = found;
            *entry = e;
            return 0;
        }
        if (quick == Quick::Missing) {
            *value = nullptr;
            *entry = nullptr;
            return TE_MSG_NO_ENTRY;
        }
    }
    return get_other(list, id, keyText, intKey, value, entry);
}

PWSStatus TULDestroyByKey(TULList *list, int32_t id, const char *keyText, uintptr_t intKey) {
    if (!lookup_key_ok(keyText, intKey)) return PWS_BAD_ARGS(PWS_FN_TULDestroyByKey);
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULDestroyByKey);
    if (status != 0) return status;
    if (!is_hashed(l)) return PWS_FAIL(PWS_FN_TULDestroyByKey, PWS_MSG_HASH_ONLY);
    lock(l);
    TULEntry *e = find(l, keyText, intKey);
    if (!e) {
        unlock(l);
        return TE_MSG_NO_ENTRY;
    }
    ++l->changeSeed;
    retire_hashed(l, e);
    if (finishable(l, e) && destroy_check(l, e)) return 0;
    unlock(l);
    return 0;
}

PWSStatus TULGetNext(TULList *list, int32_t id, TULEntry **cursor, const char **keyText, uintptr_t *intKey,
                     void **value, TULEntry **entry) {
    if (!cursor || !entry) return PWS_BAD_ARGS(PWS_FN_TULGetNext);
    *entry = nullptr;
    if (keyText) *keyText = nullptr;
    if (intKey) *intKey = 0;
    if (value) *value = nullptr;
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULGetNext);
    if (status != 0) return status;
    if (!is_hashed(l)) return PWS_FAIL(PWS_FN_TULGetNext, PWS_MSG_HASH_ONLY);
    if (!threadsafe(l)) return PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TULGetNext, PWS_MSG_NOT_THREAD_SAFE);
    lock(l);
    TULEntry *c = *cursor;
    TULEntry *candidate = !c ? l->first : (c->state == kLive ? c->next : c->walkNext);
    if (candidate) status = lock_entry(l, candidate);
    if (status == PWS_MSG_NO_GLOBAL_LIST) {
        *cursor = nullptr;
        return status;
    }
    if (!candidate || status != 0) {
        // The end of the walk (or its next entry died meanwhile): the cursor lets go.
        *cursor = nullptr;
        if (!unpin(l, c)) unlock(l);
        return TE_MSG_NO_ENTRY;
    }
    ++candidate->pins;
    ++l->pinCount;
    *cursor = candidate;
    unpin(l, c);  // cannot take the list: the candidate is locked
    if (keyText) *keyText = candidate->keyText;
    if (intKey) *intKey = candidate->intKey;
    if (value) *value = candidate->value;
    *entry = candidate;
    unlock(l);
    return 0;
}

PWSStatus TULReleaseCursor(TULList *list, int32_t id, TULEntry **cursor) {
    if (!cursor) return PWS_BAD_ARGS(PWS_FN_TULReleaseCursor);
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULReleaseCursor);
    if (status != 0) return status;
    TULEntry *c = *cursor;
    *cursor = nullptr;
    if (!c || !threadsafe(l)) return 0;
    lock(l);
    if (!unpin(l, c)) unlock(l);
    return 0;
}

namespace {

// The list, locked, when a visit may run under its lock alone; NULL (nothing held) otherwise.
TULList *lock_for_visit(TULList *l) {
    if (!l || !is_hashed(l) || !threadsafe(l)) return nullptr;
    lock(l);
    if (l->alive == 0) {
        unlock(l);
        return nullptr;
    }
    return l;
}

}  // namespace

TULVisit tul_visit_unheld(TULList *list, const char *keyText, uintptr_t intKey,
                          void (*visit)(void *context, void *value), void *context) {
    TULList *l = lock_for_visit(list);
    if (!l) return TULVisit::Held;
    TULEntry *e = find(l, keyText, intKey);
    TULVisit result = !e ? TULVisit::Missing : e->lockCount != 0 ? TULVisit::Held : TULVisit::Done;
    if (result == TULVisit::Done) visit(context, e->value);
    unlock(l);
    return result;
}

namespace {

// The live entry under a text key of a list whose values hold their own keys keyOffset
// bytes in, found with the list lock or within the sole user's step: Done with *value
// when it is free, Held when it is held or waited for, or Missing.
TULVisit find_own_key(const TULList *l, const char *keyText, size_t keyOffset, void **value) {
    assert(keyText && l->standardHash);
    const uint32_t h = hash_of(l, keyText, 0);
    const uint32_t mask = l->slotMask;
    for (uint32_t i = h & mask;; i = (i + 1) & mask) {
        const TULIndexSlot &s = l->slots[i];
        if (!s.tagged) return TULVisit::Missing;
        if (!(s.tagged & kTextSlot) || static_cast<uint32_t>(s.key) != h) continue;
        const TULEntry *e = slot_entry(s);
        // The entry's lock count and the head of the value (which the visit reads next)
        // are asked for before the compare waits for the key, so that the three lines
        // arrive together rather than one after another.
        __builtin_prefetch(e);
        __builtin_prefetch(s.value);
        if (std::strcmp(static_cast<const char *>(s.value) + keyOffset, keyText) != 0) continue;
        assert(e->state == kLive && e->value == s.value && std::strcmp(e->keyText, keyText) == 0);
        if (e->lockCount != 0) return TULVisit::Held;
        *value = s.value;
        return TULVisit::Done;
    }
}

}  // namespace

TULVisit tul_visit_unheld_own_key(TULList *list, const char *keyText, size_t keyOffset,
                                  void (*visit)(void *context, void *value), void *context, bool callsNobody) {
    void *value = nullptr;
    // The sole user looks within one guard-free step, as its gets do: nobody else can
    // take a lock of the list until the step ends, so the list lock need not be written
    // and given back.  Only a visit that calls nobody may run there, since anything it
    // called could use the list and so end the step early.
    if (callsNobody && list && is_hashed(list)) {
        const uint64_t me = sole_me();
        if (sole_look_enter(list, me)) {
            const TULVisit result = list->alive == 0 ? TULVisit::Held : find_own_key(list, keyText, keyOffset, &value);
            if (result == TULVisit::Done) visit(context, value);
            sole_leave(list);
            return result;
        }
    }
    TULList *l = lock_for_visit(list);
    if (!l) return TULVisit::Held;
    const TULVisit result = find_own_key(l, keyText, keyOffset, &value);
    if (result == TULVisit::Done) visit(context, value);
    unlock(l);
    return result;
}

TULVisit tul_visit_each_unheld(TULList *list, bool (*visit)(void *context, void *value), void *context) {
    TULList *l = lock_for_visit(list);
    if (!l) return TULVisit::Held;
    const bool free = l->lockedCount == 0;
    if (free) {
        for (TULEntry *e = l->first; e; e = e->next)
            if (!visit(context, e->value)) break;
    }
    unlock(l);
    return free ? TULVisit::Done : TULVisit::Held;
}
