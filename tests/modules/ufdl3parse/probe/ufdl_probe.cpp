// A program that reaches the core only through the client layer, as any program
// does: the core it starts loads the staged formcore.pwx and ufdl3parse.pwx by its
// extension scan, and the parser registered on event 24003 reads (and writes) UFDL
// text through the Parser interface's stubs.  It prints "key=value" lines for the
// test to read; the tree is printed with the form library's own node functions.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_client.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "ufl_node.h"

namespace {

void *g_formcore = nullptr;

void *find(const char *name) {
    void *symbol = dlsym(g_formcore, name);
    if (!symbol) std::printf("missing=%s\n", name);
    return symbol;
}
#define IMPORT(name) auto *p##name = reinterpret_cast<decltype(&name)>(find(#name))

PWSObject *lookup(std::initializer_list<const char *> words) {
    char *criteria[3] = {};
    int32_t n = 0;
    for (const char *w : words) criteria[n++] = const_cast<char *>(w);
    int16_t quality = 0;
    PWSObject *parser = nullptr;
    PWXLookupInterface(PWSClientGetGlobalPWX(), "com.zyr.xfdl.Parser", 0x01000300u, 0, criteria, n, &quality,
                       &parser);
    return parser;
}

// Read text through the parser with read flags: the form, or NULL.
PWSObject *read(PWSObject *parser, const std::string &text, uint32_t flags, int16_t *status) {
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
    PWSObject *form = nullptr;
    *status = ParserReadData(parser, pool, flags, &form);
    DPClose(&pool);
    cp_free(buffer);
    return form;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::printf("core=%s\n", PWSClientGetGlobalPWX() ? "up" : "none");
    g_formcore = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    std::printf("formcore=%s\n", g_formcore ? "loaded" : "not loaded");
    if (!g_formcore) return 1;
    IMPORT(FNGetChildren);
    IMPORT(FNGetNext);
    IMPORT(FNGetName);
    IMPORT(FNGetType);
    IMPORT(FNGetValue);
    IMPORT(FNGetComputeString);
    IMPORT(FNDestroy);
    if (!pFNGetChildren || !pFNGetNext || !pFNGetName || !pFNGetType || !pFNGetValue || !pFNGetComputeString ||
        !pFNDestroy)
        return 1;

    PWSObject *byVersion = lookup({"UFDL_VERSION", "3.0.0"}), *byMime = lookup({"MIME", "application", "zyr_form"});
    std::printf("version-parser=%s mime-parser=%s distinct=%d\n", byVersion ? "found" : "none",
                byMime ? "found" : "none", byVersion && byMime && byVersion != byMime);
    if (!byVersion || !byMime) return 1;

    // A form: its tree as "name(type)=value{compute}" nested in brackets.
    auto print = [&](auto &self, PWSObject *node) -> std::string {
        std::string s = pFNGetName(node) ? pFNGetName(node) : "";
        if (pFNGetType(node)) s += std::string("(") + pFNGetType(node) + ")";
        if (pFNGetValue(node, 0)) s += std::string("=") + pFNGetValue(node, 0);
        if (const char *c = pFNGetComputeString(node)) s += std::string("{") + c + "}";
        PWSObject *k = pFNGetChildren(node);
        if (k) {
            s += "[";
            for (; k; k = pFNGetNext(k)) s += self(self, k) + (pFNGetNext(k) ? " " : "");
            s += "]";
        }
        return s;
    };
    int16_t s = 0;
    PWSObject *form = read(byMime,
                           "version = \"4.0.0\";\r\npage1 = new page\r\n{\r\n     title = \"Hello\";\r\n"
                           "     f1 = new field\r\n     {\r\n          value<\"4\"> = a + b;\r\n     }\r\n}\r\n",
                           1, &s);
    std::printf("read=%d %s\n", s, form ? print(print, form).c_str() : "-");

    // The compute text as the XFDL reader wraps it, with a comment that must not take the ';'.
    PWSObject *wrapped = read(byVersion, "version=\"4.1.0\"; xfdl_compute=a + b // sum\n;\np1 = new page {}", 0, &s);
    PWSObject *second = wrapped ? pFNGetNext(pFNGetChildren(pFNGetChildren(pFNGetChildren(wrapped)))) : nullptr;
    std::printf("compute=%d %s\n", s, second && pFNGetComputeString(second) ? pFNGetComputeString(second) : "-");
    pFNDestroy(wrapped);

    // A failed read: -1 and no form.
    PWSObject *broken = read(byVersion, "version = \"3.0.0\"; x = ;", 0, &s);
    std::printf("broken=%d %s\n", s, broken ? "form" : "none");
    pFNDestroy(broken);

    // Written back through the same interface and read again.
    if (form) {
        void *out = nullptr;
        PWSObject *pool = DPOpenMem(&out, 0, "wb");
        s = ParserWriteData(byMime, form, pool, 0, nullptr);
        int32_t size = DPTell(pool);
        DPClose(&pool);
        std::string text = out ? std::string(static_cast<char *>(out), size_t(size > 0 ? size : 0)) : "";
        cp_free(out);
        std::string escaped;
        for (char c : text) escaped += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        std::printf("write=%d %s\n", s, escaped.c_str());
        PWSObject *again = s == 0 ? read(byVersion, text, 1, &s) : nullptr;
        std::printf("reread=%d %s\n", again ? 1 : 0,
                    again && print(print, again) == print(print, form) ? "same" : "different");
        pFNDestroy(again);
    }
    pFNDestroy(form);
    std::printf("done=1\n");
    return 0;
}
