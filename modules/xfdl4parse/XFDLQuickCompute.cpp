/*
 * XFDLQuickCompute.cpp - the computes most forms hold, compiled without the UFDL parser.
 *
 * Nearly every compute of a form adds up, subtracts, multiplies or divides values of
 * items: references such as FIELD4.value or PAGE1.FIELD4.value joined by + - * /.
 * Through the UFDL parser one takes some ten thousand instructions (a statement read
 * after the form's header, each token through the lexer, each production's action),
 * several times what the tree it gives is worth.  Here a text of that shape alone is
 * read: names of ASCII letters, digits and '_' that begin with a letter and are none of
 * the language's keywords; a reference of one to four names joined by dots, nothing
 * between a name and its dots; an operator between two references; blanks, tabs and
 * line ends between the tokens.  The tree is the one the parser builds, made through the
 * same node functions: each reference a node of kind IDENT holding its text, dynamic
 * past two dots; each operator a node of its token's kind over its two operands, * and
 * / binding tighter than + and -, each level from the left.  Anything else (a string, a
 * call, parentheses, a subscript, a comment, an escape, any other character, a keyword,
 * a reference the parser refuses) is the parser's, so every error is the parser's own.
 * A test compiles computes both ways and compares the trees node for node.
 */
#include <cassert>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "ufl_node.h"
#include "ufl_tokens.h"
#include "xfdl4parse/xfdl4parse.h"
#include "xfdl4parse_names.h"

namespace {

// Off only in the tests that compare both ways.
bool g_quickComputes = true;

// The most operands compiled here: a longer chain is the parser's (it nests no deeper
// than this, far within what the parser allows).
constexpr int kMostOperands = 16;
// The most names of a reference the grammar has.
constexpr int kMostNames = 4;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_byte(char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the n bytes at name spell one of the grammar's keywords in any case: where
// one stands for a name depends on what follows it, which is the parser's to judge.
bool is_keyword(const char *name, size_t n) {
    for (const char *word : {"version", "new", "page"}) {
        if (std::strlen(word) != n) continue;
        size_t i = 0;
        while (i < n && (name[i] | 0x20) == word[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// The operator token at c, or 0 for none.
int16_t operator_kind(char c) {
    switch (c) {
        case '+': return UFL_TOKEN_PLUS;
        case '-': return UFL_TOKEN_MINUS;
        case '*': return UFL_TOKEN_TIMES;
        case '/': return UFL_TOKEN_DIVIDE;
        default: return 0;
    }
}

// A compute text read as references and the operators between them.
struct Shape {
    struct Reference {
        size_t from, length;
        int dots;
    };
    Reference references[kMostOperands];
    int16_t operators[kMostOperands];  // operators[i] stands between references i and i + 1
    int count = 0;
};

// Whether text (n bytes) has the shape compiled here, read into *shape.
bool read_shape(const char *text, size_t n, Shape *shape) {
    size_t at = 0;
    for (;;) {
        while (at < n && is_blank(text[at])) ++at;
        // A reference: names joined by dots.
        if (shape->count == kMostOperands || at == n || !is_letter(text[at])) return false;
        Shape::Reference &ref = shape->references[shape->count++];
        ref.from = at;
        ref.dots = 0;
        for (;;) {
            const size_t name = at;
            if (at == n || !is_letter(text[at])) return false;
            while (at < n && is_name_byte(text[at])) ++at;
            if (is_keyword(text + name, at - name)) return false;
            if (at == n || text[at] != '.') break;
            if (++ref.dots == kMostNames) return false;
            ++at;
        }
        ref.length = at - ref.from;
        while (at < n && is_blank(text[at])) ++at;
        if (at == n) return true;
        // An operator, but none that begins a longer one ("+.", "->") or a comment.
        const int16_t kind = operator_kind(text[at]);
        const char after = at + 1 < n ? text[at + 1] : 0;
        if (!kind || (kind == UFL_TOKEN_PLUS && after == '.') || (kind == UFL_TOKEN_MINUS && after == '>') ||
            (kind == UFL_TOKEN_DIVIDE && (after == '/' || after == '*')))
            return false;
        shape->operators[shape->count - 1] = kind;
        ++at;
    }
}

// Reference i of shape as a node of its own; NULL after a report.
ComputeNode *reference_node(const char *text, const Shape::Reference &ref) {
    char *copy = static_cast<char *>(cp_malloc(ref.length + 1));
    if (!copy) {
        PWS_NO_MEMORY(PWS_FN__UFLBuildCompute);
        return nullptr;
    }
    std::memcpy(copy, text + ref.from, ref.length);
    copy[ref.length] = 0;
    ComputeNode *node = CNNew();
    if (!node) {
        cp_free(copy);
        return nullptr;
    }
    CNSetTypeCode(node, UFL_TOKEN_IDENT);
    CNSetValue(node, copy);
    if (ref.dots > 2) CNSetDynamicRefFlag(node);
    return node;
}

// An operator's node over left and right (both taken over); NULL after a report, both
// destroyed.
ComputeNode *operator_node(int16_t kind, ComputeNode *left, ComputeNode *right) {
    ComputeNode *node = left && right ? CNNew() : nullptr;
    if (!node) {
        CNDestroy(left);
        CNDestroy(right);
        return nullptr;
    }
    CNSetTypeCode(node, kind);
    CNSetLeft(node, left);
    CNSetRight(node, right);
    return node;
}

bool binds_tighter(int16_t kind) { return kind == UFL_TOKEN_TIMES || kind == UFL_TOKEN_DIVIDE; }

}  // namespace

void XFDLSetQuickComputes(bool allowed) { g_quickComputes = allowed; }

int16_t XFDLQuickCompute(const char *text, size_t length, PWSObject *option) {
    assert(text && option);
    Shape shape;
    if (!g_quickComputes || !read_shape(text, length, &shape)) return 1;
    assert(shape.count > 0 && shape.count <= kMostOperands);
    // A sum of products, each from the left: the product being made joins the sum when
    // a + or - (or the end) follows it.
    ComputeNode *sum = nullptr, *product = reference_node(text, shape.references[0]);
    int16_t sumKind = 0;
    if (!product) return -1;
    for (int i = 1; i <= shape.count; ++i) {
        const int16_t kind = i < shape.count ? shape.operators[i - 1] : 0;
        if (kind && binds_tighter(kind)) {
            product = operator_node(kind, product, reference_node(text, shape.references[i]));
            if (!product) {
                CNDestroy(sum);
                return -1;
            }
            continue;
        }
        sum = sum ? operator_node(sumKind, sum, product) : product;
        if (!sum) return -1;
        if (!kind) break;
        sumKind = kind;
        if (!(product = reference_node(text, shape.references[i]))) {
            CNDestroy(sum);
            return -1;
        }
    }
    ComputeNode *tree = sum;
    CNClearStaticRefs(tree);
    FNSetComputeNode(option, tree);
    return 0;
}
