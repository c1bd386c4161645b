/*
 * SLICCEngine.cpp - the table-driven SLR(1) parse engine of the UFDL parser: the
 * parser record, its stack of nodes carrying semantic attributes, the parse loop
 * that drives the lexer by the current state's token list and calls the grammar's
 * actions on each reduction, and the error reports in the engine's own words.
 *
 * A parser serves one parse at a time.  A parser of a whole form is freed at the end of
 * its parse, whatever the outcome, with its source, its stack and every attribute still
 * on the stack, so a failed read leaves nothing behind.  A parser of statement values
 * (one per compute of an XFDL read) lives as long as its caller keeps it and is emptied
 * after every parse.
 */
#include <cassert>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "ufdl3parse/slicc.h"
#include "ufdl3parse/ufdl_read.h"
#include "ufdl3parse_names.h"
#include "tess_err.h"
#include "ufdl_tables.h"
#include "ufl_tokens.h"

namespace {

const int kShift = UFDL_CELL_SHIFT, kReduce = UFDL_CELL_REDUCE, kAccept = UFDL_CELL_ACCEPT;

/* The parser's kept nodes after the first keep go back to the allocator. */
void trim_nodes(SLICCParser *parser, int32_t keep) {
    SLICCNode **link = &parser->keptNodes;
    for (int32_t i = 0; i < keep && *link; ++i) link = &(*link)->next;
    SLICCNode *node = *link;
    *link = nullptr;
    while (node) {
        SLICCNode *next = node->next;
        cp_free(node);
        node = next;
    }
}

}  // namespace

int16_t ReportError(const char *file, int32_t line, const char *function, const char *text) {
    char message[576];
    std::snprintf(message, sizeof message, "File=%s, Line=%ld, Function=%s\n     Error=%s", file ? file : "",
                  long(line), function ? function : "", text ? text : "");
    TERegisterStrErrorEx(theGlobalSystem, file, __DATE__, line, TE_ERROR, 0, PWS_FN_ReportError,
                         TE_MSG_NO_MESSAGE, message);
    return -1;
}

int16_t CompilerErrorAt(const char *file, int32_t line, Source *source, const char *text) {
    char message[256];
    std::snprintf(message, sizeof message, "File=%s, Line=%ld\n     Error=%s", source ? S_GetName(source) : "Memory",
                  long(source ? S_GetLine(source) : 0), text ? text : "");
    TERegisterStrErrorEx(theGlobalSystem, file, __DATE__, line, TE_ERROR, 0, PWS_FN_CompilerError,
                         TE_MSG_NO_MESSAGE, message);
    return -1;
}

int16_t CompilerErrorAtF(const char *file, int32_t line, Source *source, const char *format, ...) {
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return CompilerErrorAt(file, line, source, text);
}

/* ---- nodes and stacks ---- */

SLICCStack *SLICC_NewStack(void) {
    SLICCStack *stack = static_cast<SLICCStack *>(cp_malloc(sizeof(SLICCStack)));
    if (!stack) {
        SLICC_REPORT("Stack_New()", "Out of memory");
        return nullptr;
    }
    stack->top = nullptr;
    return stack;
}

void SLICC_FreeStack(SLICCStack **stack) {
    if (!stack || !*stack) return;
    while (SLICCNode *node = SLICC_Pop(*stack)) SLICC_FreeNode(node);
    cp_free(*stack);
    *stack = nullptr;
}

namespace {

/* Nodes a statement-value parser keeps between its parses; the rest of what a parse
 * freed goes back to the allocator when it ends. */
constexpr int32_t kKeptNodes = 32;

/* A node the parser kept (when there is one) or one from the allocator, its fields unset;
 * NULL after the report. */
inline SLICCNode *take_node(SLICCParser *parser) {
    if (SLICCNode *node = parser->keptNodes) {
        parser->keptNodes = node->next;
        return node;
    }
    SLICCNode *node = static_cast<SLICCNode *>(cp_malloc(sizeof(SLICCNode)));
    if (!node) SLICC_REPORT("SLICC_NewNode()", "Out of memory");
    return node;
}

/* Release the node's attribute: its own release routine, or the allocator's (a fixed
 * text is the lexer's). */
inline void release_attribute(SLICCNode *node) {
    if (void *attribute = node->attribute; attribute && !node->fixedText) {
        if (node->release) {
            node->release(attribute);
        } else {
            cp_free(attribute);
        }
    }
}

/* Release the node's attribute and comments, then keep the node for the parser. */
inline void free_node(SLICCParser *parser, SLICCNode *node) {
    release_attribute(node);
    if (node->comments) SLICC_FreeComments(&node->comments);
    node->next = parser->keptNodes;
    parser->keptNodes = node;
}

}  // namespace

SLICCNode *SLICC_NewNode(void) {
    SLICCNode *node = static_cast<SLICCNode *>(cp_malloc(sizeof(SLICCNode)));
    if (!node) {
        SLICC_REPORT("SLICC_NewNode()", "Out of memory");
        return nullptr;
    }
    std::memset(node, 0, sizeof(SLICCNode));
    return node;
}

int16_t SLICC_FreeNode(SLICCNode *node) {
    if (!node) return 0;
    release_attribute(node);
    if (node->comments) SLICC_FreeComments(&node->comments);
    cp_free(node);
    return 0;
}

void SLICC_FreeNodes(SLICCNode *const *nodes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) SLICC_FreeNode(nodes[i]);
}

int16_t SLICC_SetAttr(SLICCNode *node, void *attribute, int32_t size, SLICCReleaseFunc release) {
    if (!node) return -1;
    release_attribute(node);
    node->attribute = attribute;
    node->attributeSize = size;
    node->release = release;
    node->fixedText = false;
    return 0;
}

SLICCNode *SLICC_PassAction(void *, SLICCStack *stack) {
    SLICCNode *result = SLICC_Pop(stack);
    SLICCNode *symbol = SLICC_Pop(stack);
    if (!result || !symbol) {
        SLICC_REPORT("Handler4", "Stack is empty");  // the grammar's name for this action
        SLICC_FreeNode(symbol);
        SLICC_FreeNode(result);
        return nullptr;
    }
    SLICC_SetAttr(result, symbol->attribute, symbol->attributeSize, symbol->release);
    result->fixedText = symbol->fixedText;
    if (symbol->attribute == symbol->inlineText) {  // the text moves with its node's
        std::memcpy(result->inlineText, symbol->inlineText, sizeof result->inlineText);
        result->attribute = result->inlineText;
    }
    symbol->attribute = nullptr;  // handed up
    SLICC_FreeNode(symbol);
    return result;
}

int16_t SLICC_PopData(SLICCStack *stack, void **attribute, int32_t *size, int32_t *firstLine,
                      SLICCComment **comments) {
    SLICCNode *node = SLICC_Pop(stack);
    if (!node) {
        SLICC_REPORT(firstLine || comments ? "SLICC_PopData()" : "SLICC_PopAttr()", "Invalid Parameters");
        return -1;
    }
    if (attribute) {
        const bool had = node->attribute != nullptr;
        *attribute = SLICC_TakeAttr(node);  // detached: the caller owns it now
        if (had && !*attribute) {
            SLICC_REPORT("SLICC_PopData()", "Out of memory");
            if (size) *size = 0;
            SLICC_FreeNode(node);
            return -1;
        }
    }
    if (size) *size = node->attributeSize;
    if (firstLine) *firstLine = node->firstLine;
    if (comments) {
        *comments = node->comments;
        node->comments = nullptr;
    }
    SLICC_FreeNode(node);
    return 0;
}

int16_t SLICC_PopAttr(SLICCStack *stack, void **attribute, int32_t *size) {
    return SLICC_PopData(stack, attribute, size, nullptr, nullptr);
}

void SLICC_DropNode(SLICCStack *stack) {
    SLICC_FreeNode(SLICC_Pop(stack));
}

/* ---- the parser ---- */

int16_t UFDLGetParseTables(const int16_t **table, const int16_t **rhsLengths, const int16_t **lhsNumbers) {
    *table = &UFDLActionGotoTable[0][0];
    *rhsLengths = UFDLRhsLengths;
    *lhsNumbers = UFDLLhsNumbers;
    return 0;
}

void *SLICC_SourceCallback(void *user, int32_t kind, char *text, int32_t line) {
    SLICCParser *parser = static_cast<SLICCParser *>(user);
    switch (kind) {
        case SLICC_CB_STORE_INCLUDE:
            if (parser->sourceFlags & SLICC_DROP_INCLUDES) {
                cp_free(text);
                return parser;  // dropped, and that is no failure
            }
            [[fallthrough]];
        case SLICC_CB_COMMENT: {
            int32_t size = 0;
            if (Lex_Latin1ToUTF8(&text, &size) != 0) {
                cp_free(text);
                return nullptr;
            }
            SLICCComment **list = parser->stack->top ? &parser->stack->top->comments : &parser->pending;
            SLICCComment *grown = SLICC_AppendComment(*list, text, line);
            if (!grown) return nullptr;
            *list = grown;
            return parser;
        }
        case SLICC_CB_QUALIFY_INCLUDE: {
            // Without a qualifier there is no include folder, and the current folder is
            // never read from: the include fails.
            char *path = parser->include ? parser->include(text) : nullptr;
            cp_free(text);
            return path;
        }
        default:
            cp_free(text);
            return nullptr;
    }
}

void SLICC_FreeParser(SLICCParser **parser) {
    SLICCParser *p = parser ? *parser : nullptr;
    if (!p) return;
    p->table = p->rhsLengths = p->lhsNumbers = nullptr;  // static tables, never freed
    if (p->source && S_FreeSource(&p->source) != 0) SLICC_REPORT("SLICC_Parse", "Error freeing source data structure");
    SLICC_FreeStack(&p->stack);
    SLICC_FreeComments(&p->pending);
    trim_nodes(p, 0);
    cp_free(p);
    *parser = nullptr;
}

namespace {

/* A parser record over source (taken over: freed with the record when it fails).  NULL
 * after a report. */
SLICCParser *new_parser(Source *source, int32_t sourceFlags, SLICCIncludeFunc include, void *user,
                        const SLICCAction *actions) {
    SLICCParser *parser = static_cast<SLICCParser *>(cp_malloc(sizeof(SLICCParser)));
    if (!parser) {
        S_FreeSource(&source);
        SLICC_REPORT("SLICC_NewParser", "Out of memory");
        return nullptr;
    }
    std::memset(parser, 0, sizeof(SLICCParser));
    parser->source = source;
    parser->user = user;
    parser->sourceFlags = sourceFlags;
    parser->include = include;
    parser->actions = actions;
    if (!(parser->stack = SLICC_NewStack())) {
        SLICC_FreeParser(&parser);
        return nullptr;
    }
    UFDLGetParseTables(&parser->table, &parser->rhsLengths, &parser->lhsNumbers);
    if (!source || S_SetUserFunc(parser->source, parser, SLICC_SourceCallback) != 0) {
        SLICC_REPORT("SLICC_NewParser", "Failed to create source object");
        SLICC_FreeParser(&parser);
        return nullptr;
    }
    return parser;
}

}  // namespace

SLICCParser *SLICC_NewParserWithActions(const char *fileName, PWSObject *pool, const char *lineEnd,
                                        int32_t bufferSize, int32_t sourceFlags, SLICCIncludeFunc include,
                                        void *user, const SLICCAction *actions) {
    if (!actions) {
        SLICC_REPORT("SLICC_NewParser", "Invalid parameter");
        return nullptr;
    }
    return new_parser(S_NewSource(fileName, pool, lineEnd, bufferSize, sourceFlags), sourceFlags, include, user,
                      actions);
}

SLICCParser *SLICC_NewTextParser(int32_t sourceFlags, void *user, const SLICCAction *actions) {
    if (!actions) {
        SLICC_REPORT("SLICC_NewParser", "Invalid parameter");
        return nullptr;
    }
    return new_parser(S_NewTextSource(sourceFlags), sourceFlags, nullptr, user, actions);
}

int16_t SLICC_Parse(void *record) {
    SLICCParser **slot = static_cast<SLICCParser **>(record);
    if (!slot || !*slot) {
        SLICC_REPORT("SLICC_Parse", "Invalid parameter");
        return -1;
    }
    int16_t status = SLR_Parse(*slot);
    SLICC_FreeParser(slot);
    return status;
}

void SLICC_SyntaxError(SLICCParser *parser) {
    int32_t c = S_getc(parser->source);
    S_ungetc(parser->source, c);
    char message[80];
    if (c == -1) {
        std::snprintf(message, sizeof message, "Unexpected end of file");
    } else if (c < 128 && (std::isupper(c) || std::islower(c) || std::isdigit(c) || std::ispunct(c) || std::isblank(c))) {
        std::snprintf(message, sizeof message, "Unexpected token starting with '%c'", char(c));
    } else {
        std::snprintf(message, sizeof message, "Unexpected character with binary code %d", int(c));
    }
    CompilerError(parser->source, message);
}

namespace {

/* What the loop reads at every step, held apart from the parser record. */
struct Engine {
    SLICCParser *parser;
    const int16_t *table;
    const int16_t *rhsLengths;
    const int16_t *lhsNumbers;
    const SLICCAction *actions;

    /* The state a production's left-hand side leads to from the state below it. */
    int32_t after(int32_t below, int32_t p) const {
        return table[below * UFDL_ROW_WIDTH + UFDL_TOKEN_COUNT + lhsNumbers[p]];
    }
    /* Whether production p hands its one symbol's attribute up unchanged, which the
     * engine does in place. */
    bool passes(int32_t p) const { return actions[p] == SLICC_PassAction && rhsLengths[p] == 1; }
};

/* Free what is left on a reduction's own stack (the holder is the caller's). */
void drop_all(SLICCParser *parser, SLICCStack *work) {
    while (SLICCNode *node = work->top) {
        work->top = node->next;
        free_node(parser, node);
    }
}

/* Where a chain of passing reductions ends, remembered for the parse: a literal or a
 * reference climbs the same few unit productions over and over (the expression
 * precedence levels), from the same states below with the same lookaheads. */
struct ChainEnd {
    int32_t key;   /* chain_key of the start; 0 for an empty slot */
    int16_t state; /* the state reached */
    int16_t last;  /* the last production reduced */
    int16_t cell;  /* the state's cell for the lookahead */
};
constexpr int kChainBits = 7;
using ChainMemo = ChainEnd[(1 << kChainBits) + 1];  // a start's slot, or the one after it
static_assert(UFDL_STATE_COUNT <= INT16_MAX && UFDL_PRODUCTION_COUNT <= INT16_MAX, "states fit a chain's end");

inline int32_t chain_key(int32_t below, int32_t p, int32_t token) {
    return ((below * UFDL_PRODUCTION_COUNT + p) * UFDL_TOKEN_COUNT + token) + 1;
}

/* SLICC_PassAction's reduction in place, for p and every passing production the
 * lookahead then reduces by: the node on top takes the last one's state, kind and
 * symbol, keeps its attribute and its start line, and loses its lines and comments, as
 * the node the actions would have given back.  The state below and the lookahead stay
 * as they are all along, so the chain is a walk through the table.  The state reached
 * goes to *state and its cell for the lookahead to *cell. */
void pass_in_place(const Engine &e, ChainMemo &memo, SLICCNode *node, int32_t p, int32_t token, int32_t *state,
                   int16_t *cell) {
    assert(node && e.passes(p));
    int32_t below = node->next ? node->next->state : 0;
    int32_t key = chain_key(below, p, token);
    ChainEnd *home = &memo[(static_cast<uint32_t>(key) * 2654435769u) >> (32 - kChainBits)];
    ChainEnd *end = home->key == key ? home : home + 1;
    if (end->key != key) {
        int32_t to;
        int16_t next;
        for (;;) {
            to = e.after(below, p);
            next = e.table[to * UFDL_ROW_WIDTH + token];
            int32_t q = next & 0x1FFF;
            if (((static_cast<uint16_t>(next) >> 13) & 7) != kReduce || q >= UFDL_PRODUCTION_COUNT || !e.passes(q))
                break;
            p = q;
        }
        if (!home->key || end->key) end = home;  // both taken: the start's own slot changes hands
        *end = ChainEnd{key, static_cast<int16_t>(to), static_cast<int16_t>(p), next};
    }
    node->state = end->state;
    node->kind = SLICC_NONTERMINAL;
    node->symbol = end->last;
    node->firstLine = node->lastLine = 0;
    if (node->comments) SLICC_FreeComments(&node->comments);
    *state = end->state;
    *cell = end->cell;
}

/* Reduce by production p through its action, which gets the new node on top of the
 * right-hand side: 0, or -1 after the report. */
int16_t reduce(const Engine &e, int32_t p) {
    SLICCStack *stack = e.parser->stack;
    SLICCNode *node = take_node(e.parser);
    if (!node) return -1;
    SLICCStack work{nullptr};
    for (int16_t i = 0, n = e.rhsLengths[p]; i < n; ++i) {
        SLICCNode *popped = stack->top;
        if (!popped) {
            SLICC_REPORT("SLR_Parse()", "Stack is empty");
            node->attribute = nullptr;
            node->comments = nullptr;
            free_node(e.parser, node);
            drop_all(e.parser, &work);
            return -1;
        }
        stack->top = popped->next;
        popped->next = work.top;
        work.top = popped;
    }
    int32_t below = stack->top ? stack->top->state : 0;
    node->state = e.after(below, p);
    node->kind = SLICC_NONTERMINAL;
    node->symbol = p;
    node->firstLine = node->lastLine = 0;
    node->startLine = work.top ? work.top->startLine : 0;
    node->attribute = nullptr;
    node->attributeSize = 0;
    node->release = nullptr;
    node->fixedText = false;
    node->comments = nullptr;
    node->next = work.top;
    work.top = node;
#ifndef NDEBUG
    const int32_t goesTo = node->state;
#endif
    SLICCNode *result = e.actions[p](e.parser->user, &work);
    drop_all(e.parser, &work);
    if (!result) {
        CompilerError(e.parser->source, "Language Semantic Error");
        return -1;
    }
    // Whatever node an action gives back stands for the production in the state it leads to.
    assert(result->state == goesTo);
    result->next = stack->top;
    stack->top = result;
    return 0;
}

int16_t accept(SLICCParser *parser) {
    SLICCNode *node = SLICC_NewNode();
    if (!node) return -1;
    node->kind = SLICC_NONTERMINAL;
    node->firstLine = parser->stack->top ? parser->stack->top->firstLine : 0;
    node->lastLine = parser->stack->top ? parser->stack->top->lastLine : 0;
    SLICC_Push(parser->stack, node);
    SLICCNode *result = parser->actions[0](parser->user, parser->stack);
    if (!result) {
        CompilerError(parser->source, "Language Semantic Error");
        return -1;
    }
    SLICC_FreeNode(result);
    return 0;
}

/* What a parse reads to: the end of a form, or the end of a form's first statement
 * (SLR_ParseStatementValue). */
enum class Goal { kForm, kStatement };

/* Whether the shift just made closed the form's first statement with only tail left
 * unread: the stack holds the ';' over the assignment, the empty statement list and the
 * header at the bottom, and nothing is pushed back, included or still to come. */
bool first_statement_closed(const Engine &e, const char *tail, int32_t tailLength) {
    const SLICCNode *top = e.parser->stack->top;
    if (top->kind != SLICC_TERMINAL || top->symbol != UFL_TOKEN_SEMICOLON || !top->next ||
        top->next->kind != SLICC_NONTERMINAL)
        return false;
    const SLICCNode *list = top->next->next, *header = list ? list->next : nullptr;
    if (!list || list->attribute || e.lhsNumbers[list->symbol] != UFDL_NT_STATEMENTS || !header || header->next ||
        e.lhsNumbers[header->symbol] != UFDL_NT_HEADER)
        return false;
    const Source *source = e.parser->source;
    const SourceFile *f = source->file;
    if (source->ungetCount != 0 || !f || f->next || f->remaining != 0) return false;
    return f->count - f->position == tailLength && std::memcmp(f->buffer + f->position, tail, tailLength) == 0;
}

/* The first production with left-hand side lhs and length symbols on the right. */
int32_t production(const Engine &e, int32_t lhs, int32_t length) {
    for (int32_t p = 0; p < UFDL_PRODUCTION_COUNT; ++p)
        if (e.lhsNumbers[p] == lhs && e.rhsLengths[p] == length) return p;
    return -1;
}

/* Shift a token that is not read (a seeded one), with a copy of text as the lexer would
 * give it (NULL: none): false after the report when the state does not shift it (the
 * tables and the seed disagree) or out of memory. */
bool shift_seeded(const Engine &e, int32_t *state, int32_t id, const char *text) {
    int16_t cell = e.table[*state * UFDL_ROW_WIDTH + id];
    if (((static_cast<uint16_t>(cell) >> 13) & 7) != kShift) {
        SLICC_REPORT("SLR_Parse()", "An internal error occured.");
        return false;
    }
    char *copy = text ? cp_strdup(text) : nullptr;
    SLICCNode *node = !text || copy ? take_node(e.parser) : nullptr;
    if (!node) {
        cp_free(copy);
        SLICC_REPORT("SLR_Parse()", "Out of memory");
        return false;
    }
    std::memset(node, 0, sizeof(SLICCNode));
    node->state = *state = cell & 0x1FFF;
    node->kind = SLICC_TERMINAL;
    node->symbol = id;
    node->firstLine = node->lastLine = node->startLine = 1;
    node->attribute = copy;
    node->attributeSize = copy ? int32_t(std::strlen(copy)) + 1 : 0;
    SLICC_Push(e.parser->stack, node);
    return true;
}

/* The parse loop from the stack's present state to goal: 0 accepted (or, for kStatement,
 * the statement closed with only tail left), -3 syntax error, -1 other failure. */
int16_t parse_to(SLICCParser *parser, Goal goal, const char *tail) {
    LexToken *token = Lex_NewToken();
    if (!token) {
        SLICC_REPORT("SLR_Parse()", "Out of memory");
        SLICC_REPORT("SLR_Parse()", "An internal error occured.");
        return -1;
    }
    const Engine e{parser, parser->table, parser->rhsLengths, parser->lhsNumbers, parser->actions};
    const int32_t tailLength = tail ? int32_t(std::strlen(tail)) : 0;
    SLICCStack *stack = parser->stack;
    Source *source = parser->source;
    source->fault[0] = '\0';
    enum { kOk, kSyntax, kInternal, kReported } outcome = kOk;
    // The stack's top state, kept here as the stack changes; a form's stack starts empty
    // (state 0) and never becomes empty again before the end.
    int32_t state = stack->top ? stack->top->state : 0;
    bool accepted = false;
    ChainMemo chains;
    std::memset(chains, 0, sizeof chains);
    // Nothing reads the source between two tokens: where one token's reading ended,
    // the next one's begins.
    int32_t lastLine = S_GetLine(source);
    // Statements read whole in place, on a form's read only: a statement value's parse
    // stops on the statement's ';', which it must see shifted.
    const SLICCStatementFunc inPlace = goal == Goal::kForm ? parser->statementInPlace : nullptr;
    // The state whose token list the next token is read by: the state on top, unless a
    // statement read in place left the list its last token's state would have.
    int32_t lexState = -1;
    for (;;) {
        assert(state == (stack->top ? stack->top->state : 0));
        int32_t firstLine = lastLine;
        int16_t r = Lex_GetStateToken(source, lexState >= 0 ? lexState : state, token);
        lexState = -1;
        lastLine = S_GetLine(source);
        if (r == -1) {
            // A fault of the text told where it was found (a refused include) is the cause.
            if (source->faultTold) {
                outcome = kReported;
                break;
            }
            SLICC_REPORT("SLR_Parse()", "Lex_GetToken() failed");
            outcome = kInternal;
            break;
        }
        if (r == -2) {
            outcome = kSyntax;
            break;
        }
        const int32_t id = token->id;
        int16_t cell = e.table[state * UFDL_ROW_WIDTH + id];
        // Reduce until the lookahead is shifted (or the parse ends).
        for (;;) {
            int mode = (static_cast<uint16_t>(cell) >> 13) & 7;
            int32_t argument = cell & 0x1FFF;
            if (mode == kReduce) {
                if (argument >= UFDL_PRODUCTION_COUNT) {
                    outcome = kInternal;
                    break;
                }
                if (stack->top && e.passes(argument)) {
                    pass_in_place(e, chains, stack->top, argument, id, &state, &cell);
                    continue;
                }
                if (reduce(e, argument) != 0) {
                    outcome = kInternal;
                    break;
                }
                state = stack->top->state;
                cell = e.table[state * UFDL_ROW_WIDTH + id];
                continue;
            }
            if (mode == kShift) {
                if (id == UFL_TOKEN_IDENT && inPlace) {
                    const int16_t read = inPlace(parser, state, token, &lexState);
                    if (read < 0) {  // what a failed action of the statement would report
                        CompilerError(source, "Language Semantic Error");
                        outcome = kInternal;
                        break;
                    }
                    if (read > 0) {
                        lastLine = token->line;  // where the statement's ';' was read
                        break;
                    }
                }
                SLICCNode *node = take_node(e.parser);
                if (!node) {
                    outcome = kReported;
                    break;
                }
                node->state = argument;
                node->kind = SLICC_TERMINAL;
                node->symbol = id;
                node->firstLine = firstLine;
                node->lastLine = lastLine;
                node->startLine = token->line;
                node->release = nullptr;
                node->fixedText = token->fixedText;
                node->comments = nullptr;
                char *text = nullptr;
                int32_t size = 0;
                if (Lex_ClearToken(token, &text, &size, LEX_NO_TOKEN) != 0) {
                    SLICC_REPORT("SLR_Parse()", "Lex_ClearToken failed.");
                    node->attribute = nullptr;
                    free_node(e.parser, node);
                    outcome = kReported;
                    break;
                }
                if (text == token->inlineText) {  // the token's record is the next token's
                    std::memcpy(node->inlineText, token->inlineText, sizeof node->inlineText);
                    text = node->inlineText;
                }
                node->attribute = text;
                node->attributeSize = size;
                node->next = stack->top;
                stack->top = node;
                state = argument;
            } else if (mode == kAccept) {
                accepted = true;
                if (accept(parser) != 0) outcome = kInternal;
            } else {
                Lex_UngetToken(source, token);
                outcome = kSyntax;
            }
            break;
        }
        if (outcome != kOk || accepted) break;
        if (__builtin_expect(goal == Goal::kStatement, 0) && first_statement_closed(e, tail, tailLength)) break;
    }
    // A fault of the text found below the lexer is the parse's syntax error, however the
    // failure came up.
    if (outcome != kOk && source->fault[0]) {
        CompilerError(source, source->fault);
        source->fault[0] = '\0';
        Lex_FreeToken(&token);
        return -3;
    }
    if (outcome == kSyntax) SLICC_SyntaxError(parser);
    if (outcome == kInternal) SLICC_REPORT("SLR_Parse()", "An internal error occured.");
    Lex_FreeToken(&token);
    return outcome == kOk ? 0 : outcome == kSyntax ? -3 : -1;
}

}  // namespace

int16_t SLR_Parse(SLICCParser *parser) {
    if (!parser || !parser->source || !parser->stack || !parser->actions) {
        SLICC_REPORT("SLR_Parse()", "Invalid parameter");
        return -1;
    }
    return parse_to(parser, Goal::kForm, nullptr);
}

int16_t SLR_ParseStatementValue(SLICCParser *parser, SLICCNode **header, const char *name, const char *tail,
                                void **tree) {
    if (tree) *tree = nullptr;
    if (!parser || !parser->source || !parser->stack || parser->stack->top || !parser->actions || !header ||
        !*header || !name || !tail || !tree) {
        SLICC_REPORT("SLR_Parse()", "Invalid parameter");
        return -1;
    }
    const Engine e{parser, parser->table, parser->rhsLengths, parser->lhsNumbers, parser->actions};
    const int32_t headerRule = production(e, UFDL_NT_HEADER, 4), noStatements = production(e, UFDL_NT_STATEMENTS, 0),
                  statementRule = production(e, UFDL_NT_STATEMENT, 2);
    assert(headerRule >= 0 && noStatements >= 0 && statementRule >= 0);
    SLICCStack *stack = parser->stack;
    // The stack as a form's read leaves it after its header and before its first
    // statement's value: the header, the empty statement list, the name and '='.
    SLICCNode *seed = *header;
    *header = nullptr;
    seed->next = nullptr;
    seed->kind = SLICC_NONTERMINAL;
    seed->symbol = headerRule;
    seed->state = e.after(0, headerRule);
    SLICC_Push(stack, seed);
    int16_t status = -1;
    if (reduce(e, noStatements) == 0) {
        int32_t state = stack->top->state;
        if (shift_seeded(e, &state, UFL_TOKEN_IDENT, name) && shift_seeded(e, &state, UFL_TOKEN_ASSIGN, nullptr))
            status = parse_to(parser, Goal::kStatement, tail);
    }
    // Stopped on the statement's ';' (a read to the form's end leaves only the form
    // node's remains): the statement's option is the tree.
    if (status == 0 && stack->top && stack->top->kind == SLICC_TERMINAL) {
        if (reduce(e, statementRule) == 0) {
            *tree = stack->top->attribute;
            stack->top->attribute = nullptr;
        } else {
            status = -1;
        }
    }
    // The header at the bottom, where the form's action did not use it, goes back.
    while (SLICCNode *node = SLICC_Pop(stack)) {
        if (!stack->top && node->kind == SLICC_NONTERMINAL && node->symbol == headerRule && node->attribute) {
            *header = node;
            break;
        }
        free_node(parser, node);
    }
    // Emptied for the next statement value (a header given back is the caller's).
    assert(!stack->top);
    SLICC_FreeComments(&parser->pending);
    trim_nodes(parser, kKeptNodes);
    return status;
}
