// Wildcard matching against a plain matcher that tries the rest of the pattern at each
// place after a star, on generated patterns and texts: small alphabets so that pieces
// nearly match often, upper and lower case, bytes of UTF-8 characters, '?', escapes,
// and pieces long enough for every way the matcher finds them (bit masks of one and of
// several words, fingerprints, a long run's places, correlations, and places tried one
// by one when a correlation has no memory).  Also long texts that must not take minutes, and long
// patterns matched without asking for memory at all.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tessutil/cp_mem_hook.h"
#include "tu_string.h"

namespace {

char lowered(char c, bool ignoreCase) { return ignoreCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The count the plain matcher gives for pattern[pi..] against text[si..], or -1.
long plainly(const std::string &pattern, size_t pi, const std::string &text, size_t si, bool ignoreCase) {
    if (pi < pattern.size() && pattern[pi] == '*') {
        while (pi < pattern.size() && pattern[pi] == '*') ++pi;
        if (pi == pattern.size()) return static_cast<long>(si);
        for (size_t k = si; k < text.size(); ++k) {
            const long r = plainly(pattern, pi, text, k, ignoreCase);
            if (r >= 0) return r;
        }
        return -1;
    }
    if (pi == pattern.size()) return si == text.size() ? static_cast<long>(si) : -1;
    if (si == text.size()) return -1;
    bool any = pattern[pi] == '?';
    char c = pattern[pi];
    size_t next = pi + 1;
    if (c == '\\' && pi + 1 < pattern.size()) {
        c = pattern[pi + 1];
        any = c == '?';
        next = pi + 2;
    }
    if (!any && lowered(c, ignoreCase) != lowered(text[si], ignoreCase)) return -1;
    return plainly(pattern, next, text, si + 1, ignoreCase);
}

int32_t plain_match(const std::string &pattern, const std::string &text, bool ignoreCase) {
    if (pattern.empty()) return 0;
    if (pattern.find_first_not_of('*') == std::string::npos) return pattern.size() == 1 || !text.empty() ? 1 : 0;
    if (text.empty()) return 0;
    const long r = plainly(pattern, 0, text, 0, ignoreCase);
    return r < 0 ? 0 : static_cast<int32_t>(r);
}

int32_t matched(const std::string &pattern, const std::string &text, bool ignoreCase) {
    return ignoreCase ? TUCIMatchWildcards(pattern.c_str(), text.c_str()) : TUCSMatchWildcards(pattern.c_str(), text.c_str());
}

// A piece of n pattern elements over a small alphabet.
std::string piece(std::mt19937 &random, size_t n, bool wild) {
    static const char *const elements[] = {"a", "b", "A", "\xC3\xA9", "?", "\\*", "\\?", "\\\\", "a", "b"};
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const unsigned pick = random() % (wild ? 10 : 4);
        out += elements[pick == 4 && !wild ? 0 : pick];
    }
    return out;
}

// A text that the pattern nearly matches: each element replaced by what it matches,
// some changed, with text of the alphabet between the pieces.
std::string near_text(std::mt19937 &random, const std::string &pattern) {
    static const char alphabet[] = {'a', 'b', 'B', 'a'};
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '*') {
            const size_t run = random() % 4;
            for (size_t k = 0; k < run; ++k) out += alphabet[random() % 4];
            continue;
        }
        if (c == '\\' && i + 1 < pattern.size()) c = pattern[++i];
        if (c == '?') c = alphabet[random() % 4];
        if (random() % 40 == 0) c = alphabet[random() % 4];
        out += random() % 3 == 0 ? lowered(c, true) : c;
    }
    return out;
}

TEST(Wildcards, MatchAsThePlainMatcherDoes) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        // Short patterns of up to four pieces; now and then long pieces (beyond one
        // machine word, with and without '?').
        const bool longPieces = round % 5 == 0;
        const size_t pieces = 1 + random() % (longPieces ? 2 : 4);
        std::string pattern = random() % 2 ? "*" : "";
        for (size_t p = 0; p < pieces; ++p) {
            if (p > 0) pattern += random() % 4 == 0 ? "**" : "*";
            const size_t n = longPieces ? 60 + random() % 120 : 1 + random() % 5;
            pattern += piece(random, n, longPieces ? round % 2 == 0 : true);
        }
        if (random() % 2) pattern += "*";
        std::string text = near_text(random, pattern);
        if (random() % 3 == 0) text = near_text(random, pattern) + text;  // an earlier near match
        if (random() % 4 == 0 && !text.empty()) text.erase(random() % text.size(), 1);
        for (bool ignoreCase : {false, true})
            ASSERT_EQ(matched(pattern, text, ignoreCase), plain_match(pattern, text, ignoreCase))
                << "round " << round << (ignoreCase ? " ignoring case" : "") << "\npattern " << pattern
                << "\ntext    " << text;
    }
}

// A pattern of one or two pieces of n elements each (every third round without '?').
std::string long_pattern(std::mt19937 &random, int round, size_t least, size_t spread) {
    std::string pattern = random() % 2 ? "*" : "";
    const size_t pieces = 1 + random() % 2;
    for (size_t p = 0; p < pieces; ++p) {
        if (p > 0) pattern += "*";
        pattern += piece(random, least + random() % spread, round % 3 != 0);
    }
    if (random() % 2) pattern += "*";
    return pattern;
}

// Pieces beyond the masks' 256 characters, found by fingerprint or correlation, and
// pieces between one and four mask words.
TEST(Wildcards, LongPiecesMatchAsThePlainMatcherDoes) {
    std::mt19937 random(20261219);
    for (int round = 0; round < 600; ++round) {
        const std::string pattern = round % 2 ? long_pattern(random, round, 257, 500) : long_pattern(random, round, 60, 200);
        std::string text = near_text(random, pattern);
        if (random() % 2) text = near_text(random, pattern) + text;
        for (bool ignoreCase : {false, true})
            ASSERT_EQ(matched(pattern, text, ignoreCase), plain_match(pattern, text, ignoreCase))
                << "round " << round << (ignoreCase ? " ignoring case" : "") << "\npattern " << pattern
                << "\ntext    " << text;
    }
}

// A long piece with '?' is first tried where its longest run of literals stands, and
// handed to the correlation from the first place not ruled out once the tries cost more
// than the text passed: runs standing everywhere, runs with escapes, a piece at the
// very end, a run that stands only where the piece runs past the text.
TEST(Wildcards, LongPiecesWithAnyFromTheirLongestRun) {
    const std::string a300(300, 'a'), a1000(1000, 'a');
    struct Case {
        std::string pattern, text;
    } cases[] = {
        {"*" + a300 + "?b*", a1000},
        {"*" + a300 + "?b*", a1000 + "xb"},
        {"*" + a300 + "?b*", std::string(303, 'a') + "xb"},  // the place right after the tries
        {"*" + a300 + "?b", a1000 + "xb"},
        {"*b?" + a300 + "*", "b" + a1000},
        {"*b?" + a300 + "*", "bb" + std::string(299, 'a')},
        {"*?" + a300 + "?*", a300 + "a"},
        {"*?" + a300 + "?*", "x" + a300 + "y"},
        {"*\\*\\?" + std::string(20, 'b') + "?" + a300 + "*", "*?" + std::string(20, 'b') + "x" + a300},
        {"*" + std::string(150, 'a') + "?" + std::string(150, 'a') + "b*", std::string(5000, 'a') + "b"},
        {"*" + std::string(150, 'a') + "?" + std::string(150, 'a') + "b*", std::string(5000, 'a') + "c"},
    };
    for (const Case &c : cases)
        for (bool ignoreCase : {false, true}) {
            EXPECT_EQ(matched(c.pattern, c.text, ignoreCase), plain_match(c.pattern, c.text, ignoreCase))
                << c.pattern.substr(0, 60) << " on " << c.text.substr(0, 60);
            cp_mem_fail_nth(1);
            const int32_t without = matched(c.pattern, c.text, ignoreCase);
            cp_mem_fail_nth(0);
            EXPECT_EQ(without, plain_match(c.pattern, c.text, ignoreCase)) << c.pattern.substr(0, 60);
        }
}

// Without memory for a correlation's blocks its piece is tried at each place: the same
// answers.
TEST(Wildcards, LongPiecesWithAnyMatchWithoutMemoryForTheirBlocks) {
    std::mt19937 random(20261220);
    for (int round = 0; round < 200; ++round) {
        const std::string pattern = long_pattern(random, 1, 257, 300);
        std::string text = near_text(random, pattern);
        if (random() % 2) text = near_text(random, pattern) + text;
        for (bool ignoreCase : {false, true}) {
            cp_mem_fail_nth(1);
            const int32_t got = matched(pattern, text, ignoreCase);
            cp_mem_fail_nth(0);
            ASSERT_EQ(got, plain_match(pattern, text, ignoreCase)) << "round " << round << "\npattern " << pattern
                                                                   << "\ntext    " << text;
        }
    }
}

// Patterns of any length whose long pieces hold no '?' ask for no memory, so they match
// as quickly where none is left (each case runs with the next allocation set to fail):
// a quarter of a mebibyte in one piece, in pieces of 300, in pieces of 65 holding '?',
// and a mebibyte of such pieces.
TEST(Wildcards, LongPatternsAskForNoMemory) {
    std::string text(1 << 18, 'a');
    text += "b";
    std::string pieces300 = "*", anyPieces = "*", mebibyte = "*";
    while (pieces300.size() < (1u << 18)) pieces300 += std::string(299, 'a') + "b*";
    while (anyPieces.size() < (1u << 18)) anyPieces += std::string(32, 'a') + "?" + std::string(31, 'a') + "b*";
    std::string spread;  // a text holding each 65-character piece once, one after another
    for (int i = 0; i < (1 << 20) / 66; ++i) {
        mebibyte += "a?" + std::string(62, 'a') + "c*";
        spread += "ax" + std::string(62, 'a') + "c";
    }
    struct Case {
        std::string pattern;
        const std::string &text;
        int32_t count;
    } cases[] = {
        {"*" + std::string(1 << 18, 'a') + "b", text, static_cast<int32_t>(text.size())},
        {"*" + std::string(1 << 18, 'a') + "c*", text, 0},
        {pieces300, text, 0},
        {"*" + std::string(299, 'a') + "b*", text, static_cast<int32_t>(text.size())},
        {anyPieces, text, 0},
        {mebibyte, spread, static_cast<int32_t>(spread.size())},
    };
    for (const Case &c : cases) {
        cp_mem_fail_nth(1);
        EXPECT_EQ(TUCSMatchWildcards(c.pattern.c_str(), c.text.c_str()), c.count) << c.pattern.substr(0, 80);
        EXPECT_FALSE(cp_mem_failed()) << c.pattern.substr(0, 80);
        cp_mem_fail_nth(0);
    }
}

TEST(Wildcards, EdgesOfPiecesAndEscapes) {
    struct Case {
        const char *pattern, *text;
    } cases[] = {
        {"a\\", "a\\"}, {"*\\", "xx\\"}, {"\\**", "*abc"}, {"*\\?", "ab"}, {"?*?", "a"}, {"?*?", "ab"},
        {"*a?", "aab"}, {"*ab*ab", "abab"}, {"*ab*ab", "abaab"}, {"ab*ab", "ab"}, {"*aa*", "a"},
        {"*?", "x"}, {"a*", "a"}, {"*a*a*a", "aa"}, {"*\xC3\xA9*", "caf\xC3\xA9"}, {"caf?", "caf\xC3\xA9"},
        {"caf??", "caf\xC3\xA9"},
    };
    for (const Case &c : cases)
        for (bool ignoreCase : {false, true})
            EXPECT_EQ(matched(c.pattern, c.text, ignoreCase), plain_match(c.pattern, c.text, ignoreCase))
                << c.pattern << " on " << c.text;
}

// Texts of a mebibyte whose pieces nearly match at every place: read once each, not
// once a place (no time is asserted; the suite's time limit bounds the run).
TEST(Wildcards, LongNearMatchesEnd) {
    const std::string blanks(1 << 20, ' ');
    struct Case {
        std::string pattern, text;
        int32_t count;
    } cases[] = {
        {"*" + std::string(32 << 10, ' ') + "b", std::string(64 << 10, ' '), 0},
        {"*" + std::string(512 << 10, ' ') + "b*", blanks, 0},
        {"*" + std::string(512 << 10, ' ') + "b*", blanks + "b", (1 << 20) + 1},
        {"*" + std::string(40, ' ') + "?b*", blanks, 0},
        {"*" + std::string(100000, ' ') + "?" + std::string(100000, ' ') + "b*", blanks, 0},
        {"*" + std::string(100000, ' ') + "?" + std::string(100000, ' ') + "b*", blanks + "b", (1 << 20) + 1},
        {"*" + std::string(512 << 10, 'a') + "*", blanks, 0},
        {"*" + std::string(300, 'A') + "*" + std::string(300, 'a') + "*", blanks + std::string(700, 'a'),
         (1 << 20) + 600},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TUCSMatchWildcards(c.pattern.c_str(), c.text.c_str()), c.pattern.find('A') == std::string::npos ? c.count : 0);
        EXPECT_EQ(TUCIMatchWildcards(c.pattern.c_str(), c.text.c_str()), c.count);
    }
}

// Without memory for its tables a long pattern is walked instead, to the same answer.
TEST(Wildcards, LongPatternsMatchWithoutMemoryForTheirTables) {
    const std::string pattern = "*" + std::string(300, 'a') + "?b*c", text = std::string(400, 'a') + "xb" + "yc";
    for (uint32_t nth : {1u, 2u}) {
        cp_mem_fail_nth(nth);
        EXPECT_EQ(TUCSMatchWildcards(pattern.c_str(), text.c_str()), static_cast<int32_t>(text.size()));
        cp_mem_fail_nth(0);
    }
    EXPECT_EQ(TUCSMatchWildcards(pattern.c_str(), text.c_str()), static_cast<int32_t>(text.size()));
    EXPECT_EQ(TUCSMatchWildcards(pattern.c_str(), (text + "d").c_str()), 0);
}

}  // namespace
