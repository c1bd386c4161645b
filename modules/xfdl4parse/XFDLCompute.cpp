/*
 * XFDLCompute.cpp - compiling the text of a compute element: it is wrapped in a
 * tiny UFDL document with the form's own version and read by the UFDL parser found
 * in the registry, and the compute tree of its one option is taken over.
 *
 * The wrapper puts a line feed before its closing semicolon, so a trailing line
 * comment in the expression cannot swallow it, and the text is read with flags that
 * never open an include and let the read stop once the expression's statement is read
 * (ufl_compute_wrap.h).  An expression that is a plain literal ("abc") gives the
 * option that value instead of a compute.
 */
#include <cstring>

#include "cp_mem.h"
#include "xfdl4parse/xfdl4parse.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "ufl_compute_wrap.h"
#include "ufl_node.h"
#include "xfdl4parse_names.h"

namespace {

// UFDL read flags for the wrapper: includes dropped, never opened (low two bits 0),
// comments dropped (4), and the read may stop once the expression's statement is read.
constexpr uint32_t kComputeReadFlags = 4 | UFL_READ_FIRST_STATEMENT;
constexpr const char *kComputeOption = "xfdl_compute";

constexpr char kTail[] = UFL_COMPUTE_WRAP_TAIL;
constexpr size_t kTailLength = sizeof kTail - 1;

// The wrapper document around an expression in computes->document: the head written
// at the first compute, then the text and the tail; its size, or 0 when out of memory.
size_t wrap(XFDLComputes *computes, const char *version, const char *text, size_t length) {
    const char *const before[] = {"version=\"", version, "\"; ", kComputeOption, "="};
    size_t lengths[5], head = 0;
    if (!computes->head)
        for (size_t i = 0; i < 5; ++i) head += lengths[i] = std::strlen(before[i]);
    else
        head = computes->head;
    if (length > SIZE_MAX / 2 - head - kTailLength) return 0;
    size_t total = head + length + kTailLength;
    if (total + 1 > computes->room) {
        size_t room = computes->room ? computes->room : 256;
        while (room < total + 1) room *= 2;
        void *bigger = cp_realloc(computes->document, room, computes->room);
        if (!bigger) return 0;
        computes->document = bigger;
        computes->room = room;
    }
    char *at = static_cast<char *>(computes->document);
    if (!computes->head) {
        for (size_t i = 0; i < 5; ++i) {
            std::memcpy(at, before[i], lengths[i]);
            at += lengths[i];
        }
        computes->head = head;
    }
    at = static_cast<char *>(computes->document) + head;
    std::memcpy(at, text, length);
    std::memcpy(at + length, kTail, kTailLength + 1);
    return total;
}

// The UFDL 3.0.0 parser of the registry, or NULL.
PWSObject *ufdl_parser() {
    char *criteria[] = {const_cast<char *>("UFDL_VERSION"), const_cast<char *>("3.0.0")};
    int16_t quality = -1;
    PWSObject *parser = nullptr;
    PWSObject *registry = PWSGetGlobalPWX();
    if (!registry ||
        PWXLookupInterface(registry, PWS_IFACE_Parser, PWS_VERSION_Parser, 0, criteria, 2, &quality, &parser) != 0 ||
        quality != PWX_MATCH_FULL)
        return nullptr;
    return parser;
}

}  // namespace

int16_t _UFLBuildCompute(XFDLComputes *computes, const char *version, const char *text, size_t length,
                         PWSObject *option) {
    if (!computes || !version || !text || !option) return PWS_BAD_ARGS(PWS_FN__UFLBuildCompute);
    if (!computes->ufdl) computes->ufdl = ufdl_parser();
    PWSObject *parser = computes->ufdl;
    if (!parser) return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    size_t size = wrap(computes, version, text, length);
    if (!size) return PWS_NO_MEMORY(PWS_FN__UFLBuildCompute);
    if (size > INT32_MAX) return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    // One pool reads every wrapper of the read, set afresh over each.
    if (computes->pool ? DPResetMem(computes->pool, &computes->document, static_cast<int32_t>(size)) != 0
                       : !(computes->pool = DPOpenMem(&computes->document, static_cast<int32_t>(size), "rb")))
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    PWSObject *parsed = nullptr;
    int16_t status = ParserReadData(parser, computes->pool, kComputeReadFlags, &parsed);
    if (status != 0 || !parsed) {
        FNDestroy(parsed);
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    }
    // A read that stopped early gives the expression's option itself; a whole form holds
    // it in its global item, after version.
    PWSObject *holder = parsed;
    if (FNGetDepth(parsed) == FN_DEPTH_FORM) holder = FNGetNext(FNGetChildren(FNGetChildren(FNGetChildren(parsed))));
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

void XFDLComputesEnd(XFDLComputes *computes) {
    if (computes->pool) DPClose(&computes->pool);
    cp_free(computes->document);
    *computes = XFDLComputes{};
}
