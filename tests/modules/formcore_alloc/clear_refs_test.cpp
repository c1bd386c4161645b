// The form library's walks with no memory to be had: what must be done whatever
// happens (clearing what a compute remembered of other nodes) asks for none.
#include <string>
#include <utility>
#include <vector>

#include "../../support/pws_counting_new.h"
#include "../formcore/formcore_fixture.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "tessutil/cp_mem_hook.h"

namespace {

class FormWalksWithoutMemory : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void TearDown() override {
        for (PWSObject *f : forms) FNDestroy(f);
    }
    // A form read from UFDL text with computes on, kept for the tear-down.
    PWSObject *read(const std::string &text) {
        PWSObject *f = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
        if (f) forms.push_back(f);
        return f;
    }
    static std::string value(PWSObject *form, const std::string &reference) {
        PWSObject *v = PWS_formNodeP_UFLDereference(form, reference.c_str(), 0, UFL_SCOPE_OPTION);
        if (!v) return "<no node>";
        const char *text = FNGetValue(v, FN_ENCODING_PLAIN);
        return text ? text : "";
    }
    std::vector<PWSObject *> forms;
};

std::string repeat(const std::string &piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// The reference targets a compute tree caches, in its own nodes and inside the arguments
// of its calls: (targets still set, targets in all).
std::pair<size_t, size_t> cached_targets(ComputeNode *tree) {
    std::pair<size_t, size_t> counts{0, 0};
    std::vector<ComputeNode *> computes{tree};
    while (!computes.empty()) {
        ComputeNode *c = computes.back();
        computes.pop_back();
        if (!c) continue;
        if (c->kind == UFL_TOKEN_IDENT) {
            ++counts.second;
            counts.first += c->cachedTarget != nullptr;
        }
        computes.push_back(c->left);
        computes.push_back(c->right);
        if (c->kind != UFL_KIND_ARGLIST) continue;
        std::vector<PWSObject *> nodes;
        for (auto *a = static_cast<PWSObject *>(c->value); a; a = FNGetNext(a)) nodes.push_back(a);
        while (!nodes.empty()) {
            PWSObject *n = nodes.back();
            nodes.pop_back();
            computes.push_back(FNGetComputeNode(n));
            for (PWSObject *k = FNGetChildren(n); k; k = FNGetNext(k)) nodes.push_back(k);
        }
    }
    return counts;
}

// Clearing the cached targets of a tree wider and deeper than any walk's own room takes
// no memory, so it clears them all even when none can be had: a target left behind
// would be read after its node was destroyed or renamed.
TEST_F(FormWalksWithoutMemory, CachedTargetsAreAllClearedWithoutMemory) {
    constexpr size_t kLevels = 300;
    // A sum leaning right: every level leaves an operand waiting while the walk goes on.
    const std::string sum = repeat("A.value + (", kLevels) + "A.value" + repeat(")", kLevels);
    const std::string calls = repeat("strlen(", kLevels) + "A.value" + repeat(")", kLevels);
    const std::string wide = "strlen(" + repeat("A.value + (", kLevels) + "A.value" + repeat(")", kLevels) + ")";
    auto form = [&](const char *a) {
        return "version = \"4.0.0\";\nP = new page {\nA = new field {\nvalue = \"" + std::string(a) +
               "\";\n}\nS = new field {\nvalue = " + sum + ";\n}\nC = new field {\nvalue = " + calls +
               ";\n}\nW = new field {\nvalue = " + wide + ";\n}\n}\n";
    };
    PWSObject *f = read(form("12"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(value(f, "P.C.value"), "1");
    for (const char *field : {"P.S.value", "P.C.value", "P.W.value"}) {
        SCOPED_TRACE(field);
        ComputeNode *tree = FNGetComputeNode(PWS_formNodeP_UFLDereference(f, field, 0, UFL_SCOPE_OPTION));
        ASSERT_NE(tree, nullptr);
        // The run cached what the references found.
        const auto before = cached_targets(tree);
        ASSERT_GT(before.second, 0u);
        ASSERT_GT(before.first, 0u);
        cp_mem_fail_nth(1);
        CNClearStaticRefs(tree);
        const bool asked = cp_mem_failed();
        cp_mem_fail_nth(0);
        EXPECT_FALSE(asked) << "the clear asked for memory";
        EXPECT_EQ(cached_targets(tree), std::make_pair(size_t{0}, before.second));
    }
    // The references find their targets again: a change computes what a form read with
    // the new value from the start computes.
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "P.A.value", 0, "7"), 0) ;
    PWSObject *fresh = read(form("7"));
    ASSERT_NE(fresh, nullptr) ;
    for (const char *field : {"P.S.value", "P.C.value", "P.W.value"}) {
        EXPECT_EQ(value(f, field), value(fresh, field)) << field;
    }
    EXPECT_EQ(value(f, "P.S.value"), std::to_string(7 * (kLevels + 1)));
}

}  // namespace
