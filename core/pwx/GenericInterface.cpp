/*
 * GenericInterface.cpp - "com.zyr.GenericInterface", the base of every service
 * interface: reach the registry, and register, deregister and notify event
 * listeners.
 *
 * An object's listeners live in its property "GIListenerList": a typed value
 * holding (raw) a keyed list by event type + 1 whose values are keyed lists of
 * listener entries by listener address, highest priority first; a listener that
 * joins existing ones of equal priority goes right after the first of them.
 * Deleting the object deletes the property, which destroys the lists and deletes
 * every listener object registered with it.
 */
#include <cerrno>

#include "cp_mem.h"
#include "pws_class.h"
#include "pwx/pws_global_pwx.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pws_report.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {


const char kProperty[] = "GIListenerList";

struct ListenerEntry {
    PWSObject *listener;
    int32_t priority;
};

// Type list order: highest priority first.
int32_t by_priority(TULList *, const char *, uintptr_t, void *v1, const char *, uintptr_t, void *v2) {
    int32_t a = static_cast<ListenerEntry *>(v1)->priority;
    int32_t b = static_cast<ListenerEntry *>(v2)->priority;
    return (b > a) - (b < a);
}

void free_listener_entry(TULList *, const char *, uintptr_t, void *value) {
    auto *entry = static_cast<ListenerEntry *>(value);
    if (entry->listener) PWSObject_DeleteObject(entry->listener);
    cp_free(entry);
}

void destroy_type_list(TULList *, const char *, uintptr_t, void *value) {
    PWSStatus s = TULDestroyList(static_cast<TULList *>(value), 0);
    if (s != 0) PWS_PASSED_UP(PWS_FN__GIDestroyList, s);
}

// The object's type table; NULL with status 0 when it has none.
PWSStatus type_table(PWSObject *object, TULList **table, uint32_t id) {
    *table = nullptr;
    PWSObject *value = nullptr;
    PWSStatus s = PWSObject_GetProperty(object, kProperty, &value);
    if (s == 150 || (s == 0 && !value)) return 0;
    if (s != 0) return PWS_PASSED_UP(id, s);
    uintptr_t raw = 0;
    if (PWUDGetRaw(value, &raw) != 0) return PWS_PASSED_UP(id, -1);
    *table = reinterpret_cast<TULList *>(raw);
    return 0;
}

// The type table, made and stored as the object's property on first use.
PWSStatus make_type_table(PWSObject *object, TULList **table) {
    PWSStatus s = type_table(object, table, PWS_FN_PWS_GenericInterface_GIRegisterListener);
    if (s != 0 || *table) return s;
    PWSObject *value = PWSUserData_New(PWS_FN_PWS_GenericInterface_GIRegisterListener);
    if (!value) return -1;
    TULList *made = TULCreateHash(0, destroy_type_list, TULPointerKeyHash);
    if (!made) {
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, -1);
    }
    if ((s = PWUDSetRaw(value, reinterpret_cast<uintptr_t>(made))) != 0) {
        TULDestroyList(made, 0);
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, s);
    }
    // From here on deleting the value destroys the table.
    if ((s = PWSObject_RegisterDeleteListener(value, PWUDDeleteList, 0, 0)) != 0) {
        TULDestroyList(made, 0);
        PWUDSetRaw(value, 0);
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, s);
    }
    if ((s = PWSObject_SetProperty(object, kProperty, value)) != 0) {
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, s);
    }
    *table = made;
    return 0;
}

PWSStatus make_type_list(TULList *table, uint32_t type, TULList **list, TULEntry **entry) {
    void *value = nullptr;
    PWSStatus s = TULGetByKey(table, 0, nullptr, static_cast<uintptr_t>(type) + 1, &value, entry);
    if (s == 0) {
        *list = static_cast<TULList *>(value);
        return 0;
    }
    if (s != 150) return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, s);
    TULList *made = TULCreateHash(0, free_listener_entry, TULPointerKeyHash);
    if (!made) return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, -1);
    s = TULSetCompareFunction(made, 0, by_priority);
    if (s == 0) s = TULSetOption(made, 0, "autosort", 1);
    if (s == 0) s = TULSetByKey(table, 0, nullptr, static_cast<uintptr_t>(type) + 1, made, entry);
    if (s != 0) {
        TULDestroyList(made, 0);
        return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, s);
    }
    *list = made;
    return 0;
}

// Calls the listeners of one type list in order; the first failure ends the walk.
PWSStatus notify_list(TULList *list, PWSObject *event) {
    PWSStatus s = PWSList_Walk(list, [event](void *value) {
        PWSObject *listener = static_cast<ListenerEntry *>(value)->listener;
        return listener ? PWXHandleEvent(listener, event) : PWSStatus{0};
    });
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN__GINotifyListeners, s);
}

PWSStatus notify_type(TULList *table, uint32_t type, PWSObject *event) {
    void *value = nullptr;
    TULEntry *entry = nullptr;
    PWSStatus s = TULGetByKey(table, 0, nullptr, static_cast<uintptr_t>(type) + 1, &value, &entry);
    if (s == 150) return 0;
    if (s != 0) return PWS_PASSED_UP(PWS_FN__GINotifyListeners, s);
    // The type's entry stays held for the whole walk: registrations of that type by
    // other threads wait for the notification to end.
    s = notify_list(static_cast<TULList *>(value), event);
    TULReleaseEntryLock(table, 0, &entry);
    return s;
}

PWSClassOnce g_genericOnce;
PWSClassOnce g_extensionOnce;

}  // namespace

// The extension object's start-up until a module's entry point is bound into it.
PWS_EXTERN_C PWSStatus PWS_Extension_ExtensionInit(PWSObject *object, PWSObject *) {
    return object ? PWS_UNIMPLEMENTED(PWS_FN_PWS_Extension_ExtensionInit) : PWS_BAD_ARGS(PWS_FN_PWS_Extension_ExtensionInit);
}

PWSStatus PWS_GenericInterface_GIGetPWX(PWSObject *object, PWSObject **registry) {
    if (!object || !registry) return PWS_BAD_ARGS(PWS_FN_PWS_GenericInterface_GIGetPWX);
    *registry = PWSGetGlobalPWX();
    return 0;
}

PWSStatus PWS_GenericInterface_GIRegisterListener(PWSObject *object, PWSObject *listener, uint32_t type,
                                                  int32_t priority) {
    if (!object) return PWS_BAD_ARGS(PWS_FN_PWS_GenericInterface_GIRegisterListener);
    TULList *table = nullptr;
    PWSStatus s = make_type_table(object, &table);
    if (s != 0) return s;
    TULList *list = nullptr;
    TULEntry *typeEntry = nullptr;
    if ((s = make_type_list(table, type, &list, &typeEntry)) != 0) return s;

    // One entry per listener and type: a second registration moves it to its new priority.
    const uintptr_t key = reinterpret_cast<uintptr_t>(listener);
    void *value = nullptr;
    TULEntry *held = nullptr;
    s = TULGetByKey(list, 0, nullptr, key, &value, &held);
    if (s == 0) {
        static_cast<ListenerEntry *>(value)->priority = priority;
        TULReleaseEntryLock(list, 0, &held);
        s = TULSetByKey(list, 0, nullptr, key, value, nullptr);  // places it again
    } else if (s == 150) {
        auto *entry = static_cast<ListenerEntry *>(cp_malloc(sizeof(ListenerEntry)));
        if (!entry) {
            TULReleaseEntryLock(table, 0, &typeEntry);
            return PWS_NO_MEMORY(PWS_FN_PWS_GenericInterface_GIRegisterListener);
        }
        *entry = ListenerEntry{listener, priority};
        s = TULSetByKey(list, 0, nullptr, key, entry, nullptr);
        if (s != 0) cp_free(entry);
    }
    TULReleaseEntryLock(table, 0, &typeEntry);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIRegisterListener, s);
}

PWSStatus PWS_GenericInterface_GIDeregisterListener(PWSObject *object, PWSObject *listener, uint32_t type) {
    if (!object) return PWS_BAD_ARGS(PWS_FN_PWS_GenericInterface_GIDeregisterListener);
    TULList *table = nullptr;
    PWSStatus s = type_table(object, &table, PWS_FN_PWS_GenericInterface_GIDeregisterListener);
    if (s != 0 || !table) return s;
    void *value = nullptr;
    TULEntry *typeEntry = nullptr;
    s = TULGetByKey(table, 0, nullptr, static_cast<uintptr_t>(type) + 1, &value, &typeEntry);
    if (s == 150) return 0;
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIDeregisterListener, s);
    s = TULDestroyByKey(static_cast<TULList *>(value), 0, nullptr, reinterpret_cast<uintptr_t>(listener));
    TULReleaseEntryLock(table, 0, &typeEntry);
    return s == 0 || s == 150 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GIDeregisterListener, s);
}

PWSStatus PWS_GenericInterface_GINotifyListeners(PWSObject *object, PWSObject *event) {
    if (!object || !event) return PWS_BAD_ARGS(PWS_FN_PWS_GenericInterface_GINotifyListeners);
    uint32_t type = 0;
    if (PWXGetEventType(event, &type) != 0) return PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GINotifyListeners, -1);
    PWSStatus s = _GINotifyListeners(object, event, type);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_GenericInterface_GINotifyListeners, s);
}

PWSStatus _GINotifyListeners(PWSObject *object, PWSObject *event, uint32_t type) {
    if (!object || !event) return PWS_BAD_ARGS(PWS_FN__GINotifyListeners);
    TULList *table = nullptr;
    PWSStatus s = type_table(object, &table, PWS_FN__GINotifyListeners);
    if (s != 0 || !table) return s;
    if ((s = notify_type(table, type, event)) != 0) return s;
    return type != 0 ? notify_type(table, 0, event) : 0;
}

PWSStatus PWS_GenericInterface_RegisterClass(void) {
    return PWSClass_RegisterStandard(g_genericOnce, PWS_IFACE_GenericInterface, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_IFACE_PWSObject, 1,
                                     {PWS_SLOTS_GenericInterface},
                                     PWS_FN_PWS_GenericInterface_RegisterClass, nullptr);
}

PWSStatus PWS_Extension_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_Extension_RegisterClass, s);
    return PWSClass_RegisterStandard(g_extensionOnce, PWS_IFACE_Extension, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_IFACE_GenericInterface, 2, {PWS_SLOTS_Extension}, 743, nullptr);
}
