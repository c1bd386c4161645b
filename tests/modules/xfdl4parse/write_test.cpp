// The XFDL writer: its layout, how values are escaped or put in CDATA, arrays and
// computes, what it refuses, the filter, and the corpus of our own forms read, written
// and read again to the same tree, every written file checked by Python's XML parser.
#include <dirent.h>

#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;
using xfdltest::as_ufdl;
using xfdltest::read_ufdl;

class XfdlWrite : public XfdlTest {
protected:
    // A form of version 4.0.0 built as the form library builds a new one: its global page
    // and item with version, one page P1 (with its global item) and one field F1.
    static PWSObject *new_form(PWSObject **field) {
        PWSObject *form = node(nullptr);
        PWSObject *page = child(form, "global", 0, "page");
        PWSObject *global = child(page, "global", 0x2008, "global");
        option(global, "version", 0x4037, "4.0.0");
        PWSObject *p1 = child(form, "P1", 0, "page");
        child(p1, "global", 0x2008, "global");
        *field = child(p1, "F1", 0x2007, "field");
        return form;
    }
    // The text written for value as the value option of a new form's F1.
    static std::string value_line(const char *value, int16_t *status = nullptr) {
        PWSObject *f1 = nullptr;
        PWSObject *form = new_form(&f1);
        option(f1, "value", 0x4036, value);
        std::string text = write(form, status);
        FNDestroy(form);
        size_t at = text.find("\t\t\t<value");
        return at == std::string::npos ? text : text.substr(at + 3, text.find("\r\n", at) - at - 3);
    }
};

TEST_F(XfdlWrite, ANewFormIsLaidOutWithTabsAndCrLf) {
    PWSObject *f1 = nullptr;
    PWSObject *form = new_form(&f1);
    option(f1, "value", 0x4036, "x < y");
    int16_t status = -1;
    std::string text = write(form, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text,
              "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.0.0\">\r\n\t<page sid=\"P1\">\r\n\t\t<field sid=\"F1\">\r\n"
              "\t\t\t<value><![CDATA[x < y]]></value>\r\n\t\t</field>\r\n\t</page>\r\n</XFDL>");
    EXPECT_EQ(xml_check(text), "well-formed");
    FNDestroy(form);
}

TEST_F(XfdlWrite, ValuesAreWrittenPlainInCdataOrEscaped) {
    struct Case {
        const char *value, *written;
    } cases[] = {
        {"plain text", "<value>plain text</value>"},
        {"a & b", "<value><![CDATA[a & b]]></value>"},
        {"caf\xC3\xA9", "<value>caf&#xE9;</value>"},
        {"12 \xE2\x82\xAC \xF0\x9F\x98\x80", "<value>12 &#x20AC; &#x1F600;</value>"},
        {"caf\xE9", "<value>caf&#xE9;</value>"},  // a Latin-1 byte that is not UTF-8
        {"a\r\nb", "<value>a&#x0D;\nb</value>"},
        {"a]]>b", "<value>a]]&gt;b</value>"},
        {"<&> \xC3\xA9", "<value>&lt;&amp;&gt; &#xE9;</value>"},
        {"", "<value></value>"},
    };
    for (const Case &c : cases) EXPECT_EQ(value_line(c.value), c.written) << c.value;
    // What XML cannot hold is refused, not written.
    TEClearError(theGlobalSystem);
    int16_t status = 0;
    value_line("bell\x07", &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 12347u);
    value_line("\xEF\xBF\xBE", &status);
    EXPECT_EQ(status, -1);
}

TEST_F(XfdlWrite, ArraysComputesAndMimedataTakeTheirOwnLayout) {
    PWSObject *f1 = nullptr;
    PWSObject *form = new_form(&f1);
    PWSObject *choices = child(f1, "choices", 0x4006);
    option(choices, nullptr, 0, "one");
    option(choices, "", 0, "two");
    PWSObject *value = option(f1, "value", 0x4036, "3");
    PWSObject *data = option(f1, "mimedata", 0x401F, nullptr);
    std::string b64(120, 'A');
    FNSetValue(data, fltest::dup(b64.c_str()), FN_ENCODING_BASE64);
    std::string text = write(form);
    EXPECT_NE(text.find("\t\t\t<choices content=\"array\">\r\n\t\t\t\t<ae>one</ae>\r\n\t\t\t\t<ae>two</ae>\r\n"
                        "\t\t\t</choices>\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t\t\t<mimedata>\r\n\t\t\t    " + b64.substr(0, 50) + "\r\n\t\t\t    " + b64.substr(50, 50) +
                        "\r\n\t\t\t    " + b64.substr(100) + "\r\n\t\t\t</mimedata>\r\n"),
              std::string::npos)
        << text;
    FNDestroy(form);

    // A computed value: content="compute", its current value and its expression.
    PWSObject *again = read("<XFDL version=\"4.0.0\"><page sid=\"P1\"><field sid=\"F1\"><value content=\"compute\">"
                            "<cval>3</cval><compute>a + b</compute></value></field></page></XFDL>");
    ASSERT_NE(again, nullptr);
    text = write(again);
    EXPECT_NE(text.find("\t\t\t<value content=\"compute\">\r\n\t\t\t\t<cval>3</cval>\r\n\t\t\t\t<compute>\r\n"
                        "\t\t\t\t\ta + b\r\n\t\t\t\t</compute>\r\n\t\t\t</value>\r\n"),
              std::string::npos)
        << text;
    // One option alone, at the level asked.
    value = FNGetChildren(FNGetLast(FNGetChildren(FNGetNext(FNGetChildren(again)))));
    EXPECT_EQ(write(nullptr, nullptr, value, 1),
              "\t<value content=\"compute\">\r\n\t\t<cval>3</cval>\r\n\t\t<compute>\r\n\t\t\ta + b\r\n\t\t</compute>\r\n"
              "\t</value>\r\n");
    FNDestroy(again);

    // Only elements make an array: an option with neither a value nor elements (an
    // empty array as read, or an option a compute made) is written as an empty value,
    // and reads back as one.
    PWSObject *empty = read("<XFDL version=\"4.0\"><page sid=\"P\"><field sid=\"F\"><size content=\"array\">"
                            "</size></field></page></XFDL>");
    ASSERT_NE(empty, nullptr);
    text = write(empty);
    EXPECT_NE(text.find("\t\t\t<size></size>\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("content=\"array\""), std::string::npos) << text;
    PWSObject *back = read(text.c_str());
    ASSERT_NE(back, nullptr);
    PWSObject *size = FNGetChildren(FNGetLast(FNGetChildren(FNGetLast(FNGetChildren(back)))));
    ASSERT_NE(size, nullptr);
    EXPECT_STREQ(FNGetName(size), "size");
    EXPECT_STREQ(FNGetValue(size, FN_ENCODING_PLAIN), "");
    EXPECT_EQ(FNGetChildren(size), nullptr);
    FNDestroy(back);
    FNDestroy(empty);
}

TEST_F(XfdlWrite, CommentsNamesAndTheFilter) {
    PWSObject *f1 = nullptr;
    PWSObject *form = new_form(&f1);
    PWSObject *value = option(f1, "value", 0x4036, "v");
    FNAddComment(value, fltest::dup("// a -- b -"), FN_COMMENT_BEFORE);
    FNAddComment(value, fltest::dup("/* block */"), FN_COMMENT_AFTER);
    FNAddComment(f1, fltest::dup("<!-- kept -->"), FN_COMMENT_AFTER);
    PWSObject *hidden = option(f1, "secret", 0x7FFF, "s");
    FNSetFlags(hidden, FN_FLAG_OMITTED);
    std::string text = write(form);
    EXPECT_NE(text.find("\t\t\t<value><!-- a - - b - -->v</value>\r\n\r\n<!-- block -->\r\n\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\t\t</field>\r\n\r\n\t\t<!-- kept -->\r\n\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(xml_check(text), "well-formed");
    // A name XML cannot take fails the write.
    FNSetName(hidden, fltest::dup("not a name"));
    FNSetFlags(hidden, 0);
    int16_t status = 0;
    TEClearError(theGlobalSystem);
    write(form, &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 12348u);
    FNDestroy(form);
    // A form without a version cannot be written.
    PWSObject *bare = node(nullptr);
    child(child(bare, "global", 0, "page"), "global", 0x2008, "global");
    write(bare, &status);
    EXPECT_EQ(status, -1);
    FNDestroy(bare);
}

TEST_F(XfdlWrite, LargeValuesAreWrittenFromTheirFilesInPieces) {
    PWSObject *f1 = nullptr;
    PWSObject *form = new_form(&f1);
    // Text that needs CDATA in one piece, is plain in the next, and "]]" + ">" across
    // the piece boundary.
    std::string text(29998, 'x');
    text += "]]";
    text += ">" + std::string(40000, 'y') + "a<b" + std::string(30000, 'z');
    option(f1, "value", 0x4036, text.c_str());
    PWSObject *data = option(f1, "mimedata", 0x401F, nullptr);
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>('A' + i % 26);
    FNSetValue(data, fltest::dup(bytes.c_str()), FN_ENCODING_PLAIN);
    int16_t status = -1;
    std::string written = write(form, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(xml_check(written), "well-formed");
    PWSObject *back = read(written);
    ASSERT_NE(back, nullptr);
    PWSObject *item = FNGetLast(FNGetChildren(FNGetNext(FNGetChildren(back))));
    int32_t size = 0;
    const char *value = FNGetBinValue(FNGetChildren(item), FN_ENCODING_PLAIN, &size);
    EXPECT_EQ(std::string(value, static_cast<size_t>(size)), text);
    value = FNGetBinValue(FNGetNext(FNGetChildren(item)), FN_ENCODING_PLAIN, &size);
    EXPECT_EQ(std::string(value, static_cast<size_t>(size)), bytes);
    FNDestroy(back);
    FNDestroy(form);
}

// A character beyond ASCII that a piece boundary of a value file cuts in two comes back
// whole from either language, as does one at the file's very end (é and € are two and
// three bytes in UTF-8; 30000 and 60000 are piece boundaries of both writers).
TEST_F(XfdlWrite, CharactersCutByAPieceOfAValueFileComeBackWhole) {
    std::string text = std::string(29999, 'x') + "\xC3\xA9" + std::string(29998, 'y') + "\xE2\x82\xAC" +
                       std::string(20000, 'z') + "\xC3\xA9";
    PWSObject *f1 = nullptr;
    PWSObject *form = new_form(&f1);
    option(f1, "value", 0x4036, text.c_str());
    auto value_back = [](PWSObject *back) {
        PWSObject *item = FNGetLast(FNGetChildren(FNGetNext(FNGetChildren(back))));
        int32_t size = 0;
        const char *value = FNGetBinValue(FNGetChildren(item), FN_ENCODING_PLAIN, &size);
        return value ? std::string(value, static_cast<size_t>(size)) : std::string();
    };
    int16_t status = -1;
    std::string written = write(form, &status);
    ASSERT_EQ(status, 0);
    PWSObject *back = read(written);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(value_back(back) == text) << "XFDL";
    FNDestroy(back);
    back = read_ufdl(as_ufdl(form));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(value_back(back) == text) << "UFDL";
    FNDestroy(back);
    FNDestroy(form);
}

// Each form of the corpus: read, written, checked by Python, read again to the same
// tree; the second write gives the same bytes as the first.
TEST_F(XfdlWrite, OurFormsRoundTripToTheSameTree) {
    const std::string folder = std::string(PWS_TEST_DATA) + "/xfdl";
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent *e = readdir(dir))
        if (std::string(e->d_name).find(".xfdl") != std::string::npos) names.push_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 3u);
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        TEClearError(theGlobalSystem);
        PWSObject *form = read(xfdltest::file_text(folder + "/" + name));
        ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).message << " " << pwstest::last_record(TE_ERROR).text;
        int16_t status = -1;
        std::string written = write(form, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(xml_check(written), "well-formed");
        for (unsigned char c : written) ASSERT_LT(c, 0x80) << "the writer's own text is ASCII";
        PWSObject *again = read(written);
        ASSERT_NE(again, nullptr) << pwstest::last_record(TE_ERROR).text;
        // A document without a prolog is written with the XML declaration in front.
        void *prolog = nullptr;
        if (FNGetProperty(form, 0, kXFDLPropertyPrologKey, &prolog) == 0 && !*static_cast<char *>(prolog))
            FNSetProperty(form, 0, kXFDLPropertyPrologKey, fltest::dup("<?xml version=\"1.0\"?>\r\n"));
        if (prolog && !*static_cast<char *>(prolog)) cp_free(prolog);
        std::vector<std::string> before, after;
        EXPECT_EQ(xfdltest::print(form, &before), xfdltest::print(again, &after));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after) << "no comment is lost";
        EXPECT_EQ(write(again), written);
        FNDestroy(again);
        FNDestroy(form);
    }
}

// A form in UTF-16 (either byte order, with or without a byte order mark and an
// encoding declaration) is written in the writer's own encoding: no UTF-16 mark, a
// declaration that names UTF-8 when it names an encoding, its comments kept; the
// written file reads back (here and in Python's parser) as the same tree.
TEST_F(XfdlWrite, UTF16FormsAreWrittenAsUTF8ThatReadsBack) {
    auto utf16 = [](const std::string &ascii, bool little, bool mark) {
        std::string out;
        if (mark) out += little ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : ascii) {
            if (little) {
                out += c;
                out += '\0';
            } else {
                out += '\0';
                out += c;
            }
        }
        return out;
    };
    const std::string body = "<XFDL version=\"4.0.0\"><page sid=\"P1\"><field sid=\"F1\"><value>v</value>"
                             "</field></page></XFDL>";
    struct Case {
        std::string prolog, written;
    } cases[] = {
        {"", "<?xml version=\"1.0\"?>\r\n"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!-- c -->\n",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n"},
        {"<?xml version='1.0' encoding='utf-16'?>", "<?xml version='1.0' encoding='UTF-8'?>"},
    };
    for (const Case &c : cases) {
        for (bool little : {true, false}) {
            for (bool mark : {true, false}) {
                SCOPED_TRACE(c.prolog + (little ? " LE" : " BE") + (mark ? " mark" : ""));
                if (!mark && c.prolog.empty()) continue;  // only a mark tells UTF-16 from "<" then
                PWSObject *form = read(utf16(c.prolog + body + "\n", little, mark));
                ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
                int16_t status = -1;
                std::string written = write(form, &status);
                ASSERT_EQ(status, 0);
                EXPECT_EQ(written.compare(0, c.written.size(), c.written), 0) << written;
                for (unsigned char ch : written) ASSERT_TRUE(ch != 0 && ch < 0x80) << written;
                if (little && mark) {
                    EXPECT_EQ(xml_check(written), "well-formed");
                }
                PWSObject *again = read(written);
                ASSERT_NE(again, nullptr) << pwstest::last_record(TE_ERROR).text << "\n" << written;
                EXPECT_EQ(write(again), written);
                std::string a = xfdltest::print(form), b = xfdltest::print(again);
                EXPECT_EQ(a.substr(0, a.find(" @12390")), b.substr(0, b.find(" @12390")));
                FNDestroy(again);
                FNDestroy(form);
            }
        }
    }
}

// A UFDL form read by the UFDL parser and written as XFDL reads back as the same tree.
TEST_F(XfdlWrite, UfdlFormsConvertToTheSameTree) {
    const std::string ufdl =
        "version = \"4.0.0\";\n"
        "title = \"Caf\xC3\xA9 & co\";\n"
        "Page1 = new page {\n"
        "  label = \"First\";\n"
        "  A = new field { value = \"2\"; }\n"
        "  B = new field { value = \"x < y\"; size = [\"10\", \"1\"]; }\n"
        "  Sum = new field { value <\"4\"> = A.value + A.value; }\n"
        "  D = new data { mimedata = \"SGVsbG8=\"; }\n"
        "}\n";
    PWSObject *form = read_ufdl(ufdl);
    ASSERT_NE(form, nullptr);
    std::string written = write(form);
    EXPECT_EQ(xml_check(written), "well-formed");
    PWSObject *again = read(written);
    ASSERT_NE(again, nullptr) << pwstest::last_record(TE_ERROR).text << "\n" << written;
    // The XFDL side adds only the prolog (the default one) and the empty epilog.
    std::string printed = xfdltest::print(again);
    std::string stored = " @12390(<?xml version=\"1.0\"?>\r\n) @12391()";
    ASSERT_NE(printed.find(stored), std::string::npos);
    printed.erase(printed.find(stored), stored.size());
    EXPECT_EQ(xfdltest::print(form), printed);
    FNDestroy(again);
    FNDestroy(form);
}

// The tree without what only XFDL keeps (prolog, epilog, attributes) and comments.
std::string shape(PWSObject *node) {
    std::vector<std::string> comments;
    std::string s = xfdltest::print(node, &comments);
    for (size_t at; (at = s.find(" @123")) != std::string::npos;) {
        size_t depth = 0, end = s.find('(', at);
        for (; end < s.size(); ++end) {
            if (s[end] == '(') ++depth;
            if (s[end] == ')' && --depth == 0) break;
        }
        s.erase(at, end + 1 - at);
    }
    return s;
}

// What the UFDL text brings back differently: a compute without a current value
// (UFDL writes it with an empty one), and line ends in values.
std::string ufdl_shape(PWSObject *node) {
    std::string s = shape(node);
    for (size_t at; (at = s.find("= compute[")) != std::string::npos;) s.erase(at, 1);
    // The UFDL text brings a line feed in a value back as CR LF (left to the UFDL side).
    for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
}


// What one form language holds and the other cannot is refused by the writer with the
// thing named, never written as something else: the form's own name and a form
// without a page (UFDL); an option that is both an array and a compute (both), blanks
// inside mimedata and an array element named ae (XFDL).  An option or element with
// neither a value nor elements is written as an empty value.
TEST_F(XfdlWrite, WhatTheOtherLanguageCannotHoldIsRefusedNotLost) {
    struct Case {
        const char *xfdl, *refusal;
    } toUfdl[] = {
        {"<XFDL version=\"4.0.0\" sid=\"Named\"><page sid=\"P1\"/></XFDL>", "error 12326: the form's name Named"},
        {"<XFDL version=\"4.0.0\"><title>Orders</title></XFDL>", "error 12326: a form without a page"},
        {"<XFDL version=\"4.0.0\"><page sid=\"P1\"><field sid=\"F1\"><size content=\"array\"></size></field>"
         "</page></XFDL>",
         "version = \"4.0.0\";\r\nP1 = new page\r\n{\r\n     F1 = new field\r\n     {\r\n          size = \"\";\r\n"
         "     }\r\n}\r\n"},
        {"<XFDL version=\"4.0.0\"><page sid=\"P1\"><field sid=\"F1\"><format content=\"array\"><ae>a</ae>"
         "<ae content=\"array\"></ae></format></field></page></XFDL>",
         "version = \"4.0.0\";\r\nP1 = new page\r\n{\r\n     F1 = new field\r\n     {\r\n          format = "
         "[\"a\", \"\"];\r\n     }\r\n}\r\n"},
    };
    for (const Case &c : toUfdl) {
        SCOPED_TRACE(c.xfdl);
        PWSObject *form = read(c.xfdl);
        ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
        EXPECT_EQ(as_ufdl(form), c.refusal);
        FNDestroy(form);
    }
    // A page global named "global", a form without a name and arrays with elements go.
    PWSObject *fine = read("<XFDL version=\"4.0.0\"><page sid=\"P1\"><label>L</label><field sid=\"F1\">"
                           "<size content=\"array\"><ae>1</ae><ae></ae></size></field></page></XFDL>");
    ASSERT_NE(fine, nullptr);
    EXPECT_NE(as_ufdl(fine).find("label = \"L\";"), std::string::npos) << as_ufdl(fine);
    FNDestroy(fine);

    struct ToXfdl {
        const char *ufdl, *refusal;
    } toXfdl[] = {
        {"version = \"4.0.0\";\nP = new page { D = new data { mimedata = \"SGVs bG8=\"; } }\n",
         "blanks inside a mimedata value"},
        // <ae> is an element without a name, as the reader takes it back
        {"version = \"4.0.0\";\nP = new page { F = new field { size = [\"1\", [ae = \"2\"]]; } }\n",
         "an array element named ae (ae)"},
    };
    int16_t status = 0;
    for (const ToXfdl &c : toXfdl) {
        SCOPED_TRACE(c.ufdl);
        PWSObject *form = read_ufdl(c.ufdl);
        ASSERT_NE(form, nullptr);
        TEClearError(theGlobalSystem);
        write(form, &status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 12349u);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).text, c.refusal);
        FNDestroy(form);
    }

    PWSObject *both = read_ufdl("version = \"4.0.0\";\nP = new page { F = new field { value = \"1\"; "
                                "size = F.value; } }\n");
    ASSERT_NE(both, nullptr);
    PWSObject *field = FNGetChildren(FNGetNext(FNGetChildren(both)));
    ASSERT_NE(field, nullptr);
    PWSObject *size = FNGetChildren(field);
    while (size && std::strcmp(FNGetName(size), "size") != 0) size = FNGetNext(size);
    ASSERT_NE(size, nullptr);
    ASSERT_NE(FNGetComputeString(size), nullptr);
    option(size, "a", 0, "10");
    TEClearError(theGlobalSystem);
    write(both, &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 12349u);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).text, "an option with both array elements and a compute (size)");
    EXPECT_EQ(as_ufdl(both), "error 12326: an option with both array elements and a compute (size)");
    FNDestroy(both);
}

// Every item and page is written, also an item of type global besides its page's own
// global item or in its place under another name (read from UFDL or XFDL) and a page
// named like the global page after it;
// what neither language has a place for, an item of the form's global page besides its
// global item, is refused with the item named, never dropped.
// The elements of a mimedata array are base64 texts in both languages: each reader
// holds them encoded, as they were read, and each writer writes that text back, so
// no element is decoded into other characters or lost on the way to the other one.
TEST_F(XfdlWrite, MimedataArrayElementsKeepTheirTextInEitherLanguage) {
    const char *elements = "{mimedata#401F {=b64:i.teger} {=b64:range} {=b64:1} {=b64:a b} {=b64:}}";
    const char *forms[] = {
        "version = \"4.0.0\";\nP1 = new page {\n"
        "  D = new data { mimedata = [\"i.teger\", \"range\", \"1\", \"a b\", \"\"]; }\n}\n",
        "<XFDL version=\"4.0.0\"><page sid=\"P1\"><data sid=\"D\"><mimedata content=\"array\">"
        "<ae>i.teger</ae><ae>range</ae><ae>1</ae><ae>a b</ae><ae></ae></mimedata></data></page></XFDL>",
    };
    for (const char *text : forms) {
        SCOPED_TRACE(text);
        PWSObject *form = text[0] == '<' ? read(text) : read_ufdl(text);
        ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
        EXPECT_NE(shape(form).find(elements), std::string::npos) << shape(form);
        const std::string xfdl = write(form);
        EXPECT_NE(xfdl.find("<ae>range</ae>"), std::string::npos) << xfdl;
        EXPECT_NE(xfdl.find("<ae>1</ae>"), std::string::npos) << xfdl;
        const std::string ufdl = as_ufdl(form);
        EXPECT_NE(ufdl.find("\"range\", \"1\""), std::string::npos) << ufdl;
        PWSObject *fromXfdl = read(xfdl), *fromUfdl = read_ufdl(ufdl);
        ASSERT_NE(fromXfdl, nullptr) << pwstest::last_record(TE_ERROR).text << "\n" << xfdl;
        ASSERT_NE(fromUfdl, nullptr) << pwstest::last_record(TE_ERROR).text << "\n" << ufdl;
        EXPECT_EQ(shape(fromXfdl), shape(form));
        EXPECT_EQ(ufdl_shape(fromUfdl), ufdl_shape(form));
        // The same texts again, from the form that came back.
        EXPECT_EQ(write(fromXfdl), xfdl);
        EXPECT_EQ(as_ufdl(fromUfdl), ufdl);
        FNDestroy(fromUfdl);
        FNDestroy(fromXfdl);
        FNDestroy(form);
    }
}

TEST_F(XfdlWrite, ItemsOfTypeGlobalOtherThanThePagesOwnAreWrittenOrRefused) {
    auto round_trip = [&](PWSObject *form) {
        const std::string text = as_ufdl(form);
        PWSObject *back = read_ufdl(text);
        EXPECT_NE(back, nullptr) << pwstest::last_record(TE_ERROR).text << "\n" << text;
        if (back) {
            EXPECT_EQ(ufdl_shape(back), ufdl_shape(form)) << text;
        }
        FNDestroy(back);
        return text;
    };
    struct Case {
        bool xfdl;
        const char *text, *written;  // the form read, and a line its UFDL text holds
    } cases[] = {
        {false,
         "version = \"4.0.0\";\nP1 = new page {\n  label = \"First\";\n  A = new field { value = \"2\"; }\n"
         "  Sum = new global { value = \"1\"; }\n}\n",
         "Sum = new global"},
        {true,
         "<XFDL version=\"4.0.0\"><page sid=\"P1\"><global sid=\"global\"><label>L</label></global>"
         "<field sid=\"F1\"/><global sid=\"Later\"><label>x</label></global></page></XFDL>",
         "Later = new global"},
        // A page's first global item under a name of its own is an item like any other,
        // in place of the page's own options or in front of them.
        {false, "version = \"4.0.0\";\nP1 = new page {\n  G = new global { value = \"1\"; }\n"
                "  A = new field { value = \"2\"; }\n}\n",
         "G = new global"},
        {true,
         "<XFDL version=\"4.0.0\"><page sid=\"P1\"><global sid=\"pg\"><label>Page one</label></global>"
         "<field sid=\"F1\"/></page></XFDL>",
         "pg = new global"},
        {true,
         "<XFDL version=\"4.0.0\"><page sid=\"P1\"><global sid=\"pg\"><label>Page one</label></global>"
         "<global sid=\"global\"><label>L</label></global></page></XFDL>",
         "pg = new global"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        PWSObject *form = c.xfdl ? read(c.text) : read_ufdl(c.text);
        ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
        EXPECT_NE(round_trip(form).find(c.written), std::string::npos);
        FNDestroy(form);
    }

    PWSObject *f1 = nullptr;
    PWSObject *stray = new_form(&f1);
    child(FNGetChildren(stray), "Stray", 0x2007, "field");  // beside the global page's global item
    EXPECT_EQ(as_ufdl(stray), "error 12326: the item Stray of the form's global page");
    int16_t status = 0;
    EXPECT_EQ(write(stray, &status), "");  // nor is it dropped from XFDL
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 12349u);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).text, "the item Stray of the form's global page");
    FNDestroy(stray);
    // A page named like the global page, after it, is a page like any other.
    PWSObject *second = read_ufdl("version = \"4.0.0\";\nP1 = new page { label = \"First\"; }\n");
    ASSERT_NE(second, nullptr);
    PWSObject *page = child(second, "global", 0, "page");
    option(child(page, "global", 0x2008, "global"), "label", 0x4018, "Second");
    option(child(page, "G", 0x2007, "field"), "value", 0x4036, "1");
    EXPECT_NE(round_trip(second).find("global = new page"), std::string::npos);
    FNDestroy(second);
}

// Each form of the corpus written as UFDL by the UFDL writer reads back as the same tree.
TEST_F(XfdlWrite, OurFormsConvertToUfdlAndBack) {
    const std::string folder = std::string(PWS_TEST_DATA) + "/xfdl";
    PWSObject *ufdl = PWS_UFDLParser_CreateObject();
    ASSERT_NE(ufdl, nullptr);
    for (const char *name : {"order_form.xfdl", "computes.xfdl", "minimal.xfdl"}) {
        SCOPED_TRACE(name);
        PWSObject *form = read(xfdltest::file_text(folder + "/" + name));
        ASSERT_NE(form, nullptr);
        // UFDL has no name for a form: a named one is refused, and goes once unnamed.
        if (FNGetName(form)) {
            EXPECT_EQ(as_ufdl(form).compare(0, 10, "error 1232"), 0);
            FNSetName(form, nullptr);
        }
        void *buffer = nullptr;
        PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
        ASSERT_EQ(UFDLWriteData(ufdl, form, pool, 0, nullptr), 0) << pwstest::last_record(TE_ERROR).text;
        std::string text(static_cast<char *>(buffer), static_cast<size_t>(DPTell(pool)));
        DPClose(&pool);
        cp_free(buffer);
        buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        PWSObject *back = nullptr;
        EXPECT_EQ(UFDLReadData(ufdl, pool, 0, &back), 0) << pwstest::last_record(TE_ERROR).text << "\n" << text;
        DPClose(&pool);
        cp_free(buffer);
        if (back) {
            EXPECT_EQ(ufdl_shape(back), ufdl_shape(form)) << text;
        }
        FNDestroy(back);
        FNDestroy(form);
    }
    PWSObject_DeleteObject(ufdl);
}

TEST_F(XfdlWrite, MissingArgumentsAreRefused) {
    PWSObject *f1 = nullptr;
    PWSObject *form = new_form(&f1);
    EXPECT_EQ(_UFLWriteXMLFormOutput(parser(), form, nullptr, 0, nullptr), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 107u);
    uintptr_t out1 = 5, out2 = 5;
    EXPECT_EQ(XMLWriteOption(parser(), nullptr, form, 0, 0, 0, &out1, &out2), -1);
    EXPECT_EQ(out1, 0u);
    EXPECT_EQ(out2, 0u);
    FNDestroy(form);
}

}  // namespace
