// What one thread reported, among the reports of several threads in one error system:
// its failure since a seed, its own history lines, and taking those lines out while
// another thread's stay pending (how a Java native raises its own failure).
#include <thread>

#include "pws_core_internal.h"
#include "te_fixture.h"

namespace {

using OwnHistoryTest = ErrorSystemTest;

void report(int32_t type, const char *text) {
    TERegisterErrorEx(0, "own.cpp", "today", 1, type, 0, 1017, 108, "%s", text);
}

// A report made on a thread of its own, finished when this returns.
void report_elsewhere(int32_t type, const char *text) { std::thread([=] { report(type, text); }).join(); }

std::string own_history(int32_t *last) {
    char *h = te_own_history(0, last);
    std::string out = h ? h : "<null>";
    cp_free(h);
    return out;
}

bool has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }

TEST_F(OwnHistoryTest, AnotherThreadsReportIsNotThisThreadsFailure) {
    report(TE_ERROR, "before the seed");
    const int32_t seed = TEGetErrorSeed();
    EXPECT_FALSE(te_own_failure_since(0, seed)) << "an error pending from before the seed";
    report_elsewhere(TE_ERROR, "another thread's");
    // The system's seed moved and an error is pending, but none of this thread's.
    EXPECT_NE(seed, TEGetErrorSeed());
    EXPECT_EQ(0, TEIsError());
    EXPECT_FALSE(te_own_failure_since(0, seed));
    report(TE_STATUS, "only a status");
    EXPECT_FALSE(te_own_failure_since(0, seed));
    report(TE_WARNING, "this thread's");
    EXPECT_TRUE(te_own_failure_since(0, seed));
    // Still this thread's failure once another thread failed and took its own lines out.
    std::thread([] {
        report(TE_ERROR, "another thread's raised");
        int32_t last = 0;
        const std::string theirs = own_history(&last);
        EXPECT_TRUE(has(theirs, "another thread's raised")) << theirs;
        EXPECT_FALSE(has(theirs, "this thread's")) << theirs;
        te_drop_own_history(0, last);
    }).join();
    EXPECT_TRUE(te_own_failure_since(0, seed));
    EXPECT_EQ(0, TEIsError());
    // A report too long for the history still counts.
    TEClearError(0);
    const int32_t again = TEGetErrorSeed();
    report(TE_ERROR, std::string(40000, 'x').c_str());
    EXPECT_TRUE(te_own_failure_since(0, again));
    EXPECT_EQ("", stack());
}

// The seed a stub reads before and after its call, without the lock, is system 0's own:
// it follows every report into that system, and starts again with the systems.
TEST_F(OwnHistoryTest, TheSeedReadWithoutTheLockIsSystemZerosSeed) {
    EXPECT_EQ(TEGetErrorSeed(), TEGetErrorSeedBySystem(0));
    const int32_t before = TEGetErrorSeed();
    report(TE_ERROR, "one");
    report_elsewhere(TE_STATUS, "two");
    EXPECT_EQ(TEGetErrorSeed(), TEGetErrorSeedBySystem(0));
    EXPECT_NE(TEGetErrorSeed(), before);
    // With an error pending and no report since, nothing of this thread's is found.
    const int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(0, TEIsError());
    EXPECT_FALSE(te_own_failure_since(0, seed));
    ASSERT_EQ(0, TEShutdown(0));
    EXPECT_EQ(-1, TEGetErrorSeed()) << "no systems";
    ASSERT_EQ(0, TEInitialize(0));
    EXPECT_EQ(0, TEGetErrorSeed());
    EXPECT_EQ(TEGetErrorSeed(), TEGetErrorSeedBySystem(0));
}

TEST_F(OwnHistoryTest, ARaiseTakesItsOwnLinesAndLeavesAnothersPending) {
    report(TE_ERROR, "mine first");
    report_elsewhere(TE_ERROR, "theirs");
    report(TE_STATUS, "mine second");
    int32_t last = 0;
    const std::string mine = own_history(&last);
    EXPECT_TRUE(has(mine, "mine first") && has(mine, "mine second")) << mine;
    EXPECT_FALSE(has(mine, "theirs")) << mine;
    EXPECT_LT(mine.find("mine first"), mine.find("mine second")) << "oldest first";
    EXPECT_EQ(last, TEGetErrorSeed());
    // A line reported after the copy was taken is not dropped with it.
    report(TE_STATUS, "mine after");
    te_drop_own_history(0, last);
    const std::string left = stack();
    EXPECT_TRUE(has(left, "theirs") && has(left, "mine after")) << left;
    EXPECT_FALSE(has(left, "mine first") || has(left, "mine second")) << left;
    EXPECT_EQ(0, TEIsError()) << "the other thread's error is still pending";
    EXPECT_EQ(0, TEIsErrorBySystem(0));
}

TEST_F(OwnHistoryTest, WithNoErrorOfAnotherLeftTheSystemIsClear) {
    struct Case {
        const char *name;
        int32_t othersType;  // 0: no other thread reports
        const char *left;
    };
    const Case cases[] = {
        {"alone", 0, ""},
        {"beside another's status", TE_STATUS, "another's status"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TEClearError(0);
        report(TE_ERROR, "mine");
        if (c.othersType) report_elsewhere(c.othersType, "another's status");
        int32_t last = 0;
        EXPECT_TRUE(has(own_history(&last), "mine"));
        te_drop_own_history(0, last);
        EXPECT_TRUE(c.left[0] ? has(stack(), c.left) : stack().empty()) << stack();
        EXPECT_EQ(-1, TEIsError());
        EXPECT_EQ(-1, TEIsErrorBySystem(0));
    }
    // Alone, the records go too, as TEClearError clears them.
    TEClearError(0);
    report(TE_ERROR, "mine");
    int32_t last = 0;
    own_history(&last);
    te_drop_own_history(0, last);
    int32_t type = TE_ERROR;
    EXPECT_EQ(0, TERetrieveError(0, nullptr, &type, nullptr, nullptr, nullptr, nullptr));
}

// A call nested in another (Java calling C calling Java calling C): the inner call's
// raise shows only its own lines, takes those and the thread's lines from before the
// outer call, and leaves the outer call's own lines for the outer call's raise.
TEST_F(OwnHistoryTest, AnInnerCallsRaiseTakesItsOwnAndEarlierLinesButNotTheOuterCalls) {
    report(TE_STATUS, "a note from an earlier call");
    const int32_t outer = TEGetErrorSeed();
    report(TE_WARNING, "the outer call's");
    const int32_t inner = TEGetErrorSeed();
    report(TE_ERROR, "the inner call's");
    int32_t last = 0;
    char *h = te_own_history(0, &last, inner);
    const std::string shown = h ? h : "<null>";
    cp_free(h);
    EXPECT_TRUE(has(shown, "the inner call's")) << shown;
    EXPECT_FALSE(has(shown, "outer")) << shown;
    EXPECT_FALSE(has(shown, "earlier")) << shown;
    te_drop_own_history(0, last, outer, inner);
    const std::string left = stack();
    EXPECT_TRUE(has(left, "the outer call's")) << left;
    EXPECT_FALSE(has(left, "inner")) << left;
    EXPECT_FALSE(has(left, "earlier")) << left;
    // The outer call's raise then takes the rest.
    h = te_own_history(0, &last, outer);
    cp_free(h);
    te_drop_own_history(0, last);
    EXPECT_EQ("", stack());
}

}  // namespace
