// The UFDL engine's short ways, each against the long way it stands for: passing
// reductions done in place (chains of them remembered for the parse) against the same
// productions run through their actions; string literals that stay texts until an
// operator, a call or parentheses need a compute node; depths given to nodes as they
// are made against the form library's own numbering; and reads one after another on
// one thread, whole or failing at any allocation, that leave nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "formcore/nodes/fl_node.h"
#include "ufdl3parse/slicc.h"
#include "tess_dp.h"
#include "ufdl_dump_actions.h"
#include "ufdl_fixture.h"
#include "ufdl_form_fixture.h"
#include "ufdl_tables.h"

namespace {

// The dump actions, with the productions whose dump action hands its one symbol up
// unchanged given to the engine as passing ones instead.
const SLICCAction *engine_paths_passing_actions() {
    static SLICCAction table[UFDL_PRODUCTION_COUNT];
    const SLICCAction *dump = ufdldump::actions();
    for (int p = 0; p < UFDL_PRODUCTION_COUNT; ++p) table[p] = dump[p];
    for (int p : {12, 16, 17, 18, 21, 23, 25, 37, 41, 43, 45, 51, 55, 57, 64, 65}) table[p] = SLICC_PassAction;
    return table;
}

// Parse text with actions: the status, and the tree and the actions run in *result.
int16_t engine_paths_parse(const std::string &text, const SLICCAction *actions, ufdldump::Result *result) {
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
    SLICCParser *parser = SLICC_NewParserWithActions(nullptr, pool, "\r\n", 32000, 0, nullptr, result, actions);
    int16_t status = parser ? SLICC_Parse(&parser) : -1;
    DPClose(&pool);
    cp_free(buffer);
    return status;
}

// Every operand kind in every place an expression can stand, so that chains start from
// many states below and end on many lookaheads (more than the engine remembers at once).
std::string engine_paths_expressions() {
    const char *operands[] = {"\"s\"", "a", "a.b", "a.b.c.d", "a->b", "f()", "p.f(\"1\")", "[\"1\", b]", "(a)", "- a",
                              "a[1]", "\"x\" ^ b"};
    std::string text = "version = \"3.0.0\";\np = new page {\n i = new field {\n";
    int n = 0;
    for (const char *x : operands) {
        for (const char *y : operands) {
            const std::string s = "  o" + std::to_string(n++);
            text += s + "a = " + x + ";\n";
            text += s + "b = " + x + " + " + y + " * " + x + " +. " + y + " % " + x + ";\n";
            text += s + "c = [" + x + ", " + y + ", k = " + x + ", <\"t\"> = " + y + "];\n";
            text += s + "d = g(" + x + ", " + y + ", k = " + x + ");\n";
            text += s + "e = " + x + " < " + y + " || ! " + x + " == " + y + " && (" + x + " >= " + y + ") ? " + x +
                    " : " + y + " / " + x + ";\n";
            text += s + "f <\"v\"> = (" + x + ") - " + y + " ^ - " + x + ";\n";
        }
    }
    return text + " }\n}\n";
}

using EnginePathsGrammar = UfdlTest;

TEST_F(EnginePathsGrammar, PassingInPlaceGivesTheTreesOfThePassingActions) {
    const std::vector<std::string> texts = {
        engine_paths_expressions(),
        "version = \"3.0.0\"; x = a; p = new page { y = [\"1\", (b)]; f = new field { z = f(a, b); } }",
        "version = \"3.0.0\"; x = a +;",  // a syntax error after chains
        "version = \"3.0.0\"; /* c */ x = /* d */ a /* e */ ; p = new page { }",
    };
    for (const std::string &text : texts) {
        ufdldump::Result run, passed;
        int16_t runStatus = engine_paths_parse(text, ufdldump::actions(), &run);
        int16_t passedStatus = engine_paths_parse(text, engine_paths_passing_actions(), &passed);
        EXPECT_EQ(runStatus, passedStatus) << text;
        EXPECT_EQ(run.tree, passed.tree) << text;
        if (runStatus == 0) {
            EXPECT_LT(passed.actions, run.actions) << text;
        }
    }
}

class EnginePathsRead : public ufdltest::ParserTest {
  protected:
    // The option of item f in a small form with statement, printed; or "error".
    static std::string option(const std::string &statement) {
        PWSObject *form = read("version = \"3.0.0\";\np = new page {\n f = new field {\n" + statement + "\n }\n}\n");
        if (!form) return "error";
        PWSObject *item = find(form, "f");
        std::string printed = item ? print(FNGetChildren(item)) : "<no item>";
        FNDestroy(form);
        return printed;
    }
};

// A literal alone is the option's value; where an operator, a call, parentheses or an
// array take it, it is the compute node it always was.
TEST_F(EnginePathsRead, StringLiteralsWhereverTheyStand) {
    struct Case {
        const char *text, *option;
    } cases[] = {
        {"value = \"x\";", "{value=x}"},
        {"value = (\"x\");", "{value=x}"},
        {"value <\"7\"> = \"x\";", "{value=x}"},
        {"mimedata = \"QUJD\";", "{mimedata=ABC}"},
        {"value = \"a\" +. \"b\";", "{value (\"a\" +. \"b\")}"},
        {"value = (\"a\") +. ((\"b\"));", "{value ((\"a\") +. ((\"b\")))}"},
        {"value = - \"1\";", "{value ( - \"1\")}"},
        {"value = \"2\" ^ \"3\";", "{value (\"2\" ^ \"3\")}"},
        {"value = a == \"1\" ? \"x\" : \"y\";", "{value (a == \"1\" ? \"x\" : \"y\")}"},
        {"value = f(\"1\", b = \"2\");", "{value (f(\"1\", b = \"2\"))}"},
        {"value = [\"1\", (\"2\"), <\"t\"> = \"3\", c = \"4\"];", "{value {=1} {=2} {=3} {c=4}}"},
        {"value = [\"1\", \"2\" +. \"3\"];", "{value {=1} { (\"2\" +. \"3\")}}"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.option, option(c.text)) << c.text;
}

// Every node's depth and every compute's, in one text.
void engine_paths_depths(PWSObject *node, std::string *out);

void engine_paths_compute_depths(ComputeNode *c, std::string *out) {
    for (; c; c = c->right) {
        if (c->kind == UFL_KIND_ARGLIST)
            for (PWSObject *arg = static_cast<PWSObject *>(c->value); arg; arg = FNGetNext(arg))
                engine_paths_depths(arg, out);
        engine_paths_compute_depths(c->left, out);
    }
}

void engine_paths_depths(PWSObject *node, std::string *out) {
    *out += std::string(FNGetName(node) ? FNGetName(node) : "-") + ":" + std::to_string(FNGetDepth(node)) + " ";
    engine_paths_compute_depths(FNGetComputeNode(node), out);
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) engine_paths_depths(k, out);
}

TEST_F(EnginePathsRead, DepthsAreTheFormLibrarysOwn) {
    PWSObject *form = read(
        "version = \"3.0.0\"; top = [\"1\", [\"2\", [\"3\"]]];\n"
        "p = new page { label = \"x\"; f = new field { value = \"1\"; size = [\"2\", \"3\"];\n"
        " format = g([\"a\", h(k = [\"b\"])], m = \"c\") +. \"d\"; } e = new box { } }\n"
        "q = new page { }");
    ASSERT_NE(nullptr, form);
    std::string asRead, renumbered;
    engine_paths_depths(form, &asRead);
    FNSetDepth(form, 0);
    engine_paths_depths(form, &renumbered);
    EXPECT_EQ(renumbered, asRead);
    EXPECT_NE(std::string::npos, asRead.find("version:3 top:3 -:4 -:4 -:5 -:5 -:6 ")) << asRead;
    FNDestroy(form);
}

// Reads one after another on this thread, each with one of its allocations failing in
// turn: a read is whole or gives nothing, and the next read is whole again.
TEST_F(EnginePathsRead, ReadsFailingAtAnyAllocationLeaveNothingBehind) {
    const std::string text =
        "version = \"3.0.0\"; // c\nx = [\"1\", \"2\" +. a, f(\"3\", k = (\"4\"))];\n"
        "p = new page { f = new field { value <\"5\"> = - \"5\" ^ b.c; label = \"x\"; } }";
    PWSObject *whole = read(text);
    ASSERT_NE(nullptr, whole);
    const std::string expected = print(whole);
    FNDestroy(whole);
    EXPECT_GT(read_failing_each_allocation(text, expected), 10u);
    PWSObject *again = read(text);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(expected, print(again));
    FNDestroy(again);
}

// Nodes made and freed outside any parse go straight to the allocator and back.
TEST(EnginePathsNodes, OutsideAParse) {
    for (int i = 0; i < 100; ++i) {
        SLICCNode *node = SLICC_NewNode();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(nullptr, node->attribute);
        EXPECT_EQ(0, node->state);
        SLICC_SetAttr(node, cp_strdup("text"), 5, nullptr);
        SLICC_FreeNode(node);
    }
}

}  // namespace
