/*
 * UFDLActions.cpp - the semantic actions of the UFDL grammar: each production's
 * action builds form nodes and compute nodes through the form library's exports
 * from the attributes on the parse stack, and moves the comments of braces and
 * semicolons onto the nodes they belong to.
 *
 * An action takes over the attributes it uses; whatever it does not use (and, on
 * failure, everything it popped) is released with the stack nodes, so a failed
 * parse leaves nothing behind.
 *
 * Nodes are linked keeping their depths (the ND calls), and each takes its depth in
 * the form where it is made or where it becomes a statement, while it is at hand:
 * the finished form is not walked through again to number its levels.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "cp_mem.h"
#include "ufdl3parse/slicc.h"
#include "ufdl3parse/ufdl_read.h"
#include "ufdl3parse/ufdl_statement_in_place.h"
#include "pws_stubs.h"
#include "tu_string.h"
#include "ufdl_tables.h"
#include "ufl_node.h"

namespace {

const uint32_t kOptionCodes = UFL_SCOPE_OPTION, kItemCodes = UFL_SCOPE_ITEM;

int16_t release_nodes(void *list) {
    FNDestroyList(static_cast<PWSObject *>(list));
    return 0;
}

int16_t release_compute(void *tree) {
    CNDestroy(static_cast<ComputeNode *>(tree));
    return 0;
}

/* A compute node of kind over the operands (either may be NULL); NULL after the report,
 * the operands destroyed. */
ComputeNode *new_compute(const char *function, int16_t kind, ComputeNode *left, ComputeNode *right) {
    ComputeNode *node = CNNew();
    if (!node) {
        CNDestroy(left);
        CNDestroy(right);
        SLICC_REPORT(function, "Failed to create a compute node");
        return nullptr;
    }
    CNSetTypeCode(node, kind);
    CNSetLeft(node, left);
    CNSetRight(node, right);
    return node;
}

/* A string literal (primary -> QSTRING) goes up the stack as the token's text, and an
 * array literal (primary -> LBRACKET args RBRACKET) as its list of element nodes
 * (release_nodes, which no other expression has), with no compute node: an option's or
 * an array element's value needs none.  The node of kind QSTRING over the text, or of
 * the argument-list kind over the elements (taken over when the node is made), is made
 * only where an operator, a call or parentheses need it, by the literal's action as
 * function; NULL after the report, the value left as it is. */
ComputeNode *literal_node(const char *function, int16_t kind, void *value) {
    ComputeNode *node = new_compute(function, kind, nullptr, nullptr);
    if (node) CNSetValue(node, value);
    return node;
}

/* How deep a value nests (FN_MAX_NESTING) is counted while it is built: every compute
 * node and every array or node list on the stack carries its height as its size (a
 * string literal still held as its text counts 1), so each action adds its own levels
 * to those of its operands and nothing is walked twice.  A value nested too deep is
 * refused at the line being read, before a tree that deep exists. */
bool too_deep(void *user, const char *function, int32_t height) {
    if (height <= FN_MAX_NESTING) return false;
    UFDLReadRecord *record = static_cast<UFDLReadRecord *>(user);
    char text[128];
    std::snprintf(text, sizeof text, "Value nested more than %d levels deep (arrays or expressions)", FN_MAX_NESTING);
    if (record && record->parser)
        CompilerError(record->parser->source, text);
    else
        SLICC_REPORT(function, text);
    return true;
}

/* A token's text for an action: owned (taken over), or fixed (read in place on its
 * symbol, where it stays; whoever keeps it makes a copy).  Names and short values are
 * fixed texts mostly, and a form node copies them into itself without a block. */
struct Text {
    char *owned;
    const char *fixed;
    explicit operator bool() const { return owned || fixed; }
};

/* One reduction: the new node, popped, and the right-hand side below it.  The new node
 * is freed at the end unless it was given back; the right-hand-side nodes stay on the
 * stack, where the engine frees them after the action with whatever attributes were
 * not taken (or, for the accepting action, with the parser's stack). */
class Reduction {
  public:
    explicit Reduction(SLICCStack *stack) {
        SLICCNode *result = SLICC_Pop(stack);
        nodes_[0] = result;
        if (!result) return;
        count_ = UFDLRhsLengths[result->symbol];
        SLICCNode *node = stack->top;
        for (int i = 0; i < count_ && node; ++i, node = node->next) rhs_[i] = node;
    }
    ~Reduction() {
        if (nodes_[0]) SLICC_FreeNode(nodes_[0]);
    }
    Reduction(const Reduction &) = delete;
    Reduction &operator=(const Reduction &) = delete;

    bool complete() const { return nodes_[0] && (count_ == 0 || rhs_[count_ - 1]); }
    SLICCNode *at(int i) { return rhs_[i]; }
    int count() const { return count_; }
    /* Take the attribute of right-hand-side symbol i (NULL when it has none). */
    template <class T>
    T *take(int i) {
        void *a = rhs_[i]->attribute;
        rhs_[i]->attribute = nullptr;
        return static_cast<T *>(a);
    }
    /* Take the text of symbol i: a token's fixed text as a copy of its own (NULL when
     * there is no memory for it, as for no text; the reduction has then failed). */
    char *text(int i) {
        const bool had = rhs_[i]->attribute != nullptr;
        char *taken = static_cast<char *>(SLICC_TakeAttr(rhs_[i]));
        lost_ = lost_ || (had && !taken);
        return taken;
    }
    /* Whether a text was lost for want of memory: the action's result is then no whole one. */
    bool lost() const { return lost_; }
    /* The text of symbol i, a fixed one left where it is (NULL owned when there is none,
     * or no memory for the copy of a text that was not fixed). */
    Text owned_or_fixed(int i) {
        if (rhs_[i]->fixedText && rhs_[i]->attribute) return Text{nullptr, static_cast<const char *>(rhs_[i]->attribute)};
        return Text{text(i), nullptr};
    }
    PWSObject *node(int i) { return take<PWSObject>(i); }
    ComputeNode *compute(int i) { return take<ComputeNode>(i); }
    /* Whether expression symbol i is a string literal still held as its text. */
    bool literal(int i) const { return rhs_[i]->attribute && !rhs_[i]->release; }
    /* The nesting height of symbol i (see too_deep). */
    int32_t height(int i) const {
        if (literal(i)) return 1;
        return rhs_[i]->attribute ? rhs_[i]->attributeSize : 0;
    }
    /* Whether expression symbol i is an array literal still held as its elements. */
    bool array(int i) const { return rhs_[i]->attribute && rhs_[i]->release == release_nodes; }
    /* Give each string or array literal among the expression symbols its compute node,
     * which an operator, a call or parentheses need: false after the report (the texts
     * and the lists stay on their symbols and go with them). */
    bool computes(std::initializer_list<int> symbols) {
        for (int i : symbols) {
            ComputeNode *node;
            if (literal(i)) {
                char *literal = text(i);
                node = literal ? literal_node("Handler47", UFL_TOKEN_QSTRING, literal) : nullptr;
                rhs_[i]->attribute = node ? static_cast<void *>(node) : literal;
                if (node) rhs_[i]->attributeSize = 1;
            } else if (array(i)) {
                node = literal_node("Handler50", UFL_KIND_ARGLIST, rhs_[i]->attribute);
                if (node) rhs_[i]->attribute = node;
            } else {
                continue;
            }
            if (!node) return false;
            rhs_[i]->release = release_compute;
        }
        return true;
    }

    /* Give the new node back with attribute (and its release function). */
    SLICCNode *give(void *attribute, SLICCReleaseFunc release, int32_t size = 0) {
        SLICCNode *r = nodes_[0];
        if (r->attribute) {
            SLICC_SetAttr(r, attribute, size, release);
        } else {  // as the engine makes it: nothing to release first
            r->attribute = attribute;
            r->attributeSize = size;
            r->release = release;
        }
        nodes_[0] = nullptr;
        return r;
    }

  private:
    /* The new node, then the right-hand side from left to right. */
    SLICCNode *nodes_[9] = {};
    SLICCNode **const rhs_ = nodes_ + 1;
    int count_ = 0;
    bool lost_ = false;
};

/* Run an action's body over the popped reduction; a stack that holds too little is a
 * fault of the engine, reported under the action's name. */
template <class Body>
SLICCNode *run(SLICCStack *stack, const char *function, Body body) {
    Reduction r(stack);
    if (!r.complete()) {
        SLICC_REPORT(function, "Stack is empty");
        return nullptr;
    }
    SLICCNode *result = body(r);
    if (r.lost()) {
        // A name or a value that could not be copied would be missing from the form
        // without a word: the reduction fails instead, with what it built.
        SLICC_FreeNode(result);
        return SLICC_REPORT(function, "Out of memory"), nullptr;
    }
    return result;
}

/* The code of an item type or option name, from the read's XFDL object when it has one. */
uint16_t find_code(void *user, const char *name, uint32_t kind) {
    UFDLReadRecord *record = static_cast<UFDLReadRecord *>(user);
    return record ? UFLReaderCode(&record->codes, record->xfdl, name, kind) : UFLReaderCode(nullptr, nullptr, name, kind);
}

/* A new node of the form being read: cut from the read's arena when it has one (an
 * expression read alone has no record). */
PWSObject *new_node(void *user) {
    return FNNewIn(user ? static_cast<UFDLReadRecord *>(user)->arena : nullptr);
}

/* A new node with type name and name (fresh copies) and, for items, the type's code. */
PWSObject *new_named(void *user, const char *type, const char *name, bool item) {
    PWSObject *node = new_node(user);
    if (!node) return nullptr;
    if (FNSetTypeCopy(node, type) != 0 || FNSetNameCopy(node, name) != 0) {
        FNDestroy(node);
        return nullptr;
    }
    if (item) FNSetTypeCode(node, find_code(user, type, kItemCodes));
    return node;
}

/* Symbol i's text as node's name, or type name with its code (item); false after the
 * report when out of memory. */
bool set_name(Reduction &r, int i, PWSObject *node) {
    const Text name = r.owned_or_fixed(i);
    if (name.fixed) return FNSetNameCopy(node, name.fixed) == 0;
    FNSetName(node, name.owned);
    return true;
}

bool set_item_type(void *user, Reduction &r, int i, PWSObject *node) {
    const Text type = r.owned_or_fixed(i);
    if (type.fixed) {
        if (FNSetTypeCopy(node, type.fixed) != 0) return false;
        FNSetTypeCode(node, find_code(user, type.fixed, kItemCodes));
        return true;
    }
    FNSetTypeAndCode(node, type.owned, find_code(user, type.owned, kItemCodes));
    return true;
}

/* Hand every comment of list to node as kind (the node takes the texts), then free the
 * list.  False when the node could not take one (out of memory, reported): a form that
 * silently lost comments would be written back without them, so the read fails. */
bool attach(PWSObject *node, SLICCComment **list, int16_t kind) {
    SLICCComment *first = *list;
    if (!first) return true;
    bool whole = true;
    SLICCComment *c = first;
    do {
        if (whole) {
            whole = FNAddComment(node, c->text, kind) != 0;
            c->text = nullptr;  // the node's now, or freed by it
        }
        c = c->next;
    } while (c != first);
    SLICC_FreeComments(list);
    return whole;
}

/* The comments after a token that ends a statement (';') or stands before an array
 * element ('[', ','), as node's: when the first of them began on the token's own line,
 * it and those that follow it line after line are node's own (kind 1), and the rest,
 * from the first that an empty line parts from the one before, are after it (kind 2);
 * when the first began on a later line, all are after it.  So the writer's layout
 * (kind 1 from the token's line on, kind 2 after an empty line) reads back as it was.
 * False as for attach. */
bool attach_following(PWSObject *node, SLICCNode *token) {
    SLICCComment *first = token->comments;
    if (!first) return true;
    if (!node) return SLICC_FreeComments(&token->comments), true;  // a failed read goes on no further
    int16_t kind = first->line == token->firstLine ? FN_COMMENT_BEFORE : FN_COMMENT_AFTER;
    bool whole = true;
    int32_t lastLine = first->line;  // where the comment before ended
    SLICCComment *c = first;
    do {
        if (kind == FN_COMMENT_BEFORE && c->line > lastLine + 1) kind = FN_COMMENT_AFTER;
        lastLine = c->line;
        for (const char *t = c->text; t && *t; ++t) lastLine += *t == '\n';
        if (whole) {
            whole = FNAddComment(node, c->text, kind) != 0;
            c->text = nullptr;  // the node's now, or freed by it
        }
        c = c->next;
    } while (c != first);
    SLICC_FreeComments(&token->comments);
    return whole;
}

/* Destroy the node that could not take its comments and give the action up. */
SLICCNode *comments_lost(const char *function, PWSObject *node) {
    FNDestroy(node);
    return SLICC_REPORT(function, "Failed to attach comments"), nullptr;
}

/* A new text joining count pieces (none counts as empty); NULL after "Out of memory". */
char *join_pieces(const char *function, const char *const *pieces, size_t count) {
    size_t n = 1;
    for (size_t i = 0; i < count; ++i) n += pieces[i] ? std::strlen(pieces[i]) : 0;
    char *text = static_cast<char *>(cp_malloc(n));
    if (!text) {
        SLICC_REPORT(function, "Out of memory");
        return nullptr;
    }
    char *at = text;
    for (size_t i = 0; i < count; ++i) {
        if (!pieces[i]) continue;
        size_t length = std::strlen(pieces[i]);
        std::memcpy(at, pieces[i], length);
        at += length;
    }
    *at = 0;
    return text;
}

char *join(const char *function, std::initializer_list<const char *> pieces) {
    return join_pieces(function, pieces.begin(), pieces.size());
}

/* ---- the actions ---- */

SLICCNode *Handler0(void *user, SLICCStack *stack) {
    return run(stack, "Handler0", [&](Reduction &r) -> SLICCNode * {
        UFDLReadRecord *record = static_cast<UFDLReadRecord *>(user);
        PWSObject *form = r.node(0);
        if (record->parser && !attach(form, &record->parser->pending, FN_COMMENT_BEFORE))
            return comments_lost("Handler0", form);
        FNDestroy(record->tree);  // a second form can only come from a confused stack
        record->tree = form;
        return r.give(nullptr, nullptr);
    });
}

SLICCNode *Handler1(void *user, SLICCStack *stack) {
    return run(stack, "Handler1", [&](Reduction &r) -> SLICCNode * {
        PWSObject *version = r.node(0), *newest = r.node(1), *pages = r.node(2);
        PWSObject *statements = newest ? FNGetFirst(newest) : nullptr;
        PWSObject *form = new_node(user);
        PWSObject *globalPage = new_named(user, "page", "global", false);
        PWSObject *globalItem = new_named(user, "global", "global", true);
        if (!form || !globalPage || !globalItem) {
            FNDestroy(form);
            FNDestroy(globalPage);
            FNDestroy(globalItem);
            FNDestroy(version);
            FNDestroyList(statements);
            FNDestroyList(pages);
            return SLICC_REPORT("Handler1", "Failed to allocate a form node"), nullptr;
        }
        FNSetDepth(globalPage, FN_DEPTH_PAGE);
        FNSetDepth(globalItem, FN_DEPTH_ITEM);
        if (statements) FNPrependND(statements, version);
        FNSetChildrenND(globalItem, version);
        FNSetChildrenND(globalPage, globalItem);
        FNPrependND(pages, globalPage);
        FNSetChildrenND(form, globalPage);  // the form is depth 0 as made
        return r.give(form, release_nodes);
    });
}

/* The option "version" of a form's header with value (taken over), begun on startLine;
 * NULL after the report (the value freed). */
PWSObject *version_option(void *user, char *value, int32_t startLine) {
    PWSObject *node = new_node(user);
    char *name = cp_strdup("version");
    if (!node || !name) {
        FNDestroy(node);
        cp_free(name);
        cp_free(value);
        SLICC_REPORT("Handler2", "Failed to allocate a form node");
        return nullptr;
    }
    FNSetValue(node, value, FN_ENCODING_PLAIN);
    FNSetDepth(node, FN_DEPTH_OPTION);
    FNSetTypeCode(node, find_code(user, "version", kOptionCodes));
    FNSetName(node, name);
    FNSetStartLine(node, startLine);
    return node;
}

SLICCNode *Handler2(void *user, SLICCStack *stack) {
    return run(stack, "Handler2", [&](Reduction &r) -> SLICCNode * {
        PWSObject *node = version_option(user, r.text(2), r.at(0)->startLine);
        if (!node) return nullptr;
        if (!attach_following(node, r.at(3))) return comments_lost("Handler2", node);
        return r.give(node, release_nodes);
    });
}

/* Lists built from the right: the single node becomes the first of the rest (pages,
 * items, arguments). */
SLICCNode *prepend_single(Reduction &r) {
    const int32_t height = std::max(r.height(0), r.height(r.count() - 1));
    PWSObject *single = r.node(0), *rest = r.node(r.count() - 1);
    if (rest) FNPrependND(rest, single);
    return r.give(single, release_nodes, height);
}

SLICCNode *Handler3(void *, SLICCStack *stack) {
    return run(stack, "Handler3", [&](Reduction &r) -> SLICCNode * { return prepend_single(r); });
}

/* One attribute passed up as it is. */
/* One symbol's attribute handed up unchanged (the engine does it in place). */
constexpr SLICCAction Handler4 = SLICC_PassAction;

SLICCNode *Handler5(void *user, SLICCStack *stack) {
    return run(stack, "Handler5", [&](Reduction &r) -> SLICCNode * {
        PWSObject *newest = r.node(5), *items = r.node(6);
        PWSObject *statements = newest ? FNGetFirst(newest) : nullptr;
        PWSObject *page = new_node(user);
        char *type = cp_strdup("page");
        PWSObject *global = statements ? new_named(user, "global", "global", true) : nullptr;
        if (!page || !type || (statements && !global)) {
            FNDestroy(page);
            cp_free(type);
            FNDestroy(global);
            FNDestroyList(statements);
            FNDestroyList(items);
            return SLICC_REPORT("Handler5", "Failed to allocate a form node"), nullptr;
        }
        FNSetDepth(page, FN_DEPTH_PAGE);
        FNSetType(page, type);
        if (!set_name(r, 0, page)) {
            FNDestroy(page);
            FNDestroy(global);
            FNDestroyList(statements);
            FNDestroyList(items);
            return SLICC_REPORT("Handler5", "Failed to allocate a form node"), nullptr;
        }
        FNSetStartLine(page, r.at(0)->startLine);
        PWSObject *first = items;
        if (global) {
            FNSetDepth(global, FN_DEPTH_ITEM);
            FNSetChildrenND(global, statements);
            if (items) FNPrependND(items, global);
            first = global;
        }
        FNSetChildrenND(page, first);
        if (!attach(page, &r.at(4)->comments, FN_COMMENT_BEFORE) ||
            !attach(page, &r.at(7)->comments, FN_COMMENT_AFTER))
            return comments_lost("Handler5", page);
        return r.give(page, release_nodes);
    });
}

/* An empty list: no attribute. */
SLICCNode *Handler7(void *, SLICCStack *stack) {
    return run(stack, "Handler7", [&](Reduction &r) -> SLICCNode * {
        return r.give(nullptr, nullptr);
    });
}

SLICCNode *Handler8(void *user, SLICCStack *stack) {
    return run(stack, "Handler8", [&](Reduction &r) -> SLICCNode * {
        PWSObject *newest = r.node(5);
        PWSObject *statements = newest ? FNGetFirst(newest) : nullptr;
        PWSObject *item = new_node(user);
        if (!item) {
            FNDestroyList(statements);
            return SLICC_REPORT("Handler8", "Failed to allocate a form node"), nullptr;
        }
        if (!set_item_type(user, r, 3, item) || !set_name(r, 0, item)) {
            FNDestroy(item);
            FNDestroyList(statements);
            return SLICC_REPORT("Handler8", "Failed to allocate a form node"), nullptr;
        }
        FNSetStartLine(item, r.at(0)->startLine);
        FNSetDepth(item, FN_DEPTH_ITEM);
        FNSetChildrenND(item, statements);
        if (!attach(item, &r.at(4)->comments, FN_COMMENT_BEFORE) ||
            !attach(item, &r.at(6)->comments, FN_COMMENT_AFTER))
            return comments_lost("Handler8", item);
        return r.give(item, release_nodes);
    });
}

/* Statements grow at the end; the newest stands for the list. */
SLICCNode *Handler9(void *, SLICCStack *stack) {
    return run(stack, "Handler9", [&](Reduction &r) -> SLICCNode * {
        PWSObject *newest = r.node(0), *statement = r.node(1);
        if (newest) FNAppendND(newest, statement);
        return r.give(statement, release_nodes);
    });
}

SLICCNode *Handler11(void *user, SLICCStack *stack) {
    return run(stack, "Handler11", [&](Reduction &r) -> SLICCNode * {
        PWSObject *option = r.node(0);
        FNSetTypeCode(option, find_code(user, FNGetName(option), kOptionCodes));
        FNSetDepth(option, FN_DEPTH_OPTION);  // its elements and arguments below it
        if (!attach_following(option, r.at(1))) return comments_lost("Handler11", option);
        return r.give(option, release_nodes);
    });
}

/* Reference texts, joined as written: prefix, the texts of the symbols with separator
 * between them, suffix. */
SLICCNode *join_texts(Reduction &r, const char *function, const char *prefix, std::initializer_list<int> symbols,
                      const char *separator, const char *suffix) {
    char *texts[4] = {};
    const char *pieces[2 * 4 + 1];
    size_t n = 0, k = 0;
    pieces[n++] = prefix;
    for (int i : symbols) {
        if (k > 0) pieces[n++] = separator;
        pieces[n++] = texts[k++] = r.text(i);
    }
    pieces[n++] = suffix;
    char *text = join_pieces(function, pieces, n);
    for (char *piece : texts) cp_free(piece);
    if (!text) return nullptr;
    return r.give(text, nullptr, int32_t(std::strlen(text)) + 1);
}

SLICCNode *Handler13(void *, SLICCStack *stack) {
    return run(stack, "Handler13", [&](Reduction &r) -> SLICCNode * {
        return join_texts(r, "Handler13", "", {0, 1}, "", "");
    });
}

SLICCNode *Handler14(void *, SLICCStack *stack) {
    return run(stack, "Handler14", [&](Reduction &r) -> SLICCNode * {
        return join_texts(r, "Handler14", "", {0, 2}, "[", "]");
    });
}

SLICCNode *Handler15(void *, SLICCStack *stack) {
    return run(stack, "Handler15", [&](Reduction &r) -> SLICCNode * {
        return join_texts(r, "Handler15", "[", {1}, "", "]");
    });
}

SLICCNode *Handler19(void *user, SLICCStack *stack) {
    return run(stack, "Handler19", [&](Reduction &r) -> SLICCNode * {
        const int32_t height = 2 + std::max({r.height(0), r.height(2), r.height(4)});
        if (too_deep(user, "Handler19", height) || !r.computes({0, 2, 4})) return nullptr;
        ComputeNode *condition = r.compute(0);
        ComputeNode *choice = new_compute("Handler19", UFL_TOKEN_COLON, r.compute(2), r.compute(4));
        if (!choice) {
            CNDestroy(condition);
            return nullptr;
        }
        ComputeNode *node = new_compute("Handler19", UFL_TOKEN_QUESTION, condition, choice);
        return node ? r.give(node, release_compute, height) : nullptr;
    });
}

/* Two operands around an operator: the operator's token id is the kind (a comparison's
 * id is kept by its rel_op node). */
SLICCNode *Handler20(void *user, SLICCStack *stack) {
    return run(stack, "Handler20", [&](Reduction &r) -> SLICCNode * {
        const int32_t height = 1 + std::max(r.height(0), r.height(2));
        if (too_deep(user, "ResolveBinaryOperator", height) || !r.computes({0, 2})) return nullptr;
        SLICCNode *op = r.at(1);
        int16_t kind = int16_t(op->kind == SLICC_TERMINAL ? op->symbol : op->attributeSize);
        ComputeNode *node = new_compute("ResolveBinaryOperator", kind, r.compute(0), r.compute(2));
        return node ? r.give(node, release_compute, height) : nullptr;
    });
}

/* '!' or unary '-': the operand on the right. */
SLICCNode *Handler24(void *user, SLICCStack *stack) {
    return run(stack, "Handler24", [&](Reduction &r) -> SLICCNode * {
        const int32_t height = 1 + r.height(1);
        if (too_deep(user, "ResolveUnaryOperator", height) || !r.computes({1})) return nullptr;
        ComputeNode *node = new_compute("ResolveUnaryOperator", int16_t(r.at(0)->symbol), nullptr, r.compute(1));
        return node ? r.give(node, release_compute, height) : nullptr;
    });
}

/* Parentheses make no node: the inner tree counts them. */
SLICCNode *Handler26(void *, SLICCStack *stack) {
    return run(stack, "Handler26", [&](Reduction &r) -> SLICCNode * {
        const int32_t height = r.height(1);
        if (!r.computes({1})) return nullptr;
        ComputeNode *inner = r.compute(1);
        CNIncreaseParenCount(inner);
        return r.give(inner, release_compute, height);
    });
}

/* A comparison operator: its token id, kept as the node's size. */
SLICCNode *Handler28(void *, SLICCStack *stack) {
    return run(stack, "Handler28", [&](Reduction &r) -> SLICCNode * {
        return r.give(nullptr, nullptr, r.at(0)->symbol);
    });
}

/* A string literal: its text handed up unchanged (in place), see literal_node. */
constexpr SLICCAction Handler47 = SLICC_PassAction;

/* A reference; more than two dots make it dynamic (resolved afresh each time). */
SLICCNode *Handler48(void *, SLICCStack *stack) {
    return run(stack, "Handler48", [&](Reduction &r) -> SLICCNode * {
        ComputeNode *node = new_compute("Handler48", UFL_TOKEN_IDENT, nullptr, nullptr);
        if (!node) return nullptr;
        char *text = r.text(0);
        CNSetValue(node, text);
        if (TUStrFreq(text, '.') > 2) CNSetDynamicRefFlag(node);
        return r.give(node, release_compute, 1);
    });
}

SLICCNode *Handler49(void *, SLICCStack *stack) {
    return run(stack, "Handler49", [&](Reduction &r) -> SLICCNode * {
        char *reference = r.text(0), *deref = r.text(2);
        char *text = join("Handler49", {reference, "->", deref});
        cp_free(reference);
        cp_free(deref);
        if (!text) return nullptr;
        ComputeNode *node = new_compute("Handler49", UFL_TOKEN_IDENT, nullptr, nullptr);
        if (!node) {
            cp_free(text);
            return nullptr;
        }
        CNSetValue(node, text);
        CNSetDynamicRefFlag(node);
        return r.give(node, release_compute, 1);
    });
}

/* An array literal: its elements handed up as they are, see literal_node. */
SLICCNode *Handler50(void *, SLICCStack *stack) {
    return run(stack, "Handler50", [&](Reduction &r) -> SLICCNode * {
        // The comments after '[' are its first element's.
        if (!attach_following(static_cast<PWSObject *>(r.at(1)->attribute), r.at(0)))
            return SLICC_REPORT("Handler50", "Failed to attach comments"), nullptr;
        // Its elements count their own level: an array is as deep as its nodes.  The
        // height is read before the nodes are taken off their symbol, which forgets it
        // (in one statement the order of the two would be the compiler's choice).
        const int32_t height = r.height(1);
        return r.give(r.node(1), release_nodes, height);
    });
}

SLICCNode *Handler52(void *, SLICCStack *stack) {
    return run(stack, "Handler52", [&](Reduction &r) -> SLICCNode * {
        return join_texts(r, "Handler52", "", {0, 2, 4, 6}, ".", "");
    });
}

SLICCNode *Handler53(void *, SLICCStack *stack) {
    return run(stack, "Handler53", [&](Reduction &r) -> SLICCNode * {
        return join_texts(r, "Handler53", "", {0, 2, 4}, ".", "");
    });
}

SLICCNode *Handler54(void *, SLICCStack *stack) {
    return run(stack, "Handler54", [&](Reduction &r) -> SLICCNode * {
        return join_texts(r, "Handler54", "", {0, 2}, ".", "");
    });
}

SLICCNode *Handler56(void *, SLICCStack *stack) {
    return run(stack, "Handler56", [&](Reduction &r) -> SLICCNode * {
        return join_texts(r, "Handler56", "", {0, 2}, "->", "");
    });
}

/* A call: a kind-64 node named (package.)function over a kind-65 argument list. */
ComputeNode *_MakeFunctionCallNode(char *package, char *function, PWSObject *arguments) {
    char *name = function;
    if (package) {
        name = join("_MakeFunctionCallNode", {package, ".", function});
        cp_free(package);
        cp_free(function);
    }
    ComputeNode *list = name ? CNNew() : nullptr;
    ComputeNode *call = list ? CNNew() : nullptr;
    if (!call) {
        if (name) SLICC_REPORT("_MakeFunctionCallNode", "Failed to create a compute node");
        cp_free(name);
        CNDestroy(list);
        FNDestroyList(arguments);
        return nullptr;
    }
    CNSetTypeCode(list, UFL_KIND_ARGLIST);
    CNSetValue(list, arguments);
    CNSetTypeCode(call, UFL_KIND_CALL);
    CNSetValue(call, name);
    CNSetRight(call, list);
    return call;
}

SLICCNode *call_action(void *user, SLICCStack *stack, const char *function, bool package, bool arguments) {
    return run(stack, function, [&](Reduction &r) -> SLICCNode * {
        // The call node above its arguments (their list is no level of its own).
        const int32_t height = 1 + (arguments ? r.height(package ? 4 : 2) : 0);
        if (too_deep(user, function, height)) return nullptr;
        char *first = r.text(0), *second = package ? r.text(2) : nullptr;
        PWSObject *list = arguments ? r.node(package ? 4 : 2) : nullptr;
        ComputeNode *call = package ? _MakeFunctionCallNode(first, second, list)
                                    : _MakeFunctionCallNode(nullptr, first, list);
        if (!call) return SLICC_REPORT(function, "Failed to build function call"), nullptr;
        return r.give(call, release_compute, height);
    });
}

SLICCNode *Handler58(void *user, SLICCStack *stack) { return call_action(user, stack, "Handler58", false, true); }
SLICCNode *Handler59(void *user, SLICCStack *stack) { return call_action(user, stack, "Handler59", true, true); }
SLICCNode *Handler60(void *user, SLICCStack *stack) { return call_action(user, stack, "Handler60", false, false); }
SLICCNode *Handler61(void *user, SLICCStack *stack) { return call_action(user, stack, "Handler61", true, false); }

/* The text of a tag between its first and its last double quote, in place. */
void cut_tag(char *tag) {
    char *open = std::strchr(tag, '"'), *close = std::strrchr(tag, '"');
    if (!open || close == open) {
        tag[0] = 0;
        return;
    }
    *close = 0;
    std::memmove(tag, open + 1, size_t(close - open));
}

/* The elements of a mimedata array (at any depth) take the values they were read with
 * as encoded, as the mimedata's own value is and as the writer puts them: they were
 * made before their option's name was known.  False when out of memory. */
bool hold_encoded(PWSObject *element) {
    // Without recursion: arrays nest as deep as a reader takes them.  What is left of
    // each list above the one walked waits on the stack.
    std::vector<PWSObject *> resume;
    try {
        for (;;) {
            while (!element && !resume.empty()) {
                element = resume.back();
                resume.pop_back();
            }
            if (!element) return true;
            if (PWSObject *children = FNGetChildren(element)) {
                resume.push_back(FNGetNext(element));
                element = children;
                continue;
            }
            if (FNGetValueEncoding(element) == FN_ENCODING_PLAIN) {
                if (const char *text = FNGetValue(element, FN_ENCODING_PLAIN)) {
                    char *copy = cp_strdup(text);
                    if (!copy) return false;
                    FNSetValue(element, copy, FN_ENCODING_BASE64);
                }
            }
            element = FNGetNext(element);
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool named_mimedata(PWSObject *node) {
    const char *own = FNGetName(node);
    return own && std::strcmp(own, "mimedata") == 0;
}

/* The node of an assignment or an array element of the read user: name and tag (an
 * owned one taken over; either may be none) and the expression's tree, or the text of a
 * string literal, or the elements of an array literal (taken over).  A single string literal becomes a plain value, an array
 * its children; a tag on a computed node is its cached value.  The node takes depth
 * before anything is linked below it, and the elements then the depths below it (without
 * depth, they keep theirs). */
PWSObject *UFDLMakeOptionNode(void *user, Text name, char *tag, ComputeNode *tree, Text literal, PWSObject *elements,
                              int16_t depth = FN_DEPTH_FORM) {
    PWSObject *node = new_node(user);
    if (node && depth != FN_DEPTH_FORM) FNSetDepth(node, depth);  // a leaf still: no walk
    if (!node || (name.fixed && FNSetNameCopy(node, name.fixed) != 0)) {
        FNDestroy(node);
        cp_free(name.owned);
        cp_free(tag);
        CNDestroy(tree);
        cp_free(literal.owned);
        FNDestroyList(elements);
        return nullptr;
    }
    if (name.owned) FNSetName(node, name.owned);
    if (elements) {
        // With its depth given, the node gives its elements theirs as it takes them.
        if (depth != FN_DEPTH_FORM)
            FNSetChildren(node, elements);
        else
            FNSetChildrenND(node, elements);
        cp_free(tag);
        if (named_mimedata(node) && !hold_encoded(elements)) {
            FNDestroy(node);
            return nullptr;
        }
        return node;
    }
    if (literal) {
        const int16_t encoding = named_mimedata(node) ? FN_ENCODING_BASE64 : FN_ENCODING_PLAIN;
        cp_free(tag);
        if (literal.owned) {
            FNSetValue(node, literal.owned, encoding);
        } else if (FNSetValueCopy(node, literal.fixed, encoding) != 0) {
            FNDestroy(node);
            return nullptr;
        }
        return node;
    }
    if (CNGetTypeCode(tree) == UFL_KIND_ARGLIST) {
        PWSObject *elements = static_cast<PWSObject *>(CNGetValue(tree, nullptr));
        CNSetValue(tree, nullptr);
        CNDestroy(tree);
        FNSetChildrenND(node, elements);
        cp_free(tag);
        if (named_mimedata(node) && !hold_encoded(elements)) {
            FNDestroy(node);
            return nullptr;
        }
        return node;
    }
    if (CNGetTypeCode(tree) == UFL_TOKEN_QSTRING) {  // UFDLLiteralToValue: the literal is never the node's compute
        char *text = static_cast<char *>(CNGetValue(tree, nullptr));
        CNSetValue(tree, nullptr);
        CNDestroy(tree);
        FNSetValue(node, text, named_mimedata(node) ? FN_ENCODING_BASE64 : FN_ENCODING_PLAIN);
        cp_free(tag);
        return node;
    }
    // The statement's depths are set once it is whole (Handler11): an argument's tree
    // keeps the depths it was built with.
    FNSetComputeNodeND(node, tree);
    if (tag && FNGetComputeNode(node)) {
        // A computed mimedata's tag holds its value as the writer puts every mimedata:
        // encoded, as a literal of it would be.
        cut_tag(tag);
        FNSetValue(node, tag, named_mimedata(node) ? FN_ENCODING_BASE64 : FN_ENCODING_PLAIN);
        tag = nullptr;
    }
    cp_free(tag);
    return node;
}

SLICCNode *option_action(void *user, SLICCStack *stack, const char *function, int name, int tag, int expr) {
    return run(stack, function, [&](Reduction &r) -> SLICCNode * {
        // The node itself is one level above its value.
        const int32_t height = 1 + r.height(expr);
        if (too_deep(user, function, height)) return nullptr;
        const bool literal = r.literal(expr), array = r.array(expr);
        ComputeNode *tree = literal || array ? nullptr : r.compute(expr);
        const Text text = literal ? r.owned_or_fixed(expr) : Text{};
        PWSObject *elements = array ? r.node(expr) : nullptr;
        PWSObject *node = UFDLMakeOptionNode(user, name >= 0 ? r.owned_or_fixed(name) : Text{},
                                             tag >= 0 ? r.text(tag) : nullptr, tree, text, elements);
        if (!node) return SLICC_REPORT(function, "Failed to create form node"), nullptr;
        FNSetStartLine(node, r.at(0)->startLine);  // the name, the tag or the element's first token
        return r.give(node, release_nodes, height);
    });
}

SLICCNode *Handler66(void *user, SLICCStack *stack) { return option_action(user, stack, "Handler66", 0, -1, 2); }
SLICCNode *Handler67(void *user, SLICCStack *stack) { return option_action(user, stack, "Handler67", 0, 1, 3); }
SLICCNode *Handler68(void *user, SLICCStack *stack) { return option_action(user, stack, "Handler68", -1, -1, 0); }
SLICCNode *Handler69(void *user, SLICCStack *stack) { return option_action(user, stack, "Handler69", -1, 0, 2); }

/* Actions that several productions share under the names the grammar gives them. */
constexpr SLICCAction Handler12 = Handler4, Handler18 = Handler4, Handler21 = Handler4;
constexpr SLICCAction Handler46 = Handler26;

/* An argument or element list: the comments after ',' are the next element's. */
SLICCNode *Handler62(void *, SLICCStack *stack) {
    return run(stack, "Handler62", [&](Reduction &r) -> SLICCNode * {
        if (!attach_following(static_cast<PWSObject *>(r.at(2)->attribute), r.at(1)))
            return SLICC_REPORT("Handler62", "Failed to attach comments"), nullptr;
        return prepend_single(r);
    });
}

/* A string of a statement read in place as the lexer would hand it to an action: a
 * short text fixed in room (a copy ended by a NUL), a longer one owned (none when out of
 * memory). */
Text in_place_text(const UFDLInPlaceText &value, char (&room)[SLICC_INLINE_TEXT]) {
    char *text = value.length < SLICC_INLINE_TEXT ? room : static_cast<char *>(cp_malloc(size_t(value.length) + 1));
    if (!text) return Text{};
    std::memcpy(text, value.from, size_t(value.length));
    text[value.length] = 0;
    return text == room ? Text{nullptr, room} : Text{text, nullptr};
}

/* The option of an array statement read in place, named (an owned name taken over)
 * and at its depth.  Its plain elements are kept packed by the form library where it
 * can; else they are made first, left to right, as each element's action makes them,
 * linked from the right, as the argument list's action links them, and taken as the
 * option's children (each its depth as it is taken: no walk over the statement).  NULL
 * after a report. */
PWSObject *in_place_array(void *user, char *ownedName, const char *fixedName, const UFDLInPlaceText *values,
                          int32_t count, int32_t line) {
    PWSObject *option = UFDLMakeOptionNode(user, Text{ownedName, fixedName}, nullptr, nullptr, Text{}, nullptr,
                                           FN_DEPTH_OPTION);
    if (!option) return SLICC_REPORT("Handler66", "Failed to create form node"), nullptr;
    // As the statement's action: its line and code (its depth it has).
    FNSetStartLine(option, line);
    FNSetTypeCode(option, find_code(user, FNGetName(option), kOptionCodes));
    // A mimedata's elements hold their values encoded: made as nodes.
    const bool mimedata = named_mimedata(option);
    if (!mimedata) {
        const char *texts[UFDL_IN_PLACE_ELEMENTS];
        size_t lengths[UFDL_IN_PLACE_ELEMENTS];
        for (int32_t i = 0; i < count; ++i) {
            texts[i] = values[i].from;
            lengths[i] = size_t(values[i].length);
        }
        CPArena *arena = user ? static_cast<UFDLReadRecord *>(user)->arena : nullptr;
        const int16_t kept = FNSetPackedElements(arena, option, texts, lengths, count, line);
        if (kept == 0) return option;
        if (kept < 0) {
            FNDestroy(option);
            return SLICC_REPORT("Handler66", "Failed to create form node"), nullptr;
        }
    }
    PWSObject *elements[UFDL_IN_PLACE_ELEMENTS];
    for (int32_t i = 0; i < count; ++i) {
        char room[SLICC_INLINE_TEXT];
        const Text text = in_place_text(values[i], room);
        elements[i] = text ? UFDLMakeOptionNode(user, Text{}, nullptr, nullptr, text, nullptr) : nullptr;
        if (!elements[i]) {
            for (int32_t j = 0; j < i; ++j) FNDestroy(elements[j]);
            FNDestroy(option);
            return SLICC_REPORT("Handler68", "Failed to create form node"), nullptr;
        }
        FNSetStartLine(elements[i], line);
    }
    for (int32_t i = count - 1; i > 0; --i) FNPrependND(elements[i], elements[i - 1]);
    FNSetChildren(option, count > 0 ? elements[0] : nullptr);
    if (mimedata && !hold_encoded(elements[0])) {
        FNDestroy(option);
        return SLICC_REPORT("Handler66", "Failed to create form node"), nullptr;
    }
    return option;
}

/* One action per production, in order; fixed before any read begins. */
#define UFDL_ACTION_ENTRY(p, action) action,
constexpr SLICCAction kActions[UFDL_PRODUCTION_COUNT] = {UFDL_PRODUCTION_ACTIONS(UFDL_ACTION_ENTRY)};
#undef UFDL_ACTION_ENTRY

}  // namespace

const SLICCAction *UFDLInitActionTable(void) { return kActions; }

int16_t UFDLAppendInPlaceStatement(void *user, SLICCNode *statements, char *ownedName, const char *fixedName,
                                   const UFDLInPlaceText *values, int32_t count, bool array, int32_t line) {
    PWSObject *option = nullptr;
    if (array) {
        option = in_place_array(user, ownedName, fixedName, values, count, line);
        if (!option) return -1;
    } else {
        char room[SLICC_INLINE_TEXT];
        const Text literal = in_place_text(values[0], room);
        option = literal ? UFDLMakeOptionNode(user, Text{ownedName, fixedName}, nullptr, nullptr, literal, nullptr,
                                              FN_DEPTH_OPTION)
                         : nullptr;
        if (!option) {
            if (!literal) cp_free(ownedName);
            return SLICC_REPORT("Handler66", "Failed to create form node");
        }
        FNSetStartLine(option, line);
        // As the statement's action: its code (its depth it has).
        FNSetTypeCode(option, find_code(user, FNGetName(option), kOptionCodes));
    }
    // As the statement list's action: the newest statement stands for the list.
    if (PWSObject *newest = static_cast<PWSObject *>(statements->attribute)) FNAppendND(newest, option);
    statements->attribute = option;
    statements->attributeSize = 0;
    statements->release = release_nodes;
    statements->fixedText = false;
    return 0;
}

SLICCNode *UFDLVersionHeader(void *user, const char *version) {
    char *value = cp_strdup(version);
    if (!value) {
        SLICC_REPORT("Handler2", "Failed to allocate a form node");
        return nullptr;
    }
    PWSObject *option = version_option(user, value, 1);
    SLICCNode *header = option ? SLICC_NewNode() : nullptr;
    if (!header) {
        FNDestroy(option);
        return nullptr;
    }
    header->kind = SLICC_NONTERMINAL;
    header->firstLine = header->lastLine = header->startLine = 1;
    header->attribute = option;
    header->release = release_nodes;
    return header;
}

SLICCParser *SLICC_NewParser(const char *fileName, PWSObject *pool, const char *lineEnd, int32_t bufferSize,
                             int32_t sourceFlags, SLICCIncludeFunc include, void *user) {
    return SLICC_NewParserWithActions(fileName, pool, lineEnd, bufferSize, sourceFlags, include, user,
                                      UFDLInitActionTable());
}
