/*
 * FNNode.cpp - form nodes: making and freeing them, and linking them into trees.
 *
 * Every linking function keeps three things true: the nodes of one sibling list
 * share parent, parent compute and (unless an ND variant was used) depth; a
 * parent's children link names the first node of its list; and an argument-list
 * compute node's value names the first of its argument nodes, which have no
 * parent.  A function that takes over a node it cannot link frees it, so a
 * parser's half-built list is never lost or leaked.
 */
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "pws_interfaces.h"
#include "pws_report.h"

namespace {

constexpr const char *kNodeClass = PWS_IFACE_formNodeP;

FLNode *rec(PWSObject *node) { return fl_node(node); }

// The node after which a list starts: a parent's children, or an argument list's value.
void replace_first(PWSObject *parent, ComputeNode *parentCompute, PWSObject *was, PWSObject *now) {
    if (parent && rec(parent)->children == was) {
        rec(parent)->children = now;
        fl_shape_changed();
    }
    if (parentCompute && parentCompute->value == was) {
        parentCompute->value = now;
        fl_shape_changed();
    }
}

void set_depth_tree(PWSObject *node, int16_t depth) { fl_set_depths(node, nullptr, depth); }

// Give node (and the siblings after it when whole) its place in a list.
void adopt(PWSObject *node, PWSObject *parent, ComputeNode *parentCompute, int16_t depth, bool keepDepth,
           bool whole) {
    fl_shape_changed();
    for (PWSObject *n = node; n; n = whole ? rec(n)->next : nullptr) {
        FLNode *r = rec(n);
        r->parent = parent;
        r->parentCompute = parentCompute;
        if (!keepDepth) set_depth_tree(n, depth);
    }
}

void unlink(PWSObject *node) {
    FLNode *r = rec(node);
    // A node on its own (a function's result, a copy not placed yet) changes no shape.
    if (r->previous || r->next || r->parent || r->parentCompute) fl_shape_changed();
    if (r->previous)
        rec(r->previous)->next = r->next;
    else
        replace_first(r->parent, r->parentCompute, node, r->next);
    if (r->next) rec(r->next)->previous = r->previous;
    r->next = r->previous = r->parent = nullptr;
    r->parentCompute = nullptr;
}

// Free node and every sibling after it.
void free_chain(PWSObject *node) { fl_free_trees(node, nullptr); }

void free_comments(char **&list, size_t &count) {
    for (size_t i = 0; i < count; ++i) cp_free(list[i]);
    cp_free(list);
    list = nullptr;
    count = 0;
}

// The common end of the two prepends and appends.
void append(PWSObject *list, PWSObject *newNode, bool keepDepth) {
    if (!newNode) return;
    if (!list) {
        FNDestroyList(newNode);
        return;
    }
    PWSObject *last = FNGetLast(list);
    rec(last)->next = newNode;
    rec(newNode)->previous = last;
    FLNode *l = rec(list);
    adopt(newNode, l->parent, l->parentCompute, l->depth, keepDepth, true);
}

void prepend(PWSObject *list, PWSObject *newNode, bool keepDepth) {
    if (!list) {
        FNDestroy(newNode);
        return;
    }
    if (!newNode) {
        FNDestroyList(list);
        return;
    }
    PWSObject *first = FNGetFirst(list);
    FLNode *f = rec(first);
    FLNode *n = rec(newNode);
    n->previous = nullptr;
    n->next = first;
    f->previous = newNode;
    adopt(newNode, f->parent, f->parentCompute, f->depth, keepDepth, false);
    replace_first(f->parent, f->parentCompute, first, newNode);
}

void set_children(PWSObject *node, PWSObject *list, bool keepDepth) {
    if (!node) {
        FNDestroyList(list);
        return;
    }
    FLNode *r = rec(node);
    if (r->children) FNDestroyList(r->children);
    r->children = list;
    if (list) {
        rec(list)->previous = nullptr;
        adopt(list, node, nullptr, fl_deeper(r->depth), keepDepth, true);
    }
}

}  // namespace

PWSObject *FNNew(void) {
    if (fl_register_node_class() != 0) {
        PWS_PASSED_UP(PWS_FN_FNNew, -1);
        PWS_NO_MEMORY(PWS_FN_FNNew);
        return nullptr;
    }
    PWSObject *node = PWSObject_AllocateObject(kNodeClass, PWS_VERSION_formNodeP, PWS_VEPV_SHARED, sizeof(FLNode));
    if (!node) {
        PWS_PASSED_UP(PWS_FN_FNNew, -1);
        PWS_NO_MEMORY(PWS_FN_FNNew);
        return nullptr;
    }
    return node;  // allocated zero-filled: no links, depth 0, type code 0, encoding 0
}

void fl_free_node(PWSObject *node) {
    if (!node) return;
    rec(node)->next = nullptr;  // the node alone, not the siblings after it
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
        while (rec(last)->next) last = rec(last)->next;
        rec(last)->next = nodes;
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
                cp_free(c->value);
            }
            cp_free(c);
            continue;
        }
        PWSObject *node = nodes;
        FLNode *r = rec(node);
        if (r->children || r->compute) {
            // The node waits under its children, which go first (each subtree before its
            // parent, as a recursive walk would free them), and its compute tree.
            // Searches remember children by parent: a new node at this address has none.
            if (r->children) fl_shape_changed();
            PWSObject *children = r->children;
            r->children = nullptr;
            push_compute(r->compute);
            r->compute = nullptr;
            push_chain(children);
            continue;
        }
        nodes = r->next;
        cp_free(r->identifier);
        cp_free(r->value);
        fl_drop_value_file(r);
        cp_free(r->typeName);
        free_comments(r->commentsBefore, r->beforeCount);
        free_comments(r->commentsAfter, r->afterCount);
        cp_free(r->computeText);
        // Texts the XFDL reader keeps with a node are the node's.
        for (uint32_t id = 12390; id <= 12394; ++id) {
            void *text = nullptr;
            if (r->properties && FNGetProperty(node, 0, id, &text) == 0) cp_free(text);
        }
        // The list's free routine releases what the node owns: the library record, the
        // check record, and the objects carrying user data and form data.
        if (r->properties) TULDestroyList(r->properties, 0);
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
                for (PWSObject *child = r->children; child; child = rec(child)->next) work.push({child, nullptr, below});
                if (r->compute) work.push({nullptr, r->compute, below});
                continue;
            }
            // The argument lists of a tree: its left subtrees and its chain of right operands.
            for (ComputeNode *c = w.compute; c; c = c->right) {
                if (c->kind == UFL_KIND_ARGLIST)
                    for (auto *arg = static_cast<PWSObject *>(c->value); arg; arg = rec(arg)->next)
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
    unlink(node);
    fl_free_node(node);
    return 0;
}

void FNDestroyList(PWSObject *node) {
    if (!node) return;
    PWSObject *first = FNGetFirst(node);
    FLNode *f = rec(first);
    replace_first(f->parent, f->parentCompute, first, nullptr);
    free_chain(first);
}

PWSObject *FNGetFirst(PWSObject *node) {
    if (!node) return nullptr;
    while (rec(node)->previous) node = rec(node)->previous;
    return node;
}

PWSObject *FNGetLast(PWSObject *node) {
    if (!node) return nullptr;
    while (rec(node)->next) node = rec(node)->next;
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
    FLNode *r = rec(node);
    if (!newNode) {
        if (r->next) fl_shape_changed();
        free_chain(r->next);
        r->next = nullptr;
        return;
    }
    FLNode *n = rec(newNode);
    n->next = r->next;
    n->previous = node;
    if (r->next) rec(r->next)->previous = newNode;
    r->next = newNode;
    adopt(newNode, r->parent, r->parentCompute, r->depth, false, false);
}

void FNExtract(PWSObject *node) {
    if (!node) return;
    unlink(node);
    set_depth_tree(node, 0);
}

void FNSwap(PWSObject *a, PWSObject *b) {
    if (!a || !b || a == b) return;
    fl_shape_changed();
    if (rec(b)->next == a) std::swap(a, b);  // adjacent with b first: the same as a first
    FLNode *ra = rec(a), *rb = rec(b);
    PWSObject *pa = ra->previous, *na = ra->next, *pb = rb->previous, *nb = rb->next;
    PWSObject *parentA = ra->parent, *parentB = rb->parent;
    ComputeNode *computeA = ra->parentCompute, *computeB = rb->parentCompute;
    int16_t depthA = ra->depth, depthB = rb->depth;
    if (na == b) {
        rb->previous = pa;
        rb->next = a;
        ra->previous = b;
        ra->next = nb;
        if (pa)
            rec(pa)->next = b;
        else
            replace_first(parentA, computeA, a, b);
        if (nb) rec(nb)->previous = a;
        return;
    }
    ra->previous = pb;
    ra->next = nb;
    rb->previous = pa;
    rb->next = na;
    if (pa)
        rec(pa)->next = b;
    else
        replace_first(parentA, computeA, a, b);
    if (na) rec(na)->previous = b;
    if (pb)
        rec(pb)->next = a;
    else
        replace_first(parentB, computeB, b, a);
    if (nb) rec(nb)->previous = a;
    ra->parent = parentB;
    ra->parentCompute = computeB;
    rb->parent = parentA;
    rb->parentCompute = computeA;
    if (depthA != depthB) {
        set_depth_tree(a, depthB);
        set_depth_tree(b, depthA);
    }
}

const char *FNGetName(PWSObject *node) { return node ? rec(node)->identifier : nullptr; }

void FNSetName(PWSObject *node, char *name) {
    if (!node) {
        cp_free(name);
        return;
    }
    cp_free(rec(node)->identifier);
    rec(node)->identifier = name;
    fl_shape_changed();
}

const char *FNGetType(PWSObject *node) { return node ? rec(node)->typeName : nullptr; }

void FNSetType(PWSObject *node, char *type) {
    if (!node) {
        cp_free(type);
        return;
    }
    cp_free(rec(node)->typeName);
    rec(node)->typeName = type;
    fl_shape_changed();
}

uint16_t FNGetTypeCode(PWSObject *node) { return node ? rec(node)->typeCode : 0; }

void FNSetTypeCode(PWSObject *node, uint16_t code) {
    if (!node) return;
    rec(node)->typeCode = code;
    fl_shape_changed();
}

void FNSetTypeAndCode(PWSObject *node, char *type, uint16_t code) {
    FNSetType(node, type);
    FNSetTypeCode(node, code);
}

PWSObject *FNGetChildren(PWSObject *node) { return node ? rec(node)->children : nullptr; }

void FNSetChildren(PWSObject *node, PWSObject *list) { set_children(node, list, false); }

void FNSetChildrenND(PWSObject *node, PWSObject *list) { set_children(node, list, true); }

void FNPrependChild(PWSObject *node, PWSObject *newNode) {
    if (!node) {
        FNDestroy(newNode);
        return;
    }
    FLNode *r = rec(node);
    if (!newNode) {
        if (r->children) FNDestroyList(r->children);
        return;
    }
    if (r->children) {
        prepend(r->children, newNode, false);
    } else {
        r->children = newNode;
        adopt(newNode, node, nullptr, fl_deeper(r->depth), false, false);
    }
}

void FNAppendChild(PWSObject *node, PWSObject *newNode) {
    if (!newNode) return;
    if (!node) {
        FNDestroy(newNode);
        return;
    }
    FLNode *r = rec(node);
    if (r->children) {
        append(r->children, newNode, false);
    } else {
        r->children = newNode;
        rec(newNode)->previous = nullptr;
        adopt(newNode, node, nullptr, fl_deeper(r->depth), false, true);
    }
}

PWSObject *FNGetNext(PWSObject *node) { return node ? rec(node)->next : nullptr; }

PWSObject *FNGetPrevious(PWSObject *node) { return node ? rec(node)->previous : nullptr; }

void FNSetNext(PWSObject *node, PWSObject *list) {
    if (!node) {
        FNDestroyList(list);
        return;
    }
    FLNode *r = rec(node);
    if (r->next) fl_shape_changed();
    free_chain(r->next);
    r->next = list;
    if (list) {
        rec(list)->previous = node;
        adopt(list, r->parent, r->parentCompute, r->depth, false, true);
    }
}

int16_t FNGetDepth(PWSObject *node) { return node ? rec(node)->depth : -10; }

void FNSetDepth(PWSObject *node, int16_t depth) {
    if (!node) return;
    set_depth_tree(node, depth);
    fl_shape_changed();
}

PWSObject *FNGetParentForm(PWSObject *node) { return node ? rec(node)->parent : nullptr; }

PWSObject *FNGetTopFormNode(PWSObject *node) {
    while (node) {
        FLNode *r = rec(node);
        if (r->parent) {
            node = r->parent;
        } else if (r->parentCompute) {
            // An argument of a function call: go on from the node whose compute holds it.
            PWSObject *owner = CNBypassComputeNode(r->parentCompute);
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

int32_t FNGetEndLine(PWSObject *node) { return node ? rec(node)->endLine : 0; }

void FNSetEndLine(PWSObject *node, int32_t line) {
    if (node) rec(node)->endLine = line;
}

const char *FNGetComment(PWSObject *node, size_t index, int16_t kind) {
    if (!node || index == 0) return nullptr;
    FLNode *r = rec(node);
    if (kind == FN_COMMENT_BEFORE) return index <= r->beforeCount ? r->commentsBefore[index - 1] : nullptr;
    if (kind == FN_COMMENT_AFTER) return index <= r->afterCount ? r->commentsAfter[index - 1] : nullptr;
    return nullptr;
}

size_t FNAddComment(PWSObject *node, char *text, int16_t kind) {
    if (!node || (kind != FN_COMMENT_BEFORE && kind != FN_COMMENT_AFTER)) {
        cp_free(text);
        return 0;
    }
    FLNode *r = rec(node);
    char **&list = kind == FN_COMMENT_BEFORE ? r->commentsBefore : r->commentsAfter;
    size_t &count = kind == FN_COMMENT_BEFORE ? r->beforeCount : r->afterCount;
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

ComputeNode *FNGetComputeNode(PWSObject *node) { return node ? rec(node)->compute : nullptr; }

namespace {

void set_compute(PWSObject *node, ComputeNode *tree, bool keepDepth) {
    if (!node) {
        CNDestroy(tree);
        return;
    }
    FLNode *r = rec(node);
    CNDestroy(r->compute);
    cp_free(r->computeText);
    r->computeText = nullptr;
    r->compute = tree;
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
    if (node) rec(node)->compute = nullptr;
}

const char *FNGetComputeString(PWSObject *node) {
    if (!node) return nullptr;
    FLNode *r = rec(node);
    if (!r->computeText && r->compute) r->computeText = CNGeneratePrintString(r->compute);
    return r->computeText;
}

void FNSetComputeString(PWSObject *node, char *text) {
    if (!node) {
        cp_free(text);
        return;
    }
    FLNode *r = rec(node);
    CNDestroy(r->compute);
    r->compute = nullptr;
    cp_free(r->computeText);
    r->computeText = text;
}

int16_t FNHasComputation(PWSObject *node) {
    return node && (rec(node)->compute || rec(node)->computeText) ? 0 : -1;
}

void *FNGetUserData(PWSObject *node) { return node ? rec(node)->userData : nullptr; }

void FNSetUserData(PWSObject *node, void *data) {
    if (node) rec(node)->userData = data;
}

uint32_t FNGetFlags(PWSObject *node) { return node ? rec(node)->flags : 0; }

void FNSetFlags(PWSObject *node, uint32_t flags) {
    if (node) rec(node)->flags = flags;
}

int16_t FNGetSigLockCount(PWSObject *node) { return node ? rec(node)->sigLocks : 0; }

void FNChangeSigLock(PWSObject *node, int16_t delta) {
    if (!node) return;
    // Saturate rather than wrap: a wrapped count would unlock a signed node.
    int32_t count = static_cast<int32_t>(rec(node)->sigLocks) + delta;
    if (count < 0) count = 0;
    if (count > INT16_MAX) count = INT16_MAX;
    rec(node)->sigLocks = static_cast<int16_t>(count);
}

void FNSetParentCompute(PWSObject *node, ComputeNode *compute) {
    if (!node) return;
    rec(node)->parent = nullptr;
    rec(node)->parentCompute = compute;
    fl_shape_changed();
}

ComputeNode *FNGetParentCompute(PWSObject *node) { return node ? rec(node)->parentCompute : nullptr; }
