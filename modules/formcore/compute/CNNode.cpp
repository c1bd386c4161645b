/*
 * CNNode.cpp - compute nodes: the records of a compiled compute expression, how
 * they are made, linked, freed and copied, and how a literal text is typed.
 *
 * The UFDL parser builds each tree bottom-up through these functions; the form
 * node that carries the expression owns the top node.  A node owns its operands
 * and its value; an argument list owns its argument nodes (form nodes, each with
 * its own expression or literal), whose parent-compute link names the list.
 */
#include <cstring>
#include <new>
#include <vector>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "pws_stubs.h"
#include "pws_report.h"

namespace {

constexpr int32_t kLongestTypedLiteral = 32000;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A copy of one argument node's own fields: name, type, value and place numbers (its
// expression and elements are copied by the caller's walk).  NULL when out of memory.
PWSObject *copy_argument_fields(PWSObject *source) {
    PWSObject *copy = FNNew();
    if (!copy) return nullptr;
    FLNode *s = fl_node(source);
    FLNode *c = fl_node(copy);
    // A shared name is shared by the copy too; only texts of the node's own are copied.
    bool ok = true;
    if (s->nameInline) {
        c->identifier = s->identifier;  // the short name's bytes themselves
        c->nameInline = 1;
    } else if (s->identifier) {
        c->identifier = s->nameShared ? s->identifier : cp_strdup(s->identifier);
        c->nameShared = s->nameShared;
        ok = c->identifier != nullptr;
    }
    if (ok && s->typeId == kTypeOwned) {
        char *type = cp_strdup(fl_extra_of(s)->typeName);
        ok = type != nullptr;
        if (ok) FNSetType(copy, type);
        ok = ok && c->typeId == kTypeOwned;
    } else {
        c->typeId = s->typeId;
    }
    if (ok && fl_extra_of(s) && fl_extra_of(s)->computeText) {
        char *text = cp_strdup(fl_extra_of(s)->computeText);
        ok = text != nullptr;
        if (ok) FNSetComputeString(copy, text);
        ok = ok && fl_extra_of(c) && fl_extra_of(c)->computeText;
    }
    c->typeCode = s->typeCode;
    c->depth = s->depth;
    c->startLine = s->startLine;
    if (ok) {
        // Flags other than the left-out one live in the extra record.
        FNSetFlags(copy, FNGetFlags(source));
        ok = FNGetFlags(copy) == FNGetFlags(source);
    }
    if (ok && fl_extra_of(s) && fl_extra_of(s)->endLine) {
        FNSetEndLine(copy, fl_extra_of(s)->endLine);
        ok = fl_extra_of(c) != nullptr;
    }
    if (ok && fl_value(s)) {
        const int32_t size = fl_value_size(s);
        auto *bytes = static_cast<char *>(cp_malloc(static_cast<size_t>(size) + 1));
        ok = bytes != nullptr;
        if (ok) {
            std::memcpy(bytes, fl_value(s), static_cast<size_t>(size));
            bytes[size] = '\0';
            FNSetBinValue(copy, bytes, fl_encoding(s), size);
        }
    } else if (ok && fl_value_file(s)) {
        FNSetFileValue(copy, fl_value_file(s), fl_encoding(s));
        ok = fl_value_file(c) != nullptr;
    }
    if (!ok) {
        FNDestroy(copy);
        return nullptr;
    }
    return copy;
}

// A copy of one compute node's own fields (its operands and arguments are the caller's
// walk's); NULL after a report.
ComputeNode *copy_compute_fields(const ComputeNode *node) {
    ComputeNode *copy = CNNew();
    if (!copy) return nullptr;
    copy->kind = node->kind;
    copy->dataType = node->dataType;
    copy->length = node->length;
    copy->flags = node->flags;
    copy->parens = node->parens;
    if (node->kind != UFL_KIND_ARGLIST && node->value) {
        copy->value = cp_strdup(static_cast<const char *>(node->value));
        if (!copy->value) {
            PWS_NO_MEMORY(PWS_FN_CNDuplicate);
            cp_free(copy);
            return nullptr;
        }
    }
    return copy;
}

// Link operand into node's left or right slot; without a node the operand is freed.
void link_operand(ComputeNode *node, ComputeNode *ComputeNode::*slot, ComputeNode *operand) {
    if (!node) {
        CNDestroy(operand);
        return;
    }
    node->*slot = operand;
    if (operand) operand->parentCompute = node;
    fl_shape_changed();  // an argument's way up runs through its compute
}

}  // namespace

ComputeNode *CNNew(void) {
    fl_register_node_class();
    auto *node = static_cast<ComputeNode *>(cp_malloc(sizeof(ComputeNode)));
    if (!node) {
        PWS_NO_MEMORY(PWS_FN_CNNew);
        return nullptr;
    }
    std::memset(node, 0, sizeof *node);
    return node;
}

void CNDestroy(ComputeNode *node) { fl_free_trees(nullptr, node); }

int16_t CNGetTypeCode(ComputeNode *node) { return node ? node->kind : 0; }

void CNSetTypeCode(ComputeNode *node, int16_t kind) {
    if (node) node->kind = kind;
}

void *CNGetValue(ComputeNode *node, int32_t *length) {
    if (!node) {
        if (length) *length = 0;
        return nullptr;
    }
    if (length) {
        if (node->kind == UFL_KIND_ARGLIST) {
            *length = 0;
        } else {
            if (node->length == -1) node->length = cp_strlen(static_cast<const char *>(node->value));
            *length = node->length;
        }
    }
    return node->value;
}

void CNSetValue(ComputeNode *node, void *value) {
    if (!node) return;
    node->value = value;
    node->length = -1;
    if (node->kind == UFL_KIND_ARGLIST)
        for (auto *arg = static_cast<PWSObject *>(value); arg; arg = FNGetNext(arg)) FNSetParentCompute(arg, node);
}

void CNFreeValue(ComputeNode *node) {
    if (!node) return;
    if (node->kind == UFL_KIND_ARGLIST)
        FNDestroyList(static_cast<PWSObject *>(node->value));
    else
        cp_free(node->value);
    node->value = nullptr;
    node->length = 0;
}

void CNSetLeft(ComputeNode *node, ComputeNode *operand) { link_operand(node, &ComputeNode::left, operand); }

void CNSetRight(ComputeNode *node, ComputeNode *operand) { link_operand(node, &ComputeNode::right, operand); }

void CNIncreaseParenCount(ComputeNode *node) {
    if (node) ++node->parens;
}

void CNSetDynamicRefFlag(ComputeNode *node) {
    if (node) node->flags |= CN_FLAG_DYNAMIC_REF;
}

int16_t CNGetTriggerFlag(ComputeNode *node) { return node && (node->flags & CN_FLAG_TRIGGERS) ? 0 : -1; }

void CNSetTriggerFlag(ComputeNode *node, int16_t flag) {
    if (!node) return;
    if (flag == 0)
        node->flags |= CN_FLAG_TRIGGERS;
    else
        node->flags &= static_cast<uint16_t>(~CN_FLAG_TRIGGERS);
}

void CNClearStaticRefs(ComputeNode *node) {
    // A reference inside a call's argument (or an element of one) caches its target
    // like any other: a destroyed or renamed node must not stay named there.  Trees
    // built through the node functions may nest without bound, and a clear that could
    // run out of memory would leave targets behind, so the walk needs none: the compute
    // nodes still to visit wait on a list threaded through their missedShape fields
    // (each is cleared as it leaves the list), and the form nodes under an argument are
    // walked by their child, next and parent links.
    ComputeNode *waiting = nullptr;
    auto wait = [&waiting](ComputeNode *c) {
        if (!c) return;
        c->missedShape = reinterpret_cast<uintptr_t>(waiting);
        waiting = c;
    };
    wait(node);
    while (waiting) {
        ComputeNode *c = waiting;
        waiting = reinterpret_cast<ComputeNode *>(static_cast<uintptr_t>(c->missedShape));
        c->cachedTarget = nullptr;
        c->missedFrom = nullptr;
        c->missedShape = 0;
        wait(c->left);
        wait(c->right);
        if (c->kind != UFL_KIND_ARGLIST) continue;
        for (auto *argument = static_cast<PWSObject *>(c->value); argument; argument = FNGetNext(argument)) {
            PWSObject *n = argument;
            for (;;) {
                wait(FNGetComputeNode(n));
                if (PWSObject *first = FNGetChildren(n)) {
                    n = first;
                    continue;
                }
                while (n != argument && !FNGetNext(n)) n = FNGetParentForm(n);
                if (n == argument) break;
                n = FNGetNext(n);
            }
        }
    }
}

ComputeNode *CNGetParentCompute(ComputeNode *node) { return node ? node->parentCompute : nullptr; }

void CNSetParentForm(ComputeNode *node, PWSObject *form) {
    if (!node) return;
    node->owner = form;
    node->parentCompute = nullptr;
    fl_shape_changed();
}

PWSObject *CNGetParentForm(ComputeNode *node) { return node ? node->owner : nullptr; }

PWSObject *CNBypassComputeNode(ComputeNode *node) {
    if (!node) return nullptr;
    while (node->parentCompute) node = node->parentCompute;
    return node->owner;
}

void CNSetDepth(ComputeNode *node, int16_t depth) {
    if (node && fl_set_depths(nullptr, node, depth)) fl_shape_changed();
}

int16_t CNGetLiteralDataType(const char *text) {
    if (!text) return CN_TYPE_UNKNOWN;
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(kLongestTypedLiteral)) return CN_TYPE_STRING;
    if (length > 0) {
        size_t i = 0;
        while (i < length && is_ascii_space(text[i])) ++i;
        if (i == length) return CN_TYPE_STRING;
    }
    int32_t whole = 0;
    if (FTIntToLong(text, &whole) == 0) return CN_TYPE_INTEGER;
    double real = 0.0;
    if (FTFloatToDouble(text, &real) == 0) return CN_TYPE_FLOAT;
    int32_t date = 0;
    if (FTDateToLong(text, nullptr, &date) == 0) return CN_TYPE_DATE;
    return CN_TYPE_STRING;
}

ComputeNode *CNDuplicate(ComputeNode *node) {
    if (!node) return nullptr;
    // Without recursion: trees built through the node functions may nest without
    // bound.  Each piece is linked into the copy as soon as it is made, so a failure
    // anywhere frees everything made so far with the top node.  What is left to copy
    // waits on a stack: a compute node (with the place its copy goes) or an argument
    // node whose fields are copied already (its expression and elements still to come).
    struct Work {
        const ComputeNode *source;      // a compute node to copy, or
        PWSObject *sourceArgument;      // an argument node whose copy is to be filled
        ComputeNode *intoCompute;       // the copy's place: an operand of this node,
        bool right;                     //   its right operand (else its left),
        PWSObject *intoArgument;        // or the expression of this argument node
    };
    ComputeNode *top = copy_compute_fields(node);
    if (!top) {
        PWS_PASSED_UP(PWS_FN_CNDuplicate, -1);
        return nullptr;
    }
    std::vector<Work> work;
    // The copy of source has been linked: its arguments now (in their order, each
    // filled later) and its operands wait.
    auto expand = [&work](const ComputeNode *source, ComputeNode *copy) -> bool {
        if (source->kind == UFL_KIND_ARGLIST) {
            PWSObject *last = nullptr;
            for (auto *arg = static_cast<PWSObject *>(source->value); arg; arg = FNGetNext(arg)) {
                PWSObject *argCopy = copy_argument_fields(arg);
                if (!argCopy) return false;
                if (!last)
                    copy->value = argCopy;
                else
                    FNInsert(last, argCopy);
                FNSetParentCompute(argCopy, copy);
                last = argCopy;
                work.push_back({nullptr, arg, nullptr, false, argCopy});
            }
        }
        if (source->right) work.push_back({source->right, nullptr, copy, true, nullptr});
        if (source->left) work.push_back({source->left, nullptr, copy, false, nullptr});
        return true;
    };
    bool ok = true;
    try {
    ok = expand(node, top);
    while (ok && !work.empty()) {
        const Work w = work.back();
        work.pop_back();
        if (w.sourceArgument) {
            // Fill the argument's copy: its expression, then its elements.
            FLNode *s = fl_node(w.sourceArgument);
            if (ComputeNode *compute = fl_compute(s)) work.push_back({compute, nullptr, nullptr, false, w.intoArgument});
            PWSObject *last = nullptr;
            for (PWSObject *child = s->children(); ok && child; child = fl_node(child)->next()) {
                PWSObject *childCopy = copy_argument_fields(child);
                ok = childCopy != nullptr;
                if (!ok) break;
                if (!last)
                    FNAppendChild(w.intoArgument, childCopy);
                else
                    FNInsert(last, childCopy);
                fl_node(childCopy)->depth = fl_node(child)->depth;
                last = childCopy;
                work.push_back({nullptr, child, nullptr, false, childCopy});
            }
            continue;
        }
        ComputeNode *copy = copy_compute_fields(w.source);
        ok = copy != nullptr;
        if (!ok) break;
        if (w.intoArgument) {
            FLNodeExtra *x = fl_extra(fl_node(w.intoArgument));
            if (!x) {
                PWS_NO_MEMORY(PWS_FN_CNDuplicate);
                CNDestroy(copy);
                ok = false;
                break;
            }
            x->compute = copy;
            CNSetParentForm(copy, w.intoArgument);
        } else if (w.right) {
            CNSetRight(w.intoCompute, copy);
        } else {
            CNSetLeft(w.intoCompute, copy);
        }
        ok = expand(w.source, copy);
    }
    } catch (const std::bad_alloc &) {
        PWS_NO_MEMORY(PWS_FN_CNDuplicate);
        ok = false;
    }
    if (!ok) {
        CNDestroy(top);
        PWS_PASSED_UP(PWS_FN_CNDuplicate, -1);
        return nullptr;
    }
    return top;
}
