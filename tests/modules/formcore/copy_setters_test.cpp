// The copy-taking node setters: the caller's text stays the caller's, NULL clears, and
// when the copy cannot be made the node keeps exactly what it had (its old text, even
// its old compute tree) with 108 reported.  The parsers and UFLCreate reach them; their
// own allocation walks are in the parsers' suites and tests/core/alloc_failure.
#include <cstring>
#include <functional>
#include <string>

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
    {"FNSetValueCopy", [](PWSObject *n, const char *t) { return FNSetValueCopy(n, t, FN_ENCODING_PLAIN); },
     [](PWSObject *n) { return FNGetValue(n, FN_ENCODING_PLAIN); },
     [](PWSObject *n, const char *t) { FNSetValue(n, cp_strdup(t), FN_ENCODING_PLAIN); }},
    {"FNSetValueCopyN",
     [](PWSObject *n, const char *t) { return FNSetValueCopyN(n, t, t ? std::strlen(t) : 0, FN_ENCODING_PLAIN); },
     [](PWSObject *n) { return FNGetValue(n, FN_ENCODING_PLAIN); },
     [](PWSObject *n, const char *t) { FNSetValue(n, cp_strdup(t), FN_ENCODING_PLAIN); }},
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
        // A fresh node (nothing beside its record yet) and one that already holds a text.
        for (bool holding : {false, true}) {
            for (uint32_t n = 1;; ++n) {
                PWSObject *node = FNNew();
                if (holding) s.take(node, "old");
                const char *before = s.get(node);
                TEClearError(theGlobalSystem);
                cp_mem_fail_nth(n);
                const int16_t status = s.set(node, "a text of its own");
                const bool failed = cp_mem_failed();
                cp_mem_fail_nth(0);
                if (!failed) {
                    EXPECT_EQ(status, 0) << s.name;
                    EXPECT_STREQ(s.get(node), "a text of its own") << s.name;
                    FNDestroy(node);
                    break;
                }
                EXPECT_EQ(status, -1) << s.name << " allocation " << n;
                EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 108u) << s.name;
                EXPECT_EQ(s.get(node), before) << s.name;  // the same storage, not a replacement
                FNDestroy(node);
            }
        }
    }
}

// A copied value is the value a taken one would be, whether it fits in the node's record
// or takes a block: its bytes, its size and its encoding, a value file let go.
TEST_F(CopySetters, ACopiedValueIsTheValueATakenOneWouldBe) {
    for (const char *text : {"", "fifteen bytes..", "sixteen bytes...", "Straße und Hausnummer (1.4)"}) {
        for (int16_t encoding : {int16_t{FN_ENCODING_PLAIN}, int16_t{FN_ENCODING_BASE64}}) {
            // FNSetValueCopyN copies the bytes it is given and no more: the whole text, and
            // its first half out of a longer one.
            const std::string half(text, std::strlen(text) / 2);
            const std::string longer = half + "and what follows it";
            for (int way = 0; way < 3; ++way) {
                const std::string what = std::string(text) + (way == 0 ? "" : way == 1 ? " (length given)" : " (half)");
                const char *expected = way == 2 ? half.c_str() : text;
                PWSObject *copied = FNNew(), *taken = FNNew();
                FNSetValue(copied, cp_strdup("an older value, long enough for a block"), FN_ENCODING_PLAIN);
                const int16_t status = way == 0   ? FNSetValueCopy(copied, text, encoding)
                                       : way == 1 ? FNSetValueCopyN(copied, text, std::strlen(text), encoding)
                                                  : FNSetValueCopyN(copied, longer.c_str(), half.size(), encoding);
                ASSERT_EQ(status, 0) << what;
                FNSetValue(taken, cp_strdup(expected), encoding);
                int32_t copiedSize = -1, takenSize = -2;
                const char *c = FNGetBinValue(copied, FNGetValueEncoding(copied), &copiedSize);
                const char *t = FNGetBinValue(taken, FNGetValueEncoding(taken), &takenSize);
                ASSERT_NE(c, nullptr) << what;
                ASSERT_NE(t, nullptr) << what;
                EXPECT_EQ(std::string(c, size_t(copiedSize)), std::string(t, size_t(takenSize))) << what;
                EXPECT_STREQ(c, expected) << what;
                EXPECT_EQ(FNGetValueEncoding(copied), encoding) << what;
                FNDestroy(copied);
                FNDestroy(taken);
            }
        }
    }
}

// A compute tree is the node's compute as much as its text: a copy that fails leaves the
// tree attached, one that succeeds replaces it.
TEST_F(CopySetters, AFailedComputeCopyKeepsTheTree) {
    for (uint32_t n = 1;; ++n) {
        PWSObject *node = FNNew();
        ComputeNode *tree = fltest::str("x");
        FNSetComputeNode(node, tree);
        cp_mem_fail_nth(n);
        const int16_t status = FNSetComputeStringCopy(node, "B.value");
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (!failed) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(FNGetComputeNode(node), nullptr);
            EXPECT_STREQ(FNGetComputeString(node), "B.value");
            FNDestroy(node);
            break;
        }
        EXPECT_EQ(status, -1) << "allocation " << n;
        EXPECT_EQ(FNGetComputeNode(node), tree) << "allocation " << n;
        FNDestroy(node);
    }
}

}  // namespace
