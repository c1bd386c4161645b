// The copy-taking node setters: the caller's text stays the caller's, NULL clears, and
// when the copy cannot be made the node keeps exactly what it had (its old text, even
// its old compute tree) with 108 reported.  The parsers and UFLCreate reach them; their
// own allocation walks are in the parsers' suites and tests/core/alloc_failure.
#include <functional>

#include "formcore_fixture.h"
#include "tessutil/cp_mem_hook.h"

namespace {

class CopySetters : public fltest::FormcoreTest {};

struct CopySetter {
    const char *name;
    std::function<int16_t(PWSObject *, const char *)> set;
    std::function<const char *(PWSObject *)> get;
    std::function<void(PWSObject *, const char *)> take;  // the take-over setter it mirrors
};

const CopySetter kCopySetters[] = {
    {"FNSetNameCopy", FNSetNameCopy, FNGetName, [](PWSObject *n, const char *t) { FNSetName(n, cp_strdup(t)); }},
    {"FNSetTypeCopy", FNSetTypeCopy, FNGetType, [](PWSObject *n, const char *t) { FNSetType(n, cp_strdup(t)); }},
    {"FNSetComputeStringCopy", FNSetComputeStringCopy, FNGetComputeString,
     [](PWSObject *n, const char *t) { FNSetComputeString(n, cp_strdup(t)); }},
};

TEST_F(CopySetters, TheNodeHoldsItsOwnCopyAndNullClears) {
    for (const CopySetter &s : kCopySetters) {
        PWSObject *n = node(nullptr);
        char callers[] = "A.value + 1";
        EXPECT_EQ(s.set(n, callers), 0) << s.name;
        ASSERT_STREQ(s.get(n), "A.value + 1") << s.name;
        EXPECT_NE(s.get(n), callers) << s.name;
        callers[0] = 'Z';  // the caller's buffer changes or goes; the node's text does not
        EXPECT_STREQ(s.get(n), "A.value + 1") << s.name;
        EXPECT_EQ(s.set(n, "B"), 0) << s.name;
        EXPECT_STREQ(s.get(n), "B") << s.name;
        EXPECT_EQ(s.set(n, nullptr), 0) << s.name;
        EXPECT_EQ(s.get(n), nullptr) << s.name;
        FNDestroy(n);
        TEClearError(theGlobalSystem);
        EXPECT_EQ(s.set(nullptr, "x"), -1) << s.name;
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 107u) << s.name;
    }
}

TEST_F(CopySetters, OutOfMemoryReportsAndLeavesTheNodeAsItWas) {
    for (const CopySetter &s : kCopySetters) {
        PWSObject *n = node(nullptr);
        s.take(n, "old");
        const char *before = s.get(n);
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(1);
        const int16_t status = s.set(n, "new");
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        EXPECT_TRUE(failed) << s.name;
        EXPECT_EQ(status, -1) << s.name;
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 108u) << s.name;
        EXPECT_EQ(s.get(n), before) << s.name;  // the same storage, not a replacement
        EXPECT_STREQ(s.get(n), "old") << s.name;
        FNDestroy(n);
    }
}

// A compute tree is the node's compute as much as its text: a copy that fails leaves the
// tree attached, one that succeeds replaces it.
TEST_F(CopySetters, AFailedComputeCopyKeepsTheTree) {
    PWSObject *n = node("value", 0);
    ComputeNode *tree = fltest::str("x");
    FNSetComputeNode(n, tree);
    cp_mem_fail_nth(1);
    EXPECT_EQ(FNSetComputeStringCopy(n, "B.value"), -1);
    cp_mem_fail_nth(0);
    EXPECT_EQ(FNGetComputeNode(n), tree);
    EXPECT_EQ(FNSetComputeStringCopy(n, "B.value"), 0);
    EXPECT_EQ(FNGetComputeNode(n), nullptr);
    EXPECT_STREQ(FNGetComputeString(n), "B.value");
    FNDestroy(n);
}

}  // namespace
