// A program that reaches the core only through the client layer and loads the
// staged formcore.pwx the way the core's extension scan does (dlopen by absolute
// path, RTLD_LOCAL).  It builds a small tree through the module's exports, as a
// parser does, and prints what it sees as "key=value" lines for the test to read.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_client.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "ufl_node.h"

namespace {

void *g_module = nullptr;

void *find(const char *name) {
    void *symbol = dlsym(g_module, name);
    if (!symbol) std::printf("missing=%s\n", name);
    return symbol;
}
// The module's function of that name, typed by its declaration (which is never linked).
#define IMPORT(name) auto *p##name = reinterpret_cast<decltype(&name)>(find(#name))

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::printf("core=%s\n", PWSClientGetGlobalPWX() ? "up" : "none");
    // The core's start-up scan has loaded and started the module: its interface answers
    // through this program's own stubs, as it does for any other module.
    PWSObject *created = nullptr;
    int16_t s = UFLCreateForm("4.1.0", "P1", &created);
    char *mime = nullptr;
    if (s == 0) UFLGetReadMIMEType(created, &mime);
    std::printf("createform=%d %s\n", s, mime ? mime : "-");
    cp_free(mime);
    if (created) {
        PWSObject *page = UFLGetNext(UFLGetChildren(created));
        char *unique = UFLGenerateUniqueName(page, "global");
        std::printf("unique=%s version=%08x\n", unique ? unique : "-", UFLGetFormVersion(page));
        cp_free(unique);
        char *library = UFLGetLibVersion();
        std::printf("library=%s\n", library ? library : "-");
        cp_free(library);
    }
    PWSObject *back = nullptr;
    if (created) {
        // The XFDL parser the scan loaded writes the form gzip-encoded through the form
        // library, which reads it back through the same filter and parser.
        void *buffer = nullptr;
        PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
        s = UFLWriteFormPool(created, pool, nullptr, 8);
        const int32_t length = DPTell(pool);
        DPClose(&pool);
        std::string bytes(static_cast<char *>(buffer), static_cast<size_t>(length > 0 ? length : 0));
        std::printf("gzipwrite=%d %s\n", s, bytes.substr(0, bytes.find('\r')).c_str());
        pool = DPOpenMem(&buffer, length, "rb");
        char *readAs = nullptr;
        s = UFLReadDocumentPool(pool, 0, 0, &readAs, &back);
        DPClose(&pool);
        cp_free(buffer);
        PWSObject *page = back ? UFLGetNext(UFLGetChildren(back)) : nullptr;
        char *name = nullptr;
        if (page) UFLGetReference(page, &name);
        std::printf("gzipread=%d %s page=%s version=%08x\n", s, readAs ? readAs : "-", name ? name : "-",
                    back ? UFLGetFormVersion(back) : 0u);
        cp_free(readAs);
        cp_free(name);
    }
    g_module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!g_module) {
        std::printf("dlopen=%s\n", dlerror());
        return 1;
    }
    IMPORT(FNNew);
    IMPORT(FNSetName);
    IMPORT(FNAppendChild);
    IMPORT(FNSetValue);
    IMPORT(FNGetFileValue);
    IMPORT(FNSetComputeNode);
    IMPORT(FNGetComputeString);
    IMPORT(FNGetDepth);
    IMPORT(FNDestroy);
    IMPORT(CNNew);
    IMPORT(CNSetTypeCode);
    IMPORT(CNSetValue);
    IMPORT(CNSetLeft);
    IMPORT(CNSetRight);
    if (!pFNNew || !pCNNew || !pFNDestroy) return 1;

    auto make = [&](PWSObject *parent, const char *name, const char *value) {
        PWSObject *n = pFNNew();
        pFNSetName(n, cp_strdup(name));
        if (value) pFNSetValue(n, cp_strdup(value), 0);
        if (parent) pFNAppendChild(parent, n);
        return n;
    };
    PWSObject *form = make(nullptr, "form", nullptr);
    PWSObject *page = make(form, "p1", nullptr);
    PWSObject *total = make(page, "total", nullptr);
    PWSObject *price = make(page, "price", nullptr);
    PWSObject *priceValue = make(price, "value", "5");
    PWSObject *totalValue = make(total, "value", nullptr);
    std::printf("depth=%d\n", pFNGetDepth(priceValue));

    // A compute attached as the parser attaches it, printed back.
    ComputeNode *sum = pCNNew();
    pCNSetTypeCode(sum, UFL_TOKEN_PLUS);
    ComputeNode *left = pCNNew(), *right = pCNNew();
    pCNSetTypeCode(left, UFL_TOKEN_IDENT);
    pCNSetValue(left, cp_strdup("price.value"));
    pCNSetTypeCode(right, UFL_TOKEN_QSTRING);
    pCNSetValue(right, cp_strdup("1"));
    pCNSetLeft(sum, left);
    pCNSetRight(sum, right);
    pFNSetComputeNode(totalValue, sum);
    std::printf("compute=%s\n", pFNGetComputeString(totalValue));

    // Through the interface: the core's stub calls the node class's method slot.
    PWSObject *found = UFLDereference(totalValue, "price.value", 0, 0x10000);
    std::printf("dereference=%s\n", found == priceValue ? "price.value" : "wrong");
    // A bad base: the module's own message, resolved by the core.
    TEClearError(theGlobalSystem);
    UFLDereference(page, "value", 0, 0x10000);
    uint32_t message = 0;
    int32_t type = TE_ERROR;  // the failure itself, not the stub's record passing it up
    char *text = nullptr;
    TERetrieveError(theGlobalSystem, nullptr, &type, nullptr, nullptr, &message, &text);
    cp_free(text);
    text = nullptr;
    TGLookUpString(theGlobalSystem, message, &text);
    std::printf("message=%u %s\n", message, text ? text : "-");
    cp_free(text);

    // A large value goes to a file of the core's temporary folder.
    std::string big(70000, 'x');
    pFNSetValue(priceValue, cp_strdup(big.c_str()), 0);
    const char *path = pFNGetFileValue(priceValue, 0);
    std::printf("file=%s\n", path ? path : "-");
    pFNDestroy(form);
    if (created) pFNDestroy(created);
    if (back) pFNDestroy(back);
    std::printf("done=1\n");
    return 0;
}
