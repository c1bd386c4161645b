/*
 * cp_arena.h - records that are made together and given back together, such as the
 * nodes a reader makes for one form.
 *
 * A reader that makes hundreds of thousands of small records pays the general
 * allocator's bookkeeping (a header, a size class, a search of its free lists) for
 * each; an arena cuts them one after the other out of large blocks instead.  Only the
 * arena's maker cuts records, from one thread; a record may be freed later from any
 * thread (a node moved into another form, say).  A freed record is not cut again: its
 * bytes go back with its blocks, once the maker has let go and the last record of the
 * arena is freed.
 */
#ifndef CP_ARENA_H
#define CP_ARENA_H

#include "pws_export.h"
#include "pwx_object.h"

PWS_BEGIN_DECLS

typedef struct CPArena CPArena;

/* The largest record an arena cuts; a larger one is the caller's to take from cp_malloc. */
#define CP_ARENA_LARGEST ((size_t)1024)
/* The bytes of each block the records are cut from: with the C library's header it fills
 * 64 KB, below the size from which the library maps a block of its own, so blocks come
 * from the heap and go back to it for reuse. */
#define CP_ARENA_BLOCK_BYTES (((size_t)64 << 10) - 16)

/* A new arena, held by its maker; NULL when out of memory. */
PWS_API CPArena *cp_arena_create(void);
/* The maker lets go of the arena: no record is cut from it any more, and its blocks go
 * once no record of it is left (at once when none is).  NULL does nothing. */
PWS_API void cp_arena_release(CPArena *arena);
/* A zero-filled record of size bytes (the arena's blocks are not cleared when taken:
 * the record alone is), aligned for any pointer or 64-bit number, cut by the maker (never after cp_arena_release); counted by the allocator's failure hook as
 * one allocation.  NULL when out of memory, or size is 0 or above CP_ARENA_LARGEST. */
PWS_API void *cp_arena_alloc(CPArena *arena, size_t size);
/* Record (from cp_arena_alloc of arena) is freed; from any thread.  A NULL record does
 * nothing. */
PWS_API void cp_arena_free(CPArena *arena, void *record);

/* PWSObject_AllocateObject with the object's memory a record of arena when it fits in
 * one, else from cp_malloc; deleting the object frees the record.  Only the arena's
 * maker calls it, before letting go of the arena.  NULL arena: the general path.  The
 * arena remembers the class of the last object cut, by the address of className, so
 * that the next object of that class is cut without finding it again: the text there
 * must not change while the arena is held (a class name constant). */
PWS_API PWSObject *PWSObject_AllocateObjectIn(CPArena *arena, const char *className, uint32_t version,
                                              int16_t vepvMode, int32_t extraSize);
/* For a maker that writes every byte of its objects: the next object of the class the
 * arena remembers (the last made there through PWSObject_AllocateObjectIn with the same
 * className text, version, extraSize and the shared vector, no class registered since),
 * its header set and its instance words and extra bytes left unwritten, for the caller
 * to write each one.  *known 0 (NULL answered): the arena does not know that class now,
 * make it the general way; *known 1 and NULL: out of memory, reported. */
PWS_API PWSObject *PWSObject_CutKnownIn(CPArena *arena, const char *className, uint32_t version, int32_t extraSize,
                                        int32_t *known);

/* The bit of an object's flags word that says its memory is a record of the arena whose
 * address (aligned to 16 bytes) the rest of the word holds. */
#define CP_ARENA_OBJECT_FLAG ((uintptr_t)1)
/* The bytes a record of size bytes takes from its block: records stay aligned to 8. */
#define CP_ARENA_TAKES(size) (((size_t)(size) + 7) & ~(size_t)7)

/* The part of an arena its maker's inline cut (PWSObject_CutFast) reads and moves: the
 * first member of every arena, the maker's alone.  Only the arena's own code and
 * PWSObject_CutFast touch it. */
typedef struct CPArenaFast {
    char *cut;   /* where the next record starts in the block at hand */
    char *end;   /* where that block ends (both NULL: no block at hand) */
    size_t made; /* records cut so far */
    /* The class of the objects the maker last made here (PWSObject_AllocateObjectIn),
     * known by the address of its name text; changes 0: none known. */
    const char *className;
    uint32_t version;
    int32_t extraSize;
    uint64_t changes;           /* the class registry's change count when it was found */
    VEPV *tables;               /* its shared vector */
    size_t size;                /* an object's bytes */
    const uint64_t *nowChanges; /* the class registry's change count, where it stands */
    /* Not 0 while every record must be cut by the call: while the allocator's failure hook
     * counts allocations, and always in the sanitizer build, whose arena marks the bytes
     * around each record. */
    const uint32_t *holdBack;
} CPArenaFast;

/* PWSObject_CutKnownIn's usual case without a call, for a maker that cuts an object for
 * each of hundreds of thousands of elements: the next object of the class the arena
 * remembers, its header set and its instance bytes unwritten.  NULL when it cannot be
 * cut here (another class, a new block needed, the hook counting, the sanitizer build):
 * PWSObject_CutKnownIn then does it, the same way. */
static inline PWSObject *PWSObject_CutFast(CPArena *arena, const char *className, uint32_t version,
                                           int32_t extraSize) {
    CPArenaFast *f = (CPArenaFast *)arena;
    const size_t take = CP_ARENA_TAKES(f->size);
    PWSObject *object;
    if (f->className != className || f->version != version || f->extraSize != extraSize || f->changes == 0 ||
        f->changes != __atomic_load_n(f->nowChanges, __ATOMIC_ACQUIRE) ||
        __atomic_load_n(f->holdBack, __ATOMIC_RELAXED) != 0 || (size_t)(f->end - f->cut) < take)
        return NULL;
    object = (PWSObject *)f->cut;
    f->cut += take;
    ++f->made;
    object->privateData = NULL;
    object->vepv = f->tables;
    object->flags = (uintptr_t)arena | CP_ARENA_OBJECT_FLAG;
    return object;
}

PWS_END_DECLS

#endif
