// The XFDL reader on real documents in memory pools: the form shape it builds, pages,
// items, options, arrays, computes compiled by the UFDL parser, the prolog, epilog and
// extra attributes it keeps, comments, and every structure error it reports.
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

class XfdlRead : public XfdlTest {};

const std::string kShape = "{ {global page {global global#2008 {version#";

TEST_F(XfdlRead, AnEmptyFormHasOnlyItsGlobalPageItemAndVersion) {
    std::string t = tree("<XFDL version=\"4.0.0\"></XFDL>");
    EXPECT_EQ(t, "{ @12390() @12391() {global page {global global#2008 {version#4037=4.0.0}}}}");
    // An empty root element is the same form; the sid names the form.
    t = tree("<XFDL version=\"4.0.0\" sid=\"Form1\"/>");
    EXPECT_EQ(t.rfind("{Form1 @12390() @12391() @12394(sid=\"Form1\") {global page", 0), 0u) << t;
}

TEST_F(XfdlRead, StructureErrorsAreReportedAndGiveNoForm) {
    struct Case {
        const char *text;
        uint32_t message;
    } cases[] = {
        {"<XFDL>", 12342},
        {"<XFDL></XFDL>", 12342},
        {"<FORM version=\"4.0.0\"></FORM>", 12341},
        {"<XFDL version=\"four\"></XFDL>", 12343},
        {"<XFDL version=\"4.0.0\" sid=\"1x\"></XFDL>", 12344},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"/>text<field sid=\"B\"/></page></XFDL>", 12332},
        {"<XFDL version=\"4.0.0\">words</XFDL>", 12332},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"/><page><field sid=\"A\"/></page></XFDL>", 12333},
        {"<XFDL version='4.0.0\" x=\"1'></XFDL>", 12343},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"/><title>late</title></XFDL>", 12334},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"/><label>x</label></page></XFDL>", 12335},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"><value content=\"compute\"><x/></value>"
         "</field></page></XFDL>", 12336},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"><value content=\"compute\"><cval>1</cval>"
         "<cval>2</cval></value></field></page></XFDL>", 12337},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"><value content=\"compute\"><compute>a</compute>"
         "<compute>b</compute></value></field></page></XFDL>", 12338},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"><value>a<b/></value></field></page></XFDL>", 12339},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"><value content=\"compute\"><compute>a<b/>"
         "</compute></value></field></page></XFDL>", 12340},
        {"<XFDL version=\"4.0.0\"><form sid=\"P\"/></XFDL>", 12345},
        {"<XFDL version=\"4.0.0\"><page sid=\"P_\"><field sid=\"a-b\"/></page></XFDL>", 12344},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"A\"><value content=\"odd\">1</value></field></page></XFDL>",
         12346},
        // Syntax errors, an empty document and a document cut short.
        {"<XFDL version=\"4.0.0\"><page sid=\"P\"></XFDL>", 12331},
        {"", 12331},
        {"<XFDL version=\"4.0.0\"><page sid=\"P\">", 12331},
        {"<XFDL version=\"4.0.0\"></XFDL><XFDL version=\"4.0.0\"></XFDL>", 12331},
        // An entity from outside is never fetched: the reference stays unresolved.
        {"<!DOCTYPE XFDL [<!ENTITY x SYSTEM \"/etc/passwd\">]><XFDL version=\"4.0.0\"><page sid=\"P\">"
         "<field sid=\"A\"><value>&x;</value></field></page></XFDL>", 0},
    };
    for (const Case &c : cases) {
        TEClearError(theGlobalSystem);
        int16_t status = 0;
        PWSObject *form = read(c.text, &status);
        if (c.message == 0) {
            ASSERT_NE(form, nullptr) << c.text;
            std::string t = xfdltest::print(form);
            EXPECT_EQ(t.find("root:"), std::string::npos) << t;
            EXPECT_NE(t.find("{value#"), std::string::npos) << t;
            EXPECT_NE(t.find("=}"), std::string::npos) << "the reference is not expanded: " << t;
            FNDestroy(form);
            continue;
        }
        EXPECT_EQ(form, nullptr) << c.text;
        EXPECT_EQ(status, -1) << c.text;
        FNDestroy(form);
        pwstest::Record r = pwstest::last_record(TE_ERROR);
        EXPECT_EQ(r.message, c.message) << c.text;
        EXPECT_EQ(r.location, 12154u) << c.text;
        EXPECT_EQ(r.text.rfind("File=MEMORY Line=", 0), 0u) << r.text;
    }
    // White space between elements is fine.
    EXPECT_EQ(tree("<XFDL version=\"4.0.0\">\n\t<page sid=\"P\">\r\n \t<field sid=\"A\"/>\n\n<field sid=\"B\"/>\n"
                   "</page>\n</XFDL>\n")
                  .find("error"),
              std::string::npos);
}

TEST_F(XfdlRead, SyntaxErrorsCarryExpatsPositionAndReason) {
    TEClearError(theGlobalSystem);
    EXPECT_EQ(read("<XFDL version=\"4.0.0\">\n<page sid=\"P\">\n</pag>"), nullptr);
    pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, 12331u);
    EXPECT_EQ(r.text, "File=MEMORY Line=3 Col=2 (with tab=1)\n     Error=mismatched tag") << r.text;
}

TEST_F(XfdlRead, ValuesOptionsAndArraysTakeTheirNamesAndCodes) {
    EXPECT_EQ(item("<value>a &amp; b</value>"), "{value#4036=a & b}");
    // Characters arrive as UTF-8 and stay so.
    EXPECT_EQ(item("<value>caf&#xE9; &#x20AC;</value>"), "{value#4036=caf\xC3\xA9 \xE2\x82\xAC}");
    EXPECT_EQ(item("<value>x<![CDATA[ < y]]></value>"), "{value#4036=x < y}");
    EXPECT_EQ(item("<value></value><label/>"), "{value#4036=} {label#4018=}");
    // Unknown options keep their names with the unknown code; elements of arrays are
    // named by their tags, "ae" elements are unnamed; arrays nest.
    EXPECT_EQ(item("<custom_opt>1</custom_opt>"), "{custom_opt#7FFF=1}");
    EXPECT_EQ(item("<size content=\"array\">\n<ae>1</ae>\n<height>2</height><sub content=\"array\"><ae>3</ae></sub>"
                   "</size>"),
              "{size#402C {=1} {height=2} {sub {=3}}}");
    // mimedata loses its line breaks and indentation, never a whole piece.
    EXPECT_EQ(item("<mimedata>\n\t\t\t    QUJD\n\t\t\t    REVG\r\n\t\t\t    R0g=\n\t\t</mimedata>"),
              "{mimedata#401F=b64:QUJDREVGR0g=}");
    EXPECT_EQ(item("<mimedata>QU&#10;JD</mimedata>"), "{mimedata#401F=b64:QUJD}");
    // Other attributes are kept, escaped to read back the same.
    EXPECT_EQ(item("<value a=\"1 &lt; 2 &amp; &quot;q&quot;\" b='caf&#xE9;&#9;'>v</value>"),
              "{value#4036=v @12394(a=\"1 &lt; 2 &amp; &quot;q&quot;\" b=\"caf&#xE9;&#x09;\")}");
}

TEST_F(XfdlRead, PageAndFormLevelOptionsGoIntoGlobalItems) {
    std::string t = tree("<XFDL version=\"4.0.0\"><title>T</title><page sid=\"P\" class=\"c\"><label>L</label>"
                         "<bgcolor content=\"array\"><ae>1</ae></bgcolor><field sid=\"F\"/></page>"
                         "<page sid=\"Q\"><field sid=\"G\"/></page></XFDL>");
    EXPECT_NE(t.find("{global global#2008 {version#4037=4.0.0} {title#7FFF=T}}}"), std::string::npos) << t;
    EXPECT_NE(t.find("{P page @12394(class=\"c\") {global global#2008 {label#4018=L} {bgcolor#4001 {=1}}} "
                     "{F field#2007}}"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("{Q page {G field#2007}}"), std::string::npos) << t;
}

TEST_F(XfdlRead, ComputesAreCompiledAndKeepTheirCurrentValue) {
    EXPECT_EQ(item("<value content=\"compute\"><cval>3</cval><compute>a + b</compute></value>"),
              "{value#4036=3 compute[a + b]}");
    // The compute's white space is layout; a trailing line comment cannot swallow the end.
    EXPECT_EQ(item("<value content=\"compute\">\n\t<compute>\n\t\tP.F.value *\n \"2\" // doubled\n\t</compute>\n"
                   "\t<cval c=\"1\">4</cval>\n</value>"),
              "{value#4036=4 compute[P.F.value * \"2\"] @12392(c=\"1\")}");
    // A literal is the value itself.
    EXPECT_EQ(item("<value content=\"compute\"><cval>old</cval><compute>\"abc\"</compute></value>"),
              "{value#4036=abc}");
    // Not an expression: the read fails and nothing is left behind.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(item("<value content=\"compute\"><compute>a +</compute></value>").rfind("error", 0), 0u);
    EXPECT_EQ(item("<value content=\"compute\"><compute>1 /* open</compute></value>").rfind("error", 0), 0u);
    // The expression cannot reach beyond its own option of the wrapper.
    EXPECT_EQ(item("<value content=\"compute\"><compute>a; other = \"2\"</compute></value>"), "{value#4036 compute[a]}");
}

// The computes of one read are compiled one after another from the same wrapper:
// each reads exactly its own text, whatever came before it, long or short, literal or
// not; a bad one after good ones fails the read with the same report as alone.
TEST_F(XfdlRead, EachComputeOfAReadReadsOnlyItsOwnText) {
    const std::string longText = "P.F.value + \"" + std::string(3000, 'y') + "\"";
    const std::string computes[] = {longText, "a", "\"lit\"", "b * c", longText + " + d", "e"};
    std::string body, expected;
    for (size_t i = 0; i < sizeof computes / sizeof computes[0]; ++i) {
        body += "<o" + std::to_string(i) + " content=\"compute\"><compute>" + computes[i] + "</compute></o" +
                std::to_string(i) + ">";
        expected += std::string(i ? " " : "") + "{o" + std::to_string(i) + "#7FFF" +
                    (computes[i] == "\"lit\"" ? "=lit}" : " compute[" + computes[i] + "]}");
    }
    EXPECT_EQ(item(body), expected);
    auto failure = [](const std::string &text) {
        TEClearError(theGlobalSystem);
        std::string t = item(text);
        pwstest::Record r = pwstest::last_record(TE_ERROR);
        return t + " | " + std::to_string(r.location) + " " + r.text;
    };
    const std::string bad = "<v content=\"compute\"><compute>a +</compute></v>";
    std::string alone = failure(bad);
    EXPECT_EQ(alone.rfind("error", 0), 0u) << alone;
    EXPECT_EQ(failure("<w content=\"compute\"><compute>" + longText + "</compute></w>" + bad), alone);
}

// A read remembers the codes it was given: a name keeps apart as item type and as option,
// and known names keep their codes among many others and beside names too long to keep.
TEST_F(XfdlRead, NamesKeepTheirCodesThroughoutARead) {
    std::string items, expected;
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        const std::string type = i % 3 ? "field" : "label";
        items += "<" + type + " sid=\"i" + n + "\"><label>a</label><o" + n + ">b</o" + n + "><value>c</value>"
                 "<label_option_name_longer_than_kept" + n + ">d</label_option_name_longer_than_kept" + n +
                 "><field>e</field></" + type + ">";
        expected += " {i" + n + (i % 3 ? " field#2007" : " label#200B") + " {label#4018=a} {o" + n +
                    "#7FFF=b} {value#4036=c} {label_option_name_longer_than_kept" + n + "#7FFF=d} {field#7FFF=e}}";
    }
    const std::string t = tree("<XFDL version=\"4.0.0\"><label>x</label><page sid=\"p\">" + items + "</page></XFDL>");
    EXPECT_NE(t.find("{global global#2008 {version#4037=4.0.0} {label#4018=x}}} {p page" + expected + "}}"),
              std::string::npos)
        << t;
}

TEST_F(XfdlRead, PrologEpilogAndRootAttributesAreKeptByteForByte) {
    const std::string prolog =
        "<?xml version=\"1.0\"?>\n<!-- <XFDL in a comment --><!DOCTYPE XFDL [<!ENTITY e \"<XFDL>\">]>\n"
        "<?pi <XFDL?>\n";
    const std::string epilog = "\n<!-- </XFDL> after --><?done?>\n";
    std::string t = tree(prolog + "<XFDL version=\"4.0.0\" xmlns=\"urn:x\" a=\"1\"><page sid=\"P\"/></XFDL >" + epilog);
    EXPECT_EQ(t.rfind("{ @12390(" + prolog + ") @12391(" + epilog + ") @12394(xmlns=\"urn:x\" a=\"1\")", 0), 0u) << t;
    // The epilog of an empty root element, and one that spans chunks of the read.
    std::string big(40000, ' ');
    t = tree("<XFDL version=\"4.0.0\"/>" + big + "<!--end-->");
    EXPECT_NE(t.find("@12391(" + big + "<!--end-->)"), std::string::npos);
    t = tree(big + "<XFDL version=\"4.0.0\"/>");
    EXPECT_NE(t.find("@12390(" + big + ")"), std::string::npos);
}

// A comment right after a start tag is that element's own (kind 1), even inside a
// simple value; one after an end tag belongs to the element that ended last (kind 2).
TEST_F(XfdlRead, CommentsBelongToTheElementTheyFollow) {
    std::string t = tree("<XFDL version=\"4.0.0\"><!--c0--><page sid=\"P\"><!--p1--><field sid=\"F\"><!--c1-->"
                         "<value>v<!--own--></value><!--c2--></field><!--c3--><![CDATA[ ]]></page><!--p2--></XFDL>");
    EXPECT_EQ(t.rfind("{ @12390() @12391() c1:<!--c0--> {global page {global global#2008 {version#4037=4.0.0}}}", 0),
              0u)
        << t;
    EXPECT_NE(t.find("{P page c1:<!--p1--> c2:<!--p2--> {F field#2007 c1:<!--c1--> c2:<!--c3--> "
                     "{value#4036=v c1:<!--own--> c2:<!--c2-->}}}"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("CDATA"), std::string::npos) << t;
    // Inside arrays and computed options; a comment inside a cval or compute is not kept.
    EXPECT_EQ(item("<choices content=\"array\"><!--a1--><ae>x</ae><!--e2--><ae><!--e1-->y</ae></choices><!--a2-->"
                   "<value content=\"compute\"><!--v1--><cval>3<!--no--></cval><compute>a<!--no--></compute>"
                   "<!--v1b--></value>"),
              "{choices#7FFF c1:<!--a1--> c2:<!--a2--> {=x c2:<!--e2-->} {=y c1:<!--e1-->}} "
              "{value#4036=3 compute[a] c1:<!--v1--> c1:<!--v1b-->}");
}

TEST_F(XfdlRead, DocumentsLargerThanOneChunkReadWhole) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += "<field sid=\"F" + std::to_string(i) + "\"><value>v" + std::to_string(i) + "</value></field>\n";
    PWSObject *form = read("<XFDL version=\"4.0.0\"><page sid=\"P\">" + body + "</page></XFDL>");
    ASSERT_NE(form, nullptr);
    PWSObject *last = FNGetLast(FNGetChildren(FNGetNext(FNGetChildren(form))));
    EXPECT_STREQ(FNGetName(last), "F2999");
    EXPECT_STREQ(FNGetValue(FNGetChildren(last), FN_ENCODING_PLAIN), "v2999");
    FNDestroy(form);
}

// Count lines the way a reader does: LF, CR LF and a lone CR each end one.
int readLineEnds(const std::string &text) {
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++n;
    return n;
}

// Documents of many blocks: a prolog and a value longer than a block, items on lines
// ended by LF, CR LF and a lone CR, a page whose global item comes after the page
// started.  Every node keeps its line, its order both ways and its parent, and the
// texts come whole, the value of 2 MiB spanning many blocks.
TEST_F(XfdlRead, LinesLinksAndTextsHoldAcrossBlocks) {
    const std::string breaks[] = {"\n", "\r\n", "\r"};
    const std::string prolog = "<?xml version=\"1.0\"?>\r\n<!-- " + std::string(70000, 'p') + " -->\n";
    const std::string epilog = "\r\n<!-- " + std::string(70000, 'e') + " -->\n";
    for (size_t bigSize : {size_t(150000), size_t(2) << 20}) {
        SCOPED_TRACE(bigSize);
        const std::string big(bigSize, 'v');
        std::string doc = prolog + "<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\n<label>L</label>\r";
        int line = 1 + readLineEnds(doc);
        std::vector<int> itemLines;
        for (int i = 0; i < 400; ++i) {
            itemLines.push_back(line);
            std::string item = "<field sid=\"F" + std::to_string(i) + "\"><value>" +
                               (i == 200 ? big : "v" + std::to_string(i)) + "</value>" + breaks[i % 3] +
                               "<size content=\"array\"><ae>1</ae>" + breaks[(i + 1) % 3] + "<ae>2</ae></size></field>" +
                               breaks[(i + 2) % 3];
            line += readLineEnds(item);
            doc += item;
        }
        doc += "</page></XFDL>" + epilog;
        PWSObject *form = read(doc);
        ASSERT_NE(form, nullptr);
        void *text = nullptr;
        ASSERT_EQ(FNGetProperty(form, 0, kXFDLPropertyPrologKey, &text), 0);
        EXPECT_TRUE(static_cast<char *>(text) == prolog);
        ASSERT_EQ(FNGetProperty(form, 0, kXFDLPropertyEpilogKey, &text), 0);
        EXPECT_TRUE(static_cast<char *>(text) == epilog);
        EXPECT_EQ(FNGetStartLine(form), 3);
        PWSObject *page = FNGetNext(FNGetChildren(form));
        EXPECT_EQ(FNGetStartLine(page), 4);
        PWSObject *global = FNGetChildren(page);
        ASSERT_STREQ(FNGetName(global), "global");
        EXPECT_STREQ(FNGetName(FNGetChildren(global)), "label");
        EXPECT_EQ(FNGetStartLine(FNGetChildren(global)), 5);
        PWSObject *previous = global;
        int i = 0;
        for (PWSObject *item = FNGetNext(global); item; item = FNGetNext(item), ++i) {
            ASSERT_LT(i, 400);
            const int at = itemLines[static_cast<size_t>(i)];
            EXPECT_EQ(FNGetName(item), "F" + std::to_string(i));
            EXPECT_EQ(FNGetPrevious(item), previous);
            EXPECT_EQ(FNGetParentForm(item), page);
            EXPECT_EQ(FNGetDepth(item), FN_DEPTH_ITEM);
            EXPECT_EQ(FNGetStartLine(item), at) << FNGetName(item);
            PWSObject *value = FNGetChildren(item);
            PWSObject *size = FNGetNext(value);
            ASSERT_NE(size, nullptr);
            EXPECT_EQ(FNGetPrevious(size), value);
            EXPECT_EQ(FNGetParentForm(size), item);
            EXPECT_EQ(FNGetStartLine(size), at + 1);
            PWSObject *second = FNGetNext(FNGetChildren(size));
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(FNGetPrevious(second), FNGetChildren(size));
            EXPECT_EQ(FNGetParentForm(second), size);
            EXPECT_EQ(FNGetDepth(second), FN_DEPTH_OPTION + 1);
            EXPECT_STREQ(FNGetValue(second, FN_ENCODING_PLAIN), "2");
            EXPECT_EQ(FNGetStartLine(second), at + 2);
            EXPECT_EQ(FNGetNext(second), nullptr);
            if (i == 200) {
                EXPECT_TRUE(FNGetValue(value, FN_ENCODING_PLAIN) == big);
            } else {
                EXPECT_EQ(FNGetValue(value, FN_ENCODING_PLAIN), "v" + std::to_string(i));
            }
            previous = item;
        }
        EXPECT_EQ(i, 400);
        FNDestroy(form);
    }
}

TEST_F(XfdlRead, MissingArgumentsAreRefused) {
    PWSObject *form = reinterpret_cast<PWSObject *>(1);
    EXPECT_EQ(_UFLReadXMLFormFromPool(parser(), nullptr, 0, &form), -1);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(_UFLReadXMLFormFromPool(parser(), parser(), 0, nullptr), -1);
}

}  // namespace
