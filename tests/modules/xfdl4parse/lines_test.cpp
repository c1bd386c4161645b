// Start lines and what else a read builds, the same whichever way the document comes:
// a memory pool, a file pool, a memory pool already part read, and one holding a
// pushed-back byte.  The lines are checked against expat's own count of the document
// parsed in one call.
#include <expat.h>

#include <cstdint>
#include <fstream>

#include "../../support/pws_temp_dir.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

class XfdlLinesTest : public XfdlTest {
protected:
    using Outcome = xfdltest::ReadOutcome;
    // Read text from a memory pool whose first skip bytes (of prefix + text) were read
    // already; with pushBack, its first byte is read and pushed back before.
    static Outcome from_memory(const std::string &text, const std::string &prefix = "", bool pushBack = false) {
        std::string all = prefix + text;
        void *buffer = cp_malloc(all.size() + 1);
        std::memcpy(buffer, all.data(), all.size());
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(all.size()), "rb");
        EXPECT_NE(pool, nullptr);
        char skipped[64];
        EXPECT_EQ(DPRead(skipped, 1, static_cast<int32_t>(prefix.size()), pool), static_cast<int32_t>(prefix.size()));
        if (pushBack && !text.empty()) {
            EXPECT_EQ(DPGetc(pool), static_cast<unsigned char>(text[0]));
            DPUnGetc(static_cast<unsigned char>(text[0]), pool);
        }
        Outcome o = outcome_of(pool);
        // The pool is left at its end on success, as a read to the end leaves it.
        if (o.status == 0) {
            EXPECT_EQ(DPTell(pool), static_cast<int32_t>(all.size()));
            EXPECT_NE(DPEof(pool), 0);
        }
        DPClose(&pool);
        cp_free(buffer);
        return o;
    }
    static Outcome from_file(const std::string &text) {
        pwstest::TempDir dir("pws_xfdl_lines_");
        return outcome_from_file(dir.path() + "/form.xfd", text);
    }
    // Every way of reading text gives the same outcome; the outcome read from a memory pool.
    static Outcome same_every_way(const std::string &text, const std::string &label) {
        Outcome whole = from_memory(text);
        for (const Outcome &other : {from_file(text), from_memory(text, "skipped<XFDL>\r"),
                                     from_memory(text, "", true), from_memory(text, "\n", true)}) {
            EXPECT_EQ(other.status, whole.status) << label;
            EXPECT_EQ(other.tree, whole.tree) << label;
            EXPECT_EQ(other.lines, whole.lines) << label;
        }
        return whole;
    }
};

// The nodes' start lines with those the reader makes up (no line) and the version
// option (the root's line) left out: one per element, as expat numbers them.
std::vector<int32_t> lines_element_lines(const std::vector<int32_t> &lines) {
    std::vector<int32_t> out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != 0 && i != 3) out.push_back(lines[i]);
    return out;
}

std::string lines_with_breaks(std::string text, const std::string &lineBreak) {
    std::string out;
    for (char c : text) out += c == '\n' ? lineBreak : std::string(1, c);
    return out;
}

std::string lines_utf16le(const std::string &ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

const char kLinesForm[] =
    "<?xml version=\"1.0\"?>\n<!-- head\n note -->\n<XFDL version=\"4.0.0\" sid=\"Form\">\n"
    "<title>Lines</title>\n<page sid=\"P\">\n<label>page\nlabel</label>\n"
    "<field sid=\"F\" note=\"a\nb\">\n<value>one\ntwo</value>\n<!-- between\n options -->\n"
    "<size content=\"array\">\n<ae>1</ae>\n<ae>\n2</ae></size>\n"
    "<format><![CDATA[cdata\nline]]></format>\n</field>\n"
    "<button sid=\"B\"><value>caf\xC3\xA9\n\xE2\x82\xAC\n\xF0\x9D\x84\x9E</value><size>1</size></button>\n"
    "</page>\n</XFDL>\n<!-- tail\n -->\n";

// Each kind of line break, and mixes of them, in every part of a form: prolog, tags,
// attribute values, values, CDATA, comments, multi-byte text, epilog.
TEST_F(XfdlLinesTest, StartLinesCountEveryKindOfLineBreakAsExpatDoes) {
    struct Case {
        const char *label;
        std::string text;
    } cases[] = {
        {"LF", kLinesForm},
        {"CR LF", lines_with_breaks(kLinesForm, "\r\n")},
        {"lone CR", lines_with_breaks(kLinesForm, "\r")},
        {"CR CR LF", lines_with_breaks(kLinesForm, "\r\r\n")},
        {"LF CR", lines_with_breaks(kLinesForm, "\n\r")},
        {"none", lines_with_breaks(kLinesForm, " ")},
        {"CR at the end", std::string(kLinesForm) + "\r"},
        {"UTF-16", lines_utf16le(lines_with_breaks(kLinesForm, "\r\n"))},
        // Thousands of empty lines in a row: more breaks than one count of 255 holds.
        {"blank lines", "<XFDL version=\"4.0.0\">" + std::string(10000, '\n') + "<page sid=\"P\">" +
                            std::string(5000, '\r') + "<field sid=\"F\"/>" + lines_with_breaks(std::string(5000, '\n'), "\r\n") +
                            "<field sid=\"G\"/></page></XFDL>"},
    };
    for (const Case &c : cases) {
        Outcome o = same_every_way(c.text, c.label);
        ASSERT_EQ(o.status, 0) << c.label << ": " << o.tree;
        EXPECT_EQ(lines_element_lines(o.lines), xfdltest::expat_lines(c.text)) << c.label;
    }
    Outcome lf = from_memory(kLinesForm);
    EXPECT_EQ(lines_element_lines(lf.lines), (std::vector<int32_t>{4, 5, 6, 7, 9, 11, 15, 16, 17, 19, 22, 22, 24}));
}

// Breaks of every kind at every place in the eight-byte words the count goes by, long
// lines and a document of several feeding chunks.
TEST_F(XfdlLinesTest, StartLinesStayRightOverLongAndMixedLines) {
    const char *const breaks[] = {"\n", "\r\n", "\r", "", "\r\r", "\n\n"};
    std::string text = "<XFDL version=\"4.0.0\"><page sid=\"P\">";
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 3000; ++i) {
        text += breaks[next() % 6];
        text += std::string(next() % 13, ' ');
        text += "<field sid=\"F" + std::to_string(i) + "\">" + breaks[next() % 6] + "<value>";
        // Now and then a long line, up to 100 KB, some with breaks inside.
        if (next() % 200 == 0) {
            std::string pad(1000 + next() % 100000, 'x');
            if (next() % 2) pad[pad.size() / 2] = '\r';
            text += pad;
        }
        text += std::string("v") + breaks[next() % 6] + "</value></field>";
    }
    text += "</page></XFDL>";
    ASSERT_GT(text.size(), 3 * 65536u);
    Outcome o = same_every_way(text, "mixed");
    ASSERT_EQ(o.status, 0) << o.tree;
    EXPECT_EQ(lines_element_lines(o.lines), xfdltest::expat_lines(text));
}

// A failed read reports the same line, column and text whichever way the document
// came: the reader's own complaints and expat's, after breaks of each kind.
TEST_F(XfdlLinesTest, FailedReadsReportTheSamePlaceEveryWay) {
    const char *const bodies[] = {
        "<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\r<field sid=\"9bad\">\n</field></page></XFDL>",
        "<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\r<field sid=\"F\">\n<value>a<b/></value></field></page></XFDL>",
        "<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\r\n\rtext</page></XFDL>",
        "<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\r<field sid=\"F\">\n<value>a</valu></field></page></XFDL>",
        "<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\r<field sid=\"F\">\n",
        "\r\n\r<NOTXFDL/>",
        "",
    };
    for (const char *body : bodies) {
        Outcome o = same_every_way(body, body);
        EXPECT_NE(o.status, 0) << body;
        EXPECT_NE(o.tree.find("error"), std::string::npos) << body;
    }
}

}  // namespace
