// File classification, the gopher table, suffix lists and the type mappings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "tess_err.h"
#include "tessmime.h"

namespace {

// A private folder of fixture files, removed at the end.
class Fixture {
public:
    std::string file(const std::string &name, const std::string &content) const {
        // Binary mode keeps the bytes as given. The stream closes when the function returns, so
        // the content is on disk before the caller uses the path.
        std::ofstream out(dir_.path() + "/" + name, std::ios::binary);
        out << content;
        return dir_.path() + "/" + name;
    }
    std::string folder(const std::string &name) const {
        mkdir((dir_.path() + "/" + name).c_str(), 0700);
        return dir_.path() + "/" + name;
    }
    // Nothing is created here, which is how the tests get the name of a missing file.
    std::string path(const std::string &name) const { return dir_.path() + "/" + name; }

private:
    pwstest::TempDir dir_{"pwsmime"};
};

// A user suffix list that frees itself.
struct UserList {
    // A null pointer with a count of 0 is the empty list. Adding and deleting take both addresses,
    // because the rows may move when the count changes.
    TUMIMESuffixEntry *rows = nullptr;
    int16_t count = 0;
    ~UserList() { TUMIMEDestroySuffixList(&rows, &count); }
    int16_t add(const char *line) { return TUMIMEAddSuffix(line, &rows, &count); }
};

uint32_t last_message() {
    uint32_t message = 0;
    TERetrieveError(0, nullptr, nullptr, nullptr, nullptr, &message, nullptr);
    return message;
}

}  // namespace

TEST(MimeClassify, FixtureFolder) {
    Fixture fx;
    UserList none;
    UserList users;
    ASSERT_EQ(users.add("TXT\ttext/x-user"), 0);
    // The folder must exist before file() can write "dir.d/inner" into it.
    fx.folder("dir.d");
    const std::string inner = fx.file("dir.d/inner", "ascii");  // the '.' of a folder is no suffix
    // The rows cover what decides the type. A folder is told by its kind, with "forms.frm" as a
    // special one. A known suffix wins over the content, so an empty "archive.tar.zip" is binary
    // by its last suffix. With an unknown suffix or none, the content decides: plain ASCII or
    // nothing at all is text, a byte such as 0x80 makes it binary, and the WordPerfect signature
    // is recognised.
    struct Case {
        std::string path;
        const char *withoutUser, *withUser;
        char gopher;  // without the user list
    } cases[] = {
        {fx.file("report.TXT", "hello"), "text/plain", "text/x-user", '0'},
        {fx.file("notes.txt", "hello"), "text/plain", "text/plain", '0'},  // user rows compare exactly
        {fx.folder("forms.frm"), "application/zyr_form", "application/zyr_form", 'f'},
        {fx.folder("plain"), "application/zyr_directory", "application/zyr_directory", '1'},
        {fx.path("missing.txt"), "application/zyr_bad", "application/zyr_bad", '3'},
        {fx.file("archive.tar.zip", ""), "application/zyr_bin", "application/zyr_bin", '9'},
        {fx.file("a.wri", "text"), "application/zyr_bin", "application/zyr_bin", '~'},
        {fx.file("a.zzz", "plain ascii"), "text/plain", "text/plain", '0'},
        {fx.file("noext", "plain ascii"), "text/plain", "text/plain", '0'},
        {fx.file("high", std::string("ab\x80z", 4)), "application/zyr_bin", "application/zyr_bin", '9'},
        {fx.file("doc", std::string("\xFFWPC\x01\x02", 6)), "application/wordperfect", "application/wordperfect", '~'},
        {fx.file("empty", ""), "text/plain", "text/plain", '0'},
        {inner, "text/plain", "text/plain", '0'},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(TUMIMEFindMIMEType(c.path.c_str(), none.rows, none.count), c.withoutUser) << c.path;
        EXPECT_STREQ(TUMIMEFindMIMEType(c.path.c_str(), users.rows, users.count), c.withUser) << c.path;
        // The gopher character is not derived from the MIME type alone: "a.wri" and
        // "archive.tar.zip" are both application/zyr_bin, but one gives '~' and the other '9'.
        EXPECT_EQ(TUMIMEFindGopherType(c.path.c_str(), none.rows, none.count), c.gopher) << c.path;
    }
    TEClearError(0);
    EXPECT_STREQ(TUMIMEFindMIMEType(nullptr, nullptr, 0), "application/zyr_bad");
    EXPECT_EQ(last_message(), 107u);
}

TEST(MimeClassify, UnreadableFileIsBad) {
    Fixture fx;
    // No process writes to this pipe, so an ordinary open for reading would hang the test instead
    // of failing it.
    std::string fifo = fx.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A pipe is never opened (it could block): it is not a regular file.
    EXPECT_STREQ(TUMIMEFindMIMEType(fifo.c_str(), nullptr, 0), "application/zyr_bad");
}

TEST(MimeGopher, TableLookups) {
    // The calls get no buffer size, so the caller must leave room for the longest name and its
    // terminator.
    char buffer[32];
    struct Case {
        char type;
        const char *abbrev, *name;
    } cases[] = {
        {'1', "DIR ", "Directory"}, {'^', "??  ", "Unknown File"}, {';', "MPEG", "MPEG Video File"},
        {'3', "??  ", "Bad File"},  {'x', "??  ", "Bad File"},     {'~', "??  ", "Bad File"},
    };
    // A character the table lacks, such as 'x' or '~', is answered with the row of '3', "Bad
    // File". Abbreviations are padded to four characters with spaces.
    for (const auto &c : cases) {
        TUMIMEGetGopherTypeAbbrev(buffer, c.type);
        EXPECT_STREQ(buffer, c.abbrev) << c.type;
        TUMIMEGetGopherTypeName(buffer, c.type);
        EXPECT_STREQ(buffer, c.name) << c.type;
    }
    // Two names lead to ';': this one and "MPEG Video File", which is the one given when the name
    // is looked up by character. The trip from name to character and back can therefore change the
    // name.
    EXPECT_EQ(TUMIMEGetGopherTypeByName("Quicktime Video File"), ';');
    EXPECT_EQ(TUMIMEGetGopherTypeByName("directory"), '3');  // exact case
    EXPECT_EQ(TUMIMEGetGopherTypeByAbbrev("DIR "), '1');
    EXPECT_EQ(TUMIMEGetGopherTypeByAbbrev("DIR"), '3');  // trailing spaces count
    EXPECT_EQ(TUMIMEGetGopherTypeByAbbrev(nullptr), '3');
}

TEST(MimeMapping, SuffixOfAType) {
    struct Case {
        const char *mime, *suffix;
    } cases[] = {
        {"image/jpeg", "jpg"},
        {"application/zyr_form", "frm"},
        {"text/plain", "txt"},
        {"application/wordperfect", "bin"},
        {"application/zyr_bin", "bin"},
        {"image/tiff", "tif"},
        {nullptr, "bin"},
    };
    // A type without a suffix of its own falls back to "bin", and so does a null type.
    for (const auto &c : cases) EXPECT_STREQ(TUMIMEFindMIMETypeSuffix(c.mime, nullptr, 0), c.suffix);
    UserList users;
    ASSERT_EQ(users.add("jpe image/jpeg"), 0);
    ASSERT_EQ(users.add("xwp application/wordperfect"), 0);
    // User rows are asked before the built-in ones, so "jpe" replaces the usual "jpg".
    EXPECT_STREQ(TUMIMEFindMIMETypeSuffix("image/jpeg", users.rows, users.count), "jpe");
    EXPECT_STREQ(TUMIMEFindMIMETypeSuffix("application/wordperfect", users.rows, users.count), "xwp");
}

TEST(MimeMapping, GopherAndMimeBothWays) {
    EXPECT_STREQ(TUMIMEConvertGopher2MIME(';', nullptr, 0), "video/mpeg");
    // The mapping to MIME knows '~', although the table of names and abbreviations does not.
    EXPECT_STREQ(TUMIMEConvertGopher2MIME('~', nullptr, 0), "application/MSWord");
    EXPECT_STREQ(TUMIMEConvertGopher2MIME('x', nullptr, 0), "application/zyr_unknown");
    // The parameters are left out of the comparison, so just "text/html" has to match.
    EXPECT_EQ(TUMIMEConvertMIME2Gopher("text/html; charset=x", nullptr, 0), '0');
    EXPECT_EQ(TUMIMEConvertMIME2Gopher("application/zyr_directory", nullptr, 0), '1');
    // An unknown type gives '^', while a null one gives '3' and an error report.
    EXPECT_EQ(TUMIMEConvertMIME2Gopher("application/unheard-of", nullptr, 0), '^');
    TEClearError(0);
    EXPECT_EQ(TUMIMEConvertMIME2Gopher(nullptr, nullptr, 0), '3');
    EXPECT_EQ(last_message(), 107u);
    // The caller's text is compared on a copy and never cut at its ';'.
    char text[] = "video/mpeg;x=1";
    EXPECT_EQ(TUMIMEConvertMIME2Gopher(text, nullptr, 0), ';');
    EXPECT_STREQ(text, "video/mpeg;x=1");

    // A line cannot give a row a character the gopher table lacks; a list built by hand can.
    UserList users;
    ASSERT_EQ(users.add("qqq Q application/x-q"), 0);
    EXPECT_EQ(users.rows[0].gopherType, '3');
    // This row points at string literals and stays outside UserList, whose destructor would hand
    // it to TUMIMEDestroySuffixList.
    TUMIMESuffixEntry own{const_cast<char *>("qqq"), const_cast<char *>("application/x-q"), 'Q'};
    EXPECT_STREQ(TUMIMEConvertGopher2MIME('Q', &own, 1), "application/x-q");
    EXPECT_EQ(TUMIMEConvertMIME2Gopher("application/x-q", &own, 1), 'Q');
}

TEST(MimeSuffixList, AddFindReplaceDelete) {
    UserList list;
    // A line may leave out the MIME type; it is then filled in, here with application/zyr_form.
    ASSERT_EQ(list.add("frm f"), 0);
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.rows[0].suffix, "frm");
    EXPECT_STREQ(list.rows[0].mimeType, "application/zyr_form");
    EXPECT_EQ(list.rows[0].gopherType, 'f');

    // With the gopher character left out the row gets '^', the answer for an unknown type. The
    // line end does not become part of the type.
    ASSERT_EQ(list.add("xyz application/x-thing\r\n"), 0);
    EXPECT_STREQ(list.rows[1].mimeType, "application/x-thing");
    EXPECT_EQ(list.rows[1].gopherType, '^');

    // '=' separates fields as a blank does. Spaces around the type are cut, but the one inside it
    // is kept.
    ASSERT_EQ(list.add("dat=9=  application/x-data here  "), 0);
    // Lookups in the list ignore case and stop at a tab, as the next line shows. Classifying a
    // file is stricter: there a user row must match the suffix exactly.
    EXPECT_STREQ(TUMIMEFindSuffixMIMEType("DAT", list.rows, list.count), "application/x-data here");
    EXPECT_EQ(TUMIMEFindSuffixGopherType("dat\tignored", list.rows, list.count), '9');
    EXPECT_EQ(TUMIMEFindSuffixPos("Xyz", list.rows, list.count), 1);
    EXPECT_STREQ(TUMIMEFindSuffixMIMEType("nope", list.rows, list.count), "application/zyr_bad");
    EXPECT_EQ(TUMIMEFindSuffixPos("nope", list.rows, list.count), -1);

    // A new line for a known suffix replaces its row and keeps what the line leaves out.
    ASSERT_EQ(list.add("XYZ s"), 0);
    ASSERT_EQ(list.count, 3);
    // The position is looked up again, because replacing a row need not leave it at index 1.
    int16_t at = TUMIMEFindSuffixPos("xyz", list.rows, list.count);
    ASSERT_GE(at, 0);
    EXPECT_STREQ(list.rows[at].mimeType, "application/x-thing");
    EXPECT_EQ(list.rows[at].gopherType, 's');

    // Refused lines report 1608 and leave the list (and the row they name) as it was.
    for (const char *bad : {"xyz", "", "abc 9 ab", "new application/zyr_bad"}) {
        TEClearError(0);
        EXPECT_EQ(list.add(bad), -1) << bad;
        EXPECT_EQ(last_message(), 1608u) << bad;
        EXPECT_EQ(list.count, 3);
    }
    EXPECT_EQ(TUMIMEFindSuffixPos("xyz", list.rows, list.count), at);

    // The result is the number of rows removed, so deleting the same suffix again gives 0 and is
    // not a failure.
    EXPECT_EQ(TUMIMEDeleteSuffix("frm", &list.rows, &list.count), 1);
    EXPECT_EQ(TUMIMEDeleteSuffix("frm", &list.rows, &list.count), 0);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(TUMIMEDeleteSuffix("dat", &list.rows, &list.count), 1);
    EXPECT_EQ(TUMIMEDeleteSuffix("xyz", &list.rows, &list.count), 1);
    // Deleting the last row brings back the empty state, null and 0, which the UserList destructor
    // then receives.
    EXPECT_EQ(list.rows, nullptr);
    EXPECT_EQ(list.count, 0);

    TEClearError(0);
    TUMIMESuffixEntry *missing = nullptr;
    // A null list with a count of 2 contradicts itself and is refused with a null answer, whereas
    // an unknown suffix in a proper list gives "application/zyr_bad".
    EXPECT_EQ(TUMIMEFindSuffixMIMEType("x", missing, 2), nullptr);
    EXPECT_EQ(last_message(), 107u);
}

TEST(MimeVersion, Text) {
    // The caller gets a text of its own and must release it with cp_free.
    char *text = TUMIMEGetLibVersion();
    EXPECT_STREQ(text, "tesselMIME library v35");
    cp_free(text);
}
