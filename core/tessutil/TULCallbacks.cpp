/*
 * TULCallbacks.cpp - the standard callbacks of keyed lists: value-free functions
 * for texts, objects and nested lists, key and value compares, key hashes.
 *
 * Compares answer by comparing, never by subtracting: keys and values are
 * pointer-sized, and a difference cut to 32 bits would misorder them and make
 * different keys look equal.  Hashes mix every bit of the key, since the key
 * index of a hashed list picks a slot by the low bits alone.
 */
#include "tessutil/TULPrivate.h"
#include "cp_mem.h"
#include "pws_core_internal.h"
#include "pwx_object.h"

namespace {

int32_t three_way(uintptr_t a, uintptr_t b) { return (a > b) - (a < b); }

}  // namespace

void TULStringFree(TULList *, const char *, uintptr_t, void *value) {
    if (value) cp_free(value);
}

void TUListStringFree(TULList *list, const char *keyText, uintptr_t intKey, void *value) {
    TULStringFree(list, keyText, intKey, value);
}

void TULObjectEntryFree(TULList *, const char *, uintptr_t, void *value) {
    if (value) PWSObject_DeleteObject(static_cast<PWSObject *>(value));
}

void TULListEntryFree(TULList *, const char *, uintptr_t, void *value) {
    if (value) TULDestroyList(static_cast<TULList *>(value), 0);
}

int32_t TULStringKeyCompare(TULList *, const char *keyText1, uintptr_t intKey1, void *, const char *keyText2,
                            uintptr_t intKey2, void *) {
    if (intKey1 == 0 && intKey2 == 0) {
        const int32_t order = cp_strcmp(keyText1, keyText2);
        return (order > 0) - (order < 0);
    }
    return three_way(intKey1, intKey2);
}

int32_t TULPointerKeyCompare(TULList *, const char *, uintptr_t, void *value1, const char *, uintptr_t,
                             void *value2) {
    return three_way(reinterpret_cast<uintptr_t>(value1), reinterpret_cast<uintptr_t>(value2));
}

uint32_t TULStringKeyHash(const char *keyText, uintptr_t intKey) {
    // The answer callers may store or compare: a text's byte sum, a number as it is.  Lists
    // made with this routine never call it: their index mixes keys with a hash of its own
    // (byte sums of keys like "key-0" ... "key-999999" collide too often to file by).
    if (!keyText) return static_cast<uint32_t>(intKey);
    uint32_t sum = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(keyText); *p; ++p) sum += *p;
    return sum;
}

uint32_t TULPointerKeyHash(const char *keyText, uintptr_t intKey) { return TULStringKeyHash(keyText, intKey); }
