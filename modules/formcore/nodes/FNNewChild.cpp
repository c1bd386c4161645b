/*
 * FNNewChild.cpp - a fast path beside FNNewIn and the linking functions, for readers.
 *
 * A reader makes every node of a form the same way: a new node, named, typed, given
 * its line, then appended after the last child of the node it is reading.  Through
 * the general functions that is five calls, each checking what the reader already
 * knows (that the node is alone, where its parent's list ends, that no search has
 * seen it) and each counting a change of shape.  Here the new node is linked as the
 * last child of parent after last in a few stores, and the change is counted once.
 * The outcome is the tree FNNewIn, FNSetNameCopy, FNSetTypeCode, FNSetStartLine and
 * FNInsert (FNAppendChild for a first child) make; a test builds trees both ways and
 * compares every link.
 */
#include <cassert>

#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "pws_report.h"

PWSObject *FNNewChildIn(CPArena *arena, PWSObject *parent, PWSObject *last, const char *name, uint16_t code,
                        int32_t line) {
    if (!parent) {
        PWS_BAD_ARGS(PWS_FN_FNNewChildIn);
        return nullptr;
    }
    FLNode *p = fl_node(parent);
    // last is the end of parent's own list, which the caller keeps track of.
    assert(last ? fl_parent(fl_node(last)) == parent && !fl_node(last)->next() && p->children() != nullptr
                : p->children() == nullptr);
    PWSObject *node = FNNewIn(arena);
    if (!node) return nullptr;
    FLNode *r = fl_node(node);
    // A node that has just been made is alone, nameless and zero-filled.
    assert(!r->up() && !r->next() && !r->previous() && !r->children() && !fl_name(r));
    if (name && !fl_name_copy(r, name)) {
        fl_free_node(node);
        PWS_NO_MEMORY(PWS_FN_FNNewChildIn);
        return nullptr;
    }
    r->typeCode = code;
    r->startLine = line;
    fl_set_up(r, parent, nullptr);
    if (last) {
        // Depth as FNInsert gives it, the sibling's; the list's first node names its new last.
        FLNode *l = fl_node(last);
        r->depth = l->depth;
        l->set_next(node);
        r->set_previous(last);
        fl_node(p->children())->set_previous(node);
    } else {
        r->depth = fl_deeper(p->depth);
        p->set_children(node);
    }
    fl_shape_changed();
    return node;
}
