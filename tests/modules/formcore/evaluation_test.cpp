// Compute evaluation: one table of expressions with their results or refusals
// (operators by the data types of their operands, fields of typed formats, known
// oddities pinned), then what CNEval stores: formatted values of typed fields, the
// check state, the changed lists, and computes whose function is missing.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace fltest;

namespace {

class Evaluation : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        f = form(&page);
        field(page, "d", "19991231", "date");
        field(page, "d2", "20000301", "date");
        field(page, "m", "12", "month");
        field(page, "t", "13.45", "time");
        field(page, "t2", "9.01", "time");
        field(page, "i", "7", "integer");
        // field() returns the value option and not the item, so target is the node that a compute
        // is attached to and whose text CNEval replaces. It has no format, so results arrive there
        // without field formatting.
        target = field(page, "out", "");
    }
    // page and target point to nodes inside this form, so they must not be destroyed separately.
    void TearDown() override { FNDestroy(f); }

    PWSObject *f = nullptr, *page = nullptr, *target = nullptr;
};

// The text is copied into a UFL_TOKEN_QSTRING node, so numbers enter the table as texts too.
// Whether an operator works on integers, floats or texts therefore follows from how the operand is
// written: "2" and "2.0" are different cases.
ComputeNode *S(const char *t) { return str(t); }
ComputeNode *R(const char *t) { return ref(t); }
// A unary operator has its operand on the right and NULL on the left, as in the rows for - 5 and !
// 1. A conditional is a QUESTION node with the condition on the left and a COLON node on the right
// that holds both outcomes.
ComputeNode *O(int16_t kind, ComputeNode *l, ComputeNode *r) { return op(kind, l, r); }

// One expression and its expected outcome. The tree is a function, not a node, because the static
// table outlives each form while a tree is given to the target of the running test. A refused row
// whose message is 0 leaves the message unchecked.
struct Row {
    const char *what;
    std::function<ComputeNode *()> tree;
    const char *result;  // NULL when refused
    uint32_t message;    // the refusal's message
};

// Some results worked through: 20000301 minus 19991231 is 61, being 31 days of January, 29 of
// February and 1 more to reach 1 March. A time is hours.minutes while the number added is seconds,
// so 13.45 plus 60 gives 13.460000. 2 ^ 40 does not fit in 32 bits and comes back as a float with
// six decimals, whereas 2 ^ 10 stays whole.
const std::vector<Row> &rows() {
    static const std::vector<Row> table = {
        {"7 / 2 is a float", [] { return O(UFL_TOKEN_DIVIDE, S("7"), S("2")); }, "3.500000", 0},
        {"6 / 2 stays whole", [] { return O(UFL_TOKEN_DIVIDE, S("6"), S("2")); }, "3", 0},
        {"2 ^ 10", [] { return O(UFL_TOKEN_POWER, S("2"), S("10")); }, "1024", 0},
        {"2 ^ 40 leaves the integers", [] { return O(UFL_TOKEN_POWER, S("2"), S("40")); }, "1099511627776.000000", 0},
        {"0 ^ 5", [] { return O(UFL_TOKEN_POWER, S("0"), S("5")); }, "0", 0},
        {"-2 ^ 2", [] { return O(UFL_TOKEN_POWER, S("-2"), S("2")); }, nullptr, 13228},
        {"5 / 0", [] { return O(UFL_TOKEN_DIVIDE, S("5"), S("0")); }, nullptr, 13227},
        {"5 % 0", [] { return O(UFL_TOKEN_MOD, S("5"), S("0")); }, nullptr, 13227},
        {"7 % 3", [] { return O(UFL_TOKEN_MOD, S("7"), S("3")); }, "1", 0},
        {"-7 % 3 keeps the sign of the left", [] { return O(UFL_TOKEN_MOD, S("-7"), S("3")); }, "-1", 0},
        {"float % is fmod", [] { return O(UFL_TOKEN_MOD, S("7.5"), S("2")); }, "1.500000", 0},
        {"float % 0", [] { return O(UFL_TOKEN_MOD, S("7.5"), S("0")); }, nullptr, 13227},
        {"1.5 * 2", [] { return O(UFL_TOKEN_TIMES, S("1.5"), S("2")); }, "3.000000", 0},
        {"abc + def", [] { return O(UFL_TOKEN_PLUS, S("abc"), S("def")); }, "abcdef", 0},
        {"abc - d", [] { return O(UFL_TOKEN_MINUS, S("abc"), S("d")); }, nullptr, 13230},
        {"1 +. 2", [] { return O(UFL_TOKEN_CONCAT, S("1"), S("2")); }, "12", 0},
        {"1 + 2", [] { return O(UFL_TOKEN_PLUS, S("1"), S("2")); }, "3", 0},
        {"- 5", [] { return O(UFL_TOKEN_NEGATE, nullptr, S("5")); }, "-5", 0},
        {"10 < 9 as integers", [] { return O(UFL_TOKEN_LT, S("10"), S("9")); }, "0", 0},
        {"10 < abc as texts", [] { return O(UFL_TOKEN_LT, S("10"), S("abc")); }, "1", 0},
        {"2 == 2.0 as floats", [] { return O(UFL_TOKEN_EQ, S("2"), S("2.0")); }, "1", 0},
        {"b >= a", [] { return O(UFL_TOKEN_GE, S("b"), S("a")); }, "1", 0},
        {"1 || 0", [] { return O(UFL_TOKEN_OR, S("1"), S("0")); }, "1", 0},
        {"0 || 0", [] { return O(UFL_TOKEN_OR, S("0"), S("0")); }, "0", 0},
        {"0 && 1", [] { return O(UFL_TOKEN_AND, S("0"), S("1")); }, "0", 0},
        {"1 && 1", [] { return O(UFL_TOKEN_AND, S("1"), S("1")); }, "1", 0},
        {"! 1", [] { return O(UFL_TOKEN_NOT, nullptr, S("1")); }, "0", 0},
        {"! 0", [] { return O(UFL_TOKEN_NOT, nullptr, S("0")); }, "1", 0},
        {"! of an empty text", [] { return O(UFL_TOKEN_NOT, nullptr, S("")); }, "1", 0},
        // Known oddity kept as the language defines it: only the first character flips.
        {"! 0.5 flips the first character only", [] { return O(UFL_TOKEN_NOT, nullptr, S("0.5")); }, "1.5", 0},
        {"1 ? yes : no",
         [] { return O(UFL_TOKEN_QUESTION, S("1"), O(UFL_TOKEN_COLON, S("yes"), S("no"))); }, "yes", 0},
        {"0 ? yes : no",
         [] { return O(UFL_TOKEN_QUESTION, S("0"), O(UFL_TOKEN_COLON, S("yes"), S("no"))); }, "no", 0},
        {"date 19991231 + 1", [] { return O(UFL_TOKEN_PLUS, R("d.value"), S("1")); }, "20000101", 0},
        {"1 + date 19991231", [] { return O(UFL_TOKEN_PLUS, S("1"), R("d.value")); }, "20000101", 0},
        {"date 20000301 - 1 crosses a leap day", [] { return O(UFL_TOKEN_MINUS, R("d2.value"), S("1")); }, "20000229", 0},
        {"date - date counts days", [] { return O(UFL_TOKEN_MINUS, R("d2.value"), R("d.value")); }, "61", 0},
        {"date + date", [] { return O(UFL_TOKEN_PLUS, R("d.value"), R("d2.value")); }, nullptr, 13244},
        {"date + text", [] { return O(UFL_TOKEN_PLUS, R("d.value"), S("x")); }, "19991231x", 0},
        {"date < date", [] { return O(UFL_TOKEN_LT, R("d.value"), R("d2.value")); }, "1", 0},
        {"month 12 + 1 wraps", [] { return O(UFL_TOKEN_PLUS, R("m.value"), S("1")); }, "1", 0},
        {"month 12 * 2", [] { return O(UFL_TOKEN_TIMES, R("m.value"), S("2")); }, nullptr, 13244},
        {"1 - month", [] { return O(UFL_TOKEN_MINUS, S("1"), R("m.value")); }, nullptr, 13244},
        {"time 13.45 + 60 seconds", [] { return O(UFL_TOKEN_PLUS, R("t.value"), S("60")); }, "13.460000", 0},
        {"time 9.01 - 60 seconds", [] { return O(UFL_TOKEN_MINUS, R("t2.value"), S("60")); }, "9.000000", 0},
        {"time < time as floats", [] { return O(UFL_TOKEN_LT, R("t2.value"), R("t.value")); }, "1", 0},
        {"integer field + 1", [] { return O(UFL_TOKEN_PLUS, R("i.value"), S("1")); }, "8", 0},
        {"a missing item reads as empty", [] { return O(UFL_TOKEN_CONCAT, R("nosuch.value"), S("!")); }, "!", 0},
        {"an arrow node is no operator", [] { return O(UFL_TOKEN_ARROW, S("a"), S("b")); }, nullptr, 0},
    };
    return table;
}

TEST_F(Evaluation, TheExpressionTable) {
    FormLibData *data = FNGetGlobal(f);
    ASSERT_NE(data, nullptr);
    for (const Row &row : rows()) {
        ComputeNode *tree = row.tree();
        // The tree is attached before it is evaluated and belongs to the target from then on,
        // which is why the loop destroys the result but never the tree.
        FNSetComputeNode(target, tree);
        // Without this, a message left by an earlier row could satisfy the check on a refusal in
        // this one.
        TEClearError(theGlobalSystem);
        ComputeNode *result = nullptr;
        const int16_t s = CNDoCompute(data, tree, target, &result);
        if (row.result) {
            ASSERT_EQ(s, 0) << row.what;
            ASSERT_NE(result, nullptr) << row.what;
            EXPECT_STREQ(static_cast<const char *>(CNGetValue(result, nullptr)), row.result) << row.what;
        } else {
            EXPECT_NE(s, 0) << row.what;
            // A refusal must leave no result node behind, so a caller that stops on the status has
            // nothing to release.
            EXPECT_EQ(result, nullptr) << row.what;
            if (row.message) {
                EXPECT_EQ(pwstest::last_record(TE_ERROR).message, row.message) << row.what;
            }
        }
        CNDestroy(result);
    }
}

TEST_F(Evaluation, DatesAndDayNumbers) {
    int32_t days = 0, date = 0;
    // 726833 is 1990 years of 365 days, plus 482 leap days, plus 1 for 1 January.
    EXPECT_EQ(CNConvertDateToDays(19900101, &days), 0);
    EXPECT_EQ(days, 726833);
    // These dates exercise the leap rules: 2000 and 1600 are leap years, 2100 is not, and 20001231
    // is day 366 of its year. The value 4 reads as year 0, month 0, day 4, and returns as 104,
    // month 1, day 4.
    for (int32_t d : {19900101, 20000229, 20001231, 19991231, 16000101, 4, 10101, 21000301}) {
        ASSERT_EQ(CNConvertDateToDays(d, &days), 0);
        ASSERT_EQ(CNConvertDaysToDate(days, &date), 0);
        EXPECT_EQ(date, d == 4 ? 104 : d) << d;  // month 0 counts as January
    }
    EXPECT_EQ(CNConvertDateToDays(20000101, nullptr), -1);
    EXPECT_EQ(CNConvertDaysToDate(0, nullptr), -1);
}

// CNEval is called here with trees that are attached to no node, so the test destroys each one
// itself. A status of -2 goes with a stored text that changed, and 0 with one that stayed as it
// was.
TEST_F(Evaluation, TypedFieldsStoreTheirFormattedText) {
    FormLibData *data = FNGetGlobal(f);
    PWSObject *whole = field(page, "whole", "", "integer");
    PWSObject *text = field(page, "text", "", "string");
    PWSObject *comma = field(page, "comma", "", "integer\tcomma_delimit");
    ComputeNode *twoAndAHalf = S("2.5");
    EXPECT_EQ(CNEval(data, whole, twoAndAHalf), -2);
    EXPECT_EQ(value(whole), "2");
    CNDestroy(twoAndAHalf);
    ComputeNode *half = O(UFL_TOKEN_DIVIDE, S("5"), S("2"));
    EXPECT_EQ(CNEval(data, text, half), -2);
    EXPECT_EQ(value(text), "2.500000");
    CNDestroy(half);
    ComputeNode *big = S("1234567");
    EXPECT_EQ(CNEval(data, comma, big), -2);
    EXPECT_EQ(value(comma), "1,234,567");
    CNDestroy(big);
    // The items count as changed for the check display, and the options for the viewer.
    EXPECT_EQ(data->formatChanged->count, 3u);
    EXPECT_EQ(data->changed->count, 3u);
    void *state = nullptr;
    // The check state is kept on the item, while whole is its value option, hence the step up to
    // the parent. The property is a number carried in a pointer.
    ASSERT_EQ(FNGetProperty(FNGetParentForm(whole), 0, FN_PROP_CHECKSTATE, &state), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state), 0u);

    // The same result again changes nothing.
    ComputeNode *again = S("2.5");
    // The comparison is with the formatted text: 2.5 becomes "2" again, which the field already
    // holds.
    EXPECT_EQ(CNEval(data, whole, again), 0);
    CNDestroy(again);
    // A failing check keeps the computed text and marks the item failed.
    ComputeNode *letters = S("abc");
    EXPECT_EQ(CNEval(data, whole, letters), -2);
    EXPECT_EQ(value(whole), "abc");
    ASSERT_EQ(FNGetProperty(FNGetParentForm(whole), 0, FN_PROP_CHECKSTATE, &state), 0);
    // Only the lowest bit is tested, so other bits in the state do not affect this check.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(state) & 1u, 1u);
    CNDestroy(letters);
    EXPECT_EQ(CNEval(data, whole, nullptr), 0);
}

TEST_F(Evaluation, FunctionsReceiveEvaluatedArgumentsAndAMissingOneDropsTheCompute) {
    FormLibData *data = FNGetGlobal(f);
    package().functions["join"] = [](PWSObject **args, int32_t count, PWSObject *result, void **, void **) {
        // The bar after each argument makes their number and order visible in the result: the
        // literal gives "lit|", and the field's 7 plus 1 gives "8|".
        std::string out;
        for (int32_t i = 0; i < count; ++i) out += value(args[i]) + "|";
        FNSetValue(result, dup(out.c_str()), 0);
        return int16_t{0};
    };
    package().functions["tree"] = [](PWSObject **, int32_t, PWSObject *result, void **, void **) {
        // This result has a child node instead of a text, which a compute cannot store; the loop
        // below expects it to be treated like a missing function.
        FNAppendChild(result, node("element"));
        return int16_t{0};
    };
    register_package("t", {row("join"), row("tree")});
    // Arguments resolve their references from their place in the form.
    FNSetComputeNode(target, call("t.join", {{"lit", nullptr}, {nullptr, O(UFL_TOKEN_PLUS, R("i.value"), S("1"))}}));
    EXPECT_EQ(CNEval(data, target, FNGetComputeNode(target)), -2);
    EXPECT_EQ(value(target), "lit|8|");
    // Arguments are not the viewer's business.
    EXPECT_EQ(data->changed->count, 1u);

    for (ComputeNode *dropped : {call("t.nosuch", {}), call("t.tree", {})}) {
        FNSetComputeNode(target, dropped);
        TEClearError(theGlobalSystem);
        // Status -3 leaves the previous text in place and records no error, which the cleared
        // record proves.
        EXPECT_EQ(CNEval(data, target, dropped), -3);
        EXPECT_EQ(value(target), "lit|8|");
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 0u);
    }
}

// A float result is printed with six decimals without printf where it is finite: the
// digits are printf's for every kind of value (ties at the sixth decimal, values far
// above and below it, the smallest and largest doubles, negative zero), and the values
// it leaves to printf (infinities, NaN) are refused.
TEST(FloatPrint, SixDecimalsAsPrintfPrintsThem) {
    // The expected digits come from snprintf at run time, so a value can be added without working
    // out its text. Those ending in a row of nines test a carry running through the digits and
    // into the whole part.
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1 + 0.2, 2.5e-7, 5e-7, 1.5e-6, 2.5e-6, 0.0000005,
                                  0.1234565, 0.1234575, 1250.50, 1e15, 1e16 + 1, 1e22, 1e300, -1e300,
                                  DBL_MAX, -DBL_MAX, DBL_MIN, 4.9e-324, 123456789.9999995, 9.9999995};
    // The fixed seed gives the same sequence on each run, so a failing value can be reproduced.
    std::mt19937_64 random(20261216);
    for (int i = 0; i < 20000; ++i) {
        // Whole bit patterns (all magnitudes) and money-like sums of two decimals.
        uint64_t bits = random();
        double v = 0;
        // Copying the bytes reaches every kind of double, including the infinities and NaN that
        // the loop below expects to be refused.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        values.push_back(static_cast<double>(random() % 10000000) / 100.0 + static_cast<double>(random() % 1000) / 1000.0);
    }
    for (double v : values) {
        // The longest text is that of -DBL_MAX: a sign, 309 digits, a point and six decimals, 317
        // characters before the terminator.
        char ours[400], theirs[400];
        size_t length = 0;
        const bool done = fl_print_float_fixed(v, ours, sizeof ours, &length);
        std::snprintf(theirs, sizeof theirs, "%lf", v);
        if (!std::isfinite(v)) {
            EXPECT_FALSE(done) << theirs;
            continue;
        }
        ASSERT_TRUE(done) << theirs;
        // The string is built from the reported length, so a wrong length fails here even when the
        // digits are right.
        EXPECT_EQ(std::string(ours, length), theirs);
    }
    // 1.500000 takes eight characters, so four bytes cannot hold it and the call has to refuse.
    char small[4];
    size_t length = 0;
    EXPECT_FALSE(fl_print_float_fixed(1.5, small, sizeof small, &length)) << "no room: printf's";
}

}  // namespace
