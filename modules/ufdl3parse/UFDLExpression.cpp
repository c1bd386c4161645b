/*
 * UFDLExpression.cpp - the UFDL parser's entry for one expression at a time
 * (ufdl_expression.h): a context the caller holds for one read keeps the parser, its
 * text source and kept nodes, the form header the expressions are read after, and the
 * vocabulary's codes; each expression sets the source over its text and parses it as
 * the value of the form's first statement.
 */
#include "ufdl3parse/ufdl_expression.h"

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "ufdl3parse/ufdl_read.h"
#include "ufdl3parse_names.h"
#include "ufl_node.h"

namespace {

// The name of the statement an expression is the value of.
constexpr const char *kStatementName = "xfdl_compute";
// What follows the expression: its statement's ';' on a line of its own (a line
// comment at the expression's end cannot swallow it), then the one page a form needs.
constexpr char kPage[] = "\np1 = new page {}";
constexpr char kTail[] = "\n;\np1 = new page {}";
static_assert(sizeof kTail == sizeof kPage + 2, "the tail is the ';' line and the page");
// Includes dropped, never opened; comments dropped.
constexpr uint32_t kReadFlags = UFDL_READ_DROP_COMMENTS;

}  // namespace

struct UFDLExpressionContext {
    UFDLReadRecord record;  // record.parser: the parser over the text source
    char *version;          // the form's version text, for the header
    SLICCNode *header;      // the header the next expression is read after; NULL: made anew
};

UFDLExpressionContext *UFDLExpressionOpen(PWSObject *parser, const char *version) {
    if (!parser || !version) {
        PWS_BAD_ARGS(PWS_FN_UFDLExpressionOpen);
        return nullptr;
    }
    auto *context = static_cast<UFDLExpressionContext *>(cp_malloc(sizeof(UFDLExpressionContext)));
    if (!context) {
        PWS_NO_MEMORY(PWS_FN_UFDLExpressionOpen);
        return nullptr;
    }
    context->header = nullptr;
    UFDLStartRecord(&context->record, parser);
    context->version = cp_strdup(version);
    context->record.parser = context->version ? SLICC_NewTextParser(UFDLSourceFlags(kReadFlags), &context->record,
                                                                    UFDLInitActionTable())
                                              : nullptr;
    if (!context->record.parser) {
        if (!context->version) PWS_NO_MEMORY(PWS_FN_UFDLExpressionOpen);
        UFDLExpressionClose(context);
        PWS_PASSED_UP(PWS_FN_UFDLExpressionOpen, -1);
        return nullptr;
    }
    return context;
}

int16_t UFDLExpressionParse(UFDLExpressionContext *context, const char *text, size_t length, PWSObject **tree,
                            PWSObject **option) {
    if (tree) *tree = nullptr;
    if (option) *option = nullptr;
    if (!context || (!text && length) || !tree || !option) return PWS_BAD_ARGS(PWS_FN_UFDLExpressionParse);
    UFDLReadRecord *record = &context->record;
    if (!context->header && !(context->header = UFDLVersionHeader(record, context->version)))
        return PWS_PASSED_UP(PWS_FN_UFDLExpressionParse, -1);
    if (S_SetText(record->parser->source, text, length, kTail, UFDLSourceFlags(kReadFlags)) != 0)
        return PWS_PASSED_UP(PWS_FN_UFDLExpressionParse, -1);
    void *value = nullptr;
    int16_t status = SLR_ParseStatementValue(record->parser, &context->header, kStatementName, kPage, &value);
    PWSObject *form = record->tree;
    record->tree = nullptr;
    if (status != 0 || (!value && !form)) {
        FNDestroy(static_cast<PWSObject *>(value));
        FNDestroy(form);
        PWS_PASSED_UP(PWS_FN_UFDLExpressionParse, status != 0 ? status : -1);
        return -1;
    }
    if (value) {
        *tree = *option = static_cast<PWSObject *>(value);
    } else {
        // Read to the form's end: its global item holds the version, then the statement.
        *tree = form;
        *option = FNGetNext(FNGetChildren(FNGetChildren(FNGetChildren(form))));
    }
    return 0;
}

void UFDLExpressionClose(UFDLExpressionContext *context) {
    if (!context) return;
    SLICC_FreeNode(context->header);
    SLICC_FreeParser(&context->record.parser);
    FNDestroy(context->record.tree);
    cp_free(context->version);
    cp_free(context);
}
