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

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "pws_stubs.h"
#include "pws_report.h"

namespace {

constexpr int32_t kLongestTypedLiteral = 32000;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A copy of one argument node: its name, type, value, expression and subtree.
PWSObject *copy_argument(PWSObject *source) {
    PWSObject *copy = FNNew();
    if (!copy) return nullptr;
    FLNode *s = fl_node(source);
    FLNode *c = fl_node(copy);
    bool ok = (!s->identifier || (c->identifier = cp_strdup(s->identifier)) != nullptr) &&
              (!s->typeName || (c->typeName = cp_strdup(s->typeName)) != nullptr) &&
              (!s->computeText || (c->computeText = cp_strdup(s->computeText)) != nullptr);
    c->typeCode = s->typeCode;
    c->depth = s->depth;
    c->flags = s->flags;
    c->startLine = s->startLine;
    c->endLine = s->endLine;
    if (ok && s->value) {
        auto *bytes = static_cast<char *>(cp_malloc(static_cast<size_t>(s->valueSize) + 1));
        ok = bytes != nullptr;
        if (ok) {
            std::memcpy(bytes, s->value, static_cast<size_t>(s->valueSize));
            bytes[s->valueSize] = '\0';
            FNSetBinValue(copy, bytes, s->encoding, s->valueSize);
        }
    } else if (ok && s->valueFile) {
        FNSetFileValue(copy, s->valueFile, s->encoding);
        ok = c->valueFile != nullptr;
    }
    if (ok && s->compute) {
        ComputeNode *tree = CNDuplicate(s->compute);
        ok = tree != nullptr;
        if (ok) {
            c->compute = tree;
            CNSetParentForm(tree, copy);
        }
    }
    for (PWSObject *child = s->children; ok && child; child = fl_node(child)->next) {
        PWSObject *childCopy = copy_argument(child);
        ok = childCopy != nullptr;
        if (ok) FNAppendChild(copy, childCopy);
    }
    if (!ok) {
        FNDestroy(copy);
        return nullptr;
    }
    fl_node(copy)->depth = s->depth;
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

namespace {

void clear_argument_refs(PWSObject *argument);

}  // namespace

void CNClearStaticRefs(ComputeNode *node) {
    for (; node; node = node->right) {
        node->cachedTarget = nullptr;
        node->missedFrom = nullptr;
        node->missedShape = 0;
        // A reference inside a call's argument caches its target like any other: a
        // destroyed or renamed node must not stay named there.
        if (node->kind == UFL_KIND_ARGLIST)
            for (auto *arg = static_cast<PWSObject *>(node->value); arg; arg = FNGetNext(arg))
                clear_argument_refs(arg);
        CNClearStaticRefs(node->left);
    }
}

namespace {

// The references of an argument node's expression and of the elements it holds.
void clear_argument_refs(PWSObject *argument) {
    CNClearStaticRefs(FNGetComputeNode(argument));
    for (PWSObject *c = FNGetChildren(argument); c; c = FNGetNext(c)) clear_argument_refs(c);
}

}  // namespace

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
    ComputeNode *copy = CNNew();
    if (!copy) {
        PWS_PASSED_UP(PWS_FN_CNDuplicate, -1);
        return nullptr;
    }
    copy->kind = node->kind;
    copy->dataType = node->dataType;
    copy->length = node->length;
    copy->flags = node->flags;
    copy->parens = node->parens;
    bool ok = true;
    if (node->kind == UFL_KIND_ARGLIST) {
        PWSObject *first = nullptr, *last = nullptr;
        for (auto *arg = static_cast<PWSObject *>(node->value); ok && arg; arg = FNGetNext(arg)) {
            PWSObject *argCopy = copy_argument(arg);
            ok = argCopy != nullptr;
            if (!ok) break;
            if (!first) {
                first = argCopy;
                // The list is the new node's from its first element on, so a failure frees it.
                copy->value = first;
            } else {
                FNInsert(last, argCopy);
            }
            FNSetParentCompute(argCopy, copy);
            last = argCopy;
        }
    } else if (node->value) {
        copy->value = cp_strdup(static_cast<const char *>(node->value));
        ok = copy->value != nullptr;
        if (!ok) PWS_NO_MEMORY(PWS_FN_CNDuplicate);
    }
    if (ok && node->left) {
        ComputeNode *left = CNDuplicate(node->left);
        ok = left != nullptr;
        CNSetLeft(copy, left);
    }
    if (ok && node->right) {
        ComputeNode *right = CNDuplicate(node->right);
        ok = right != nullptr;
        CNSetRight(copy, right);
    }
    if (!ok) {
        CNDestroy(copy);
        PWS_PASSED_UP(PWS_FN_CNDuplicate, -1);
        return nullptr;
    }
    return copy;
}
