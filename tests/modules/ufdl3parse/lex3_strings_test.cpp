// Quoted strings and tags taken straight from the read buffer, and through the general
// path where an escape or a line end stands in them: every length, a byte above 127 or
// an escape at every place, and the string's end at every place around the end of a
// small buffer.
#include <gtest/gtest.h>

#include <string>

#include "ufdl_fixture.h"

namespace {

using Lex3Strings = UfdlTest;

TEST_F(Lex3Strings, EveryLengthWithAHighByteOrAnEscapeAnywhere) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (size_t length = 0; length <= 26; ++length) {
        const std::string text = letters.substr(0, length);
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(text.empty() ? "(= x (1))" : "(= x (1 " + text + "))", statement("x = \"" + text + "\";"));
        EXPECT_EQ("(= x <" + text + "> (1 y))", statement("x <\"" + text + "\"> = \"y\";"));
        for (size_t at = 0; at < length; ++at) {
            // a byte above 127 is read as Latin-1 (and a valid UTF-8 pair as itself)
            std::string high = text, utf8 = text;
            high[at] = '\xE9';
            utf8.replace(at, 1, "\xC3\xA9");
            EXPECT_EQ("(= x (1 " + utf8 + "))", statement("x = \"" + high + "\";")) << at;
            EXPECT_EQ("(= x <" + utf8 + "> (1 y))", statement("x <\"" + high + "\"> = \"y\";")) << at;
            EXPECT_EQ("(= x (1 " + utf8 + "))", statement("x = \"" + utf8 + "\";")) << at;
            // an escaped quote, and a line end (the string is not closed on its line)
            std::string quoted = text, escaped = text, broken = text;
            quoted[at] = '"';
            escaped.replace(at, 1, "\\\"");
            broken[at] = '\n';
            EXPECT_EQ("(= x (1 " + quoted + "))", statement("x = \"" + escaped + "\";")) << at;
            EXPECT_EQ("(= x <" + quoted + "> (1 y))", statement("x <\"" + escaped + "\"> = \"y\";")) << at;
            EXPECT_EQ("error -3", statement("x = \"" + broken + "\";")) << at;
        }
    }
}

// A string and a tag with a byte above 127, ending at every place around the end of a
// small buffer: the same tree as read from one large buffer.
TEST_F(Lex3Strings, EndingAroundTheBufferEnd) {
    const std::string head = "version = \"3.0.0\";\np = new page {\n f = new field {\n";
    for (int pad = 470; pad < 520; ++pad) {
        const std::string text = head + std::string(size_t(pad), ' ') + "v = \"abc\xE9 defghijklmn\";" +
                                 " w <\"abc\xE9 defghijklmn\"> = \"x\";\n }\n}\n";
        SCOPED_TRACE("pad " + std::to_string(pad));
        ufdldump::Result small, large;
        ASSERT_EQ(0, ufdldump::parse(text, &small, 0, nullptr, 512));
        ASSERT_EQ(0, ufdldump::parse(text, &large, 0, nullptr, 32000));
        EXPECT_EQ(large.tree, small.tree);
        EXPECT_NE(std::string::npos, small.tree.find("(= v (1 abc\xC3\xA9 defghijklmn))")) << small.tree;
        EXPECT_NE(std::string::npos, small.tree.find("(= w <abc\xC3\xA9 defghijklmn> (1 x))")) << small.tree;
    }
}

}  // namespace
