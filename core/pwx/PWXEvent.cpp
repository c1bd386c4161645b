/*
 * PWXEvent.cpp - the event object "com.zyr.pwx.PWXEvent" and the functions that
 * make events and deliver them to an object's listeners.
 *
 * An event keeps its source, its data and its type in the instance words of
 * levels 0, 1 and 2; it owns neither source nor data, and its sender deletes it
 * after the notification.  The notify functions wrap the value they are given in
 * a typed value, deliver it, and delete that wrapper again: an object or raw
 * pointer passed in is never freed, a text is delivered as a copy.
 */
#include <type_traits>

#include "pws_class.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pws_report.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {


const char kClass[] = PWS_IFACE_PWXEvent;

template <class T>
PWSStatus get_word(PWSObject *event, T *out, int level, uint32_t id) {
    if (!event || !out) return PWS_BAD_ARGS(id);
    if constexpr (std::is_pointer_v<T>)
        *out = reinterpret_cast<T>(event->instance[level]);
    else
        *out = static_cast<T>(event->instance[level]);
    return 0;
}

template <class T>
PWSStatus set_word(PWSObject *event, T value, int level, uint32_t id) {
    if (!event) return PWS_BAD_ARGS(id);
    if constexpr (std::is_pointer_v<T>)
        event->instance[level] = reinterpret_cast<uintptr_t>(value);
    else
        event->instance[level] = static_cast<uintptr_t>(value);
    return 0;
}

PWSClassOnce g_once;

}  // namespace

PWS_BEGIN_DECLS

PWSStatus PWS_PWXEvent_PWXGetEventSource(PWSObject *event, PWSObject **source) {
    return get_word(event, source, 0, PWS_FN_PWS_PWXEvent_PWXGetEventSource);
}
PWSStatus PWS_PWXEvent_PWXSetEventSource(PWSObject *event, PWSObject *source) {
    return set_word(event, source, 0, PWS_FN_PWS_PWXEvent_PWXSetEventSource);
}
PWSStatus PWS_PWXEvent_PWXGetEventData(PWSObject *event, PWSObject **data) {
    return get_word(event, data, 1, PWS_FN_PWS_PWXEvent_PWXGetEventData);
}
PWSStatus PWS_PWXEvent_PWXSetEventData(PWSObject *event, PWSObject *data) {
    return set_word(event, data, 1, PWS_FN_PWS_PWXEvent_PWXSetEventData);
}
PWSStatus PWS_PWXEvent_PWXGetEventType(PWSObject *event, uint32_t *type) {
    return get_word(event, type, 2, PWS_FN_PWS_PWXEvent_PWXGetEventType);
}
PWSStatus PWS_PWXEvent_PWXSetEventType(PWSObject *event, uint32_t type) {
    return set_word(event, type, 2, PWS_FN_PWS_PWXEvent_PWXSetEventType);
}

PWS_END_DECLS

PWSStatus PWS_PWXEvent_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWXEvent_RegisterClass, s);
    return PWSClass_RegisterStandard(
        g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_GenericInterface, 2,
        {PWS_SLOTS_PWXEvent},
        PWS_FN_PWS_PWXEvent_RegisterClass, nullptr);
}

PWSObject *PWS_PWXEvent_CreateObject(void) {
    return PWSClass_CreateStandard(PWS_PWXEvent_RegisterClass, kClass, PWS_FN_PWS_PWXEvent_CreateObject);
}

PWSObject *PWSCreateEvent(PWSObject *source, PWSObject *data, uint32_t type) {
    PWSObject *event = PWS_PWXEvent_CreateObject();
    if (!event) {
        PWS_PASSED_UP(PWS_FN_PWSCreateEvent, -1);
        return nullptr;
    }
    PWSStatus s = PWS_PWXEvent_PWXSetEventSource(event, source);
    if (s == 0) s = PWS_PWXEvent_PWXSetEventData(event, data);
    if (s == 0) s = PWS_PWXEvent_PWXSetEventType(event, type);
    if (s != 0) {
        PWS_PASSED_UP(PWS_FN_PWSCreateEvent, s);
        PWSObject_DeleteObject(event);
        return nullptr;
    }
    return event;
}

namespace {

// Wrap, deliver, unwrap: store fills the new typed value.
template <class Store>
PWSStatus notify(PWSObject *source, uint32_t type, uint32_t id, Store store) {
    if (!source) return PWS_BAD_ARGS(id);
    PWSObject *value = PWSUserData_New(id);
    if (!value) return -1;
    PWSStatus s = store(value);
    if (s != 0) {
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(id, s);
    }
    PWSObject *event = PWSCreateEvent(source, value, type);
    if (!event) {
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(id, -1);
    }
    PWSStatus result = GINotifyListeners(source, event);
    if (result != 0) PWS_PASSED_UP(id, result);
    s = PWSObject_DeleteObject(event);
    if (s != 0 && result == 0) result = PWS_PASSED_UP(id, s);
    // The wrapper goes too; its free-value flag is -1, so what it holds stays.
    s = PWSObject_DeleteObject(value);
    if (s != 0 && result == 0) result = PWS_PASSED_UP(id, s);
    return result;
}

}  // namespace

PWSStatus PWSNotifyListenersOfObject(PWSObject *source, PWSObject *value, uint32_t type) {
    return notify(source, type, PWS_FN_PWSNotifyListenersOfObject, [value](PWSObject *v) { return PWUDSetInterface(v, value); });
}

PWSStatus PWSNotifyListenersOfRaw(PWSObject *source, uintptr_t value, uint32_t type) {
    return notify(source, type, PWS_FN_PWSNotifyListenersOfRaw, [value](PWSObject *v) { return PWUDSetRaw(v, value); });
}

PWSStatus PWSNotifyListenersOfString(PWSObject *source, const char *text, uint32_t type) {
    return notify(source, type, PWS_FN_PWSNotifyListenersOfString, [text](PWSObject *v) { return PWUDSetString(v, text); });
}
