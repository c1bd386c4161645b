/*
 * HTTable.cpp - the hash table: an array of buckets, each an extensible array,
 * rebuilt at double or half the bucket count as it fills and empties.
 *
 * A caller may bring its own hash function; the built-in string hash serves
 * callers that give none (the keyed lists keep a flat index of their own).  The
 * bucket count is not forced to a power of two: the bucket of a key is the hash
 * masked with bucket count - 1, so every index stays below the count.
 */
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "hashtbl.h"
#include "hashtbl/hashtbl_private.h"
#include "pws_core_internal.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {


// With 8 buckets the mask is 7, so hash 13 lands in bucket 5. The result depends on bucketCount,
// so a changed count means every element must be placed anew.
uint32_t bucket_of(const HTTable *table, const char *keyText, uintptr_t intKey) {
    return table->hash(keyText, intKey) & (table->bucketCount - 1);
}

// Adds without checking the table's load, which lets replace_table fill a fresh table without
// starting another resize. The count rises only after the bucket has taken the element.
PWSStatus store(HTTable *table, const char *keyText, uintptr_t intKey, void *value) {
    // A reference to the slot, so a bucket created on first use is stored in the table itself.
    EAArray *&bucket = table->buckets[bucket_of(table, keyText, intKey)];
    if (!bucket) {
        bucket = EANew(0, 0);
        if (!bucket) {
            PWS_REPORT(TE_ERRORINFO, 0, PWS_FN__HTStoreElement, TE_MSG_CALL_FAILED);
            return -1;
        }
    }
    PWSStatus status = EAAddElement(bucket, keyText, intKey, value);
    if (status != 0) {
        PWS_REPORT(TE_ERRORINFO, status, PWS_FN__HTStoreElement, TE_MSG_CALL_FAILED);
        return status;
    }
    ++table->elementCount;
    return 0;
}

// Rehash every element into bucketCount buckets; on failure the table keeps its old buckets.
PWSStatus replace_table(HTTable *table, uint32_t bucketCount) {
    // The fresh table takes the same hash function and minimum, so later lookups and resizes
    // behave as before.
    HTTable *fresh = HTNew(table->minimumBuckets, bucketCount, table->hash);
    if (!fresh) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN__HTReplaceTable, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    for (uint32_t b = 0; b < table->bucketCount; ++b) {
        EAArray *bucket = table->buckets[b];
        for (uint32_t i = 0; bucket && i < bucket->count; ++i) {
            const EAElement &e = bucket->storage[i];
            // EAAddElement duplicates the key text, so for a while both tables own separate copies
            // while sharing the value pointers. Destroying either table therefore leaves the
            // other's keys intact.
            PWSStatus status = store(fresh, e.keyText, e.intKey, e.value);
            if (status != 0) {
                PWS_REPORT(TE_ERRORINFO, status, PWS_FN__HTReplaceTable, TE_MSG_CALL_FAILED);
                HTDestroy(&fresh);
                return status;
            }
        }
    }
    // Swapping buckets together with their count lets HTDestroy free the old buckets through
    // fresh, walking the right number of slots. The caller's table pointer stays valid, and its
    // elementCount needs no change because the same elements were stored.
    EAArray **old = table->buckets;
    uint32_t oldCount = table->bucketCount;
    table->buckets = fresh->buckets;
    table->bucketCount = fresh->bucketCount;
    fresh->buckets = old;
    fresh->bucketCount = oldCount;
    HTDestroy(&fresh);
    return 0;
}

// The load is elements against buckets: a table with 2 buckets and 2 elements goes to 4 buckets
// before the third add. With 8 buckets, a delete that leaves 2 elements brings it back to 4.
PWSStatus resize(HTTable *table, bool growing) {
    uint32_t count = ht_next_size(table->elementCount, table->bucketCount, 2, table->minimumBuckets, growing);
    if (count == 0) return 0;
    PWSStatus status = replace_table(table, count);
    if (status != 0) PWS_REPORT(TE_ERRORINFO, status, growing ? PWS_FN__HTGrow : PWS_FN__HTShrink, TE_MSG_CALL_FAILED);
    return status;
}

PWSStatus grow(HTTable *table) { return resize(table, true); }
PWSStatus shrink(HTTable *table) { return resize(table, false); }

// The mixing step of the 1996 lookup2 hash.
inline void mix(uint32_t &a, uint32_t &b, uint32_t &c) {
    // Each line changes a, b and c once, each from the other two as they stand by then, so the
    // order of the steps is part of the result. Unsigned arithmetic wraps, which the hash relies
    // on.
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// Builds the word from single bytes, low byte first, so the hash does not depend on the machine's
// byte order or on k being aligned. Bytes 1, 2, 3, 4 give 0x04030201.
inline uint32_t word(const unsigned char *k) {
    return k[0] | (uint32_t(k[1]) << 8) | (uint32_t(k[2]) << 16) | (uint32_t(k[3]) << 24);
}

}  // namespace

// An integer key hashes to its low 32 bits. Keys that differ only above those share a bucket, and
// find_position still tells them apart by comparing the full value.
uint32_t HTStringHash(const char *keyText, uintptr_t intKey) {
    if (!keyText) return static_cast<uint32_t>(intKey);
    const auto *k = reinterpret_cast<const unsigned char *>(keyText);
    const uint32_t length = static_cast<uint32_t>(std::strlen(keyText));
    uint32_t a = 0x9e3779b9u, b = 0x9e3779b9u, c = 0;
    uint32_t len = length;
    // Takes whole blocks of 12 bytes: a key of 26 characters goes through two rounds and leaves 2
    // bytes for the switch, which enters at case 2 and falls through to case 1.
    for (; len >= 12; len -= 12, k += 12) {
        a += word(k);
        b += word(k + 4);
        c += word(k + 8);
        mix(a, b, c);
    }
    c += length;
    // The low byte of c carries the length, so the last bytes for c start one byte up.
    switch (len) {
        case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
        case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
        case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];
        case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
        case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
        case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
        case 5: b += k[4]; [[fallthrough]];
        case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
        case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
        case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
        case 1: a += k[0]; break;
        default: break;
    }
    // Runs even when no bytes are left over, so the length added to c is always mixed in.
    mix(a, b, c);
    return c;
}

// At least 2 buckets are kept whatever the caller asks, so the mask in bucket_of is never 0. A
// null hash selects HTStringHash.
HTTable *HTNew(uint32_t minimum, uint32_t initial, HTHashFunction hash) {
    auto *table = static_cast<HTTable *>(cp_malloc(sizeof(HTTable)));
    if (!table) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_HTNew, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    table->minimumBuckets = minimum < 2 ? 2 : minimum;
    table->bucketCount = initial > table->minimumBuckets ? initial : table->minimumBuckets;
    table->elementCount = 0;
    table->hash = hash ? hash : HTStringHash;
    table->buckets = static_cast<EAArray **>(cp_malloc(sizeof(EAArray *) * table->bucketCount));
    if (!table->buckets) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_HTNew, TE_MSG_OUT_OF_MEMORY);
        cp_free(table);
        return nullptr;
    }
    // Null marks a bucket not yet created; store, find, delete and destroy each rely on that.
    std::memset(table->buckets, 0, sizeof(EAArray *) * table->bucketCount);
    return table;
}

// Frees the buckets with their key copies, not the values. A null slot address is reported, while
// a null table is silently accepted.
void HTDestroy(HTTable **table) {
    if (!table) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_HTDestroy, TE_MSG_INVALID_PARAMETERS);
        return;
    }
    HTTable *t = *table;
    if (!t) return;
    for (uint32_t b = 0; b < t->bucketCount; ++b) EADestroy(&t->buckets[b]);
    cp_free(t->buckets);
    cp_free(t);
    *table = nullptr;
}

PWSStatus HTAddElement(HTTable *table, const char *keyText, uintptr_t intKey, void *value) {
    if (!table || !ea_valid_key(keyText, intKey)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_HTAddElement, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // Growing first means store picks the bucket by the new count, and a failed grow adds nothing.
    // A null value is not caught above but refused by EAAddElement.
    PWSStatus status = grow(table);
    if (status == 0) status = store(table, keyText, intKey, value);
    if (status != 0) PWS_REPORT(TE_ERRORINFO, status, PWS_FN_HTAddElement, TE_MSG_CALL_FAILED);
    return status;
}

PWSStatus HTDeleteElement(HTTable *table, const char *keyText, uintptr_t intKey) {
    if (!table || !ea_valid_key(keyText, intKey)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_HTDeleteElement, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    EAArray *bucket = table->buckets[bucket_of(table, keyText, intKey)];
    if (!bucket) return TE_MSG_NO_ENTRY;
    PWSStatus status = EADeleteElement(bucket, keyText, intKey);
    // A missing key is an ordinary answer, returned without a report and without touching the
    // count.
    if (status == TE_MSG_NO_ENTRY) return status;
    if (status == 0) {
        --table->elementCount;
        // Shrinking follows the decrement because the size rule reads elementCount. Emptied
        // buckets stay allocated until a rebuild or HTDestroy.
        status = shrink(table);
    }
    if (status != 0) PWS_REPORT(TE_ERRORINFO, status, PWS_FN_HTDeleteElement, TE_MSG_CALL_FAILED);
    return status;
}

PWSStatus HTFindElement(HTTable *table, const char *keyText, uintptr_t intKey, void **value) {
    if (!table || !value || !ea_valid_key(keyText, intKey)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_HTFindElement, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // The key must hash as it did when stored, so a caller's hash function has to give the same
    // result for equal keys throughout the table's life.
    EAArray *bucket = table->buckets[bucket_of(table, keyText, intKey)];
    if (!bucket) return TE_MSG_NO_ENTRY;
    PWSStatus status = EAFindElement(bucket, keyText, intKey, value);
    if (status != 0 && status != TE_MSG_NO_ENTRY)
        PWS_REPORT(TE_ERRORINFO, status, PWS_FN_HTFindElement, TE_MSG_CALL_FAILED);
    return status;
}
