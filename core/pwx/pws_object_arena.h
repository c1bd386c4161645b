/*
 * pws_object_arena.h - objects whose memory is a record of an arena: how their
 * header names the arena, and the way an arena's maker makes the next object of the
 * class it made last without finding that class again (PWSObject_arena.cpp).
 */
#ifndef PWS_OBJECT_ARENA_H
#define PWS_OBJECT_ARENA_H

#include <cstddef>
#include <cstdint>

#include "cp_arena.h"
#include "pws_class.h"

/* The header's flags word of an object whose memory is a record of an arena: the
 * arena's address (aligned to 16 bytes) with this bit set.  Objects of the Java bridge
 * (PWS_OBJECT_FLAG_JAVA) never come from an arena. */
constexpr uintptr_t kPWSFlagArena = CP_ARENA_OBJECT_FLAG;
constexpr uintptr_t kPWSFlagBits = 15;
static_assert((PWS_OBJECT_FLAG_JAVA & ~kPWSFlagBits) == 0 && (PWS_OBJECT_FLAG_JAVA & kPWSFlagArena) == 0,
              "the arena's address leaves the flags their bits");

/* The next object of the class the arena's maker made last, cut without a lookup: when
 * the class asked is the one remembered (the same name text, version and extra size,
 * the shared vector) and no class or class listener was registered since.  Otherwise
 * NULL with *known false, for the general path.  NULL with *known true: out of memory,
 * reported. */
PWSObject *PWSObject_AllocateKnown(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode,
                                   int32_t extraSize, bool *known);
/* Remember for the arena's next objects the class the general path found while the
 * registry's change count stood at changes: only one made with the shared vector whose
 * chain runs no start-up listener (its objects then need nothing but their memory). */
void PWSObject_RememberKnown(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode,
                             int32_t extraSize, uint64_t changes, const PWSClassChain &found, size_t size);

#endif
