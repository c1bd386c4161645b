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
#include "formlibs/fl_node.h"
#include "pwx/pws_report.h"

namespace {

const char kHex[] = "0123456789ABCDEF";

// The text an operator prints as ("%" for the remainder, whose pattern is "\%").
const char *operator_text(int16_t kind) {
    if (kind == UFL_TOKEN_MOD) return "%";
    const char *text = fl_token_text(kind);
    return text ? text : "";
}

bool is_operator(const ComputeNode *node) { return !node->value && node->kind >= 0 && node->kind < UFL_TOKEN_COUNT; }

size_t printed_length(const ComputeNode *node);

size_t argument_length(PWSObject *arg) {
    ComputeNode *tree = FNGetComputeNode(arg);
    if (tree) return printed_length(tree);
    return static_cast<size_t>(CNQStringLength(fl_node(arg)->value)) + 2;
}

size_t printed_length(const ComputeNode *node) {
    if (!node) return 0;
    size_t total = 2 * static_cast<size_t>(node->parens > 0 ? node->parens : 0);
    total += printed_length(node->left) + printed_length(node->right);
    const char *value = static_cast<const char *>(node->value);
    if (node->kind == UFL_TOKEN_QSTRING) {
        total += static_cast<size_t>(CNQStringLength(value)) + 2;
    } else if (node->kind == UFL_KIND_CALL) {
        total += std::strlen(value ? value : "") + 2;
    } else if (node->kind == UFL_KIND_ARGLIST) {
        size_t count = 0;
        for (auto *arg = static_cast<PWSObject *>(node->value); arg; arg = FNGetNext(arg), ++count)
            total += argument_length(arg);
        if (count > 1) total += 2 * (count - 1);
    } else if (value) {
        total += std::strlen(value);
    } else if (is_operator(node)) {
        total += std::strlen(operator_text(node->kind)) + 2;
    }
    return total;
}

// Writes into a buffer sized by printed_length; refuses to run past its end.
class Printer {
public:
    Printer(char *buffer, size_t size) : out_(buffer), end_(buffer + size) {}

    bool put(const char *text, size_t n) {
        if (static_cast<size_t>(end_ - out_) <= n) return false;
        std::memcpy(out_, text, n);
        out_ += n;
        *out_ = '\0';
        return true;
    }
    bool put(const char *text) { return put(text, std::strlen(text)); }

    bool quoted(const char *text) {
        size_t n = static_cast<size_t>(CNQStringLength(text));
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
            ok = put(value ? value : "") && put("(", 1) && tree(node->right) && put(")", 1);
        } else if (node->kind == UFL_KIND_ARGLIST) {
            for (auto *arg = static_cast<PWSObject *>(node->value); ok && arg; arg = FNGetNext(arg)) {
                if (arg != node->value) ok = put(", ", 2);
                ComputeNode *expression = FNGetComputeNode(arg);
                if (ok) ok = expression ? tree(expression) : quoted(fl_node(arg)->value);
            }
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
    char *out_;
    char *end_;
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
    size_t size = printed_length(node) + 10;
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
