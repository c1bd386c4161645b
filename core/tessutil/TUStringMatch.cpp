/*
 * TUStringMatch.cpp - wildcard matching of texts: '*' matches any run of
 * characters, '?' exactly one, a backslash makes the next pattern character
 * count as itself, and the pattern must cover the whole text.
 *
 * Registry criteria, error-handler text filters and the erase-by-pattern of the
 * file utilities all match through here, so the result is a count rather than a
 * flag: the number of text characters the pattern covers before its final run of
 * stars, which the search facility uses as the length of a hit.
 *
 * The walk keeps only the last star as a back-track point.  That answers exactly
 * what trying every position for every star would, and finds the same first
 * match, without the exponential cost of patterns with many stars.
 */
#include <cstring>

#include "tessutil/TUStringChars.h"
#include "tessutil/TUStringMatch.h"
#include "tu_string.h"

namespace {

enum Kind : unsigned char { kLiteral, kAny, kStar };

// One pattern element read in place: its kind, the character of a literal, and the
// offset of the element after it.  Reading the pattern where it lies keeps matching
// free of allocation, so it cannot fail: the error handlers filter their reports
// through here, and a failure there could only be reported from inside a report.
struct Token {
    Kind kind;
    char c;
    size_t next;
};

Token token_at(const char *pattern, size_t at) {
    const char p = pattern[at];
    if (p == '\\') {
        if (!pattern[at + 1]) return {kLiteral, '\\', at + 1};  // a backslash that ends the pattern stands for itself
        const char e = pattern[at + 1];
        // An escaped '?' still matches any one character.
        return {e == '?' ? kAny : kLiteral, e, at + 2};
    }
    if (p == '*') return {kStar, '*', at + 1};
    if (p == '?') return {kAny, '?', at + 1};
    return {kLiteral, p, at + 1};
}

bool same(char a, char b, bool ignoreCase) { return ignoreCase ? tu::lower(a) == tu::lower(b) : a == b; }

// The offset after the run of stars that starts at at (at itself when none does).
size_t skip_stars(const char *pattern, size_t at) {
    while (pattern[at] == '*') ++at;
    return at;
}

}  // namespace

namespace tu {

int32_t match_wildcards(const char *pattern, const char *text, size_t length, bool ignoreCase) {
    if (!pattern || !text || !*pattern) return 0;
    const size_t end = skip_stars(pattern, 0);
    if (!pattern[end]) {
        // A lone star matches every text, the empty one too.  Any run of stars
        // matches every non-empty text, as one star does.
        if (end == 1) return 1;
        return length ? 1 : 0;
    }
    if (!length) return 0;

    size_t pi = 0, si = 0;
    bool haveStar = false;
    size_t starPi = 0, starSi = 0;
    while (si < length) {
        if (pattern[pi] == '*') {
            pi = skip_stars(pattern, pi);
            if (!pattern[pi]) return static_cast<int32_t>(si);  // the final run of stars takes the rest
            haveStar = true;
            starPi = pi;
            starSi = si;
            continue;
        }
        const Token t = pattern[pi] ? token_at(pattern, pi) : Token{kLiteral, '\0', pi};
        if (pattern[pi] && (t.kind == kAny || same(t.c, text[si], ignoreCase))) {
            pi = t.next;
            ++si;
        } else if (haveStar) {
            pi = starPi;
            si = ++starSi;
        } else {
            return 0;
        }
    }
    pi = skip_stars(pattern, pi);
    return !pattern[pi] ? static_cast<int32_t>(length) : 0;
}

}  // namespace tu

int32_t TUCSMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), false) : 0;
}

int32_t TUCIMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), true) : 0;
}

int32_t TUMatchWildcards(const char *pattern, const char *text) { return TUCSMatchWildcards(pattern, text) > 0; }
