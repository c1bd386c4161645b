// Deep and long forms: trees nested far beyond what a stack or a 16-bit depth holds are
// numbered and freed without recursion; values nested deeper than the readers allow are
// refused with the line; a UFDL string holding a NUL is refused rather than cut; and a
// chain of computes each reading the next one is right at any length.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../ufdl3parse/ufdl_fixture.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "formcore_fixture.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_nodeops.h"
#include "flt_lint.h"
#include "tess_dp.h"
#include "ufl_core.h"

namespace {

class DeepForms : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void SetUp() override {
        fltest::FormcoreTest::SetUp();
        reports = std::make_unique<ReportLines>();
    }
    void TearDown() override {
        for (PWSObject *f : forms) FNDestroy(f);
        fl_use_dependency_index(true);
        reports.reset();
    }
    // A form read from text (UFDL or XFDL) with computes on, kept for the tear-down; NULL
    // when the read failed.
    PWSObject *read(const std::string &text) {
        ReportLines::lines().clear();
        PWSObject *f = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
        if (f) forms.push_back(f);
        return f;
    }
    // A UFDL form whose page P has one field F with the given value expression.
    static std::string ufdl_field(const std::string &expression) {
        return "version = \"3.0.0\";\nP = new page {\nF = new field {\nvalue = " + expression + ";\n}\n}\n";
    }
    static std::string value(PWSObject *form, const std::string &reference) {
        PWSObject *v = PWS_formNodeP_UFLDereference(form, reference.c_str(), 0, 0x10000);
        if (!v) return "<no node>";
        const char *text = FNGetValue(v, FN_ENCODING_PLAIN);
        return text ? text : "";
    }
    // The first child of the first child ... of n, and how many levels down it is.
    static PWSObject *innermost(PWSObject *n, int32_t *levels) {
        for (; FNGetChildren(n); ++*levels) n = FNGetChildren(n);
        return n;
    }
    // Every report since the last read, one line each.
    static std::string errors() { return ReportLines::all(); }

    // f written in its own language and read again: P.F.value still holds its array,
    // levels deep, around "x".
    void expect_written_and_read_again(PWSObject *f, int32_t levels) {
        char *written = nullptr;
        ASSERT_EQ(PWS_formNodeP_UFLWriteFormToString(f, &written, nullptr, 0), 0) << errors();
        PWSObject *again = read(written);
        cp_free(written);
        ASSERT_NE(again, nullptr) << errors();
        int32_t found = 0;
        PWSObject *n = innermost(PWS_formNodeP_UFLDereference(again, "P.F.value", 0, 0x10000), &found);
        EXPECT_EQ(found, levels);
        EXPECT_STREQ(FNGetValue(n, FN_ENCODING_PLAIN), "x");
    }

    std::vector<PWSObject *> forms;
    std::unique_ptr<ReportLines> reports;
};

std::string repeat(const std::string &piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST_F(DeepForms, NodesNestedBeyondSixteenBitsAreNumberedAndFreedWithoutRecursion) {
    // 40,000 nodes, each the only child of the one before: more levels than a 16-bit
    // depth counts.
    constexpr size_t kLevels = 40000;
    PWSObject *root = FNNew();
    PWSObject *at = root;
    for (size_t i = 0; i < kLevels; ++i) {
        PWSObject *child = FNNew();
        FNSetChildrenND(at, child);
        at = child;
    }
    FNSetDepth(root, FN_DEPTH_OPTION);
    size_t level = 0;
    bool inStep = true;
    for (PWSObject *n = root; n; n = FNGetChildren(n), ++level) {
        const int32_t expected = std::min<int32_t>(FN_DEPTH_OPTION + int32_t(level), INT16_MAX);
        if (FNGetDepth(n) != expected) {
            inStep = false;
            ADD_FAILURE() << "level " << level << " has depth " << FNGetDepth(n);
            break;
        }
    }
    EXPECT_TRUE(inStep);
    EXPECT_EQ(level, kLevels + 1);
    FNDestroy(root);

    // Calls nested in the arguments of calls: node, compute, argument list, node...
    PWSObject *top = FNNew();
    PWSObject *holder = top;
    for (size_t i = 0; i < 33000; ++i) {
        PWSObject *argument = FNNew();
        ComputeNode *list = fltest::cn(UFL_KIND_ARGLIST);
        CNSetValue(list, argument);
        ComputeNode *call = fltest::cn(UFL_KIND_CALL, "strlen", nullptr, list);
        FNSetComputeNode(holder, call);
        holder = argument;
    }
    FNSetComputeNode(holder, fltest::str("x"));
    FNSetDepth(top, FN_DEPTH_OPTION);
    EXPECT_EQ(FNGetDepth(holder), INT16_MAX);
    FNDestroy(top);

    // A left-leaning sum of 50,000 terms, freed on its own.
    ComputeNode *sum = fltest::str("1");
    for (size_t i = 0; i < 50000; ++i) sum = fltest::cn(UFL_TOKEN_PLUS, nullptr, sum, fltest::str("1"));
    CNDestroy(sum);
}

TEST_F(DeepForms, ValuesNestedTooDeepAreRefusedWithTheirLine) {
    struct Case {
        const char *what;
        std::string expression;
    };
    const Case cases[] = {
        {"a sum of 10,000 terms", "\"1\"" + repeat(" + \"1\"", 10000)},
        {"10,000 nested conditionals", repeat("\"1\" == \"0\" ? \"x\" : ", 10000) + "\"0\""},
        {"10,000 nested arrays", repeat("[", 10000) + "\"x\"" + repeat("]", 10000)},
        {"5,000 nested calls", repeat("strlen(", 5000) + "\"x\"" + repeat(")", 5000)},
        {"parentheses around 5,000 levels", repeat("(\"1\" + ", 5000) + "\"1\"" + repeat(")", 5000)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read(ufdl_field(c.expression)), nullptr) << c.what;
        const std::string text = errors();
        EXPECT_NE(text.find("Value nested more than 4096 levels deep"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find("Line=4"), std::string::npos) << c.what << ": " << text;
    }
    // The same expression in an XFDL compute is compiled by the same parser.
    const std::string xfdl = "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"F\">"
                             "<value content=\"compute\"><compute>\"1\"" +
                             repeat(" + \"1\"", 10000) + "</compute></value></field></page></XFDL>";
    EXPECT_EQ(read(xfdl), nullptr);
    EXPECT_NE(errors().find("Value nested more than 4096 levels deep"), std::string::npos);
}

TEST_F(DeepForms, ValuesNestedUpToTheLimitAreReadComputedAndWritten) {
    struct Case {
        const char *what;
        std::string expression;
        std::string value;
    };
    const Case cases[] = {
        {"a sum of 4,000 terms", "\"1\"" + repeat(" + \"1\"", 3999), "4000"},
        {"2,000 nested conditionals", repeat("\"1\" == \"0\" ? \"x\" : ", 2000) + "\"7\"", "7"},
        {"1,000 nested calls", "strlen(" + repeat("toupper(", 999) + "\"abc\"" + repeat(")", 1000), "3"},
    };
    for (const Case &c : cases) {
        PWSObject *f = read(ufdl_field(c.expression));
        ASSERT_NE(f, nullptr) << c.what << ": " << errors();
        EXPECT_EQ(value(f, "P.F.value"), c.value) << c.what;
        // Printed and written back, and read again to the same value.
        char *written = nullptr;
        ASSERT_EQ(PWS_formNodeP_UFLWriteFormToString(f, &written, nullptr, 0), 0) << c.what << ": " << errors();
        PWSObject *again = read(written);
        cp_free(written);
        ASSERT_NE(again, nullptr) << c.what << ": " << errors();
        EXPECT_EQ(value(again, "P.F.value"), c.value) << c.what;
    }
    // Arrays 4,000 deep: the innermost element sits 4,000 levels below its option.
    PWSObject *f = read(ufdl_field(repeat("[", 4000) + "\"x\"" + repeat("]", 4000)));
    ASSERT_NE(f, nullptr) << errors();
    int32_t levels = 0;
    PWSObject *n = innermost(PWS_formNodeP_UFLDereference(f, "P.F.value", 0, 0x10000), &levels);
    EXPECT_EQ(levels, 4000);
    EXPECT_EQ(FNGetDepth(n), FN_DEPTH_OPTION + 4000);
    EXPECT_STREQ(FNGetValue(n, FN_ENCODING_PLAIN), "x");
    expect_written_and_read_again(f, 4000);
}

TEST_F(DeepForms, AUfdlStringHoldingANulIsRefusedNotCut) {
    for (std::string literal : {std::string("\"a\\000b\""), std::string("\"a\\x00b\"")}) {
        EXPECT_EQ(read(ufdl_field(literal)), nullptr) << literal;
        const std::string text = errors();
        EXPECT_NE(text.find("A quoted string cannot hold a NUL character"), std::string::npos) << text;
        EXPECT_NE(text.find("Line=4"), std::string::npos) << text;
    }
    // A NUL byte written as such, read from a pool (a C string would end there).
    const std::string raw = ufdl_field(std::string("\"a\0b\"", 5));
    void *buffer = cp_malloc(raw.size());
    std::memcpy(buffer, raw.data(), raw.size());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(raw.size()), "rb");
    ReportLines::lines().clear();
    PWSObject *cut = PWS_XFDL_UFLReadFormPool(fl_xfdl_object(), pool, 0);
    DPClose(&pool);
    cp_free(buffer);
    EXPECT_EQ(cut, nullptr);
    if (cut) FNDestroy(cut);
    EXPECT_NE(errors().find("A quoted string cannot hold a NUL character"), std::string::npos) << errors();
    EXPECT_NE(errors().find("Line=4"), std::string::npos) << errors();
    // Escapes that stand for other bytes still read.
    PWSObject *f = read(ufdl_field("\"a\\001b\\x41\""));
    ASSERT_NE(f, nullptr) << errors();
    EXPECT_EQ(value(f, "P.F.value"), std::string("a\001bA"));
}

// An XFDL form whose field F has a value array nested levels deep.
std::string nested_xfdl_arrays(size_t levels) {
    return "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"F\">"
           "<value content=\"array\">" +
           repeat("<ae content=\"array\">", levels) + "<ae>x</ae>" + repeat("</ae>", levels) +
           "</value></field></page></XFDL>";
}

TEST_F(DeepForms, XfdlArraysNestedTooDeepAreRefusedFromTextAndFile) {
    const std::string deep = nested_xfdl_arrays(5000);
    // The reader's own words (its texts are registered when it starts).
    const std::string refusal = "Arrays nested more than 4096 levels deep";
    EXPECT_EQ(read(deep), nullptr);
    EXPECT_NE(errors().find(refusal), std::string::npos) << errors();
    EXPECT_NE(errors().find("Line=1"), std::string::npos) << errors();
    // From a file the reader takes the document in pieces.
    const std::string path = (root() / "deep.xfd").string();
    {
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(deep.data(), 1, deep.size(), out);
        std::fclose(out);
    }
    ReportLines::lines().clear();
    EXPECT_EQ(PWS_XFDL_UFLReadForm(fl_xfdl_object(), path.c_str(), 0), nullptr);
    EXPECT_NE(errors().find(refusal), std::string::npos) << errors();
    std::remove(path.c_str());
    // Up to the limit the array is read whole.
    PWSObject *f = read(nested_xfdl_arrays(4095));
    ASSERT_NE(f, nullptr) << errors();
    int32_t levels = 0;
    PWSObject *n = innermost(PWS_formNodeP_UFLDereference(f, "P.F.value", 0, 0x10000), &levels);
    EXPECT_EQ(levels, 4096);
    EXPECT_EQ(FNGetDepth(n), FN_DEPTH_OPTION + 4096);
    EXPECT_STREQ(FNGetValue(n, FN_ENCODING_PLAIN), "x");
    expect_written_and_read_again(f, 4096);
}

TEST_F(DeepForms, ALongXfdlAttributeReadFromAFileComesBackWhole) {
    // One attribute of 2 MB: expat waits for its end across many pieces of the file.
    const std::string long_value(2u << 20, 'a');
    const std::string text = "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"F\" "
                             "custom=\"" + long_value + "b\"><value>v</value></field></page></XFDL>";
    const std::string path = (root() / "long.xfd").string();
    {
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    TEClearError(theGlobalSystem);
    PWSObject *f = PWS_XFDL_UFLReadForm(fl_xfdl_object(), path.c_str(), 0);
    std::remove(path.c_str());
    ASSERT_NE(f, nullptr) << errors();
    forms.push_back(f);
    EXPECT_EQ(value(f, "P.F.value"), "v");
    char *written = nullptr;
    ASSERT_EQ(PWS_formNodeP_UFLWriteFormToString(f, &written, nullptr, 0), 0) << errors();
    const std::string out = written;
    cp_free(written);
    EXPECT_NE(out.find("custom=\"" + long_value + "b\""), std::string::npos);
}

// Fields f0 ... f(n-1) in document order, each computed from the next one plus 1, the
// last one plain.
std::string backward_chain(size_t n, const char *last) {
    std::string text = "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"P\">";
    for (size_t i = 0; i + 1 < n; ++i)
        text += "<field sid=\"f" + std::to_string(i) + "\"><value content=\"compute\"><compute>f" +
                std::to_string(i + 1) + ".value + \"1\"</compute></value></field>";
    text += "<field sid=\"f" + std::to_string(n - 1) + "\"><value>" + last + "</value></field></page></XFDL>";
    return text;
}

TEST_F(DeepForms, ABackwardChainIsRightAtAnyLength) {
    for (bool indexed : {true, false}) {
        fl_use_dependency_index(indexed);
        for (size_t n : {30u, 1000u}) {
            PWSObject *f = read(backward_chain(n, "1"));
            ASSERT_NE(f, nullptr) << errors();
            EXPECT_EQ(value(f, "P.f0.value"), std::to_string(n)) << n << (indexed ? " indexed" : " plain");
            EXPECT_EQ(value(f, "P.f" + std::to_string(n / 2) + ".value"), std::to_string(n - n / 2));
            // A change at the far end comes through to the front in the same run, each
            // compute evaluated at most twice (once, and once more seeing no change).
            PWSObject *last = PWS_formNodeP_UFLDereference(f, ("P.f" + std::to_string(n - 1) + ".value").c_str(), 0,
                                                           0x10000);
            FNSetValue(last, cp_strdup("100"), FN_ENCODING_PLAIN);
            EXPECT_EQ(CNRunComputes(f, last), 0);
            EXPECT_EQ(value(f, "P.f0.value"), std::to_string(n + 99));
            PWSObject *first = PWS_formNodeP_UFLDereference(f, "P.f0.value", 0, 0x10000);
            EXPECT_LE(fl_last_run_evaluations(f, first), 2u);
        }
    }
}

// Two forms whose arrays nest 100,000 levels deep merge element by element: the
// walk (and the check for signed content before it) goes down both trees together, and
// what only the other form has at the innermost level is added there.
TEST_F(DeepForms, FormsHundredThousandDeepMergeElementByElement) {
    constexpr size_t kLevels = 100000;
    const std::string text = "version = \"4.0.0\";\nP = new page {\nF = new field {\nvalue = \"x\";\n}\n}\n";
    PWSObject *f = read(text);
    PWSObject *other = read(text);
    ASSERT_TRUE(f && other) << errors();
    PWSObject *deepest[2] = {};
    for (PWSObject *form : {f, other}) {
        PWSObject *at = PWS_formNodeP_UFLDereference(form, "P.F.value", 0, 0x10000);
        ASSERT_NE(at, nullptr);
        for (size_t i = 0; i < kLevels; ++i) {
            PWSObject *element = FNNew();
            FNSetName(element, cp_strdup("e"));
            FNAppendChild(at, element);
            at = element;
        }
        deepest[form == other] = at;
    }
    PWSObject *extra = FNNew();
    FNSetName(extra, cp_strdup("extra"));
    FNSetValue(extra, cp_strdup("w"), FN_ENCODING_PLAIN);
    FNAppendChild(deepest[1], extra);

    ASSERT_EQ(PWS_formNodeP_UFLMerge(f, other, 0), 0) << errors();
    PWSObject *added = FNGetChildren(deepest[0]);
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(FNGetName(added), "extra");
    EXPECT_STREQ(FNGetValue(added, FN_ENCODING_PLAIN), "w");
    EXPECT_EQ(FNGetNext(added), nullptr);
    int32_t levels = 0;
    EXPECT_EQ(innermost(PWS_formNodeP_UFLDereference(f, "P.F.value", 0, 0x10000), &levels), added);
    EXPECT_EQ(levels, int32_t(kLevels + 1));
}

// Trees built through the node functions are not held to the readers' limit: a program
// may nest arrays, sums and calls 100,000 levels deep.  Each is printed, copied, checked
// for what it refers to, evaluated (refused at the limit), written (arrays refused at
// the limit, computes written whole and refused when read back) and freed, in both
// languages, with nothing recursing level by level.
TEST_F(DeepForms, TreesBuiltHundredThousandDeepAreCopiedPrintedWrittenAndFreed) {
    constexpr size_t kLevels = 100000;
    struct Language {
        const char *what;
        std::string text;
    };
    const Language languages[] = {
        {"UFDL", "version = \"4.0.0\";\nP = new page {\nF = new field {\nvalue = \"x\";\n}\n"
                 "G = new field {\nvalue = \"y\";\n}\nH = new field {\nvalue = \"z\";\n}\n}\n"},
        {"XFDL", "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"F\"><value>x</value>"
                 "</field><field sid=\"G\"><value>y</value></field><field sid=\"H\"><value>z</value></field>"
                 "</page></XFDL>"},
    };
    const std::string sum = "\"1\"" + repeat(" + \"1\"", kLevels);
    const std::string calls = repeat("strlen(", kLevels) + "\"x\"" + repeat(")", kLevels);
    for (const Language &language : languages) {
        SCOPED_TRACE(language.what);
        PWSObject *f = read(language.text);
        ASSERT_NE(f, nullptr) << errors();
        PWSObject *arrayOption = PWS_formNodeP_UFLDereference(f, "P.F.value", 0, 0x10000);
        PWSObject *sumOption = PWS_formNodeP_UFLDereference(f, "P.G.value", 0, 0x10000);
        PWSObject *callOption = PWS_formNodeP_UFLDereference(f, "P.H.value", 0, 0x10000);
        ASSERT_TRUE(arrayOption && sumOption && callOption);

        // Arrays: each element the only one of the element before, "x" innermost.
        PWSObject *at = arrayOption;
        for (size_t i = 0; i < kLevels; ++i) {
            PWSObject *element = FNNew();
            FNAppendChild(at, element);
            at = element;
        }
        FNSetValue(at, cp_strdup("x"), FN_ENCODING_PLAIN);
        // A sum leaning left, built from the inside out as a parser would.
        ComputeNode *tree = fltest::str("1");
        for (size_t i = 0; i < kLevels; ++i) tree = fltest::cn(UFL_TOKEN_PLUS, nullptr, tree, fltest::str("1"));
        FNSetComputeNode(sumOption, tree);
        // Calls in the arguments of calls, built from the outside in.
        PWSObject *holder = callOption;
        for (size_t i = 0; i < kLevels; ++i) {
            PWSObject *argument = FNNew();
            ComputeNode *list = fltest::cn(UFL_KIND_ARGLIST);
            CNSetValue(list, argument);
            FNSetComputeNode(holder, fltest::cn(UFL_KIND_CALL, "strlen", nullptr, list));
            holder = argument;
        }
        FNSetValue(holder, cp_strdup("x"), FN_ENCODING_PLAIN);
        // The form's list of computes is made again at its next run.
        ASSERT_EQ(fl_structure_changed(sumOption), 0);

        // Printed whole.
        ASSERT_NE(FNGetComputeString(sumOption), nullptr) << errors();
        EXPECT_EQ(FNGetComputeString(sumOption), sum);
        ASSERT_NE(FNGetComputeString(callOption), nullptr) << errors();
        EXPECT_EQ(FNGetComputeString(callOption), calls);

        // Copied whole, apart from the form.
        for (const char *item : {"P.F", "P.G", "P.H"}) {
            PWSObject *original = PWS_formNodeP_UFLDereference(f, item, 0, 0x20000);
            PWSObject *copy = PWS_formNodeP_UFLDuplicate(original, nullptr, UFL_CREATE_DETACHED, nullptr);
            ASSERT_NE(copy, nullptr) << item << ": " << errors();
            PWSObject *value = FNGetChildren(copy);
            while (value && std::strcmp(FNGetName(value) ? FNGetName(value) : "", "value") != 0) value = FNGetNext(value);
            ASSERT_NE(value, nullptr) << item;
            if (std::strcmp(item, "P.F") == 0) {
                int32_t levels = 0;
                PWSObject *n = innermost(value, &levels);
                EXPECT_EQ(levels, int32_t(kLevels));
                EXPECT_STREQ(FNGetValue(n, FN_ENCODING_PLAIN), "x");
            } else {
                ASSERT_NE(FNGetComputeString(value), nullptr) << item << ": " << errors();
                EXPECT_EQ(FNGetComputeString(value), std::strcmp(item, "P.G") == 0 ? sum : calls) << item;
            }
            FNDestroy(copy);
        }
        // Checked by the form checker, which reads every option's value and compute.
        {
            size_t reported = 0;
            auto count = [](void *counted, const char *, const char *, const char *, int32_t, int32_t,
                            int16_t) -> int16_t {
                ++*static_cast<size_t *>(counted);
                return 0;
            };
            EXPECT_GE(FLTCheckForm(f, &reported, count, 0), 0) << errors();
        }
        // Looked up: the innermost element is found, through the core's list search, and a
        // text no element holds is not.
        EXPECT_EQ(UFLLiteralInList(arrayOption, "x", 0), 0) << errors();
        EXPECT_EQ(UFLLiteralInList(arrayOption, "absent", 0), -1) << errors();
        // Marked for sending and signing: every node, down to the innermost element, is
        // kept (nothing omitted) by the filter's first pass.
        FNSetFlags(at, FNGetFlags(at) | FN_FLAG_OMITTED);
        EXPECT_EQ(PWS_formNodeP_UFLMarkTransmitFlags(f, nullptr, 0, 0, 0, 0, 0), 0) << errors();
        EXPECT_EQ(FNGetFlags(at) & FN_FLAG_OMITTED, 0u);
        // What the computes refer to, and their evaluation: refused past the limit with
        // its message, the values left as they were.
        EXPECT_EQ(CNReferencesNode(FNGetComputeNode(sumOption), sumOption, arrayOption), -1);
        EXPECT_EQ(CNReferencesNode(FNGetComputeNode(callOption), callOption, arrayOption), -1);
        ReportLines::lines().clear();
        EXPECT_NE(CNRunComputes(f, nullptr), 0);
        EXPECT_NE(errors().find("Compute nested more than 4096 levels deep"), std::string::npos) << errors();
        EXPECT_EQ(value(f, "P.G.value"), "y");
        EXPECT_EQ(value(f, "P.H.value"), "z");

        // Written: arrays deeper than a reader takes are refused with a clear error...
        ReportLines::lines().clear();
        char *written = nullptr;
        EXPECT_NE(PWS_formNodeP_UFLWriteFormToString(f, &written, nullptr, 0), 0);
        EXPECT_EQ(written, nullptr);
        cp_free(written);
        written = nullptr;
        EXPECT_NE(errors().find("arrays nested more than 4096 levels deep"), std::string::npos) << errors();
        // ...computes are written as they are, and refused with the line when read back.
        FNDestroyList(FNGetChildren(arrayOption));
        ASSERT_EQ(PWS_formNodeP_UFLWriteFormToString(f, &written, nullptr, 0), 0) << errors();
        const std::string text = written;
        cp_free(written);
        EXPECT_NE(text.find(sum), std::string::npos);
        EXPECT_NE(text.find(calls), std::string::npos);
        EXPECT_EQ(read(text), nullptr);
        EXPECT_NE(errors().find("Value nested more than 4096 levels deep"), std::string::npos) << errors();
    }
}

}  // namespace
