/*
 * UFDLStatementInPlace.cpp - a form's plain statements read whole from the read buffer
 * (ufdl_statement_in_place.h).  The token-by-token way takes eight tokens and a dozen
 * reductions, each with a stack node, for "size = [\"30\", \"1\"];"; here the bytes are
 * looked at once and the option is built as the actions would build it.
 *
 * Which states may read a statement this way is worked out once from the parse tables:
 * from every state a list of statements stands in, the tokens of each shape are run
 * through the tables, and the state qualifies only when they are shifted, and reduced
 * by exactly the productions whose actions the fast path stands for, back to that same
 * state, whatever token follows the ';'.  So the fast path holds only while the grammar
 * does, and a change to the grammar turns it off rather than making it wrong.
 */
#include "ufdl3parse/ufdl_statement_in_place.h"

#include <cassert>
#include <vector>

#include "ufdl3parse/ufdl_read.h"
#include "ufdl_tables.h"

namespace {

/* What the tables say of each state for the fast path. */
struct Plan {
    bool starts[UFDL_STATE_COUNT] = {};   /* a statement may be read in place where this state shifts a name */
    int16_t lexState[UFDL_STATE_COUNT] = {}; /* the state that shifts the statement's ';' */
    int16_t statementsRule = -1;          /* statements -> statements statement */
};

/* A parse through the tables alone: a stack of states, and the productions reduced that
 * are not handed up in place (those the fast path must stand for). */
struct Run {
    std::vector<int32_t> states;
    std::vector<int32_t> reduced;

    /* One step on token: true after a shift, false after a reduction; *failed on an
     * error, an accept or a stack too short. */
    bool step(int32_t token, bool *failed) {
        const int16_t cell = UFDLActionGotoTable[states.back()][token];
        const int32_t argument = UFDL_CELL_ARGUMENT(cell);
        switch (UFDL_CELL_ACTION(cell)) {
            case UFDL_CELL_SHIFT:
                states.push_back(argument);
                return true;
            case UFDL_CELL_REDUCE: {
                const int32_t length = argument < UFDL_PRODUCTION_COUNT ? UFDLRhsLengths[argument] : -1;
                if (length < 0 || states.size() <= size_t(length)) break;
                states.resize(states.size() - size_t(length));
                const int32_t to = UFDLActionGotoTable[states.back()][UFDL_TOKEN_COUNT + UFDLLhsNumbers[argument]];
                if (to <= 0 || to >= UFDL_STATE_COUNT) break;
                if (!(length == 1 && UFDLInitActionTable()[argument] == SLICC_PassAction)) reduced.push_back(argument);
                states.push_back(to);
                return false;
            }
            default:
                break;
        }
        *failed = true;
        return false;
    }
    /* Reduce until token is shifted: false when it is not. */
    bool shift(int32_t token) {
        bool failed = false;
        while (!step(token, &failed))
            if (failed) return false;
        return true;
    }
};

/* Whether the reductions are the productions of these left-hand sides and lengths, in order. */
bool reduced_as(const std::vector<int32_t> &reduced, const std::vector<std::pair<int32_t, int32_t>> &expected) {
    if (reduced.size() != expected.size()) return false;
    for (size_t i = 0; i < reduced.size(); ++i)
        if (UFDLLhsNumbers[reduced[i]] != expected[i].first || UFDLRhsLengths[reduced[i]] != expected[i].second)
            return false;
    return true;
}

/* The tokens of a statement of count strings (0: one string, no array), up to its ';'. */
std::vector<int32_t> statement_tokens(int32_t count) {
    std::vector<int32_t> tokens = {UFL_TOKEN_IDENT, UFL_TOKEN_ASSIGN};
    if (count == 0) {
        tokens.push_back(UFL_TOKEN_QSTRING);
    } else {
        tokens.push_back(UFL_TOKEN_LBRACKET);
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0) tokens.push_back(UFL_TOKEN_COMMA);
            tokens.push_back(UFL_TOKEN_QSTRING);
        }
        tokens.push_back(UFL_TOKEN_RBRACKET);
    }
    tokens.push_back(UFL_TOKEN_SEMICOLON);
    return tokens;
}

/* The productions an assignment of count strings reduces by up to its ';' is shifted:
 * each element, the lists joined from the right and the array (count > 0), the assignment. */
std::vector<std::pair<int32_t, int32_t>> assignment_rules(int32_t count) {
    std::vector<std::pair<int32_t, int32_t>> rules;
    for (int32_t i = 0; i < count; ++i) rules.push_back({UFDL_NT_ELEMENT, 1});
    for (int32_t i = 1; i < count; ++i) rules.push_back({UFDL_NT_ARGS, 3});
    if (count > 0) rules.push_back({UFDL_NT_PRIMARY, 3});
    rules.push_back({UFDL_NT_ASSIGNMENT, 3});
    return rules;
}

/* Whether statements read from state, over below, go as the fast path takes them; the
 * state that shifts the ';' in *semicolon (the same for every shape, else false). */
bool statement_reads(int32_t below, int32_t state, int32_t *semicolon, int32_t *statementsRule) {
    *semicolon = -1;
    for (int32_t count = 0; count <= 3; ++count) {
        Run run;
        run.states = {below, state};
        for (int32_t token : statement_tokens(count))
            if (!run.shift(token)) return false;
        if (!reduced_as(run.reduced, assignment_rules(count))) return false;
        if (*semicolon >= 0 && run.states.back() != *semicolon) return false;
        *semicolon = run.states.back();
        // Whatever the ';' state reads next, the statement and the list are reduced back
        // to state before anything else happens.
        for (const int16_t *next = UFDLTokenLists[*semicolon]; *next >= 0; ++next) {
            Run after = run;
            after.reduced.clear();
            bool failed = false;
            while (!failed && after.reduced.size() < 2 && !after.step(*next, &failed)) {
            }
            if (failed || !reduced_as(after.reduced, {{UFDL_NT_STATEMENT, 2}, {UFDL_NT_STATEMENTS, 2}}) ||
                after.states != std::vector<int32_t>{below, state})
                return false;
            *statementsRule = after.reduced.back();
        }
    }
    return true;
}

Plan make_plan() {
    Plan plan;
    for (int32_t state = 0; state < UFDL_STATE_COUNT; ++state) {
        if (UFDL_CELL_ACTION(UFDLActionGotoTable[state][UFL_TOKEN_IDENT]) != UFDL_CELL_SHIFT) continue;
        bool reads = false, all = true;
        int32_t lexState = -1;
        for (int32_t below = 0; below < UFDL_STATE_COUNT && all; ++below) {
            if (UFDLActionGotoTable[below][UFDL_TOKEN_COUNT + UFDL_NT_STATEMENTS] != state) continue;
            int32_t semicolon = -1, rule = -1;
            all = statement_reads(below, state, &semicolon, &rule) && (lexState < 0 || semicolon == lexState) &&
                  (plan.statementsRule < 0 || rule == plan.statementsRule);
            lexState = semicolon;
            if (all) plan.statementsRule = static_cast<int16_t>(rule);
            reads = true;
        }
        plan.starts[state] = reads && all;
        plan.lexState[state] = static_cast<int16_t>(lexState);
    }
    return plan;
}

const Plan &plan() {
    static const Plan made = make_plan();
    return made;
}

/* The bytes the scan sees: blanks (the skip's, without line ends), other bytes a string
 * may hold as they stand, and everything else (which ends a string or fails the scan). */
enum ByteKind : uint8_t { kOther, kInString, kBlank };
struct ByteKinds {
    uint8_t of[256];
    constexpr ByteKinds() : of() {
        for (int b = 0; b < 256; ++b) of[b] = kInString;
        // Escapes (and the buffer's stop byte), line ends and NULs are the lexer's to read.
        of[0] = of[uint8_t('\\')] = of[uint8_t('\r')] = of[uint8_t('\n')] = of[uint8_t('"')] = kOther;
        for (int b = 0; b < 256; ++b)
            if (SLICCBlanks.of[b] == SLICC_BLANK && b != 0) of[b] = kBlank;
        // NUL is a blank between tokens, but no byte of a string.
        of[0] = kOther;
    }
};
inline constexpr ByteKinds kBytes;
static_assert(kBytes.of[static_cast<unsigned char>(SLICC_BUFFER_STOP)] == kOther, "the stop byte ends every scan");

/* Past the blanks at p[i] (a NUL counts as one, as the skip takes it). */
inline int32_t skip_blanks(const unsigned char *p, int32_t i) {
    while (kBytes.of[p[i]] == kBlank || p[i] == 0) ++i;
    return i;
}

/* The quoted string at p[i] (its opening quote): *text and the index past the closing
 * quote, or -1 when the lexer must read it. */
inline int32_t scan_string(const unsigned char *p, int32_t i, UFDLInPlaceText *text) {
    assert(p[i] == '"');
    const int32_t from = ++i;
    unsigned char seen = 0;
    while (kBytes.of[p[i]] != kOther) seen |= p[i++];
    if (p[i] != '"') return -1;
    if (seen >= 0x80 && !Lex_IsUTF8(p + from, size_t(i - from))) return -1;
    text->from = reinterpret_cast<const char *>(p + from);
    text->length = i - from;
    return i + 1;
}

/* The statement after its name at p (n bytes at hand, p[n] the stop byte): the strings
 * into values (*count; *array), and the bytes up to the next token, the white space
 * after the ';' taken as the lexer's skip takes it (*lines the line ends in it), or -1
 * when it has another shape or does not end within the bytes at hand before a token the
 * skip after the ';' reaches without a comment. */
int32_t scan_statement(const unsigned char *p, int32_t n, UFDLInPlaceText *values, int32_t *count, bool *array,
                       int32_t *lines) {
    int32_t i = skip_blanks(p, 0);
    if (p[i] != '=') return -1;
    i = skip_blanks(p, i + 1);
    *count = 0;
    *array = p[i] == '[';
    if (*array) {
        for (i = skip_blanks(p, i + 1);; i = skip_blanks(p, i + 1)) {
            if (p[i] != '"' || *count == UFDL_IN_PLACE_ELEMENTS) return -1;
            if ((i = scan_string(p, i, &values[(*count)++])) < 0) return -1;
            i = skip_blanks(p, i);
            if (p[i] == ']') break;
            if (p[i] != ',') return -1;
        }
        ++i;
    } else {
        if (p[i] != '"' || (i = scan_string(p, i, &values[0])) < 0) return -1;
        *count = 1;
    }
    i = skip_blanks(p, i);
    if (p[i] != ';') return -1;
    // The comments after a ';' are its statement's: the next token must follow with
    // nothing but white space between, within the buffer (the stop byte ends the loop).
    // A line end counts as S_SkipBlanksInPlace counts it: CR LF once.
    *lines = 0;
    for (++i;;) {
        const uint8_t kind = SLICCBlanks.of[p[i]];
        if (kind == SLICC_BLANK) {
            ++i;
        } else if (kind == SLICC_LF || kind == SLICC_CR) {
            ++*lines;
            i += kind == SLICC_CR && p[i + 1] == '\n' ? 2 : 1;
        } else {
            return kind == SLICC_ENDS_SKIP && p[i] != '\\' && i < n ? i : -1;
        }
    }
}

}  // namespace

int16_t UFDLStatementInPlace(SLICCParser *parser, int32_t state, LexToken *token, int32_t *lexState) {
    const Plan &p = plan();
    // What the engine guarantees: a name token in hand that state shifts.
    assert(token && token->id == UFL_TOKEN_IDENT);
    assert(state >= 0 && state < UFDL_STATE_COUNT &&
           UFDL_CELL_ACTION(UFDLActionGotoTable[state][UFL_TOKEN_IDENT]) == UFDL_CELL_SHIFT);
    Source *source = parser->source;
    SLICCNode *statements = parser->stack->top;
    if (!p.starts[state] || !token->text || source->ungetCount > 0 || !source->file || source->generalLexing ||
        !statements || statements->kind != SLICC_NONTERMINAL || statements->state != state ||
        UFDLLhsNumbers[statements->symbol] != UFDL_NT_STATEMENTS || statements->comments)
        return 0;
    SourceFile *f = source->file;
    UFDLInPlaceText values[UFDL_IN_PLACE_ELEMENTS];
    int32_t count = 0, lines = 0;
    bool array = false;
    const int32_t taken =
        scan_statement(f->buffer + f->position, f->count - f->position, values, &count, &array, &lines);
    if (taken < 0) return 0;
    // The name as the shift would hand it on: a fixed text read in place, else owned.
    char *owned = nullptr;
    const char *fixed = token->text;
    if (!token->fixedText) {
        owned = token->text;
        fixed = nullptr;
        token->text = nullptr;
    }
    f->position += taken;
    f->line += lines;
    const int16_t made =
        UFDLAppendInPlaceStatement(parser->user, statements, owned, fixed, values, count, array, token->line);
    Lex_ClearToken(token, nullptr, nullptr, LEX_NO_TOKEN);
    if (made != 0) return -1;
    statements->symbol = p.statementsRule;
    statements->firstLine = statements->lastLine = 0;
    if (UFDLReadRecord *record = static_cast<UFDLReadRecord *>(parser->user)) ++record->statementsInPlace;
    *lexState = p.lexState[state];
    return 1;
}
