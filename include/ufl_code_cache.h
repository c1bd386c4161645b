/*
 * ufl_code_cache.h - the codes of item and option names a form reader has been given
 * during one read.
 *
 * The vocabulary does not change while a form is read, and a form names the same few
 * item types and options over and over, while each question to the XFDL object goes
 * through its stub.  A reader keeps one cache per read (all zero is empty) and asks
 * through UFLCachedCodeByObject; the XFDL object's answer depends on nothing but the
 * name and the kind, so a remembered answer is the answer.  Direct-mapped by the kind and
 * the name's length, first and last byte; a longer name is always asked afresh.
 */
#ifndef UFL_CODE_CACHE_H
#define UFL_CODE_CACHE_H

#include <stdint.h>
#include <string.h>

#include "pws_stubs.h"
#include "ufl_node.h"

#define UFL_CODE_CACHE_SIZE 64
#define UFL_CODE_NAME_MAX 27

/* The codes a reader gives the names the vocabulary does not know (the kinds it asks
 * for are UFL_SCOPE_OPTION and UFL_SCOPE_ITEM). */
#define UFL_ITEM_UNKNOWN 0x3FFFu
#define UFL_OPTION_UNKNOWN 0x7FFFu

typedef struct UFLCodeCacheEntry {
    uint32_t kind; /* 0: empty */
    int16_t code;
    /* The reader's own note on the name (FNSharedNameOf's answer for the XFDL reader),
     * FN_SHARED_NOT_KNOWN while it has made none since the entry was filled. */
    int16_t shared;
    uint8_t length;
    uint8_t next; /* the entry asked for after this one the last time */
    char name[UFL_CODE_NAME_MAX + 1];
} UFLCodeCacheEntry;

typedef struct UFLCodeCache {
    UFLCodeCacheEntry entries[UFL_CODE_CACHE_SIZE];
    uint8_t last; /* the entry asked for last */
} UFLCodeCache;

#ifdef __cplusplus
/* The entry of cache that holds name of kind, filled with the XFDL object's code for it
 * (UFLFindCodeByNameByObject) when it held none or another; NULL for a name longer than
 * an entry keeps. */
inline UFLCodeCacheEntry *UFLCachedEntry(UFLCodeCache *cache, PWSObject *xfdl, const char *name, uint32_t kind) {
    // A form names the same options in the same order item after item: the entry asked
    // for after the last one the time before is tried first, compared to its end (the
    // name's NUL) without measuring the name.
    UFLCodeCacheEntry &last = cache->entries[cache->last % UFL_CODE_CACHE_SIZE];
    UFLCodeCacheEntry &guess = cache->entries[last.next % UFL_CODE_CACHE_SIZE];
    if (guess.kind == kind) {
        size_t at = 0;
        while (at < guess.length && guess.name[at] == name[at]) ++at;
        if (at == guess.length && name[at] == 0) {
            cache->last = static_cast<uint8_t>(last.next % UFL_CODE_CACHE_SIZE);
            return &guess;
        }
    }
    size_t length = 0;
    while (name[length] && length <= UFL_CODE_NAME_MAX) ++length;
    if (length > UFL_CODE_NAME_MAX) return NULL;
    // The few names of a read differ in their length, first or last byte: mapped by those,
    // not by a hash of every byte.
    const uint32_t first = static_cast<unsigned char>(name[0]);
    const uint32_t end = length ? static_cast<unsigned char>(name[length - 1]) : 0u;
    const uint32_t place = (kind >> 16) * 131u + first * 31u + end * 7u + static_cast<uint32_t>(length);
    const uint8_t index = static_cast<uint8_t>(place % UFL_CODE_CACHE_SIZE);
    UFLCodeCacheEntry &entry = cache->entries[index];
    last.next = index;
    cache->last = index;
    if (entry.kind == kind && entry.length == length) {
        // Names are a few bytes: compared in line, not by a call.
        size_t at = 0;
        while (at < length && entry.name[at] == name[at]) ++at;
        if (at == length) return &entry;
    }
    entry.kind = kind;
    entry.code = UFLFindCodeByNameByObject(xfdl, name, kind);
    entry.shared = FN_SHARED_NOT_KNOWN;
    entry.length = static_cast<uint8_t>(length);
    memcpy(entry.name, name, length);
    return &entry;
}

/* The XFDL object's code for name of kind (UFLFindCodeByNameByObject), remembered in cache. */
inline int16_t UFLCachedCodeByObject(UFLCodeCache *cache, PWSObject *xfdl, const char *name, uint32_t kind) {
    const UFLCodeCacheEntry *entry = UFLCachedEntry(cache, xfdl, name, kind);
    return entry ? entry->code : UFLFindCodeByNameByObject(xfdl, name, kind);
}

/* The code a reader gives a name of kind for the vocabulary's answer code (-1: unknown). */
inline uint16_t UFLReaderCodeOf(int16_t code, uint32_t kind) {
    if (code == -1) return kind == UFL_SCOPE_ITEM ? UFL_ITEM_UNKNOWN : UFL_OPTION_UNKNOWN;
    return static_cast<uint16_t>(code);
}

/* The code a reader gives name of kind: the XFDL object's answer through cache when the
 * read has the object (the registry's global answer otherwise), the unknown code of the
 * kind when the vocabulary does not know the name. */
inline uint16_t UFLReaderCode(UFLCodeCache *cache, PWSObject *xfdl, const char *name, uint32_t kind) {
    int16_t code = xfdl && name ? UFLCachedCodeByObject(cache, xfdl, name, kind)
                   : xfdl       ? UFLFindCodeByNameByObject(xfdl, name, kind)
                                : UFLFindCodeByName(name, kind);
    return UFLReaderCodeOf(code, kind);
}
#endif

#endif /* UFL_CODE_CACHE_H */
