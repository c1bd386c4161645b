// Tokens whose text never varies (keywords and operators) carry the lexer's constant
// text instead of a copy of their own.  Whatever an action does with such a token's
// node (takes the text over, replaces it, leaves it to be freed with the node, hands
// it up through a passing production) must neither free the constant text nor lose
// what the token said, whether the token was read in place or through escapes, and a
// copy that cannot be made fails the parse without leaving anything behind.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "cp_mem.h"
#include "ufdl3parse/slicc.h"
#include "tess_dp.h"
#include "tessutil/cp_mem_hook.h"
#include "ufdl_fixture.h"
#include "ufdl_tables.h"

namespace {

// What the recording actions do with each right-hand-side node that holds a text.
enum class Lex3Mode { kTake, kReplace, kLeave };

struct Lex3Record {
    Lex3Mode mode = Lex3Mode::kTake;
    // "T<id> <text>" for a terminal's text, "P<production> <text>" for a text handed up.
    std::multiset<std::string> texts;
    bool copyFailed = false;
};

std::string lex3_label(const SLICCNode *node) {
    return (node->kind == SLICC_TERMINAL ? "T" : "P") + std::to_string(node->symbol);
}

// Pop the production's nodes; record and dispose of every text one way or another.
SLICCNode *lex3_recording(void *user, SLICCStack *stack) {
    Lex3Record *record = static_cast<Lex3Record *>(user);
    SLICCNode *result = SLICC_Pop(stack);
    bool whole = true;
    for (int i = 0; i < UFDLRhsLengths[result->symbol]; ++i) {
        SLICCNode *node = stack->top;
        const bool text = node->attribute && node->release == nullptr;
        const std::string label = lex3_label(node);
        if (!text) {
            SLICC_DropNode(stack);
            continue;
        }
        switch (record->mode) {
            case Lex3Mode::kTake: {
                void *taken = nullptr;
                if (SLICC_PopAttr(stack, &taken, nullptr) != 0) {
                    EXPECT_EQ(nullptr, taken);
                    record->copyFailed = true;
                    whole = false;
                    break;
                }
                record->texts.insert(label + " " + static_cast<char *>(taken));
                cp_free(taken);  // the taker's own
                break;
            }
            case Lex3Mode::kReplace: {
                SLICCNode *popped = SLICC_Pop(stack);
                record->texts.insert(label + " " + static_cast<char *>(popped->attribute));
                SLICC_SetAttr(popped, cp_strdup("replaced"), 9, nullptr);
                SLICC_FreeNode(popped);
                break;
            }
            case Lex3Mode::kLeave:
                record->texts.insert(label + " " + static_cast<char *>(node->attribute));
                SLICC_DropNode(stack);
                break;
        }
    }
    if (!whole) {
        SLICC_FreeNode(result);
        return nullptr;
    }
    return result;
}

// A comparison operator's text handed up by the engine's passing action run as an
// action of its own (not in place).
SLICCNode *lex3_pass(void *user, SLICCStack *stack) { return SLICC_PassAction(user, stack); }

const SLICCAction *lex3_actions(bool passOperators) {
    static SLICCAction plain[UFDL_PRODUCTION_COUNT], passing[UFDL_PRODUCTION_COUNT];
    SLICCAction *table = passOperators ? passing : plain;
    for (int p = 0; p < UFDL_PRODUCTION_COUNT; ++p) table[p] = lex3_recording;
    if (passOperators)
        for (int p = 28; p <= 33; ++p) table[p] = lex3_pass;  // rel_op -> LT | GT | LE | GE | EQ | NE
    return table;
}

int16_t lex3_parse(const std::string &text, const SLICCAction *actions, Lex3Record *record, int32_t bufferSize,
                   uint32_t failAt = 0, bool *failed = nullptr) {
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
    cp_mem_fail_nth(failAt);
    SLICCParser *parser =
        SLICC_NewParserWithActions(nullptr, pool, "\r\n", bufferSize, 0, nullptr, record, actions);
    int16_t status = parser ? SLICC_Parse(&parser) : -1;
    if (failed) *failed = cp_mem_failed();
    cp_mem_fail_nth(0);
    DPClose(&pool);
    cp_free(buffer);
    return status;
}

// Every fixed-text token of the grammar at least once.
const char *const kLex3Body =
    "version = \"3.0.0\";\n"
    "p = new page {\n"
    " i = new field {\n"
    "  a = x == \"1\" || y < z && ! (v > w) ? - m ^ n : f(g.h->q, \"s\" +. \"t\");\n"
    "  b = x <= y || x >= y || x != y ? \"1\" : \"2\";\n"
    "  j = x + y - z * w / v % u;\n"
    "  k<\"t\"> = a[1][k] + [\"1\", l = \"2\", <\"u\"> = \"3\"];\n"
    " }\n"
    "}\n";

// The text every fixed-text token carries: its pattern with the escapes read.
std::map<int, std::string> lex3_fixed_texts() {
    return {{2, "version"}, {3, "new"}, {4, "page"}, {7, "{"},   {8, "}"},   {9, ";"},   {10, "["}, {11, "]"},
            {12, ","},      {13, "?"},  {14, ":"},   {15, "||"}, {16, "&&"}, {17, "!"},  {18, "("}, {19, ")"},
            {20, "<="},     {21, ">="}, {22, "<"},   {23, ">"},  {24, "=="}, {25, "!="}, {26, "->"}, {27, "+."},
            {28, "+"},      {29, "-"},  {30, "*"},   {31, "/"},  {32, "%"},  {33, "-"},  {34, "^"}, {35, "."},
            {37, "="}};
}

class Lex3FixedText : public UfdlTest {};

// Each fixed-text token hands over its own text, every way an action may treat it, from
// a buffer large enough for the whole text and from the smallest one (tokens then
// straddle its refills), and through escapes the in-place path leaves to the general one.
TEST_F(Lex3FixedText, EveryWayAnActionTreatsATextSeesTheTokenAsWritten) {
    const std::map<int, std::string> fixed = lex3_fixed_texts();
    std::string escaped = kLex3Body;
    for (size_t at = escaped.find(';'); at != std::string::npos; at = escaped.find(';', at + 4))
        escaped.replace(at, 1, "\\x3b");
    std::multiset<std::string> reference;
    bool first = true;
    for (const std::string &body : {std::string(kLex3Body), escaped}) {
        for (int pad = 0; pad < 24; pad += 7) {
            const std::string text = std::string(size_t(400 + pad), ' ') + body;
            for (Lex3Mode mode : {Lex3Mode::kTake, Lex3Mode::kReplace, Lex3Mode::kLeave}) {
                for (int32_t size : {512, 32000}) {
                    Lex3Record record;
                    record.mode = mode;
                    ASSERT_EQ(0, lex3_parse(text, lex3_actions(false), &record, size)) << all_reports();
                    if (first) {
                        reference = record.texts;
                        first = false;
                    }
                    EXPECT_EQ(reference, record.texts) << pad << " " << size;
                }
            }
        }
    }
    std::set<int> seen;
    for (const std::string &entry : reference) {
        if (entry[0] != 'T') continue;
        const int id = std::stoi(entry.substr(1));
        const std::string text = entry.substr(entry.find(' ') + 1);
        auto it = fixed.find(id);
        if (it == fixed.end()) continue;
        EXPECT_EQ(it->second, text) << "token " << id;
        seen.insert(id);
    }
    EXPECT_EQ(fixed.size(), seen.size());
}

// A comparison operator's text handed up as its rel_op's attribute, in place by the
// engine and through the passing action run by itself, reaches the action above it.
TEST_F(Lex3FixedText, AnOperatorHandedUpKeepsItsText) {
    const std::string text = std::string(kLex3Body);
    for (bool passThroughAction : {false, true}) {
        const SLICCAction *actions = lex3_actions(true);
        SLICCAction inPlace[UFDL_PRODUCTION_COUNT];
        if (!passThroughAction) {
            for (int p = 0; p < UFDL_PRODUCTION_COUNT; ++p) inPlace[p] = actions[p];
            for (int p = 28; p <= 33; ++p) inPlace[p] = SLICC_PassAction;
            actions = inPlace;
        }
        for (Lex3Mode mode : {Lex3Mode::kTake, Lex3Mode::kReplace, Lex3Mode::kLeave}) {
            Lex3Record record;
            record.mode = mode;
            ASSERT_EQ(0, lex3_parse(text, actions, &record, 32000)) << all_reports();
            for (const char *expected : {"P28 <", "P29 >", "P30 <=", "P31 >=", "P32 ==", "P33 !="})
                EXPECT_EQ(1u, record.texts.count(expected)) << expected << " " << passThroughAction;
        }
    }
}

// Taking a fixed text over needs a copy; every allocation of the parse failing in turn
// fails it as a whole (a copy that fails says so) or leaves it whole.
TEST_F(Lex3FixedText, ACopyThatCannotBeMadeFailsTheParse) {
    const std::string text = kLex3Body;
    Lex3Record whole;
    ASSERT_EQ(0, lex3_parse(text, lex3_actions(true), &whole, 32000));
    bool copyFailed = false;
    uint32_t n = 1;
    for (; n < 5000; ++n) {
        Lex3Record record;
        bool failed = false;
        const int16_t status = lex3_parse(text, lex3_actions(true), &record, 32000, n, &failed);
        if (status == 0) {
            EXPECT_EQ(whole.texts, record.texts) << n;
        }
        if (!failed) break;
        EXPECT_EQ(-1, status) << n;
        copyFailed = copyFailed || record.copyFailed;
    }
    EXPECT_LT(n, 5000u);
    EXPECT_TRUE(copyFailed);
}

}  // namespace
