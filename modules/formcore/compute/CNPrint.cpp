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
#include <new>
#include <vector>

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

    // The expression of node.  Trees built through the node functions may nest without
    // bound, so what is left to print waits on a stack of its own, in the order a
    // recursive walk would print it.  Throws std::bad_alloc when the stack cannot grow.
    bool tree(const ComputeNode *node) {
        stack_.clear();
        push(Step::Tree, node);
        while (!stack_.empty()) {
            const Step step = stack_.back();
            stack_.pop_back();
            if (!run(step)) return false;
        }
        return true;
    }

private:
    struct Step {
        enum Kind { Tree, Middle, Close, Text, Elements, Element } kind;
        const ComputeNode *node;
        PWSObject *arg;
        const char *text;
        bool first;
    };

    void push(Step::Kind kind, const ComputeNode *node) { stack_.push_back({kind, node, nullptr, nullptr, false}); }
    void push_text(const char *text) { stack_.push_back({Step::Text, nullptr, nullptr, text, false}); }
    void push_elements(PWSObject *arg, bool first) {
        if (arg) stack_.push_back({Step::Elements, nullptr, arg, nullptr, first});
    }

    bool run(const Step &step) {
        const ComputeNode *node = step.node;
        switch (step.kind) {
        case Step::Tree:
            if (!node) return true;
            for (int16_t i = 0; i < node->parens; ++i)
                if (!put("(", 1)) return false;
            // Left operand, the node's own text, right operand, closing parentheses.
            if (node->parens) push(Step::Close, node);
            if (node->kind != UFL_KIND_CALL && node->right) push(Step::Tree, node->right);
            push(Step::Middle, node);
            if (node->left) push(Step::Tree, node->left);
            return true;
        case Step::Close:
            for (int16_t i = 0; i < node->parens; ++i)
                if (!put(")", 1)) return false;
            return true;
        case Step::Text:
            return put(step.text);
        case Step::Middle:
            return middle(node);
        case Step::Elements:
            // One element, then the ones after it, separated by a comma and a blank.
            if (!step.first && !put(", ", 2)) return false;
            push_elements(FNGetNext(step.arg), false);
            stack_.push_back({Step::Element, nullptr, step.arg, nullptr, false});
            return true;
        case Step::Element:
            return element(step.arg);
        }
        return false;
    }

    bool middle(const ComputeNode *node) {
        const char *value = static_cast<const char *>(node->value);
        if (node->kind == UFL_TOKEN_QSTRING) return quoted(value);
        if (node->kind == UFL_KIND_CALL) {
            // A call's own list: its arguments between the call's parentheses.
            const ComputeNode *args = node->right;
            if (!put(value ? value : "") || !put("(", 1)) return false;
            push_text(")");
            if (args && args->kind == UFL_KIND_ARGLIST && !args->parens)
                push_elements(static_cast<PWSObject *>(args->value), true);
            else
                push(Step::Tree, args);
            return true;
        }
        if (node->kind == UFL_KIND_ARGLIST) {
            // Anywhere else a list is an array literal: without its brackets it would read
            // back as its one element, or not at all.
            if (!put("[", 1)) return false;
            push_text("]");
            push_elements(static_cast<PWSObject *>(node->value), true);
            return true;
        }
        if (value) return put(value);
        if (is_operator(node)) return put(" ", 1) && put(operator_text(node->kind)) && put(" ", 1);
        return true;
    }

    // One element: its name when it has one, then its expression, its own elements
    // between brackets (an array), or its literal value.  A tag (the element's cached
    // value beside an expression) is left out, as options' cached values are.
    bool element(PWSObject *arg) {
        const char *name = FNGetName(arg);
        if (name && *name && !(put(name) && put(" = ", 3))) return false;
        if (ComputeNode *expression = FNGetComputeNode(arg)) {
            push(Step::Tree, expression);
            return true;
        }
        if (PWSObject *first = FNGetChildren(arg)) {
            if (!put("[", 1)) return false;
            push_text("]");
            push_elements(first, true);
            return true;
        }
        return quoted(fl_value(fl_node(arg)));
    }

    std::vector<Step> stack_;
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

char *CNGeneratePrintString(ComputeNode *node) try {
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
    bool printed = false;
    try {
        printed = printer.tree(node);
    } catch (const std::bad_alloc &) {
        cp_free(buffer);
        throw;
    }
    if (!printed) {
        PWS_FAIL(PWS_FN__CNPrintTree, TE_MSG_CALL_FAILED);
        cp_free(buffer);
        PWS_PASSED_UP(PWS_FN_CNGeneratePrintString, -1);
        return nullptr;
    }
    return buffer;
} catch (const std::bad_alloc &) {
    PWS_NO_MEMORY(PWS_FN_CNGeneratePrintString);
    return nullptr;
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
