/*
 * TUString.cpp - the plain text utilities: comparisons that treat a missing text
 * as the empty one, case changes, growing concatenation, cutting, white-space,
 * separator and escape clean-up.
 *
 * Character classes are the C run time's in the "C" sense: a byte with the high
 * bit set is neither white space nor a letter or digit, whatever the locale.
 */
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "tessutil/TUStringChars.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_string.h"

namespace {


// Compares, edits and measures NUL-terminated texts, with missing ones handled before any
// character is read. The comparisons settle a missing text through compare_missing and leave the
// rest to the C run time. Most edits work in place, because their result is never longer than the
// input; TUStrcat and TUAddEscapes can lengthen a text, so they build a new cp_malloc'd one.
bool empty(const char *text) { return !text || !*text; }

// Both texts given and non-empty is the caller's business; this settles the rest.
int32_t compare_missing(const char *a, const char *b) {
    if (empty(a)) return empty(b) ? 0 : -1;
    // At least one text is empty on arrival, so here it must be b, and a sorts after it.
    return 1;
}

}  // namespace

int32_t TUStrcmp(const char *a, const char *b) {
    if (empty(a) || empty(b)) return compare_missing(a, b);
    return std::strcmp(a, b);
}

int32_t TUStricmp(const char *a, const char *b) {
    if (!a || !b) return TUStrcmp(a, b);
    return strcasecmp(a, b);
}

int32_t TUStrnicmp(const char *a, const char *b, int32_t count) {
    // A missing text is settled before the count is looked at, so NULL against "abc" gives -1 even
    // for a count of 0.
    if (!a || !b) return TUStrcmp(a, b);
    if (count <= 0) return 0;
    return strncasecmp(a, b, static_cast<size_t>(count));
}

int32_t TUStrlen(const char *text) { return cp_strlen(text); }

char *TUStrstr(const char *text, const char *part) {
    if (!text || !part) return nullptr;
    return const_cast<char *>(std::strstr(text, part));
}

char *TUStrToLower(char *text) {
    if (!text) return nullptr;
    for (char *p = text; *p; ++p) *p = static_cast<char>(tu::lower(*p));
    return text;
}

void TUStrToUpper(char *text) {
    if (!text) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUStrToUpper, TE_MSG_INVALID_PARAMETERS);
        return;
    }
    for (char *p = text; *p; ++p) *p = static_cast<char>(tu::upper(*p));
}

int16_t TUStrcat(char **growing, const char *text, char c) {
    if (!growing) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUStrcat, TE_MSG_INVALID_PARAMETERS);
        return 0;
    }
    size_t oldLength = *growing ? std::strlen(*growing) : 0;
    size_t textLength = text ? std::strlen(text) : 0;
    // The 2 extra bytes hold c and the terminator: "ab", "cd" and ',' take 6 bytes for "abcd,".
    char *joined = static_cast<char *>(cp_malloc(oldLength + textLength + 2));
    if (!joined) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUStrcat, TE_MSG_OUT_OF_MEMORY);
        return 0;
    }
    if (oldLength) std::memcpy(joined, *growing, oldLength);
    if (textLength) std::memcpy(joined + oldLength, text, textLength);
    joined[oldLength + textLength] = c;
    joined[oldLength + textLength + 1] = '\0';
    // The old text is released only after both copies, so text may point into it, and a failed
    // allocation leaves the caller's text as it was.
    cp_free(*growing);
    *growing = joined;
    return 1;
}

// Keeps no state between calls: text is cut at the first delimiter and the rest returned for the
// next call. "a,,b" leaves "a" and returns ",b", so neighbouring delimiters give empty pieces.
// NULL means that text itself is the last piece.
char *TUStrtok(char *text, const char *delimiters) {
    if (!text || !delimiters) return nullptr;
    char *at = std::strpbrk(text, delimiters);
    if (!at) return nullptr;
    *at = '\0';
    return at + 1;
}

int32_t TUStrFreq(const char *text, char c) {
    if (!text) return 0;
    int32_t count = 0;
    for (; *text; ++text)
        if (*text == c) ++count;
    return count;
}

char *TUStrSkip(const char *text, const char *set) {
    if (!text) return nullptr;
    if (set) text += std::strspn(text, set);
    return const_cast<char *>(text);
}

void TUSpacesToUnderscores(char *text) {
    if (!text) return;
    for (; *text; ++text)
        if (*text == ' ') *text = '_';
}

int32_t TUStrNumeric(const char *text) {
    if (!text) return 0;
    if (*text == '-') ++text;
    // Rejects the empty text and a lone "-", which the loop would otherwise accept.
    if (!*text) return 0;
    for (; *text; ++text)
        if (!tu::is_digit(*text)) return 0;
    return 1;
}

int32_t TUNumDigits(uint32_t number, int32_t base) {
    // Base 1 would never shrink the number, and base 0 would divide by zero.
    if (base < 2) return 0;
    int32_t digits = 1;
    // In base 10, 999 becomes 99 and then 9, giving 3 digits; 0 skips the loop and counts as 1.
    while (number >= static_cast<uint32_t>(base)) {
        number /= static_cast<uint32_t>(base);
        ++digits;
    }
    return digits;
}

int32_t TUBlankStr(const char *text) {
    if (!text) return 1;
    for (; *text; ++text)
        if (!tu::is_space(*text)) return 0;
    return 1;
}

void TURemoveEscapes(char *text) {
    if (!text) return;
    char *out = text;
    for (const char *in = text; *in; ++in) {
        if (*in == '\\') {
            ++in;  // the backslash goes; the character it protects stays
            // A backslash at the very end is dropped; stopping here keeps the loop from stepping
            // past the terminator.
            if (!*in) break;
        }
        *out++ = *in;
    }
    *out = '\0';
}

char *TUAddEscapes(const char *text, const char *set) {
    if (!text) return nullptr;
    size_t extra = 0;
    if (set && *set)
        for (const char *p = text; *p; ++p)
            if (std::strchr(set, *p)) ++extra;
    char *out = static_cast<char *>(cp_malloc(std::strlen(text) + extra + 1));
    if (!out) return nullptr;
    char *w = out;
    for (const char *p = text; *p; ++p) {
        // A nonzero extra also proves that set is not NULL, so strchr is reached only with a real
        // set.
        if (extra && std::strchr(set, *p)) *w++ = '\\';
        *w++ = *p;
    }
    *w = '\0';
    return out;
}

void TUKillLeadingWhitespace(char *text) {
    if (!text) return;
    size_t skip = 0;
    while (text[skip] && tu::is_space(text[skip])) ++skip;
    // The ranges overlap, hence memmove; the 1 carries the terminator along.
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void TUKillTrailingWhitespace(char *text) {
    if (!text) return;
    size_t length = std::strlen(text);
    while (length && tu::is_space(text[length - 1])) --length;
    text[length] = '\0';
}

// Cuts text just after the first character found in set and returns the cut position. For "ab.cd"
// and ".", text becomes "ab." and saved receives 'c'; writing that back through the returned
// pointer restores the text.
char *TUFindTrailer(char *text, const char *set, char *saved) {
    if (!text || !set) return nullptr;
    char *at = std::strpbrk(text, set);
    if (!at) return nullptr;
    ++at;
    if (saved) *saved = *at;
    *at = '\0';
    return at;
}

char *TURemoveExtraSeparators(char *text, char separator) {
    if (!text) return nullptr;
    char *out = text;
    for (const char *in = text; *in; ++in) {
        // Looks at what has been written, not read, so leading separators vanish and a run shrinks
        // to one: "//a//b/" becomes "a/b/" here.
        if (*in == separator && (out == text || out[-1] == separator)) continue;
        *out++ = *in;
    }
    // Runs are already down to one, so a single step back removes any trailing separator.
    if (out > text && out[-1] == separator) --out;
    *out = '\0';
    // Points at the new terminator, not at the start of the text.
    return out;
}
