/*
 * PWXRegistryListeners.cpp - the registry's interface listeners (asked by every
 * lookup, for one name or for all) and its event listeners (called by event type in
 * ascending priority, then the listeners of type 0).
 *
 * Interface listeners are sequential lists in registration order; the registry does
 * not own them.  Event listeners live in the registry's property "PWXListenerList": a
 * typed value holding a keyed list by type + 1 whose values are lists of {listener,
 * priority} records by listener; the registry owns and deletes these listeners.
 */
#include <cerrno>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_class.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx/pwx_registry_private.h"
#include "tess_err.h"

namespace {


const char kProperty[] = "PWXListenerList";

struct ListenerRecord {
    PWSObject *listener;
    int32_t priority;
};

// Ascending priority; a newcomer goes right behind the first equal one.
int32_t by_priority(TULList *, const char *, uintptr_t, void *v1, const char *, uintptr_t, void *v2) {
    int32_t a = static_cast<ListenerRecord *>(v1)->priority;
    int32_t b = static_cast<ListenerRecord *>(v2)->priority;
    return (a > b) - (a < b);
}

void free_listener(TULList *, const char *, uintptr_t, void *value) {
    auto *record = static_cast<ListenerRecord *>(value);
    if (record->listener) PWSObject_DeleteObject(record->listener);
    cp_free(record);
}

void destroy_type_list(TULList *, const char *, uintptr_t, void *value) {
    PWSStatus s = TULDestroyList(static_cast<TULList *>(value), 0);
    if (s != 0) PWS_PASSED_UP(PWS_FN__PWXDestroyList, s);
}

// The interface-listener list of name (NULL: the global list), with the name's entry
// held in *entry (and given in *named when wanted); status 150 when the name has no
// entry and create is false.
PWSStatus listener_list(const char *name, bool create, TULList **list, TULEntry **entry, uint32_t id,
                        PWXInterfaceEntry **named = nullptr) {
    *entry = nullptr;
    *list = nullptr;
    if (named) *named = nullptr;
    if (!name) {
        *list = PWXGlobalListenerList();
        return *list ? 0 : PWS_PASSED_UP(id, -1);
    }
    PWXInterfaceEntry *e = nullptr;
    PWSStatus s = PWXFindInterface(name, create, &e, entry, id);
    if (s == 0) *list = e->interfaceListeners;
    if (s == 0 && named) *named = e;
    return s;
}

// After a change of a name's listener list, its entry still held: the count the quick
// lookups read instead of the list.
void note_listeners(PWXInterfaceEntry *e) {
    int32_t size = 0;
    if (!e) {
        PWXNoteGlobalListeners();
        return;
    }
    // A list that cannot tell its size is counted as having listeners: lookups then
    // take the held way, which asks the list itself.
    e->listenerCount = TULGetSize(e->interfaceListeners, 0, &size) == 0 ? size : 1;
}

// The registry's event-type table, NULL (status 0) while it has none; made when create.
PWSStatus type_table(PWSObject *registry, bool create, TULList **table, uint32_t id) {
    *table = nullptr;
    PWSObject *value = nullptr;
    PWSStatus s = PWSObject_GetProperty(registry, kProperty, &value);
    if (s == 0 && value) {
        uintptr_t raw = 0;
        if ((s = PWUDGetRaw(value, &raw)) != 0) return PWS_PASSED_UP(id, s);
        *table = reinterpret_cast<TULList *>(raw);
        return 0;
    }
    if (s != 0 && s != TE_MSG_NO_ENTRY) return PWS_PASSED_UP(id, s);
    if (!create) return 0;
    if (!(value = PWSUserData_New(id))) return -1;
    TULList *made = TULCreateHash(0, destroy_type_list, TULPointerKeyHash);
    if (!made) {
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(id, -1), -1;
    }
    if ((s = PWUDSetRaw(value, reinterpret_cast<uintptr_t>(made))) != 0 ||
        (s = PWSObject_RegisterDeleteListener(value, PWUDDeleteList, 0, 0)) != 0) {
        TULDestroyList(made, 0);
        PWUDSetRaw(value, 0);
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(id, s);
    }
    if ((s = PWSObject_SetProperty(registry, kProperty, value)) != 0) {
        PWSObject_DeleteObject(value);  // destroys the table with it
        return PWS_PASSED_UP(id, s);
    }
    *table = made;
    return 0;
}

PWSStatus type_list(TULList *table, uint32_t type, TULList **list, TULEntry **entry) {
    void *value = nullptr;
    const uintptr_t key = static_cast<uintptr_t>(type) + 1;
    PWSStatus s = TULGetByKey(table, 0, nullptr, key, &value, entry);
    if (s == 0) {
        *list = static_cast<TULList *>(value);
        return 0;
    }
    if (s != TE_MSG_NO_ENTRY) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterListener, s);
    TULList *made = TULCreateHash(0, free_listener, TULPointerKeyHash);
    if (!made) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterListener, -1);
    s = TULSetCompareFunction(made, 0, by_priority);
    if (s == 0) s = TULSetOption(made, 0, "autosort", 1);
    if (s == 0) s = TULSetByKey(table, 0, nullptr, key, made, entry);
    if (s != 0) {
        TULDestroyList(made, 0);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterListener, s);
    }
    *list = made;
    return 0;
}

// Deliver to the listeners of one type, its entry held for the walk.
PWSStatus notify_type(TULList *table, uint32_t type, PWSObject *event) {
    void *value = nullptr;
    TULEntry *typeEntry = nullptr;
    PWSStatus s = TULGetByKey(table, 0, nullptr, static_cast<uintptr_t>(type) + 1, &value, &typeEntry);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return PWS_PASSED_UP(PWS_FN__PWXNotifyListeners, s);
    s = PWSList_Walk(static_cast<TULList *>(value), [event](void *record) {
        PWSObject *listener = static_cast<ListenerRecord *>(record)->listener;
        return listener ? PWXHandleEvent(listener, event) : PWSStatus{0};
    });
    TULReleaseEntryLock(table, 0, &typeEntry);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN__PWXNotifyListeners, s);
}

}  // namespace

// ---- interface listeners ----

PWSStatus PWS_PWX_PWXRegisterInterfaceListener(PWSObject *registry, const char *name, int32_t reserved,
                                               PWSObject *listener) {
    (void)reserved;
    if (!registry || !listener) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXRegisterInterfaceListener);
    TULList *list = nullptr;
    TULEntry *nameEntry = nullptr;
    PWXInterfaceEntry *e = nullptr;
    PWSStatus s = listener_list(name, true, &list, &nameEntry, PWS_FN_PWS_PWX_PWXRegisterInterfaceListener, &e);
    if (s != 0) return s;
    s = TULAppend(list, 0, listener, nullptr);
    note_listeners(e);
    TULReleaseEntryLock(PWXInterfaceTable(), 0, &nameEntry);
    PWXNoteRegistryChange();
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterInterfaceListener, s);
}

PWSStatus PWS_PWX_PWXDeregisterInterfaceListener(PWSObject *registry, const char *name, PWSObject *listener) {
    (void)registry;
    if (!listener) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXDeregisterInterfaceListener);
    TULList *list = nullptr;
    TULEntry *nameEntry = nullptr;
    PWXInterfaceEntry *e = nullptr;
    PWSStatus s = listener_list(name, false, &list, &nameEntry, PWS_FN_PWS_PWX_PWXDeregisterInterfaceListener, &e);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    if ((s = TULLockOrder(list, 0)) == 0) {
        // Only the first occurrence goes; a listener registered twice stays once.
        int32_t size = 0;
        TULGetSize(list, 0, &size);
        for (int32_t i = 0; i < size; ++i) {
            void *value = nullptr;
            TULEntry *held = nullptr;
            if (TULGet(list, 0, i, &value, &held) != 0) continue;
            TULReleaseEntryLock(list, 0, &held);
            if (value == listener) {
                s = TULDestroy(list, 0, i);
                break;
            }
        }
        TULUnlockOrder(list, 0);
    }
    note_listeners(e);
    TULReleaseEntryLock(PWXInterfaceTable(), 0, &nameEntry);
    PWXNoteRegistryChange();
    return s == 0 || s == TE_MSG_NO_ENTRY ? 0 : PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXDeregisterInterfaceListener, s);
}

PWSStatus PWS_PWX_PWXGetInterfaceListeners(PWSObject *registry, const char *name, PWSObject ***listeners,
                                           int32_t *count) {
    if (!registry || !listeners || !count) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXGetInterfaceListeners);
    *listeners = nullptr;
    *count = 0;
    TULList *list = nullptr;
    TULEntry *nameEntry = nullptr;
    PWSStatus s = listener_list(name, false, &list, &nameEntry, PWS_FN_PWS_PWX_PWXGetInterfaceListeners);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    PWSObject **out = nullptr;
    int32_t n = 0;
    if ((s = TULLockList(list, 0)) == 0) {
        int32_t size = 0;
        TULGetSize(list, 0, &size);
        if (size > 0 && !(out = static_cast<PWSObject **>(cp_malloc(sizeof(PWSObject *) * static_cast<size_t>(size)))))
            s = PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXGetInterfaceListeners);
        for (int32_t i = 0; s == 0 && n < size; ++i) {
            void *value = nullptr;
            TULEntry *held = nullptr;
            PWSStatus g = TULGet(list, 0, i, &value, &held);
            if (g == TE_MSG_NO_ENTRY) break;
            if (g != 0) {
                s = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceListeners, g);
                break;
            }
            out[n++] = static_cast<PWSObject *>(value);
            TULReleaseEntryLock(list, 0, &held);
        }
        TULUnlockList(list, 0);
    } else {
        s = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceListeners, s);
    }
    TULReleaseEntryLock(PWXInterfaceTable(), 0, &nameEntry);
    if (s != 0) {
        cp_free(out);
        return s;
    }
    *listeners = out;
    *count = n;
    return 0;
}

// ---- event listeners ----

PWSStatus PWS_PWX_PWXRegisterListener(PWSObject *registry, PWSObject *listener, uint32_t type, int32_t priority) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXRegisterListener);
    TULList *table = nullptr;
    PWSStatus s = type_table(registry, true, &table, PWS_FN_PWS_PWX_PWXRegisterListener);
    if (s != 0) return s;
    TULList *list = nullptr;
    TULEntry *typeEntry = nullptr;
    if ((s = type_list(table, type, &list, &typeEntry)) != 0) return s;
    auto *record = static_cast<ListenerRecord *>(cp_malloc(sizeof(ListenerRecord)));
    if (!record) {
        TULReleaseEntryLock(table, 0, &typeEntry);
        return PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXRegisterListener);
    }
    *record = ListenerRecord{listener, priority};
    // A listener registered again keeps one entry, which carries the new record.
    const auto key = reinterpret_cast<uintptr_t>(listener);
    void *old = nullptr;
    TULEntry *held = nullptr;
    s = TULGetByKey(list, 0, nullptr, key, &old, &held);
    TULReleaseEntryLock(list, 0, &held);
    if (s == 0 || s == TE_MSG_NO_ENTRY) s = TULSetByKey(list, 0, nullptr, key, record, nullptr);
    TULReleaseEntryLock(table, 0, &typeEntry);
    PWXNoteRegistryChange();
    if (s != 0) {
        cp_free(record);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterListener, s);
    }
    cp_free(old);  // the record replaced; its listener is the same object
    return 0;
}

PWSStatus PWS_PWX_PWXDeregisterListener(PWSObject *registry, PWSObject *listener, uint32_t type) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXDeregisterListener);
    TULList *table = nullptr;
    PWSStatus s = type_table(registry, false, &table, PWS_FN_PWS_PWX_PWXDeregisterListener);
    if (s != 0 || !table) return s;
    void *value = nullptr;
    TULEntry *typeEntry = nullptr;
    s = TULGetByKey(table, 0, nullptr, static_cast<uintptr_t>(type) + 1, &value, &typeEntry);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXDeregisterListener, s);
    s = TULDestroyByKey(static_cast<TULList *>(value), 0, nullptr, reinterpret_cast<uintptr_t>(listener));
    TULReleaseEntryLock(table, 0, &typeEntry);
    PWXNoteRegistryChange();
    return s == 0 || s == TE_MSG_NO_ENTRY ? 0 : PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXDeregisterListener, s);
}

PWSStatus PWS_PWX_PWXNotifyListeners(PWSObject *registry, PWSObject *event) {
    if (!registry || !event) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXNotifyListeners);
    uint32_t type = 0;
    PWSStatus s = PWXGetEventType(event, &type);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXNotifyListeners, s);
    s = _PWXNotifyListeners(registry, event, type);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXNotifyListeners, s);
}

PWSStatus _PWXNotifyListeners(PWSObject *registry, PWSObject *event, uint32_t type) {
    if (!registry || !event) return PWS_BAD_ARGS(PWS_FN__PWXNotifyListeners);
    TULList *table = nullptr;
    PWSStatus s = type_table(registry, false, &table, PWS_FN__PWXNotifyListeners);
    if (s != 0 || !table) return s;
    if ((s = notify_type(table, type, event)) != 0) return s;
    return type != 0 ? notify_type(table, 0, event) : 0;
}
