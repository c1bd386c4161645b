/*
 * ufl_code_cache.h - the codes of item and option names a form reader has been given
 * during one read.
 *
 * The vocabulary does not change while a form is read, and a form names the same few
 * item types and options over and over, while each question to the XFDL object goes
 * through its stub.  A reader keeps one cache per read (all zero is empty) and asks
 * through UFLCachedCodeByObject; the XFDL object's answer depends on nothing but the
 * name and the kind, so a remembered answer is the answer.  Direct-mapped by name and
 * kind; a longer name is always asked afresh.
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
    uint8_t length;
    char name[UFL_CODE_NAME_MAX + 1];
} UFLCodeCacheEntry;

typedef struct UFLCodeCache {
    UFLCodeCacheEntry entries[UFL_CODE_CACHE_SIZE];
} UFLCodeCache;

#ifdef __cplusplus
/* The XFDL object's code for name of kind (UFLFindCodeByNameByObject), remembered in cache. */
inline int16_t UFLCachedCodeByObject(UFLCodeCache *cache, PWSObject *xfdl, const char *name, uint32_t kind) {
    size_t length = 0;
    uint32_t hash = 2166136261u ^ kind;
    for (; name[length] && length <= UFL_CODE_NAME_MAX; ++length)
        hash = (hash ^ static_cast<unsigned char>(name[length])) * 16777619u;
    if (length > UFL_CODE_NAME_MAX) return UFLFindCodeByNameByObject(xfdl, name, kind);
    UFLCodeCacheEntry &entry = cache->entries[hash % UFL_CODE_CACHE_SIZE];
    if (entry.kind == kind && entry.length == length && memcmp(entry.name, name, length) == 0) return entry.code;
    int16_t code = UFLFindCodeByNameByObject(xfdl, name, kind);
    entry.kind = kind;
    entry.code = code;
    entry.length = static_cast<uint8_t>(length);
    memcpy(entry.name, name, length);
    return code;
}

/* The code a reader gives name of kind: the XFDL object's answer through cache when the
 * read has the object (the registry's global answer otherwise), the unknown code of the
 * kind when the vocabulary does not know the name. */
inline uint16_t UFLReaderCode(UFLCodeCache *cache, PWSObject *xfdl, const char *name, uint32_t kind) {
    int16_t code = xfdl && name ? UFLCachedCodeByObject(cache, xfdl, name, kind)
                   : xfdl       ? UFLFindCodeByNameByObject(xfdl, name, kind)
                                : UFLFindCodeByName(name, kind);
    if (code == -1) return kind == UFL_SCOPE_ITEM ? UFL_ITEM_UNKNOWN : UFL_OPTION_UNKNOWN;
    return static_cast<uint16_t>(code);
}
#endif

#endif /* UFL_CODE_CACHE_H */
