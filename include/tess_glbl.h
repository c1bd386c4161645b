/*
 * tess_glbl.h - the globals registry, the string tables and the compiled-in
 * resources.
 *
 * One registry per process keeps pointer-sized globals under numeric keys (the
 * subsystems find their own state through them) and the numbered texts of
 * function and message numbers.  A text is looked for in the user tables, then
 * the static tables, then the file tables, in the order they were registered.
 * Statuses: 0 success, 107 bad arguments or no registry, 108 out of memory,
 * 109 a file table that cannot be read, 110 no such string, 111 no such global.
 */
#ifndef TESS_GLBL_H
#define TESS_GLBL_H

#include "pws_export.h"
#include "pws_ids.h"

/* Fixed global keys. */
/* The folder the running program keeps include files in (a text). */
#define TG_KEY_INCLUDE_FOLDER 301u
#define TG_KEY_TEMP_FOLDER 303u
#define TG_KEY_ERROR_TABLE 1000u
#define TG_KEY_PROGRAM_NAME 1002u
#define TG_KEY_ERROR_FORM_FUNCTION 1060u
#define TG_KEY_ERROR_FORM_RESOURCE 1062u
#define TG_KEY_EXTERNAL_CODE 2700u
#define TG_KEY_APP_CONFIG_FILE 2701u
#define TG_KEY_APP_VERSION 12051u
/* A running program's quit flag: the address of the volatile sig_atomic_t its quit
 * signal's handler sets (not 0: a quit was asked).  A compute run ends between two
 * evaluations while it is set.  Above every numbered range: modules register keyed
 * lists under numbers of their own. */
#define TG_KEY_QUIT_ASKED 0x7FFF0001u

#define TG_MSG_INVALID_FILE_TABLE PWS_MSG_INVALID_FILE_TABLE
#define TG_MSG_NO_SUCH_STRING PWS_MSG_NO_SUCH_STRING
#define TG_MSG_NO_SUCH_GLOBAL PWS_MSG_NO_SUCH_GLOBAL
#define TG_MSG_BAD_CONFIG_ENTRY PWS_MSG_BAD_CONFIG_ENTRY

/* The raw-data resource type, the one a NULL type stands for. */
#define TG_RESOURCE_RAW_DATA "RCDATA"

PWS_BEGIN_DECLS

/* The registry itself; callers only ever see it as the first argument of a user-table callback. */
typedef struct TGRegistry TGRegistry;

/* A user table: answer 0 and a new cp_malloc text (now the caller's) for id, any other status
 * when the id is unknown. */
typedef int16_t (*TGUserTableFunc)(TGRegistry *registry, uint32_t id, char **text);

/* One row of a caller's static table; the table must outlive the registry. */
typedef struct TGStaticRow {
    uint32_t id;
    const char *text; /* NULL never matches */
} TGStaticRow;

/* Create the empty registry (nothing when it exists): 0, or 108.  Called by start-up. */
PWS_API int16_t TGInitialize(void);
/* Free the registry and its tables; global values and static tables are left alone.  0. */
PWS_API int16_t TGShutdown(void);
/* -1 while there is no registry (the core is not started), 0 when there is one. */
PWS_API int16_t _TGNotInitialized(void);

/* New text "tesselGlobal library v23" (cp_free), or NULL after reporting 108. */
PWS_API char *TGGetLibVersion(void);

/* Set global key (not 0) to value; an existing key takes the new value.  0, 107 or 108. */
PWS_API int16_t TGRegisterGlobal(TEHandle handle, uint32_t key, uintptr_t value);
/* *value := the global's value: 0; 111 and *value 0 when unknown; 107 for key 0 or NULL value. */
PWS_API int16_t TGLookUpGlobal(TEHandle handle, uint32_t key, uintptr_t *value);
/* Forget a global (its value is not freed): 0, 111 when not registered, 107 for key 0. */
PWS_API int16_t TGDeRegisterGlobal(TEHandle handle, uint32_t key);
/* 0 when key is registered, -1 when not, 107 without registry or for key 0. */
PWS_API int16_t TGIsValidGlobal(TEHandle handle, uint32_t key);

/* Read a text file of lines NAME<tab>ID<tab>TEXT ('#' starts a comment).  0, 107, 109 or 108
 * (the lines read before a memory failure stay). */
PWS_API int16_t TGRegisterFileTable(TEHandle handle, const char *path);
/* Let callback answer the ids of ranges ("10-20,7"): 0, 107 or 108 (both reported). */
PWS_API int16_t TGRegisterUserTable(TEHandle handle, const char *ranges, TGUserTableFunc callback);
/* Add a static table of count rows (kept by pointer; the same table again keeps one entry
 * with the new count): 0, 107 or 108. */
PWS_API int16_t TGRegisterStaticTable(TEHandle handle, const TGStaticRow *table, int32_t count);
/* *text := new copy of the text of id (cp_free): 0; 110 and NULL when unknown; 107 or 108. */
PWS_API int16_t TGLookUpString(TEHandle handle, uint32_t id, char **text);

/* Find a compiled-in resource of the core, else of the program (type NULL or the number 10 in
 * the pointer: raw data; other small numbers name the type "#<number>").  0 with
 * *data the bytes (read-only) and *resource its handle, or *data NULL when it exists nowhere;
 * -1 after reporting 107 without registry or with a NULL output.  The handle is the address
 * of the resource's PWSDataResource row (pws_resources.h), whose size is the byte count. */
PWS_API int16_t TGLoadResource(TEHandle handle, const char *type, uint32_t number, const void **data,
                               uintptr_t *resource);
/* Release a resource from TGLoadResource and clear both variables: 0, or -1 after reporting 107. */
PWS_API int16_t TGReleaseResource(TEHandle handle, const void **data, uintptr_t *resource);

/* The user table start-up registers for 0-49152: the core's own numbered texts, then the
 * program's.  0 and a new text (cp_free), or -1. */
PWS_API int16_t _TULoadStringResource(TGRegistry *registry, uint32_t id, char **text);

PWS_END_DECLS

#endif
