// The text utilities: comparisons, cutting and clean-up, wildcards, splitting
// and the search facility.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "tu_report_check.h"
#include "tu_string.h"

namespace {

// Copies the pieces into strings before TUFreeList releases them. It takes the address of the list
// because the free must also leave the caller's pointer null. A count of 0 copies nothing but
// still goes through the free.
std::vector<std::string> take_list(char ***list, int32_t count) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.emplace_back((*list)[i]);
    TUFreeList(list, count);
    EXPECT_EQ(*list, nullptr);
    return out;
}

using Words = std::vector<std::string>;

}  // namespace

// The expected numbers count the text characters covered before a closing star, and 0 means no
// match. "a*c" on "abc" covers all three, while "a*" covers just the "a" and gives 1. A lone "*"
// gives 1 even on an empty text, so that its match differs from 0. For "*b" on "abab" the first
// "b" leaves text over, so the match moves on to the last one and gives 4.
TEST(TUString, WildcardCounts) {
    struct Case { const char *pattern, *text; int32_t cs, ci; } cases[] = {
        {"a*c", "abc", 3, 3},
        {"a*", "abc", 1, 1},
        {"*", "", 1, 1},
        {"*", "abc", 1, 1},
        {"**", "", 0, 0},
        {"", "", 0, 0},
        {"", "a", 0, 0},
        {"?", "", 0, 0},
        {"?", "a", 1, 1},
        {"??", "a", 0, 0},
        {"a\\*", "a*", 2, 2},
        {"a\\*", "ab", 0, 0},
        {"a\\?", "ab", 2, 2},        // an escaped '?' still matches any one character
        {"a\\\\b", "a\\b", 3, 3},
        {"ABC*", "abcdef", 0, 3},
        {"abc", "abcd", 0, 0},       // the whole text must be covered
        {"*b", "abab", 4, 4},
        {"a*b*", "abab", 2, 2},      // the first match wins: a, b, then the final stars
        {"*.frm", "form.frm", 8, 8},
        {"*.frm", "form.frmx", 0, 0},
        {"a*b*c*d", "aXbYcZd", 7, 7},
        {"a*b*c*d", "aXbYcZ", 0, 0},
        {"*a*", "bbb", 0, 0},
    };
    // TUMatchWildcards follows the case-sensitive count, reduced to 0 or 1: "ABC*" on "abcdef"
    // gives 0 there, although the case-insensitive count is 3.
    for (const auto &c : cases) {
        EXPECT_EQ(TUCSMatchWildcards(c.pattern, c.text), c.cs) << c.pattern << " on " << c.text;
        EXPECT_EQ(TUCIMatchWildcards(c.pattern, c.text), c.ci) << c.pattern << " on " << c.text;
        EXPECT_EQ(TUMatchWildcards(c.pattern, c.text), c.cs > 0 ? 1 : 0) << c.pattern << " on " << c.text;
    }
    // A null on either side is no match, even for "*", which does match an empty text.
    EXPECT_EQ(TUCSMatchWildcards(nullptr, "a"), 0);
    EXPECT_EQ(TUCSMatchWildcards("*", nullptr), 0);
}

// The table above has "**" on an empty text as 0. A run of stars therefore needs at least one
// character, which a single star does not.
TEST(TUString, RunsOfStarsMatchEveryNonEmptyText) {
    EXPECT_EQ(TUCSMatchWildcards("**", "abc"), 1);
    EXPECT_EQ(TUCSMatchWildcards("***", "x"), 1);
}

TEST(TUString, ManyStarsStayFast) {
    // A pattern that would take exponential time with naive back-tracking.
    std::string text(4000, 'a');
    // Thirty "*a" followed by "*b" can place each "a" almost anywhere in the 4000, yet the missing
    // "b" makes every placement fail. The answer 0 comes back quickly only if earlier stars are
    // not tried again.
    std::string pattern;
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "*b";
    EXPECT_EQ(TUCSMatchWildcards(pattern.c_str(), text.c_str()), 0);
}

// A null text compares as an empty one, so null and "" are equal and both sort before "x".
TEST(TUString, ComparisonsTolerateMissingTexts) {
    struct Case { const char *a, *b; int sign; } cases[] = {
        {nullptr, "", 0}, {"", nullptr, 0}, {nullptr, nullptr, 0}, {"", "x", -1},
        {nullptr, "x", -1}, {"x", "", 1}, {"x", nullptr, 1}, {"abc", "abd", -1}, {"b", "a", 1},
    };
    // Reduces a result to -1, 0 or 1, because only the sign of a comparison is expected here: 7
    // gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto &c : cases) {
        EXPECT_EQ(sign(TUStrcmp(c.a, c.b)), c.sign);
        EXPECT_EQ(sign(TUStricmp(c.a, c.b)), c.sign);
        EXPECT_EQ(sign(TUStrnicmp(c.a, c.b, 5)), c.sign);
    }
    EXPECT_NE(TUStrcmp("ABC", "abc"), 0);
    EXPECT_EQ(TUStricmp("ABC", "abc"), 0);
    // The limit decides the result: three characters are equal when case is ignored, and the
    // fourth brings in "x" against "y", which is less.
    EXPECT_EQ(TUStrnicmp("ABCx", "abcy", 3), 0);
    EXPECT_LT(TUStrnicmp("ABCx", "abcy", 4), 0);
    EXPECT_EQ(TUStrlen(nullptr), 0);
    EXPECT_EQ(TUStrlen("abc"), 3);
    EXPECT_EQ(TUStrstr(nullptr, "a"), nullptr);
    EXPECT_EQ(TUStrstr("a", nullptr), nullptr);
    const char *hay = "needle in hay";
    EXPECT_EQ(TUStrstr(hay, "in"), hay + 7);
}

TEST(TUString, Predicates) {
    // Numeric means an optional minus and then digits up to the end, so "-" alone fails. Null and
    // empty texts count as blank but not numeric, and the byte 0xA0 is not white space.
    struct Case { const char *text; int numeric, blank; } cases[] = {
        {"-12", 1, 0}, {"-", 0, 0}, {"", 0, 1}, {"1.5", 0, 0}, {"007", 1, 0},
        {" \t\r\n", 0, 1}, {nullptr, 0, 1}, {"12a", 0, 0}, {"\xa0", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TUStrNumeric(c.text), c.numeric) << (c.text ? c.text : "NULL");
        EXPECT_EQ(TUBlankStr(c.text), c.blank) << (c.text ? c.text : "NULL");
    }
    // Zero still takes one digit. 255 is FF in base 16 and takes two, while 256 is 100 and takes
    // three. Base 1 cannot write numbers and gives 0.
    EXPECT_EQ(TUNumDigits(0, 10), 1);
    EXPECT_EQ(TUNumDigits(9, 10), 1);
    EXPECT_EQ(TUNumDigits(10, 10), 2);
    EXPECT_EQ(TUNumDigits(255, 16), 2);
    EXPECT_EQ(TUNumDigits(256, 16), 3);
    EXPECT_EQ(TUNumDigits(0xFFFFFFFFu, 2), 32);
    EXPECT_EQ(TUNumDigits(5, 1), 0);
    EXPECT_EQ(TUStrFreq("a,b,,c", ','), 3);
    EXPECT_EQ(TUStrFreq(nullptr, ','), 0);
}

TEST(TUString, InPlaceEdits) {
    // These functions write into their argument, so the texts are arrays and not literals. Each
    // step works on what the step before left.
    char a[] = "MiXed 1";
    EXPECT_EQ(TUStrToLower(a), a);
    EXPECT_STREQ(a, "mixed 1");
    TUStrToUpper(a);
    EXPECT_STREQ(a, "MIXED 1");
    TUSpacesToUnderscores(a);
    EXPECT_STREQ(a, "MIXED_1");

    char lead[] = " \t x y ";
    TUKillLeadingWhitespace(lead);
    EXPECT_STREQ(lead, "x y ");
    TUKillTrailingWhitespace(lead);
    EXPECT_STREQ(lead, "x y");
    char spaces[] = " \t ";
    TUKillTrailingWhitespace(spaces);
    EXPECT_STREQ(spaces, "");

    // A backslash goes and the character after it stays as it is, even if that is another
    // backslash. Three backslashes and an "n" become one backslash from the first pair, then a
    // plain "n". A backslash at the end has nothing to protect and is dropped.
    struct Case { const char *in, *out; } escapes[] = {
        {"a\\\\b", "a\\b"}, {"a\\,b", "a,b"}, {"abc\\", "abc"}, {"\\\\\\n", "\\n"}, {"", ""},
    };
    for (const auto &c : escapes) {
        // The edit shortens the text inside the buffer without changing the string's own size, so
        // the comparison goes through c_str() and stops at the new terminator.
        std::string buf(c.in);
        TURemoveEscapes(buf.data());
        EXPECT_STREQ(buf.c_str(), c.out) << c.in;
    }

    char seps[] = ",,a,,b,";
    // The result points at the new terminator: "a,b" is three characters long, hence seps + 3.
    char *end = TURemoveExtraSeparators(seps, ',');
    EXPECT_STREQ(seps, "a,b");
    EXPECT_EQ(end, seps + 3);
    char onlySeps[] = ",,,";
    TURemoveExtraSeparators(onlySeps, ',');
    EXPECT_STREQ(onlySeps, "");
}

TEST(TUString, CuttingAtCharacters) {
    // Only the first separator is overwritten, so the rest keeps its own "=". Without a separator
    // the answer is null and the text stays whole.
    char tok[] = "key=value=more";
    char *rest = TUStrtok(tok, "=");
    EXPECT_STREQ(tok, "key");
    EXPECT_STREQ(rest, "value=more");
    char none[] = "plain";
    EXPECT_EQ(TUStrtok(none, "="), nullptr);
    EXPECT_STREQ(none, "plain");

    EXPECT_STREQ(TUStrSkip("  ,,x ", " ,"), "x ");
    EXPECT_STREQ(TUStrSkip("abc", nullptr), "abc");

    // The cut comes after the separator: ":" is at index 4, so the terminator goes to index 5 and
    // the "r" that stood there is handed out in saved.
    char trailer[] = "name:rest";
    char saved = 0;
    char *at = TUFindTrailer(trailer, ":", &saved);
    ASSERT_EQ(at, trailer + 5);
    EXPECT_EQ(saved, 'r');
    EXPECT_STREQ(trailer, "name:");
    *at = saved;  // the saved character puts the text back
    EXPECT_STREQ(trailer, "name:rest");
    EXPECT_EQ(TUFindTrailer(trailer, ";", &saved), nullptr);
}

// A backslash in the text is escaped only when the set names it. The way back through
// TURemoveEscapes works for the last case because its set does.
TEST(TUString, AddEscapes) {
    struct Case { const char *text, *set, *out; } cases[] = {
        {"a,b;c", ",;", "a\\,b\\;c"}, {"abc", "", "abc"}, {"", ",", ""}, {"abc", nullptr, "abc"},
        {"\\", "\\", "\\\\"},
    };
    for (const auto &c : cases) {
        char *out = TUAddEscapes(c.text, c.set);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.out);
        // Escaping and removing the escapes gives the text back.
        TURemoveEscapes(out);
        EXPECT_STREQ(out, c.text);
        cp_free(out);
    }
    EXPECT_EQ(TUAddEscapes(nullptr, ","), nullptr);
}

TEST(TUString, GrowingConcatenation) {
    // The call may allocate, so it takes the address of the pointer, and null is a valid start.
    // The last argument is one character put after the added text. 0 adds none, and a null text
    // adds that character alone.
    char *text = nullptr;
    EXPECT_EQ(TUStrcat(&text, "ab", 0), 1);
    EXPECT_STREQ(text, "ab");
    EXPECT_EQ(TUStrcat(&text, "cd", ','), 1);
    EXPECT_STREQ(text, "abcd,");
    EXPECT_EQ(TUStrcat(&text, nullptr, '!'), 1);
    EXPECT_STREQ(text, "abcd,!");
    cp_free(text);
}

TEST(TUString, MissingArgumentsReport107) {
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(TUStrcat(nullptr, "x", 0), 0);
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.type, TE_ERROR);
    EXPECT_EQ(r.location, 1816u);
    EXPECT_EQ(r.message, 107u);

    // The seed is taken again before each call under test. If the call made no record,
    // report_since then gives an empty report instead of the one left by the call before.
    seed = TEGetErrorSeed();
    TUStrToUpper(nullptr);
    r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1814u);
    EXPECT_EQ(r.message, 107u);

    char *words[] = {const_cast<char *>("x")};
    int32_t hit = 0;
    // One argument is wrong in each case. A start of 3 in a text of length 3 is already past the
    // last character, while -1 is the valid way to search from the beginning.
    struct Case { const char *text; int32_t length, start; char **words; int32_t count; } bad[] = {
        {nullptr, 5, -1, words, 1}, {"abc", 3, 3, words, 1}, {"abc", 3, -1, nullptr, 1}, {"abc", 3, -1, words, 0},
    };
    for (const auto &c : bad) {
        seed = TEGetErrorSeed();
        EXPECT_EQ(TUFindNextWord(c.text, c.length, c.start, c.words, c.count, &hit), -1);
        EXPECT_EQ(hit, -1);
        r = tutest::report_since(seed);
        EXPECT_EQ(r.location, 1840u);
        EXPECT_EQ(r.message, 107u);
    }

    // The quiet ones answer their failure value without a record.
    seed = TEGetErrorSeed();
    char **list = nullptr;
    EXPECT_EQ(TUBuildList(nullptr, ',', &list), -1);
    EXPECT_EQ(TUStrToLower(nullptr), nullptr);
    EXPECT_EQ(TUStrtok(nullptr, ","), nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed);
}

TEST(TUString, BuildList) {
    // Every separator ends a piece and empty pieces are kept, so n separators give n + 1 pieces:
    // ",," gives three, and an empty text gives one.
    struct Case { const char *text; Words pieces; } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {",,", {"", "", ""}},
        {"", {""}},
        {"4.1.5B1", {"4", "1", "5B1"}},
    };
    for (const auto &c : cases) {
        char **list = nullptr;
        // Only the version text starts with "4" and is split at periods; the others are split at
        // commas.
        int32_t count = TUBuildList(c.text, c.text[0] == '4' ? '.' : ',', &list);
        ASSERT_EQ(count, static_cast<int32_t>(c.pieces.size())) << c.text;
        EXPECT_EQ(take_list(&list, count), c.pieces);
    }
    char **list = nullptr;
    EXPECT_EQ(TUBuildList("a,b", 0, &list), -1);
    char *held[1] = {nullptr};
    char **holding = held;
    EXPECT_EQ(TUBuildList("a,b", ',', &holding), -1);  // the array must hold none
}

TEST(TUString, CommandLineArguments) {
    // White space separates arguments and runs of it count once. Quotes keep spaces inside an
    // argument and are dropped themselves, and an open quote runs to the end. A quoted nothing is
    // still an argument, whereas a blank text has none.
    struct Case { const char *text; Words args; } cases[] = {
        {"prog -x file", {"prog", "-x", "file"}},
        {"  prog   \"two words\"  last ", {"prog", "two words", "last"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"a \"\" b", {"a", "", "b"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto &c : cases) {
        char **list = nullptr;
        int32_t count = TUBuildArgsList(c.text, &list);
        ASSERT_EQ(count, static_cast<int32_t>(c.args.size())) << c.text;
        EXPECT_EQ(take_list(&list, count), c.args) << c.text;

        // TUBuildArgs works in the caller's text, so it gets a writable copy that must outlive the
        // vector. Only the pointer array is released afterwards, not the pieces.
        std::string buf(c.text);
        char **vector = nullptr;
        int32_t n = -5;
        // Success is 1 here and the count comes back through n, unlike TUBuildArgsList, which
        // returns the count itself. Starting n at -5 shows that a blank text really sets it to 0.
        ASSERT_EQ(TUBuildArgs(buf.data(), &n, &vector), 1);
        ASSERT_EQ(n, static_cast<int32_t>(c.args.size()));
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(vector[i], c.args[i]);
            // The pieces point into the caller's text.
            EXPECT_TRUE(vector[i] >= buf.data() && vector[i] <= buf.data() + buf.size());
        }
        cp_free(vector);
    }
    char **vector = nullptr;
    char text[] = "a b";
    EXPECT_EQ(TUBuildArgs(text, nullptr, &vector), -1);
    int32_t n = 0;
    EXPECT_EQ(TUBuildArgs(nullptr, &n, &vector), -1);
    EXPECT_EQ(TUBuildArgsList("a", nullptr), -1);
}

TEST(TUString, SearchWords) {
    // Words come out in lower case, without "and", "or", "not" and the two extra words. A phrase
    // becomes one entry that keeps its opening quote and ends in a star, the form TUFindNextWord
    // takes for phrases.
    struct Case { const char *search, *ex1, *ex2; Words words; } cases[] = {
        {"cats and dogs", nullptr, nullptr, {"cats", "dogs"}},
        {"Cats OR Dogs NOT birds", nullptr, nullptr, {"cats", "dogs", "birds"}},
        {"\"Big Cat\" small", nullptr, nullptr, {"\"big cat*", "small"}},
        {"\"open phrase", nullptr, nullptr, {"\"open phrase*"}},
        {"the cat, the hat", "the", "hat", {"cat"}},
        {"wild* ca?s it's x-ray", nullptr, nullptr, {"wild*", "ca?s", "it's", "x-ray"}},
        {"  ,;  ", nullptr, nullptr, {}},
    };
    for (const auto &c : cases) {
        char **list = nullptr;
        int32_t count = TUConvertSearchToList(c.search, &list, c.ex1, c.ex2);
        ASSERT_EQ(count, static_cast<int32_t>(c.words.size())) << c.search;
        EXPECT_EQ(take_list(&list, count), c.words) << c.search;
    }
}

TEST(TUString, FindNextWord) {
    // The result is the offset of the match, and hit gets the length matched in the text, not that
    // of the pattern: "cat*" on "cats" gives 4. Passing the last offset as start finds the next
    // match, and -1 includes offset 0.
    struct Case { const char *text; int32_t start; Words words; int32_t offset, hit; } cases[] = {
        {"The cat sat", -1, {"cat"}, 4, 3},
        {"The cat sat", 4, {"cat"}, -1, -1},            // the search starts after the offset
        {"Concatenate cat", -1, {"cat"}, 12, 3},        // a word, not a part of one
        {"The cats sat", -1, {"cat"}, -1, -1},
        {"The cats sat", -1, {"cat*"}, 4, 4},           // a trailing star takes the rest of the word
        {"cat's toy", -1, {"cat"}, 0, 3},               // punctuation inside a word ends a match
        {"A CAT", -1, {"cat"}, 2, 3},
        {"big dog, big cat here", -1, {"\"big cat*"}, 9, 7},  // a phrase runs across words
        {"x cot cut", -1, {"c?t"}, 2, 3},
        {"one two", -1, {"zzz", "two"}, 4, 3},
    };
    for (const auto &c : cases) {
        std::vector<char *> words;
        // The pointers borrow the strings held by the case, which outlive the call.
        for (const auto &w : c.words) words.push_back(const_cast<char *>(w.c_str()));
        int32_t hit = 0;
        int32_t at = TUFindNextWord(c.text, static_cast<int32_t>(std::strlen(c.text)), c.start, words.data(),
                                    static_cast<int32_t>(words.size()), &hit);
        EXPECT_EQ(at, c.offset) << c.text;
        EXPECT_EQ(hit, c.hit) << c.text;
    }
    // The length bounds the search.
    char *cat[] = {const_cast<char *>("cat")};
    int32_t hit = 0;
    // With a length of 3 only "dog" is searched, although the text goes on to a "cat" at offset 4.
    EXPECT_EQ(TUFindNextWord("dog cat", 3, -1, cat, 1, &hit), -1);
}
