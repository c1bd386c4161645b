// The UFDL grammar run by the engine with the dump actions: the shapes of forms,
// pages, items and expressions, and the syntax errors with their exact texts.
#include <gtest/gtest.h>

#include <string>

#include "../../support/pws_test_records.h"
#include "ufdl_fixture.h"

namespace {

using Grammar = UfdlTest;

TEST_F(Grammar, ExpressionShapes) {
    struct Case {
        const char *text, *tree;
    } cases[] = {
        // '^' groups to the right, '-' to the left; unary minus takes the whole power
        {"x = \"2\" ^ \"3\" ^ \"2\";", "(= x (34 (1 2) (34 (1 3) (1 2))))"},
        {"x = \"8\" - \"2\" - \"1\";", "(= x (29 (29 (1 8) (1 2)) (1 1)))"},
        {"x = - a ^ b;", "(= x (33 _ (34 (5 a) (5 b))))"},
        {"x = a + b * c +. d % e / f;", "(= x (27 (28 (5 a) (30 (5 b) (5 c))) (31 (32 (5 d) (5 e)) (5 f))))"},
        {"x = a - -b;", "(= x (29 (5 a) (33 _ (5 b))))"},
        // parentheses make no node, only a count
        {"x = ((a));", "(= x (5 a p2))"},
        // comparisons and logic only inside a condition
        {"x = a < b ? \"1\" : \"0\";", "(= x (13 (22 (5 a) (5 b)) (14 (1 1) (1 0))))"},
        {"x = a != \"\" ? \"1\" : \"0\";", "(= x (13 (25 (5 a) (1)) (14 (1 1) (1 0))))"},
        {"x = ! a < b ? \"1\" : \"0\";", "(= x (13 (17 _ (22 (5 a) (5 b))) (14 (1 1) (1 0))))"},
        {"x = a <= b || c >= d && e == f ? g : h;",
         "(= x (13 (15 (20 (5 a) (5 b)) (16 (21 (5 c) (5 d)) (24 (5 e) (5 f)))) (14 (5 g) (5 h))))"},
        {"x = (a > b) ? c : d ? e : f;", "error -3"},
        {"x = (a > b) ? c : (d < e ? f : g);", "(= x (13 (23 p1 (5 a) (5 b)) (14 (5 c) (13 p1 (22 (5 d) (5 e)) (14 (5 f) (5 g))))))"},
        {"x = a < b;", "error -3"},
        {"x = a ? \"1\" : \"0\";", "error -3"},
        {"x = a < b < c ? d : e;", "error -3"},
        // references: texts as written; more than two dots or a dereference is dynamic
        {"x = p.f.value;", "(= x (5 p.f.value))"},
        {"x = p.f.value.sub;", "(= x (5 p.f.value.sub dyn))"},
        {"x = a->b->c;", "(= x (5 a->b->c dyn))"},
        {"x = page1.f[2][k];", "(= x (5 page1.f[2][k]))"},
        // arrays and tags
        {"x = [ \"1\", b = \"2\", <\"9\"> = c ];", "(= x (= (1 1)) (= b (1 2)) (= <9> (5 c)))"},
        {"v <\"12\"> = a + b;", "(= v <12> (28 (5 a) (5 b)))"},
        {"x < \"9\" > = a;", "(= x <9> (5 a))"},
        // calls: a kind-64 node over a kind-65 argument list
        {"x = pkg.fn(\"1\", y = a);", "(= x (64 pkg.fn _ (65 (= (1 1)) (= y (5 a)))))"},
        {"x = f();", "(= x (64 f _ (65)))"},
        {"x = p.g();", "(= x (64 p.g _ (65)))"},
        // an array as an argument: its elements become the argument's children
        {"x = f(g(a), [b]);", "(= x (64 f _ (65 (= (64 g _ (65 (= (5 a))))) (= (= (5 b))))))"},
        // inside an item the keyword 'new' is not listed, so newer is a reference
        {"x = newer;", "(= x (5 newer))"},
        {"x = 2;", "error -3"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.tree, statement(c.text)) << c.text;
}

TEST_F(Grammar, FormPagesAndItems) {
    struct Case {
        const char *text, *tree;
    } cases[] = {
        {"version = \"3.0.0\"; p = new page { }", "(form (version 3.0.0) (page p))"},
        {"version = \"3.0.0\"; a = \"1\"; p = new page { } q = new page { }",
         "(form (version 3.0.0) (= a (1 1)) (page p) (page q))"},
        {"version = \"3.0.0\"; p = new page { f = new field { value = \"1\"; } }",
         "(form (version 3.0.0) (page p (item f field (= value (1 1)))))"},
        {"version = \"3.0.0\"; p = new page { label = \"x\"; f = new field { } g = new box { } }",
         "(form (version 3.0.0) (page p (item global global (= label (1 x))) (item f field) (item g box)))"},
        // no page at all, statements after the first page or item, nested items
        {"version = \"3.0.0\";", "error -3"},
        {"version = \"3.0.0\"; p = new page { } a = \"1\";", "error -3"},
        {"version = \"3.0.0\"; p = new page { f = new field { } a = \"1\"; }", "error -3"},
        {"version = \"3.0.0\"; p = new page { f = new field { g = new field { } } }", "error -3"},
        // 'new' is a keyword only as a word of its own before a type: at form and page
        // level, where it is tried before identifiers, names that begin with it (or are
        // it) are read as references
        {"version = \"3.0.0\"; x = newer; p = new page { }", "(form (version 3.0.0) (= x (5 newer)) (page p))"},
        {"version = \"3.0.0\"; p = new page { x = newer; }",
         "(form (version 3.0.0) (page p (item global global (= x (5 newer)))))"},
        {"version = \"3.0.0\"; x = newtotal.value +. news; y = new_$1 + new.value; z = new; p = new page { }",
         "(form (version 3.0.0) (= x (27 (5 newtotal.value) (5 news))) (= y (28 (5 new_$1) (5 new.value))) "
         "(= z (5 new)) (page p))"},
        {"version = \"3.0.0\"; x = new-a; y = new/b; p = new page { }",
         "(form (version 3.0.0) (= x (29 (5 new) (5 a))) (= y (31 (5 new) (5 b))) (page p))"},
        // and so is a lone 'new' with white space before what follows it, since only a
        // word can follow the keyword
        {"version = \"3.0.0\"; z = new ;\n x = new\r\n\t+ a; p = new page { y = new\n\t; }",
         "(form (version 3.0.0) (= z (5 new)) (= x (28 (5 new) (5 a))) (page p (item global global (= y (5 new)))))"},
        // written as a page or an item, it is the keyword after any separator
        {"version = \"3.0.0\"; p = new/* c */page { f = new\r\n// c\r\nfield { } } q = new\tpage{}",
         "(form (version 3.0.0) (page p (item f field)) (page q))"},
        // a type must stand apart from it, and 'page' and 'version' are words too
        {"version = \"3.0.0\"; p = newpage { }", "error -3"},
        {"version = \"3.0.0\"; p = new pagex { }", "error -3"},
        {"versionx = \"3.0.0\"; p = new page { }", "error -3"},
        {"version = \"3.0.0\"; p = new page { f = newfield { } }", "error -3"},
        {"version = \"3.0.0\"; x = renew; p = new page { }", "(form (version 3.0.0) (= x (5 renew)) (page p))"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.tree, tree(c.text)) << c.text;
}

TEST_F(Grammar, SyntaxErrorTexts) {
    struct Case {
        std::string text, report;
    } cases[] = {
        {"", "File=Memory, Line=1\n     Error=Unexpected end of file"},
        {"version = \"3.0.0\";\np = new page { }\n  q = x", "File=Memory, Line=3\n     Error=Unexpected token starting with 'x'"},
        // after a page an identifier starts the next page, so a lone word runs into the end
        {"version = \"3.0.0\";\np = new page { }\n  x", "File=Memory, Line=3\n     Error=Unexpected end of file"},
        {"version = \"3.0.0\";\n\x80", "File=Memory, Line=2\n     Error=Unexpected character with binary code 128"},
        {"version = \"3.0.0\";\x07", "File=Memory, Line=1\n     Error=Unexpected character with binary code 7"},
        // CR alone ends lines as CR LF does
        {"version = \"3.0.0\";\r\rp = new page {\r}\rq = x", "File=Memory, Line=5\n     Error=Unexpected token starting with 'x'"},
        {"version = \"3.0.0\";\r\n\r\np = new page {\r\n}\r\nq = x",
         "File=Memory, Line=5\n     Error=Unexpected token starting with 'x'"},
        {"#define X\n", "File=Memory, Line=1\n     Error=Unexpected token starting with '#'"},
    };
    for (const Case &c : cases) {
        seen().clear();
        TEClearError(theGlobalSystem);
        EXPECT_EQ("error -3", tree(c.text)) << c.text;
        pwstest::Record last = pwstest::last_record();
        EXPECT_EQ(c.report, last.text) << c.text;
        EXPECT_EQ(1001u, last.message);
        EXPECT_EQ(12213u, last.location);
    }
}

// A comment never closed is a fault of the text: the parse ends as after a syntax error,
// its last record the language error that names the text and the comment's line (no
// internal error, whose record would name our sources).
TEST_F(Grammar, CommentNeverClosed) {
    EXPECT_EQ("error -3", tree("version = \"3.0.0\";\n\n  /* open /* and */ still open\n\n"));
    const pwstest::Record last = pwstest::last_record();
    EXPECT_EQ("File=Memory, Line=5\n     Error=Comment never closed on line 3 of Memory", last.text) << all_reports();
    EXPECT_EQ(12213u, last.location);
    EXPECT_FALSE(reported("An internal error occured.")) << all_reports();
}

TEST_F(Grammar, FailedActionLeavesNothing) {
    // Every production's action failing in turn: the parse fails, the engine says so, and
    // the sanitizer run shows that nothing popped or still stacked leaks.
    const std::string form = "version = \"3.0.0\"; a <\"1\"> = [b.c.d.e->f[1], -g ^ \"2\", h.i(j = (k))];\n"
                             "p = new page { l = m > \"1\" ? n : o; q = new field { r = s.t(); } }";
    int failed = 0;
    for (int p = 0; p < 70; ++p) {
        seen().clear();
        ufdldump::Result r;
        r.failAt = p;
        int16_t s = ufdldump::parse(form, &r);
        if (s == 0) continue;  // that production does not occur in the form
        ++failed;
        EXPECT_EQ(-1, s) << p;
        EXPECT_TRUE(r.tree.empty()) << p;
        EXPECT_TRUE(reported("Language Semantic Error")) << p;
    }
    EXPECT_GT(failed, 40);
    ufdldump::Result whole;
    EXPECT_EQ(0, ufdldump::parse(form, &whole));
    EXPECT_FALSE(whole.tree.empty());
}

}  // namespace
