/*
 * PWSObject_arena.cpp - a fast path beside PWSObject_AllocateObjectIn's general way:
 * a reader's arena makes hundreds of thousands of objects of one class, and finding
 * that class by name for each (the name hashed and compared in the registry's index,
 * the chain its record keeps read) costs more than cutting its memory.  The arena remembers the
 * class its maker made last; the next object of that class, while the registry stands
 * unchanged, is its memory cut and its shared vector set, which is all the general
 * path does for a class whose chain runs no start-up listener.
 *
 * The class is known by the address of the maker's name text, which stays the same
 * text while the arena is held (cp_arena.h).  The debug builds check every object made
 * here against the class the general lookup finds.  A maker that writes every byte of
 * its objects (a reader's nodes) takes them uncleared (PWSObject_CutKnownIn): their
 * memory is then written once, by the maker, instead of cleared first.
 */
#include <cassert>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pwx/pws_object_arena.h"
#include "pws_core_internal.h"

namespace {

// The object of the class the arena remembers, its header written and its instance
// bytes as the block had them; NULL with *known false when the arena does not know
// that class now, NULL with *known true when out of memory (reported).
PWSObject *cut_known(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode, int32_t extraSize,
                     bool *known, size_t *size) {
    const CPArenaFast *k = cp_arena_class(arena);
    *known = k->className == className && k->version == version && k->extraSize == extraSize &&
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
    auto *object = static_cast<PWSObject *>(cp_arena_cut(arena, k->size));
    if (!object) {
        PWS_NO_MEMORY(PWS_FN_PWSObject_AllocateObject);
        return nullptr;
    }
    // The header whole: no private data yet, the shared vector, and the flags word
    // naming the arena the record goes back to.
    object->privateData = nullptr;
    object->vepv = k->tables;
    object->flags = reinterpret_cast<uintptr_t>(arena) | kPWSFlagArena;
    *size = k->size;
    return object;
}

}  // namespace

PWSObject *PWSObject_AllocateKnown(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode,
                                   int32_t extraSize, bool *known) {
    size_t size = 0;
    PWSObject *object = cut_known(arena, className, version, vepvMode, extraSize, known, &size);
    // The instance words and extra bytes start zero, as the general path gives them.
    if (object) std::memset(static_cast<void *>(object->instance), 0, size - sizeof(PWSObject));
    return object;
}

PWSObject *PWSObject_CutKnownIn(CPArena *arena, const char *className, uint32_t version, int32_t extraSize,
                                int32_t *known) {
    if (known) *known = 0;
    if (!arena || !className || !known) {
        PWS_BAD_ARGS(PWS_FN_PWSObject_CutKnownIn);
        return nullptr;
    }
    bool isKnown = false;
    size_t size = 0;
    PWSObject *object = cut_known(arena, className, version, PWS_VEPV_SHARED, extraSize, &isKnown, &size);
    *known = isKnown ? 1 : 0;
    return object;
}

void PWSObject_RememberKnown(CPArena *arena, const char *className, uint32_t version, int16_t vepvMode,
                             int32_t extraSize, uint64_t changes, const PWSClassChain &found, size_t size) {
    CPArenaFast *k = cp_arena_class(arena);
    if (vepvMode != PWS_VEPV_SHARED || found.startupListeners || size > CP_ARENA_LARGEST) {
        k->changes = 0;
        return;
    }
    k->className = className;
    k->version = version;
    k->extraSize = extraSize;
    k->changes = changes;
    k->tables = found.record->tables;
    k->size = size;
}
