/*
 * SLICCEngine.cpp - the table-driven SLR(1) parse engine of the UFDL parser: the
 * parser record, its stack of nodes carrying semantic attributes, the parse loop
 * that drives the lexer by the current state's token list and calls the grammar's
 * actions on each reduction, and the error reports in the engine's own words.
 *
 * A parser lives for one parse: SLICC_Parse frees it, with its source, its stack
 * and every attribute still on the stack, whatever the outcome, so a failed read
 * leaves nothing behind.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "parsers/ufdl300/slicc.h"
#include "ufdl3parse_names.h"
#include "tess_err.h"
#include "ufdl_tables.h"

namespace {

const int kShift = 3, kReduce = 2, kAccept = 1;

void free_parser(SLICCParser **parser) {
    SLICCParser *p = *parser;
    if (!p) return;
    p->table = p->rhsLengths = p->lhsNumbers = nullptr;  // static tables, never freed
    if (p->source && S_FreeSource(&p->source) != 0) SLICC_REPORT("SLICC_Parse", "Error freeing source data structure");
    SLICC_FreeStack(&p->stack);
    SLICC_FreeComments(&p->pending);
    cp_free(p);
    *parser = nullptr;
}

}  // namespace

void ReportError(const char *file, int32_t line, const char *function, const char *text) {
    char message[576];
    std::snprintf(message, sizeof message, "File=%s, Line=%ld, Function=%s\n     Error=%s", file ? file : "",
                  long(line), function ? function : "", text ? text : "");
    TERegisterStrErrorEx(theGlobalSystem, file, __DATE__, line, TE_ERROR, 0, PWS_FN_ReportError,
                         TE_MSG_NO_MESSAGE, message);
}

void CompilerErrorAt(const char *file, int32_t line, Source *source, const char *text) {
    char message[256];
    std::snprintf(message, sizeof message, "File=%s, Line=%ld\n     Error=%s", source ? S_GetName(source) : "Memory",
                  long(source ? S_GetLine(source) : 0), text ? text : "");
    TERegisterStrErrorEx(theGlobalSystem, file, __DATE__, line, TE_ERROR, 0, PWS_FN_CompilerError,
                         TE_MSG_NO_MESSAGE, message);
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

void SLICC_Push(SLICCStack *stack, SLICCNode *node) {
    node->next = stack->top;
    stack->top = node;
}

SLICCNode *SLICC_Pop(SLICCStack *stack) {
    SLICCNode *node = stack ? stack->top : nullptr;
    if (node) {
        stack->top = node->next;
        node->next = nullptr;
    }
    return node;
}

void SLICC_FreeStack(SLICCStack **stack) {
    if (!stack || !*stack) return;
    while (SLICCNode *node = SLICC_Pop(*stack)) SLICC_FreeNode(node);
    cp_free(*stack);
    *stack = nullptr;
}

namespace {

/* The nodes a running parse has freed, kept for its next ones: a parse makes and frees
 * a node for every token and every reduction, and reusing the few it holds at a time
 * spares the allocator.  Each node stays a block of its own; the parse that set the
 * list up frees what is left on it when it ends, and nodes freed outside a parse go
 * straight back to the allocator. */
struct NodeCache {
    SLICCNode *free = nullptr;
};
thread_local NodeCache *activeNodes = nullptr;

/* Set up for one parse, and on leaving it free the kept nodes and put back the list of
 * any parse this one runs inside. */
class NodeCacheScope {
  public:
    NodeCacheScope() : outer_(activeNodes) { activeNodes = &cache_; }
    ~NodeCacheScope() {
        activeNodes = outer_;
        while (SLICCNode *node = cache_.free) {
            cache_.free = node->next;
            cp_free(node);
        }
    }
    NodeCacheScope(const NodeCacheScope &) = delete;
    NodeCacheScope &operator=(const NodeCacheScope &) = delete;

  private:
    NodeCache cache_;
    NodeCache *outer_;
};

}  // namespace

SLICCNode *SLICC_NewNode(void) {
    NodeCache *cache = activeNodes;
    SLICCNode *node = cache ? cache->free : nullptr;
    if (node) {
        cache->free = node->next;
    } else {
        node = static_cast<SLICCNode *>(cp_malloc(sizeof(SLICCNode)));
        if (!node) {
            SLICC_REPORT("SLICC_NewNode()", "Out of memory");
            return nullptr;
        }
    }
    std::memset(node, 0, sizeof(SLICCNode));
    return node;
}

int16_t SLICC_FreeNode(SLICCNode *node) {
    if (!node) return 0;
    SLICC_SetAttr(node, nullptr, 0, nullptr);
    if (node->comments) SLICC_FreeComments(&node->comments);
    if (NodeCache *cache = activeNodes) {
        node->next = cache->free;
        cache->free = node;
    } else {
        cp_free(node);
    }
    return 0;
}

int16_t SLICC_SetAttr(SLICCNode *node, void *attribute, int32_t size, SLICCReleaseFunc release) {
    if (!node) return -1;
    if (node->attribute) {
        if (node->release) {
            node->release(node->attribute);
        } else {
            cp_free(node->attribute);
        }
    }
    node->attribute = attribute;
    node->attributeSize = size;
    node->release = release;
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
        *attribute = node->attribute;
        node->attribute = nullptr;  // detached: the caller owns it now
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

SLICCParser *SLICC_NewParserWithActions(const char *fileName, PWSObject *pool, const char *lineEnd,
                                        int32_t bufferSize, int32_t sourceFlags, SLICCIncludeFunc include,
                                        void *user, const SLICCAction *actions) {
    if (!actions) {
        SLICC_REPORT("SLICC_NewParser", "Invalid parameter");
        return nullptr;
    }
    SLICCParser *parser = static_cast<SLICCParser *>(cp_malloc(sizeof(SLICCParser)));
    if (!parser) {
        SLICC_REPORT("SLICC_NewParser", "Out of memory");
        return nullptr;
    }
    std::memset(parser, 0, sizeof(SLICCParser));
    parser->user = user;
    parser->sourceFlags = sourceFlags;
    parser->include = include;
    parser->actions = actions;
    parser->stack = SLICC_NewStack();
    if (!parser->stack) {
        free_parser(&parser);
        return nullptr;
    }
    if (UFDLGetParseTables(&parser->table, &parser->rhsLengths, &parser->lhsNumbers) != 0) {
        SLICC_REPORT("SLICC_NewParser", "Failed to initialize parsing tables");
        free_parser(&parser);
        return nullptr;
    }
    parser->source = S_NewSource(fileName, pool, lineEnd, bufferSize, sourceFlags);
    if (!parser->source || S_SetUserFunc(parser->source, parser, SLICC_SourceCallback) != 0) {
        SLICC_REPORT("SLICC_NewParser", "Failed to create source object");
        free_parser(&parser);
        return nullptr;
    }
    return parser;
}

int16_t SLICC_Parse(void *record) {
    SLICCParser **slot = static_cast<SLICCParser **>(record);
    if (!slot || !*slot) {
        SLICC_REPORT("SLICC_Parse", "Invalid parameter");
        return -1;
    }
    int16_t status = SLR_Parse(*slot);
    free_parser(slot);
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

/* Reduce by production p: the action gets the new node on top of the right-hand side. */
/* Free what is left on a reduction's own stack (the holder is the caller's). */
void drop_all(SLICCStack *work) {
    while (SLICCNode *node = SLICC_Pop(work)) SLICC_FreeNode(node);
}

/* SLICC_PassAction's reduction in place: the node on top takes the production's state,
 * kind and symbol, keeps its attribute and its start line, and loses its lines and
 * comments, as the node the action would have given back. */
bool pass_in_place(SLICCParser *parser, int32_t p) {
    SLICCNode *node = parser->stack->top;
    if (parser->actions[p] != SLICC_PassAction || parser->rhsLengths[p] != 1 || !node) return false;
    int32_t below = node->next ? node->next->state : 0;
    node->state = parser->table[below * UFDL_ROW_WIDTH + UFDL_TOKEN_COUNT + parser->lhsNumbers[p]];
    node->kind = SLICC_NONTERMINAL;
    node->symbol = p;
    node->firstLine = node->lastLine = 0;
    SLICC_FreeComments(&node->comments);
    return true;
}

int16_t reduce(SLICCParser *parser, int32_t p) {
    if (pass_in_place(parser, p)) return 0;
    SLICCStack work{nullptr};
    SLICCNode *node = SLICC_NewNode();
    if (!node) return -1;
    for (int16_t i = 0; i < parser->rhsLengths[p]; ++i) {
        SLICCNode *popped = SLICC_Pop(parser->stack);
        if (!popped) {
            SLICC_REPORT("SLR_Parse()", "Stack is empty");
            SLICC_FreeNode(node);
            drop_all(&work);
            return -1;
        }
        SLICC_Push(&work, popped);
    }
    int32_t below = parser->stack->top ? parser->stack->top->state : 0;
    node->startLine = work.top ? work.top->startLine : 0;
    node->kind = SLICC_NONTERMINAL;
    node->symbol = p;
    node->state = parser->table[below * UFDL_ROW_WIDTH + UFDL_TOKEN_COUNT + parser->lhsNumbers[p]];
    SLICC_Push(&work, node);
    SLICCNode *result = parser->actions[p](parser->user, &work);
    drop_all(&work);
    if (!result) {
        CompilerError(parser->source, "Language Semantic Error");
        return -1;
    }
    SLICC_Push(parser->stack, result);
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

}  // namespace

int16_t SLR_Parse(SLICCParser *parser) {
    if (!parser || !parser->source || !parser->stack || !parser->actions) {
        SLICC_REPORT("SLR_Parse()", "Invalid parameter");
        return -1;
    }
    NodeCacheScope nodes;
    LexToken *token = Lex_NewToken();
    if (!token) {
        SLICC_REPORT("SLR_Parse()", "Out of memory");
        SLICC_REPORT("SLR_Parse()", "An internal error occured.");
        return -1;
    }
    enum { kOk, kSyntax, kInternal, kReported } outcome = kOk;
    int mode = kShift;
    bool started = false;
    int32_t firstLine = 0, lastLine = 0;
    for (;;) {
        int32_t state = 0;
        if (parser->stack->top) {
            state = parser->stack->top->state;
        } else if (started) {
            SLICC_REPORT("SLR_Parse()", "Stack is empty");
            outcome = kReported;
            break;
        }
        if (mode == kShift) {
            started = true;
            firstLine = S_GetLine(parser->source);
            int16_t r = Lex_GetToken(parser->source, UFDLTokenLists[state], token);
            lastLine = S_GetLine(parser->source);
            if (r == -1) {
                SLICC_REPORT("SLR_Parse()", "Lex_GetToken() failed");
                outcome = kInternal;
                break;
            }
            if (r == -2) {
                outcome = kSyntax;
                break;
            }
        }
        int16_t cell = parser->table[state * UFDL_ROW_WIDTH + token->id];
        mode = (static_cast<uint16_t>(cell) >> 13) & 7;
        int32_t argument = cell & 0x1FFF;
        if (mode == kShift) {
            SLICCNode *node = SLICC_NewNode();
            if (!node) {
                outcome = kReported;
                break;
            }
            node->state = argument;
            node->kind = SLICC_TERMINAL;
            node->symbol = token->id;
            node->firstLine = firstLine;
            node->lastLine = lastLine;
            node->startLine = token->line;
            char *text = nullptr;
            int32_t size = 0;
            if (Lex_ClearToken(token, &text, &size, LEX_NO_TOKEN) != 0) {
                SLICC_REPORT("SLR_Parse()", "Lex_ClearToken failed.");
                SLICC_FreeNode(node);
                outcome = kReported;
                break;
            }
            SLICC_SetAttr(node, text, size, nullptr);
            SLICC_Push(parser->stack, node);
        } else if (mode == kReduce) {
            if (argument >= UFDL_PRODUCTION_COUNT || reduce(parser, argument) != 0) {
                outcome = kInternal;
                break;
            }
        } else if (mode == kAccept) {
            if (accept(parser) != 0) outcome = kInternal;
            break;
        } else {
            Lex_UngetToken(parser->source, token);
            outcome = kSyntax;
            break;
        }
    }
    if (outcome == kSyntax) SLICC_SyntaxError(parser);
    if (outcome == kInternal) SLICC_REPORT("SLR_Parse()", "An internal error occured.");
    Lex_FreeToken(&token);
    return outcome == kOk ? 0 : outcome == kSyntax ? -3 : -1;
}
