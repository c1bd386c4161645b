/*
 * pwx_object.h - objects, classes and procedure tables.
 *
 * Every object of the system starts with a PWSObject header and belongs to a
 * class registered by name and version.  A class is a chain of levels rooted at
 * "com.zyr.PWSObject"; each level contributes one procedure table (EPV) and the
 * class's vector (VEPV) holds one table per level.  Stubs call a method by reading
 * the object's vector at the interface's level and calling one slot; binders store
 * a procedure into one slot of an object's private vector.
 *
 * Statuses are 16-bit: 0 success, -1 a failure already reported, else a message
 * number (150 "The entry in the list does not exist." for lookups that find nothing).
 */
#ifndef PWX_OBJECT_H
#define PWX_OBJECT_H

#include "pws_export.h"
#include "pws_ids.h"

PWS_BEGIN_DECLS

/* One slot of a procedure table.  Each slot has its own real signature (object
 * first); callers cast to it, as the stubs do. */
typedef void (*PWSProc)(void);

/* Static properties of one level-0 table: parallel arrays of owned names and owned
 * value objects. */
typedef struct PWSStaticProperties {
    char **names;
    struct PWSObject **values;
    int32_t count;
} PWSStaticProperties;

/* One procedure table: static properties (level 0 only), slot count, the version
 * of the interface it implements, then the procedures in slot order (NULL where
 * the level inherits). */
typedef struct EPV {
    PWSStaticProperties *staticProperties;
    int32_t slotCount;
    uint32_t version;
    PWSProc procs[];
} EPV;

/* A class's vector of tables: level count, class name (owned copy), one table per
 * level from the root (NULL where the level is taken from the ancestors). */
typedef struct VEPV {
    int32_t levelCount;
    char *className;
    EPV *tables[];
} VEPV;

/* The header every object carries, followed by one instance word per level and
 * the class's own bytes. */
typedef struct PWSObject {
    struct PWSPrivateData *privateData; /* properties, proxies, object listeners; NULL until needed */
    VEPV *vepv;                         /* the class's shared vector or a private copy */
    uintptr_t flags;                    /* 0; bit 1 marks an object implemented in Java */
    uintptr_t instance[];               /* one word per level, level 0 first */
} PWSObject;

/* Bit of the header's flags word for objects implemented in Java. */
#define PWS_OBJECT_FLAG_JAVA ((uintptr_t)2)

/* Versions of this release. */
#define PWS_VERSION_1_0 0x01000300u
#define PWS_VERSION_1_1 0x01010300u

/* Vector modes of PWSObject_AllocateObject and PWSObject_InitializeVEPV. */
#define PWS_VEPV_SHARED ((int16_t)0)
#define PWS_VEPV_PRIVATE ((int16_t)-1)

/* Binder id of the clone procedure (slot 0 of the level-0 table). */
#define PWS_CLONE_PROC_ID 722u

/* Messages of the object model and the stubs (pws_ids.h): PWS_MSG_NO_INTERFACE (no such
 * interface), PWS_MSG_TYPE_NOT_VALID (user data of another type), PWS_MSG_UNABLE_TO_CLONE,
 * PWS_MSG_CLASS_REGISTERED and PWS_MSG_NO_CLASS (each followed by the class name),
 * PWS_MSG_OBJECT_TOO_OLD (a method the object's version lacks). */

/* A listener of an object or class: called with the object, answers a status. */
typedef int16_t (*PWSListenerProc)(PWSObject *object);

/* Size in bytes of a table with count slots, and of a vector with count levels. */
#define PWS_EPV_SIZE(count) (sizeof(EPV) + (size_t)(count) * sizeof(PWSProc))
#define PWS_VEPV_SIZE(count) (sizeof(VEPV) + (size_t)(count) * sizeof(EPV *))

/* ---- classes and procedure tables ---- */

/* Register class name at version (answering minVersion..version) under parent at
 * parentVersion, with tableSet shaped like a VEPV (copied); reserved is not read.
 * 711 (reported) when that name and version is already registered: the first stays. */
PWS_API PWSStatus PWSObject_RegisterClass(const char *name, uint32_t version, uint32_t minVersion,
                                          const char *parentName, uint32_t parentVersion, uintptr_t reserved,
                                          const VEPV *tableSet);
/* *version := the highest version registered under name; 150 (not reported) when
 * the name is unknown. */
PWS_API PWSStatus PWSObject_LookupHighestClassVersion(const char *name, uint32_t *version);
/* The class registry's change count: moved by every class or class-listener
 * registration and by every start or shut-down of the registry, never reset, never 0.
 * A caller may keep what it learned about a class (that it is registered, its
 * version) while the count still reads the same. */
PWS_API uint64_t PWSObject_ClassChangeCount(void);
/* *vepv := the class's shared vector, merged with its ancestors' tables first if
 * needed; 713 when the class (or an ancestor) is not registered. */
PWS_API PWSStatus PWSObject_LookupClassVEPV(const char *name, uint32_t version, VEPV **vepv);
/* Root binder: id 722 stores the clone procedure into the object's level-0 table;
 * any other id is accepted and changes nothing. */
PWS_API PWSStatus PWSObject_SetObjectProc(PWSObject *object, PWSProc procedure, uint32_t functionId);

/* ---- objects ---- */

/* New object of the class (exact version, else one whose range covers it), with the
 * shared (0) or a private (-1) vector and extraSize zeroed bytes after the instance
 * words; start-up listeners run most-derived class first.  NULL after a report. */
PWS_API PWSObject *PWSObject_AllocateObject(const char *className, uint32_t version, int16_t vepvMode,
                                            int32_t extraSize);
/* Delete the object: early listeners, class delete listeners (most-derived first), late
 * listeners, then its properties and memory.  A failing listener stops it, nothing freed. */
PWS_API PWSStatus PWSObject_DeleteObject(PWSObject *object);
/* *value := the object stored under name (the object keeps it); 150 when absent. */
PWS_API PWSStatus PWSObject_GetProperty(PWSObject *object, const char *name, PWSObject **value);
/* Store value (owned from now on, may be NULL) under name, deleting the value it replaces. */
PWS_API PWSStatus PWSObject_SetProperty(PWSObject *object, const char *name, PWSObject *value);
/* *value := the static property of the object's level-0 table; 150 when absent. */
PWS_API PWSStatus PWSObject_GetStaticProperty(PWSObject *object, const char *name, PWSObject **value);
/* Store a static property in the object's level-0 table (seen by every object sharing it). */
PWS_API PWSStatus PWSObject_SetStaticProperty(PWSObject *object, const char *name, PWSObject *value);
/* *proxy := the proxy under number (1 or more), NULL when there is none. */
PWS_API PWSStatus PWSObject_GetProxy(PWSObject *object, int32_t number, void **proxy);
/* Store a non-NULL proxy (not owned) under number (1 or more). */
PWS_API PWSStatus PWSObject_SetProxy(PWSObject *object, int32_t number, void *proxy);
/* *clone := a copy made by the object's clone procedure; 694 when it has none. */
PWS_API PWSStatus PWSObject_Clone(PWSObject *object, PWSObject **clone);
/* Run procedure when the object is deleted: before (when 0) or after (otherwise) the
 * class delete listeners, in ascending order key. */
PWS_API PWSStatus PWSObject_RegisterDeleteListener(PWSObject *object, PWSListenerProc procedure, int16_t when,
                                                   int32_t orderKey);
/* Run procedure for every new object of the class and of the classes derived from it. */
PWS_API PWSStatus PWSObject_RegisterClassStartupListener(const char *className, uint32_t version,
                                                         PWSListenerProc procedure, int32_t orderKey);
/* Run procedure for every deleted object of the class and of the classes derived from it. */
PWS_API PWSStatus PWSObject_RegisterClassDeleteListener(const char *className, uint32_t version,
                                                        PWSListenerProc procedure, int32_t orderKey);

PWS_END_DECLS

#endif
