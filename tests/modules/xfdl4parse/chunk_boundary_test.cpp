// A document reaches expat a piece at a time (kXFDLReadPiece bytes) from a memory pool
// as from a file.  Every kind of token the reader meets is placed across a piece
// boundary, at each byte of it, and the form read must be the one the same document
// gives when it fits in one piece: same tree, texts, comments, prolog and epilog,
// same start lines.  The token is moved by white space between the page's start tag
// and its first item, which the reader drops and which holds no line break.
#include <fstream>

#include "../../support/pws_temp_dir.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

class XfdlPieceBoundary : public XfdlTest {
protected:
    using Read = xfdltest::ReadOutcome;
    static Read from_memory(const std::string &text) {
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        EXPECT_NE(pool, nullptr);
        Read o = outcome_of(pool);
        DPClose(&pool);
        cp_free(buffer);
        return o;
    }
    // Both reads of text give what the one-piece read gave.
    static void expect_same(const pwstest::TempDir &dir, const std::string &text, const Read &whole,
                            const std::string &label) {
        for (const Read &o : {from_memory(text), outcome_from_file(dir.path() + "/form.xfd", text)}) {
            ASSERT_EQ(o.status, whole.status) << label << ": " << o.tree;
            EXPECT_EQ(o.tree, whole.tree) << label;
            EXPECT_EQ(o.lines, whole.lines) << label;
        }
    }
};

const char kBoundaryHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- before the form -->\r\n"
    "<XFDL version=\"4.0.0\" sid=\"Form\">\r\n<page sid=\"P\">";

std::string boundary_long_value() {
    std::string v;
    for (int i = 0; v.size() < 3000; ++i) v += "value " + std::to_string(i) + " ";
    return v;
}

// The document after the head (where the white space goes).
std::string boundary_body() {
    return "\r\n<field sid=\"Long\"><value>" + boundary_long_value() + "</value></field>\r\n"
           "<field sid=\"Tag\" note=\"an attribute\"><label>L</label></field>\r\n"
           "<field sid=\"Wide\" note=\"Gr\xC3\xB6\xC3\x9F" "e \xE6\xB0\x8F\xE5\x90\x8D \xF0\x9D\x84\x9E\">"
           "<value>Gr\xC3\xB6\xC3\x9F" "e \xE6\xB0\x8F\xE5\x90\x8D \xF0\x9D\x84\x9E end</value></field>\r\n"
           "<field sid=\"Breaks\"><value>one\r\ntwo\r\n</value></field>\r\n\r\n"
           "<field sid=\"Entity\" note=\"a &amp; b &#x6C0F;\"><value>x &lt; y &amp;&amp; z &#20320; &#x1D11E;"
           "</value></field>\r\n"
           "<field sid=\"Computed\"><value content=\"compute\"><cval>3</cval>"
           "<compute>Long.value + \"1\"</compute></value></field>\r\n"
           "<field sid=\"Commented\"><!-- a comment --><value>v</value></field>\r\n"
           "<data sid=\"Mime\"><mimedata>\r\n  QUJD\r\n  REVG\r\n</mimedata></data>\r\n"
           "<field sid=\"Cdata\"><value><![CDATA[<raw> & text]]></value></field>"
           "</page>\r\n</XFDL>\r\n<!-- after the form -->\r\n";
}

// Each token placed across a boundary at every byte of it (the long value at some).
TEST_F(XfdlPieceBoundary, TokensAcrossPieceBoundariesReadAsInOnePiece) {
    const std::string head = kBoundaryHead, body = boundary_body();
    ASSERT_LT(head.size() + body.size(), kXFDLReadPiece);
    const Read whole = from_memory(head + body);
    ASSERT_EQ(whole.status, 0) << whole.tree;
    // The form read as meant: the texts the tokens stand for.
    for (const char *part : {"Gr\xC3\xB6\xC3\x9F" "e \xE6\xB0\x8F\xE5\x90\x8D \xF0\x9D\x84\x9E end",
                             "=one\ntwo\n}", "x < y && z \xE4\xBD\xA0 \xF0\x9D\x84\x9E", "note=\"a &amp; b &#x6C0F;\"",
                             "compute[Long.value + \"1\"]", "<!-- a comment -->", "=b64:QUJDREVG",
                             "=<raw> & text", "<!-- before the form -->", "<!-- after the form -->"})
        EXPECT_NE(whole.tree.find(part), std::string::npos) << part << " in " << whole.tree;

    struct Token {
        std::string text;
        std::vector<size_t> at;  // where in it the boundary falls; empty: at every byte
    };
    const std::string longValue = "<value>" + boundary_long_value() + "</value>";
    const Token tokens[] = {
        {longValue, {0, 1, 6, 7, 8, 1500, longValue.size() - 9, longValue.size() - 8, longValue.size() - 1}},
        {"<field sid=\"Tag\" note=\"an attribute\">", {}},
        {"<label>L</label>", {}},
        {"note=\"Gr\xC3\xB6\xC3\x9F" "e \xE6\xB0\x8F\xE5\x90\x8D \xF0\x9D\x84\x9E\"", {}},
        {"<value>Gr\xC3\xB6\xC3\x9F" "e \xE6\xB0\x8F\xE5\x90\x8D \xF0\x9D\x84\x9E end</value>", {}},
        {"one\r\ntwo\r\n</value></field>\r\n\r\n", {}},
        {"note=\"a &amp; b &#x6C0F;\"", {}},
        {"x &lt; y &amp;&amp; z &#20320; &#x1D11E;", {}},
        {"<cval>3</cval><compute>Long.value + \"1\"</compute>", {}},
        {"<!-- a comment -->", {}},
        {"<mimedata>\r\n  QUJD\r\n  REVG\r\n</mimedata>", {}},
        {"<![CDATA[<raw> & text]]>", {}},
        {"</page>\r\n</XFDL>\r\n<!-- after the form -->\r\n", {}},
    };
    pwstest::TempDir dir("pws_xfdl_pieces_");
    for (const Token &token : tokens) {
        const size_t start = body.find(token.text);
        ASSERT_NE(start, std::string::npos) << token.text;
        std::vector<size_t> at = token.at;
        if (at.empty())
            for (size_t i = 0; i <= token.text.size(); ++i) at.push_back(i);
        // The first boundary, and the second after a piece of white space only.
        for (size_t boundary : {kXFDLReadPiece, 2 * kXFDLReadPiece})
            for (size_t within : at) {
                const size_t before = head.size() + start + within;
                ASSERT_LT(before, boundary);
                const std::string text = head + std::string(boundary - before, ' ') + body;
                ASSERT_EQ(text.compare(boundary - within, token.text.size(), token.text), 0);
                expect_same(dir, text, whole,
                            "boundary " + std::to_string(boundary) + ", byte " + std::to_string(within) + " of " +
                                token.text.substr(0, 40));
            }
    }
}

// A prolog longer than a piece, the root's start tag across the boundary at every
// byte: the prolog is kept byte for byte, as a short one is.
TEST_F(XfdlPieceBoundary, PrologAcrossPieceBoundariesIsKeptWhole) {
    const std::string root = "<XFDL version=\"4.0.0\" sid=\"Form\">";
    const std::string rest = "<page sid=\"P\"><field sid=\"F\"><value>v</value></field></page></XFDL>\n";
    const Read shortProlog = from_memory("<?xml version=\"1.0\"?>\n<!--x-->\n" + root + rest);
    ASSERT_EQ(shortProlog.status, 0) << shortProlog.tree;
    pwstest::TempDir dir("pws_xfdl_pieces_");
    for (size_t within = 0; within <= root.size(); ++within) {
        const std::string comment = "<!--" + std::string(kXFDLReadPiece - within - 4 - 3 - 22 - 1, 'x') + "-->";
        const std::string prolog = "<?xml version=\"1.0\"?>\n" + comment + "\n";
        ASSERT_EQ(prolog.size(), kXFDLReadPiece - within);
        Read expected = shortProlog;
        const size_t at = expected.tree.find("<!--x-->");
        ASSERT_NE(at, std::string::npos);
        expected.tree.replace(at, 8, comment);
        expect_same(dir, prolog + root + rest, expected, "root tag byte " + std::to_string(within));
    }
}

}  // namespace
