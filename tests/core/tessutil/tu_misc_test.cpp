// Version texts and numbers, format lengths, word wrap and file-name clean-up.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "tu_misc.h"
#include "tu_report_check.h"

namespace {

// Measures, then prints with the very same argument list: the count must leave it unused.
std::string count_then_print(int32_t *count, const char *format, ...) {
    va_list args;
    va_start(args, format);
    *count = TUCountVariableArgs(format, args);
    std::string out(*count > 0 ? static_cast<size_t>(*count) : 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::string wrapped(const char *text, int32_t width, int32_t *lines) {
    char *out = nullptr;
    EXPECT_EQ(TUWordWrap(text, width, "|", &out, lines, 0), 0) << text;
    std::string result = out ? out : "<none>";
    cp_free(out);
    return result;
}

// A text wrapped at a width with "|" as the break, and its number of lines.
struct WrapCase { const char *text; int32_t width; const char *out; int32_t lines; };

void expect_wraps(const std::vector<WrapCase> &cases) {
    for (const auto &c : cases) {
        int32_t lines = -7;
        EXPECT_EQ(wrapped(c.text, c.width, &lines), c.out) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
        // Counting alone gives the same number of lines.
        int32_t counted = -7;
        EXPECT_EQ(TUWordWrap(c.text, c.width, nullptr, nullptr, &counted, -1), 0);
        EXPECT_EQ(counted, c.lines) << c.text;
    }
}

}  // namespace

TEST(TUMisc, VersionTextToNumber) {
    struct Case { const char *text; uint32_t number; } cases[] = {
        {"4.1.5", 0x04015300u},
        {"4.1.10", 0x0401A300u},
        {"4.1.5B1.2", 0x04015212u},
        {"4.1.10B1.2", 0x0401A212u},  // a two-digit patch puts the letter third
        {"4.1.5A3", 0x04015130u},
        {"4.1.0D0.1", 0x04010001u},
        {"4.1.5D", 0x04015300u},      // two characters are all patch
        {"4", 0x04000300u},
        {"4.1.5.7.9", 0x04015307u},   // parts after the fourth are ignored
    };
    for (const auto &c : cases) {
        uint32_t number = 0;
        EXPECT_EQ(TUConvertVersionStringToNumber(c.text, &number), 0) << c.text;
        EXPECT_EQ(number, c.number) << c.text;
    }
}

TEST(TUMisc, VersionNumberToText) {
    struct Case { uint32_t number; const char *text; } cases[] = {
        {0x04015300u, "4.1.5"}, {0x04010210u, "4.1.0B1.0"}, {0x04015212u, "4.1.5B1.2"},
        {0x04015130u, "4.1.5A3.0"}, {0x04010001u, "4.1.0D0.1"}, {0x04015412u, "4.1.5U1.2"},
        {0xFFFFF300u, "255.255.15"},
    };
    for (const auto &c : cases) {
        char *text = nullptr;
        ASSERT_EQ(TUConvertVersionNumberToString(c.number, &text), 0);
        EXPECT_STREQ(text, c.text);
        // Every text made here reads back to its number, except the unknown kind.
        uint32_t back = 0;
        TUConvertVersionStringToNumber(text, &back);
        if (((c.number >> 8) & 0xF) <= 3) {
            EXPECT_EQ(back, c.number) << text;
        }
        cp_free(text);
    }
}

TEST(TUMisc, VersionArgumentsReport107) {
    char *text = nullptr;
    uint32_t number = 0;
    struct Call { int16_t status; uint32_t location; };
    int32_t seed = TEGetErrorSeed();
    Call calls[] = {
        {TUConvertVersionNumberToString(0, &text), 1880},
        {TUConvertVersionNumberToString(0x04015300u, nullptr), 1880},
        {TUConvertVersionStringToNumber(nullptr, &number), 1881},
        {TUConvertVersionStringToNumber("4.1.5", nullptr), 1881},
    };
    for (const auto &c : calls) EXPECT_EQ(c.status, -1);
    // Each call made its own record; the last one is readable.
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1881u);
    EXPECT_EQ(r.message, 107u);
    EXPECT_EQ(text, nullptr);
}

TEST(TUMisc, FormatLengthLeavesRoomForTheWholeOutput) {
    int32_t count = 0;
    EXPECT_EQ(count_then_print(&count, "%s", "abc"), "abc");
    EXPECT_EQ(count, 4);
    // Estimates from the format alone fall short on these.
    std::string big = count_then_print(&count, "%f", 1e300);
    EXPECT_EQ(static_cast<size_t>(count), big.size() + 1);
    EXPECT_GT(big.size(), 300u);
    std::string mixed = count_then_print(&count, "%p %lld %*d|%-8s|%%", static_cast<void *>(&count),
                                         static_cast<long long>(-1234567890123LL), 20, 7, "x");
    EXPECT_EQ(static_cast<size_t>(count), mixed.size() + 1);
    va_list none{};
    EXPECT_EQ(TUCountVariableArgs(nullptr, none), 0);
}

TEST(TUMisc, WordWrap) {
    expect_wraps({
        {"aaa bbb", 5, "aaa|bbb", 2},
        {"abcdefgh", 3, "abc|def|gh", 3},              // a word longer than the width is cut
        {"one two three four", 9, "one two|three|four", 3},
        {"aaaaa bbb", 5, "aaaaa|bbb", 2},               // the white space at the break goes
        {"ab\ncdef", 4, "ab|cde|f", 3},                 // after a line end the column starts at 1
        {"a\r\nb\rc", 5, "a|b|c", 3},
        {"aaa \nb", 3, "aaa|b", 2},                     // a line end at the break is that break
        {"short", 10, "short", 1},
        {"", 5, "", 1},
        {" abcdef", 3, " ab|cde|f", 3},                 // white space in the first column is no break
    });
}

// The width counts characters: a UTF-8 sequence takes one column and is never cut in
// two; a byte that starts no sequence is a character of its own.
TEST(TUMisc, WordWrapCountsCharactersNotBytes) {
    expect_wraps({
        {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9", 5, "\xC3\xA9\xC3\xA9\xC3\xA9|\xC3\xA9\xC3\xA9\xC3\xA9", 2},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9|\xC3\xA9\xC3\xA9", 2},  // cut hard between letters
        {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2, "\xE2\x82\xAC\xE2\x82\xAC|\xE2\x82\xAC", 2},
        {"\xF0\x9F\x99\x82\xF0\x9F\x99\x82 ab", 2, "\xF0\x9F\x99\x82\xF0\x9F\x99\x82|ab", 2},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 3, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 1},  // three characters fit three columns
        {"a\xE9" "b\xC3" "c", 2, "a\xE9|b\xC3|c", 3},  // bytes of no sequence: one column each
        {"\xE2\x82", 1, "\xE2|\x82", 2},
    });
}

TEST(TUMisc, WordWrapSizesAreNot16Bit) {
    std::string text(70000, 'a');
    int32_t lines = 0;
    std::string out = wrapped(text.c_str(), 40000, &lines);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(out.size(), 70001u);
    EXPECT_EQ(out[40000], '|');
    // Many short lines: more than 32767 of them.
    std::string many;
    for (int i = 0; i < 40000; ++i) many += "ab cd ";
    EXPECT_EQ(TUWordWrap(many.c_str(), 3, nullptr, nullptr, &lines, -1), 0);
    EXPECT_EQ(lines, 80000);
}

TEST(TUMisc, WordWrapRefusesBadArguments) {
    char *out = nullptr;
    int32_t lines = 0;
    struct Case { const char *text; int32_t width; const char *brk; char **out; int16_t mode; } cases[] = {
        {nullptr, 5, "|", &out, 0}, {"a", 0, "|", &out, 0}, {"a", 5, "|", &out, 1},
        {"a", 5, nullptr, &out, 0}, {"a", 5, "|", nullptr, 0},
    };
    for (const auto &c : cases) {
        int32_t seed = TEGetErrorSeed();
        EXPECT_EQ(TUWordWrap(c.text, c.width, c.brk, c.out, &lines, c.mode), -1);
        tutest::Report r = tutest::report_since(seed);
        EXPECT_EQ(r.location, 1882u);
        EXPECT_EQ(r.message, 107u);
    }
    EXPECT_EQ(out, nullptr);
}

TEST(TUMisc, FixFileName) {
    char buf[] = "my form\\v1 final.frm";
    char *text = buf;
    EXPECT_EQ(TUFixFileName(theGlobalSystem, &text), 0);
    EXPECT_STREQ(buf, "my_form_v1_final.frm");
    int32_t seed = TEGetErrorSeed();
    char *none = nullptr;
    EXPECT_EQ(TUFixFileName(theGlobalSystem, &none), -1);
    EXPECT_EQ(TUFixFileName(theGlobalSystem, nullptr), -1);
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1858u);
    EXPECT_EQ(r.message, 107u);
}
