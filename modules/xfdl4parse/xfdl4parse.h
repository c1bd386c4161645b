/*
 * xfdl4parse.h - what the XFDL module's parts share: the parser class's methods
 * (read, write a form, write one option), the compute compilation the reader hands
 * to the UFDL parser, the escaping both directions use, and the node properties the
 * reader stores for the writer.
 */
#ifndef XFDL4PARSE_XFDL4PARSE_H
#define XFDL4PARSE_XFDL4PARSE_H

#include <cstddef>
#include <cstdint>

#include "xfdl4parse/xfdl_buffer.h"
#include "pwx_object.h"
#include "ufl_code_cache.h"

/* Text properties (owner 0) the reader stores and the writer writes back. */
constexpr uint32_t kXFDLPropertyPrologKey = 12390;      // text before the root element
constexpr uint32_t kXFDLPropertyEpilogKey = 12391;      // text after the root element
constexpr uint32_t kXFDLPropertyCvalAttrsKey = 12392;   // extra attributes of an option's cval
constexpr uint32_t kXFDLPropertyComputeAttrsKey = 12393;  // extra attributes of its compute
constexpr uint32_t kXFDLPropertyAttrsKey = 12394;       // extra attributes of a node's own element

/* The reader feeds expat a document in pieces of this many bytes (64 KiB), from a file
 * or from memory alike; a piece grows only while one long token keeps expat waiting. */
constexpr size_t kXFDLReadPiece = size_t{64} << 10;

/* Kinds of UFLFindCodeByName, and the codes of names the vocabulary does not know. */
constexpr uint32_t kXFDLOptionCodes = UFL_SCOPE_OPTION;
constexpr uint32_t kXFDLItemCodes = UFL_SCOPE_ITEM;

extern "C" {
/* Read an XFDL document from pool (its position to its end) into a new form tree (the
 * caller's); 0 with *form, or -1 after a report with *form NULL. */
int16_t _UFLReadXMLFormFromPool(PWSObject *parser, PWSObject *pool, uint32_t flags, PWSObject **form);
/* _UFLReadXMLFormFromPool with the form's nodes cut from an arena of the read's own and
 * each made and linked in one call (inArena), or each taken from the heap and linked
 * through the general node functions: the general path the fast one stands for. */
int16_t XFDLReadForm(PWSObject *parser, PWSObject *pool, bool inArena, PWSObject **form);
/* Whether reads keep arrays of plain elements packed (a test's switch: off, every
 * element is made as a node at once, the general path the packed one is compared with). */
void XFDLSetPackArrays(bool allowed);
/* Write form as an XFDL document into pool, leaving out what the filter omitted; 0, or
 * -1 after a report (the pool then holds a partial document). */
int16_t _UFLWriteXMLFormOutput(PWSObject *parser, PWSObject *form, PWSObject *pool, uint32_t flags,
                               PWSObject *subject);
/* Write one option subtree at level (the fifth argument) as inside a form; both outputs
 * set to 0; 0, or -1 after a report. */
int16_t XMLWriteOption(PWSObject *parser, PWSObject *option, PWSObject *pool, uintptr_t unused1, uintptr_t level,
                       uintptr_t unused2, uintptr_t *out1, uintptr_t *out2);
}

/* The module's start-up behind C_ExtensionInit: registers the parser class and a
 * listener that registers one parser object under com.zyr.xfdl.Parser (criteria MIME
 * application x-xfdl) on event 24003; 0, or -1 after a report (107 without registry). */
int16_t XFDLParserStartup(PWSObject *registry);
/* A new object of com.zyr.xfdl.XFDLParser, the class registered first when it is not;
 * NULL after a report. */
PWSObject *PWS_XFDLParser_CreateObject(void);

struct UFDLExpressionContext;
/* What the computes of one read share: the UFDL parser (found in the registry at the
 * first compute), its expression entry and the parse context the entry reads every
 * compute of the read in that the quick compile leaves to it.  Zeroed before the first
 * compute; XFDLComputesEnd gives it up. */
struct XFDLComputes {
    PWSObject *ufdl;
    UFDLExpressionContext *context;  // opened at the first compute the parser compiles
    UFDLExpressionContext *(*open)(PWSObject *, const char *);
    int16_t (*parse)(UFDLExpressionContext *, const char *, size_t, PWSObject **, PWSObject **);
    void (*close)(UFDLExpressionContext *);
    int32_t line;  // of the compute being compiled in its document, for a report (0: not known)
};
/* Compile compute text (length bytes) of an option of a form whose version text is
 * version (the same for every compute of one computes record) through the UFDL parser:
 * the tree becomes the option's compute, or a plain literal its value; 0, or -1 after a
 * report (118; an array, which no compute gives, with its reason and computes->line). */
int16_t _UFLBuildCompute(XFDLComputes *computes, const char *version, const char *text, size_t length,
                         PWSObject *option);
/* Give up the parse context of computes (a zeroed record is fine). */
void XFDLComputesEnd(XFDLComputes *computes);
/* _UFLBuildCompute's quick compile, for a text made of references (one to four names
 * joined by dots) and the operators + - * / between them, blanks and line ends around
 * them: the option gets the compute tree the UFDL parser would give it.  0; 1 when the
 * text is of any other shape (the parser's to compile, nothing done); -1 after a report
 * when out of memory, the option as it was. */
int16_t XFDLQuickCompute(const char *text, size_t length, PWSObject *option);
/* Whether computes may be compiled quickly (a test's switch: off, every compute is the
 * parser's, the general path the quick one is compared with). */
void XFDLSetQuickComputes(bool allowed);

/* Escaping modes of XFDLAppendEscaped. */
enum XFDLEscapeMode {
    kXFDLEscapeAttribute,  // & < > " and tab, line feed, carriage return as references
    kXFDLEscapeContent,    // & < > and carriage return as references
};
/* Append n bytes of UTF-8 text escaped for mode, every character of U+0080 and above as
 * a character reference of its code point (a byte that is not valid UTF-8 counts as the
 * Latin-1 character of its value).  0; -1 out of memory; -2 when the text holds a
 * character XML cannot hold (*bad gets it). */
int16_t XFDLAppendEscaped(XFDLBuffer *buffer, const char *text, size_t n, XFDLEscapeMode mode, uint32_t *bad);
/* Whether a character code point can stand in an XML 1.0 document. */
bool XFDLIsXMLChar(uint32_t c);
/* Whether text is a version the root's version attribute may hold (digits first, then
 * letters, digits and dots, and a version number made of it, in *number when given):
 * what the reader accepts and the writer writes.  1 yes, 0 no, -1 when the number
 * could not be made (out of memory, reported): the text may well be a version. */
int XFDLValidVersion(const char *text, uint32_t *number);
/* Whether sid is a scope identifier the reader accepts (a letter, then letters, digits
 * and '_'). */
bool XFDLValidSid(const char *sid);
/* Decode the character at text (n > 0 bytes left): its code point; *used the bytes it
 * took (a byte that is not valid UTF-8 is taken alone, as Latin-1). */
uint32_t XFDLDecodeUTF8(const unsigned char *text, size_t n, size_t *used);

#endif
