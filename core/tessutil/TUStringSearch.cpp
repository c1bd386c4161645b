/*
 * TUStringSearch.cpp - the small search facility: a search text typed by a user
 * becomes a list of lower-case search words (a quoted phrase is one word that
 * matches as a prefix), and TUFindNextWord finds the next place in a text where
 * one of them matches, word by word and ignoring case.
 */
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
            int32_t matched = tu::match_wildcards(pattern, text + pos, subject, true);
            if (!matched) {
                bool inner = false;
                for (size_t k = pos; k < pos + subject && !inner; ++k) inner = is_inner(text[k]);
                if (inner) {
                    starred.assign(pattern).push_back('*');
                    matched = tu::match_wildcards(starred.c_str(), text + pos, subject, true);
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
