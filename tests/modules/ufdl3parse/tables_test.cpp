// The generated SLR tables: the generator's own report on the UFDL grammar, its
// refusal of a grammar with a conflict, and the properties the lexer relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "../../support/pws_test_run.h"
#include "ufdl_tables.h"

namespace {

// The generator's output and exit status over a grammar file.
std::string run_generator(const std::string &grammar, int *status, const std::string &tokenHeader = "") {
    std::vector<std::string> argv{PWS_PYTHON, PWS_GEN_SLR, "--grammar", grammar};
    if (!tokenHeader.empty()) argv.insert(argv.end(), {"--token-header", tokenHeader});
    return pwstest::run_program(argv, status);
}

// The generator's output is compared whole, so an extra line fails too. The last check holds the
// tables built into this test to the same count, so a grammar change that adds or drops a state
// must update both numbers here.
TEST(Tables, GeneratorFindsNoConflictIn140States) {
    int status = -1;
    std::string out = run_generator(PWS_UFDL_GRAMMAR, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ("gen_slr: 140 states, 0 conflicts\n", out);
    EXPECT_EQ(140, UFDL_STATE_COUNT);
}

TEST(Tables, TokenIdsAreTheFormLibrarys) {
    int status = -1;
    run_generator(PWS_UFDL_GRAMMAR, &status, PWS_TOKEN_HEADER);
    EXPECT_EQ(0, status);
    std::string path = std::string(PWS_BUILD_DIR) + "/tests/ufdl_tokens_moved.h";
    std::ifstream in(PWS_TOKEN_HEADER);
    std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = header.find("UFL_TOKEN_POWER = 34");
    ASSERT_NE(std::string::npos, at);
    // Old and new text are both 20 characters, so only the number changes in the copied header.
    header.replace(at, 20, "UFL_TOKEN_POWER = 40");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // generator opens it.
    std::ofstream(path) << header;
    std::string out = run_generator(PWS_UFDL_GRAMMAR, &status, path);
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, out.find("token POWER is not UFL_TOKEN_POWER = 34")) << out;
    unlink(path.c_str());
}

TEST(Tables, GeneratorRefusesAConflict) {
    std::string path = std::string(PWS_BUILD_DIR) + "/tests/ufdl_conflict.grammar";
    // The grammar is ambiguous: after e PLUS e, a further PLUS (token 1) can be shifted or can
    // reduce by production 1. The five states are the start and those after e, ID, e PLUS and e
    // PLUS e.
    std::ofstream(path) << "token 0 EOF \"\"\ntoken 1 PLUS \"+\"\ntoken 2 ID \"%[(a-z)]\"\n"
                           "nonterminal 0 start\nnonterminal 1 e\n"
                           "0 start -> e : A\n1 e -> e PLUS e : B\n2 e -> ID : C\n";
    int status = 0;
    std::string out = run_generator(path, &status);
    EXPECT_NE(0, status);
    EXPECT_NE(std::string::npos, out.find("gen_slr: 5 states, 1 conflicts")) << out;
    EXPECT_NE(std::string::npos, out.find("shift/reduce on tokens [1]")) << out;
    unlink(path.c_str());
}

TEST(Tables, TokenListsAreTheStatesTokens) {
    int accepting = 0;
    for (int s = 0; s < UFDL_STATE_COUNT; ++s) {
        std::set<int> listed;
        // Starting at -1 lets token 0 come first; each later entry must be larger, which rules out
        // duplicates too.
        int previous = -1, i = 0;
        for (; i < UFDL_TOKEN_COUNT && UFDLTokenLists[s][i] >= 0; ++i) {
            EXPECT_GT(UFDLTokenLists[s][i], previous) << "state " << s;  // ascending
            previous = UFDLTokenLists[s][i];
            listed.insert(previous);
        }
        // The loop stops at a negative entry; reaching the count would mean a row without that end
        // mark.
        EXPECT_LT(i, UFDL_TOKEN_COUNT);
        EXPECT_FALSE(listed.empty()) << "state " << s;
        EXPECT_EQ(0u, listed.count(UFL_TOKEN_NONE));
        bool reduces = false;
        for (int t = 0; t < UFDL_TOKEN_COUNT; ++t) {
            // The unsigned cast prevents sign extension, so the shift leaves a kind from 0 to 7:
            // 0x6005 >> 13 is 3, a shift, and 0x4005 >> 13 is 2, a reduction.
            int cell = uint16_t(UFDLActionGotoTable[s][t]);
            if (cell >> 13 == 3) {
                EXPECT_TRUE(listed.count(t)) << "state " << s << " shifts " << t;
            }
            if (cell >> 13 == 2) reduces = true;
            if (cell >> 13 == 1) {
                ++accepting;
                EXPECT_EQ(std::set<int>{0}, listed);
            }
        }
        if (!reduces) {  // without a default reduction a state lists exactly its shifts
            // The loop above found every shift in the list; this checks the other direction, that
            // no listed token has an empty cell.
            for (int t : listed) EXPECT_NE(0, UFDLActionGotoTable[s][t]) << "state " << s << " token " << t;
        }
    }
    EXPECT_EQ(1, accepting);
    // state 0 reads only 'version'
    EXPECT_EQ(UFL_TOKEN_VERSION, UFDLTokenLists[0][0]);
    EXPECT_EQ(-1, UFDLTokenLists[0][1]);
}

}  // namespace
