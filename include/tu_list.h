/*
 * tu_list.h - keyed lists: the container the core and the object model keep
 * their tables in.
 *
 * A list is hashed (entries found by a key text or a non-zero integer key, which
 * also carries pointer keys, and kept in a chain in insertion or sorted order) or
 * sequential (entries addressed by index 0 .. size-1).  A list is thread-safe
 * unless the option "threadsafe" is turned off: every call that hands out an entry
 * hands it out locked, and the entry keeps its key and value until the holder calls
 * TULReleaseEntryLock, even when another thread destroys it meanwhile.  The list
 * gives up every value it owns through its value-free function, once.
 *
 * Every call names the list by the pair (list, id): a positive id names the list
 * registered under it in the globals registry, otherwise the pointer does.
 * Statuses: 0 success, 149 no such global list, 150 no such entry (neither
 * reported), -1 or another status after a report.
 */
#ifndef TU_LIST_H
#define TU_LIST_H

#include "pws_export.h"

PWS_BEGIN_DECLS

typedef struct TULList TULList;
typedef struct TULEntry TULEntry;

/* Called for every value the list gives up (destroyed entry, cleared or destroyed list). */
typedef void (*TULValueFreeFunction)(TULList *list, const char *keyText, uintptr_t intKey, void *value);
/* Negative when the first sorts before the second, 0 when equal, positive otherwise.
 * Sequential lists pass NULL key texts and integer keys 0. */
typedef int32_t (*TULCompareFunction)(TULList *list, const char *keyText1, uintptr_t intKey1, void *value1,
                                      const char *keyText2, uintptr_t intKey2, void *value2);
/* Hash of (key text, integer key) for the key index of a hashed list. */
typedef uint32_t (*TULHashFunction)(const char *keyText, uintptr_t intKey);

/* ---- lists: creation, destruction, references, options ---- */

/* New hashed list (registered under globalId when it is not 0); hash is required.
 * NULL after a report (1899 when the id is taken). */
PWS_API TULList *TULCreateHash(int32_t globalId, TULValueFreeFunction valueFree, TULHashFunction hash);
/* New sequential list (registered under globalId when it is not 0).
 * NULL after a report (1899 when the id is taken). */
PWS_API TULList *TULCreate(int32_t globalId, TULValueFreeFunction valueFree);
/* Ask for the list's destruction: now when no entry is locked and no other reference
 * is held, else at the last release.  Neither list nor id: 0. */
PWS_API PWSStatus TULDestroyList(TULList *list, int32_t id);
/* Take one more reference; the list outlives TULDestroyList until it is released. */
PWS_API PWSStatus TULAddRef(TULList *list, int32_t id);
/* Give a reference back; the last one asks for the list's destruction. */
PWS_API PWSStatus TULReleaseRef(TULList *list, int32_t id);
/* Set "autosort", "threadsafe", "uniquevalue" or "uniquevalueerror" to 1 (on) or 0 (off).
 * 1930 unknown name, 1931 bad value, 1932 a sequential-only option on a hashed list. */
PWS_API PWSStatus TULSetOption(TULList *list, int32_t id, const char *option, int32_t value);
/* *value := 1 when the option is on, 0 when off (errors as TULSetOption). */
PWS_API PWSStatus TULGetOption(TULList *list, int32_t id, const char *option, int32_t *value);
/* Set the compare function used for sorting, sorted insertion and unique values. */
PWS_API PWSStatus TULSetCompareFunction(TULList *list, int32_t id, TULCompareFunction compare);
/* *compare := the list's compare function. */
PWS_API PWSStatus TULGetCompareFunction(TULList *list, int32_t id, TULCompareFunction *compare);
/* Take the re-entrant list lock (waits); 1908 on a list that is not thread-safe. */
PWS_API PWSStatus TULLockList(TULList *list, int32_t id);
/* Release the list lock once; 1908 on a list that is not thread-safe. */
PWS_API PWSStatus TULUnlockList(TULList *list, int32_t id);
/* Release an entry handed out locked and set *entry to NULL (a NULL entry answers 0).
 * The last release of a destroyed entry gives its value up. */
PWS_API PWSStatus TULReleaseEntryLock(TULList *list, int32_t id, TULEntry **entry);
/* *size := the number of live entries (read without the list lock). */
PWS_API PWSStatus TULGetSize(TULList *list, int32_t id, int32_t *size);
/* *seed := the change seed, raised by every change of entries. */
PWS_API PWSStatus TULGetChangeSeed(TULList *list, int32_t id, int32_t *seed);

/* ---- hashed lists (1907 on a sequential list) ---- */

/* Store value under the key (exactly one of keyText, intKey), replacing an existing
 * entry's value without giving the old one up.  With entry, it comes back locked. */
PWS_API PWSStatus TULSetByKey(TULList *list, int32_t id, const char *keyText, uintptr_t intKey, void *value,
                              TULEntry **entry);
/* *value and *entry (locked; required on a thread-safe list, refused on another) of the key.
 * 150 when absent. */
PWS_API PWSStatus TULGetByKey(TULList *list, int32_t id, const char *keyText, uintptr_t intKey, void **value,
                              TULEntry **entry);
/* Remove the key's entry; its value is given up now, or at the last release when it is held. */
PWS_API PWSStatus TULDestroyByKey(TULList *list, int32_t id, const char *keyText, uintptr_t intKey);
/* The entry after *cursor (the first when *cursor is NULL), locked, with its key and value
 * (each output optional).  150 at the end (cursor NULL).  The cursor keeps its entry from
 * being freed until the next call or TULReleaseCursor. */
PWS_API PWSStatus TULGetNext(TULList *list, int32_t id, TULEntry **cursor, const char **keyText,
                             uintptr_t *intKey, void **value, TULEntry **entry);
/* End a walk: let go of the cursor's entry and set *cursor to NULL. */
PWS_API PWSStatus TULReleaseCursor(TULList *list, int32_t id, TULEntry **cursor);

/* ---- sequential lists (1932 on a hashed list) ---- */

/* *value and *entry (locked; required on a thread-safe list) at index; 150 past the end. */
PWS_API PWSStatus TULGet(TULList *list, int32_t id, int32_t index, void **value, TULEntry **entry);
/* Replace the value at index (the old value is the caller's); optional locked entry. */
PWS_API PWSStatus TULSet(TULList *list, int32_t id, int32_t index, void *value, TULEntry **entry);
/* Remove the entry at index; later entries move down unless the order is locked. */
PWS_API PWSStatus TULDestroy(TULList *list, int32_t id, int32_t index);
/* Append value (sorted place with "autosort"); optional locked entry.  With "uniquevalue" an
 * equal value is refused (1949) or, with "uniquevalueerror" off, its entry is the result. */
PWS_API PWSStatus TULAppend(TULList *list, int32_t id, void *value, TULEntry **entry);
/* Freeze indices: destroyed entries keep their slots until the last TULUnlockOrder. */
PWS_API PWSStatus TULLockOrder(TULList *list, int32_t id);
/* Undo one TULLockOrder; the last one closes up the slots of destroyed entries. */
PWS_API PWSStatus TULUnlockOrder(TULList *list, int32_t id);

/* ---- both kinds ---- */

/* Remove every entry (values given up now, or at the last release of held entries). */
PWS_API PWSStatus TULClear(TULList *list, int32_t id);
/* Move every entry of the source to the destination (same kind); no entry of the source may
 * be locked (1938).  Values move without being given up. */
PWS_API PWSStatus TULAppendList(TULList *list, int32_t id, TULList *source, int32_t sourceId);
/* Sort a hashed list by its compare function.  A sequential list cannot be sorted:
 * 144 is reported and -1 answered. */
PWS_API PWSStatus TULSort(TULList *list, int32_t id);

/* ---- standard callbacks ---- */

/* Value-free: cp_free the value. */
PWS_API void TULStringFree(TULList *list, const char *keyText, uintptr_t intKey, void *value);
/* The same as TULStringFree under its older name. */
PWS_API void TUListStringFree(TULList *list, const char *keyText, uintptr_t intKey, void *value);
/* Value-free: delete the value as an object. */
PWS_API void TULObjectEntryFree(TULList *list, const char *keyText, uintptr_t intKey, void *value);
/* Value-free: destroy the keyed list held as the value. */
PWS_API void TULListEntryFree(TULList *list, const char *keyText, uintptr_t intKey, void *value);
/* Compare: key texts (cp_strcmp) when both integer keys are 0, else the integer keys. */
PWS_API int32_t TULStringKeyCompare(TULList *list, const char *keyText1, uintptr_t intKey1, void *value1,
                                    const char *keyText2, uintptr_t intKey2, void *value2);
/* Compare: the values as pointers (or integers). */
PWS_API int32_t TULPointerKeyCompare(TULList *list, const char *keyText1, uintptr_t intKey1, void *value1,
                                     const char *keyText2, uintptr_t intKey2, void *value2);
/* Hash: a well-mixed hash of the key text, or of the integer key's bits (the numbers are
 * not stored anywhere and may change between versions). */
PWS_API uint32_t TULStringKeyHash(const char *keyText, uintptr_t intKey);
/* Hash for pointer and integer keys: the same rule as TULStringKeyHash. */
PWS_API uint32_t TULPointerKeyHash(const char *keyText, uintptr_t intKey);

PWS_END_DECLS

#endif
