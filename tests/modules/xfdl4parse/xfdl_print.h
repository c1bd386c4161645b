// The XFDL reader's trees as the tests read them: a form file's text, a node and its
// subtree printed as one line (names, types, codes, values, computes, the attributes
// and comments the reader kept), and every node's start line.
#ifndef XFDL_PRINT_H
#define XFDL_PRINT_H

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xfdl4parse/xfdl4parse.h"
#include "ufl_node.h"

namespace xfdltest {

inline std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A node and its subtree as one line; comments go to *comments (in tree order) when
// given, else into the line.
inline std::string print(PWSObject *node, std::vector<std::string> *comments = nullptr) {
    std::string s = "{";
    if (const char *n = FNGetName(node)) s += n;
    if (const char *t = FNGetType(node)) s += std::string(" ") + t;
    if (FNGetTypeCode(node)) {
        char code[12];
        std::snprintf(code, sizeof code, "#%X", FNGetTypeCode(node));
        s += code;
    }
    int16_t encoding = FNGetValueEncoding(node);
    int32_t size = 0;
    if (const char *v = FNGetBinValue(node, encoding, &size))
        s += std::string(encoding ? "=b64:" : "=") + std::string(v, static_cast<size_t>(size));
    if (FNGetComputeNode(node)) s += std::string(" compute[") + FNGetComputeString(node) + "]";
    for (uint32_t key = kXFDLPropertyPrologKey; key <= kXFDLPropertyAttrsKey; ++key) {
        void *text = nullptr;
        if (FNGetProperty(node, 0, key, &text) == 0 && text) s += " @" + std::to_string(key) + "(" + static_cast<char *>(text) + ")";
    }
    for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
        for (size_t i = 1; const char *c = FNGetComment(node, i, kind); ++i) {
            if (comments) comments->push_back(c);
            else s += " c" + std::to_string(kind) + ":" + c;
        }
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) s += " " + print(k, comments);
    return s + "}";
}

inline void start_lines(PWSObject *node, std::vector<int32_t> *lines) {
    lines->push_back(FNGetStartLine(node));
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) start_lines(k, lines);
}

}  // namespace xfdltest

#endif
