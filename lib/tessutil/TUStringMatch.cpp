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
#include <new>
#include <vector>

#include "tessutil/TUStringChars.h"
#include "tessutil/TUStringMatch.h"
#include "pws_report.h"
#include "tu_string.h"

namespace {

enum Kind : unsigned char { kLiteral, kAny, kStar };


struct Token {
    Kind kind;
    char c;
};

std::vector<Token> tokens_of(const char *pattern) {
    std::vector<Token> out;
    for (const char *p = pattern; *p; ++p) {
        if (*p == '\\') {
            if (!p[1]) {  // a backslash that ends the pattern stands for itself
                out.push_back({kLiteral, '\\'});
                break;
            }
            ++p;
            // An escaped '?' still matches any one character.
            out.push_back(*p == '?' ? Token{kAny, '?'} : Token{kLiteral, *p});
        } else if (*p == '*') {
            out.push_back({kStar, '*'});
        } else if (*p == '?') {
            out.push_back({kAny, '?'});
        } else {
            out.push_back({kLiteral, *p});
        }
    }
    return out;
}

bool same(char a, char b, bool ignoreCase) { return ignoreCase ? tu::lower(a) == tu::lower(b) : a == b; }

}  // namespace

namespace tu {

int32_t match_wildcards(const char *pattern, const char *text, size_t length, bool ignoreCase) try {
    if (!pattern || !text || !*pattern) return 0;
    const std::vector<Token> tok = tokens_of(pattern);
    const size_t n = tok.size();
    bool onlyStars = true;
    for (const Token &t : tok) onlyStars = onlyStars && t.kind == kStar;
    if (onlyStars) {
        // A lone star matches every text, the empty one too.  Any run of stars
        // matches every non-empty text, as one star does.
        if (n == 1) return 1;
        return length ? 1 : 0;
    }
    if (!length) return 0;

    size_t ti = 0, si = 0;
    bool haveStar = false;
    size_t starTi = 0, starSi = 0;
    while (si < length) {
        if (ti < n && tok[ti].kind == kStar) {
            while (ti < n && tok[ti].kind == kStar) ++ti;
            if (ti == n) return static_cast<int32_t>(si);  // the final run of stars takes the rest
            haveStar = true;
            starTi = ti;
            starSi = si;
        } else if (ti < n && (tok[ti].kind == kAny || same(tok[ti].c, text[si], ignoreCase))) {
            ++ti;
            ++si;
        } else if (haveStar) {
            ti = starTi;
            si = ++starSi;
        } else {
            return 0;
        }
    }
    while (ti < n && tok[ti].kind == kStar) ++ti;
    return ti == n ? static_cast<int32_t>(length) : 0;
} catch (...) {
    // No memory for the pattern: a failure the caller must see, never a "no match".
    return PWS_NO_MEMORY(ignoreCase ? PWS_FN_TUCIMatchWildcards : PWS_FN_TUCSMatchWildcards);
}

}  // namespace tu

int32_t TUCSMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), false) : 0;
}

int32_t TUCIMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), true) : 0;
}

int32_t TUMatchWildcards(const char *pattern, const char *text) { return TUCSMatchWildcards(pattern, text) > 0; }
