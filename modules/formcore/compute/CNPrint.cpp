/*
 * CNPrint.cpp - a compute tree printed back to expression text, and the quoting
 * of string literals inside it.
 *
 * The text is sized in one pass and written in a second, with no reallocation.
 * Operators are written with a blank on each side from the token texts of the
 * UFDL parser (the library's own copy until a parser registers), so a printed
 * tree reads back to the same tree.  Literal bytes that are not printable ASCII
 * are written as \xHH escapes, which the UFDL reader turns back into the bytes.
 */
#include <cstring>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "pws_report.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

// The text an operator prints as ("%" for the remainder, whose pattern is "\%").
const char *operator_text(int16_t kind) {
    if (kind == UFL_TOKEN_MOD) return "%";
    const char *text = fl_token_text(kind);
    return text ? text : "";
}

bool is_operator(const ComputeNode *node) { return !node->value && node->kind >= 0 && node->kind < UFL_TOKEN_COUNT; }

// Prints into a buffer, or (with no buffer) only counts what it would print: the one
// walk sizes the buffer and fills it, so the two can never disagree.  Refuses to run
// past the buffer's end.
class Printer {
public:
    Printer() = default;
    Printer(char *buffer, size_t size) : out_(buffer), end_(buffer + size) {}

    size_t count() const { return count_; }

    bool put(const char *text, size_t n) {
        count_ += n;
        if (!out_) return true;
        if (static_cast<size_t>(end_ - out_) <= n) return false;
        std::memcpy(out_, text, n);
        out_ += n;
        *out_ = '\0';
        return true;
    }
    bool put(const char *text) { return put(text, std::strlen(text)); }

    bool quoted(const char *text) {
        size_t n = static_cast<size_t>(CNQStringLength(text));
        count_ += n + 2;
        if (!out_) return true;
        if (static_cast<size_t>(end_ - out_) <= n + 2) return false;
        *out_++ = '"';
        out_ += CNCopyQString(out_, text ? text : "");
        *out_++ = '"';
        *out_ = '\0';
        return true;
    }

    bool tree(const ComputeNode *node) {
        if (!node) return true;
        for (int16_t i = 0; i < node->parens; ++i)
            if (!put("(", 1)) return false;
        if (!tree(node->left)) return false;
        const char *value = static_cast<const char *>(node->value);
        bool ok = true;
        if (node->kind == UFL_TOKEN_QSTRING) {
            ok = quoted(value);
        } else if (node->kind == UFL_KIND_CALL) {
            // A call's own list: its arguments between the call's parentheses.
            const ComputeNode *args = node->right;
            ok = put(value ? value : "") && put("(", 1) &&
                 (args && args->kind == UFL_KIND_ARGLIST && !args->parens ? elements(args) : tree(args)) && put(")", 1);
        } else if (node->kind == UFL_KIND_ARGLIST) {
            // Anywhere else a list is an array literal: without its brackets it would read
            // back as its one element, or not at all.
            ok = put("[", 1) && elements(node) && put("]", 1);
        } else if (value) {
            ok = put(value);
        } else if (is_operator(node)) {
            ok = put(" ", 1) && put(operator_text(node->kind)) && put(" ", 1);
        }
        if (!ok) return false;
        if (node->kind != UFL_KIND_CALL && !tree(node->right)) return false;
        for (int16_t i = 0; i < node->parens; ++i)
            if (!put(")", 1)) return false;
        return true;
    }

private:
    // The elements of a list, separated by a comma and a blank.
    bool elements(const ComputeNode *list) {
        bool ok = true;
        for (auto *arg = static_cast<PWSObject *>(list->value); ok && arg; arg = FNGetNext(arg)) {
            if (arg != list->value) ok = put(", ", 2);
            if (ok) ok = element(arg);
        }
        return ok;
    }
    // One element: its name when it has one, then its expression, its own elements
    // between brackets (an array), or its literal value.  A tag (the element's cached
    // value beside an expression) is left out, as options' cached values are.
    bool element(PWSObject *arg) {
        const char *name = FNGetName(arg);
        if (name && *name && !(put(name) && put(" = ", 3))) return false;
        if (ComputeNode *expression = FNGetComputeNode(arg)) return tree(expression);
        if (PWSObject *first = FNGetChildren(arg)) {
            bool ok = put("[", 1);
            for (PWSObject *k = first; ok && k; k = FNGetNext(k)) {
                if (k != first) ok = put(", ", 2);
                if (ok) ok = element(k);
            }
            return ok && put("]", 1);
        }
        return quoted(fl_node(arg)->value);
    }

    char *out_ = nullptr;
    char *end_ = nullptr;
    size_t count_ = 0;
};

// One character of a quoted literal: its escaped form into out (when given), and its
// length; *consumed is how many input bytes it stands for.
int32_t escape(const unsigned char *in, char *out, int32_t *consumed) {
    unsigned char c = in[0];
    *consumed = 1;
    char pair = 0;
    if (c == '\t') pair = 't';
    else if (c == '\n') pair = 'n';
    else if (c == '\r') {
        pair = 'n';
        if (in[1] == '\n') *consumed = 2;  // CR LF is one line end
    } else if (c == '"' || c == '\\') pair = static_cast<char>(c);
    if (pair) {
        if (out) {
            out[0] = '\\';
            out[1] = pair;
        }
        return 2;
    }
    if (c >= 0x20 && c <= 0x7E) {
        if (out) out[0] = static_cast<char>(c);
        return 1;
    }
    if (out) {
        out[0] = '\\';
        out[1] = 'x';
        out[2] = kHex[c >> 4];
        out[3] = kHex[c & 0xF];
    }
    return 4;
}

}  // namespace

char *CNGeneratePrintString(ComputeNode *node) {
    Printer sizing;
    sizing.tree(node);
    size_t size = sizing.count() + 10;
    auto *buffer = static_cast<char *>(cp_malloc(size));
    if (!buffer) {
        PWS_NO_MEMORY(PWS_FN_CNGeneratePrintString);
        return nullptr;
    }
    buffer[0] = '\0';
    Printer printer(buffer, size);
    if (!printer.tree(node)) {
        PWS_FAIL(PWS_FN__CNPrintTree, TE_MSG_CALL_FAILED);
        cp_free(buffer);
        PWS_PASSED_UP(PWS_FN_CNGeneratePrintString, -1);
        return nullptr;
    }
    return buffer;
}

int32_t CNQStringLength(const char *text) {
    if (!text) return 0;
    int32_t length = 0;
    auto *in = reinterpret_cast<const unsigned char *>(text);
    while (*in) {
        int32_t consumed = 0;
        length += escape(in, nullptr, &consumed);
        in += consumed;
    }
    return length;
}

int32_t CNCopyQString(char *destination, const char *text) {
    if (!destination || !text) return 0;
    char *out = destination;
    auto *in = reinterpret_cast<const unsigned char *>(text);
    while (*in) {
        int32_t consumed = 0;
        out += escape(in, out, &consumed);
        in += consumed;
    }
    *out = '\0';
    return static_cast<int32_t>(out - destination);
}
