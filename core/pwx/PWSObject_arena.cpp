/*
 * PWSObject_arena.cpp - a fast path beside PWSObject_AllocateObjectIn's general way:
 * a reader's arena makes hundreds of thousands of objects of one class, and finding
 * that class by name for each (a name compared, the thread's memo reached, the chain's
 * listeners looked at) cost more than cutting its memory.  The arena remembers the
 * class its maker made last; the next object of that class, while the registry stands
 * unchanged, is its memory cut and its shared vector set, which is all the general
 * path does for a class whose chain runs no start-up listener.
 *
 * The class is known by the address of the maker's name text, which stays the same
 * text while the arena is held (cp_arena.h).  The debug builds check every object made
 * here against the class the general lookup finds.
 */
#include <cassert>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pwx/pws_object_arena.h"
#include "pws_core_internal.h"

PWSObject *PWSObject_AllocateKnown(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode,
                                   int32_t extraSize, bool *known) {
    const CPArenaClass *k = cp_arena_class(arena);
    *known = k->name == className && k->version == version && k->extraSize == extraSize &&
             vepvMode == PWS_VEPV_SHARED && k->changes != 0 && k->changes == PWSObject_ClassChangeCount();
    if (!*known) return nullptr;
#ifndef NDEBUG
    {
        // What the general path would find: the same vector, and nothing to run.
        PWSClassChain chain;
        const PWSClassChain *found = nullptr;
        assert(PWSClass_FindChain(className, version, PWS_FN_PWSObject_AllocateObject, &chain, &found) == 0);
        assert(found->record->tables == k->tables && !found->startupListeners);
        assert(k->size == sizeof(PWSObject) + static_cast<size_t>(k->tables->levelCount) * sizeof(uintptr_t) +
                              static_cast<size_t>(extraSize));
        assert(k->size <= CP_ARENA_LARGEST);
    }
#endif
    auto *object = static_cast<PWSObject *>(cp_arena_alloc(arena, k->size));
    if (!object) {
        PWS_NO_MEMORY(PWS_FN_PWSObject_AllocateObject);
        return nullptr;
    }
    // The record comes zero-filled; its flags word names the arena it goes back to.
    object->flags = reinterpret_cast<uintptr_t>(arena) | kPWSFlagArena;
    object->vepv = k->tables;
    return object;
}

void PWSObject_RememberKnown(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode,
                             int32_t extraSize, uint64_t changes, const PWSClassChain &found, size_t size) {
    CPArenaClass *k = cp_arena_class(arena);
    if (vepvMode != PWS_VEPV_SHARED || found.startupListeners || size > CP_ARENA_LARGEST) {
        k->changes = 0;
        return;
    }
    k->name = className;
    k->version = version;
    k->extraSize = extraSize;
    k->changes = changes;
    k->tables = found.record->tables;
    k->size = size;
}
