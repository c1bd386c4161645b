// UFDL text read into real form trees through the grammar's actions and the form
// library: pages, items and options with their codes, values and computes, the
// comments on the nodes they belong to, and failed reads that leave nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../../support/pws_quiet_display.h"
#include "../../support/pws_test_records.h"
#include "cp_mem.h"
#include "formcore/nodes/fl_node.h"
#include "ufdl3parse/ufdl_read.h"
#include "pwx_registry.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tess_glbl.h"
#include "../formcore/formcore_fixture.h"
#include "ufdl_fixture.h"

namespace {

// The vocabulary lookup the XFDL interface offers, until the form library registers it.
int16_t find_code(PWSObject *, const char *name, uint32_t kind) {
    // Kind 0x20000 asks for an item type; every other kind is looked up as an option. The two
    // tables are separate, so "field" is 2007 as an item type but 7FFF as an option.
    return int16_t(kind == 0x20000 ? CDFindItemTypeCode(name) : CDFindOptionTypeCode(name));
}

// Declared ahead because the two printers call each other: a node may carry a compute, and an
// argument list inside a compute is made of nodes.
std::string print_compute(ComputeNode *c);

// Prints a node and all below it as {name type#code=value compute comments children}, leaving out
// each part that is absent. An unnamed array element holding 1 therefore prints as {=1}, and the
// unnamed root starts with "{ ".
std::string print_node(PWSObject *node) {
    FLNode *n = fl_node(node);
    std::string s = "{";
    s += fl_name(n) ? fl_name(n) : "";
    if (const char *type = FNGetType(node)) s += std::string(" ") + type;
    // A zero code prints nothing, which is why pages and array elements show none in the expected
    // trees.
    if (n->typeCode) {
        char code[12];
        std::snprintf(code, sizeof code, "#%X", n->typeCode);
        s += code;
    }
    // A null value prints no "=" at all, while an empty one would still print "=", so the two can
    // be told apart.
    if (const char *value = fl_value(n)) s += std::string(FNGetValueEncoding(node) ? "=b64:" : "=") + value;
    if (ComputeNode *compute = fl_compute(n)) s += " " + print_compute(compute);
    // Comments are numbered from 1 and the first null ends the list; c1 marks those before the
    // node's content, c2 those after.
    for (size_t i = 1; FNGetComment(node, i, FN_COMMENT_BEFORE); ++i)
        s += std::string(" c1:") + FNGetComment(node, i, FN_COMMENT_BEFORE);
    for (size_t i = 1; FNGetComment(node, i, FN_COMMENT_AFTER); ++i)
        s += std::string(" c2:") + FNGetComment(node, i, FN_COMMENT_AFTER);
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) s += " " + print_node(k);
    return s + "}";
}

// Prints a compute in prefix form: kind, text, parenthesis count, dynamic mark, then operands. A
// missing operand is "_", so - a gives (33 _ (5 a)) and the operand's side stays visible.
std::string print_compute(ComputeNode *c) {
    if (!c) return "_";
    std::string s = "(" + std::to_string(c->kind);
    // The kind decides what value points to: a chain of nodes for an argument list, otherwise a
    // string. It has to be tested before value is used as text. An empty list prints as (65).
    if (c->kind == UFL_KIND_ARGLIST) {
        for (PWSObject *a = static_cast<PWSObject *>(c->value); a; a = FNGetNext(a)) s += " " + print_node(a);
    } else if (c->value) {
        s += std::string(" ") + static_cast<char *>(c->value);
    }
    if (c->parens) s += " p" + std::to_string(c->parens);
    if (c->flags & CN_FLAG_DYNAMIC_REF) s += " dyn";
    // Both sides are printed as soon as one exists, so a leaf stays short and a one-sided node
    // keeps its "_".
    if (c->left || c->right) s += " " + print_compute(c->left) + " " + print_compute(c->right);
    return s + ")";
}

// The helpers turn a whole read into one string, so a single comparison covers names, codes,
// values, computes, comments and their order.
class FormRead : public fltest::FormcoreTest {
  public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        fltest::register_implementation("com.zyr.xfdl.XFDL", "com.zyr.xfdl.XFDL", PWS_VERSION_1_0, 25,
                                        {{12, reinterpret_cast<PWSProc>(&find_code)}});
    }

  protected:
    void SetUp() override {
        fltest::FormcoreTest::SetUp();
        // Made after the base setup and released in TearDown, so its life is one test and ends
        // before the fixture object is destroyed.
        reports_ = std::make_unique<ReportLines>();
    }
    void TearDown() override { reports_.reset(); }

    // Read text with read flags: the printed tree, or "error"; the pool is checked to stay open.
    static std::string read(const std::string &text, uint32_t flags = 1) {
        // The extra byte keeps the allocation non-empty for the empty text; it is not set, and the
        // pool is told only text.size(). The buffer is freed after the pool on it is closed.
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
        // Starts as a non-null marker, so the null check after a failed read proves that
        // UFDLReadData itself cleared the pointer.
        PWSObject *tree = reinterpret_cast<PWSObject *>(1);
        int16_t s = UFDLReadData(pool, pool, flags, &tree);
        // A read that reports success but gives no tree also counts as "error".
        std::string out = s == 0 && tree ? print_node(tree) : "error";
        if (s != 0) {
            EXPECT_EQ(nullptr, tree);
        }
        EXPECT_EQ(int32_t(text.size()), DPTell(pool));  // read to its end, still open
        FNDestroy(tree);
        DPClose(&pool);
        cp_free(buffer);
        return out;
    }
    // The one option of item f, printed.
    static std::string option(const std::string &statement) {
        std::string tree = read("version = \"3.0.0\";\np = new page {\n f = new field {\n" + statement + "\n }\n}\n");
        const std::string open = "{f field#2007 ";
        // The trailing space matches only an item that has content. Without a match the whole
        // tree, or "error", is returned, so the failed comparison shows what was read.
        size_t at = tree.find(open);
        if (at == std::string::npos) return tree;
        at += open.size();
        // Drops the last three characters, the closing braces of f, its page and the root; the
        // option's own brace stays.
        return tree.substr(at, tree.size() - at - 3);
    }

    std::unique_ptr<ReportLines> reports_;
};

// Form-level options go into a global item on a global page. A page gets its own global item only
// when it has options of its own, as label shows. Unknown names get 3FFF as item types and 7FFF as
// options, and a form without a page fails.
TEST_F(FormRead, TheFormsShape) {
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0}}} {p page}}",
              read("version = \"3.0.0\"; p = new page { }"));
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0} {bgcolor#4001=white}}}"
              " {p page {global global#2008 {label#4018=x}} {f field#2007 {value#4036=1}} {g gizmo#3FFF}}}",
              read("version = \"3.0.0\"; bgcolor = \"white\";\n"
                   "p = new page { label = \"x\"; f = new field { value = \"1\"; } g = new gizmo { } }"));
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0}}} {p page {f field#2007 {zz#7FFF=1}}}}",
              read("version = \"3.0.0\"; p = new page { f = new field { zz = \"1\"; } }"));
    EXPECT_EQ("error", read("version = \"3.0.0\";"));
}

// A lone literal becomes the option's value with no compute, and an expression becomes a compute
// with no value unless a tag supplies one: <"12"> = a + b keeps both. Constant operands are not
// folded, so "x" +. "y" stays a kind 27 node over two literals.
TEST_F(FormRead, OptionValuesAndComputes) {
    struct Case {
        const char *text, *tree;
    } cases[] = {
        {"value = \"x\";", "{value#4036=x}"},
        {"value = \"x\" +. \"y\";", "{value#4036 (27 (1 x) (1 y))}"},
        {"value <\"12\"> = a + b;", "{value#4036=12 (28 (5 a) (5 b))}"},
        {"value <\"12\"> = \"7\";", "{value#4036=7}"},  // a tag on a literal is dropped
        {"mimedata = \"QUJD\";", "{mimedata#401F=b64:QUJD}"},
        {"value = - a ^ b;", "{value#4036 (33 _ (34 (5 a) (5 b)))}"},
        {"value = ((a));", "{value#4036 (5 a p2)}"},
        {"value = a < b ? \"1\" : \"0\";", "{value#4036 (13 (22 (5 a) (5 b)) (14 (1 1) (1 0)))}"},
        {"value = p.f.value.sub;", "{value#4036 (5 p.f.value.sub dyn)}"},
        {"value = a->b;", "{value#4036 (5 a->b dyn)}"},
        {"value = p.f.value;", "{value#4036 (5 p.f.value)}"},
        {"value = [ \"1\", b = \"2\", <\"9\"> = c ];", "{value#4036 {=1} {b=2} {=9 (5 c)}}"},
        {"value = pkg.fn(\"1\", y = a);", "{value#4036 (64 pkg.fn _ (65 {=1} {y (5 a)}))}"},
        {"value = f();", "{value#4036 (64 f _ (65))}"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.tree, option(c.text)) << c.text;
}

// A compute prints back to text that reads as the same tree: argument names, arrays
// inside calls and arrays as operands keep their names and brackets.  An element's
// tag (its cached value) is left out, as it always was.
TEST_F(FormRead, ComputesPrintBackToTheSameTree) {
    auto printed = [](const std::string &expression) {
        const std::string text = "version = \"3.0.0\";\np = new page {\n f = new field {\nvalue = " + expression +
                                 ";\n }\n}\n";
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
        PWSObject *tree = nullptr;
        std::string out = "error";
        if (UFDLReadData(pool, pool, 1, &tree) == 0 && tree) {
            PWSObject *node = tree;
            // Goes down one level per name, passing over siblings such as the global page; a name
            // not found leaves node null and ends the walk.
            for (const char *name : {"p", "f", "value"}) {
                PWSObject *k = FNGetChildren(node);
                while (k && (!FNGetName(k) || std::strcmp(FNGetName(k), name) != 0)) k = FNGetNext(k);
                node = k;
                if (!node) break;
            }
            const char *compute = node ? FNGetComputeString(node) : nullptr;
            out = compute ? compute : "<none>";
        }
        FNDestroy(tree);
        DPClose(&pool);
        cp_free(buffer);
        return out;
    };
    // Spacing is compared exactly: unary minus prints a space of its own, hence the two spaces
    // after ^ in the sixth case.
    const struct {
        const char *expression, *printed;
    } cases[] = {
        {"f(\"1\", b = \"2\")", "f(\"1\", b = \"2\")"},
        {"f([\"1\", \"2\"], k = [\"3\"])", "f([\"1\", \"2\"], k = [\"3\"])"},
        {"pkg.fn([[\"1\", k = a.b], \"2\"], m = [x] +. \"y\")",
         "pkg.fn([[\"1\", k = a.b], \"2\"], m = [x] +. \"y\")"},
        {"[\"1\"] +. \"2\"", "[\"1\"] +. \"2\""},
        {"a == \"1\" ? [\"x\"] : [\"y\", \"z\"]", "a == \"1\" ? [\"x\"] : [\"y\", \"z\"]"},
        {"([\"1\", b]) ^ - [c]", "([\"1\", b]) ^  - [c]"},
        {"f(k <\"9\"> = c, <\"8\"> = d)", "f(k = c, d)"},
    };
    for (const auto &c : cases) {
        const std::string text = printed(c.expression);
        EXPECT_EQ(c.printed, text) << c.expression;
        // Any '<' in the expression ends the case here, so one with a less-than comparison would
        // skip the two checks below as well.
        if (std::strchr(c.expression, '<')) continue;  // the tags are not printed
        // Compares trees as well as text, so a lost parenthesis count, argument name or nesting
        // level shows up.
        EXPECT_EQ(option("value = " + std::string(c.expression) + ";"), option("value = " + text + ";"))
            << c.expression;
        // Printing must settle at once: the printed text, read and printed again, gives itself.
        EXPECT_EQ(text, printed(text)) << c.expression;
    }
}

// A comment just after an opening brace is a c1 of that page or item, and one after the closing
// brace is its c2. After an option, a comment on the same line is c1 and one on the next line is
// c2.
TEST_F(FormRead, CommentsLandOnTheirNodes) {
    EXPECT_EQ("{ c1:// before {global page {global global#2008 {version#4037=3.0.0 c1:// same line}}}"
              " {p page c1:/* open */ c2:// closed {f field#2007 c1:// f open c2:/* f closed */"
              " {value#4036=1 c2:// next line}}}}",
              read("// before\nversion = \"3.0.0\"; // same line\np = new page { /* open */\n"
                   " f = new field { // f open\n  value = \"1\";\n  // next line\n } /* f closed */\n"
                   "} // closed\n"));
    // dropped with read flag 4; includes dropped (0) or kept as comments (1)
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0}}} {p page}}",
              read("// before\nversion = \"3.0.0\"; p = new page { }", 5));
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0}}} {p page}}",
              read("version = \"3.0.0\";\n#include \"x\"\np = new page { }", 0));
    // The kept directive lands like a comment on the line after the option: as a c2 of version.
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0 c2:#include \"x\"}}} {p page}}",
              read("version = \"3.0.0\";\n#include \"x\"\np = new page { }", 1));
}

// A read remembers the codes it was given: a name keeps apart as item type and as option,
// and known names keep their codes among many others and beside names too long to keep.
TEST_F(FormRead, NamesKeepTheirCodesThroughoutARead) {
    std::string items, expected;
    // Every third item is a label, the rest are fields, and each one also has options called label
    // and field. The o and long names add 300 different unknown options, among which label and
    // value must still give 4018 and 4036.
    for (int i = 0; i < 150; ++i) {
        const std::string n = std::to_string(i);
        items += " i" + n + " = new " + (i % 3 ? "field" : "label") + " { label = \"a\"; o" + n +
                 " = \"b\"; value = \"c\"; label_option_name_longer_than_kept" + n + " = \"d\"; field = \"e\"; }";
        expected += " {i" + n + (i % 3 ? " field#2007" : " label#200B") + " {label#4018=a} {o" + n +
                    "#7FFF=b} {value#4036=c} {label_option_name_longer_than_kept" + n + "#7FFF=d} {field#7FFF=e}}";
    }
    // Here label is met as an option before any item uses it as a type, so a code remembered by
    // name alone would give i0 the wrong one.
    const std::string tree = read("version = \"3.0.0\"; label = \"x\"; p = new page {" + items + " }");
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0} {label#4018=x}}} {p page" + expected + "}}",
              tree);
}

TEST_F(FormRead, FailedReadsReport) {
    EXPECT_EQ("error", read(""));
    EXPECT_TRUE(ReportLines::has("File=Memory, Line=1\n     Error=Unexpected end of file")) << ReportLines::all();
    // The syntax error was searched for among all report lines because it is not the last record:
    // the read adds message 118 after it, still with code -3.
    pwstest::Record last = pwstest::last_record();
    EXPECT_EQ(118u, last.message);
    EXPECT_EQ(12592u, last.location);
    EXPECT_EQ(-3, last.code);
    // 'new' is a keyword only as a word of its own: newer is a name at every level
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0} {x#7FFF (5 newer)}}} {p page}}",
              read("version = \"3.0.0\"; x = newer; p = new page { }"));
    EXPECT_EQ("{value#4036 (5 newer)}", option("value = newer;"));
    // with includes opened, a missing one fails the read; an optional one is skipped
    EXPECT_EQ("error", read("version = \"3.0.0\";\n#include \"no-such-file\"\np = new page { }", 2));
    // The skipped directive leaves no c2 on version, since flag 2 is given without flag 1.
    EXPECT_EQ("{ {global page {global global#2008 {version#4037=3.0.0}}} {p page}}",
              read("version = \"3.0.0\";\n#optinclude \"no-such-file\"\np = new page { }", 2));
    // With every pointer null the call must return -1, not the -3 of a syntax error, and must not
    // write through the missing tree pointer.
    EXPECT_EQ(-1, UFDLReadData(nullptr, nullptr, 0, nullptr));
}

}  // namespace
