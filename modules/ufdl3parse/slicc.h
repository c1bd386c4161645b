/*
 * slicc.h - the UFDL parser's machinery: input sources with their includes and
 * comments, the pattern-driven lexer and the table-driven SLR(1) parse engine.
 *
 * A parser reads one text (a data pool or a named file) to the end of one form.
 * The engine asks the lexer for a token by giving the list of token ids its
 * current state accepts; the lexer skips blanks, comments and include directives
 * through the source, whose callback hangs every comment on the token shifted
 * last.  Reductions call the grammar's actions, which build the form tree from
 * the attributes on the parse stack.  Everything here is module-internal.
 */
#ifndef UFDL3PARSE_SLICC_H
#define UFDL3PARSE_SLICC_H

#include <cstdint>
#include <cstring>

#include "cp_mem.h"
#include "pwx_object.h"

/* ---- error reports ---- */

/* "File=<file>, Line=<line>, Function=<function>\n     Error=<text>" (at most 575
 * characters) into theGlobalSystem as message 1001 of the engine's reporter, recorded
 * at file and line (the macro's: the failing line); answers -1. */
int16_t ReportError(const char *file, int32_t line, const char *function, const char *text);
#define SLICC_REPORT(function, text) ReportError(__FILE__, __LINE__, (function), (text))
/* SLICC_REPORT for a failure passed up from the source's reading, unless it is a fault
 * of the text already told (Source::faultTold): -1 either way. */
#define SLICC_PASS_UP(source, function, text) \
    ((source)->faultTold ? int16_t(-1) : SLICC_REPORT((function), (text)))

struct Source;
/* "File=<source name>, Line=<source line>\n     Error=<text>" (at most 255 characters):
 * a fault in the text being read, named by the source's current file and line; answers
 * -1.  CompilerErrorF formats the text with printf's format and arguments. */
int16_t CompilerErrorAt(const char *file, int32_t line, Source *source, const char *text);
int16_t CompilerErrorAtF(const char *file, int32_t line, Source *source, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
#define CompilerError(source, text) CompilerErrorAt(__FILE__, __LINE__, (source), (text))
#define CompilerErrorF(source, ...) CompilerErrorAtF(__FILE__, __LINE__, (source), __VA_ARGS__)

/* ---- comments ---- */

struct SLICCComment {
    int32_t line;  /* the line on which the comment began */
    char *text;    /* owned, cp_malloc */
    SLICCComment *prev, *next;  /* circular; the list is held by its first record */
};

/* Append text (taken over) with its line; the list (new when none), or NULL after a
 * report (the text is then freed).  A NULL text changes nothing. */
SLICCComment *SLICC_AppendComment(SLICCComment *list, char *text, int32_t line);
/* Number of records; 0 for none. */
int32_t SLICC_CommentCount(const SLICCComment *list);
/* Free the records and the texts they still hold, clear *list: 0, or -1 for no address. */
int16_t SLICC_FreeComments(SLICCComment **list);
/* *text := *text + piece in a new text (none allowed in *text; the old one is freed).
 * 0, or -1 after a report (the whole must stay below 32401 bytes). */
int16_t UTstrcat(char **text, const char *piece);

/* ---- sources ---- */

#define SLICC_UNGET_DEPTH 32001
#define SLICC_UNGET_SMALL 256   /* push-backs held before the store grows */
#define SLICC_INCLUDE_DEPTH 16
/* Source flags. */
#define SLICC_DROP_COMMENTS 1
#define SLICC_OPEN_INCLUDES 2
#define SLICC_DROP_INCLUDES 4
/* Read every token the long way (through the push-back machinery), never by the
 * in-place matches: what the in-place matches are compared against. */
#define SLICC_GENERAL_LEXING 8
/* Callback kinds. */
#define SLICC_CB_COMMENT 1
#define SLICC_CB_STORE_INCLUDE 2
#define SLICC_CB_QUALIFY_INCLUDE 3

/* The source's callback: user data, kind, text (taken over), line; a pointer, or NULL
 * for failure.  Kind 3 answers the path to open (cp_malloc, taken over by the source). */
typedef void *(*SLICCSourceFunc)(void *user, int32_t kind, char *text, int32_t line);
/* The include-name qualifier: the name as written (delimiters included); a new path
 * (cp_malloc), or NULL for failure. */
typedef char *(*SLICCIncludeFunc)(const char *name);

/* The byte kept just past the bytes a file's buffer holds (buffer[count]): an escape,
 * which ends every scan over the buffer in place, so a scan tests for the buffer's end
 * only where it stops. */
#define SLICC_BUFFER_STOP '\\'
/* Bytes a buffer has beyond its capacity, all defined: the stop byte and room for a
 * word read at any position up to it. */
#define SLICC_BUFFER_PAD 8

struct SourceFile {
    char tag[4];          /* "SF" */
    char *name;           /* copy, or NULL for a pool handed over */
    int32_t line;         /* from 1 */
    PWSObject *pool;
    int16_t closeAtEnd;   /* the source opened the pool itself */
    unsigned char *buffer; /* capacity + SLICC_BUFFER_PAD bytes: SLICC_BUFFER_STOP follows the count held */
    int32_t capacity;     /* bytes the buffer holds: the requested size, or less for a shorter file */
    int32_t position;     /* next byte of the buffer */
    int32_t count;        /* bytes in the buffer */
    int32_t remaining;    /* bytes of the file not yet read into the buffer */
    int32_t end;          /* the pool's position at the end of the file */
    SourceFile *next;     /* the including file */
};

struct Source {
    char tag[4];          /* "SRC" */
    SourceFile *file;     /* the file being read; includers follow through next */
    int32_t *unget;       /* the push-back store: ungetSmall, or grown up to SLICC_UNGET_DEPTH */
    int32_t ungetCount;
    int32_t ungetCapacity;
    int32_t ungetSmall[SLICC_UNGET_SMALL];
    int16_t dropComments;
    int16_t openIncludes;
    bool generalLexing;   /* SLICC_GENERAL_LEXING */
    /* A fault in the text stopped the read and was told in the text's own words (a
     * refused include): the failure that comes back up through the skip of white space,
     * the lexer and the engine is that fault, and adds no words of its own. */
    bool faultTold;
    int32_t lastLine;     /* the line of the last file closed */
    char *name;           /* "Memory" when none was given */
    int32_t bufferSize;
    char *lineEnd;
    void *user;
    SLICCSourceFunc func;
    /* The lexer's scratch (what a pattern has taken), kept from token to token. */
    char *scratchText;
    int32_t scratchTextCapacity;
    int32_t *scratchUnits;
    int32_t scratchUnitCapacity;
    /* A fault of the text found below the lexer (a comment never closed): its words,
     * reported by the parse as its language error once the failure has come up to it
     * ("" for none). */
    char fault[200];
};

/* A source over the named file or the pool (read from its present position to its end),
 * line ends "\r\n", "\r" or "\n", a buffer of bufferSize (0: 4096; held to 512..32768).
 * NULL after a report. */
Source *S_NewSource(const char *name, PWSObject *pool, const char *lineEnd, int32_t bufferSize, int32_t flags);
/* A source with nothing to read yet, named "Memory", line ends "\r\n": S_SetText gives it
 * its text.  NULL after a report. */
Source *S_NewTextSource(int32_t flags);
/* Set the source over a copy of text (length bytes) followed by tail (a C text), read
 * from the first line with flags: whatever it was reading and what was pushed back are
 * dropped, and its one buffer is kept from text to text.  0, or -1 after a report. */
int16_t S_SetText(Source *source, const char *text, size_t length, const char *tail, int32_t flags);
/* Set the callback: 0, or -1 after a report. */
int16_t S_SetUserFunc(Source *source, void *user, SLICCSourceFunc func);
/* Free every open file (closing the pools it opened), the texts and the record; clear *source. */
int16_t S_FreeSource(Source **source);
/* A file record over name (opened "rb") or pool, its buffer bufferSize bytes or the
 * file's length when shorter; NULL after a report. */
SourceFile *S_NewSFile(const char *name, PWSObject *pool, int32_t bufferSize);
/* The next character 0..255 with every line end read as '\n', or -1 at the end of input. */
int32_t S_getc(Source *source);
/* Push c back (-1 is ignored): 0, or -1 after a report (the store is full). */
int16_t S_ungetc(Source *source, int32_t c);
/* The current file's line, or the last known line. */
inline int32_t S_GetLine(Source *source) { return source->file ? source->file->line : source->lastLine; }
/* The current file's name, else the source's, else "Memory". */
const char *S_GetName(Source *source);
/* Skip blanks, comments and include directives: 0, or -1 after a report. */
int16_t S_SkipWhiteSpace(Source *source);
/* White space below 128, as the lexer and the source see it. */
inline bool S_IsSpace(int32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/* How the skip sees a byte: a blank, a line end, a byte that may open a comment or a
 * directive, or one that ends the skip.  The buffer's stop byte ends it too. */
enum SLICCBlankClass : uint8_t { SLICC_ENDS_SKIP, SLICC_BLANK, SLICC_CR, SLICC_LF, SLICC_MAY_OPEN };
struct SLICCBlankTable {
    uint8_t of[256];
    constexpr SLICCBlankTable() : of() {
        for (int b = 0; b < 256; ++b) of[b] = SLICC_ENDS_SKIP;
        of[0] = of[1] = of[uint8_t(' ')] = of[uint8_t('\t')] = of[uint8_t('\v')] = of[uint8_t('\f')] = SLICC_BLANK;
        of[uint8_t('\r')] = SLICC_CR;
        of[uint8_t('\n')] = SLICC_LF;
        of[uint8_t('#')] = of[uint8_t('/')] = SLICC_MAY_OPEN;
    }
};
inline constexpr SLICCBlankTable SLICCBlanks;
static_assert(SLICCBlanks.of[static_cast<unsigned char>(SLICC_BUFFER_STOP)] == SLICC_ENDS_SKIP,
              "the stop byte ends a skip");

/* The part of S_SkipWhiteSpace done in place: skip the blanks and line ends at hand in
 * the current file's buffer as S_getc would read them (a CR whose follower is not in
 * the buffer is left to it).  True when a character that starts no comment or directive
 * stands next: the skip is then over and that character stays where it is; false
 * leaves the rest to S_SkipWhiteSpace. */
inline bool S_SkipBlanksInPlace(Source *source) {
    if (source->ungetCount > 0 || !source->file) return false;
    SourceFile *f = source->file;
    const unsigned char *buffer = f->buffer;
    int32_t position = f->position, line = f->line;
    const int32_t count = f->count;
    bool done = false;
    for (;;) {
        uint8_t kind = SLICCBlanks.of[buffer[position]];
        if (kind == SLICC_BLANK) {
            if (buffer[position + 1] != ' ') {  // mostly one blank between tokens
                ++position;
                continue;
            }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Runs of spaces (indentation) a word at a time: the stop byte is no
            // space, so a run never passes it, and the word stays within the padding.
            uint64_t word;
            std::memcpy(&word, buffer + position, sizeof word);
            word ^= 0x2020202020202020ull;
            const int32_t spaces = word ? __builtin_ctzll(word) >> 3 : 8;
            position += spaces ? spaces : 1;
#else
            ++position;
#endif
            continue;
        }
        if (position >= count) break;  // the stop byte
        if (kind == SLICC_LF) {
            ++line;
            ++position;
        } else if (kind == SLICC_CR) {
            if (position + 1 >= count) break;
            ++line;
            position += buffer[position + 1] == '\n' ? 2 : 1;
        } else {
            done = kind == SLICC_ENDS_SKIP;
            break;
        }
    }
    f->position = position;
    f->line = line;
    return done;
}

/* ---- lexer ---- */

/* LEX_NO_TOKEN, the id of a token while nothing has matched, is the grammar's token
 * NONE (ufdl_tables.h, generated from ufdl.grammar). */

/* Room for a short token text kept in the record that holds it (terminator included):
 * the names and most values of a form are that short. */
#define SLICC_INLINE_TEXT 16

struct LexToken {
    char tag[4];   /* "LEX" */
    int32_t id;    /* LEX_NO_TOKEN while nothing has matched */
    char *text;    /* owned, cp_malloc, unless fixedText; NULL for end of input */
    int32_t size;  /* length + 1 */
    int32_t line;  /* the line the token began on (after the white space before it) */
    /* The text is not the token's to free: the lexer's own constant text of a token
     * whose text never varies (a keyword or an operator), or a short text taken in
     * place and kept in inlineText.  Never freed nor changed, and copied by whoever
     * takes it over.  Those are most tokens, and they cost no allocation. */
    bool fixedText;
    char inlineText[SLICC_INLINE_TEXT];
};

/* New token record (id 38, no text), or NULL after a report. */
LexToken *Lex_NewToken(void);
/* Free text and record, clear *token: 0, or -1 after a report. */
int16_t Lex_FreeToken(LexToken **token);
/* Free the token's text unless it is a fixed one; the text is then gone either way. */
inline void Lex_DropText(LexToken *token) {
    if (!token->fixedText) cp_free(token->text);
    token->text = nullptr;
    token->fixedText = false;
}
/* Hand out (text, size; either out may be NULL and the text is then dropped) and set id.
 * A fixed text handed out stays the lexer's (the caller reads token->fixedText first).
 * Inline: the engine calls it for every token it shifts. */
inline int16_t Lex_ClearToken(LexToken *token, char **text, int32_t *size, int32_t id) {
    if (!token) {
        SLICC_REPORT("Lex_ClearToken", "Invalid Parameters");
        return -1;
    }
    if (text) {
        *text = token->text;
        token->text = nullptr;
        token->fixedText = false;
    } else {
        Lex_DropText(token);
    }
    if (size) *size = token->size;
    token->size = 0;
    token->id = id;
    return 0;
}
/* Push the token's text (or, without text, its pattern) back into the input. */
int16_t Lex_UngetToken(Source *source, LexToken *token);
/* Skip white space, then try the ids of list (ascending, ended by a negative entry; NULL:
 * only token->id): 0 matched, -2 none matched (or a quoted string is not closed), -1 failure. */
int16_t Lex_GetToken(Source *source, const int16_t *list, LexToken *token);
/* Lex_GetToken with the list of the engine's state (UFDLTokenLists[state]), which the
 * engine knows by its number. */
int16_t Lex_GetStateToken(Source *source, int32_t state, LexToken *token);
/* Whether the n bytes at text are valid UTF-8 throughout (Lex_Latin1ToUTF8 would keep
 * them as they are). */
bool Lex_IsUTF8(const unsigned char *text, size_t n);
/* Turn every byte of text that is not part of valid UTF-8 into the Latin-1 character of
 * that value, in a new text (cp_malloc) that replaces *text; *size follows.  0 or -1. */
int16_t Lex_Latin1ToUTF8(char **text, int32_t *size);

/* ---- parse engine ---- */

/* An attribute's release function (NULL means cp_free). */
typedef int16_t (*SLICCReleaseFunc)(void *attribute);

#define SLICC_TERMINAL 1
#define SLICC_NONTERMINAL 2

struct SLICCNode {
    int32_t state;
    int16_t kind;          /* SLICC_TERMINAL or SLICC_NONTERMINAL */
    /* The attribute is a token's fixed text (see LexToken), or inlineText: never
     * released; whoever takes it over (SLICC_TakeAttr) gets a copy of its own, and an
     * action may read it in place (a name or a short value copied into a form node). */
    bool fixedText;
    char inlineText[SLICC_INLINE_TEXT];  /* a short token text, moved along with the attribute */
    int32_t symbol;        /* token id, or production number */
    int32_t firstLine, lastLine;
    int32_t startLine;     /* where the symbol's own text begins: its token's line, or its first symbol's */
    void *attribute;
    int32_t attributeSize;
    SLICCReleaseFunc release;
    SLICCComment *comments;
    SLICCNode *next;       /* the node below */
};

struct SLICCStack {
    SLICCNode *top;
};

/* A production's action: the actions' user data and the production's stack (the new
 * node on top, then the right-hand side from left to right); the result node or NULL. */
typedef SLICCNode *(*SLICCAction)(void *user, SLICCStack *stack);

/* A statement read in place (see SLICCParser::statementInPlace): the parser, the state
 * that would shift the name token (an IDENT, in hand), and *lexState, where the next
 * token is to be read from.  1 when the whole statement, on the name's line, was read
 * and reduced (the token is then used up, the stack's state is unchanged, and the white
 * space up to the next token may be skipped too), 0 when nothing was read (the engine
 * goes on token by token), -1 after a report. */
struct SLICCParser;
typedef int16_t (*SLICCStatementFunc)(SLICCParser *parser, int32_t state, LexToken *token, int32_t *lexState);

struct SLICCParser {
    Source *source;
    SLICCStack *stack;
    const int16_t *table;        /* rows of UFDL_ROW_WIDTH cells */
    const int16_t *rhsLengths;
    const int16_t *lhsNumbers;
    void *user;
    int32_t sourceFlags;
    SLICCIncludeFunc include;
    SLICCComment *pending;       /* comments read while the stack was empty */
    const SLICCAction *actions;  /* one per production */
    /* Stack nodes the parser has freed, kept for its next ones (a block each): a parse
     * makes and frees a node for every token and every reduction. */
    SLICCNode *keptNodes;
    /* Reads a whole statement in place where the engine would shift its name (NULL:
     * every statement token by token); only a read of a whole form with the grammar's
     * own actions sets it. */
    SLICCStatementFunc statementInPlace;
};

SLICCStack *SLICC_NewStack(void);
inline void SLICC_Push(SLICCStack *stack, SLICCNode *node) {
    node->next = stack->top;
    stack->top = node;
}
/* The top node, unlinked; NULL for no stack or an empty one. */
inline SLICCNode *SLICC_Pop(SLICCStack *stack) {
    SLICCNode *node = stack ? stack->top : nullptr;
    if (node) {
        stack->top = node->next;
        node->next = nullptr;
    }
    return node;
}
/* Pop and free every node (releasing attributes), then the holder; clear *stack. */
void SLICC_FreeStack(SLICCStack **stack);
/* A zeroed node, or NULL after a report. */
SLICCNode *SLICC_NewNode(void);
/* Release the attribute, free the comments and the node. */
int16_t SLICC_FreeNode(SLICCNode *node);
/* SLICC_FreeNode for each of count nodes (NULL ones skipped). */
void SLICC_FreeNodes(SLICCNode *const *nodes, int32_t count);
/* Release the present attribute (unless a fixed text), then store these three. */
int16_t SLICC_SetAttr(SLICCNode *node, void *attribute, int32_t size, SLICCReleaseFunc release);
/* The node's attribute, detached for the caller to own: a fixed text as a copy of its
 * own.  NULL when the node has none, or when there is no memory for the copy. */
inline void *SLICC_TakeAttr(SLICCNode *node) {
    void *attribute = node->attribute;
    node->attribute = nullptr;
    if (!attribute || !node->fixedText) return attribute;
    node->fixedText = false;
    return cp_strdup(static_cast<const char *>(attribute));
}
/* Pop the top node, hand out its attribute (detached; a fixed text as a copy of the
 * caller's) and size, free the node.  0, or -1 after a report (no stack or an empty
 * one, or no memory for the copy: the attribute is then NULL). */
int16_t SLICC_PopAttr(SLICCStack *stack, void **attribute, int32_t *size);
/* SLICC_PopAttr that also hands out the first line and the comment list (detached). */
int16_t SLICC_PopData(SLICCStack *stack, void **attribute, int32_t *size, int32_t *firstLine,
                      SLICCComment **comments);
/* Pop and free the top node. */
void SLICC_DropNode(SLICCStack *stack);

/* The action of a production of one symbol that hands that symbol's attribute (with its
 * size and release function) up as the production's; the symbol's comments are freed
 * with its node.  The engine carries it out in place, the symbol's node becoming the
 * production's, so a list of such productions costs no node and no call. */
SLICCNode *SLICC_PassAction(void *user, SLICCStack *stack);

/* A parser over the named file or the pool, running the given actions (one per production
 * of the UFDL grammar) with user as their first argument.  NULL after a report. */
SLICCParser *SLICC_NewParserWithActions(const char *fileName, PWSObject *pool, const char *lineEnd,
                                        int32_t bufferSize, int32_t sourceFlags, SLICCIncludeFunc include,
                                        void *user, const SLICCAction *actions);
/* SLICC_NewParserWithActions with the UFDL grammar's own actions. */
SLICCParser *SLICC_NewParser(const char *fileName, PWSObject *pool, const char *lineEnd, int32_t bufferSize,
                             int32_t sourceFlags, SLICCIncludeFunc include, void *user);
/* A parser running actions over a text source (S_NewTextSource) that S_SetText sets
 * before each SLR_ParseStatementValue.  NULL after a report. */
SLICCParser *SLICC_NewTextParser(int32_t sourceFlags, void *user, const SLICCAction *actions);
/* Free the parser with its source, its stack (releasing every attribute) and the nodes it
 * keeps; clear *parser. */
void SLICC_FreeParser(SLICCParser **parser);
/* Run the parse of the parser in record's first word, then free the parser and clear the
 * word: 0 accepted, -3 syntax error, -1 other failure (each reported). */
int16_t SLICC_Parse(void *record);
/* The parse loop: 0, -3 or -1. */
int16_t SLR_Parse(SLICCParser *parser);
/* Read the text of the parser's source as the value of a form's first statement,
 * "name = <text>", after a header already reduced: *header, taken while the parse runs and
 * given back whenever the parse did not use it up (else NULL).  The source's text ends
 * with the statement's ';' and tail: when only the tail follows the ';' that closes that
 * statement, the parse ends there and *tree is the statement's option (depth
 * FN_DEPTH_OPTION); otherwise (the text held more than one value) the parse reads on to
 * the end as a whole form's does and *tree is that form.  The parser's stack is empty
 * after it.  0, -3 syntax error or -1 other failure (each reported, *tree NULL). */
int16_t SLR_ParseStatementValue(SLICCParser *parser, SLICCNode **header, const char *name, const char *tail,
                                void **tree);
/* Report the syntax error at the current input position. */
void SLICC_SyntaxError(SLICCParser *parser);
/* The parser's source callback (see SLICCSourceFunc); user is the parser. */
void *SLICC_SourceCallback(void *user, int32_t kind, char *text, int32_t line);
/* The UFDL tables: action/goto rows, right-hand-side lengths, left-hand sides.  0. */
int16_t UFDLGetParseTables(const int16_t **table, const int16_t **rhsLengths, const int16_t **lhsNumbers);

#endif
