// The quick compile of the computes most forms hold (references joined by + - * /)
// against the UFDL parser it stands in for: every text compiles to the same tree node
// for node (kinds, texts, flags, links, owner) and the same printed compute, the texts
// of any other shape are left to the parser untouched, and forms read with the quick
// compile and without it hold the same trees, compute the same values and write the
// same text back.  A failing allocation fails the compile cleanly.
#include <cstring>
#include <string>
#include <vector>

#include "../../../bench/support/realistic_form.h"
#include "formcore/nodes/fl_node.h"
#include "tessutil/cp_mem_hook.h"
#include "ufl_tokens.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

class QuickCompute : public XfdlTest {
  protected:
    void TearDown() override {
        XFDLSetQuickComputes(true);
        XfdlTest::TearDown();
    }

    // The compile of text into a new option through the reader's entry, the quick compile
    // allowed or not; the option, or NULL when the compile failed.
    static PWSObject *compiled(const std::string &text, bool quick) {
        XFDLSetQuickComputes(quick);
        XFDLComputes computes{};
        PWSObject *option = FNNew();
        EXPECT_NE(option, nullptr);
        const int16_t status = _UFLBuildCompute(&computes, "4.0.0", text.data(), text.size(), option);
        XFDLComputesEnd(&computes);
        XFDLSetQuickComputes(true);
        if (status != 0) {
            FNDestroy(option);
            return nullptr;
        }
        return option;
    }

    // Every field of two compute trees, node for node; links compared by place.
    static void expect_same_tree(const ComputeNode *a, const ComputeNode *b, const ComputeNode *parentA,
                                 const ComputeNode *parentB, PWSObject *ownerA, PWSObject *ownerB,
                                 const std::string &what) {
        ASSERT_EQ(a == nullptr, b == nullptr) << what;
        if (!a) return;
        EXPECT_EQ(a->kind, b->kind) << what;
        EXPECT_EQ(a->dataType, b->dataType) << what;
        EXPECT_EQ(a->length, b->length) << what;
        EXPECT_EQ(a->flags, b->flags) << what;
        EXPECT_EQ(a->parens, b->parens) << what;
        ASSERT_EQ(a->value == nullptr, b->value == nullptr) << what;
        if (a->value) {
            EXPECT_STREQ(static_cast<const char *>(a->value), static_cast<const char *>(b->value)) << what;
        }
        EXPECT_EQ(a->cachedTarget, nullptr) << what;
        EXPECT_EQ(b->cachedTarget, nullptr) << what;
        EXPECT_EQ(a->missedFrom, b->missedFrom) << what;
        EXPECT_EQ(a->missedShape, b->missedShape) << what;
        EXPECT_EQ(a->parentCompute, parentA) << what;
        EXPECT_EQ(b->parentCompute, parentB) << what;
        // The root's owner is its option; the operands' none (they are reached from it).
        EXPECT_EQ(a->owner, parentA ? nullptr : ownerA) << what;
        EXPECT_EQ(b->owner, parentB ? nullptr : ownerB) << what;
        expect_same_tree(a->left, b->left, a, b, ownerA, ownerB, what + " left");
        expect_same_tree(a->right, b->right, a, b, ownerA, ownerB, what + " right");
    }

    struct Read {
        std::string tree, values, written;
    };
    // A form read, its computes run, with the quick compile allowed or not.
    Read read_and_run(const std::string &text, bool quick) {
        XFDLSetQuickComputes(quick);
        Read r;
        PWSObject *form = read(text);
        XFDLSetQuickComputes(true);
        EXPECT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
        if (!form) return r;
        r.tree = xfdltest::print(form);
        EXPECT_EQ(CNRunComputes(form, nullptr), 0);
        r.values = xfdltest::print(form);
        r.written = write(form);
        FNDestroy(form);
        return r;
    }
};

TEST_F(QuickCompute, CompilesTheTreeTheParserCompiles) {
    std::string longest = "A0.value", tooLong = "A0.value";
    for (int i = 1; i < 16; ++i) longest += (i % 3 ? " + A" : " * A") + std::to_string(i) + ".value";
    tooLong = longest + " - B.value";
    const std::string quick[] = {
        "a",
        "FIELD40.value + FIELD36.value",
        "P.F.value",
        "PAGE1.FIELD2.value.x",  // past two dots: resolved afresh each time
        "a - b - c",
        "a * b + c / d - e",
        "a + b * c * d - e / f",
        "a/b",
        " \t\r\n a\r\n+\tb \n",
        "a1_b.c2 * D_3",
        "newer.value + pages.x + Version1",  // keywords only as whole names
        longest,
        "P" + std::string(300, 'n') + ".value * b",  // names of any length
    };
    for (const std::string &text : quick) {
        SCOPED_TRACE(text);
        PWSObject *probe = FNNew();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(XFDLQuickCompute(text.data(), text.size(), probe), 0) << "not compiled quickly";
        FNDestroy(probe);
        PWSObject *fast = compiled(text, true);
        PWSObject *general = compiled(text, false);
        ASSERT_NE(fast, nullptr);
        ASSERT_NE(general, nullptr);
        ASSERT_NE(FNGetComputeNode(general), nullptr);
        expect_same_tree(FNGetComputeNode(fast), FNGetComputeNode(general), nullptr, nullptr, fast, general, "root");
        EXPECT_STREQ(FNGetComputeString(fast), FNGetComputeString(general));
        EXPECT_EQ(FNGetValue(fast, FN_ENCODING_PLAIN), nullptr);
        FNDestroy(fast);
        FNDestroy(general);
    }
    // Every other shape is the parser's: nothing done here, and the compile (or its
    // failure) the parser's alone.
    const std::string others[] = {
        tooLong,  "", "   ",   "a +",        "+ a",          "a b",       "a.",        ".a",       "a..b",
        "a. b",   "a .b",     "a.b.c.d.e",  "a +. b",       "a->b",      "a // c",    "a /* c */", "a / /b",
        "\"x\"",  "\"x\" + a", "fn(a)",     "P.fn(a, b)",   "(a)",       "a[1]",      "a.b[2]",   "new",
        "new + a", "page.x",  "a.Version",  "VERSION",      "1 + a",     "a + 1",     "a$b",      "_a",
        "a ^ b",  "a % b",    "-a",         "a + -b",       "a < b",     "a == b",    "!a",       "a ? b : c",
        "a;",     "a\\\nb",   "\xC3\xA9",   "a\fb",         std::string("a\0b", 3),
    };
    for (const std::string &text : others) {
        SCOPED_TRACE(text);
        PWSObject *probe = FNNew();
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(XFDLQuickCompute(text.data(), text.size(), probe), 1) << "compiled quickly";
        EXPECT_EQ(FNGetComputeNode(probe), nullptr);
        FNDestroy(probe);
        PWSObject *fast = compiled(text, true);
        PWSObject *general = compiled(text, false);
        ASSERT_EQ(fast == nullptr, general == nullptr);
        if (fast) {
            EXPECT_EQ(xfdltest::print(fast), xfdltest::print(general));
        }
        FNDestroy(fast);
        FNDestroy(general);
    }
}

// Each allocation of a quick compile failing in turn: -1 with the want of memory reported,
// the option as it was, nothing left behind (the sanitizer build sees a leak).
TEST_F(QuickCompute, EachAllocationFailingLeavesTheOptionAsItWas) {
    const std::string text = "P.A.value + B.value * C.value - D.value";
    uint32_t n = 1;
    for (; n < 100; ++n) {
        PWSObject *option = FNNew();
        ASSERT_NE(option, nullptr);
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(n);
        const int16_t status = XFDLQuickCompute(text.data(), text.size(), option);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (!failed) {
            EXPECT_EQ(status, 0);
            EXPECT_STREQ(FNGetComputeString(option), "P.A.value + B.value * C.value - D.value");
            FNDestroy(option);
            break;
        }
        EXPECT_EQ(status, -1) << "allocation " << n;
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 108u) << "allocation " << n;
        EXPECT_EQ(FNGetComputeNode(option), nullptr) << "allocation " << n;
        FNDestroy(option);
    }
    EXPECT_GT(n, 7u);
}

// Forms read with the quick compile and without it: the realistic form (a compute every
// 2.5 KB adding two amounts), the test forms with computes of every shape, and computes
// quick and not side by side.
TEST_F(QuickCompute, FormsReadAlikeEitherWay) {
    const std::string data = PWS_TEST_DATA;
    struct Case {
        std::string name, text;
    } cases[] = {
        {"realistic", realform::make(realform::Language::Xfdl, 300000)},
        {"computes.xfdl", xfdltest::file_text(data + "/xfdl/computes.xfdl")},
        {"order_form.xfdl", xfdltest::file_text(data + "/xfdl/order_form.xfdl")},
        {"comments.xfdl", xfdltest::file_text(data + "/xfdl/comments.xfdl")},
        {"invoice.xfdl", xfdltest::file_text(data + "/forms/invoice.xfdl")},
        {"mixed", "<XFDL version=\"4.0.0\"><page sid=\"P\">"
                  "<field sid=\"A\"><value>2.5</value></field><field sid=\"B\"><value>4</value></field>"
                  "<field sid=\"S\"><value content=\"compute\"><compute>A.value * B.value - P.A.value</compute></value></field>"
                  "<field sid=\"T\"><value content=\"compute\"><compute>(A.value + B.value) * \"2\"</compute></value></field>"
                  "<field sid=\"U\"><value content=\"compute\"><compute>S.value / T.value + P.S.value</compute></value></field>"
                  "<field sid=\"V\"><value content=\"compute\"><compute>\n\t\tA.value\n\t\t+ U.value\n\t</compute></value></field>"
                  "</page></XFDL>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        const Read general = read_and_run(c.text, false);
        const Read fast = read_and_run(c.text, true);
        ASSERT_FALSE(general.tree.empty());
        EXPECT_EQ(fast.tree, general.tree);
        EXPECT_EQ(fast.values, general.values);
        EXPECT_EQ(fast.written, general.written);
    }
}

}  // namespace
