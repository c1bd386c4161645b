/*
 * ufdl_statement_in_place.h - the UFDL reader's fast path for the statements most of a
 * form is made of: an option set to one quoted string or to an array of quoted strings,
 * on one line, without comments, escapes or continued strings ("size = [\"30\", \"1\"];").
 * Where the engine would shift such a statement's name, the statement is read straight
 * from the read buffer and built as the grammar's actions build it, without a token or a
 * reduction of its own.  Anything else is left to the engine, untouched.  The read's
 * differential tests compare it with the token-by-token path (statement_paths_test).
 * Private to the module.
 */
#ifndef UFDL3PARSE_STATEMENT_IN_PLACE_H
#define UFDL3PARSE_STATEMENT_IN_PLACE_H

#include <cstdint>

#include "ufdl3parse/slicc.h"

/* The most strings an array read in place may hold; a longer one goes token by token. */
#define UFDL_IN_PLACE_ELEMENTS 32

/* One quoted string of a statement read in place: its text between the quotes as it
 * stands in the read buffer (no escape, no line end, no NUL, valid UTF-8), not ended by
 * a NUL. */
struct UFDLInPlaceText {
    const char *from;
    int32_t length;
};

/* What the grammar's actions build for "name = value;" (array false: values[0] is the
 * value) or "name = [values...];" (count of them, at most UFDL_IN_PLACE_ELEMENTS), read
 * on line: the option as an assignment's, its elements as an array's, its code and depth
 * as a statement's, appended to the list of the statements symbol on top of the stack
 * as a statement is.  The name is ownedName (taken over) or fixedName (copied).  0, or -1
 * after a report (whatever was made freed, the owned name too; the list as it was). */
int16_t UFDLAppendInPlaceStatement(void *user, SLICCNode *statements, char *ownedName, const char *fixedName,
                                   const UFDLInPlaceText *values, int32_t count, bool array, int32_t line);

/* SLICCParser::statementInPlace for a form's read with the grammar's own actions (user
 * the UFDLReadRecord): reads the statement whose name is in token from the current
 * file's buffer where it has one of the shapes above and stands whole in the buffer
 * (see SLICCStatementFunc).  Every state it reads in was checked against the parse
 * tables once: the tokens it takes would be shifted and reduced there exactly as the
 * actions it stands for. */
int16_t UFDLStatementInPlace(SLICCParser *parser, int32_t state, LexToken *token, int32_t *lexState);

#endif
