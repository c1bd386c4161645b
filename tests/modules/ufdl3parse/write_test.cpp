// The UFDL writer: the exact text of a small form, where literals and encoded data
// break, what a broken tree or a failing pool gives, and read -> write -> read round
// trips over our own forms in tests/data/ufdl, which keep the tree (Unicode text,
// computes, arrays and comments included) and write the same text again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/pws_test_records.h"
#include "ufdl_form_fixture.h"
#include "ufdl_fixture.h"

namespace {

using ufdltest::ParserTest;

// The lines of text split at CR LF (a lone LF or CR left in a line shows as a fault).
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) out.push_back(text.substr(at, end - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

std::string file_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Writer : public ParserTest {
  protected:
    // read -> write: the text, or "error".
    static std::string rewrite(const std::string &text, uint32_t flags = 1) {
        PWSObject *form = read(text, flags);
        if (!form) return "error";
        int16_t s = 0;
        std::string out = write(form, &s);
        FNDestroy(form);
        return s == 0 ? out : "error";
    }
    static std::string form_with(const std::string &version, const std::string &item) {
        return "version = \"" + version + "\";\npage1 = new page {\n" + item + "\n}\n";
    }
};

TEST_F(Writer, TheSmallFormByteForByte) {
    const std::string text = "version = \"4.0.0\";\r\n"
                             "page1 = new page\r\n"
                             "{\r\n"
                             "     title = \"Hello\";\r\n"
                             "     f1 = new field\r\n"
                             "     {\r\n"
                             "          value<\"4\"> = a + b;\r\n"
                             "     }\r\n"
                             "}\r\n";
    EXPECT_EQ(text, rewrite(text));
    // before 3.4.0 the cached value is not written
    std::string older = text;
    older.replace(older.find("4.0.0"), 5, "3.0.0");
    std::string expected = older;
    expected.replace(expected.find("value<\"4\">"), 10, "value");
    EXPECT_EQ(expected, rewrite(older));
    EXPECT_EQ(expected, rewrite(expected));
}

TEST_F(Writer, LiteralsBreakWhereTheyMust) {
    // a 17-character name and 100 characters without blanks: 53 on the first line, 47 on the next
    const std::string value(100, 'v');
    std::vector<std::string> out =
        lines(rewrite("version = \"3.0.0\"; seventeen_chars_n = \"" + value + "\"; p = new page { }"));
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ("seventeen_chars_n = \"" + value.substr(0, 53) + "\"", out[1]);
    EXPECT_EQ("     \"" + value.substr(53) + "\";", out[2]);
    // a blank within reach ends a piece; an escape is never cut
    out = lines(rewrite(form_with("3.0.0", "f = new field { value = \"" + std::string(50, 'a') + " " +
                                               std::string(40, 'b') + "\"; }")));
    EXPECT_EQ("          value = \"" + std::string(50, 'a') + " \"", out[5]);
    EXPECT_EQ("               \"" + std::string(40, 'b') + "\";", out[6]);
    // 55 columns are left after "value = ": the escape that would straddle them starts the next piece
    out = lines(rewrite(form_with("3.0.0", "f = new field { value = \"" + std::string(54, 'a') + "\\xE9\\xE9z" +
                                               std::string(30, 'b') + "\"; }")));
    EXPECT_EQ("          value = \"" + std::string(54, 'a') + "\"", out[5]);
    EXPECT_EQ("               \"\\xC3\\xA9\\xC3\\xA9z" + std::string(30, 'b') + "\";", out[6]);  // read as UTF-8
    // a later array element is laid out from the column after ", " plus one: 48 characters
    // that would just fit at column 26 are broken as if they started at 27
    out = lines(rewrite(form_with("3.0.0", "f = new field { choices = [\"x\", \"" + std::string(48, 'c') + "\"]; }")));
    EXPECT_EQ("          choices = [\"x\", \"" + std::string(46, 'c') + "\"", out[5]);
    EXPECT_EQ("               \"cc\"];", out[6]);
    // empty values, tabs and quotes
    EXPECT_NE(std::string::npos, rewrite(form_with("3.0.0", "f = new field { value = \"\"; }")).find("value = \"\";\r\n"));
    EXPECT_NE(std::string::npos,
              rewrite(form_with("3.0.0", "f = new field { value = \"a\\tb\\\"c\"; }")).find("value = \"a\\tb\\\"c\";"));
}

TEST_F(Writer, BytesAboveAsciiAreEscapedAndReadBackAsTheSameCharacters) {
    PWSObject *form = read(form_with("4.0.0", "f = new field { value = \"x\"; }"));
    ASSERT_NE(nullptr, form);
    PWSObject *value = find(form, "value");
    // UTF-8 of several lengths, long enough to be broken between two of its bytes
    std::string text;
    for (int i = 0; i < 12; ++i) text += "é€東😀 ";
    FNSetValue(value, fltest::dup(text.c_str()), FN_ENCODING_PLAIN);
    std::string written = write(form);
    for (unsigned char c : written) ASSERT_LT(c, 0x80) << written;
    EXPECT_NE(std::string::npos, written.find("\\xC3\\xA9\\xE2\\x82\\xAC")) << written;
    PWSObject *again = read(written);
    EXPECT_EQ(text, FNGetValue(find(again, "value"), FN_ENCODING_PLAIN));
    FNDestroy(again);
    FNDestroy(form);
}

TEST_F(Writer, AnEscapeIsNeverCutWhereLessThanItsLengthIsLeftOnTheLine) {
    // A later array element starts wherever the earlier one ended: every column up to the
    // line's end, so the room left for the first piece of "é..." runs down to a byte or two.
    for (size_t n = 30; n <= 60; ++n) {
        PWSObject *form = read(form_with("4.0.0", "f = new field { choices = [\"x\", \"y\"]; }"));
        ASSERT_NE(nullptr, form);
        PWSObject *second = FNGetNext(FNGetChildren(find(form, "choices")));
        ASSERT_NE(nullptr, second);
        FNSetValue(FNGetChildren(find(form, "choices")), fltest::dup(std::string(n, 'a').c_str()), FN_ENCODING_PLAIN);
        const std::string text = "\u00e9\u00e9\u00e9\u00e9 tail";
        FNSetValue(second, fltest::dup(text.c_str()), FN_ENCODING_PLAIN);
        int16_t s = 0;
        std::string written = write(form, &s);
        ASSERT_EQ(0, s);
        PWSObject *again = read(written);
        ASSERT_NE(nullptr, again) << written;
        PWSObject *back = FNGetNext(FNGetChildren(find(again, "choices")));
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(text, FNGetValue(back, FN_ENCODING_PLAIN)) << written;
        FNDestroy(again);
        FNDestroy(form);
    }
}

TEST_F(Writer, ItemsWithoutNamesAndOmittedNodes) {
    PWSObject *form = read(form_with("4.0.0", "itemtag_1 = new field { } g = new field { value = \"1\"; size = [\"1\", \"2\"]; }"
                                              " h = new field { }") + "page2 = new page { x = new label { } }\n" +
                           "page3 = new page { label = \"Left out\"; y = new label { } }\n");
    ASSERT_NE(nullptr, form);
    PWSObject *g = find(form, "g");
    FNSetName(g, nullptr);
    FNSetFlags(find(g, "size"), FN_FLAG_OMITTED);
    FNSetFlags(find(form, "page2"), FN_FLAG_OMITTED);
    FNSetFlags(FNGetChildren(find(form, "page3")), FN_FLAG_OMITTED);  // the page's global item, with its label
    std::string written = write(form);
    EXPECT_NE(std::string::npos, written.find("     itemtag_2 = new field\r\n     {\r\n          value = \"1\";\r\n     }"))
        << written;
    EXPECT_STREQ("itemtag_2", FNGetName(g));  // the tree keeps the name it was given
    EXPECT_EQ(std::string::npos, written.find("size")) << written;
    EXPECT_EQ(std::string::npos, written.find("page2")) << written;
    EXPECT_EQ(std::string::npos, written.find("Left out")) << written;
    EXPECT_NE(std::string::npos, written.find("y = new label")) << written;
    FNDestroy(form);
}

TEST_F(Writer, BrokenTreesAreRefused) {
    struct Case {
        const char *node, *name;
        uint32_t message;
    } cases[] = {
        {"f", "f-1", 12305}, {"f", "1f", 12305}, {"value", "va lue", 12305}, {"page1", "", 12305},
        {"global", "notglobal", 12303},
    };
    for (const Case &c : cases) {
        PWSObject *form = read(form_with("4.0.0", "f = new field { value = \"1\"; }"));
        ASSERT_NE(nullptr, form);
        FNSetName(find(form, c.node), fltest::dup(c.name));
        int16_t s = 0;
        write(form, &s);
        EXPECT_EQ(-1, s) << c.name;
        bool seen = false;
        for (int32_t type : {TE_ERROR}) seen = pwstest::last_record(type).message == c.message;
        EXPECT_TRUE(seen) << c.name << " " << pwstest::last_record(TE_ERROR).message;
        FNDestroy(form);
    }
    // a pool that takes nothing (a file opened for reading): 12301, and -1
    PWSObject *form = read(form_with("4.0.0", "f = new field { }"));
    const std::string path = (root() / "read-only.frm").string();
    std::ofstream(path) << "x";
    PWSObject *pool = DPOpenFile(path.c_str(), "rb");
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(-1, ParserWriteData(parser(), form, pool, 0, nullptr));
    EXPECT_EQ(12301u, pwstest::last_record(TE_ERROR).message);
    DPClose(&pool);
    EXPECT_EQ(-1, ParserWriteData(parser(), nullptr, nullptr, 0, nullptr));
    FNDestroy(form);
}

TEST_F(Writer, CommentsKeepTheirPlacesAndCannotEndEarly) {
    const std::string text = "// first\r\nversion = \"4.0.0\";\r\npage1 = new page\r\n{\r\n"
                             "     f = new field\r\n     {\r\n          value = \"1\"; /* one /* nested */ */\r\n"
                             "     }\r\n}\r\n";
    std::string written = rewrite(text);
    EXPECT_NE(std::string::npos, written.find("value = \"1\";           /* one /* nested */ */\r\n")) << written;
    EXPECT_EQ(written, rewrite(written));
    // comments from elsewhere: an XML comment holding the end of a UFDL comment
    PWSObject *form = read(text);
    FNAddComment(find(form, "f"), fltest::dup("<!-- a */ b /* c -->"), FN_COMMENT_AFTER);
    FNAddComment(find(form, "f"), fltest::dup("// two\nlines"), FN_COMMENT_AFTER);
    FNAddComment(find(form, "f"), fltest::dup("plain */ text/"), FN_COMMENT_AFTER);
    written = write(form);
    EXPECT_NE(std::string::npos, written.find("     }\r\n\r\n     /* a * / b / * c */\r\n     /* two\r\nlines*/\r\n"
                                              "     /*plain * / text/ */\r\n\r\n"))
        << written;
    PWSObject *again = read(written);
    ASSERT_NE(nullptr, again) << written;
    EXPECT_STREQ("/* a * / b / * c */", FNGetComment(find(again, "f"), 1, FN_COMMENT_AFTER));
    FNDestroy(again);
    FNDestroy(form);
}

TEST_F(Writer, MimedataComesFromItsValueFileInLinesOf75) {
    // 30000 bytes encode to 40000 characters, written from the value file
    std::string bytes(30000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + i / 251);
    PWSObject *form = read(form_with("4.0.0", "d = new data { mimedata = \"\"; }"));
    ASSERT_NE(nullptr, form);
    PWSObject *mime = find(form, "mimedata");
    EXPECT_NE(std::string::npos, write(form).find("mimedata = \"\";"));  // empty: an empty literal
    char *copy = static_cast<char *>(cp_malloc(bytes.size() + 1));
    std::memcpy(copy, bytes.data(), bytes.size());
    FNSetBinValue(mime, copy, FN_ENCODING_PLAIN, int32_t(bytes.size()));
    std::string written = write(form);
    std::vector<std::string> out = lines(written);
    size_t first = 0;
    while (first < out.size() && out[first].find("mimedata") == std::string::npos) ++first;
    ASSERT_LT(first, out.size());
    size_t last = first;
    while (last < out.size() && out[last].find(";") == std::string::npos) ++last;
    ASSERT_LT(last, out.size());
    EXPECT_GT(last - first, 500u);
    for (size_t i = first; i < last; ++i) {
        EXPECT_EQ(76u, out[i].size()) << i << ": " << out[i];  // 75 columns and the closing quote
        EXPECT_EQ('"', out[i].back());
    }
    EXPECT_EQ(" \";", out[last].substr(out[last].size() - 3));
    PWSObject *again = read(written);
    int32_t size = 0;
    const char *decoded = FNGetBinValue(find(again, "mimedata"), FN_ENCODING_PLAIN, &size);
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(bytes, std::string(decoded, size_t(size)));
    FNDestroy(again);
    FNDestroy(form);
}

TEST_F(Writer, LargeValuesComeFromTheirFilesWithLineEndsWhole) {
    // above 30000 bytes, in pieces of 15000: a CR LF cut between two pieces stays one line end
    std::string value(40000, 'x');
    value[14999] = '\r';
    value[15000] = '\n';
    value[20000] = '\t';
    value[35000] = char(0xE9);
    PWSObject *form = read(form_with("4.0.0", "f = new field { value = \"\"; }"));
    ASSERT_NE(nullptr, form);
    FNSetValue(find(form, "value"), fltest::dup(value.c_str()), FN_ENCODING_PLAIN);
    std::string written = write(form);
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (size_t at = 0; (at = written.find("\\n", at)) != std::string::npos; ++at) ++n;
        return n;
    }());
    PWSObject *again = read(written);
    ASSERT_NE(nullptr, again);
    std::string expected = value;
    expected.replace(expected.find(char(0xE9)), 1, "é");  // a Latin-1 byte reads as its character
    const std::string got = FNGetValue(find(again, "value"), FN_ENCODING_PLAIN);
    size_t differ = 0;
    while (differ < got.size() && differ < expected.size() && got[differ] == expected[differ]) ++differ;
    EXPECT_EQ(expected.size(), differ) << "sizes " << expected.size() << " and " << got.size() << ", near "
                                       << testing::PrintToString(got.substr(differ > 8 ? differ - 8 : 0, 20));
    FNDestroy(again);
    FNDestroy(form);
}

TEST_F(Writer, OneOptionWithTheTargetsPlace) {
    PWSObject *form = read(form_with("4.0.0", "f = new field { size = [\"10\", b = \"20\", <\"3\"> = x + y]; }"));
    ASSERT_NE(nullptr, form);
    PWSObject *size = find(form, "size");
    PWSObject *second = FNGetNext(FNGetChildren(size));
    void *out = nullptr;
    PWSObject *pool = DPOpenMem(&out, 0, "wb");
    uintptr_t start = 99, end = 99;
    ASSERT_EQ(0, ParserWriteOption(parser(), size, pool, 17, 10, reinterpret_cast<uintptr_t>(second), &start, &end));
    int32_t n = DPTell(pool);
    DPClose(&pool);
    std::string text(static_cast<char *>(out), size_t(n));
    cp_free(out);
    EXPECT_EQ("[\"10\", b=\"20\", <\"3\">=x + y]", text);
    EXPECT_EQ("\"20\"", text.substr(start, end - start));
    start = end = 99;
    out = nullptr;
    pool = DPOpenMem(&out, 0, "wb");
    ASSERT_EQ(0, ParserWriteOption(parser(), size, pool, 0, 0, 0, &start, &end));
    EXPECT_EQ(0u, start + end);  // no target: both cleared
    DPClose(&pool);
    cp_free(out);
    EXPECT_EQ(-1, ParserWriteOption(parser(), nullptr, nullptr, 0, 0, 0, &start, &end));
    FNDestroy(form);
}

// Our own forms: read -> write -> read gives the same tree, and writing it again the same text.
TEST_F(Writer, OurFormsRoundTrip) {
    int forms = 0;
    for (const auto &entry : std::filesystem::directory_iterator(std::string(PWS_TEST_DATA) + "/ufdl")) {
        if (entry.path().extension() != ".frm") continue;
        ++forms;
        SCOPED_TRACE(entry.path().filename().string());
        ReportLines reports;
        PWSObject *first = read(file_text(entry.path()));
        ASSERT_NE(nullptr, first) << ReportLines::all();
        std::string written = write(first);
        PWSObject *second = read(written);
        ASSERT_NE(nullptr, second) << written;
        EXPECT_EQ(print(first), print(second)) << written;
        EXPECT_EQ(written, write(second));
        FNDestroy(first);
        FNDestroy(second);
    }
    EXPECT_GE(forms, 3);
}

}  // namespace
