// The search facility's next-word search against a plain search written out here (each
// search word tried at each word of the text, a phrase against the whole rest of the
// text, through the public wildcard matcher), on generated texts and search words:
// phrases with stars and '?' inside, phrases without the closing star a search list
// gives them, words with inner characters, searches started anywhere.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tu_string.h"

namespace {

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool inner(char c) { return c == '-' || c == '_' || c == '\'' || c == '.'; }
bool word_char(char c) { return alnum(c) || inner(c); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Found {
    int32_t at, hit;
    bool operator==(const Found &o) const { return at == o.at && hit == o.hit; }
};

std::ostream &operator<<(std::ostream &out, const Found &f) { return out << f.at << " (" << f.hit << ")"; }

// The plain search: the matcher over a copy of the subject at each word.
Found plain_find(const std::string &text, int32_t start, const std::vector<std::string> &words) {
    const size_t len = text.size();
    size_t pos = start < 0 ? 0 : static_cast<size_t>(start) + 1;
    while (pos < len && !alnum(text[pos])) ++pos;
    while (pos < len) {
        size_t wordEnd = pos;
        while (wordEnd < len && word_char(text[wordEnd])) ++wordEnd;
        for (const std::string &word : words) {
            if (word.empty()) continue;
            const bool phrase = word[0] == '"';
            const std::string pattern = phrase ? word.substr(1) : word;
            if (pattern.empty()) continue;
            if (lower(pattern[0]) != lower(text[pos]) && pattern[0] != '*' && pattern[0] != '?') continue;
            const std::string subject = text.substr(pos, phrase ? len - pos : wordEnd - pos);
            int32_t matched = TUCIMatchWildcards(pattern.c_str(), subject.c_str());
            if (!matched) {
                bool hasInner = false;
                for (char c : subject) hasInner = hasInner || inner(c);
                if (hasInner) matched = TUCIMatchWildcards((pattern + "*").c_str(), subject.c_str());
            }
            if (!matched) continue;
            size_t after = pos + static_cast<size_t>(matched);
            size_t hit = static_cast<size_t>(matched);
            if (after < len && alnum(text[after])) {
                if (word.size() < 2 || word.back() != '*') continue;
                while (after < len && word_char(text[after])) ++after;
                hit = after - pos;
            }
            return {static_cast<int32_t>(pos), static_cast<int32_t>(hit)};
        }
        pos = wordEnd > pos ? wordEnd : pos + 1;
        while (pos < len && !alnum(text[pos])) ++pos;
    }
    return {-1, -1};
}

Found find(const std::string &text, int32_t start, const std::vector<std::string> &words) {
    std::vector<char *> list;
    for (const std::string &w : words) list.push_back(const_cast<char *>(w.c_str()));
    int32_t hit = 0;
    const int32_t at = TUFindNextWord(text.c_str(), static_cast<int32_t>(text.size()), start, list.data(),
                                      static_cast<int32_t>(list.size()), &hit);
    return {at, hit};
}

// Words of a small alphabet so that phrases nearly match often.
std::string text_of(std::mt19937 &random, size_t words) {
    static const char *const pieces[] = {"a", "b", "ab", "ba", "A", "abb", "a-b", "b.a", "x'a", "aa"};
    static const char *const gaps[] = {" ", "  ", ", ", " (", "; "};
    std::string out;
    for (size_t i = 0; i < words; ++i) {
        if (i) out += gaps[random() % 5];
        out += pieces[random() % 10];
    }
    return out;
}

// A search word: a word (maybe with wildcards) or a phrase of a few words, with stars
// and '?' among them, closed by a star or not.
std::string search_word(std::mt19937 &random) {
    static const char *const elements[] = {"a", "b", "ab", " ", " ", "?", "*", "-", "aa", "b a"};
    const bool phrase = random() % 3 != 0;
    std::string out = phrase ? "\"" : "";
    const size_t n = 1 + random() % (phrase ? 6 : 3);
    for (size_t i = 0; i < n; ++i) {
        const std::string e = elements[random() % 10];
        if (!phrase && (e == " " || e == "b a")) continue;
        out += e;
    }
    if (out == "\"") out += "a";
    if (random() % 3 != 0) out += '*';
    return out;
}

TEST(FindNextWord, FindsWhatThePlainSearchFinds) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = text_of(random, 1 + random() % 40);
        std::vector<std::string> words;
        const size_t count = 1 + random() % 3;
        for (size_t i = 0; i < count; ++i) words.push_back(search_word(random));
        const int32_t start = random() % 4 == 0 ? static_cast<int32_t>(random() % text.size()) : -1;
        if (start >= static_cast<int32_t>(text.size())) continue;
        std::string shown;
        for (const std::string &w : words) shown += "[" + w + "] ";
        ASSERT_EQ(find(text, start, words), plain_find(text, start, words))
            << "round " << round << "\ntext  " << text << "\nwords " << shown << "\nstart " << start;
        // Searching on from each hit finds the next one as the plain search does.
        for (Found f = plain_find(text, start, words); f.at >= 0 && f.at + 1 < static_cast<int32_t>(text.size());) {
            const Found next = plain_find(text, f.at, words);
            ASSERT_EQ(find(text, f.at, words), next) << "round " << round << " after " << f.at << "\ntext  " << text
                                                     << "\nwords " << shown;
            f = next;
        }
    }
}

// The cases a remembered phrase must not answer wrongly: a tail missing from one place
// on while the head fits at later places, a head found far ahead, a phrase without its
// closing star (which matches only the very end of the text, or a prefix of the rest
// when an inner character follows).
TEST(FindNextWord, PhrasesRememberedAcrossWords) {
    struct Case {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"a b a b a c", {"\"a*c*"}},
        {"a b a b a b", {"\"a*c*"}},
        {"a x a x a b", {"\"a b*"}},
        {"b b b b a b", {"\"a b*"}},
        {"a a a a a", {"\"a a a a a"}},
        {"a a a a a", {"\"a a"}},
        {"a a a-a a", {"\"a a"}},
        {"a b. a b", {"\"a b"}},
        {"ab ab ab abc", {"\"ab*c*", "\"b*"}},
        {"a a a a", {"\"*a*"}},
        {"a a a a", {"\"a?a*"}},
    };
    for (const Case &c : cases)
        for (int32_t start = -1; start + 1 < static_cast<int32_t>(std::strlen(c.text)); ++start)
            EXPECT_EQ(find(c.text, start, c.words), plain_find(c.text, start, c.words)) << c.text << " from " << start;
}

}  // namespace
