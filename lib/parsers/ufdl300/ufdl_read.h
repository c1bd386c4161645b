/*
 * ufdl_read.h - what a UFDL read needs besides the engine: the source flags for
 * the caller's read flags, and where include files are looked up.
 */
#ifndef UFDL300_READ_H
#define UFDL300_READ_H

#include <cstdint>

#include "parsers/ufdl300/slicc.h"
#include "pwx_object.h"

/* Read flags of a parser read. */
#define UFDL_READ_INCLUDES_MASK 3
#define UFDL_READ_OPEN_INCLUDES 2
#define UFDL_READ_DROP_COMMENTS 4

/* The source flags for read flags: includes dropped (&3 = 0), stored as comments (1, 3) or
 * opened (2); read flag 4 drops comments. */
int32_t UFDLSourceFlags(uint32_t readFlags);
/* The path of an include named as written ("name" or <name>): the folder include beside the
 * running program, then the name.  A new text (cp_malloc), or NULL. */
char *UFDLQualifyInclude(const char *name);

/* The codes of item and option names the XFDL object has answered during one read: the
 * vocabulary does not change while a form is read, and a form names the same few types
 * and options over and over.  Direct-mapped by name and kind; a longer name is always
 * asked afresh.  All zero is empty. */
#define UFDL_CODE_CACHE_SIZE 64
#define UFDL_CODE_NAME_MAX 27
struct UFDLCodeCacheEntry {
    uint32_t kind;  /* 0: empty */
    int16_t code;
    uint8_t length;
    char name[UFDL_CODE_NAME_MAX + 1];
};

/* What one read keeps: the parser (first, as SLICC_Parse wants it), the form tree the
 * accepting action stores, the form library's XFDL object that knows the codes of item
 * and option names (looked up once per read; NULL: each name asks the registry), and
 * the codes it has given. */
struct UFDLReadRecord {
    SLICCParser *parser;
    PWSObject *tree;
    PWSObject *xfdl;
    UFDLCodeCacheEntry codes[UFDL_CODE_CACHE_SIZE];
};

/* The UFDL grammar's actions, one per production (the table is filled on every call). */
const SLICCAction *UFDLInitActionTable(void);

/* Parse pool, from its present position to its end, into a new form tree (*tree, the
 * caller's).  0, or -1 after a report with *tree NULL; the pool is never closed. */
extern "C" int16_t UFDLReadData(PWSObject *parser, PWSObject *pool, uint32_t readFlags, PWSObject **tree);

#endif
