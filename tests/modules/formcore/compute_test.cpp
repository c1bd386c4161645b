// Compute nodes: trees built as the UFDL parser builds them, printed back to
// expression text, copied, quoted; literal typing through the field-type manager
// (a small stand-in registered in the registry, the way the core's own manager is).
#include <cctype>
#include <cstdlib>
#include <vector>

#include "formcore_fixture.h"
#include "formcore/nodes/fl_node.h"
#include "pwx_registry.h"

using fltest::call;
using fltest::cn;
using fltest::dup;
using fltest::ref;
using fltest::str;

namespace {

// The field-type manager's three conversions, as small as the typing needs: whole
// numbers, decimal numbers, and dates written yyyy-mm-dd.
int16_t int_to_long(PWSObject *, const char *t, int32_t *out) {
    // One leading minus is skipped, so "-" alone ends up empty here and is refused together with
    // "".
    const char *p = t + (*t == '-');
    if (!*p) return -1000;
    // With digits only from here on, "1.5" is refused at its point and left to the decimal
    // conversion.
    for (const char *c = p; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return -1000;
    *out = static_cast<int32_t>(std::atol(t));
    return 0;
}
int16_t float_to_double(PWSObject *, const char *t, double *out) {
    char *end = nullptr;
    double v = std::strtod(t, &end);
    // Both an empty conversion and leftover text are refused: "abc" leaves end at t, and
    // "2026-12-14" stops at the first dash after 2026. "12" passes here as well, so the INTEGER
    // result expected for it needs the whole number conversion to take precedence.
    if (end == t || *end) return -1000;
    *out = v;
    return 0;
}
int16_t date_to_long(PWSObject *, const char *text, PWSObject *, int32_t *out) {
    int y = 0, m = 0, d = 0;
    char rest = 0;
    // The trailing %c catches text after the day: "2026-12-14" fills three items, "2026-12-14x"
    // fills four and is refused.
    if (std::sscanf(text, "%4d-%2d-%2d%c", &y, &m, &d, &rest) != 3) return -1000;
    // These ranges keep month and day within two digits each, so the packed number stays readable:
    // 2026-12-14 becomes 20261214.
    if (m < 1 || m > 12 || d < 1 || d > 31) return -1000;
    *out = y * 10000 + m * 100 + d;
    return 0;
}

// True when the stand-in serves: a core that starts its own field-type manager keeps it.
bool g_standIn = false;

void register_type_manager() {
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *manager = nullptr;
    PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.editchecking.FTManager", 0x01010300u, 0, nullptr, 0, &quality,
                       &manager);
    if (manager) return;
    g_standIn = true;
    // The casts erase the parameter lists, so the compiler can't check them. Each conversion above
    // has to keep the signature that callers of its slot use.
    fltest::register_implementation("test.TypeManager", "com.zyr.editchecking.FTManager", 0x01010300u, 21,
                                    {{3, reinterpret_cast<PWSProc>(&int_to_long)},
                                     {4, reinterpret_cast<PWSProc>(&float_to_double)},
                                     {5, reinterpret_cast<PWSProc>(&date_to_long)}});
}

class Compute : public fltest::FormcoreTest {
public:
    // GoogleTest calls this once, before the suite's first test. It hides the base class's
    // function of the same name, which therefore has to be called explicitly.
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        register_type_manager();
    }

protected:
    // The tree stays the caller's; only the generated text is freed here. A null text becomes
    // "<null>", so a failed print shows up as a mismatch instead of constructing a string from a
    // null pointer.
    static std::string print(ComputeNode *tree) {
        char *text = CNGeneratePrintString(tree);
        std::string out = text ? text : "<null>";
        cp_free(text);
        return out;
    }
};

// Parentheses follow the count passed last to cn: 1 around the subtraction gives one pair, and 2
// in the power case below gives two. A unary operator keeps its operand on the right with a null
// left side, and a conditional is a QUESTION node whose right side is a COLON node.
TEST_F(Compute, TreesPrintAsTheParserWouldReadThem) {
    // a+b*(c-"1")
    ComputeNode *tree = cn(UFL_TOKEN_PLUS, nullptr, ref("a"),
                           cn(UFL_TOKEN_TIMES, nullptr, ref("b"),
                              cn(UFL_TOKEN_MINUS, nullptr, ref("c"), str("1"), 1)));
    EXPECT_EQ(print(tree), "a + b * (c - \"1\")");
    CNDestroy(tree);

    struct Case {
        ComputeNode *tree;
        const char *printed;
    } cases[] = {
        {call("f", {{"1", nullptr}, {nullptr, ref("a")}}), "f(\"1\", a)"},
        {call("system.strlen", {}), "system.strlen()"},
        {cn(UFL_TOKEN_NEGATE, nullptr, nullptr, ref("x")), " - x"},
        {cn(UFL_TOKEN_NOT, nullptr, nullptr, ref("x")), " ! x"},
        {cn(UFL_TOKEN_QUESTION, nullptr, ref("c"), cn(UFL_TOKEN_COLON, nullptr, str("y"), str("n"))),
         "c ? \"y\" : \"n\""},
        {cn(UFL_TOKEN_MOD, nullptr, ref("a"), ref("b")), "a % b"},
        {cn(UFL_TOKEN_CONCAT, nullptr, ref("p2.x->value"), str("")), "p2.x->value +. \"\""},
        {cn(UFL_TOKEN_POWER, nullptr, ref("a"), cn(UFL_TOKEN_PLUS, nullptr, ref("b"), ref("c"), 2)),
         "a ^ ((b + c))"},
    };
    for (Case &c : cases) {
        EXPECT_EQ(print(c.tree), c.printed);
        CNDestroy(c.tree);
    }
}

TEST_F(Compute, ACopyPrintsLikeItsSourceAndOutlivesIt) {
    PWSObject *form = node("form");
    PWSObject *opt = option(child(child(form, "p"), "total"), "value", 0x4036, nullptr);
    ComputeNode *tree = cn(UFL_TOKEN_PLUS, nullptr,
                           call("sum", {{"x", nullptr}, {nullptr, cn(UFL_TOKEN_TIMES, nullptr, ref("a"), str("2"))}}),
                           ref("b"), 1);
    // From here the node owns the tree, so the test destroys the form and never the tree itself.
    FNSetComputeNode(opt, tree);
    // An untouched node reads -1, so setting 0 on the source lets the check on the copy prove that
    // the flag is carried over.
    CNSetTriggerFlag(tree, 0);
    std::string source = FNGetComputeString(opt);
    EXPECT_EQ(source, "(sum(\"x\", a * \"2\") + b)");

    ComputeNode *copy = CNDuplicate(tree);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CNGetParentForm(copy), nullptr);
    EXPECT_EQ(CNGetTriggerFlag(copy), 0);
    // The source text was saved in a std::string beforehand, because the tree it came from is gone
    // after this call. The copy belongs to no form and needs its own CNDestroy.
    FNDestroy(form);  // the source tree goes with its node
    EXPECT_EQ(print(copy), source);
    CNDestroy(copy);
}

TEST_F(Compute, LinksLeadFromAnyOperandToTheOwningNode) {
    PWSObject *form = node("form");
    PWSObject *opt = option(child(child(form, "p"), "i"), "value", 0x4036, nullptr);
    ComputeNode *deep = ref("a");
    ComputeNode *tree = cn(UFL_TOKEN_PLUS, nullptr, cn(UFL_TOKEN_TIMES, nullptr, deep, ref("b")), ref("c"));
    FNSetComputeNode(opt, tree);
    // The operand sits two levels down, so the walk goes from deep through the TIMES node and the
    // PLUS node to the option.
    EXPECT_EQ(CNBypassComputeNode(deep), opt);
    EXPECT_EQ(CNGetParentCompute(CNGetParentCompute(deep)), tree);
    EXPECT_EQ(CNBypassComputeNode(nullptr), nullptr);
    EXPECT_EQ(CNGetTriggerFlag(deep), -1);
    CNSetTriggerFlag(deep, 0);
    EXPECT_EQ(CNGetTriggerFlag(deep), 0);
    // Setting 1 reads back as -1, the same as a node never flagged; only 0 reads back as itself.
    CNSetTriggerFlag(deep, 1);
    EXPECT_EQ(CNGetTriggerFlag(deep), -1);
    // The odd starting value makes sure that the length of 1 was really written by the call.
    int32_t length = -5;
    EXPECT_STREQ(static_cast<const char *>(CNGetValue(deep, &length)), "a");
    EXPECT_EQ(length, 1);
    EXPECT_EQ(CNGetValue(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0);
    FNDestroy(form);
}

// A carriage return, alone or with a line feed, comes out as one \n escape, so "a\r\nb" gives four
// characters. Bytes outside printable ASCII become \x and two uppercase hex digits.
TEST_F(Compute, LiteralsAreQuotedByteForByte) {
    struct Case {
        const char *text;
        const char *escaped;
    } cases[] = {
        {"He said \"hi\"\t", "He said \\\"hi\\\"\\t"},
        {"caf\xE9", "caf\\xE9"},
        {"a\r\nb", "a\\nb"},
        {"a\rb\n", "a\\nb\\n"},
        {"back\\slash", "back\\\\slash"},
        {"\x01\x7F~", "\\x01\\x7F~"},
        {"", ""},
    };
    for (const Case &c : cases) {
        int32_t length = CNQStringLength(c.text);
        EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.escaped))) << c.escaped;
        // The measured length leaves out the terminator, hence the extra byte.
        std::vector<char> out(static_cast<size_t>(length) + 1, '#');
        EXPECT_EQ(CNCopyQString(out.data(), c.text), length);
        EXPECT_STREQ(out.data(), c.escaped);
    }
    EXPECT_EQ(CNQStringLength("a\"b"), 4);
    EXPECT_EQ(CNQStringLength(nullptr), 0);
    // A null source must write nothing at all, not even a terminator.
    char untouched = '#';
    EXPECT_EQ(CNCopyQString(&untouched, nullptr), 0);
    EXPECT_EQ(untouched, '#');

    ComputeNode *literal = str("He said \"hi\"\t");
    EXPECT_EQ(print(literal), "\"He said \\\"hi\\\"\\t\"");
    CNDestroy(literal);
}

TEST_F(Compute, LiteralsAreTypedByTheFieldTypeConversions) {
    EXPECT_EQ(CNGetLiteralDataType(nullptr), CN_TYPE_UNKNOWN);
    EXPECT_EQ(CNGetLiteralDataType("12"), CN_TYPE_INTEGER);
    EXPECT_EQ(CNGetLiteralDataType("-3"), CN_TYPE_INTEGER);
    EXPECT_EQ(CNGetLiteralDataType("1.5"), CN_TYPE_FLOAT);
    if (g_standIn) {
        EXPECT_EQ(CNGetLiteralDataType("2026-12-14"), CN_TYPE_DATE);
    }
    EXPECT_EQ(CNGetLiteralDataType("abc"), CN_TYPE_STRING);
    EXPECT_EQ(CNGetLiteralDataType("   "), CN_TYPE_STRING);
    // Length decides before content: 32001 sevens are all digits and still typed as a string. One
    // digit fewer is converted, and the check only rules out STRING, since the numeric type
    // depends on how the serving manager treats so large a value.
    std::string digits(32001, '7');
    EXPECT_EQ(CNGetLiteralDataType(digits.c_str()), CN_TYPE_STRING);
    digits.pop_back();  // 32000 digits are converted (too large for a whole number, a number all the same)
    EXPECT_NE(CNGetLiteralDataType(digits.c_str()), CN_TYPE_STRING);
}

TEST_F(Compute, ThePrinterWritesTheParsersTokenTextsOnceRegistered) {
    ComputeNode *tree = cn(UFL_TOKEN_AND, nullptr, ref("a"), ref("b"));
    const char *tokens[UFL_TOKEN_COUNT] = {};
    // Filling the other slots with "?" makes a lookup of the wrong token visible in the printed
    // text.
    for (int i = 0; i < UFL_TOKEN_COUNT; ++i) tokens[i] = "?";
    tokens[UFL_TOKEN_AND] = "&&";
    EXPECT_EQ(UFLSetParserTokens(tokens), 0);
    // Changing the array after registration changes the next print, which shows that the table is
    // kept by pointer and read while printing.
    tokens[UFL_TOKEN_AND] = "and";
    EXPECT_EQ(print(tree), "a and b");
    // Passing null brings back the built-in texts. It also has to happen before the test returns,
    // because the registered array is a local one.
    EXPECT_EQ(UFLSetParserTokens(nullptr), 0);
    EXPECT_EQ(print(tree), "a && b");
    CNDestroy(tree);
}

}  // namespace
