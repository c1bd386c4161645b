/*
 * FNNewChild.cpp - a fast path beside FNNewIn and the linking functions, for readers.
 *
 * A reader makes every node of a form the same way: a new node, named, typed, given
 * its line, then appended after the last child of the node it is reading.  Through
 * the general functions that is five calls, each checking what the reader already
 * knows (that the node is alone, where its parent's list ends, that no search has
 * seen it) and each counting a change of shape.  Here the new node is linked as the
 * last child of parent after last in a few stores, its name's shared text taken as
 * the reader looked it up once for every node of that name (FNSharedNameOf) or found
 * by the vocabulary code the reader already has, an item's shared type set with it,
 * and the change of shape is left to the reader: the shape number is one word every thread counts on with a locked add,
 * which also waits for the stores into fresh memory before it, and nobody can look at
 * a tree while a reader builds it, so the reader counts its changes once
 * (FNShapeChanged) before anyone may.  The outcome is the tree FNNewIn, FNSetNameCopy,
 * FNSetTypeCopy, FNSetTypeCode, FNSetStartLine and FNInsert (FNAppendChild for a first
 * child) make;
 * a test builds trees both ways and compares every link.
 *
 * The node's memory, once the arena knows the node class, is cut uncleared and written
 * here whole (the header by the cut, the record from a blank one): one pass over fresh
 * memory instead of the block cleared first and the record written again.  The cut is
 * inline (PWSObject_CutFast), and by the call only when a block ends, the failure hook
 * counts or the sanitizer build marks the bytes around each record.  A test fills the
 * arena's new blocks with a pattern and reads forms both ways.
 */
#include <cassert>
#include <cstring>

#include "cp_arena.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "pws_report.h"

namespace {

// Every byte of a node object: its header and its record, with the whole copies of the
// links after it where the build keeps them.
static_assert(sizeof(FLNode) + (FL_LINKS_SEEN ? kSeenWords * sizeof(uintptr_t) : 0) ==
                  kNodeLevels * sizeof(uintptr_t) + static_cast<size_t>(kNodeExtraSize),
              "the blank record covers every instance byte of a node");

// A new node, alone, nameless and blank; NULL when out of memory or the node class
// leaves no room (reported).  Cut uncleared when the arena knows the node class (inline
// while the block at hand has room, else by the call), and then written whole here;
// else made the general way, zero-filled.
PWSObject *new_blank_node(CPArena *arena) {
    PWSObject *node = arena ? PWSObject_CutFast(arena, kNodeClassName, PWS_VERSION_formNodeP, kNodeExtraSize) : nullptr;
    if (!node) {
        int32_t known = 0;
        node = arena ? PWSObject_CutKnownIn(arena, kNodeClassName, PWS_VERSION_formNodeP, kNodeExtraSize, &known)
                     : nullptr;
        if (!known) return FNNewIn(arena);
        if (!node) {
            PWS_NO_MEMORY(PWS_FN_FNNewChildIn);
            return nullptr;
        }
    }
    assert(node->privateData == nullptr && (node->flags & 1u) != 0);
    if (node->vepv->levelCount < kNodeLevels) {
        // A class of that name too small for the record: cleared as far as it goes and
        // given back the way the general path gives it back.
        std::memset(static_cast<void *>(node->instance), 0,
                    static_cast<size_t>(node->vepv->levelCount) * sizeof(uintptr_t) + kNodeExtraSize);
        return fl_node_with_room(node);
    }
    FLNode *r = fl_node(node);
    *r = FLNode{};
#if FL_LINKS_SEEN
    std::memset(static_cast<void *>(r + 1), 0, kSeenWords * sizeof(uintptr_t));
#endif
    return node;
}

}  // namespace

PWSObject *FNNewChildIn(CPArena *arena, PWSObject *parent, PWSObject *last, const char *name, int16_t shared,
                        uint8_t type, uint16_t code, int32_t line) {
    if (!parent) {
        PWS_BAD_ARGS(PWS_FN_FNNewChildIn);
        return nullptr;
    }
    FLNode *p = fl_node(parent);
    // last is the end of parent's own list, which the caller keeps track of.
    assert(last ? fl_parent(fl_node(last)) == parent && !fl_node(last)->next() && p->children() != nullptr
                : p->children() == nullptr);
    PWSObject *node = new_blank_node(arena);
    if (!node) return nullptr;
    FLNode *r = fl_node(node);
    // A node that has just been made is alone, nameless and zero-filled.
    assert(!r->up() && !r->next() && !r->previous() && !r->children() && !fl_name(r));
    // A name the caller has looked up once for all its nodes (an option's, most often)
    // is one of the shared texts or not; only the others are looked up here.
    assert(shared == FN_SHARED_NOT_KNOWN || shared == (name ? fl_shared_name(name) : 0));
    assert(type < kTypeOwned);
    const uint8_t id = shared != FN_SHARED_NOT_KNOWN ? static_cast<uint8_t>(shared)
                       : name                        ? fl_shared_name_coded(name, code)
                                                     : 0;
    if (id) {
        r->identifier = const_cast<char *>(fl_shared_text(id));
        r->nameShared = 1;
    } else if (name && !fl_name_copy_shared(r, name, 0)) {
        fl_free_node(node);
        PWS_NO_MEMORY(PWS_FN_FNNewChildIn);
        return nullptr;
    }
    r->typeId = type;
    r->typeCode = code;
    r->startLine = line;
    r->set_new_links(last, reinterpret_cast<uintptr_t>(parent));
    if (last) {
        // Depth as FNInsert gives it, the sibling's; the list's first node names its new last.
        FLNode *l = fl_node(last);
        r->depth = l->depth;
        l->set_next(node);
        fl_node(p->children())->set_previous(node);
    } else {
        r->depth = fl_deeper(p->depth);
        p->set_children(node);
    }
    return node;
}

int16_t FNSharedNameOf(const char *name, uint16_t code) { return name ? fl_shared_name_coded(name, code) : 0; }

void FNShapeChanged(void) { fl_shape_changed(); }
