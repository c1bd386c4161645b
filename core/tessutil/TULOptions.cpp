/*
 * TULOptions.cpp - keyed list options ("autosort", "threadsafe", "uniquevalue",
 * "uniquevalueerror") and the compare function.
 *
 * Option flags are kept as 0 on / -1 off in the list; callers speak 1 and 0.
 * Turning "threadsafe" off drops every lock of the list, so it is refused while
 * another thread holds, waits for or walks over an entry of it: that thread would
 * otherwise go on under a lock that no longer exists.
 */
#include <cstring>

#include "tessutil/TULPrivate.h"
#include "pw_base.h"
#include "pws_report.h"
#include "tess_err.h"

using namespace tul;

namespace {

template <typename F>
void for_each_record(TULList *l, F f) {
    if (is_hashed(l)) {
        for (TULEntry *e = l->first; e; e = e->next) f(e);
    } else {
        for (int32_t i = 0; i < l->size; ++i)
            if (l->items[i]) f(l->items[i]);
    }
    for (TULEntry *e = l->pending; e; e = e->next) f(e);
    for (TULEntry *e = l->recycle; e; e = e->next) f(e);
}

// True when a thread other than the caller holds or waits for a lock of the list, or a
// walk rests on one of its entries.
bool others_involved(TULList *l) {
    const uint64_t me = pw::thread_id();
    bool busy = false;
    std::lock_guard<std::mutex> g(l->guard);
    if (l->waiters > 0) return true;
    for_each_record(l, [&](TULEntry *e) {
        if ((e->owner != 0 && e->owner != me) || e->pins > 0) busy = true;
    });
    return busy;
}

// Drop every lock (the caller's own included) and stop locking.  True when finishing the
// pending entries also destroyed a list whose destruction was waiting.
bool turn_threadsafe_off(TULList *l) {
    {
        std::lock_guard<std::mutex> g(l->guard);
        for_each_record(l, [](TULEntry *e) {
            e->owner = 0;
            e->depth = 0;
            e->lockCount = 0;
        });
        l->lockedCount = 0;
        l->owner = 0;
        l->depth = 0;
        l->threadsafe.store(kOff, std::memory_order_release);
        l->cv.notify_all();
    }
    while (l->pending) {
        TULEntry *e = l->pending;
        if (destroy_check(l, e)) return true;
    }
    return false;
}

void turn_threadsafe_on(TULList *l) {
    {
        std::lock_guard<std::mutex> g(l->guard);
        for_each_record(l, [](TULEntry *e) {
            e->owner = 0;
            e->depth = 0;
        });
        l->owner = 0;
        l->depth = 0;
        l->threadsafe.store(kOn, std::memory_order_release);
    }
    lock(l);
}

bool is(const char *option, const char *name) { return std::strcmp(option, name) == 0; }

}  // namespace

PWSStatus TULSetOption(TULList *list, int32_t id, const char *option, int32_t value) {
    if (!option) return PWS_BAD_ARGS(PWS_FN_TULSetOption);
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULSetOption);
    if (status != 0) return status;
    lock(l);
    if (value != 0 && value != 1) {
        PWS_FAIL(PWS_FN_TULSetOption, PWS_MSG_BAD_OPTION_VALUE);
        unlock(l);
        return -1;
    }
    const int16_t flag = value ? kOn : kOff;
    if (is(option, "autosort")) {
        const bool turnedOn = l->autosort == kOff && flag == kOn;
        l->autosort = flag;
        if (turnedOn) {
            l->sorted = 0;
            unlock(l);
            return TULSort(l, 0);
        }
    } else if (is(option, "threadsafe")) {
        if (flag == kOff && threadsafe(l)) {
            if (others_involved(l)) {
                PWS_FAIL(PWS_FN_TULSetOption, PWS_MSG_ENTRIES_LOCKED);
                unlock(l);
                return -1;
            }
            turn_threadsafe_off(l);  // the list lock is gone with it, and maybe the list
            return 0;
        }
        if (flag == kOn && !threadsafe(l)) turn_threadsafe_on(l);
    } else if (is(option, "uniquevalue") || is(option, "uniquevalueerror")) {
        if (is_hashed(l)) {
            PWS_FAIL(PWS_FN_TULSetOption, PWS_MSG_SEQUENTIAL_ONLY);
            unlock(l);
            return -1;
        }
        (is(option, "uniquevalue") ? l->uniqueValue : l->uniqueValueError) = flag;
    } else {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_TULSetOption, PWS_MSG_BAD_OPTION, "%s", option);
        unlock(l);
        return -1;
    }
    unlock(l);
    return 0;
}

PWSStatus TULGetOption(TULList *list, int32_t id, const char *option, int32_t *value) {
    if (!option || !value) return PWS_BAD_ARGS(PWS_FN_TULGetOption);
    *value = 0;
    TULList *l;
    PWSStatus status = resolve(list, id, &l, PWS_FN_TULGetOption);
    if (status != 0) return status;
    lock(l);
    int16_t flag;
    if (is(option, "autosort")) {
        flag = l->autosort;
    } else if (is(option, "threadsafe")) {
        flag = l->threadsafe.load(std::memory_order_relaxed);
    } else if (is(option, "uniquevalue") || is(option, "uniquevalueerror")) {
        if (is_hashed(l)) {
            PWS_FAIL(PWS_FN_TULGetOption, PWS_MSG_SEQUENTIAL_ONLY);
            unlock(l);
            return -1;
        }
        flag = is(option, "uniquevalue") ? l->uniqueValue : l->uniqueValueError;
    } else {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_TULGetOption, PWS_MSG_BAD_OPTION, "%s", option);
        unlock(l);
        return -1;
    }
    *value = flag == kOn ? 1 : 0;
    unlock(l);
    return 0;
}

PWSStatus TULSetCompareFunction(TULList *list, int32_t id, TULCompareFunction compare) {
    // Sorting, sorted insertion and the unique-value test all need one.
    if (!compare) return PWS_BAD_ARGS(PWS_FN_TULSetCompareFunction);
    return with_list(list, id, PWS_FN_TULSetCompareFunction, [compare](TULList *l) {
        l->compare = compare;
        return PWSStatus(0);
    });
}

PWSStatus TULGetCompareFunction(TULList *list, int32_t id, TULCompareFunction *compare) {
    if (!compare) return PWS_BAD_ARGS(PWS_FN_TULGetCompareFunction);
    return with_list(list, id, PWS_FN_TULGetCompareFunction, [compare](TULList *l) {
        *compare = l->compare;
        return PWSStatus(0);
    });
}
