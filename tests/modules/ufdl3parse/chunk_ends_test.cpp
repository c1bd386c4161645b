// A UFDL form opened from its file, which the reader takes in chunks, reads as the
// same form read from memory in one chunk, wherever a chunk ends: within a keyword,
// just after it or anywhere in the white space and line ends behind it.  The form is
// read through UFLReadForm from a real file, padded with blanks on its first line so
// that a chunk ends at each byte in turn, and compared, tree and text written back,
// with the unpadded text read by UFLReadFormFromString.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_records.h"
#include "ufdl3parse/ufdl_read.h"
#include "ufdl_form_fixture.h"

namespace {

class UfdlChunkEnds : public ufdltest::ParserTest {
  protected:
    // The tree with every node's start line (the padding keeps the lines as they were),
    // or what the read reported.
    static std::string outcome(PWSObject *form) {
        if (!form) return "no form: " + pwstest::last_record(TE_ERROR).text;
        return lines(form) + "\n" + write(form);
    }
    static std::string lines(PWSObject *node) {
        std::string s = print(node) + " lines";
        for (PWSObject *n = node; n; n = next_in_tree(n)) s += " " + std::to_string(FNGetStartLine(n));
        return s;
    }
    static PWSObject *next_in_tree(PWSObject *n) {
        if (PWSObject *child = FNGetChildren(n)) return child;
        for (; n; n = FNGetParentForm(n))
            if (PWSObject *next = FNGetNext(n)) return next;
        return nullptr;
    }
    pwstest::TempDir dir_{"ufdl_chunks"};
};

TEST_F(UfdlChunkEnds, AKeywordAndTheWhiteSpaceBehindItReadAlikeWhereverAChunkEnds) {
    const std::string head = "version = \"3.0.0\";";
    // The statement the chunk ends run through, from its keyword: one the keyword stands
    // in (only a word follows it), and ones whose 'new' names an item because what
    // follows the white space cannot follow the keyword.
    struct Case {
        const char *before, *keyword, *after;
    } cases[] = {
        {"\nz = ", "new   ", ";\n"},
        {"\nx = ", "new\r\n\t  ", "+ a;\n"},
        {"\ny = ", "new \r\n\r\n ", "- \"1\";\n"},
        {"\nq = ", "new\t\r\n  ", "page { f = new field { value = \"v\"; } }\n"},
        {"\np = new page { n = ", "new\r\n\r\n ", "field { value = \"w\"; } f = new field { v = new ; } }\n"},
    };
    const std::string tail = "\nlast = new page { g = new field { value = \"end\"; } }\n";
    ASSERT_NE(dir_.path(), "");
    const std::string path = dir_.path() + "/form.frm";
    for (const Case &c : cases) {
        const std::string body = c.before + std::string(c.keyword) + c.after;
        const std::string text = head + body + tail;
        PWSObject *whole = UFLReadFormFromString(text.c_str(), 0);
        const std::string expected = outcome(whole);
        UFLDestroy(whole);
        ASSERT_EQ(expected.rfind("no form", 0), std::string::npos) << text << "\n" << expected;
        // The keyword's first byte, counted from the start of the unpadded text.
        const size_t keyword = head.size() + std::strlen(c.before);
        for (size_t cut = 0; cut <= std::strlen(c.keyword) + 1; ++cut) {
            // Blanks after the header put the chunk's end cut bytes into the keyword.
            const size_t pad = UFDL_READ_CHUNK - keyword - cut;
            const std::string padded = head + std::string(pad, ' ') + body + tail;
            ASSERT_EQ(padded.compare(UFDL_READ_CHUNK - cut, std::strlen(c.keyword), c.keyword), 0);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << padded;
            TEClearError(theGlobalSystem);
            PWSObject *read = UFLReadForm(path.c_str(), 0);
            EXPECT_EQ(outcome(read), expected) << "the statement after " << c.before << " with its chunk ending "
                                               << cut << " bytes after the keyword's first";
            UFLDestroy(read);
        }
    }
}

}  // namespace
