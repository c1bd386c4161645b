/*
 * pwx_registry.h - the interface registry's start-up and shut-down, its class
 * "com.zyr.pwx.PWX", the extension scan, and the procedure interface
 * "com.zyr.PWS_API".
 *
 * Modules reach the registry's operations through the stubs of pws_stubs.h
 * (PWXRegisterInterface, PWXLookupInterface ...); the functions here are what the
 * core's start-up and shut-down call, and the implementations behind the slots.
 */
#ifndef PWX_REGISTRY_H
#define PWX_REGISTRY_H

#include "pwx_object.h"

PWS_BEGIN_DECLS

/* Lookup qualities. */
#define PWX_MATCH_FULL 2
#define PWX_MATCH_PARTIAL 1
#define PWX_MATCH_NONE 3

/* Messages of the registry. */
#define PWX_MSG_BAD_REF PWS_MSG_BAD_REF             /* not a reference the registry gave */
#define PWX_MSG_NULL_CRITERIA PWS_MSG_NULL_CRITERIA /* a lookup without criteria */

/* Register the standard classes, make the registry object and register it with itself
 * as "com.zyr.pwx.PWX"; 0 at once when it exists. */
PWS_API PWSStatus PWXInitialize(void);
/* Delete every registered object (first registered first; the PWS_API object and the
 * registry last), the tables and the class registry; the registry handle is cleared. */
PWS_API PWSStatus PWXShutdown(void);
/* A new registry object, registering the class on first use; NULL after a report. */
PWS_API PWSObject *PWS_PWX_CreateObject(void);

/* Run the built-in extensions, scan <system dir>/pws/system/41, send event 24003, then
 * scan <system dir>/pws/extensions. */
PWS_API PWSStatus PWXInitializeAutoExtensions(void);
/* Start the extensions built into the core; the first failure is answered. */
PWS_API PWSStatus PWXInitializeHardWiredExtensions(void);
/* The folder the system folders hang off: PAGEWISE_SYSTEM_DIR, else the folder holding
 * the core library.  A cp_malloc copy, or NULL after a report. */
PWS_API char *PWXGetSystemDirectory(void);

/* Register "com.zyr.PWS_API" once per class registry. */
PWS_API PWSStatus PWS_PWS_API_RegisterClass(void);
/* A new procedure-interface object, registering the class first; NULL after a report. */
PWS_API PWSObject *PWS_PWS_API_CreateObject(void);
/* *out := the address of the core function numbered number, 0; -1 (not reported, *out
 * NULL) for an unknown number; 107 reported for a NULL object or out. */
PWS_API PWSStatus PWS_PWS_API_PWSCoreGetProcedure(PWSObject *object, uint32_t number, void **out);

/* The process's registry object, as the global stubs and GIGetPWX find it; NULL before
 * start-up and after shut-down. */
PWS_API PWSObject *PWSGetGlobalPWX(void);

/* The registry's change count: it moves after every registration, deregistration,
 * change of what a lookup reads, start-up and shut-down, and never stands at 0. */
PWS_API uint64_t PWXGetRegistryChanges(void);
/* When lookup is the registry's own lookup procedure and the registry answers name at
 * version without calling anyone (no criteria, no listener asked): *object := that
 * answer, and the change count under which it holds is answered.  Otherwise (nothing
 * found, or an answer that may change without the count) 0, *object NULL. */
PWS_API uint64_t PWXRecallLookup(PWSProc lookup, const char *name, uint32_t version, PWSObject **object);

PWS_END_DECLS

#endif
