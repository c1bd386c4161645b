/*
 * ufdl_read.h - what a UFDL read needs besides the engine: the source flags for
 * the caller's read flags, and where include files are looked up.
 */
#ifndef UFDL3PARSE_READ_H
#define UFDL3PARSE_READ_H

#include <cstdint>

#include "ufdl3parse/slicc.h"
#include "cp_arena.h"
#include "pwx_object.h"
#include "ufl_code_cache.h"

/* The bytes a read takes from its pool at a time (the chunks a file is read in). */
#define UFDL_READ_CHUNK 32000
/* Read flags of a parser read. */
#define UFDL_READ_INCLUDES_MASK 3
#define UFDL_READ_OPEN_INCLUDES 2
#define UFDL_READ_DROP_COMMENTS 4
/* The source flags for read flags: includes dropped (&3 = 0), stored as comments (1, 3) or
 * opened (2); read flag 4 drops comments. */
int32_t UFDLSourceFlags(uint32_t readFlags);
/* The path of an include named as written ("name" or <name>): the running program's include
 * folder (the core's global TG_KEY_INCLUDE_FOLDER when the program registered one, else the
 * folder include beside the program), then the name.  A new text (cp_malloc), or NULL. */
char *UFDLQualifyInclude(const char *name);

/* What one read keeps: the parser (first, as SLICC_Parse wants it), the form tree the
 * accepting action stores, the form library's XFDL object that knows the codes of item
 * and option names (looked up once per read; NULL: each name asks the registry), and
 * the codes it has given. */
struct UFDLReadRecord {
    SLICCParser *parser;
    PWSObject *tree;
    PWSObject *xfdl;
    UFLCodeCache codes;
    CPArena *arena;  /* what the form's nodes are cut from; NULL: each from the heap */
    int32_t statementsInPlace;  /* statements read whole from the read buffer */
};

/* Set up record for reads by parser (the parser object; its registry gives the XFDL
 * object): no parser, no tree, no codes yet. */
void UFDLStartRecord(UFDLReadRecord *record, PWSObject *parser);

/* The UFDL grammar's actions, one per production. */
const SLICCAction *UFDLInitActionTable(void);
/* A form header as the grammar's header action makes it, for a read that starts after it:
 * a parse stack node whose attribute is the option "version" with the value version (a
 * copy), at line 1.  NULL after a report. */
SLICCNode *UFDLVersionHeader(void *user, const char *version);

/* Parse pool, from its present position to its end, into a new form tree (*tree, the
 * caller's).  0, or -1 after a report with *tree NULL; the pool is never closed. */
extern "C" int16_t UFDLReadData(PWSObject *parser, PWSObject *pool, uint32_t readFlags, PWSObject **tree);
/* UFDLReadData on its fast paths (fast: the form's nodes cut from an arena of the read's
 * own, tokens taken in place from the read buffer, plain statements read whole there), or
 * on the general paths they stand for (each node from the heap, every character through
 * the lexer's push-back store, every statement token by token).  *statementsInPlace
 * (optional) counts the statements read whole. */
int16_t UFDLReadForm(PWSObject *parser, PWSObject *pool, uint32_t readFlags, bool fast, PWSObject **tree,
                     int32_t *statementsInPlace = nullptr);

#endif
