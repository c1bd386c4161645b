/*
 * FTRTriggers.cpp - triggers: callbacks that run when a node, or any node below it,
 * changes.  A trigger is registered either for one node or for every node of one
 * type code (the format and mimedata options are the library's own); both lists
 * are process-wide, only grow, and are keyed by pointer-sized keys.
 *
 * A firing climbs from the changed node to the form node and runs, at each level,
 * the node's own callbacks and then those of its type code.  The callbacks are
 * copied out of their entry before they run, so a callback may change values,
 * start a compute run or register further triggers without waiting on its own
 * entry.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_list.h"

namespace {

constexpr int32_t kNodeListId = 13404;
constexpr int32_t kCodeListId = 13405;

struct TriggerEntry {
    FTRCallback *callbacks;
    size_t count;
};

std::atomic<TULList *> g_nodes{nullptr};
std::atomic<TULList *> g_codes{nullptr};
std::mutex g_create;

// The keys that ever had an entry, one bit per hash of the key.  The lists only grow,
// so a clear bit answers "no entry" without the list's lookup and lock; building the
// compute list asks that of every node of the form.
class KeyFilter {
public:
    void add(uintptr_t key) { words_[word(key)].fetch_or(mask(key), std::memory_order_release); }
    bool may_hold(uintptr_t key) const { return (words_[word(key)].load(std::memory_order_acquire) & mask(key)) != 0; }

private:
    static constexpr size_t kBits = size_t{1} << 12;  // 64 words of 64 bits
    static size_t bit(uintptr_t key) {
        const uint64_t k = static_cast<uint64_t>(key);
        return static_cast<size_t>((k ^ (k >> 12) ^ (k >> 24)) % kBits);
    }
    static size_t word(uintptr_t key) { return bit(key) / 64; }
    static uint64_t mask(uintptr_t key) { return uint64_t{1} << (bit(key) % 64); }
    std::atomic<uint64_t> words_[kBits / 64] = {};
};

KeyFilter g_nodeKeys;
KeyFilter g_codeKeys;

const KeyFilter &filter_of(const TULList *list) { return list == g_nodes.load() ? g_nodeKeys : g_codeKeys; }

void free_entry(TULList *, const char *, uintptr_t, void *value) {
    auto *e = static_cast<TriggerEntry *>(value);
    if (!e) return;
    cp_free(e->callbacks);
    cp_free(e);
}

TULList *make_list(int32_t id) {
    TULList *list = TULCreateHash(id, free_entry, TULPointerKeyHash);
    if (list && TULSetOption(list, 0, "threadsafe", 1) != 0) {
        TULDestroyList(list, 0);
        list = nullptr;
    }
    return list;
}

// The callbacks registered under key, copied; false after a report of a lookup failure.
bool callbacks_of(TULList *list, uintptr_t key, std::vector<FTRCallback> &out, int16_t &status) {
    out.clear();
    if (!key || !filter_of(list).may_hold(key)) return true;
    void *value = nullptr;
    TULEntry *entry = nullptr;
    int16_t s = TULGetByKey(list, 0, nullptr, key, &value, &entry);
    if (s == TE_MSG_NO_ENTRY) return true;
    if (s != 0) {
        status = PWS_PASSED_UP(PWS_FN_FTRFireTrigger, s);
        return false;
    }
    auto *e = static_cast<TriggerEntry *>(value);
    out.assign(e->callbacks, e->callbacks + e->count);
    TULReleaseEntryLock(list, 0, &entry);
    return true;
}

int16_t fire_list(PWSObject *node, const std::vector<FTRCallback> &callbacks) {
    for (FTRCallback callback : callbacks) {
        int16_t s = callback(node);
        if (s != 0) {
            PWS_REPORT(TE_ERRORINFO, s, PWS_FN_FTRFireList, PWS_MSG_CALL_FAILED);
            return s;
        }
    }
    return 0;
}

bool has_entry(TULList *list, uintptr_t key) {
    if (!key || !filter_of(list).may_hold(key)) return false;
    void *value = nullptr;
    TULEntry *entry = nullptr;
    if (TULGetByKey(list, 0, nullptr, key, &value, &entry) != 0) return false;
    TULReleaseEntryLock(list, 0, &entry);
    return true;
}

}  // namespace

int16_t FTRAddTrigger(PWSObject *node, uint16_t code, FTRCallback callback) {
    if ((node != nullptr) == (code != 0) || !callback) return PWS_BAD_ARGS(PWS_FN_FTRAddTrigger);
    if (!g_nodes.load()) {
        std::lock_guard<std::mutex> hold(g_create);
        if (!g_nodes.load()) {
            TULList *nodes = make_list(kNodeListId), *codes = make_list(kCodeListId);
            if (!nodes || !codes) {
                if (nodes) TULDestroyList(nodes, 0);
                if (codes) TULDestroyList(codes, 0);
                return PWS_NO_MEMORY(PWS_FN_FTRAddTrigger);
            }
            g_codes.store(codes);
            g_nodes.store(nodes);
        }
    }
    TULList *list = node ? g_nodes.load() : g_codes.load();
    const uintptr_t key = node ? reinterpret_cast<uintptr_t>(node) : code;
    void *value = nullptr;
    TULEntry *entry = nullptr;
    int16_t s = TULGetByKey(list, 0, nullptr, key, &value, &entry);
    if (s == TE_MSG_NO_ENTRY) {
        auto *e = static_cast<TriggerEntry *>(cp_malloc(sizeof(TriggerEntry)));
        if (!e) return PWS_NO_MEMORY(PWS_FN_FTRAddTrigger);
        e->callbacks = nullptr;
        e->count = 0;
        // Marked before the entry exists: a look meanwhile finds nothing, as before the call.
        (node ? g_nodeKeys : g_codeKeys).add(key);
        if ((s = TULSetByKey(list, 0, nullptr, key, e, &entry)) != 0) {
            free_entry(nullptr, nullptr, 0, e);
            return PWS_PASSED_UP(PWS_FN_FTRAddTrigger, s);
        }
        value = e;
    } else if (s != 0) {
        return PWS_PASSED_UP(PWS_FN_FTRAddTrigger, s);
    }
    auto *e = static_cast<TriggerEntry *>(value);
    bool known = false;
    for (size_t i = 0; i < e->count; ++i) known = known || e->callbacks[i] == callback;
    if (!known) {
        const size_t count = e->count;
        auto *grown = static_cast<FTRCallback *>(
            cp_realloc(e->callbacks, (count + 1) * sizeof(FTRCallback), count * sizeof(FTRCallback)));
        if (!grown) {
            TULReleaseEntryLock(list, 0, &entry);
            return PWS_NO_MEMORY(PWS_FN_FTRAddTrigger);
        }
        grown[count] = callback;
        e->callbacks = grown;
        ++e->count;
    }
    TULReleaseEntryLock(list, 0, &entry);
    return 0;
}

int16_t FTRFireTrigger(PWSObject *node) {
    TULList *nodes = g_nodes.load(), *codes = g_codes.load();
    if (!nodes || !node) return 0;
    PWS_ENTRY_TRY {
    std::vector<FTRCallback> callbacks;
    for (PWSObject *m = node; m; m = FNGetParentForm(m)) {
        int16_t s = 0;
        if (!callbacks_of(nodes, reinterpret_cast<uintptr_t>(m), callbacks, s)) return s;
        if ((s = fire_list(m, callbacks)) != 0) return s;
        if (!callbacks_of(codes, FNGetTypeCode(m), callbacks, s)) return s;
        if ((s = fire_list(m, callbacks)) != 0) return s;
    }
    return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_FTRFireTrigger)
}

int16_t FTRHasTrigger(PWSObject *node, int16_t mode, int16_t *out) {
    if (!node || !out || (mode != 0 && mode != -1)) return PWS_BAD_ARGS(PWS_FN_FTRHasTrigger);
    *out = -1;
    TULList *nodes = g_nodes.load(), *codes = g_codes.load();
    if (!nodes) return 0;
    for (PWSObject *m = node; m; m = FNGetParentForm(m)) {
        if (has_entry(codes, FNGetTypeCode(m)) || has_entry(nodes, reinterpret_cast<uintptr_t>(m))) {
            *out = 0;
            return 0;
        }
        if (mode == -1) break;
    }
    return 0;
}
