// Tokens taken straight from the read buffer: texts of every short length come out
// whole, and runs of blanks of any length and mix end where they should, on the
// right line, also where they reach the buffer's end.
#include <gtest/gtest.h>

#include <string>

#include "ufdl_fixture.h"

namespace {

using LexerBuffer = UfdlTest;

TEST_F(LexerBuffer, TextsOfEveryShortLength) {
    const std::string letters = "bcdefghijklmnopqrstuvwxyz0123456789_$BCDEFGHIJKLMNOP";
    for (size_t length = 1; length <= 40; ++length) {
        const std::string name = "a" + letters.substr(0, length - 1);
        EXPECT_EQ("(= x (5 " + name + "))", statement("x = " + name + ";")) << length;
        const std::string text = letters.substr(0, length);
        EXPECT_EQ("(= x (1 " + text + "))", statement("x = \"" + text + "\";")) << length;
        // a byte above 127 anywhere in the text is read as Latin-1
        const std::string high = text.substr(0, length - 1) + "\xE9";
        EXPECT_EQ("(= x (1 " + text.substr(0, length - 1) + "\xC3\xA9))", statement("x = \"" + high + "\";"))
            << length;
    }
}

TEST_F(LexerBuffer, BlankRunsOfAnyLengthAndMix) {
    const std::string kinds[] = {" ", "\t", std::string(1, '\0'), "\v\f", " \x01 "};
    for (const std::string &kind : kinds) {
        for (int count = 0; count <= 19; ++count) {
            std::string run;
            for (int i = 0; i < count; ++i) run += i % 3 == 2 ? std::string(" ") : kind;
            // the run sits before a token, after a line end, and before the line end
            const std::string text = "version = \"3.0.0\";\r\n" + run + "p = new page" + run + "\r\n" + run +
                                     "{ f = new field {" + run + "v =" + run + "\"s\"" + run + "; } }" + run +
                                     "\r\n" + run + "@";
            SCOPED_TRACE("count " + std::to_string(count) + " kind " + std::to_string(int(kind[0])));
            for (int32_t size : {512, 32000}) {
                seen().clear();
                ufdldump::Result result;
                EXPECT_EQ(-3, ufdldump::parse(text, &result, 0, nullptr, size));
                EXPECT_TRUE(reported("File=Memory, Line=4\n     Error=Unexpected token starting with '@'"))
                    << all_reports();
            }
        }
    }
}

// Spaces that run up to the end of a small buffer, then a token or a line end on the
// far side of it.
TEST_F(LexerBuffer, SpacesUpToTheBufferEnd) {
    for (const std::string &after : {std::string("x"), std::string("\r\n x"), std::string("\n\tx")}) {
        for (int pad = 490; pad < 530; ++pad) {
            const std::string text = "v = a;" + std::string(size_t(pad), ' ') + after + " = \"b\";";
            SCOPED_TRACE("pad " + std::to_string(pad));
            ufdldump::Result small, large;
            const std::string head = "version = \"3.0.0\";\np = new page {\n f = new field {\n";
            ASSERT_EQ(0, ufdldump::parse(head + text + "\n }\n}\n", &small, 0, nullptr, 512));
            ASSERT_EQ(0, ufdldump::parse(head + text + "\n }\n}\n", &large, 0, nullptr, 32000));
            EXPECT_EQ(large.tree, small.tree);
            EXPECT_NE(std::string::npos, small.tree.find("(= x (1 b))")) << small.tree;
        }
    }
}

}  // namespace
