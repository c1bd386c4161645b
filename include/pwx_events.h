/*
 * pwx_events.h - events and listeners of interface objects, and the list-deleting
 * listener of typed values.
 *
 * Every interface object derived from "com.zyr.GenericInterface" keeps listener
 * objects per event type; GINotifyListeners calls those of the event's type, then
 * those of type 0, highest priority first, and stops at the first that fails.
 * The typed values themselves ("com.zyr.PWSUserData") are reached through their
 * stubs (PWUDGetType ... PWUDSetRaw, pws_stubs.h).
 */
#ifndef PWX_EVENTS_H
#define PWX_EVENTS_H

#include "pwx_object.h"

PWS_BEGIN_DECLS

/* Event types sent by the core. */
#define PWX_EVENT_SCAN_DONE 24000
#define PWX_EVENT_SYSTEM_EXTENSIONS_LOADED 24003
#define PWX_EVENT_STARTED 24004
/* The Java support: an engine was made (data: the engine), an engine bound its classes. */
#define PWX_EVENT_JAVA_ENGINE_MADE 24005
#define PWX_EVENT_JAVA_CLASSES_BOUND 24006

/* Kinds of a "com.zyr.PWSUserData" value. */
#define PWUD_KIND_NONE 0
#define PWUD_KIND_STRING 1
#define PWUD_KIND_SHORT 2
#define PWUD_KIND_UNSIGNED_SHORT 3
#define PWUD_KIND_LONG 4
#define PWUD_KIND_UNSIGNED_LONG 5
#define PWUD_KIND_BOOLEAN 6
#define PWUD_KIND_INTERFACE 7
#define PWUD_KIND_RAW 8

/* Object delete listener for a value whose raw value is a keyed list: destroys the
 * list.  627 when the value is not of the raw kind. */
PWS_API PWSStatus PWUDDeleteList(PWSObject *value);

/* *registry := the process's registry object. */
PWS_API PWSStatus PWS_GenericInterface_GIGetPWX(PWSObject *object, PWSObject **registry);
/* Register listener (owned by object from now on) for events of type (0: every
 * type) at priority; registering it again for the type moves it to the new priority. */
PWS_API PWSStatus PWS_GenericInterface_GIRegisterListener(PWSObject *object, PWSObject *listener, uint32_t type,
                                                          int32_t priority);
/* Remove listener from type and delete it; 0 when it was not registered. */
PWS_API PWSStatus PWS_GenericInterface_GIDeregisterListener(PWSObject *object, PWSObject *listener, uint32_t type);
/* Call the listeners of the event's type, then of type 0; the first failure stops
 * the notification and is answered. */
PWS_API PWSStatus PWS_GenericInterface_GINotifyListeners(PWSObject *object, PWSObject *event);

/* A new event with source, data (neither owned) and type; NULL after a report.
 * The sender deletes it after the notification. */
PWS_API PWSObject *PWSCreateEvent(PWSObject *source, PWSObject *data, uint32_t type);
/* Notify the source's listeners of an event of type whose data is a typed value
 * holding value (an object, a raw pointer, or a copy of text); nothing passed in
 * is freed. */
PWS_API PWSStatus PWSNotifyListenersOfObject(PWSObject *source, PWSObject *value, uint32_t type);
PWS_API PWSStatus PWSNotifyListenersOfRaw(PWSObject *source, uintptr_t value, uint32_t type);
PWS_API PWSStatus PWSNotifyListenersOfString(PWSObject *source, const char *text, uint32_t type);

PWS_END_DECLS

#endif
