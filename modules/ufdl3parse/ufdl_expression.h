/*
 * ufdl_expression.h - the UFDL parser's entry for one expression at a time, which the
 * XFDL reader compiles its computes through.  It is private to the two parser modules:
 * the UFDL parser class keeps its three procedures in its own table (the last level of
 * the class), where the XFDL reader finds them on the parser object the registry gives
 * it; nothing else names them.
 *
 * An expression is read as the value of a UFDL form's first statement,
 * "xfdl_compute = <expression>", the statement closed by a ';' on a line of its own and
 * followed by one page, so its parse errors name the lines and tokens a read of that
 * whole form would.  The parse ends at that ';' when nothing but the page follows it;
 * an expression that goes on past its own statement ("a; b = c") is read to the form's
 * end, and its value is still the first statement's.  Everything a parse needs between
 * expressions (the parser, its source, its kept stack nodes, the form's header, the
 * vocabulary's codes) lives in the context its caller holds for one read.
 */
#ifndef UFDL3PARSE_EXPRESSION_H
#define UFDL3PARSE_EXPRESSION_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pws_interfaces.h"
#include "pwx_object.h"

struct UFDLExpressionContext;

/* A context for expressions of a form whose version text is version, read by parser (the
 * UFDL parser object, whose registry gives the vocabulary).  NULL after a report. */
typedef UFDLExpressionContext *(*UFDLExpressionOpenProc)(PWSObject *parser, const char *version);
/* Parse length bytes of text (comments dropped, includes never opened): 0 with *tree (the
 * caller's, for FNDestroy) and *option, the option in it that holds the expression's
 * compute or literal value (the tree itself, or the form's first statement when the text
 * went on past its own); -1 after a report with both NULL. */
typedef int16_t (*UFDLExpressionParseProc)(UFDLExpressionContext *context, const char *text, size_t length,
                                           PWSObject **tree, PWSObject **option);
/* Free the context and everything it holds (NULL is fine). */
typedef void (*UFDLExpressionCloseProc)(UFDLExpressionContext *context);

/* The procedures' slots in the class's own table, and that table's level. */
enum UFDLExpressionSlot { UFDL_EXPRESSION_OPEN, UFDL_EXPRESSION_PARSE, UFDL_EXPRESSION_CLOSE, UFDL_EXPRESSION_SLOTS };
#define UFDL_EXPRESSION_LEVEL 3

/* The three procedures of parser, when it is an object of the UFDL parser class that
 * offers them: true with *procs filled; false, nothing touched, for any other object. */
struct UFDLExpressionEntry {
    UFDLExpressionOpenProc open;
    UFDLExpressionParseProc parse;
    UFDLExpressionCloseProc close;
};
inline bool UFDLFindExpressionEntry(PWSObject *parser, UFDLExpressionEntry *procs) {
    const VEPV *set = parser ? parser->vepv : nullptr;
    if (!set || !set->className || std::strcmp(set->className, PWS_IFACE_UFDLParser) != 0 ||
        set->levelCount <= UFDL_EXPRESSION_LEVEL)
        return false;
    const EPV *own = set->tables[UFDL_EXPRESSION_LEVEL];
    if (!own || own->slotCount < UFDL_EXPRESSION_SLOTS || !own->procs[UFDL_EXPRESSION_OPEN] ||
        !own->procs[UFDL_EXPRESSION_PARSE] || !own->procs[UFDL_EXPRESSION_CLOSE])
        return false;
    procs->open = reinterpret_cast<UFDLExpressionOpenProc>(own->procs[UFDL_EXPRESSION_OPEN]);
    procs->parse = reinterpret_cast<UFDLExpressionParseProc>(own->procs[UFDL_EXPRESSION_PARSE]);
    procs->close = reinterpret_cast<UFDLExpressionCloseProc>(own->procs[UFDL_EXPRESSION_CLOSE]);
    return true;
}

/* The procedures themselves, for the class table. */
UFDLExpressionContext *UFDLExpressionOpen(PWSObject *parser, const char *version);
int16_t UFDLExpressionParse(UFDLExpressionContext *context, const char *text, size_t length, PWSObject **tree,
                            PWSObject **option);
void UFDLExpressionClose(UFDLExpressionContext *context);

#endif
