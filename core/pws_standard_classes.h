/*
 * pws_standard_classes.h - registration and creation of the core's small standard
 * classes.  Each registration function registers its class once per class
 * registry (the registry start-up calls them in its fixed order); each create
 * function registers first when needed, then allocates.
 */
#ifndef PWS_STANDARD_CLASSES_H
#define PWS_STANDARD_CLASSES_H

#include "pwx_object.h"
#include "tu_list.h"

PWS_BEGIN_DECLS

PWSStatus PWS_PWSUserData_RegisterClass(void);
PWSStatus PWS_GenericInterface_RegisterClass(void);
PWSStatus PWS_Extension_RegisterClass(void);
PWSStatus PWS_PWXEvent_RegisterClass(void);
PWSStatus PWS_PWXListener_RegisterClass(void);
PWSStatus PWS_PWXInterfaceListener_RegisterClass(void);
PWSStatus PWS_PWXCriteriaMatchingHandler_RegisterClass(void);
PWSStatus PWS_PWXPropertyFreeHandler_RegisterClass(void);
PWSStatus PWS_PWXPropertyLock_RegisterClass(void);

/* A new event: shared vector, type 0, no source, no data. */
PWSObject *PWS_PWXEvent_CreateObject(void);
/* A new property lock holding nothing. */
PWSObject *PWS_PWXPropertyLock_CreateObject(void);
/* A new property lock holding entry of list (or of the list registered under listId). */
PWSObject *PWXPropertyLockCreateObjectWithLock(TULList *list, int32_t listId, TULEntry *entry);

/* Call the listeners of object registered for type, then those of type 0. */
PWSStatus _GINotifyListeners(PWSObject *object, PWSObject *event, uint32_t type);

/* A new typed value (shared vector), registering the class when needed. */
PWSObject *PWSUserData_New(uint32_t functionId);

PWS_END_DECLS

#endif
