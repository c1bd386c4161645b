/*
 * PWSObject.cpp - objects: allocation with the class start-up listeners, deletion
 * with the delete listeners, named properties that own their value objects,
 * static properties kept per level-0 table, proxies, cloning and the registration
 * of object and class listeners.
 *
 * An object is one block: the header, one instance word per level of its class,
 * then the bytes its class asked for.  Its private data (properties, proxies,
 * object listeners) is made on first need.
 */
#include <cassert>
#include <cerrno>
#include <cstring>

#include "cp_arena.h"
#include "cp_mem.h"
#include "pws_class.h"
#include "pws_report.h"
#include "pwx/pws_object_arena.h"
#include "tess_err.h"

namespace {


// A class and its ancestors, most-derived first; each record's entry is held
// while its listeners run, and until its parent is found, so that the parent's
// name can be read from it without a copy: the walk allocates nothing, and so
// deleting an object never fails for want of memory.
enum class Walk { Startup, Delete };

PWSStatus walk_classes(const char *name, uint32_t version, PWSObject *object, Walk which, uint32_t id,
                       const VEPV **firstShared) {
    PWSHeldClass held[2];
    int now = 0;
    const char *current = name;
    while (current) {
        PWSStatus s = held[now].find(current, version, id);
        held[1 - now].release();  // the child: its parent's name has been read
        if (s != 0) return s;
        if (firstShared && current == name) *firstShared = held[now]->tables;
        s = PWSListenerList_Run(which == Walk::Startup ? held[now]->startupListeners : held[now]->deleteListeners,
                                object, id);
        if (s != 0) return s;
        current = held[now]->parentName;
        version = held[now]->parentVersion;
        now = 1 - now;
    }
    return 0;
}

// The listeners of every class of the chain, most-derived first: from the kept
// records when the chain has them, else by walking the classes.
PWSStatus run_chain(const PWSClassChain &chain, const char *name, uint32_t version, PWSObject *object, Walk which,
                    uint32_t id) {
    if (chain.depth <= 0) return walk_classes(name, version, object, which, id, nullptr);
    const unsigned mask = which == Walk::Startup ? chain.startupMask : chain.deleteMask;
    for (int32_t i = 0; i < chain.depth; ++i) {
        if (!(mask & 1u << i)) continue;
        const PWSClassRecord *r = chain.records[i];
        PWSStatus s = PWSListenerList_Run(which == Walk::Startup ? r->startupListeners : r->deleteListeners, object, id);
        if (s != 0) return s;
    }
    return 0;
}

PWSPrivateData *private_data(PWSObject *object, uint32_t id) {
    if (object->privateData) return object->privateData;
    PWSPrivateData *data = nullptr;
    if (PWSObject_CreatePrivateData(object, &data) != 0) {
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    return data;
}

// Named values owned by their holder: an object's properties or a table's static ones.
struct NamedValues {
    char **&names;
    PWSObject **&values;
    int32_t &count;
};

int32_t find_name(const NamedValues &nv, const char *name) {
    for (int32_t i = 0; i < nv.count; ++i)
        if (cp_strcmp(nv.names[i], name) == 0) return i;
    return -1;
}

PWSStatus get_named(const NamedValues *nv, const char *name, PWSObject **value) {
    int32_t i = nv ? find_name(*nv, name) : -1;
    if (i < 0) return 150;
    *value = nv->values[i];
    return 0;
}

PWSStatus set_named(NamedValues nv, const char *name, PWSObject *value, uint32_t id) {
    int32_t i = find_name(nv, name);
    if (i >= 0 && nv.values[i] == value) return 0;  // already held: deleting it would leave it dangling
    if (i < 0) {
        auto **names = static_cast<char **>(cp_realloc(nv.names, sizeof(char *) * (nv.count + 1), 0));
        if (!names) return PWS_NO_MEMORY(id);
        nv.names = names;
        auto **values = static_cast<PWSObject **>(cp_realloc(nv.values, sizeof(PWSObject *) * (nv.count + 1), 0));
        if (!values) return PWS_NO_MEMORY(id);
        nv.values = values;
        i = nv.count;
        nv.names[i] = nullptr;
        nv.values[i] = nullptr;
        ++nv.count;
    }
    if (nv.values[i]) {
        PWSStatus s = PWSObject_DeleteObject(nv.values[i]);
        if (s != 0) return PWS_PASSED_UP(id, s);
        nv.values[i] = nullptr;
    }
    if (!nv.names[i] && !(nv.names[i] = cp_strdup(name))) return PWS_NO_MEMORY(id);
    nv.values[i] = value;
    return 0;
}

// Frees the private data; a property value whose deletion fails ends it with that status.
PWSStatus free_private_data(PWSObject *object) {
    PWSPrivateData *data = object->privateData;
    if (!data) return 0;
    for (int32_t i = 0; i < data->count; ++i) {
        PWSObject *value = data->values[i];
        if (!value) continue;
        PWSStatus s = PWSObject_DeleteObject(value);
        if (s != 0) return PWS_PASSED_UP(PWS_FN_PWSObject_DeleteObject, s);
        data->values[i] = nullptr;
    }
    for (int32_t i = 0; i < data->count; ++i) cp_free(data->names[i]);
    cp_free(data->names);
    cp_free(data->values);
    cp_free(data->proxies);
    if (data->earlyListeners) TULDestroyList(data->earlyListeners, 0);
    if (data->lateListeners) TULDestroyList(data->lateListeners, 0);
    cp_free(data);
    object->privateData = nullptr;
    return 0;
}

// An object's memory goes back where it came from: its arena, or the heap.
void free_memory(PWSObject *object) {
    if (object->flags & kPWSFlagArena)
        cp_arena_free(reinterpret_cast<CPArena *>(object->flags & ~kPWSFlagBits), object);
    else
        cp_free(object);
}

PWSStatus register_class_listener(const char *name, uint32_t version, PWSListenerProc procedure, int32_t orderKey,
                                  Walk which, uint32_t id) {
    if (!name || !procedure) return PWS_BAD_ARGS(id);
    PWSHeldClass held;
    PWSStatus s = held.find(name, version, id);
    if (s != 0) return s;
    s = PWSListenerList_Add(which == Walk::Startup ? held->startupListeners : held->deleteListeners, procedure,
                            orderKey, id);
    if (s == 0) PWSClass_NoteChange();  // allocations and deletions must now run it
    return s;
}

}  // namespace

PWSObject *PWSObject_AllocateObject(const char *className, uint32_t version, int16_t vepvMode, int32_t extraSize) {
    return PWSObject_AllocateObjectIn(nullptr, className, version, vepvMode, extraSize);
}

PWSObject *PWSObject_AllocateObjectIn(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode,
                                      int32_t extraSize) {
    if (!className || !version || (vepvMode != PWS_VEPV_SHARED && vepvMode != PWS_VEPV_PRIVATE) || extraSize < 0) {
        PWS_BAD_ARGS(PWS_FN_PWSObject_AllocateObject);
        return nullptr;
    }
    if (arena) {
        bool known = false;
        PWSObject *object = PWSObject_AllocateKnown(arena, className, version, vepvMode, extraSize, &known);
        if (known) return object;
    }
    // Read before the lookup: a change after it leaves what is remembered behind.
    const uint64_t changes = arena ? PWSObject_ClassChangeCount() : 0;
    PWSClassChain chain;
    const PWSClassChain *found = nullptr;
    if (PWSClass_FindChain(className, version, PWS_FN_PWSObject_AllocateObject, &chain, &found) != 0) return nullptr;
    PWSClassRecord *const record = found->record;
    const bool startupListeners = found->startupListeners;
    size_t levels = static_cast<size_t>(record->tables->levelCount);
    size_t size = sizeof(PWSObject) + levels * sizeof(uintptr_t) + static_cast<size_t>(extraSize);
    const bool inArena = arena && size <= CP_ARENA_LARGEST;
    auto *object = static_cast<PWSObject *>(inArena ? cp_arena_alloc(arena, size) : cp_malloc(size));
    if (!object) {
        PWS_NO_MEMORY(PWS_FN_PWSObject_AllocateObject);
        return nullptr;
    }
    if (inArena) {
        // The record comes zero-filled; its flags word names the arena it goes back to.
        assert((reinterpret_cast<uintptr_t>(arena) & kPWSFlagBits) == 0);
        object->flags = reinterpret_cast<uintptr_t>(arena) | kPWSFlagArena;
        PWSObject_RememberKnown(arena, className, version, vepvMode, extraSize, changes, *found, size);
    } else {
        std::memset(object, 0, size);
    }
    // The shared vector needs no call: only a private copy can fail.
    PWSStatus s = 0;
    if (vepvMode == PWS_VEPV_SHARED)
        object->vepv = record->tables;
    else
        s = PWSObject_InitializeVEPV(object, record, vepvMode);
    if (s != 0) {
        free_memory(object);
        PWS_PASSED_UP(PWS_FN_PWSObject_AllocateObject, s);
        return nullptr;
    }
    // Start-up listeners, most-derived class first; a failure deletes the object.
    if (startupListeners &&
        run_chain(chain, className, version, object, Walk::Startup, PWS_FN_PWSObject_AllocateObject) != 0) {
        PWSObject_DeleteObject(object);
        return nullptr;
    }
    return object;
}

PWSStatus PWSObject_DeleteObject(PWSObject *object) {
    if (!object) return PWS_BAD_ARGS(PWS_FN_PWSObject_DeleteObject);
    PWSPrivateData *data = object->privateData;
    PWSStatus s = 0;
    if (data && (s = PWSListenerList_Run(data->earlyListeners, object, PWS_FN_PWSObject_DeleteObject)) != 0) return s;
    // The class is named by the vector and versioned by its last table.
    const VEPV *vepv = object->vepv;
    const VEPV *shared = nullptr;
    if (vepv && vepv->className && vepv->levelCount > 0 && vepv->tables[vepv->levelCount - 1]) {
        const uint32_t version = vepv->tables[vepv->levelCount - 1]->version;
        PWSClassChain chain;
        const PWSClassChain *found = nullptr;
        s = PWSClass_FindChainOfVector(vepv, PWS_FN_PWSObject_DeleteObject, &chain, &found);
        if (s != 0) return s;
        if (!found->deleteListeners) {
            shared = found->record->tables;
        } else {
            if (chain.depth <= 0) {
                s = walk_classes(vepv->className, version, object, Walk::Delete, PWS_FN_PWSObject_DeleteObject, &shared);
                if (s != 0) return s;
            } else {
                s = run_chain(chain, vepv->className, version, object, Walk::Delete, PWS_FN_PWSObject_DeleteObject);
                if (s != 0) return s;
                shared = chain.record->tables;
            }
        }
    }
    data = object->privateData;
    if (data && (s = PWSListenerList_Run(data->lateListeners, object, PWS_FN_PWSObject_DeleteObject)) != 0) return s;
    if ((s = free_private_data(object)) != 0) return s;
    // Without its class the vector cannot be told from the shared one: keep it.  Nor is
    // a vector freed that is the shared one of another class of the name (the class
    // found by the name and the table's version is not always the object's own): the
    // registry owns it, and the class's next objects use it.
    if (shared && object->vepv != shared && !PWSClass_OwnsVector(object->vepv))
        PWSClass_FreePrivateVEPV(object->vepv, shared);
    free_memory(object);
    return 0;
}

PWSStatus PWSObject_CreatePrivateData(PWSObject *object, PWSPrivateData **data) {
    if (!object || !data) return PWS_BAD_ARGS(PWS_FN_PWSObject_CreatePrivateData);
    auto *made = static_cast<PWSPrivateData *>(cp_malloc(sizeof(PWSPrivateData)));
    if (!made) return PWS_NO_MEMORY(PWS_FN_PWSObject_CreatePrivateData);
    std::memset(made, 0, sizeof *made);
    object->privateData = made;
    *data = made;
    return 0;
}

PWSStatus PWSObject_GetProperty(PWSObject *object, const char *name, PWSObject **value) {
    if (!object || !name || !value) return PWS_BAD_ARGS(PWS_FN_PWSObject_GetProperty);
    *value = nullptr;
    PWSPrivateData *data = object->privateData;
    if (!data) return 150;
    NamedValues nv{data->names, data->values, data->count};
    return get_named(&nv, name, value);
}

PWSStatus PWSObject_SetProperty(PWSObject *object, const char *name, PWSObject *value) {
    if (!object || !name) return PWS_BAD_ARGS(PWS_FN_PWSObject_SetProperty);
    PWSPrivateData *data = private_data(object, PWS_FN_PWSObject_SetProperty);
    if (!data) return -1;
    return set_named(NamedValues{data->names, data->values, data->count}, name, value, PWS_FN_PWSObject_SetProperty);
}

PWSStatus PWSObject_GetStaticProperty(PWSObject *object, const char *name, PWSObject **value) {
    if (!object || !name || !value) return PWS_BAD_ARGS(PWS_FN_PWSObject_GetStaticProperty);
    *value = nullptr;
    const VEPV *vepv = object->vepv;
    EPV *table = vepv && vepv->levelCount > 0 ? vepv->tables[0] : nullptr;
    PWSStaticProperties *props = table ? table->staticProperties : nullptr;
    if (!props) return 150;
    NamedValues nv{props->names, props->values, props->count};
    return get_named(&nv, name, value);
}

PWSStatus PWSObject_SetStaticProperty(PWSObject *object, const char *name, PWSObject *value) {
    if (!object || !name) return PWS_BAD_ARGS(PWS_FN_PWSObject_SetStaticProperty);
    VEPV *vepv = object->vepv;
    EPV *table = vepv && vepv->levelCount > 0 ? vepv->tables[0] : nullptr;
    if (!table) return PWS_BAD_ARGS(PWS_FN_PWSObject_SetStaticProperty);
    if (!table->staticProperties) {
        auto *props = static_cast<PWSStaticProperties *>(cp_malloc(sizeof(PWSStaticProperties)));
        if (!props) return PWS_NO_MEMORY(PWS_FN_PWSObject_SetStaticProperty);
        std::memset(props, 0, sizeof *props);
        table->staticProperties = props;
    }
    PWSStaticProperties *props = table->staticProperties;
    return set_named(NamedValues{props->names, props->values, props->count}, name, value, PWS_FN_PWSObject_SetStaticProperty);
}

PWSStatus PWSObject_GetProxy(PWSObject *object, int32_t number, void **proxy) {
    if (!object || number < 1 || !proxy) return PWS_BAD_ARGS(PWS_FN_PWSObject_GetProxy);
    PWSPrivateData *data = object->privateData;
    *proxy = data && number <= data->proxyCount ? data->proxies[number - 1] : nullptr;
    return 0;
}

PWSStatus PWSObject_SetProxy(PWSObject *object, int32_t number, void *proxy) {
    if (!object || number < 1 || !proxy) return PWS_BAD_ARGS(PWS_FN_PWSObject_SetProxy);
    PWSPrivateData *data = private_data(object, PWS_FN_PWSObject_SetProxy);
    if (!data) return -1;
    if (data->proxyCount < number) {
        auto **grown = static_cast<void **>(cp_realloc(data->proxies, sizeof(void *) * number, 0));
        if (!grown) return PWS_NO_MEMORY(PWS_FN_PWSObject_SetProxy);
        for (int32_t i = data->proxyCount; i < number; ++i) grown[i] = nullptr;
        data->proxies = grown;
        data->proxyCount = number;
    }
    data->proxies[number - 1] = proxy;
    return 0;
}

PWSStatus PWSObject_Clone(PWSObject *object, PWSObject **clone) {
    if (!object || !clone) return PWS_BAD_ARGS(PWS_FN_PWSObject_Clone);
    *clone = nullptr;
    const VEPV *vepv = object->vepv;
    const EPV *table = vepv && vepv->levelCount > 0 ? vepv->tables[0] : nullptr;
    auto proc = table && table->slotCount > 0 ? reinterpret_cast<PWSStatus (*)(PWSObject *, PWSObject **)>(
                                                    table->procs[0])
                                              : nullptr;
    if (!proc) {
        return PWS_FAIL(PWS_FN_PWSObject_Clone, PWS_MSG_UNABLE_TO_CLONE);
    }
    PWSStatus s = proc(object, clone);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWSObject_Clone, s);
}

PWSStatus PWSObject_RegisterDeleteListener(PWSObject *object, PWSListenerProc procedure, int16_t when,
                                           int32_t orderKey) {
    if (!object || !procedure) return PWS_BAD_ARGS(PWS_FN_PWSObject_RegisterDeleteListener);
    PWSPrivateData *data = private_data(object, PWS_FN_PWSObject_RegisterDeleteListener);
    if (!data) return -1;
    TULList *&list = when == 0 ? data->earlyListeners : data->lateListeners;
    if (!list && !(list = PWSListenerList_Create(PWS_FN_PWSObject_RegisterDeleteListener))) return -1;
    return PWSListenerList_Add(list, procedure, orderKey, PWS_FN_PWSObject_RegisterDeleteListener);
}

PWSStatus PWSObject_RegisterClassStartupListener(const char *className, uint32_t version, PWSListenerProc procedure,
                                                 int32_t orderKey) {
    return register_class_listener(className, version, procedure, orderKey, Walk::Startup, PWS_FN_PWSObject_RegisterClassStartupListener);
}

PWSStatus PWSObject_RegisterClassDeleteListener(const char *className, uint32_t version, PWSListenerProc procedure,
                                                int32_t orderKey) {
    return register_class_listener(className, version, procedure, orderKey, Walk::Delete, PWS_FN_PWSObject_RegisterClassDeleteListener);
}

PWSObject *PWSClass_CreateStandard(PWSStatus (*registerClass)(void), const char *name, uint32_t functionId) {
    PWSStatus s = registerClass();
    if (s != 0) {
        PWS_PASSED_UP(functionId, s);
        return nullptr;
    }
    PWSObject *object = PWSObject_AllocateObject(name, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (!object) PWS_PASSED_UP(functionId, 0);
    return object;
}
