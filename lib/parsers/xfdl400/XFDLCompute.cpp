/*
 * XFDLCompute.cpp - compiling the text of a compute element: it is wrapped in a
 * tiny UFDL document with the form's own version and read by the UFDL parser found
 * in the registry, and the compute tree of its one option is taken over.
 *
 * The wrapper puts a line feed before its closing semicolon, so a trailing line
 * comment in the expression cannot swallow it, and the text is read with flags that
 * never open an include.  An expression that is a plain literal ("abc") gives the
 * option that value instead of a compute.
 */
#include <cstring>

#include "cp_mem.h"
#include "parsers/xfdl400/xfdl4parse.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "ufl_node.h"
#include "xfdl4parse_names.h"

namespace {

// UFDL read flags for the wrapper: includes dropped, never opened (low two bits 0),
// comments dropped (4).
constexpr uint32_t kComputeReadFlags = 4;
constexpr uint32_t kParserVersion = 0x01000300;
constexpr const char *kComputeOption = "xfdl_compute";

// The wrapper document around an expression, made in one block of its exact size;
// NULL when out of memory.
char *wrap(const char *version, const char *text, size_t length, size_t *size) {
    const char *const before[] = {"version=\"", version, "\"; ", kComputeOption, "="};
    const char *const after = "\n;\np1 = new page {}";
    size_t lengths[5], total = length + std::strlen(after);
    for (size_t i = 0; i < 5; ++i) total += lengths[i] = std::strlen(before[i]);
    char *out = static_cast<char *>(cp_malloc(total + 1));
    if (!out) return nullptr;
    char *at = out;
    for (size_t i = 0; i < 5; ++i) {
        std::memcpy(at, before[i], lengths[i]);
        at += lengths[i];
    }
    std::memcpy(at, text, length);
    at += length;
    std::memcpy(at, after, std::strlen(after) + 1);
    *size = total;
    return out;
}

// The UFDL 3.0.0 parser of the registry, or NULL.
PWSObject *ufdl_parser() {
    char *criteria[] = {const_cast<char *>("UFDL_VERSION"), const_cast<char *>("3.0.0")};
    int16_t quality = -1;
    PWSObject *parser = nullptr;
    PWSObject *registry = PWSGetGlobalPWX();
    if (!registry ||
        PWXLookupInterface(registry, "com.zyr.xfdl.Parser", kParserVersion, 0, criteria, 2, &quality, &parser) != 0 ||
        quality != 2)
        return nullptr;
    return parser;
}

}  // namespace

int16_t _UFLBuildCompute(PWSObject **ufdl, const char *version, const char *text, size_t length, PWSObject *option) {
    if (!ufdl || !version || !text || !option) return PWS_BAD_ARGS(PWS_FN__UFLBuildCompute);
    if (!*ufdl) *ufdl = ufdl_parser();
    PWSObject *parser = *ufdl;
    if (!parser) return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    size_t size = 0;
    void *document = wrap(version, text, length, &size);
    if (!document) return PWS_NO_MEMORY(PWS_FN__UFLBuildCompute);
    if (size > INT32_MAX) {
        cp_free(document);
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    }
    PWSObject *pool = DPOpenMem(&document, static_cast<int32_t>(size), "rb");
    if (!pool) {
        cp_free(document);
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    }
    PWSObject *parsed = nullptr;
    int16_t status = ParserReadData(parser, pool, kComputeReadFlags, &parsed);
    DPClose(&pool);
    cp_free(document);
    if (status != 0 || !parsed) {
        FNDestroy(parsed);
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    }
    // The wrapper's global item holds version, then the expression's option.
    PWSObject *item = FNGetChildren(FNGetChildren(parsed));
    PWSObject *holder = FNGetNext(FNGetChildren(item));
    const char *name = FNGetName(holder);
    ComputeNode *tree = name && std::strcmp(name, kComputeOption) == 0 ? FNGetComputeNode(holder) : nullptr;
    const char *literal = name && std::strcmp(name, kComputeOption) == 0 ? FNGetValue(holder, FN_ENCODING_PLAIN)
                                                                          : nullptr;
    if (tree) {
        FNIgnoreComputeNode(holder);
        CNClearStaticRefs(tree);
        FNSetComputeNode(option, tree);
    } else if (literal) {
        char *copy = cp_strdup(literal);
        if (!copy) {
            FNDestroy(parsed);
            return PWS_NO_MEMORY(PWS_FN__UFLBuildCompute);
        }
        FNSetComputeNode(option, nullptr);
        FNSetValue(option, copy, FN_ENCODING_PLAIN);
    } else {
        FNDestroy(parsed);
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    }
    FNDestroy(parsed);
    return 0;
}
