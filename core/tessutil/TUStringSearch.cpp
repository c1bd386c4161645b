/*
 * TUStringSearch.cpp - the small search facility: a search text typed by a user
 * becomes a list of lower-case search words (a quoted phrase is one word that
 * matches as a prefix), and TUFindNextWord finds the next place in a text where
 * one of them matches, word by word and ignoring case.
 *
 * A phrase is matched against the whole rest of the text at each word, so the
 * search remembers what it learnt at one word for the next: whether the rest of the
 * text still holds an inner character, and where the part of a phrase after its
 * first star was last found missing (missing from one place on, it is missing from
 * every later place).  A search then reads the text a bounded number of times
 * rather than once a word.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tessutil/TUStringChars.h"
#include "tessutil/TUStringList.h"
#include "tessutil/TUStringMatch.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_string.h"

namespace {


// Characters that belong to a word besides letters and digits.
bool is_inner(char c) { return c == '-' || c == '_' || c == '\'' || c == '.'; }
bool is_word_char(char c) { return tu::is_alnum(c) || is_inner(c); }
// A search text's words may also carry wildcards.
bool is_search_char(char c) { return is_word_char(c) || c == '*' || c == '?'; }

bool dropped(const std::string &word, const char *excluded1, const char *excluded2) {
    return word == "and" || word == "or" || word == "not" || TUStrcmp(word.c_str(), excluded1) == 0 ||
           TUStrcmp(word.c_str(), excluded2) == 0;
}

constexpr size_t kNever = SIZE_MAX;

// What the search remembers of one phrase pattern.  The head, the pattern before its
// first star, must fit at the place itself and covers tokens characters; the tail, from
// the first star on, may match anywhere after it.  A pattern without a star matches
// only a rest of the text exactly tokens long.
struct Split {
    bool hasStar = false;
    size_t tokens = 0;
    std::string headSearch;  // "*head*": the first place of the head from a place on
    // The first place at or after headFrom where the head fits is headAt (kNever: none).
    size_t headFrom = kNever, headAt = kNever;
    size_t tailMissingFrom = kNever;  // the tail was found missing from this offset on
};

Split split_at_star(const char *pattern) {
    Split s;
    size_t i = 0;
    while (pattern[i] && pattern[i] != '*') {
        i += pattern[i] == '\\' && pattern[i + 1] ? 2 : 1;
        ++s.tokens;
    }
    s.hasStar = pattern[i] == '*';
    if (s.hasStar && s.tokens > 0) s.headSearch.assign("*").append(pattern, i).push_back('*');
    return s;
}

// 1 when the head fits at pos, 0 when not, -1 when memory fails.  The first place of
// the head found from one place answers every place up to it.
int head_fits(Split &s, const char *text, size_t pos, size_t len) {
    assert(pos < len && s.hasStar);
    if (s.tokens == 0) return 1;
    if (s.headFrom == kNever || pos < s.headFrom || (s.headAt != kNever && pos > s.headAt)) {
        const int32_t end = tu::match_wildcards(s.headSearch.c_str(), text + pos, len - pos, true);
        if (end < 0) return -1;
        s.headFrom = pos;
        s.headAt = end > 0 ? pos + static_cast<size_t>(end) - s.tokens : kNever;
    }
    return s.headAt == pos ? 1 : 0;
}

// The matcher's count for a phrase pattern at text + pos (the rest of the text, len in
// all), asking the matcher only where what the split remembers leaves the answer open:
// a tail missing from one place on is missing from every later place.  -1 when memory
// fails.
int32_t match_phrase(const char *pattern, Split &s, const char *text, size_t pos, size_t len) {
    assert(pos < len);
    if (!s.hasStar)
        return pos + s.tokens == len ? tu::match_wildcards(pattern, text + pos, len - pos, true) : 0;
    if (s.tailMissingFrom != kNever && pos + s.tokens >= s.tailMissingFrom) return 0;
    const int fits = head_fits(s, text, pos, len);
    if (fits <= 0) return fits;
    const int32_t matched = tu::match_wildcards(pattern, text + pos, len - pos, true);
    if (matched == 0) s.tailMissingFrom = pos + s.tokens;
    return matched;
}

}  // namespace

int32_t TUConvertSearchToList(const char *search, char ***list, const char *excluded1,
                              const char *excluded2) try {
    if (!search || !list || *list) return -1;
    std::vector<std::string> words;
    size_t i = 0;
    while (search[i]) {
        size_t start = i;
        bool quoted = search[i] == '"', closed = false;
        if (quoted) {
            ++i;
            while (search[i] && search[i] != '"') ++i;
            closed = search[i] == '"';
            if (closed) ++i;
        } else if (is_search_char(search[i])) {
            while (is_search_char(search[i])) ++i;
        } else {
            ++i;
            continue;
        }
        std::string word(search + start, i - start);
        for (char &c : word) c = static_cast<char>(tu::lower(c));
        if (dropped(word, excluded1, excluded2)) continue;
        // A phrase matches as a prefix: its closing quote becomes a star.  A phrase
        // left open keeps all its characters and gains the star.
        if (quoted) {
            if (closed)
                word.back() = '*';
            else
                word.push_back('*');
        }
        words.push_back(std::move(word));
    }
    if (words.empty()) return 0;
    char **made = tu::list_from(words);
    if (!made) return -1;
    *list = made;
    return static_cast<int32_t>(words.size());
} catch (const std::bad_alloc &) {
    return -1;
}

int32_t TUFindNextWord(const char *text, int32_t length, int32_t start, char **words, int32_t count,
                       int32_t *hitLength) try {
    if (hitLength) *hitLength = -1;
    if (!text || length <= start || !words || count < 1) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUFindNextWord, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    const size_t len = strnlen(text, static_cast<size_t>(length));
    size_t pos = start < 0 ? 0 : static_cast<size_t>(start) + 1;
    while (pos < len && !tu::is_alnum(text[pos])) ++pos;
    std::string starred;
    // The last inner character of the text, so a phrase asks in one step whether the
    // rest of the text holds one.
    size_t lastInner = kNever;
    for (size_t k = len; k-- > pos;)
        if (is_inner(text[k])) {
            lastInner = k;
            break;
        }
    // Per phrase, its pattern's split and its starred pattern's (made at first use).
    std::vector<Split> splits(2 * static_cast<size_t>(count));
    std::vector<bool> splitMade(static_cast<size_t>(count), false);
    while (pos < len) {
        size_t wordEnd = pos;
        while (wordEnd < len && is_word_char(text[wordEnd])) ++wordEnd;
        for (int32_t w = 0; w < count; ++w) {
            const char *word = words[w];
            if (!word || !*word) continue;
            const bool phrase = word[0] == '"';
            const char *pattern = phrase ? word + 1 : word;
            if (!*pattern) continue;
            if (tu::lower(pattern[0]) != tu::lower(text[pos]) && pattern[0] != '*' && pattern[0] != '?') continue;
            // A phrase may run across word boundaries; a word matches the current word only.
            const size_t subject = phrase ? len - pos : wordEnd - pos;
            int32_t matched;
            if (phrase) {
                if (!splitMade[w]) {
                    splits[2 * w] = split_at_star(pattern);
                    starred.assign(pattern).push_back('*');
                    splits[2 * w + 1] = split_at_star(starred.c_str());
                    splitMade[w] = true;
                }
                matched = match_phrase(pattern, splits[2 * w], text, pos, len);
                if (!matched && lastInner != kNever && lastInner >= pos) {
                    starred.assign(pattern).push_back('*');
                    matched = match_phrase(starred.c_str(), splits[2 * w + 1], text, pos, len);
                }
            } else {
                matched = tu::match_wildcards(pattern, text + pos, subject, true);
                if (!matched) {
                    bool inner = false;
                    for (size_t k = pos; k < pos + subject && !inner; ++k) inner = is_inner(text[k]);
                    if (inner) {
                        starred.assign(pattern).push_back('*');
                        matched = tu::match_wildcards(starred.c_str(), text + pos, subject, true);
                    }
                }
            }
            if (matched < 0) throw std::bad_alloc();  // the matcher ran out of memory
            if (!matched) continue;
            size_t after = pos + static_cast<size_t>(matched);
            size_t hit = static_cast<size_t>(matched);
            if (after < len && tu::is_alnum(text[after])) {
                // Only a search word that asks for more ("cat*") takes the rest of the word.
                size_t wordLength = std::strlen(word);
                if (wordLength < 2 || word[wordLength - 1] != '*') continue;
                while (after < len && is_word_char(text[after])) ++after;
                hit = after - pos;
            }
            if (hitLength) *hitLength = static_cast<int32_t>(hit);
            return static_cast<int32_t>(pos);
        }
        pos = wordEnd > pos ? wordEnd : pos + 1;
        while (pos < len && !tu::is_alnum(text[pos])) ++pos;
    }
    return -1;
} catch (const std::bad_alloc &) {
    if (hitLength) *hitLength = -1;
    return -1;
}
