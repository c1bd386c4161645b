/*
 * TUSimpleList.cpp - simple lists of named or numbered entries, kept in three
 * parallel arrays, addressed by pointer or through the globals registry.
 *
 * Setting an entry by name treats the names already stored as wildcard patterns
 * (an entry "ab*" takes the value set for "abc"); finding and removing by name use
 * the list's compare function with the stored name first.  The order of entries
 * is not kept across removals: the last entry fills the gap.
 */
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_slist.h"
#include "tu_string.h"

namespace {


// Exactly one of list and key.
bool one_of(const TUSimpleList *list, int32_t key) { return (list != nullptr) != (key > 0); }

// The list a call works on: the given one, or the one registered under key.
int16_t resolve(TUSimpleList *list, int32_t key, uint32_t location, TUSimpleList **out) {
    *out = list;
    if (list) return 0;
    uintptr_t value = 0;
    int16_t status = TGLookUpGlobal(theGlobalSystem, static_cast<uint32_t>(key), &value);
    if (status == TG_MSG_NO_SUCH_GLOBAL || (status == 0 && !value)) return TU_MSG_NO_GLOBAL_LIST;
    if (status != 0) return PWS_REPORT(TE_ERROR, status, location, TE_MSG_CALL_FAILED), status;
    *out = reinterpret_cast<TUSimpleList *>(value);
    return 0;
}

int32_t find_by_number(const TUSimpleList *list, int32_t number) {
    for (int32_t i = 0; i < list->count; ++i)
        if (list->ids[i] == number) return i;
    return -1;
}

// Finding uses the list's compare function, with the stored name first.
int32_t find_by_name(const TUSimpleList *list, const char *name) {
    TUListCompareFunc compare = list->compare ? list->compare : TUCSMatchWildcards;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->names[i] && compare(list->names[i], name)) return i;
    return -1;
}

int32_t find_entry(const TUSimpleList *list, const char *name, int32_t number) {
    return number > 0 ? find_by_number(list, number) : find_by_name(list, name);
}

// Grow or shrink one of the parallel arrays; false leaves it as it was.
template <typename T>
bool resize(T **array, int32_t count) {
    if (count == 0) {
        cp_free(*array);
        *array = nullptr;
        return true;
    }
    void *grown = cp_realloc(*array, static_cast<size_t>(count) * sizeof(T), 0);
    if (!grown) return false;
    *array = static_cast<T *>(grown);
    return true;
}

int16_t append(TUSimpleList *list, const char *name, int32_t number, void *value) {
    char *copy = nullptr;
    if (name && !(copy = cp_strdup(name))) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUAddToList, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    const int32_t grown = list->count + 1;
    // Arrays that already grew keep their larger size; the count stays the old one.
    if (!resize(&list->names, grown) || !resize(&list->ids, grown) || !resize(&list->values, grown)) {
        cp_free(copy);
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUAddToList, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    list->names[list->count] = copy;
    list->ids[list->count] = number;
    list->values[list->count] = value;
    list->count = grown;
    return 0;
}

// The entry leaves the list before its callback hears of it, so a callback that
// looks at the list, or changes it, sees it whole.
void remove_at(TUSimpleList *list, int32_t i) {
    char *name = list->names[i];
    const int32_t number = list->ids[i];
    void *value = list->values[i];
    const int32_t last = list->count - 1;
    list->names[i] = list->names[last];
    list->ids[i] = list->ids[last];
    list->values[i] = list->values[last];
    list->count = last;
    // Shrinking cannot fail in a way that matters: larger arrays stay valid.
    resize(&list->names, last);
    resize(&list->ids, last);
    resize(&list->values, last);
    if (list->removeCallback) list->removeCallback(list, name, number, value);
    cp_free(name);
}

// Find and remove take a name or a number, not both and not neither.
bool one_name(const char *name, int32_t number) { return (name != nullptr) != (number > 0); }

}  // namespace

TUSimpleList *TUCreateList(int32_t key, TUListRemoveFunc removeCallback, TUListCompareFunc compare,
                           void *userValue) {
    auto *list = static_cast<TUSimpleList *>(cp_malloc(sizeof(TUSimpleList)));
    if (!list) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUCreateList, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    *list = TUSimpleList{0, nullptr, nullptr, nullptr, removeCallback, compare, userValue};
    if (key <= 0) return list;
    if (int16_t status = TUAddToList(list, key, nullptr, 0, nullptr)) {
        cp_free(list);
        PWS_REPORT(TE_ERRORINFO, status, PWS_FN_TUCreateList, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    // A key that already held a list keeps it; a second list under it would be lost.
    uintptr_t held = 0;
    TGLookUpGlobal(theGlobalSystem, static_cast<uint32_t>(key), &held);
    if (held != reinterpret_cast<uintptr_t>(list)) {
        cp_free(list);
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUCreateList, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    return list;
}

int16_t TUAddToList(TUSimpleList *list, int32_t key, const char *name, int32_t number, void *value) {
    if ((!list && key <= 0) || (value && !name && number <= 0) || (name && number > 0 && value))
        return PWS_BAD_ARGS(PWS_FN_TUAddToList);
    if (key > 0) {
        uintptr_t held = 0;
        int16_t status = TGLookUpGlobal(theGlobalSystem, static_cast<uint32_t>(key), &held);
        if (status == 0 && held) {
            list = reinterpret_cast<TUSimpleList *>(held);
        } else if (status == TG_MSG_NO_SUCH_GLOBAL || status == 0) {
            if (!list) {
                PWS_REPORT(TE_ERROR, TG_MSG_NO_SUCH_GLOBAL, PWS_FN_TUAddToList, TE_MSG_CALL_FAILED);
                return -1;
            }
            status = TGRegisterGlobal(theGlobalSystem, static_cast<uint32_t>(key), reinterpret_cast<uintptr_t>(list));
            if (status != 0) return PWS_REPORT(TE_ERROR, status, PWS_FN_TUAddToList, TE_MSG_CALL_FAILED), status;
        } else {
            return PWS_REPORT(TE_ERROR, status, PWS_FN_TUAddToList, TE_MSG_CALL_FAILED), status;
        }
    }
    if (!name && number <= 0 && !value) return 0;
    // Setting by name: the stored names are patterns the new name may fall under.
    int32_t at = -1;
    if (number > 0) {
        at = find_by_number(list, number);
    } else {
        for (int32_t i = 0; i < list->count && at < 0; ++i)
            if (list->names[i] && TUCSMatchWildcards(list->names[i], name) > 0) at = i;
    }
    if (at >= 0) {
        list->values[at] = value;
        return 0;
    }
    return append(list, name, number, value);
}

int16_t TUFindInList(TUSimpleList *list, int32_t key, const char *name, int32_t number, void **value) {
    if (!one_of(list, key) || !one_name(name, number) || !value) return PWS_BAD_ARGS(PWS_FN_TUFindInList);
    *value = nullptr;
    int16_t status = resolve(list, key, PWS_FN_TUFindInList, &list);
    if (status != 0) return status;
    int32_t at = find_entry(list, name, number);
    if (at < 0) return TU_MSG_NO_LIST_ENTRY;
    *value = list->values[at];
    return 0;
}

int16_t TURemoveList(TUSimpleList *list, int32_t key) {
    if (!one_of(list, key)) return PWS_BAD_ARGS(PWS_FN_TURemoveList);
    int16_t status = resolve(list, key, PWS_FN_TURemoveList, &list);
    if (status != 0) return status;
    if (key > 0) {
        status = TGDeRegisterGlobal(theGlobalSystem, static_cast<uint32_t>(key));
        if (status != 0) return PWS_REPORT(TE_ERROR, status, PWS_FN_TURemoveList, TE_MSG_CALL_FAILED), status;
    }
    while (list->count > 0) remove_at(list, list->count - 1);
    cp_free(list);
    return 0;
}

int16_t TURemoveFromList(TUSimpleList *list, int32_t key, const char *name, int32_t number) {
    if (!one_of(list, key) || !one_name(name, number)) return PWS_BAD_ARGS(PWS_FN_TURemoveFromList);
    int16_t status = resolve(list, key, PWS_FN_TURemoveFromList, &list);
    if (status != 0) return status;
    int32_t at = find_entry(list, name, number);
    if (at < 0) return TU_MSG_NO_LIST_ENTRY;
    remove_at(list, at);
    return 0;
}

int16_t TUGetListCount(TUSimpleList *list, int32_t key, int32_t *count) {
    if (!one_of(list, key) || !count) return PWS_BAD_ARGS(PWS_FN_TUGetListCount);
    int16_t status = resolve(list, key, PWS_FN_TUGetListCount, &list);
    if (status != 0) return status;
    *count = list->count;
    return 0;
}

int16_t TUGetNextEntry(TUSimpleList *list, int32_t key, int32_t *index, char **name, int32_t *number,
                       void **value) {
    if (!one_of(list, key) || !index || *index < 0) return PWS_BAD_ARGS(PWS_FN_TUGetNextEntry);
    if (name) *name = nullptr;
    if (number) *number = 0;
    if (value) *value = nullptr;
    int16_t status = resolve(list, key, PWS_FN_TUGetNextEntry, &list);
    if (status != 0) return status;
    if (*index >= list->count) return TU_MSG_NO_LIST_ENTRY;
    if (name) *name = list->names[*index];
    if (number) *number = list->ids[*index];
    if (value) *value = list->values[*index];
    ++*index;
    return 0;
}
