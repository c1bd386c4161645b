// URL coding of submitted texts, both ways.
#include <gtest/gtest.h>

#include <string>

#include "cp_mem.h"
#include "tu_report_check.h"
#include "tu_url.h"

namespace {

std::string take(char *text) {
    std::string out = text ? text : "<none>";
    cp_free(text);
    return out;
}

}  // namespace

TEST(TUURL, Encode) {
    struct Case { const char *text, *encoded; } cases[] = {
        {"a b&c", "a+b%26c"},
        {"$-_.!*'(),", "$-_.!*'(),"},
        {"AZaz09", "AZaz09"},
        {"100%/~\n", "100%25%2F%7E%0A"},
        {"\xe9\xff", "%E9%FF"},
        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(take(TUURLEncode(c.text)), c.encoded) << c.text;
        // Every encoded text decodes back.
        char *enc = TUURLEncode(c.text);
        EXPECT_EQ(take(TUURLDecode(enc)), c.text);
        cp_free(enc);
    }
}

TEST(TUURL, Decode) {
    struct Case { const char *encoded, *text; } cases[] = {
        {"%41%4a%4A+", "AJJ "},          // escapes in either case
        {"a%2fb%2Fc", "a/b/c"},
        {"a+b%26c", "a b&c"},
        {"50%", "50"},                   // a '%' at the end goes
        {"x%4", "x"},                    // so does an escape cut short
        {"%zzab", "zab"},                // a bad first digit goes with the '%'
        {"%4zab", "ab"},                 // a bad second digit goes with both
        {"a%00b", "ab"},                 // a zero byte would cut the text short
        {"%E9", "\xe9"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(take(TUURLDecode(c.encoded)), c.text) << c.encoded;
}

TEST(TUURL, MissingTextReports107) {
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(TUURLEncode(nullptr), nullptr);
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1939u);
    EXPECT_EQ(r.message, 107u);
    seed = TEGetErrorSeed();
    EXPECT_EQ(TUURLDecode(nullptr), nullptr);
    r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1940u);
    EXPECT_EQ(r.message, 107u);
}
