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

PWS_END_DECLS

#endif
