// Array literals wherever they stand: alone (or in parentheses, or with a tag) an
// array is its option's elements; taken by an operator, a condition, a call or
// another array it is the argument-list compute node it always was.  The trees, the
// computes and every node's depth are compared as text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cp_mem.h"
#include "formcore/nodes/fl_node.h"
#include "ufdl_form_fixture.h"

namespace {

class Lex3Arrays : public ufdltest::ParserTest {
  protected:
    // Each node's name and depth, then (in braces) the argument lists of its compute,
    // then its children.
    static void depths(PWSObject *node, std::string *out) {
        *out += std::string(FNGetName(node) ? FNGetName(node) : "-") + ":" + std::to_string(FNGetDepth(node)) + " ";
        compute_depths(FNGetComputeNode(node), out);
        for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) depths(k, out);
    }
    static void compute_depths(ComputeNode *c, std::string *out) {
        for (; c; c = c->right) {
            if (c->kind == UFL_KIND_ARGLIST) {
                *out += "{ ";
                for (PWSObject *arg = static_cast<PWSObject *>(c->value); arg; arg = FNGetNext(arg)) depths(arg, out);
                *out += "} ";
            }
            compute_depths(c->left, out);
        }
    }
    // Item f's options after statement, printed with their depths; or "error".
    static std::string options(const std::string &statement) {
        PWSObject *form = read("version = \"3.0.0\";\np = new page {\n f = new field {\n" + statement + "\n }\n}\n");
        if (!form) return "error";
        PWSObject *item = find(form, "f");
        std::string printed;
        for (PWSObject *k = item ? FNGetChildren(item) : nullptr; k; k = FNGetNext(k)) {
            printed += print(k) + " [";
            depths(k, &printed);
            printed += "]";
        }
        FNDestroy(form);
        return printed;
    }
};

TEST_F(Lex3Arrays, WhereverTheyStand) {
    struct Case {
        const char *text, *options;
    } cases[] = {
        {"v = [\"1\"];", "{v {=1}} [v:3 -:4 ]"},
        {"v = [\"1\", \"2\", k = \"3\"];", "{v {=1} {=2} {k=3}} [v:3 -:4 -:4 k:4 ]"},
        {"v = ([\"1\", \"2\"]);", "{v {=1} {=2}} [v:3 -:4 -:4 ]"},
        {"v <\"t\"> = [\"1\", \"2\"];", "{v {=1} {=2}} [v:3 -:4 -:4 ]"},
        {"v <\"t\"> = (([\"1\"]));", "{v {=1}} [v:3 -:4 ]"},
        {"v = [[\"1\", \"2\"], [\"3\"], k = [a.b]];",
         "{v { {=1} {=2}} { {=3}} {k { (a.b)}}} [v:3 -:4 -:5 -:5 -:4 -:5 k:4 -:5 ]"},
        {"v = [\"1\"] +. \"2\";", "{v ([\"1\"] +. \"2\")} [v:3 { -:4 } ]"},
        {"v = - [\"1\"];", "{v ( - [\"1\"])} [v:3 { -:4 } ]"},
        {"v = [\"1\"] ^ [\"2\"];", "{v ([\"1\"] ^ [\"2\"])} [v:3 { -:4 } { -:4 } ]"},
        {"v = a == \"1\" ? [\"x\"] : [\"y\", \"z\"];",
         "{v (a == \"1\" ? [\"x\"] : [\"y\", \"z\"])} [v:3 { -:4 } { -:4 -:4 } ]"},
        {"v = f([\"1\", \"2\"], k = [\"3\"]);", "{v (f([\"1\", \"2\"], k = [\"3\"]))} [v:3 { -:4 -:5 -:5 k:4 -:5 } ]"},
        {"v <\"t\"> = f([\"1\"]) + [b];", "{v=t (f([\"1\"]) + [b])} [v:3 { -:4 -:5 } { -:4 } ]"},
        {"v = [\"1\"]; w = [\"2\", [\"3\"] +. \"4\"];",
         "{v {=1}} [v:3 -:4 ]{w {=2} { ([\"3\"] +. \"4\")}} [w:3 -:4 -:4 { -:5 } ]"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.options, options(c.text)) << c.text;
}

// A read failing at any allocation gives the whole form or nothing.
TEST_F(Lex3Arrays, ReadsFailingAtAnyAllocationAreWholeOrNothing) {
    const std::string text =
        "version = \"3.0.0\"; x = [\"1\", [\"2\"]];\np = new page { f = new field {\n"
        " a <\"t\"> = ([\"1\", k = \"2\"]); b = [\"1\"] +. [c]; d = g([\"1\"], [\"2\"] ^ \"3\");\n"
        " e = a == \"1\" ? [\"x\"] : - [\"y\"]; } }";
    PWSObject *whole = read(text);
    ASSERT_NE(nullptr, whole);
    const std::string expected = print(whole);
    FNDestroy(whole);
    const uint32_t reads = read_failing_each_allocation(text, expected);
    EXPECT_GT(reads, 10u);
    EXPECT_LT(reads, 20000u);
}

}  // namespace
