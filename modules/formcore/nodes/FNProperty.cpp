/*
 * FNProperty.cpp - what a node keeps beside its tree links: properties under an
 * owner id and a property id, the form's library record, and the node lists that
 * record holds.
 *
 * Properties live in a small array made on first use, a row (owner, id, value) each,
 * searched in order: an item holds two or three (its check record and check state,
 * the viewer's object), and a form holds thousands of such items, so the store is as
 * small as the rows it holds: the check record and check state stand in the store's
 * header rather than in rows (an item with a format has both, and most items nothing
 * else), and rows come two at a time at first (the viewer's object and one more).  A
 * few locks, chosen by the node's address, keep threads that reach the same node
 * apart.  The store frees only the values it owns: the two the library itself puts
 * there, the form's library record (0-1) and an item's check record (0-3), and the
 * typed-value objects that carry user data and form data (owners
 * 12006 and 12024, filed by the core's UFLSetUserData and UFLSetFormData, which
 * hand them over).  Each is released when its entry goes: replaced, destroyed, or
 * with the node.  Any other owner's value stays its owner's.  A field's check record
 * may be owed instead (CLItem.cpp): the header then keeps only what makes it, and the
 * record is made when first asked for, or before anything within the field changes.
 */
#include <cassert>
#include <cstring>
#include <mutex>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "pws_stubs.h"
#include "pws_report.h"

namespace {

FLNode *rec(PWSObject *node) { return fl_node(node); }

// One property.
struct Row {
    uint32_t owner;
    uint32_t id;
    void *value;
};

}  // namespace

static_assert(sizeof(FNProperties) % alignof(Row) == 0, "the rows follow the header");

namespace {

Row *rows_of(FNProperties *store) { return reinterpret_cast<Row *>(store + 1); }

constexpr uint32_t kFirstRows = 2;
// Rows a store can count (its count and capacity are 16 bits).
constexpr uint32_t kMostRows = 0x8000;
constexpr size_t kLockCount = 64;

bool is_check_state(uint32_t owner, uint32_t id) { return owner == 0 && id == FN_PROP_CHECKSTATE; }
bool is_check_record(uint32_t owner, uint32_t id) { return owner == 0 && id == FN_PROP_CHECKREC; }

// Whether the header has a place for (owner, id) with value: the check record always,
// the check state when it fits.
bool header_takes(uint32_t owner, uint32_t id, const void *value) {
    return is_check_record(owner, id) ||
           (is_check_state(owner, id) && reinterpret_cast<uintptr_t>(value) <= UINT16_MAX);
}

// The value the header holds for (owner, id) into *value; false when it holds none.
bool header_value(const FNProperties *store, uint32_t owner, uint32_t id, void **value) {
    if (!store) return false;
    if (store->checkRecordHeld == kCheckRecordMade && is_check_record(owner, id)) {
        *value = store->checkRecord;
        return true;
    }
    if (store->checkStateHeld && is_check_state(owner, id)) {
        *value = reinterpret_cast<void *>(static_cast<uintptr_t>(store->checkState));
        return true;
    }
    return false;
}

// The lock of the properties of the node with record r.
std::mutex &lock_of(const FLNode *r) {
    static std::mutex locks[kLockCount];
    return locks[(reinterpret_cast<uintptr_t>(r) >> 7) % kLockCount];
}

// The row of (owner, id) in store, or NULL.
Row *find_row(FNProperties *store, uint32_t owner, uint32_t id) {
    if (!store) return nullptr;
    Row *rows = rows_of(store);
    for (uint32_t i = 0; i < store->count; ++i)
        if (rows[i].id == id && rows[i].owner == owner) return &rows[i];
    return nullptr;
}

void free_node_list(FNNodeList *list) {
    if (!list) return;
    cp_free(list->items);
    cp_free(list);
}

void free_lib_data(FormLibData *data) {
    if (!data) return;
    cp_free(data->readMIMEType);
    free_node_list(data->pending);
    free_node_list(data->computes);
    free_node_list(data->changed);
    free_node_list(data->formatChanged);
    fl_free_engine(data->engine);
    fl_free_unbuilt(data);
    cp_free(data);
}

// Whether the value filed under owner is a typed-value object the node keeps.
bool holds_owned_object(uint32_t owner) { return owner == PWS_FN_UFLGetUserData || owner == PWS_FN_UFLSetFormData; }

// Give up a value the store owns as its row goes.
void release(uint32_t owner, uint32_t id, void *value) {
    if (value && holds_owned_object(owner)) {
        PWSObject_DeleteObject(static_cast<PWSObject *>(value));
    } else if (owner == 0 && id == FN_PROP_LIBDATA) {
        free_lib_data(static_cast<FormLibData *>(value));
    } else if (owner == 0 && id == FN_PROP_CHECKREC && value) {
        auto *record = static_cast<PWSObject *>(value);
        FTDestroy(&record);
    }
}

// An owed record is no longer owed.
void release_owed() { fl_owed_check_count.fetch_sub(1, std::memory_order_relaxed); }

// The preferences an owed record keeps in the record's place, and back.
void *owed_place(int16_t preferences) {
    return reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<uint16_t>(preferences)));
}
int16_t owed_preferences(const void *place) {
    return static_cast<int16_t>(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(place)));
}

// Whether store owes a check record.
bool owes(const FNProperties *store) { return store && store->checkRecordHeld == kCheckRecordOwed; }

FNNodeList *new_node_list() {
    auto *list = static_cast<FNNodeList *>(cp_malloc(sizeof(FNNodeList)));
    if (list) std::memset(list, 0, sizeof *list);
    return list;
}

}  // namespace

namespace {

// Make the check record item owes and keep it in the owed one's place: the record, or
// NULL after a report (still owed).  The record is made with no lock held, since its
// load reads other nodes of the form.
PWSObject *settle(PWSObject *item) {
    FLNode *r = rec(item);
    int16_t preferences = 0;
    {
        std::lock_guard<std::mutex> hold(lock_of(r));
        FNProperties *store = fl_properties(r);
        if (!owes(store)) return store && store->checkRecordHeld == kCheckRecordMade
                                     ? static_cast<PWSObject *>(store->checkRecord)
                                     : nullptr;
        preferences = owed_preferences(store->checkRecord);
        // Taken out while the record is made, so that the make's own reads of the format
        // (which may make its elements) find nothing owed to make again.  A form is used
        // by one thread at a time, so no other asks meanwhile.
        store->checkRecord = nullptr;
        store->checkRecordHeld = kCheckRecordNone;
    }
    PWSObject *record = fl_make_owed_check_record(item, preferences);
    std::lock_guard<std::mutex> hold(lock_of(r));
    FNProperties *store = fl_properties(r);
    if (store && store->checkRecordHeld == kCheckRecordNone) {
        if (record) {
            store->checkRecord = record;
            store->checkRecordHeld = kCheckRecordMade;
            release_owed();
        } else {  // owed still
            store->checkRecord = owed_place(preferences);
            store->checkRecordHeld = kCheckRecordOwed;
        }
        return record;
    }
    // Something else stands in the place now: ours goes.
    release_owed();
    if (record) FTDestroy(&record);
    return store && store->checkRecordHeld == kCheckRecordMade ? static_cast<PWSObject *>(store->checkRecord)
                                                               : nullptr;
}

}  // namespace

bool fl_owes_check_record(PWSObject *item) {
    FLNode *r = rec(item);
    std::lock_guard<std::mutex> hold(lock_of(r));
    return owes(fl_properties(r));
}

void fl_owe_check_record(PWSObject *item, int16_t preferences) {
    FLNode *r = rec(item);
    void *made = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_of(r));
        FNProperties *store = fl_properties(r);
        assert(store && store->checkRecordHeld == kCheckRecordMade && "only a made record becomes owed");
        made = store->checkRecord;
        store->checkRecord = owed_place(preferences);
        store->checkRecordHeld = kCheckRecordOwed;
    }
    fl_owed_check_count.fetch_add(1, std::memory_order_relaxed);
    release(0, FN_PROP_CHECKREC, made);
}

void fl_settle_owed_check(PWSObject *node) {
    if (fl_is_building_later()) return;  // the options a build left for later are never a format
    while (node && FNGetDepth(node) > FN_DEPTH_ITEM) node = FNGetParentForm(node);
    if (!node || FNGetDepth(node) != FN_DEPTH_ITEM) return;
    FLNode *r = rec(node);
    {
        std::lock_guard<std::mutex> hold(lock_of(r));
        if (!owes(fl_properties(r))) return;
    }
    settle(node);
}

int16_t FNGetProperty(PWSObject *node, uint32_t owner, uint32_t id, void **value) {
    if (value) *value = nullptr;
    if (!node || id == 0 || !value) return PWS_BAD_ARGS(PWS_FN_FNGetProperty);
    FLNode *r = rec(node);
    std::unique_lock<std::mutex> hold(lock_of(r));
    FNProperties *store = fl_properties(r);
    if (is_check_record(owner, id) && owes(store)) {
        hold.unlock();
        PWSObject *record = settle(node);
        if (!record) return PWS_PASSED_UP(PWS_FN_FNGetProperty, -1);
        *value = record;
        return 0;
    }
    if (header_value(store, owner, id, value)) return 0;
    const Row *row = find_row(store, owner, id);
    if (!row) return TE_MSG_NO_ENTRY;
    *value = row->value;
    return 0;
}

namespace {

// A store for node r, which has none, with room for rows (0 or more); NULL after 108.
FNProperties *new_store(FLNode *r, uint32_t rows) {
    assert(!fl_packed_of(r) && "packed elements are made into nodes before a store takes their place");
    auto *store = static_cast<FNProperties *>(cp_malloc(sizeof(FNProperties) + rows * sizeof(Row)));
    if (!store) return nullptr;
    std::memset(store, 0, sizeof *store);
    store->capacity = static_cast<uint16_t>(rows);
    FLNodeExtra *x = fl_extra_of(r);
    // Without an extra record the store takes its place, and a compute kept there alone
    // moves into the store.
    store->compute = x ? nullptr : fl_compute(r);
    if (x)
        x->properties = store;
    else
        r->set_side(reinterpret_cast<uintptr_t>(store) | kSideProperties);
    return store;
}

}  // namespace

int16_t FNSetProperty(PWSObject *node, uint32_t owner, uint32_t id, void *value) {
    if (!node || id == 0) return PWS_BAD_ARGS(PWS_FN_FNSetProperty);
    FLNode *r = rec(node);
    // A new value takes the old one's place without giving it up, except an object the
    // node keeps, which goes once the new one is in its place.
    void *old = nullptr;
    {
        // The store is made and moved under the node's lock too: two threads setting a
        // node's first properties would otherwise both make one.
        std::lock_guard<std::mutex> hold(lock_of(r));
        // A store takes the place packed elements hold: their nodes are made first (what
        // that takes locks no node's properties).
        if (fl_has_packed(r) && !fl_unpack(node)) return PWS_PASSED_UP(PWS_FN_FNSetProperty, -1);
        FNProperties *store = fl_properties(r);
        Row *row = find_row(store, owner, id);
        if (!row && header_takes(owner, id, value)) {
            // A place in the header (a check state that once did not fit there keeps
            // its row).  As in a row, a check record put in another's place does not
            // give the other up: its caller does.
            if (!store && !(store = new_store(r, 0))) return PWS_NO_MEMORY(PWS_FN_FNSetProperty);
            if (is_check_record(owner, id)) {
                // A record put in an owed one's place: that one is owed no more.
                if (owes(store)) release_owed();
                store->checkRecord = value;
                store->checkRecordHeld = kCheckRecordMade;
            } else {
                store->checkState = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value));
                store->checkStateHeld = 1;
            }
            return 0;
        }
        if (row) {
            old = row->value;
            row->value = value;
        } else {
            if (!store || store->count == store->capacity) {
                const uint32_t had = store ? store->capacity : 0;
                const uint32_t room = had ? had * 2 : kFirstRows;
                if (room > kMostRows) return PWS_NO_MEMORY(PWS_FN_FNSetProperty);
                FNProperties *grown = nullptr;
                if (!store) {
                    grown = new_store(r, room);
                } else {
                    grown = static_cast<FNProperties *>(cp_realloc(store, sizeof(FNProperties) + room * sizeof(Row),
                                                                   sizeof(FNProperties) + had * sizeof(Row)));
                    if (grown) {
                        grown->capacity = static_cast<uint16_t>(room);
                        if (FLNodeExtra *x = fl_extra_of(r))
                            x->properties = grown;
                        else
                            r->set_side(reinterpret_cast<uintptr_t>(grown) | kSideProperties);
                    }
                }
                if (!grown) return PWS_NO_MEMORY(PWS_FN_FNSetProperty);
                store = grown;
            }
            // The check state that no longer fits the header leaves it for its row.
            if (is_check_state(owner, id)) store->checkStateHeld = 0;
            rows_of(store)[store->count++] = Row{owner, id, value};
        }
    }
    if (holds_owned_object(owner) && old && old != value) PWSObject_DeleteObject(static_cast<PWSObject *>(old));
    return 0;
}

int16_t FNDestroyProperty(PWSObject *node, uint32_t owner, uint32_t id) {
    if (!node || id == 0) return PWS_BAD_ARGS(PWS_FN_FNDestroyProperty);
    FLNode *r = rec(node);
    void *value = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_of(r));
        FNProperties *store = fl_properties(r);
        if (!store) return 0;
        if (is_check_record(owner, id) && owes(store)) {
            store->checkRecord = nullptr;
            store->checkRecordHeld = kCheckRecordNone;
            release_owed();
            return 0;
        }
        if (header_value(store, owner, id, &value)) {
            if (is_check_record(owner, id)) {
                store->checkRecord = nullptr;
                store->checkRecordHeld = kCheckRecordNone;
            } else {
                store->checkStateHeld = 0;
            }
        } else {
            Row *row = find_row(store, owner, id);
            if (!row) return TE_MSG_NO_ENTRY;
            value = row->value;
            Row *end = rows_of(store) + store->count;
            std::memmove(row, row + 1, static_cast<size_t>(end - (row + 1)) * sizeof(Row));
            --store->count;
        }
    }
    release(owner, id, value);
    return 0;
}

void fl_free_properties(PWSObject *node) {
    FLNode *r = rec(node);
    FNProperties *store = fl_properties(r);
    if (!store) return;
    {
        std::lock_guard<std::mutex> hold(lock_of(r));
        if (FLNodeExtra *x = fl_extra_of(r))
            x->properties = nullptr;
        else  // the compute the store held keeps its place alone
            r->set_side(store->compute ? (reinterpret_cast<uintptr_t>(store->compute) | kSideCompute) : 0);
    }
    if (store->checkRecordHeld == kCheckRecordMade)
        release(0, FN_PROP_CHECKREC, store->checkRecord);
    else if (owes(store))
        release_owed();
    Row *rows = rows_of(store);
    for (uint32_t i = 0; i < store->count; ++i) release(rows[i].owner, rows[i].id, rows[i].value);
    cp_free(store);
}

FormLibData *fl_existing_global(PWSObject *node) {
    PWSObject *top = FNGetTopFormNode(node);
    void *value = nullptr;
    // (A lookup only fails on bad arguments, which a top node cannot give.)
    return top && FNGetProperty(top, 0, FN_PROP_LIBDATA, &value) == 0 ? static_cast<FormLibData *>(value) : nullptr;
}

FormLibData *FNGetGlobal(PWSObject *node) {
    PWSObject *top = FNGetTopFormNode(node);
    if (!top) return nullptr;
    void *value = nullptr;
    PWSStatus s = FNGetProperty(top, 0, FN_PROP_LIBDATA, &value);
    if (s == 0) return static_cast<FormLibData *>(value);
    if (s != TE_MSG_NO_ENTRY) {
        PWS_PASSED_UP(PWS_FN_FNGetGlobal, s);
        return nullptr;
    }
    auto *data = static_cast<FormLibData *>(cp_malloc(sizeof(FormLibData)));
    if (!data) {
        PWS_NO_MEMORY(PWS_FN_FNGetGlobal);
        return nullptr;
    }
    std::memset(data, 0, sizeof *data);
    data->idle = -1;
    data->pending = new_node_list();
    data->computes = new_node_list();
    data->changed = new_node_list();
    data->formatChanged = new_node_list();
    if (!data->pending || !data->computes || !data->changed || !data->formatChanged) {
        PWS_NO_MEMORY(PWS_FN_FNGetGlobal);
        free_lib_data(data);
        return nullptr;
    }
    if (FNSetProperty(top, 0, FN_PROP_LIBDATA, data) != 0) {
        PWS_PASSED_UP(PWS_FN_FNGetGlobal, -1);
        free_lib_data(data);
        return nullptr;
    }
    return data;
}

int16_t FNAppendNodeToList(FNNodeList *list, PWSObject *node) {
    if (!list) return PWS_BAD_ARGS(PWS_FN_FNAppendNodeToList);
    // A node no list holds needs no search: a run appends thousands of changed nodes.
    FLNode *record = fl_node(node);
    if (!record || record->listings > 0)
        for (size_t i = 0; i < list->count; ++i)
            if (list->items[i] == node) return 0;
    if (list->count == list->capacity) {
        size_t capacity = list->capacity ? list->capacity * 2 : 1;
        auto *grown = static_cast<PWSObject **>(
            cp_realloc(list->items, capacity * sizeof(PWSObject *), list->capacity * sizeof(PWSObject *)));
        if (!grown) return PWS_NO_MEMORY(PWS_FN_FNAppendNodeToList);
        list->items = grown;
        list->capacity = capacity;
    }
    list->items[list->count++] = node;
    if (record && record->listings < kListingsKept) ++record->listings;
    return 0;
}

int16_t FNRemoveNodeFromList(FNNodeList *list, PWSObject *node) {
    if (!list) return PWS_BAD_ARGS(PWS_FN_FNRemoveNodeFromList);
    for (size_t i = 0; i < list->count; ++i) {
        if (list->items[i] == node) {
            std::memmove(list->items + i, list->items + i + 1, (list->count - i - 1) * sizeof(PWSObject *));
            --list->count;
            fl_node_unlisted(node);
            break;
        }
    }
    return 0;
}
