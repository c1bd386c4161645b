/*
 * slicc_in_place.h - the UFDL lexer's fast path: a token of one of the simple pattern
 * shapes matched straight in the read buffer, without the push-back machinery the
 * general path takes every character through.  match_at answers match, no match, or
 * undecided (the general path must read it); it decides only where the general path
 * would read the same bytes as plain characters within the buffer and end in the same
 * state.  The lexer tests (lex_paths_test, and the ufdl fuzz target) compare it with
 * the general path (source flag SLICC_GENERAL_LEXING).  Private to the lexer.
 */
#ifndef SLICC_IN_PLACE_H
#define SLICC_IN_PLACE_H

#include <cassert>
#include <cstdint>

#include "ufdl3parse/slicc.h"

namespace slicc_lex {

/* A group as a table of the 256 byte values, for the tests made on every token. */
struct ByteSet {
    uint32_t bits[8] = {};
    ByteSet() = default;
    template <class Group>
    explicit ByteSet(const Group &g) {
        for (int32_t c = 0; c < 256; ++c)
            if (g.has(c)) bits[c >> 5] |= 1u << (c & 31);
    }
    bool has(int32_t c) const { return c >= 0 && c < 256 && (bits[c >> 5] >> (c & 31)) & 1u; }
};

/* How a token's pattern begins, worked out once: most patterns fail on the very first
 * character, and that is told without taking it from the input.  Patterns of one
 * simple shape are also matched in place (see match_in_place). */
struct PatternStart {
    enum Kind : uint8_t { kOther, kLiteral, kQuote, kClass } kind = kOther;
    int32_t want = 0;  /* the literal or the quote character */
    ByteSet first;     /* kClass: the first character's class */
    bool hasString = false;
    /* The whole pattern's shape: plain characters only, one character class, one
     * quoted string without its quotes, or a quoted string with its quotes between two
     * plain characters, blanks allowed around it ("< %Q >"). */
    enum Whole : uint8_t { kGeneral, kPlain, kWord, kString, kEnclosed } whole = kGeneral;
    uint8_t open = 0, quote = 0, close = 0;  /* kEnclosed: the characters around and the quote */
    bool star = false;         /* kWord: a second group follows the first */
    uint8_t plainLength = 0;
    char plain[16] = {};       /* kPlain: the characters, escapes decoded */
    bool fixed = false;        /* kPlain and plain ends within its room: the token's fixed text */
    /* kPlain made of an identifier's characters (a keyword): it is a word only where no
     * identifier character (word) follows it, so the letters new that begin newtotal are
     * the identifier's.  spaced: only a word can follow the keyword in the grammar, so
     * white space or a comment must stand between them. */
    bool keyword = false, spaced = false;
    ByteSet word;
    ByteSet rest;              /* kWord: the second group (the first is first) */
    /* kWord with a second group: the bytes that carry the word on in place; kString and
     * kEnclosed: the bytes that stay inside the string in place.  Never an escape or a line end
     * (nor the buffer's stop byte, an escape). */
    uint8_t go[256] = {};
};

/* Bytes that the general path reads differently from themselves: an escape, and line
 * ends (normalised and counted). */
inline bool special_byte(unsigned char b) {
    return b == '\\' || b == '\r' || b == '\n';
}

enum InPlace { kUndecided, kNoMatch, kMatch };

/* Whether the character c after a keyword (the raw input, no escape) separates it from
 * the word that follows: what the skip of white space takes (a blank, a line end, a
 * directive's '#'), or '/' when next() gives the '/' or '*' of a comment. */
template <class Next>
bool keyword_separated(int32_t c, Next next) {
    if (c < 0 || c > 255) return false;
    const uint8_t kind = SLICCBlanks.of[c];
    if (kind == SLICC_ENDS_SKIP) return false;
    if (c != '/') return true;
    const int32_t after = next();
    return after == '/' || after == '*';
}

/* Whether a keyword that only a word can follow still stands when c is the first
 * character after the white space behind it.  A word, a comment or directive, an escape
 * or the end leave it standing, and the grammar judges what comes; any other character
 * cannot follow the keyword, so its letters name something: in "f = new ;" the value
 * refers to an item named new, as it does in "f = new;".  A '/' is a comment only with
 * the '/' or '*' next() gives after it (as keyword_separated judges it): "new / value"
 * divides what the item new holds, as "new/value" does. */
template <class Next>
bool keyword_followable(int32_t c, const ByteSet &word, Next next) {
    if (c == '/') {
        const int32_t after = next();
        return after == '/' || after == '*';
    }
    return c < 0 || c > 255 || word.has(static_cast<unsigned char>(c)) || SLICCBlanks.of[c] == SLICC_MAY_OPEN ||
           c == '\\';
}

/* The first of the n bytes at p that is no blank or line end (n when all are). */
inline int32_t past_blanks(const unsigned char *p, int32_t n) {
    int32_t i = 0;
    while (i < n && SLICCBlanks.of[p[i]] != SLICC_ENDS_SKIP && SLICCBlanks.of[p[i]] != SLICC_MAY_OPEN) ++i;
    return i;
}

/* What an in-place match found: the count of input bytes taken, the token's text
 * [from, from + textLength), and whether that text has a byte above 127 (only then can
 * it need the UTF-8 repair). */
struct Found {
    int32_t taken = 0, textLength = 0;
    const unsigned char *from = nullptr;
    bool high = false;
};

/* Match the pattern against the n bytes at p in the current file's buffer (p[n] is the
 * buffer's stop byte; n > 0 and p[0] is neither an escape nor a line end), without the
 * push-back machinery.  It decides only where the general path would read the same
 * bytes as plain characters within this buffer, and then ends in the same state (what
 * it would push back stays unread in the buffer); anything else (an escape, a line end
 * inside the token, the buffer's end, a string that might go on) is left undecided for
 * the general path. */
inline __attribute__((always_inline)) InPlace match_at(const PatternStart &t, const unsigned char *p, int32_t n,
                                                       Found *found) {
    // What the callers guarantee: a pattern of one of the simple shapes, bytes at hand
    // that end in the buffer's stop byte, and a first byte the general path reads as
    // itself.
    assert(t.whole != PatternStart::kGeneral);
    assert(n > 0 && p[n] == static_cast<unsigned char>(SLICC_BUFFER_STOP));
    assert(!special_byte(p[0]));
    if (t.whole == PatternStart::kPlain) {
        if (p[0] != static_cast<unsigned char>(t.plain[0])) return kNoMatch;
        // The stop byte is special, so the loop never reads past it.
        for (int32_t i = 1; i < t.plainLength; ++i) {
            if (special_byte(p[i])) return kUndecided;
            if (p[i] != static_cast<unsigned char>(t.plain[i])) return kNoMatch;
        }
        if (t.keyword) {
            // All plainLength bytes were plain, so the byte after them is at most the
            // stop byte (an escape, or the buffer's end: the general path decides).
            const int32_t at = t.plainLength;
            if (p[at] == '\\') return kUndecided;
            if (t.word.has(p[at])) return kNoMatch;
            if (t.spaced && !keyword_separated(p[at], [&] { return at + 1 < n ? int32_t(p[at + 1]) : -2; }))
                return at + 1 < n || p[at] != '/' ? kNoMatch : kUndecided;
            if (t.spaced && SLICCBlanks.of[p[at]] != SLICC_MAY_OPEN) {
                // White space follows: what comes after it decides (the general path
                // decides where the buffer ends first).
                const int32_t next = at + past_blanks(p + at, n - at);
                // A '/' there needs the byte after it, which the buffer may not hold yet.
                if (next >= n || (p[next] == '/' && next + 1 >= n)) return kUndecided;
                if (!keyword_followable(p[next], t.word, [&] { return int32_t(p[next + 1]); })) return kNoMatch;
            }
        }
        found->taken = found->textLength = t.plainLength;
        found->from = p;
        return kMatch;
    }
    if (t.whole == PatternStart::kWord) {
        if (!t.first.has(p[0])) return kNoMatch;
        int32_t i = 1;
        if (t.star) {
            while (t.go[p[i]]) ++i;
            // The general path reads the byte that ends the word and puts it back: that
            // must be a plain byte of this buffer (a CR with its follower).
            if (i >= n || p[i] == '\\' || (p[i] == '\r' && i + 1 >= n) || t.rest.has(p[i])) return kUndecided;
        }
        found->taken = found->textLength = i;
        found->from = p;
        return kMatch;
    }
    if (t.whole == PatternStart::kEnclosed) {
        // The opening character, straight the quote (a blank there needs the skip), plain
        // characters, the closing quote and straight the closing character: the text is
        // those bytes as they stand.  A plain byte after the opening character that is
        // no quote fails the string at once.
        if (p[0] != t.open) return kNoMatch;
        if (p[1] != t.quote) return special_byte(p[1]) || S_IsSpace(p[1]) ? kUndecided : kNoMatch;
        int32_t i = 2;
        unsigned char seen = 0;
        while (t.go[p[i]]) seen |= p[i++];
        if (i + 1 >= n || p[i] != t.quote || p[i + 1] != t.close) return kUndecided;
        found->taken = found->textLength = i + 2;
        found->from = p;
        found->high = seen >= 0x80;
        return kMatch;
    }
    // kString: the opening quote, plain characters, the closing quote, and after it a
    // character that neither continues the string nor is a blank (those need the skip).
    const unsigned char quote = static_cast<unsigned char>(t.want);
    if (p[0] != quote) return kNoMatch;
    int32_t i = 1;
    unsigned char seen = 0;
    while (t.go[p[i]]) seen |= p[i++];
    if (i + 1 >= n || p[i] != quote) return kUndecided;
    const unsigned char after = p[i + 1];
    if (after == quote || S_IsSpace(after)) return kUndecided;
    found->taken = i + 1;
    found->from = p + 1;
    found->textLength = i - 1;
    found->high = seen >= 0x80;
    return kMatch;
}


}  // namespace slicc_lex

#endif
