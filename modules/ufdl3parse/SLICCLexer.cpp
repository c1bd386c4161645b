/*
 * SLICCLexer.cpp - the UFDL lexer.  It has no fixed scanner: every token is a
 * pattern of the token table (literal characters, a blank for optional white
 * space, %Q and %q quoted strings, %C and %c string characters, %[...] character
 * classes), and the engine asks for a token by the list of ids its state accepts.
 * The lexer tries them in that order and the first that matches wins; whatever a
 * failed pattern took is pushed back, re-escaped, so the next one sees the same
 * input.  Escapes are decoded for every character a pattern takes, inside strings
 * and outside them.
 */
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "ufdl3parse/slicc.h"
#include "ufdl3parse/slicc_in_place.h"
#include "ufdl_tables.h"

namespace {

using namespace slicc_lex;

enum Step : int16_t { kFailed = -1, kQuoteError = -2, kStopped = 0, kAdvanced = 1 };

/* What one pattern has taken: the token's text, and the input characters (with their
 * escape marks) that put the input back when the pattern fails later on.  Its two
 * buffers are the source's scratch, borrowed for the match and handed back (grown,
 * perhaps) at its end, so a token costs no allocation but its own text. */
struct Collect {
    char *text = nullptr;
    int32_t length = 0, capacity = 0;
    int32_t *units = nullptr;
    int32_t unitCount = 0, unitCapacity = 0;
    const char *lineEnd = "\r\n";
};

const int32_t kEscaped = 0x100;

Collect borrow_scratch(Source *s) {
    Collect c;
    c.text = s->scratchText;
    c.capacity = s->scratchTextCapacity;
    c.units = s->scratchUnits;
    c.unitCapacity = s->scratchUnitCapacity;
    c.lineEnd = s->lineEnd;
    s->scratchText = nullptr;
    s->scratchUnits = nullptr;
    s->scratchTextCapacity = s->scratchUnitCapacity = 0;
    return c;
}

void return_scratch(Source *s, Collect &c) {
    s->scratchText = c.text;
    s->scratchTextCapacity = c.capacity;
    s->scratchUnits = c.units;
    s->scratchUnitCapacity = c.unitCapacity;
    c = Collect();
}

/* Room for at least want elements in block, doubling from 16. */
template <class T>
bool grow_block(T *&block, int32_t &capacity, int32_t want) {
    if (want <= capacity) return true;
    int32_t grown = capacity ? capacity : 16;
    while (grown < want) grown *= 2;
    T *bigger = static_cast<T *>(cp_realloc(block, size_t(grown) * sizeof(T), size_t(capacity) * sizeof(T)));
    if (!bigger) {
        SLICC_REPORT("lex_addchartobuffer", "Out of memory");
        return false;
    }
    block = bigger;
    capacity = grown;
    return true;
}

/* Room for need more bytes of text, with its end and one spare. */
bool grow_text(Collect &c, int32_t need) { return grow_block(c.text, c.capacity, c.length + need + 2); }

/* Room for `more` units beyond those taken. */
bool grow_units(Collect &c, int32_t more) { return grow_block(c.units, c.unitCapacity, c.unitCount + more); }

bool add_unit(Collect &c, int32_t unit) {
    if (!grow_units(c, 1)) return false;
    c.units[c.unitCount++] = unit;
    return true;
}

/* Take input character ch (escaped or not); into the text too when toText.  A line feed
 * goes into the text as the source's line-end text. */
bool add_char(Collect &c, int32_t ch, bool escaped, bool toText) {
    if (!add_unit(c, ch | (escaped ? kEscaped : 0))) return false;
    if (!toText) return true;
    const char *piece = ch == '\n' ? c.lineEnd : nullptr;
    int32_t n = piece ? int32_t(std::strlen(piece)) : 1;
    if (!grow_text(c, n)) return false;
    if (piece) {
        std::memcpy(c.text + c.length, piece, size_t(n));
    } else {
        c.text[c.length] = char(ch);
    }
    c.length += n;
    return true;
}

/* Take, as add_char would one by one, the run of plain bytes at hand in the current
 * file's buffer (nothing pushed back) for which keep(byte) holds; escapes and line ends
 * end the run and are left to the general path.  False after a report. */
template <class Keep>
bool take_run_in_place(Source *s, Collect &c, Keep keep) {
    if (s->ungetCount > 0 || !s->file) return true;
    SourceFile *f = s->file;
    const unsigned char *p = f->buffer + f->position;
    const int32_t n = f->count - f->position;
    int32_t run = 0;
    while (run < n && p[run] != '\\' && p[run] != '\r' && p[run] != '\n' && keep(p[run])) ++run;
    if (run == 0) return true;
    if (!grow_text(c, run) || !grow_units(c, run)) return false;
    std::memcpy(c.text + c.length, p, size_t(run));
    c.length += run;
    for (int32_t i = 0; i < run; ++i) c.units[c.unitCount++] = p[i];
    f->position += run;
    return true;
}

bool is_octal(int32_t c) { return c >= '0' && c <= '7'; }

int32_t hex_value(int32_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Characters that a numeric escape marks as escaped: they would mean something else plain. */
bool numeric_marks_escape(int32_t v) {
    return v == '\n' || v == '\t' || v == '\\' || v == '"' || v == '\'';
}

/* Push characters back so that they are read next in the order given. */
int16_t unget_in_order(Source *s, const int32_t *chars, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (S_ungetc(s, chars[i]) != 0) {
            SLICC_REPORT("lex_getcharwithescapes", "Failed to unget a character");
            return -1;
        }
    }
    return 0;
}

/* One input character through escapes: *out is -1 at the end of input. */
int16_t get_char(Source *s, int32_t *out, bool *escaped) {
    *escaped = false;
    int32_t c = S_getc(s);
    *out = c;
    if (c != '\\') return 0;
    int32_t n = S_getc(s);
    if (n == '"' || n == '\'' || n == '\\' || n == 'n' || n == 't') {
        *out = n == 'n' ? '\n' : n == 't' ? '\t' : n;
        *escaped = true;
        return 0;
    }
    if (n >= '0' && n <= '3') {
        int32_t d2 = S_getc(s);
        if (is_octal(d2)) {
            int32_t d3 = S_getc(s);
            if (is_octal(d3)) {
                *out = (n - '0') * 64 + (d2 - '0') * 8 + (d3 - '0');
                *escaped = numeric_marks_escape(*out);
                return 0;
            }
            int32_t back[] = {n, d2, d3};
            return unget_in_order(s, back, 3);
        }
        int32_t back[] = {n, d2};
        return unget_in_order(s, back, 2);
    }
    if (n == 'x') {
        int32_t h1 = S_getc(s);
        if (hex_value(h1) >= 0) {
            int32_t h2 = S_getc(s);
            if (hex_value(h2) >= 0) {
                *out = hex_value(h1) * 16 + hex_value(h2);
                *escaped = numeric_marks_escape(*out);
                return 0;
            }
            int32_t back[] = {n, h1, h2};
            return unget_in_order(s, back, 3);
        }
        int32_t back[] = {n, h1};
        return unget_in_order(s, back, 2);
    }
    int32_t back[] = {n};  // '%' and anything else: a plain backslash, the rest read next
    return unget_in_order(s, back, 1);
}

/* Push one taken character back as it can be read again: escaped ones as backslash and letter. */
int16_t unget_char(Source *s, int32_t c, bool escaped) {
    if (c == -1) return 0;
    if (!escaped) return S_ungetc(s, c) == 0 ? 0 : -1;
    int32_t letter = c == '\n' ? 'n' : c == '\t' ? 't' : c;
    if (letter != '"' && letter != '\'' && letter != '\\' && letter != 'n' && letter != 't') {
        // a numeric escape marked escaped: give back its octal form
        int32_t back[] = {'\\', '0' + ((c >> 6) & 3), '0' + ((c >> 3) & 7), '0' + (c & 7)};
        return unget_in_order(s, back, 4);
    }
    if (S_ungetc(s, letter) != 0 || S_ungetc(s, '\\') != 0) {
        SLICC_REPORT("lex_ungetcharwithescapes", "Failed to unget backslash");
        return -1;
    }
    return 0;
}

int16_t unget_all(Source *s, Collect &c) {
    if (c.unitCount > SLICC_UNGET_DEPTH) {
        SLICC_REPORT("lex_ungetall", "Too many characters to unget");
        return -1;
    }
    for (int32_t i = c.unitCount - 1; i >= 0; --i) {
        if (unget_char(s, c.units[i] & 0xFF, (c.units[i] & kEscaped) != 0) != 0) return -1;
    }
    c.unitCount = 0;
    c.length = 0;
    return 0;
}

/* A pattern character at p (escapes decoded); *used the pattern characters it took. */
int32_t pattern_char(const char *p, int *used, bool *escaped) {
    *used = 1;
    *escaped = false;
    if (p[0] != '\\' || !p[1]) return static_cast<unsigned char>(p[0]);
    *used = 2;
    *escaped = true;
    switch (p[1]) {
        case 'n': return '\n';
        case 't': return '\t';
        default: return static_cast<unsigned char>(p[1]);  // \% \" \' \\ and the like
    }
}

/* After an unescaped closing quote: does the string go on with another quoted piece? */
int16_t continues(Source *s, int32_t quote, bool *goesOn) {
    *goesOn = false;
    int32_t c = S_getc(s);
    bool skipped = false;
    if (c >= 0 && S_IsSpace(c)) {
        if (S_ungetc(s, c) != 0 || S_SkipWhiteSpace(s) != 0)
            return SLICC_PASS_UP(s, "lex_allowstringcontinuation", "Failed skipping white space");
        skipped = true;
        c = S_getc(s);
    }
    if (c == quote) {
        *goesOn = true;
        return 0;
    }
    if (S_ungetc(s, c) != 0 || (skipped && S_ungetc(s, ' ') != 0)) {
        SLICC_REPORT("lex_allowstringcontinuation", "Failed to restore input stream");
        return -1;
    }
    return 0;
}

int16_t quote_error(Source *s) {
    S_ungetc(s, '\n');
    CompilerError(s, "Unexpected end of line.  Need close quote.");
    return kQuoteError;
}

/* The next character of a quoted string, across continuations: 0 with *ended set when the
 * closing quote was read and no further piece follows; kFailed or kQuoteError. */
int16_t next_string_char(Source *s, int32_t quote, int32_t *c, bool *esc, bool *ended) {
    *ended = false;
    for (;;) {
        if (get_char(s, c, esc) != 0) return kFailed;
        if (*c == -1 || (*c == '\n' && !*esc)) return quote_error(s);
        if (*c != quote || *esc) return 0;
        bool goesOn;
        if (continues(s, quote, &goesOn) != 0) return kFailed;
        if (!goesOn) {
            *ended = true;
            return 0;
        }
    }
}

/* %Q / %q: a whole quoted string, continued across blanks and comments. */
int16_t match_quoted(Source *s, Collect &col, int32_t quote, bool keepQuotes) {
    int32_t c;
    bool esc, ended;
    if (get_char(s, &c, &esc) != 0) return kFailed;
    if (c != quote || esc) return unget_char(s, c, esc) == 0 ? kStopped : kFailed;
    if (!add_char(col, quote, false, keepQuotes)) return kFailed;
    for (;;) {
        // A NUL byte stops the run: the check below sees it as any escaped one.
        if (!take_run_in_place(s, col, [quote](unsigned char b) { return b != quote && b != 0; })) return kFailed;
        int16_t r = next_string_char(s, quote, &c, &esc, &ended);
        if (r != 0) return r;
        if (ended) return add_char(col, quote, false, keepQuotes) ? kAdvanced : kFailed;
        if (c == 0) {
            // Values are NUL-terminated texts: a NUL (a byte written as such, or \000 or
            // \x00) would silently end the value there, so the string is refused.
            CompilerError(s, "A quoted string cannot hold a NUL character");
            return kQuoteError;
        }
        if (!add_char(col, c, esc, true)) return kFailed;
    }
}

/* %C / %c: one character of a quoted string. */
int16_t match_string_char(Source *s, Collect &col, int32_t quote) {
    int32_t c;
    bool esc, ended;
    do {
        int16_t r = next_string_char(s, quote, &c, &esc, &ended);
        if (r != 0) return r;
        if (ended) return S_ungetc(s, c) == 0 ? kStopped : kFailed;
    } while (c == '\\' && !esc);  // an unrecognised escape: drop the backslash
    if (!add_char(col, c, esc, true)) {
        SLICC_REPORT("lex_matchspecifier", "Matched %c or %C but failed to add to buffer");
        return kFailed;
    }
    return kAdvanced;
}

struct Group {
    int32_t low[32], high[32];
    int count = 0;
    bool has(int32_t c) const {
        for (int i = 0; i < count; ++i)
            if (c >= low[i] && c <= high[i]) return true;
        return false;
    }
};

/* Parse "(a|b-c|...)" at p[*pos]; *pos moves past the ')'. */
bool parse_group(const char *p, int *pos, Group *g) {
    int i = *pos;
    if (p[i] != '(') return false;
    ++i;
    while (p[i] && p[i] != ')') {
        if (p[i] == '|') {
            ++i;
            continue;
        }
        if (p[i] == '\\' && p[i + 1]) ++i;
        int32_t low = static_cast<unsigned char>(p[i++]), high = low;
        if (p[i] == '-' && p[i + 1] && p[i + 1] != ')' && p[i + 1] != '|') {
            if (p[i + 1] == '\\' && p[i + 2]) ++i;
            high = static_cast<unsigned char>(p[i + 1]);
            i += 2;
        }
        if (g->count == 32) return false;
        g->low[g->count] = low;
        g->high[g->count++] = high;
    }
    if (p[i] != ')') return false;
    *pos = i + 1;
    return true;
}

/* %[(first)] or %[(first)*(rest)] at p[*pos] (just after "%["). */
int16_t match_class(Source *s, Collect &col, const char *p, int *pos) {
    Group first, rest;
    int i = *pos;
    if (!parse_group(p, &i, &first)) {
        SLICC_REPORT("lex_matchformat", "Unmatched close paren in format specifier");
        return kFailed;
    }
    bool star = p[i] == '*';
    if (star) {
        ++i;
        if (!parse_group(p, &i, &rest)) {
            SLICC_REPORT("lex_matchformat", "Unmatched close paren in format specifier");
            return kFailed;
        }
    }
    if (p[i] != ']') {
        SLICC_REPORT("lex_matchformat", "Invalid format specifier detected");
        return kFailed;
    }
    int32_t c;
    bool esc;
    if (get_char(s, &c, &esc) != 0) return kFailed;
    if (c == -1 || !first.has(c)) return unget_char(s, c, esc) == 0 ? kStopped : kFailed;
    if (!add_char(col, c, esc, true)) {
        SLICC_REPORT("lex_matchformat", "Failed to add first character to buffer");
        return kFailed;
    }
    while (star) {
        if (!take_run_in_place(s, col, [&rest](unsigned char b) { return rest.has(b); })) return kFailed;
        if (get_char(s, &c, &esc) != 0) return kFailed;
        if (c == -1 || !rest.has(c)) {
            if (unget_char(s, c, esc) != 0) return kFailed;
            break;
        }
        if (!add_char(col, c, esc, true)) {
            SLICC_REPORT("lex_addformattedstringtobuffer", "Subfunction failure while adding formatted string to buffer");
            return kFailed;
        }
    }
    *pos = i + 1;
    return kAdvanced;
}

/* One step of the pattern at p[*pos]: advances *pos on kAdvanced. */
int16_t match_step(Source *s, Collect &col, const char *p, int *pos) {
    if (p[*pos] == '%') {
        char conversion = p[*pos + 1];
        bool whole = *pos == 0;
        int16_t r;
        switch (conversion) {
            case 'Q':
            case 'q':
                r = match_quoted(s, col, conversion == 'Q' ? '"' : '\'', !whole);
                if (r == kAdvanced) *pos += 2;
                return r;
            case 'C':
            case 'c':
                r = match_string_char(s, col, conversion == 'C' ? '"' : '\'');
                if (r == kAdvanced) *pos += 2;
                return r;
            case '[': {
                int at = *pos + 2;
                r = match_class(s, col, p, &at);
                if (r == kAdvanced) *pos = at;
                return r;
            }
            default:
                SLICC_REPORT("lex_matchspecifier", "Invalid lexical specifier detected");
                return kFailed;
        }
    }
    if (p[*pos] == ' ') {
        int32_t c = S_getc(s);
        if (S_ungetc(s, c) != 0) return kFailed;
        if (c >= 0 && S_IsSpace(c)) {
            if (S_SkipWhiteSpace(s) != 0) {
                SLICC_PASS_UP(s, "lex_matchtoken", "Failed skipping white space");
                return kFailed;
            }
            if (!add_char(col, ' ', false, true)) {
                SLICC_REPORT("lex_matchtoken", "Failed to add space to buffer");
                return kFailed;
            }
        }
        ++*pos;
        return kAdvanced;
    }
    int used;
    bool patternEscaped;
    int32_t want = pattern_char(p + *pos, &used, &patternEscaped);
    int32_t c;
    bool esc;
    if (get_char(s, &c, &esc) != 0) return kFailed;
    if (c != want || (esc && patternEscaped)) return unget_char(s, c, esc) == 0 ? kStopped : kFailed;
    if (!add_char(col, c, esc, true)) {
        SLICC_REPORT("lex_matchchar", "Failed to add input character to buffer");
        return kFailed;
    }
    *pos += used;
    return kAdvanced;
}

/* keyword_followable for the first character after the white space at the input, read
 * through the source, so that white space running on into the file's next piece (or
 * standing in the push-back store) is judged as white space within one piece is.  The
 * input is left as the skip of white space will find it: the character after the white
 * space goes back, and of the white space only its line ends (the skip takes blanks
 * and line ends alike, and a line end given back is counted again when read again).
 * Line ends beyond the store's room stay read: they are counted already, and only the
 * line the keyword's token ends on shows them early.  0 with *stands, or -1 after a
 * report. */
int16_t followable_past_blanks(Source *s, const PatternStart &t, bool *stands) {
    int32_t lineEnds = 0;
    int32_t c = S_getc(s);
    for (; c >= 0 && SLICCBlanks.of[c] != SLICC_ENDS_SKIP && SLICCBlanks.of[c] != SLICC_MAY_OPEN; c = S_getc(s))
        if (c == '\n') ++lineEnds;
    int32_t after = -2;  // the character after a '/', read only for one
    *stands = keyword_followable(c, t.word, [&] { return after = S_getc(s); });
    if (after >= 0 && S_ungetc(s, after) != 0) return -1;
    if (c != -1 && S_ungetc(s, c) != 0) return -1;
    // Room kept for what the lexer gives back after this (the keyword and the blank
    // before this white space).
    constexpr int32_t kKeep = 64;
    const int32_t room = SLICC_UNGET_DEPTH - s->ungetCount - kKeep;
    for (int32_t i = 0; i < lineEnds && i < room; ++i)
        if (S_ungetc(s, '\n') != 0) return -1;
    return 0;
}

/* Whether the keyword of t just taken stands as a word at the input (see
 * PatternStart::keyword): 0 with *stands, or -1 after a report.  The input is left as
 * the next read or skip of white space would find it had nothing been looked at. */
int16_t keyword_stands(Source *s, const PatternStart &t, bool *stands) {
    int32_t c = S_getc(s);
    if (c == '\\') {
        // An escape decodes to the character the identifier would take.
        bool esc;
        if (S_ungetc(s, c) != 0 || get_char(s, &c, &esc) != 0) return -1;
        *stands = !t.spaced && !(c >= 0 && !esc && t.word.has(c));
        return unget_char(s, c, esc);
    }
    int32_t after = -2;
    *stands = !(c >= 0 && t.word.has(c)) &&
              (!t.spaced || keyword_separated(c, [&] { return after = S_getc(s); }));
    if (after != -2 && after != -1 && S_ungetc(s, after) != 0) return -1;
    if (*stands && t.spaced && SLICCBlanks.of[c] != SLICC_MAY_OPEN) {
        // White space follows: what comes after it decides.  Where the white space at
        // hand ends inside the buffer that is seen in place; otherwise it is read on.
        bool seen = false;
        if (s->ungetCount == 0 && s->file) {
            const SourceFile *f = s->file;
            const int32_t n = f->count - f->position;
            const int32_t next = n > 0 ? past_blanks(f->buffer + f->position, n) : n;
            const unsigned char *at = f->buffer + f->position + next;
            // A '/' is judged by the character after it, when that is at hand too.
            if (next < n && (at[0] != '/' || next + 1 < n)) {
                *stands = keyword_followable(at[0], t.word, [&] { return int32_t(at[1]); });
                seen = true;
            }
        }
        if (!seen && followable_past_blanks(s, t, stands) != 0) return -1;
    }
    return c == -1 || S_ungetc(s, c) == 0 ? 0 : -1;
}

/* Fill in the whole pattern's shape for the fast paths. */
void classify_whole(const char *p, PatternStart &t) {
    if ((p[0] == '%' && (p[1] == 'Q' || p[1] == 'q')) && !p[2]) {
        t.whole = PatternStart::kString;
        return;
    }
    // Characters around the string that read as themselves and neither go on the string
    // nor count as blanks.
    const auto plain = [](char c) {
        return c && c != '%' && c != '\\' && c != '"' && c != '\'' && !S_IsSpace(static_cast<unsigned char>(c));
    };
    if (plain(p[0]) && p[1] == ' ' && p[2] == '%' && (p[3] == 'Q' || p[3] == 'q') && p[4] == ' ' && plain(p[5]) &&
        !p[6]) {
        t.open = static_cast<uint8_t>(p[0]);
        t.quote = p[3] == 'Q' ? '"' : '\'';
        t.close = static_cast<uint8_t>(p[5]);
        t.whole = PatternStart::kEnclosed;
        return;
    }
    if (p[0] == '%' && p[1] == '[') {
        Group first, rest;
        int i = 2;
        if (!parse_group(p, &i, &first)) return;
        bool star = p[i] == '*';
        if (star) {
            ++i;
            if (!parse_group(p, &i, &rest)) return;
        }
        if (p[i] != ']' || p[i + 1]) return;
        if (star) t.rest = ByteSet(rest);
        t.star = star;
        t.whole = PatternStart::kWord;
        return;
    }
    uint8_t length = 0;
    for (int i = 0; p[i];) {
        if (p[i] == '%' || p[i] == ' ' || length == int32_t(sizeof t.plain)) return;
        int used;
        bool escaped;
        t.plain[length++] = char(pattern_char(p + i, &used, &escaped));
        i += used;
    }
    if (length == 0) return;
    t.plainLength = length;
    t.whole = PatternStart::kPlain;
    t.fixed = length < sizeof t.plain;  // the zero after it ends the text
}

bool cannot_start(const PatternStart &t, int32_t c);

/* Which plain patterns are keywords (all their characters an identifier's), and which
 * of them only a word can follow: every state the keyword is shifted into accepts only
 * tokens that begin as an identifier does. */
void mark_keywords(PatternStart *starts) {
    const PatternStart &ident = starts[UFL_TOKEN_IDENT];
    for (int id = 1; id < UFDL_TOKEN_COUNT; ++id) {
        PatternStart &t = starts[id];
        if (t.whole != PatternStart::kPlain || !ident.first.has(static_cast<unsigned char>(t.plain[0]))) continue;
        bool word = true;
        for (int i = 1; i < t.plainLength; ++i) word = word && ident.rest.has(static_cast<unsigned char>(t.plain[i]));
        if (!word) continue;
        t.keyword = true;
        t.word = ident.rest;
        bool onlyWords = true, shifted = false;
        for (int state = 0; state < UFDL_STATE_COUNT; ++state) {
            const int16_t cell = UFDLActionGotoTable[state][id];
            if (UFDL_CELL_ACTION(cell) != UFDL_CELL_SHIFT) continue;
            shifted = true;
            for (const int16_t *next = UFDLTokenLists[UFDL_CELL_ARGUMENT(cell)]; *next >= 0; ++next) {
                const PatternStart &n = starts[*next];
                for (int32_t c = 0; c < 256; ++c) onlyWords = onlyWords && (ident.first.has(c) || cannot_start(n, c));
            }
        }
        t.spaced = shifted && onlyWords;
    }
}

/* Work out every pattern's start and shape into starts. */
void build_pattern_starts(PatternStart *starts) {
    for (int id = 1; id < UFDL_TOKEN_COUNT; ++id) {
        const char *p = ParserTokenTable[id];
        PatternStart &t = starts[id];
        t.hasString = std::strstr(p, "%Q") || std::strstr(p, "%q");
        if (id != LEX_NO_TOKEN) classify_whole(p, t);
        if (!p[0] || p[0] == ' ') continue;
        if (p[0] != '%') {
            int used;
            bool escaped;
            t.want = pattern_char(p, &used, &escaped);
            t.kind = PatternStart::kLiteral;
        } else if (p[1] == 'Q' || p[1] == 'q') {
            t.want = p[1] == 'Q' ? '"' : '\'';
            t.kind = PatternStart::kQuote;
        } else if (p[1] == '[') {
            int at = 2;
            Group first;
            if (parse_group(p, &at, &first)) {
                t.first = ByteSet(first);
                t.kind = PatternStart::kClass;
            }
        }
    }
    mark_keywords(starts);
    for (int id = 1; id < UFDL_TOKEN_COUNT; ++id) {
        PatternStart &t = starts[id];
        for (int32_t b = 0; b < 256; ++b) {
            bool plain = b != '\\' && b != '\r' && b != '\n';
            if (t.whole == PatternStart::kWord && t.star) t.go[b] = plain && t.rest.has(b);
            // A NUL inside a string is left to the general path, which refuses it.
            if (t.whole == PatternStart::kString) t.go[b] = plain && b != t.want && b != 0;
            if (t.whole == PatternStart::kEnclosed) t.go[b] = plain && b != t.quote && b != 0;
        }
    }
}

/* The next character where it is at hand and plain (no escape, no line end, not the
 * end): true with *c, without taking it from the input. */
bool peek_plain(Source *s, int32_t *c) {
    if (s->ungetCount > 0) {
        *c = s->unget[s->ungetCount - 1];
    } else if (s->file && s->file->position < s->file->count) {
        *c = s->file->buffer[s->file->position];
        if (*c == '\r') return false;
    } else {
        return false;
    }
    return *c != '\\' && *c >= 0 && *c < 256;
}

/* Whether a pattern of this start cannot begin with the plain character c. */
bool cannot_start(const PatternStart &t, int32_t c) {
    if (t.kind == PatternStart::kOther) return false;
    return t.kind == PatternStart::kClass ? !t.first.has(c) : c != t.want;
}

/* Whether the pattern of id cannot match at the present input, told from the next
 * character where it is at hand and plain. */
bool surely_fails(Source *s, const PatternStart &t) {
    if (t.kind == PatternStart::kOther || s->generalLexing) return false;
    int32_t c;
    return peek_plain(s, &c) && cannot_start(t, c);
}

/* Token ids as bits of one word, so that a state's list and the ids that may begin
 * with a character are crossed in one step. */
static_assert(UFDL_TOKEN_COUNT < 64, "token ids are bits of a 64-bit word, below its top bit");
const uint64_t kInBuffer = uint64_t(1) << 63;

struct Candidates {
    uint64_t byFirst[256];                 /* ids whose pattern may begin with the byte */
    uint64_t byState[UFDL_STATE_COUNT];    /* the state's list, and kInBuffer when the list is
                                              not empty and ascending */
    bool ascending[UFDL_STATE_COUNT];      /* the list is strictly ascending (bit order is its order) */
};

void build_candidates(const PatternStart *starts, Candidates &t) {
    for (int32_t c = 0; c < 256; ++c) {
        uint64_t bits = 0;
        for (int id = 0; id < UFDL_TOKEN_COUNT; ++id)
            if (!cannot_start(starts[id], c)) bits |= uint64_t(1) << id;
        t.byFirst[c] = bits;
    }
    for (int state = 0; state < UFDL_STATE_COUNT; ++state) {
        uint64_t bits = 0;
        bool ascending = true;
        int last = -1;
        for (const int16_t *id = UFDLTokenLists[state]; *id >= 0; ++id) {
            if (*id >= UFDL_TOKEN_COUNT || *id <= last) ascending = false;
            if (*id < UFDL_TOKEN_COUNT) bits |= uint64_t(1) << *id;
            last = *id;
        }
        t.byState[state] = bits | (ascending && UFDLTokenLists[state][0] >= 0 ? kInBuffer : 0);
        t.ascending[state] = ascending;
    }
}

/* The lexer's tables, worked out from the token table once. */
struct LexTables {
    PatternStart starts[UFDL_TOKEN_COUNT];
    Candidates candidates;
};

__attribute__((noinline)) const LexTables *build_tables() {
    static LexTables t;
    build_pattern_starts(t.starts);
    build_candidates(t.starts, t.candidates);
    return &t;
}

inline const LexTables &tables() {
    static const LexTables *t = build_tables();
    return *t;
}

inline const PatternStart *pattern_starts() { return tables().starts; }
inline const Candidates &candidates() { return tables().candidates; }

/* match_at over the bytes at hand, where nothing is pushed back. */
InPlace match_in_place(Source *s, const PatternStart &t, Found *found) {
    if (t.whole == PatternStart::kGeneral || s->ungetCount > 0 || !s->file || s->generalLexing) return kUndecided;
    SourceFile *f = s->file;
    const int32_t n = f->count - f->position;
    if (n <= 0 || special_byte(f->buffer[f->position])) return kUndecided;
    return match_at(t, f->buffer + f->position, n, found);
}

/* A token's text from n bytes (a NUL added); its size is n + 1.  0, or -1 after a report. */
int16_t set_token_text(LexToken *token, const void *bytes, int32_t n) {
    char *text = static_cast<char *>(cp_malloc(size_t(n) + 1));
    if (!text) {
        SLICC_REPORT("lex_matchtoken", "Out of memory");
        return -1;
    }
    if (n > 0) std::memcpy(text, bytes, size_t(n));
    text[n] = 0;
    token->text = text;
    token->size = n + 1;
    return 0;
}

/* A matched token of id with its text (taken over); strings get their invalid UTF-8
 * fixed up (a text of ASCII bytes only needs nothing).  0, or -1 after a report. */
int16_t finish_token(LexToken *token, int32_t id, const PatternStart &t, bool high = true) {
    if (t.hasString && high && Lex_Latin1ToUTF8(&token->text, &token->size) != 0) {
        SLICC_REPORT("lex_matchtoken", "Out of memory");
        return -1;
    }
    token->id = id;
    return 0;
}

/* Copy n bytes of a buffer (defined at least up to from[n]) to text of n + 1 bytes.
 * Tokens are short: up to 16 bytes go as two overlapping moves of one width. */
inline void copy_from_buffer(char *text, const unsigned char *from, int32_t n) {
    const size_t total = size_t(n) + 1;
    if (total >= 8 && total <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + total - 8, 8);
        std::memcpy(text, &head, 8);
        std::memcpy(text + total - 8, &tail, 8);
    } else if (total >= 4 && total < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + total - 4, 4);
        std::memcpy(text, &head, 4);
        std::memcpy(text + total - 4, &tail, 4);
    } else if (total < 4) {
        for (int32_t i = 0; i < n; ++i) text[i] = char(from[i]);
    } else {
        std::memcpy(text, from, size_t(n));
    }
    text[n] = 0;
}

/* Take the token an in-place match found from the current file's buffer.  A pattern of
 * plain characters took exactly those bytes: its text is the pattern's own, fixed.  A
 * short text that needs no repair is kept in the token itself, fixed as well. */
inline __attribute__((always_inline)) int16_t take_found(Source *s, LexToken *token, int32_t id,
                                                         const PatternStart &t, const Found &found) {
    if (t.fixed) {
        token->text = const_cast<char *>(t.plain);
        token->fixedText = true;
        token->size = found.textLength + 1;
        s->file->position += found.taken;
        token->id = id;
        return 0;
    }
    if (found.textLength < SLICC_INLINE_TEXT && !(t.hasString && found.high)) {
        copy_from_buffer(token->inlineText, found.from, found.textLength);
        token->text = token->inlineText;
        token->fixedText = true;
        token->size = found.textLength + 1;
        s->file->position += found.taken;
        token->id = id;
        return 0;
    }
    char *text = static_cast<char *>(cp_malloc(size_t(found.textLength) + 1));
    if (!text) {
        SLICC_REPORT("lex_matchtoken", "Out of memory");
        return -1;
    }
    copy_from_buffer(text, found.from, found.textLength);
    token->text = text;
    token->size = found.textLength + 1;
    s->file->position += found.taken;
    return finish_token(token, id, t, found.high);
}

/* Try one token id; on a match token->id becomes the id.  0, -2 or -1. */
int16_t lex_matchtoken(Source *s, int32_t id, LexToken *token) {
    token->id = LEX_NO_TOKEN;
    Lex_DropText(token);
    token->size = 0;
    if (id == 0) {
        int32_t c = S_getc(s);
        if (c == -1) {
            token->id = 0;
            return 0;
        }
        return S_ungetc(s, c) == 0 ? 0 : -1;
    }
    if (id < 0 || id >= UFDL_TOKEN_COUNT || id == LEX_NO_TOKEN) return 0;
    const PatternStart &start = pattern_starts()[id];
    if (surely_fails(s, start)) return 0;
    Found found;
    switch (match_in_place(s, start, &found)) {
        case kNoMatch: return 0;
        case kMatch: return take_found(s, token, id, start, found);
        case kUndecided: break;
    }
    const char *p = ParserTokenTable[id];
    Collect col = borrow_scratch(s);
    int pos = 0;
    int16_t r = kAdvanced;
    while (p[pos] && r == kAdvanced) r = match_step(s, col, p, &pos);
    if (r == kFailed) {
        SLICC_PASS_UP(s, "lex_matchtoken", "Matching subfunction failed.");
        return_scratch(s, col);
        return -1;
    }
    if (r != kAdvanced) {
        int16_t restored = unget_all(s, col);
        return_scratch(s, col);
        if (restored != 0) {
            SLICC_REPORT("lex_matchtoken", "Can't restore input after failing token match");
            return -1;
        }
        return r == kQuoteError ? -2 : 0;
    }
    if (start.keyword) {
        bool stands = true;
        if (keyword_stands(s, start, &stands) != 0) {
            SLICC_REPORT("lex_matchtoken", "Can't restore input after failing token match");
            return_scratch(s, col);
            return -1;
        }
        if (!stands) {
            int16_t restored = unget_all(s, col);
            return_scratch(s, col);
            if (restored != 0) {
                SLICC_REPORT("lex_matchtoken", "Can't restore input after failing token match");
                return -1;
            }
            return 0;
        }
    }
    int16_t made = set_token_text(token, col.text, col.length);
    return_scratch(s, col);
    if (made != 0) return -1;
    return finish_token(token, id, start);
}

/* Length of the valid UTF-8 sequence at p (at most n bytes), or 0. */
int utf8_sequence(const unsigned char *p, size_t n) {
    if (p[0] < 0x80) return 1;
    int len = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
    if (len == 0 || size_t(len) > n) return 0;
    for (int i = 1; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    if (p[0] == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (p[0] == 0xED && p[1] > 0x9F) return 0;  // surrogates
    if (p[0] == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (p[0] == 0xF4 && p[1] > 0x8F) return 0;  // beyond U+10FFFF
    return len;
}

}  // namespace

bool Lex_IsUTF8(const unsigned char *text, size_t n) {
    for (size_t i = 0; i < n;) {
        const int len = utf8_sequence(text + i, n - i);
        if (len == 0) return false;
        i += size_t(len);
    }
    return true;
}

int16_t Lex_Latin1ToUTF8(char **text, int32_t *size) {
    const unsigned char *in = reinterpret_cast<const unsigned char *>(*text);
    size_t n = std::strlen(*text), extra = 0;
    for (size_t i = 0; i < n;) {
        int len = utf8_sequence(in + i, n - i);
        if (len == 0) {
            ++extra;
            len = 1;
        }
        i += size_t(len);
    }
    if (extra == 0) return 0;
    char *out = static_cast<char *>(cp_malloc(n + extra + 1));
    if (!out) return -1;
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        int len = utf8_sequence(in + i, n - i);
        if (len == 0) {
            out[o++] = char(0xC0 | (in[i] >> 6));
            out[o++] = char(0x80 | (in[i] & 0x3F));
            ++i;
            continue;
        }
        std::memcpy(out + o, in + i, size_t(len));
        o += size_t(len);
        i += size_t(len);
    }
    out[o] = 0;
    cp_free(*text);
    *text = out;
    *size = int32_t(o + 1);
    return 0;
}

LexToken *Lex_NewToken(void) {
    LexToken *token = static_cast<LexToken *>(cp_malloc(sizeof(LexToken)));
    if (!token) {
        SLICC_REPORT("Lex_NewToken", "Out of memory");
        return nullptr;
    }
    std::memcpy(token->tag, "LEX", 4);
    token->id = LEX_NO_TOKEN;
    token->text = nullptr;
    token->size = 0;
    token->line = 0;
    token->fixedText = false;
    return token;
}

int16_t Lex_FreeToken(LexToken **token) {
    if (!token) {
        SLICC_REPORT("Lex_FreeToken", "NULL address passed");
        return -1;
    }
    if (!*token) return 0;
    if (std::strncmp((*token)->tag, "LEX", 4) != 0) {
        SLICC_REPORT("Lex_FreeToken", "Bad object passed");
        return -1;
    }
    Lex_DropText(*token);
    cp_free(*token);
    *token = nullptr;
    return 0;
}

int16_t Lex_UngetToken(Source *source, LexToken *token) {
    if (!source || !token) {
        SLICC_REPORT("Lex_UngetToken", "Invalid Parameters");
        return -1;
    }
    const char *text = token->text;
    if (!text) {
        if (token->id < 1 || token->id > 37) return 0;
        text = ParserTokenTable[token->id];
    }
    for (int32_t i = int32_t(std::strlen(text)) - 1; i >= 0; --i) {
        if (!token->text && i > 0 && text[i - 1] == '\\') continue;  // "\%" stands for '%'
        if (S_ungetc(source, static_cast<unsigned char>(text[i])) != 0) return -1;
    }
    return 0;
}

namespace {

/* Try the ids of left (lowest first) through lex_matchtoken, the text cleared already:
 * 0 matched, -2 none matched (or a string is not closed), -1 failure. */
__attribute__((noinline)) int16_t try_ids(Source *source, uint64_t left, LexToken *token) {
    for (; left; left &= left - 1) {
        const int32_t id = __builtin_ctzll(left);
        int16_t r = lex_matchtoken(source, id, token);
        if (r == -1) return SLICC_PASS_UP(source, "Lex_GetToken", "The subfunction lex_matchtoken() failed.");
        if (r == -2) return -2;
        if (token->id == id) return 0;
    }
    token->id = LEX_NO_TOKEN;
    return -2;
}

/* Clear the token's text and id, as the first try would. */
inline void clear_for_tries(LexToken *token) {
    if (token->text) Lex_DropText(token);
    token->size = 0;
    token->id = LEX_NO_TOKEN;
}

/* The row of the engine's token lists that list is, or -1 for another list. */
inline int32_t state_of(const int16_t *list) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(list) - reinterpret_cast<uintptr_t>(&UFDLTokenLists[0][0]);
    const uintptr_t state = offset / sizeof UFDLTokenLists[0];
    if (state >= UFDL_STATE_COUNT || list != UFDLTokenLists[state]) return -1;
    return int32_t(state);
}

/* Lex_GetToken after the white space, for any state of the input; state is the row of
 * the engine's token lists to try (list is then not looked at), or -1 for list. */
__attribute__((noinline)) int16_t get_token_after_skip(Source *source, const int16_t *list, int32_t state,
                                                       LexToken *token) {
    if (state >= 0) list = UFDLTokenLists[state];
    token->line = S_GetLine(source);
    if (!list) {
        int32_t id = token->id;
        int16_t r = lex_matchtoken(source, id, token);
        if (r != 0) return r;
        return token->id == id && id != LEX_NO_TOKEN ? 0 : -2;
    }
    // A list of the engine's tables is tried only for the ids that may begin with the
    // next character: the others would fail on it untouched.
    int32_t c;
    if (state >= 0 && *list >= 0 && peek_plain(source, &c)) {
        const Candidates &table = candidates();
        if (table.ascending[state]) {
            clear_for_tries(token);
            return try_ids(source, table.byState[state] & ~kInBuffer & table.byFirst[c], token);
        }
    }
    for (; *list >= 0; ++list) {
        int16_t r = lex_matchtoken(source, *list, token);
        if (r == -1) return SLICC_PASS_UP(source, "Lex_GetToken", "The subfunction lex_matchtoken() failed.");
        if (r == -2) return -2;
        if (token->id == *list) return 0;
    }
    token->id = LEX_NO_TOKEN;
    return -2;
}

/* Lex_GetToken with the row of the engine's token lists to try (list is then not looked
 * at), or -1 for list. */
inline __attribute__((always_inline)) int16_t get_token(Source *source, const int16_t *list, int32_t state,
                                                        LexToken *token) {
    if (source->generalLexing || !S_SkipBlanksInPlace(source)) {
        if (S_SkipWhiteSpace(source) != 0) return SLICC_PASS_UP(source, "Lex_GetToken", "Failed to skip whitespace");
        return get_token_after_skip(source, list, state, token);
    }
    // The common case: the skip ended in the buffer, nothing pushed back, before a
    // byte that is no blank, line end or comment.  When it is no escape either and the
    // list is a row of the engine's, the candidate tries of simple shape are made here
    // in the buffer, as lex_matchtoken would make them; the first try that needs the
    // general path ends that, and it and the rest go through lex_matchtoken.
    SourceFile *f = source->file;
    const unsigned char *p = f->buffer + f->position;
    if (state < 0 || p[0] == '\\') return get_token_after_skip(source, list, state, token);
    const LexTables &tabled = tables();
    const uint64_t row = tabled.candidates.byState[state];
    if (!(row & kInBuffer)) return get_token_after_skip(source, list, state, token);
    token->line = f->line;
    clear_for_tries(token);
    const int32_t n = f->count - f->position;
    const PatternStart *starts = tabled.starts;
    uint64_t left = row & tabled.candidates.byFirst[p[0]];
    for (; left; left &= left - 1) {
        const int32_t id = __builtin_ctzll(left);
        const PatternStart &t = starts[id];
        if (t.whole == PatternStart::kGeneral) break;
        Found found;
        InPlace m = match_at(t, p, n, &found);
        if (m == kNoMatch) continue;
        if (m == kUndecided) break;
        if (take_found(source, token, id, t, found) == 0) return 0;
        token->id = LEX_NO_TOKEN;
        SLICC_REPORT("Lex_GetToken", "The subfunction lex_matchtoken() failed.");
        return -1;
    }
    return try_ids(source, left, token);
}

}  // namespace

int16_t Lex_GetToken(Source *source, const int16_t *list, LexToken *token) {
    if (!source || !token) {
        SLICC_REPORT("Lex_GetToken", "Invalid Parameters");
        return -1;
    }
    return get_token(source, list, list ? state_of(list) : -1, token);
}

int16_t Lex_GetStateToken(Source *source, int32_t state, LexToken *token) {
    if (state < 0 || state >= UFDL_STATE_COUNT) {
        SLICC_REPORT("Lex_GetToken", "Invalid Parameters");
        return -1;
    }
    return get_token(source, nullptr, state, token);
}
