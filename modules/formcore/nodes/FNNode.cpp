/*
 * FNNode.cpp - form nodes: making and freeing them, and linking them into trees.
 *
 * Every linking function keeps three things true: the nodes of one sibling list
 * share parent, parent compute and (unless an ND variant was used) depth; a
 * parent's children link names the first node of its list; and an argument-list
 * compute node's value names the first of its argument nodes, which have no
 * parent.  A function that takes over a node it cannot link frees it, so a
 * parser's half-built list is never lost or leaked.
 *
 * A first node has no previous sibling, so its previous link is free: in a list with a
 * parent or a parent compute it names the list's last node (NULL when not known yet,
 * and always NULL in a list that hangs nowhere), so appending a child finds the end at
 * once instead of walking every sibling.  Whether a node is first is told by its
 * previous link's node not leading back to it.  Every change of such a list's last
 * node sets its first node's link again.
 */
#include <cassert>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "cp_arena.h"
#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "pws_interfaces.h"
#include "pws_report.h"

const char kNodeClassName[] = PWS_IFACE_formNodeP;

namespace {

FLNode *rec(PWSObject *node) { return fl_node(node); }

// The node after which a list starts: a parent's children, or an argument list's value.
void replace_first(PWSObject *parent, ComputeNode *parentCompute, PWSObject *was, PWSObject *now) {
    if (parent && rec(parent)->children() == was) {
        rec(parent)->set_children(now);
        fl_shape_changed();
    }
    if (parentCompute && parentCompute->value == was) {
        parentCompute->value = now;
        fl_shape_changed();
    }
}

void set_depth_tree(PWSObject *node, int16_t depth) {
    // Most nodes are linked while they are leaves (a reader appends each as it is made):
    // nothing below them to number, and no walk to set up.
    FLNode *r = rec(node);
    if (!r->children() && !fl_compute(r)) {
        r->depth = depth;
        return;
    }
    fl_set_depths(node, nullptr, depth);
}

// Whether node is the first of its list (its previous link, if any, names the last).
bool is_first(PWSObject *node) {
    PWSObject *p = rec(node)->previous();
    return !p || rec(p)->next() != node;
}

// Whether node's list hangs under a parent or a parent compute (so keeps its last node).
bool placed(const FLNode *r) { return r->up() != 0; }

// The first node of node's list: at once from the parent or the argument list when
// they agree with it, else by walking back.
PWSObject *first_of(PWSObject *node) {
    FLNode *r = rec(node);
    PWSObject *parent = fl_parent(r);
    ComputeNode *parentCompute = fl_parent_compute(r);
    PWSObject *f = parent          ? rec(parent)->children()
                   : parentCompute ? static_cast<PWSObject *>(parentCompute->value)
                                   : nullptr;
    if (f && rec(f)->up() == r->up() && is_first(f)) return f;
    while (!is_first(node)) node = rec(node)->previous();
    return node;
}

// Remember last as the last node of the list that first begins.
void note_last(PWSObject *first, PWSObject *last) {
    FLNode *f = rec(first);
    // The last node is of the same list (it may still lead on to a node about to go).
    assert(!last || rec(last)->up() == f->up());
    f->set_previous(placed(f) && last != first ? last : nullptr);
}

// last is now the last node of node's list.  A list hanging nowhere keeps none, so a
// change there needs no walk back to its first node.
void set_last(PWSObject *node, PWSObject *last) {
    if (placed(rec(node))) note_last(first_of(node), last);
}

// The last node of the list first begins (first a first node).
PWSObject *last_of_first(PWSObject *first) {
    if (PWSObject *known = rec(first)->previous()) {
        assert(!rec(known)->next() && rec(known)->up() == rec(first)->up());
        return known;
    }
    PWSObject *last = first;
    while (rec(last)->next()) last = rec(last)->next();
    note_last(first, last);
    return last;
}

// Give node (and the siblings after it when whole) its place in a list; the last node
// given one.
PWSObject *adopt(PWSObject *node, PWSObject *parent, ComputeNode *parentCompute, int16_t depth, bool keepDepth,
                 bool whole) {
    fl_shape_changed();
    PWSObject *last = node;
    for (PWSObject *n = node; n; n = whole ? rec(n)->next() : nullptr) {
        FLNode *r = rec(n);
        fl_set_up(r, parent, parentCompute);
        if (!keepDepth) set_depth_tree(n, depth);
        last = n;
    }
    return last;
}

void unlink(PWSObject *node) {
    FLNode *r = rec(node);
#ifndef NDEBUG
    PWSObject *const wasParent = fl_parent(r);
    ComputeNode *const wasParentCompute = fl_parent_compute(r);
#endif
    // A node on its own (a function's result, a copy not placed yet) changes no shape.
    if (r->previous() || r->next() || r->up()) fl_shape_changed();
    if (!is_first(node)) {
        PWSObject *p = r->previous();
        if (!r->next()) set_last(p, p);
        rec(p)->set_next(r->next());
        if (r->next()) rec(r->next())->set_previous(p);
    } else {
        PWSObject *last = r->previous();  // NULL when not known
        replace_first(fl_parent(r), fl_parent_compute(r), node, r->next());
        if (r->next()) {
            rec(r->next())->set_previous(nullptr);
            note_last(r->next(), last);
        }
    }
    r->set_next(nullptr);
    r->set_previous(nullptr);
    r->set_up(0);
    // Neither the parent nor the argument list may still lead to the node.
    assert(!wasParent || rec(wasParent)->children() != node);
    assert(!wasParentCompute || wasParentCompute->value != node);
}

// Free node and every sibling after it.
void free_chain(PWSObject *node) { fl_free_trees(node, nullptr); }

void free_comments(char **&list, size_t &count) {
    for (size_t i = 0; i < count; ++i) cp_free(list[i]);
    cp_free(list);
    list = nullptr;
    count = 0;
}

// What the extra record holds, freed with it (not the properties: their list goes first).
void free_extra(FLNode *r) {
    FLNodeExtra *x = fl_extra_of(r);
    if (!x) return;
    fl_drop_value_file(r);
    cp_free(x->typeName);
    free_comments(x->commentsBefore, x->beforeCount);
    free_comments(x->commentsAfter, x->afterCount);
    cp_free(x->computeText);
    cp_free(x);
    r->set_side(0);
}

// Let go of the node's name or type name (a shared one is not the node's to free).
void drop_name(FLNode *r) {
    if (!r->nameShared && !r->nameInline) cp_free(r->identifier);
    r->identifier = nullptr;
    r->nameShared = 0;
    r->nameInline = 0;
}

void drop_type(FLNode *r) {
    if (r->typeId == kTypeOwned) {
        cp_free(fl_extra_of(r)->typeName);
        fl_extra_of(r)->typeName = nullptr;
    }
    r->typeId = 0;
}

// The common end of the two prepends and appends.
void append(PWSObject *list, PWSObject *newNode, bool keepDepth) {
    if (!newNode) return;
    if (!list) {
        FNDestroyList(newNode);
        return;
    }
    fl_build_before_leaving(list);
    FLNode *l = rec(list);
    // Statements are appended to the newest one, children to whichever: neither walks.
    PWSObject *first = !l->next() || !placed(l) ? nullptr : first_of(list);
    PWSObject *last = !l->next() ? list : first ? last_of_first(first) : FNGetLast(list);
    assert(!rec(last)->next() && rec(last)->up() == l->up());
    rec(last)->set_next(newNode);
    rec(newNode)->set_previous(last);
    set_last(list, adopt(newNode, fl_parent(l), fl_parent_compute(l), l->depth, keepDepth, true));
}

void prepend(PWSObject *list, PWSObject *newNode, bool keepDepth) {
    if (!list) {
        FNDestroy(newNode);
        return;
    }
    fl_build_before_leaving(list);
    if (!newNode) {
        FNDestroyList(list);
        return;
    }
    PWSObject *first = FNGetFirst(list);
    assert(is_first(first) && newNode != first);
    FLNode *f = rec(first);
    FLNode *n = rec(newNode);
    PWSObject *last = f->previous() ? f->previous() : f->next() ? nullptr : first;  // NULL: not known
    n->set_previous(nullptr);
    n->set_next(first);
    f->set_previous(newNode);
    PWSObject *parent = fl_parent(f);
    ComputeNode *parentCompute = fl_parent_compute(f);
    adopt(newNode, parent, parentCompute, f->depth, keepDepth, false);
    replace_first(parent, parentCompute, first, newNode);
    note_last(newNode, last);
}

void set_children(PWSObject *node, PWSObject *list, bool keepDepth) {
    if (!node) {
        FNDestroyList(list);
        return;
    }
    FLNode *r = rec(node);
    if (r->children()) FNDestroyList(r->children());
    r->set_children(list);
    if (list) {
        rec(list)->set_previous(nullptr);
        note_last(list, adopt(list, node, nullptr, fl_deeper(r->depth), keepDepth, true));
    }
}

}  // namespace

void fl_adopt_elements(PWSObject *node, PWSObject *first) { set_children(node, first, false); }

PWSObject *FNNew(void) { return FNNewIn(nullptr); }

PWSObject *FNNewIn(CPArena *arena) {
    if (fl_register_node_class() != 0) {
        PWS_PASSED_UP(PWS_FN_FNNew, -1);
        PWS_NO_MEMORY(PWS_FN_FNNew);
        return nullptr;
    }
    PWSObject *node =
        PWSObject_AllocateObjectIn(arena, kNodeClassName, PWS_VERSION_formNodeP, PWS_VEPV_SHARED, kNodeExtraSize);
    if (!node) {
        PWS_PASSED_UP(PWS_FN_FNNew, -1);
        PWS_NO_MEMORY(PWS_FN_FNNew);
        return nullptr;
    }
    return fl_node_with_room(node);  // allocated zero-filled: no links, depth 0, type code 0, encoding 0
}

PWSObject *fl_node_with_room(PWSObject *node) {
    if (node->vepv->levelCount >= kNodeLevels) return node;
    // The record fills the instance words of the node class's three levels: a class of
    // that name with fewer, registered before the library's, leaves it no room.
    PWSObject_DeleteObject(node);
    PWS_REPORTF(TE_ERROR, 0, PWS_FN_FNNew, PWS_MSG_NO_CLASS, "%s", kNodeClassName);
    return nullptr;
}

void fl_free_node(PWSObject *node) {
    if (!node) return;
    rec(node)->set_next(nullptr);  // the node alone, not the siblings after it
    fl_free_trees(node, nullptr);
}

void fl_free_trees(PWSObject *nodes, ComputeNode *computes) {
    // Forms may nest without bound (arrays in arrays, calls in calls), so nothing here
    // recurses: what is still to free waits on two lists threaded through the records
    // being freed, form nodes through their next links and compute nodes through their
    // parent-compute links.  Every record is visited at most twice.
    auto push_compute = [&computes](ComputeNode *c) {
        if (!c) return;
        c->parentCompute = computes;
        computes = c;
    };
    // A sibling chain joins the list whole: its last node is linked to the waiting ones.
    auto push_chain = [&nodes](PWSObject *chain) {
        if (!chain) return;
        PWSObject *last = chain;
        while (rec(last)->next()) last = rec(last)->next();
        rec(last)->set_next(nodes);
        nodes = chain;
    };
    while (nodes || computes) {
        if (!nodes) {
            ComputeNode *c = computes;
            computes = c->parentCompute;
            push_compute(c->left);
            push_compute(c->right);
            if (c->kind == UFL_KIND_ARGLIST) {
                if (c->value) fl_shape_changed();
                push_chain(static_cast<PWSObject *>(c->value));
            } else {
                if (c->kind == UFL_KIND_CALL) fl_forget_call_site(c);
                cp_free(c->value);
            }
            cp_free(c);
            continue;
        }
        PWSObject *node = nodes;
        FLNode *r = rec(node);
        if (r->children() || fl_compute(r)) {
            // The node waits under its children, which go first (each subtree before its
            // parent, as a recursive walk would free them), and its compute tree.
            // Searches remember children by parent: a new node at this address has none.
            if (r->children()) fl_shape_changed();
            PWSObject *children = r->children();
            r->set_children(nullptr);
            push_compute(fl_compute(r));
            fl_store_compute(r, nullptr);
            push_chain(children);
            continue;
        }
        nodes = r->next();
        drop_name(r);
        fl_drop_value(r);
        fl_free_packed(r);
        if (fl_properties(r)) {
            // Texts the XFDL reader keeps with a node are the node's.
            for (uint32_t id = 12390; id <= 12394; ++id) {
                void *text = nullptr;
                if (FNGetProperty(node, 0, id, &text) == 0) cp_free(text);
            }
            // The store releases what the node owns: the library record, the check
            // record, and the objects carrying user data and form data.
            fl_free_properties(node);
        }
        free_extra(r);
        PWSObject_DeleteObject(node);
    }
}

bool fl_set_depths(PWSObject *node, ComputeNode *compute, int16_t depth) {
    // Without recursion, for the same reason as freeing: each entry is a node or a
    // compute tree and the depth it takes.
    struct Work {
        PWSObject *node;
        ComputeNode *compute;
        int16_t depth;
    };
    bool touched = false;
    try {
        FLWorkStack<Work> work;
        work.push({node, compute, depth});
        while (!work.empty()) {
            const Work w = work.pop();
            if (w.node) {
                FLNode *r = rec(w.node);
                r->depth = w.depth;
                touched = true;
                const int16_t below = fl_deeper(w.depth);
                for (PWSObject *child = r->children(); child; child = rec(child)->next()) work.push({child, nullptr, below});
                if (ComputeNode *compute = fl_compute(r)) work.push({nullptr, compute, below});
                continue;
            }
            // The argument lists of a tree: its left subtrees and its chain of right operands.
            for (ComputeNode *c = w.compute; c; c = c->right) {
                if (c->kind == UFL_KIND_ARGLIST)
                    for (auto *arg = static_cast<PWSObject *>(c->value); arg; arg = rec(arg)->next())
                        work.push({arg, nullptr, w.depth});
                if (c->left) work.push({nullptr, c->left, w.depth});
            }
        }
    } catch (const std::bad_alloc &) {
        PWS_NO_MEMORY(PWS_FN_FNSetDepth);
        return true;
    }
    return touched;
}

int16_t FNDestroy(PWSObject *node) {
    if (!node) return 0;
    fl_build_before_leaving(node);
    unlink(node);
    fl_free_node(node);
    return 0;
}

void FNDestroyList(PWSObject *node) {
    if (!node) return;
    fl_build_before_leaving(node);
    PWSObject *first = FNGetFirst(node);
    FLNode *f = rec(first);
    replace_first(fl_parent(f), fl_parent_compute(f), first, nullptr);
    free_chain(first);
}

PWSObject *FNGetFirst(PWSObject *node) { return node ? first_of(node) : nullptr; }

PWSObject *FNGetLast(PWSObject *node) {
    if (!node) return nullptr;
    if (fl_unbuilt_page_count.load(std::memory_order_relaxed) != 0 && rec(node)->depth == FN_DEPTH_OPTION)
        fl_build_before_reading(fl_parent(rec(node)));
    if (rec(node)->next() && placed(rec(node))) return last_of_first(first_of(node));
    while (rec(node)->next()) node = rec(node)->next();
    return node;
}

void FNAppend(PWSObject *list, PWSObject *newNode) { append(list, newNode, false); }

void FNAppendND(PWSObject *list, PWSObject *newNode) { append(list, newNode, true); }

void FNPrepend(PWSObject *list, PWSObject *newNode) { prepend(list, newNode, false); }

void FNPrependND(PWSObject *list, PWSObject *newNode) { prepend(list, newNode, true); }

void FNInsert(PWSObject *node, PWSObject *newNode) {
    if (!node) {
        FNDestroy(newNode);
        return;
    }
    fl_build_before_leaving(node);
    FLNode *r = rec(node);
    if (!newNode) {
        if (r->next()) {
            fl_shape_changed();
            set_last(node, node);  // before the old last goes
            free_chain(r->next());
            r->set_next(nullptr);
        }
        return;
    }
    assert(newNode != node);
    FLNode *n = rec(newNode);
    n->set_next(r->next());
    n->set_previous(node);
    if (r->next()) rec(r->next())->set_previous(newNode);
    r->set_next(newNode);
    adopt(newNode, fl_parent(r), fl_parent_compute(r), r->depth, false, false);
    if (!n->next()) set_last(node, newNode);
}

void FNExtract(PWSObject *node) {
    if (!node) return;
    fl_build_before_leaving(node);
    unlink(node);
    set_depth_tree(node, 0);
}

void FNSwap(PWSObject *a, PWSObject *b) {
    if (!a || !b || a == b) return;
    fl_build_before_leaving(a);
    fl_build_before_leaving(b);
    fl_shape_changed();
    if (rec(b)->next() == a) std::swap(a, b);  // adjacent with b first: the same as a first
    FLNode *ra = rec(a), *rb = rec(b);
    // The first and last nodes of the two lists, for their first nodes' links after.
    PWSObject *firstA = placed(ra) ? first_of(a) : nullptr, *firstB = placed(rb) ? first_of(b) : nullptr;
    PWSObject *lastA = firstA ? last_of_first(firstA) : nullptr, *lastB = firstB ? last_of_first(firstB) : nullptr;
    PWSObject *pa = FNGetPrevious(a), *na = ra->next(), *pb = FNGetPrevious(b), *nb = rb->next();
    PWSObject *parentA = fl_parent(ra), *parentB = fl_parent(rb);
    ComputeNode *computeA = fl_parent_compute(ra), *computeB = fl_parent_compute(rb);
    int16_t depthA = ra->depth, depthB = rb->depth;
    if (na == b) {
        rb->set_previous(pa);
        rb->set_next(a);
        ra->set_previous(b);
        ra->set_next(nb);
        if (pa)
            rec(pa)->set_next(b);
        else
            replace_first(parentA, computeA, a, b);
        if (nb) rec(nb)->set_previous(a);
    } else {
        ra->set_previous(pb);
        ra->set_next(nb);
        rb->set_previous(pa);
        rb->set_next(na);
        if (pa)
            rec(pa)->set_next(b);
        else
            replace_first(parentA, computeA, a, b);
        if (na) rec(na)->set_previous(b);
        if (pb)
            rec(pb)->set_next(a);
        else
            replace_first(parentB, computeB, b, a);
        if (nb) rec(nb)->set_previous(a);
        fl_set_up(ra, parentB, computeB);
        fl_set_up(rb, parentA, computeA);
        if (depthA != depthB) {
            set_depth_tree(a, depthB);
            set_depth_tree(b, depthA);
        }
    }
    auto swapped = [a, b](PWSObject *n) { return n == a ? b : n == b ? a : n; };
    if (firstA) note_last(swapped(firstA), swapped(lastA));
    if (firstB) note_last(swapped(firstB), swapped(lastB));
}

const char *FNGetName(PWSObject *node) { return node ? fl_name(rec(node)) : nullptr; }

namespace {

// name (the node's own text, or NULL), the shared name shared or the short name word
// (when given) becomes the node's name; the caller counts the change of shape.
void put_name(FLNode *r, char *name, uint8_t shared, const char *word) {
    drop_name(r);
    if (word) {
        std::memcpy(r->nameInlined, word, sizeof(char *));
        r->nameInline = 1;
        return;
    }
    r->identifier = shared ? const_cast<char *>(fl_shared_text(shared)) : name;
    r->nameShared = shared ? 1 : 0;
}

void set_name(FLNode *r, char *name, uint8_t shared) {
    put_name(r, name, shared, nullptr);
    fl_shape_changed();
}

// The short name (kInlineName bytes at most, NUL-terminated) that name's bytes make, in
// the word that holds it; whether name is that short.  Made apart from the node, so a
// name read from the node itself can be set again.
bool short_name(const char *name, char (&word)[sizeof(char *)]) {
    const size_t length = strnlen(name, sizeof word);
    if (length > kInlineName) return false;
    std::memset(word, 0, sizeof word);
    std::memcpy(word, name, length);
    return true;
}

void set_short_name(FLNode *r, const char (&word)[sizeof(char *)]) {
    put_name(r, nullptr, 0, word);
    fl_shape_changed();
}

// type (the node's own text, or NULL) or the shared name shared becomes the node's
// type name; a text of its own needs the extra record, made before anything changes.
// 0, or -1 (reported under id, type freed, the node as it was).
int16_t set_type(FLNode *r, char *type, uint8_t shared, uint32_t id) {
    if (type && !fl_extra(r)) {
        cp_free(type);
        return PWS_NO_MEMORY(id);
    }
    drop_type(r);
    fl_shape_changed();
    if (shared) {
        r->typeId = shared;
    } else if (type) {
        fl_extra_of(r)->typeName = type;
        r->typeId = kTypeOwned;
    }
    return 0;
}

}  // namespace

void FNSetName(PWSObject *node, char *name) {
    if (!node) {
        cp_free(name);
        return;
    }
    fl_build_before_rename(node);
    // The names of options and item types recur in every item: nodes share one copy.
    const uint8_t shared = name ? fl_shared_name(name) : 0;
    char word[sizeof(char *)];
    if (!shared && name && short_name(name, word)) {
        cp_free(name);
        set_short_name(rec(node), word);
        return;
    }
    if (shared) {
        cp_free(name);
        name = nullptr;
    }
    set_name(rec(node), name, shared);
}

const char *FNGetType(PWSObject *node) {
    if (!node) return nullptr;
    const FLNode *r = rec(node);
    return r->typeId == kTypeOwned ? fl_extra_of(r)->typeName : fl_shared_text(r->typeId);
}

void FNSetType(PWSObject *node, char *type) {
    if (!node) {
        cp_free(type);
        return;
    }
    fl_build_before_rename(node);
    const uint8_t shared = type ? fl_shared_name(type) : 0;
    if (shared) {
        cp_free(type);
        type = nullptr;
    }
    set_type(rec(node), type, shared, PWS_FN_FNSetType);
}

uint16_t FNGetTypeCode(PWSObject *node) { return node ? rec(node)->typeCode : 0; }

void FNSetTypeCode(PWSObject *node, uint16_t code) {
    if (!node) return;
    fl_build_before_rename(node);
    FLNode *r = rec(node);
    r->typeCode = code;
    // A node on its own (one a reader has just made) is in no tree a search has looked
    // at: linking it changes the shape then.
    if (r->previous() || r->next() || r->up() || r->children() || fl_compute(r) || fl_packed_of(r))
        fl_shape_changed();
}

void FNSetTypeAndCode(PWSObject *node, char *type, uint16_t code) {
    FNSetType(node, type);
    FNSetTypeCode(node, code);
}

namespace {

// The copy-taking setters make everything they need before touching the node (the
// copy, and the extra record when the text is kept there), so a caller holding only
// borrowed text has one call to make and nothing to unwind: on failure the node keeps
// what it had.  take is the setter that takes the copy over; id the caller's.
int16_t set_copy(PWSObject *node, const char *text, void (*take)(PWSObject *, char *), bool inExtra, uint32_t id) {
    if (!node) return PWS_BAD_ARGS(id);
    if (text && inExtra && !fl_extra(rec(node))) return PWS_NO_MEMORY(id);
    char *copy = text ? cp_strdup(text) : nullptr;
    if (text && !copy) return PWS_NO_MEMORY(id);
    take(node, copy);
    return 0;
}

}  // namespace

// A shared name, or one short enough to keep in the record, is taken without a copy.
bool fl_name_copy(FLNode *r, const char *name) { return fl_name_copy_shared(r, name, name ? fl_shared_name(name) : 0); }

bool fl_name_copy_shared(FLNode *r, const char *name, uint8_t shared) {
    assert(shared == (name ? fl_shared_name(name) : 0));
    char word[sizeof(char *)];
    const bool isShort = !shared && name && short_name(name, word);  // no copy: kept in the record
    char *copy = nullptr;
    if (!shared && !isShort && name && !(copy = cp_strdup(name))) return false;
    put_name(r, copy, shared, isShort ? word : nullptr);
    return true;
}

int16_t FNSetNameCopy(PWSObject *node, const char *name) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_FNSetNameCopy);
    fl_build_before_rename(node);
    if (!fl_name_copy(rec(node), name)) return PWS_NO_MEMORY(PWS_FN_FNSetNameCopy);
    fl_shape_changed();
    return 0;
}

int16_t FNSetTypeCopy(PWSObject *node, const char *type) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_FNSetTypeCopy);
    fl_build_before_rename(node);
    const uint8_t shared = type ? fl_shared_name(type) : 0;
    char *copy = type && !shared ? cp_strdup(type) : nullptr;
    if (type && !shared && !copy) return PWS_NO_MEMORY(PWS_FN_FNSetTypeCopy);
    return set_type(rec(node), copy, shared, PWS_FN_FNSetTypeCopy);
}

PWSObject *FNGetChildren(PWSObject *node) {
    if (!node) return nullptr;
    fl_build_before_reading(node);
    // Packed elements are made first; without the memory for them the option has none
    // to show yet (the want is reported) and keeps them.
    if (fl_has_packed(rec(node)) && !fl_reach_elements(node)) return nullptr;
    return rec(node)->children();
}

void FNSetChildren(PWSObject *node, PWSObject *list) {
    fl_build_before_children_change(node);
    if (node) fl_free_packed(rec(node));  // replaced as the nodes would be
    set_children(node, list, false);
}

void FNSetChildrenND(PWSObject *node, PWSObject *list) {
    fl_build_before_children_change(node);
    if (node) fl_free_packed(rec(node));
    set_children(node, list, true);
}

void FNPrependChild(PWSObject *node, PWSObject *newNode) {
    if (!node) {
        FNDestroy(newNode);
        return;
    }
    fl_build_before_children_change(node);
    FLNode *r = rec(node);
    if (!newNode) {
        fl_free_packed(r);
        if (r->children()) FNDestroyList(r->children());
        return;
    }
    if (!fl_unpack(node)) {  // the new first goes before the elements
        FNDestroy(newNode);
        return;
    }
    if (r->children()) {
        prepend(r->children(), newNode, false);
    } else {
        r->set_children(newNode);
        adopt(newNode, node, nullptr, fl_deeper(r->depth), false, false);
    }
}

void FNAppendChild(PWSObject *node, PWSObject *newNode) {
    if (!newNode) return;
    if (!node) {
        FNDestroy(newNode);
        return;
    }
    fl_build_before_children_change(node);
    if (!fl_unpack(node)) {  // the new last goes after the elements
        FNDestroy(newNode);
        return;
    }
    FLNode *r = rec(node);
    if (r->children()) {
        append(r->children(), newNode, false);
    } else {
        r->set_children(newNode);
        rec(newNode)->set_previous(nullptr);
        note_last(newNode, adopt(newNode, node, nullptr, fl_deeper(r->depth), false, true));
    }
}

PWSObject *FNGetNext(PWSObject *node) {
    if (!node) return nullptr;
    PWSObject *next = rec(node)->next();
    // The checker stepping past an option is done with the elements made for its walk.
    if (fl_passing_count.load(std::memory_order_relaxed) != 0 && FLTReadingOwnOptions() == 0)
        fl_passed_over(node);
    // The end of an item's options may be where its page's options still to be made go.
    if (!next && fl_unbuilt_page_count.load(std::memory_order_relaxed) != 0 && rec(node)->depth == FN_DEPTH_OPTION) {
        fl_build_before_reading(fl_parent(rec(node)));
        next = rec(node)->next();
    }
    return next;
}

PWSObject *FNGetPrevious(PWSObject *node) { return node && !is_first(node) ? rec(node)->previous() : nullptr; }

void FNSetNext(PWSObject *node, PWSObject *list) {
    if (!node) {
        FNDestroyList(list);
        return;
    }
    fl_build_before_leaving(node);
    FLNode *r = rec(node);
    if (r->next()) fl_shape_changed();
    set_last(node, node);  // before the old last goes
    free_chain(r->next());
    r->set_next(list);
    if (list) {
        rec(list)->set_previous(node);
        set_last(node, adopt(list, fl_parent(r), fl_parent_compute(r), r->depth, false, true));
    }
}

int16_t FNGetDepth(PWSObject *node) { return node ? rec(node)->depth : -10; }

void FNSetDepth(PWSObject *node, int16_t depth) {
    if (!node) return;
    set_depth_tree(node, depth);
    fl_shape_changed();
}

PWSObject *FNGetParentForm(PWSObject *node) { return node ? fl_parent(rec(node)) : nullptr; }

PWSObject *FNGetTopFormNode(PWSObject *node) {
    while (node) {
        FLNode *r = rec(node);
        if (PWSObject *parent = fl_parent(r)) {
            node = parent;
        } else if (ComputeNode *parentCompute = fl_parent_compute(r)) {
            // An argument of a function call: go on from the node whose compute holds it.
            PWSObject *owner = CNBypassComputeNode(parentCompute);
            if (!owner) break;
            node = owner;
        } else {
            break;
        }
    }
    return node;
}

int32_t FNGetStartLine(PWSObject *node) { return node ? rec(node)->startLine : 0; }

void FNSetStartLine(PWSObject *node, int32_t line) {
    if (node) rec(node)->startLine = line;
}

int32_t FNGetEndLine(PWSObject *node) { return node && fl_extra_of(rec(node)) ? fl_extra_of(rec(node))->endLine : 0; }

void FNSetEndLine(PWSObject *node, int32_t line) {
    if (!node || (line == 0 && !fl_extra_of(rec(node)))) return;
    FLNodeExtra *x = fl_extra(rec(node));
    if (!x) {
        PWS_NO_MEMORY(PWS_FN_FNSetEndLine);
        return;
    }
    x->endLine = line;
}

const char *FNGetComment(PWSObject *node, size_t index, int16_t kind) {
    if (!node || index == 0 || !fl_extra_of(rec(node))) return nullptr;
    const FLNodeExtra *x = fl_extra_of(rec(node));
    if (kind == FN_COMMENT_BEFORE) return index <= x->beforeCount ? x->commentsBefore[index - 1] : nullptr;
    if (kind == FN_COMMENT_AFTER) return index <= x->afterCount ? x->commentsAfter[index - 1] : nullptr;
    return nullptr;
}

size_t FNAddComment(PWSObject *node, char *text, int16_t kind) {
    if (!node || (kind != FN_COMMENT_BEFORE && kind != FN_COMMENT_AFTER)) {
        cp_free(text);
        return 0;
    }
    FLNodeExtra *x = fl_extra(rec(node));
    if (!x) {
        PWS_NO_MEMORY(PWS_FN_FNAddComment);
        cp_free(text);
        return 0;
    }
    char **&list = kind == FN_COMMENT_BEFORE ? x->commentsBefore : x->commentsAfter;
    size_t &count = kind == FN_COMMENT_BEFORE ? x->beforeCount : x->afterCount;
    auto *grown = static_cast<char **>(cp_realloc(list, (count + 1) * sizeof(char *), count * sizeof(char *)));
    if (!grown) {
        // The comments the node had stay: only the new one is lost.
        PWS_NO_MEMORY(PWS_FN_FNAddComment);
        cp_free(text);
        return 0;
    }
    list = grown;
    list[count++] = text;
    return count;
}

ComputeNode *FNGetComputeNode(PWSObject *node) { return node ? fl_compute(rec(node)) : nullptr; }

namespace {

void set_compute(PWSObject *node, ComputeNode *tree, bool keepDepth) {
    if (!node) {
        CNDestroy(tree);
        return;
    }
    FLNode *r = rec(node);
    // The compute takes the place packed elements hold: their nodes are made first.
    if (tree && !fl_unpack(node)) {
        CNDestroy(tree);
        return;
    }
    CNDestroy(fl_compute(r));
    fl_store_compute(r, tree);
    if (FLNodeExtra *x = fl_extra_of(r)) {
        cp_free(x->computeText);
        x->computeText = nullptr;
    }
    if (tree) {
        CNSetParentForm(tree, node);
        if (!keepDepth) CNSetDepth(tree, fl_deeper(r->depth));
    }
}

}  // namespace

void FNSetComputeNode(PWSObject *node, ComputeNode *tree) { set_compute(node, tree, false); }

// A parser builds calls inside calls from the inside out: numbering each new argument's
// whole tree again would cost the square of the nesting, so it numbers the finished
// statement once instead.
void FNSetComputeNodeND(PWSObject *node, ComputeNode *tree) { set_compute(node, tree, true); }

void FNIgnoreComputeNode(PWSObject *node) {
    if (node) fl_store_compute(rec(node), nullptr);
}

const char *FNGetComputeString(PWSObject *node) {
    if (!node) return nullptr;
    FLNode *r = rec(node);
    FLNodeExtra *x = fl_extra_of(r);
    if (x && x->computeText) return x->computeText;
    if (!fl_compute(r)) return nullptr;
    // The text is kept beside the compute until either changes.
    if (!(x = fl_extra(r))) {
        PWS_NO_MEMORY(PWS_FN_FNGetComputeString);
        return nullptr;
    }
    x->computeText = CNGeneratePrintString(x->compute);
    return x->computeText;
}

void FNSetComputeString(PWSObject *node, char *text) {
    if (!node) {
        cp_free(text);
        return;
    }
    FLNode *r = rec(node);
    if (!text) {
        CNDestroy(fl_compute(r));
        fl_store_compute(r, nullptr);
        if (FLNodeExtra *x = fl_extra_of(r)) {
            cp_free(x->computeText);
            x->computeText = nullptr;
        }
        return;
    }
    FLNodeExtra *x = fl_extra(r);
    if (!x) {
        PWS_NO_MEMORY(PWS_FN_FNSetComputeString);
        cp_free(text);
        return;
    }
    CNDestroy(x->compute);
    x->compute = nullptr;
    cp_free(x->computeText);
    x->computeText = text;
}

int16_t FNSetComputeStringCopy(PWSObject *node, const char *text) {
    return set_copy(node, text, FNSetComputeString, true, PWS_FN_FNSetComputeStringCopy);
}

int16_t FNHasComputation(PWSObject *node) {
    if (!node) return -1;
    const FLNodeExtra *x = fl_extra_of(rec(node));
    return fl_compute(rec(node)) || (x && x->computeText) ? 0 : -1;
}

void *FNGetUserData(PWSObject *node) { return node && fl_extra_of(rec(node)) ? fl_extra_of(rec(node))->userData : nullptr; }

void FNSetUserData(PWSObject *node, void *data) {
    if (!node || (!data && !fl_extra_of(rec(node)))) return;
    FLNodeExtra *x = fl_extra(rec(node));
    if (!x) {
        PWS_NO_MEMORY(PWS_FN_FNSetUserData);
        return;
    }
    x->userData = data;
}

uint32_t FNGetFlags(PWSObject *node) {
    if (!node) return 0;
    const FLNodeExtra *x = fl_extra_of(rec(node));
    return (rec(node)->omitted() ? FN_FLAG_OMITTED : 0u) | (x ? x->flags : 0u);
}

void FNSetFlags(PWSObject *node, uint32_t flags) {
    if (!node) return;
    FLNode *r = rec(node);
    // The filters set and clear only the left-out flag, which the record keeps; any
    // other needs the extra record, made before anything changes.
    const uint32_t others = flags & ~FN_FLAG_OMITTED;
    FLNodeExtra *x = others ? fl_extra(r) : fl_extra_of(r);
    if (others && !x) {
        PWS_NO_MEMORY(PWS_FN_FNSetFlags);
        return;
    }
    r->set_omitted((flags & FN_FLAG_OMITTED) != 0);
    if (x) x->flags = others;
}

int16_t FNGetSigLockCount(PWSObject *node) { return node && fl_extra_of(rec(node)) ? fl_extra_of(rec(node))->sigLocks : 0; }

void FNChangeSigLock(PWSObject *node, int16_t delta) {
    if (!node || (delta <= 0 && !fl_extra_of(rec(node)))) return;
    FLNodeExtra *x = fl_extra(rec(node));
    if (!x) {
        PWS_NO_MEMORY(PWS_FN_FNChangeSigLock);
        return;
    }
    // Saturate rather than wrap: a wrapped count would unlock a signed node.
    int32_t count = static_cast<int32_t>(x->sigLocks) + delta;
    if (count < 0) count = 0;
    if (count > INT16_MAX) count = INT16_MAX;
    x->sigLocks = static_cast<int16_t>(count);
}

void FNSetParentCompute(PWSObject *node, ComputeNode *compute) {
    if (!node) return;
    if (is_first(node)) rec(node)->set_previous(nullptr);  // its list's last is found afresh
    fl_set_up(rec(node), nullptr, compute);
    fl_shape_changed();
}

ComputeNode *FNGetParentCompute(PWSObject *node) { return node ? fl_parent_compute(rec(node)) : nullptr; }

FLNodeExtra *fl_extra(FLNode *r) {
    if (FLNodeExtra *x = fl_extra_of(r); x || !r) return x;
    // The extra record takes the place packed elements hold: their nodes are made first.
    if (!fl_unpack_record(r)) return nullptr;
    auto *x = static_cast<FLNodeExtra *>(cp_malloc(sizeof(FLNodeExtra)));
    if (!x) return nullptr;
    std::memset(x, 0, sizeof *x);
    x->compute = fl_compute(r);
    if (FNProperties *alone = fl_properties_alone(r)) {
        x->properties = alone;
        alone->compute = nullptr;
    }
    r->set_side(reinterpret_cast<uintptr_t>(x));
    return x;
}
