/*
 * EAArray.cpp - the extensible array: a contiguous run of (key, value) elements
 * that doubles when full and halves when a quarter full.
 *
 * The array is the bucket of the hash table and is offered on its own too.  It
 * takes no lock; order is insertion order except that a deletion moves the last
 * element into the hole, so deleting never shifts.
 */
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "hashtbl.h"
#include "hashtbl/hashtbl_private.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {


// Slots past count start zeroed, so an unused one has a null key text. Returns null when the
// allocation fails; each caller reports that under its own function id.
EAElement *new_storage(uint32_t capacity) {
    auto *storage = static_cast<EAElement *>(cp_malloc(sizeof(EAElement) * capacity));
    if (storage) std::memset(storage, 0, sizeof(EAElement) * capacity);
    return storage;
}

// Position of the first element with the key, or -1.
int64_t find_position(const EAArray *array, const char *keyText, uintptr_t intKey) {
    // A linear scan, so with duplicate keys the lowest position wins. An element with a text key
    // never matches an integer key, and the reverse. The 64-bit result keeps -1 apart from every
    // uint32_t position.
    for (uint32_t i = 0; i < array->count; ++i) {
        const EAElement &e = array->storage[i];
        if (keyText ? (e.keyText && cp_strcmp(e.keyText, keyText) == 0) : (!e.keyText && e.intKey == intKey))
            return i;
    }
    return -1;
}

// The new run is allocated before the old one is touched, so on failure the array keeps its
// elements and capacity. The capacity passed in must hold count elements.
PWSStatus replace_storage(EAArray *array, uint32_t capacity) {
    if (capacity < array->minimum) capacity = array->minimum;
    EAElement *storage = new_storage(capacity);
    if (!storage) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN__EAReplaceArray, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    // A bytewise copy hands the key text pointers to the new run, which is why the old run is
    // freed without freeing its keys.
    if (array->count) std::memcpy(storage, array->storage, sizeof(EAElement) * array->count);
    cp_free(array->storage);
    array->storage = storage;
    array->capacity = capacity;
    return 0;
}

// Shared by grow and shrink; a next size of 0 means the present capacity stays.
PWSStatus resize(EAArray *array, bool growing) {
    uint32_t capacity = ht_next_size(array->count, array->capacity, 1, array->minimum, growing);
    if (capacity == 0) return 0;
    PWSStatus status = replace_storage(array, capacity);
    if (status != 0) PWS_REPORT(TE_ERRORINFO, status, growing ? PWS_FN__EAGrow : PWS_FN__EAShrink, TE_MSG_CALL_FAILED);
    return status;
}

PWSStatus grow(EAArray *array) { return resize(array, true); }
PWSStatus shrink(EAArray *array) { return resize(array, false); }

}  // namespace

// Returns the new size, or 0 for no change. Growth happens only once used reaches size: with first
// 1 and minimum 0, sizes run 0, 1, 2, 4, 8. The hash table calls this too, with elements as used
// and buckets as size.
uint32_t ht_next_size(uint32_t used, uint32_t size, uint32_t first, uint32_t minimum, bool growing) {
    if (growing) {
        if (used < size) return 0;
        const uint32_t next = size ? size * 2 : first;
        return next < minimum ? minimum : next;
    }
    // Halving at a quarter full leaves the smaller run at most half full, so the next add does not
    // grow it straight back: size 16 with 4 used becomes 8. An emptied run keeps its size.
    if (used == 0 || used > size / 4 || size / 2 < minimum) return 0;
    return size / 2;
}

// Exactly one kind of key must be given, so integer key 0 is refused, while an empty string is a
// valid text key.
bool ea_valid_key(const char *keyText, uintptr_t intKey) { return (keyText != nullptr) != (intKey != 0); }

// With minimum and initial both 0 no storage is allocated until the first add.
EAArray *EANew(uint32_t minimum, uint32_t initial) {
    auto *array = static_cast<EAArray *>(cp_malloc(sizeof(EAArray)));
    if (!array) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_EANew, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    array->count = 0;
    array->minimum = minimum;
    array->capacity = initial > minimum ? initial : minimum;
    array->storage = nullptr;
    if (array->capacity) {
        array->storage = new_storage(array->capacity);
        if (!array->storage) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_EANew, TE_MSG_OUT_OF_MEMORY);
            cp_free(array);
            return nullptr;
        }
    }
    return array;
}

// Frees the key copies the array owns but not the values, which stay with the caller. A null or
// already destroyed array is ignored.
void EADestroy(EAArray **array) {
    if (!array || !*array) return;
    EAArray *a = *array;
    for (uint32_t i = 0; i < a->count; ++i) cp_free(a->storage[i].keyText);
    cp_free(a->storage);
    cp_free(a);
    *array = nullptr;
}

// Duplicates are not looked for: a second add of a key appends another element. Null values are
// refused.
PWSStatus EAAddElement(EAArray *array, const char *keyText, uintptr_t intKey, void *value) {
    if (!array || !value || !ea_valid_key(keyText, intKey)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_EAAddElement, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    char *copy = nullptr;
    if (keyText) {
        copy = cp_strdup(keyText);
        if (!copy) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_EAAddElement, TE_MSG_OUT_OF_MEMORY);
            return -1;
        }
    }
    // Growing comes before the write so that slot count exists; if it fails, the key copy has no
    // owner yet and is freed here.
    PWSStatus status = grow(array);
    if (status != 0) {
        PWS_REPORT(TE_ERRORINFO, status, PWS_FN_EAAddElement, TE_MSG_CALL_FAILED);
        cp_free(copy);
        return status;
    }
    array->storage[array->count++] = EAElement{copy, keyText ? 0 : intKey, value};
    return 0;
}

PWSStatus EADeleteElement(EAArray *array, const char *keyText, uintptr_t intKey) {
    if (!array || !ea_valid_key(keyText, intKey)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_EADeleteElement, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    int64_t pos = find_position(array, keyText, intKey);
    if (pos < 0) return TE_MSG_NO_ENTRY;
    PWSStatus status = ea_delete_at(array, static_cast<uint32_t>(pos));
    if (status != 0) PWS_REPORT(TE_ERRORINFO, status, PWS_FN_EADeleteElement, TE_MSG_CALL_FAILED);
    return status;
}

// Requires pos below count, which is not checked here. Deleting B from A, B, C, D leaves A, D, C.
int16_t ea_delete_at(EAArray *array, uint32_t pos) {
    cp_free(array->storage[pos].keyText);
    uint32_t last = --array->count;
    if (pos != last) array->storage[pos] = array->storage[last];
    // The moved element's key pointer is now in two slots; clearing the last one leaves a single
    // owner.
    array->storage[last] = EAElement{nullptr, 0, nullptr};
    return shrink(array);
}

PWSStatus EAFindElement(EAArray *array, const char *keyText, uintptr_t intKey, void **value) {
    if (!array || !value || !ea_valid_key(keyText, intKey)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_EAFindElement, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    int64_t pos = find_position(array, keyText, intKey);
    if (pos < 0) {
        *value = nullptr;
        return TE_MSG_NO_ENTRY;
    }
    *value = array->storage[pos].value;
    return 0;
}
