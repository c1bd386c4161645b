/*
 * tu_slist.h - simple lists: a few named or numbered entries with pointer
 * values, addressed by pointer or through a key of the globals registry.
 *
 * Every operation takes both a list and a globals key and uses exactly one of
 * them (a key is greater than 0).  The lists have no lock of their own; a list
 * shared between threads is guarded by its users.  Statuses: 0 success, 149
 * when the key names no list, 150 when the entry does not exist (neither is
 * reported), -1 after a report, or the registry's status.
 */
#ifndef TU_SLIST_H
#define TU_SLIST_H

#include "pws_export.h"
#include "pws_ids.h"

/* The key names no list / the entry does not exist. */
#define TU_MSG_NO_GLOBAL_LIST PWS_MSG_NO_GLOBAL_LIST
#define TU_MSG_NO_LIST_ENTRY PWS_MSG_NO_ENTRY

typedef struct TUSimpleList TUSimpleList;

/* Called for each entry that is removed, with its name (may be NULL), number and value. */
typedef void (*TUListRemoveFunc)(TUSimpleList *list, const char *name, int32_t number, void *value);
/* Non-zero when the stored name matches the key text. */
typedef int32_t (*TUListCompareFunc)(const char *storedName, const char *key);

struct TUSimpleList {
    int32_t count;                   /* number of entries */
    char **names;                    /* owned names, NULL for an entry added by number */
    int32_t *ids;                    /* entry numbers */
    void **values;                   /* entry values, not owned */
    TUListRemoveFunc removeCallback; /* may be NULL */
    TUListCompareFunc compare;       /* find and remove by name; TUCSMatchWildcards when NULL */
    void *userValue;                 /* given at creation, not used by the list */
};

PWS_BEGIN_DECLS

/* New empty list, registered under key when key > 0 (a key that already holds a
 * list is refused).  NULL after a report. */
PWS_API TUSimpleList *TUCreateList(int32_t key, TUListRemoveFunc removeCallback, TUListCompareFunc compare,
                                   void *userValue);
/* Set the value of the entry named name (matched against stored names taken as
 * wildcard patterns) or numbered number (> 0); a new entry when none matches. */
PWS_API int16_t TUAddToList(TUSimpleList *list, int32_t key, const char *name, int32_t number, void *value);
/* *value := the value of the entry found by name (through the compare function)
 * or by number; 150 when there is none. */
PWS_API int16_t TUFindInList(TUSimpleList *list, int32_t key, const char *name, int32_t number, void **value);
/* Remove every entry (last first, through the remove callback) and the list; a
 * key is taken out of the registry first. */
PWS_API int16_t TURemoveList(TUSimpleList *list, int32_t key);
/* Remove one entry, found as TUFindInList finds it; the last entry takes its place. */
PWS_API int16_t TURemoveFromList(TUSimpleList *list, int32_t key, const char *name, int32_t number);
/* *count := the number of entries. */
PWS_API int16_t TUGetListCount(TUSimpleList *list, int32_t key, int32_t *count);
/* The entry at *index (its own name, not a copy) and *index + 1; 150 with the
 * outputs NULL and 0 at the end.  name, number and value may be NULL. */
PWS_API int16_t TUGetNextEntry(TUSimpleList *list, int32_t key, int32_t *index, char **name, int32_t *number,
                               void **value);

PWS_END_DECLS

#endif
