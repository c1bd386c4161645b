/*
 * XFDLCompute.cpp - compiling the text of a compute element through the UFDL parser
 * found in the registry, by its expression entry (ufdl3parse/ufdl_expression.h): the
 * first compute of a read that the quick compile leaves to the parser
 * (XFDLQuickCompute.cpp) opens a parse context over the form's version, which every
 * such compute of the read is parsed in, and the compute tree of the option it gives is
 * taken over.  An expression that is a plain literal ("abc") gives the option that
 * value instead of a compute.
 */
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "ufdl3parse/ufdl_expression.h"
#include "ufl_node.h"
#include "xfdl4parse/xfdl4parse.h"
#include "xfdl4parse_names.h"

namespace {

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
    if (!computes->parse) {
        if (!computes->ufdl) computes->ufdl = ufdl_parser();
        UFDLExpressionEntry entry;
        // Only this system's UFDL parser class has the entry; a parser registered in its
        // place by anyone else cannot compile computes, not even those compiled without it.
        if (!computes->ufdl || !UFDLFindExpressionEntry(computes->ufdl, &entry))
            return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
        computes->open = entry.open;
        computes->parse = entry.parse;
        computes->close = entry.close;
    }
    // The references and operators most computes are made of need no parse (1: this one does).
    const int16_t quick = XFDLQuickCompute(text, length, option);
    if (quick != 1) return quick == 0 ? 0 : PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    if (!computes->context && !(computes->context = computes->open(computes->ufdl, version)))
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    PWSObject *parsed = nullptr, *holder = nullptr;
    if (computes->parse(computes->context, text, length, &parsed, &holder) != 0 || !holder) {
        FNDestroy(parsed);
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    }
    ComputeNode *tree = FNGetComputeNode(holder);
    const char *literal = tree ? nullptr : FNGetValue(holder, FN_ENCODING_PLAIN);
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
        // The text is an array literal: elements are an option's own, never what a
        // compute gives.
        const bool array = FNGetChildren(holder) != nullptr;
        FNDestroy(parsed);
        if (array)
            return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLBuildCompute, PWS_MSG_XFDL_COMPUTE_ARRAY, "Line=%ld",
                               static_cast<long>(computes->line));
        return PWS_PASSED_UP(PWS_FN__UFLBuildCompute, -1);
    }
    FNDestroy(parsed);
    return 0;
}

void XFDLComputesEnd(XFDLComputes *computes) {
    if (computes->context && computes->close) computes->close(computes->context);
    *computes = XFDLComputes{};
}
