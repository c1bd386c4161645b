// Tags ("<" quoted string ">") however they are spelled: taken straight from the read
// buffer where they stand whole in it, and through the general path where blanks,
// continued strings, escapes or the buffer's end are in the way; both read alike, and
// a tag that is not closed leaves its "<" to the comparison it may be.
#include <gtest/gtest.h>

#include <string>

#include "ufdl_fixture.h"

namespace {

class Lex3Tags : public UfdlTest {
  protected:
    // Every report of the test so far without the time it was made at.
    static std::string untimed_reports() {
        std::string text;
        for (const std::string &line : seen()) {
            const size_t at = line.find(" : ");
            text += (at == std::string::npos ? line : line.substr(at)) + "\n";
        }
        return text;
    }
};

struct Lex3TagCase {
    const char *statement, *tree;
};

const Lex3TagCase kLex3TagCases[] = {
    {"v<\"8\"> = a;", "(= v <8> (5 a))"},
    {"v <\"8\">= a;", "(= v <8> (5 a))"},
    {"v < \"8\" > = a;", "(= v <8> (5 a))"},
    {"v <\"8\" > = a;", "(= v <8> (5 a))"},
    {"v < \"8\"> = a;", "(= v <8> (5 a))"},
    {"v <\t\"8\"\t> = a;", "(= v <8> (5 a))"},
    {"v <\"\"> = a;", "(= v <> (5 a))"},
    {"v <\"a>b\"> = a;", "(= v <a>b> (5 a))"},
    {"v <\"a\" \"b\"> = a;", "(= v <ab> (5 a))"},
    {"v <\"a\"\r\n \"b\"> = a;", "(= v <ab> (5 a))"},
    {"v <\"a\\\"b\"> = a;", "(= v <a\"b> (5 a))"},
    {"v <\"a\\tb\"> = a;", "(= v <a\tb> (5 a))"},
    {"v <\"\xE9\"> = a;", "(= v <\xC3\xA9> (5 a))"},
    {"v <\"\xC3\xA9\"> = a;", "(= v <\xC3\xA9> (5 a))"},
    {"v = [<\"t\"> = \"1\", <\"u\">=\"2\"];", "(= v (= <t> (1 1)) (= <u> (1 2)))"},
    {"v = f(k<\"t\">=\"1\");", "(= v (64 f _ (65 (= k <t> (1 1)))))"},
    {"v = a <\"1\" ? \"x\" : \"y\";", "(= v (13 (22 (5 a) (1 1)) (14 (1 x) (1 y))))"},
    {"v = a<\"1\"?\"x\":\"y\";", "(= v (13 (22 (5 a) (1 1)) (14 (1 x) (1 y))))"},
    {"v <\"8\"> a;", "error -3"},
    {"v <\"8\" = a;", "error -3"},
    {"v <\"8> = a;", "error -3"},
};

TEST_F(Lex3Tags, EverySpellingReadsAsItAlwaysHas) {
    for (const Lex3TagCase &c : kLex3TagCases) EXPECT_EQ(c.tree, statement(c.statement)) << c.statement;
}

// Each spelling with the tag at every place across the end of a small buffer: the
// same tree (or the same error at the same line) as read from one large buffer.
TEST_F(Lex3Tags, AcrossTheBufferEnd) {
    const std::string head = "version = \"3.0.0\";\np = new page {\n f = new field {\n";
    for (const Lex3TagCase &c : kLex3TagCases) {
        for (int pad = 480; pad < 520; ++pad) {
            const std::string text = head + std::string(size_t(pad), ' ') + c.statement + "\n }\n}\n";
            SCOPED_TRACE(std::string(c.statement) + " pad " + std::to_string(pad));
            seen().clear();
            ufdldump::Result small, large;
            const int16_t smallStatus = ufdldump::parse(text, &small, 0, nullptr, 512);
            const std::string smallReports = untimed_reports();
            seen().clear();
            const int16_t largeStatus = ufdldump::parse(text, &large, 0, nullptr, 32000);
            EXPECT_EQ(largeStatus, smallStatus);
            EXPECT_EQ(large.tree, small.tree);
            EXPECT_EQ(untimed_reports(), smallReports);
            if (largeStatus != 0) {
                EXPECT_NE(std::string::npos, smallReports.find("Error=Unexpected token")) << smallReports;
            }
        }
    }
}

}  // namespace
