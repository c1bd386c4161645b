// The lexer through whole statements: escapes inside and outside strings, joined
// strings, identifiers, and strings that are not valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "ufdl_fixture.h"

namespace {

using Lexer = UfdlTest;

TEST_F(Lexer, EscapesAndJoinedStrings) {
    struct Case {
        std::string text, tree;
    } cases[] = {
        {"x = \"a\\tb\";", "(= x (1 a\tb))"},
        {"x = \"q\\\"q\\\\\";", "(= x (1 q\"q\\))"},
        {"x = \"A\\x42\\103\";", "(= x (1 ABC))"},
        {"x = \"a\\qb\";", "(= x (1 a\\qb))"},     // an unknown escape keeps its backslash
        {"x = \"\\0z\\x4\";", "(= x (1 \\0z\\x4))"},  // so does an incomplete number
        {"x = \"50%\\%\";", "(= x (1 50%\\%))"},
        {"x = \"line1\\nline2\";", "(= x (1 line1\r\nline2))"},
        {"x = \"abc\"\n// between\n\"def\" /* and */ \"g\";", "(= x (1 abcdefg))"},
        {"x = \"abc\"\n;", "(= x (1 abc))"},
        // outside strings too: \x2B is a plain '+'
        {"x = a \\x2B b;", "(= x (28 (5 a) (5 b)))"},
        {"x = a$1_b;", "(= x (5 a$1_b))"},
        {"x = _a;", "error -3"},
        {std::string("x =\0\x01 a;", 9), "(= x (5 a))"},  // NUL and 1 count as blanks
        // bytes that are not UTF-8 are Latin-1; valid UTF-8 stays as it is
        {"x = \"caf\\xE9\";", "(= x (1 caf\xC3\xA9))"},
        {"x = \"caf\xE9 \xFF\";", "(= x (1 caf\xC3\xA9 \xC3\xBF))"},
        {"x = \"caf\xC3\xA9 \xE2\x82\xAC\";", "(= x (1 caf\xC3\xA9 \xE2\x82\xAC))"},
        {"x = \"\xC3\";", "(= x (1 \xC3\x83))"},
        {"x = \"\xED\xA0\x80\";", "(= x (1 \xC3\xAD\xC2\xA0\xC2\x80))"},  // no surrogates
    };
    for (const Case &c : cases) EXPECT_EQ(c.tree, statement(c.text)) << c.text;
}

TEST_F(Lexer, StringNotClosed) {
    EXPECT_EQ("error -3", statement("x = \"abc\n;"));
    EXPECT_TRUE(reported("File=Memory, Line=4\n     Error=Unexpected end of line.  Need close quote."))
        << all_reports();
    seen().clear();
    EXPECT_EQ("error -3", statement("x = \"abc"));
    EXPECT_TRUE(reported("Unexpected end of line.  Need close quote.")) << all_reports();
}

TEST_F(Lexer, LongTokens) {
    // a long string matches whatever its length ...
    std::string long_text(40000, 'a');
    EXPECT_EQ("(= x (1 " + long_text + "))", statement("x = \"" + long_text + "\";"));
    // ... but a failed match longer than the push-back store cannot be undone
    EXPECT_EQ("error -1", statement("x <\"" + long_text + "\" = a;"));
    EXPECT_TRUE(reported("Too many characters to unget")) << all_reports().substr(0, 2000);
    seen().clear();
    std::string fits(30000, 'a');  // a tag that is not one gives its characters back
    EXPECT_EQ("error -3", statement("x <\"" + fits + "\" = a;"));
    EXPECT_TRUE(reported("Unexpected token starting with '<'")) << all_reports().substr(0, 2000);
}

// Tokens read from a small buffer, so that every kind of token, escape, comment and line
// end meets the buffer's end at some offset, read as they do from one large buffer:
// the same tree, and a syntax error at the end on the same line.
TEST_F(Lexer, TokensAcrossBufferEnds) {
    const std::string ends[] = {"\r\n", "\r", "\n"};
    for (const std::string &end : ends) {
        const std::string body = "p = new page" + end + "{" + end + "  a<\"1\"> = \"a\\tb\" + w123 + \"s\"" + end +
                                 "  \"t\";" + end + "  b = c.d <= e[12] ? \\x41 : newer; // note" + end +
                                 "  f = new field { v = -x % (y); /* c */ }" + end + "}" + end;
        for (int pad = 0; pad < 120; ++pad) {
            const std::string text = "version = \"3.0.0\";" + end + std::string(size_t(440 + pad), ' ') + body;
            SCOPED_TRACE("pad " + std::to_string(pad) + " line end " + std::to_string(end.size()));
            ufdldump::Result small, large;
            ASSERT_EQ(0, ufdldump::parse(text, &small, 0, nullptr, 512));
            ASSERT_EQ(0, ufdldump::parse(text, &large, 0, nullptr, 32000));
            EXPECT_EQ(large.tree, small.tree);
            seen().clear();
            EXPECT_EQ(-3, ufdldump::parse(text + "@", &small, 0, nullptr, 512));
            EXPECT_TRUE(reported("File=Memory, Line=9\n     Error=Unexpected token starting with '@'")) << all_reports();
        }
    }
}

}  // namespace
