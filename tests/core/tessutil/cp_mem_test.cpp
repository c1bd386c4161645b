// The shared allocator and NULL-tolerant text routines.
#include <gtest/gtest.h>

#include <cstring>

#include "cp_mem.h"

// Checks the cp_mem routines by fixed inputs and exact results, down to the value a comparison
// returns and not just its sign. NULL is passed through nearly every group: comparisons take it as
// an empty string, searches find nothing in it, and the freeing calls accept it. Memory obtained
// here goes back through cp_free, cp_realloc or cp_freelist, so a leak checker can also judge the
// tests. The tests share no state and can run in any order.
TEST(CpMem, NullCountsAsEmptyInComparisons) {
    struct Case { const char *a, *b; int expected; } cases[] = {
        {nullptr, "", 0}, {"", nullptr, 0}, {nullptr, nullptr, 0},
        {nullptr, "a", -1}, {"a", nullptr, 1}, {"abc", "abc", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cp_strcmp(c.a, c.b), c.expected) << (c.a ? c.a : "NULL") << " vs " << (c.b ? c.b : "NULL");
        EXPECT_EQ(cp_stricmp(c.a, c.b), c.expected);
        EXPECT_EQ(cp_strncmp(c.a, c.b, 5), c.expected);
    }
    EXPECT_EQ(cp_strcmp("abd", "abc"), 1);
    // Two differing characters give 1 or -1, but a string that ends first gives its terminator
    // minus the other's character: 0 - 'c' = -99.
    EXPECT_EQ(cp_strcmp("ab", "abc"), -'c');
    EXPECT_EQ(cp_stricmp("ABC", "abc"), 0);
    // The capital in the result shows that case is folded upwards: 0 - 'C' = -67, not -99.
    EXPECT_EQ(cp_stricmp("ab", "abc"), -'C');
}

TEST(CpMem, BoundedComparisonsStopAtCount) {
    EXPECT_EQ(cp_strncmp("abX", "abY", 2), 0);
    EXPECT_EQ(cp_strncmp("abX", "abY", 3), -1);
    EXPECT_EQ(cp_strncmp("abY", "abX", 3), 1);
    EXPECT_EQ(cp_strnicmp("ABx", "aby", 3), -1);
    EXPECT_EQ(cp_strnicmp("ABC", "abc", 10), 0);
    // Characters compare as signed bytes.
    EXPECT_EQ(cp_strncmp("\x80", "a", 1), -1);
}

TEST(CpMem, AllocationEdges) {
    void *b = cp_malloc(0);
    ASSERT_NE(b, nullptr);
    cp_free(b);
    // The old pointer is not kept, so resizing to 0 must itself free the block.
    EXPECT_EQ(cp_realloc(cp_malloc(4), 0, 4), nullptr);
    void *n = cp_realloc(nullptr, 8, 0);
    ASSERT_NE(n, nullptr);
    std::memset(n, 1, 8);
    cp_free(n);
    cp_free(nullptr);
    char *e = cp_strdup(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e, "");
    cp_free(e);
}

TEST(CpMem, CopiesAndAppends) {
    char buf[8];
    std::memset(buf, 'z', sizeof buf);
    cp_strncpy(buf, "abcdef", 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], 'z');  // exactly count + 1 bytes written
    EXPECT_EQ(cp_strcpy(nullptr, "x"), nullptr);
    cp_strcpy(buf, nullptr);
    EXPECT_STREQ(buf, "");
    cp_strcpy(buf, "ab");
    cp_strncat(buf, "cdef", 2);
    EXPECT_STREQ(buf, "abcd");
    cp_strcat(buf, nullptr);
    EXPECT_STREQ(buf, "abcd");

    // Starting from NULL, the first append allocates the text; the address is passed because the
    // call sets the pointer. A separator of 0 adds nothing, and a refused append leaves the text
    // as it was.
    char *t = nullptr;
    EXPECT_EQ(cp_append(&t, "ab", ','), 0);
    EXPECT_STREQ(t, "ab,");
    EXPECT_EQ(cp_append(&t, "c", 0), 0);
    EXPECT_STREQ(t, "ab,c");
    EXPECT_EQ(cp_append(&t, nullptr, 'x'), -1);
    EXPECT_EQ(cp_append(nullptr, "x", 'x'), -1);
    EXPECT_STREQ(t, "ab,c");
    cp_free(t);
}

TEST(CpMem, Searches) {
    const char *s = "abcabc";
    EXPECT_EQ(cp_strchr(s, 'b'), s + 1);
    EXPECT_EQ(cp_strrchr(s, 'b'), s + 4);
    // Searching for 0 finds the terminator, at index 6.
    EXPECT_EQ(cp_strrchr(s, 0), s + 6);
    EXPECT_EQ(cp_strrchr(s, 'q'), nullptr);
    EXPECT_EQ(cp_strchr(nullptr, 'a'), nullptr);
    EXPECT_EQ(cp_strstr(s, "ca"), s + 2);
    EXPECT_EQ(cp_strstr(s, ""), s);
    // Unlike the empty string above, a NULL search text matches nowhere.
    EXPECT_EQ(cp_strstr(s, nullptr), nullptr);
    EXPECT_EQ(cp_strstr(s, "abcabcd"), nullptr);
    EXPECT_EQ(cp_stristr(s, "CA"), s + 2);
    EXPECT_EQ(cp_strpbrk(s, "xc"), s + 2);
    EXPECT_EQ(cp_strpbrk(nullptr, "x"), nullptr);
}

TEST(CpMem, FreeListOfNoTextsStillFreesTheArray) {
    // An array handed over for an empty list, or one whose first text was never made:
    // the array is freed (the sanitizer build's leak check holds it) and the pointer cleared.
    for (int32_t count : {0, -1}) {
        char **list = static_cast<char **>(cp_malloc(sizeof(char *)));
        ASSERT_NE(list, nullptr);
        list[0] = nullptr;
        cp_freelist(&list, count);
        EXPECT_EQ(list, nullptr) << count;
    }
    char **none = nullptr;
    cp_freelist(&none, 0);
    EXPECT_EQ(none, nullptr);
}

TEST(CpMem, FreeListClearsThePointer) {
    char **list = static_cast<char **>(cp_malloc(2 * sizeof(char *)));
    list[0] = cp_strdup("a");
    list[1] = cp_strdup("b");
    // One call takes both strings and the array, so nothing is freed afterwards.
    cp_freelist(&list, 2);
    EXPECT_EQ(list, nullptr);
    cp_freelist(nullptr, 3);
}
