/*
 * FNProperty.cpp - what a node keeps beside its tree links: properties under an
 * owner id and a property id, the form's library record, and the node lists that
 * record holds.
 *
 * Properties live in a keyed list made on first use, keyed by the owner and the
 * property id together in one integer word.  The store frees only the values it owns: the two the library
 * itself puts there, the form's library record (0-1) and an item's check record
 * (0-3), and the typed-value objects that carry user data and form data (owners
 * 12006 and 12024, filed by the core's UFLSetUserData and UFLSetFormData, which
 * hand them over).  Each is released when its entry goes: replaced, destroyed, or
 * with the node.  Any other owner's value stays its owner's.
 */
#include <cstring>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "pws_stubs.h"
#include "pws_report.h"

namespace {

FLNode *rec(PWSObject *node) { return fl_node(node); }

// The key of a property: owner and id in one word (never 0, as id is not).  A form keeps
// a property list on most items, and an integer key takes no text of its own in each
// entry and is found in the list's index without reading the entry.
static_assert(sizeof(uintptr_t) >= 8, "an owner and an id share one key word");
uintptr_t key_of(uint32_t owner, uint32_t id) { return (static_cast<uintptr_t>(owner) << 32) | id; }
uint32_t owner_of(uintptr_t key) { return static_cast<uint32_t>(key >> 32); }
uint32_t id_of(uintptr_t key) { return static_cast<uint32_t>(key); }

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
    cp_free(data);
}

// Whether the value filed under owner is a typed-value object the node keeps.
bool holds_owned_object(uint32_t owner) { return owner == PWS_FN_UFLGetUserData || owner == PWS_FN_UFLSetFormData; }

void release_property(TULList *, const char *, uintptr_t key, void *value) {
    const uint32_t owner = owner_of(key), id = id_of(key);
    if (value && holds_owned_object(owner)) {
        PWSObject_DeleteObject(static_cast<PWSObject *>(value));
    } else if (owner == 0 && id == FN_PROP_LIBDATA) {
        free_lib_data(static_cast<FormLibData *>(value));
    } else if (owner == 0 && id == FN_PROP_CHECKREC && value) {
        auto *record = static_cast<PWSObject *>(value);
        FTDestroy(&record);
    }
}

FNNodeList *new_node_list() {
    auto *list = static_cast<FNNodeList *>(cp_malloc(sizeof(FNNodeList)));
    if (list) std::memset(list, 0, sizeof *list);
    return list;
}

}  // namespace

int16_t FNGetProperty(PWSObject *node, uint32_t owner, uint32_t id, void **value) {
    if (value) *value = nullptr;
    if (!node || id == 0 || !value) return PWS_BAD_ARGS(PWS_FN_FNGetProperty);
    TULList *list = fl_properties(rec(node));
    if (!list) return TE_MSG_NO_ENTRY;
    TULEntry *entry = nullptr;
    PWSStatus s = TULGetByKey(list, 0, nullptr, key_of(owner, id), value, &entry);
    if (s == TE_MSG_NO_ENTRY) return s;
    if (s != 0) return PWS_PASSED_UP(PWS_FN_FNGetProperty, s);
    TULReleaseEntryLock(list, 0, &entry);
    return 0;
}

int16_t FNSetProperty(PWSObject *node, uint32_t owner, uint32_t id, void *value) {
    if (!node || id == 0) return PWS_BAD_ARGS(PWS_FN_FNSetProperty);
    FLNodeExtra *x = fl_extra(rec(node));
    if (!x) return PWS_NO_MEMORY(PWS_FN_FNSetProperty);
    if (!x->properties) {
        TULList *list = TULCreateHash(0, release_property, TULPointerKeyHash);
        if (!list) return PWS_PASSED_UP(PWS_FN_FNSetProperty, -1);
        PWSStatus s = TULSetOption(list, 0, "threadsafe", 1);
        if (s != 0) {
            TULDestroyList(list, 0);
            return PWS_PASSED_UP(PWS_FN_FNSetProperty, s);
        }
        x->properties = list;
    }
    const uintptr_t key = key_of(owner, id);
    // The list replaces a value without giving the old one up: an object the node
    // keeps goes once the new one is in its place.
    void *old = nullptr;
    if (holds_owned_object(owner)) {
        TULEntry *entry = nullptr;
        if (TULGetByKey(x->properties, 0, nullptr, key, &old, &entry) == 0)
            TULReleaseEntryLock(x->properties, 0, &entry);
        else
            old = nullptr;
    }
    PWSStatus s = TULSetByKey(x->properties, 0, nullptr, key, value, nullptr);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_FNSetProperty, s);
    if (old && old != value) PWSObject_DeleteObject(static_cast<PWSObject *>(old));
    return 0;
}

int16_t FNDestroyProperty(PWSObject *node, uint32_t owner, uint32_t id) {
    if (!node || id == 0) return PWS_BAD_ARGS(PWS_FN_FNDestroyProperty);
    TULList *list = fl_properties(rec(node));
    if (!list) return 0;
    PWSStatus s = TULDestroyByKey(list, 0, nullptr, key_of(owner, id));
    if (s == 0 || s == TE_MSG_NO_ENTRY) return s;
    return PWS_PASSED_UP(PWS_FN_FNDestroyProperty, s);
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
