// Simple lists: entries by name (stored names are patterns) and by number, the
// order-free removal, and lists addressed through the globals registry.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tess_glbl.h"
#include "tu_report_check.h"
#include "tu_slist.h"
#include "tu_string.h"

namespace {

std::vector<std::pair<std::string, int32_t>> g_removed;

void note_removed(TUSimpleList *, const char *name, int32_t number, void *) {
    g_removed.emplace_back(name ? name : "", number);
}

std::vector<std::pair<std::string, std::string>> g_compared;

int32_t note_compare(const char *stored, const char *key) {
    g_compared.emplace_back(stored, key);
    return TUCSMatchWildcards(stored, key);
}

void *value(int n) { return reinterpret_cast<void *>(static_cast<uintptr_t>(n)); }

class TUSimpleListTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_removed.clear();
        g_compared.clear();
    }
};

}  // namespace

TEST_F(TUSimpleListTest, StoredNamesArePatternsWhenSetting) {
    TUSimpleList *list = TUCreateList(0, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(TUAddToList(list, 0, "ab*", 0, value(1)), 0);
    ASSERT_EQ(TUAddToList(list, 0, "abc", 0, value(2)), 0);  // falls under "ab*"
    int32_t count = -1;
    ASSERT_EQ(TUGetListCount(list, 0, &count), 0);
    EXPECT_EQ(count, 1);
    void *found = nullptr;
    ASSERT_EQ(TUFindInList(list, 0, "abzz", 0, &found), 0);
    EXPECT_EQ(found, value(2));
    EXPECT_EQ(TUFindInList(list, 0, "xyz", 0, &found), TU_MSG_NO_LIST_ENTRY);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(TURemoveList(list, 0), 0);
}

TEST_F(TUSimpleListTest, FindingUsesTheCompareFunctionStoredNameFirst) {
    TUSimpleList *list = TUCreateList(0, nullptr, note_compare, value(99));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->userValue, value(99));
    TUAddToList(list, 0, "form*", 0, value(1));
    void *found = nullptr;
    ASSERT_EQ(TUFindInList(list, 0, "form1", 0, &found), 0);
    EXPECT_EQ(found, value(1));
    ASSERT_EQ(g_compared.size(), 1u);
    EXPECT_EQ(g_compared[0], (std::pair<std::string, std::string>{"form*", "form1"}));
    TURemoveList(list, 0);
}

TEST_F(TUSimpleListTest, NumbersWalkAndRemoval) {
    TUSimpleList *list = TUCreateList(0, note_removed, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(TUAddToList(list, 0, nullptr, 5, value(50)), 0);
    ASSERT_EQ(TUAddToList(list, 0, "named", 0, value(1)), 0);
    ASSERT_EQ(TUAddToList(list, 0, nullptr, 7, value(70)), 0);
    ASSERT_EQ(TUAddToList(list, 0, nullptr, 5, value(55)), 0);  // replaces
    EXPECT_EQ(list->count, 3);

    // The walk hands out the entries in order, then 150 with cleared outputs.
    int32_t index = 0, number = -1;
    char *name = nullptr;
    void *v = nullptr;
    std::vector<int32_t> numbers;
    while (TUGetNextEntry(list, 0, &index, &name, &number, &v) == 0) numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{5, 0, 7}));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(v, nullptr);
    index = 1;
    ASSERT_EQ(TUGetNextEntry(list, 0, &index, &name, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "named");
    EXPECT_EQ(name, list->names[1]);  // the stored name itself

    // Removing the first entry moves the last into its place.
    ASSERT_EQ(TURemoveFromList(list, 0, nullptr, 5), 0);
    EXPECT_EQ(g_removed, (std::vector<std::pair<std::string, int32_t>>{{"", 5}}));
    EXPECT_EQ(list->count, 2);
    EXPECT_EQ(list->ids[0], 7);
    EXPECT_EQ(TURemoveFromList(list, 0, nullptr, 5), TU_MSG_NO_LIST_ENTRY);
    ASSERT_EQ(TURemoveFromList(list, 0, "named", 0), 0);
    ASSERT_EQ(TURemoveFromList(list, 0, nullptr, 7), 0);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->names, nullptr);  // the arrays go with the last entry

    // Removing the list removes its entries last first.
    g_removed.clear();
    TUAddToList(list, 0, "a", 0, value(1));
    TUAddToList(list, 0, "b", 0, value(2));
    ASSERT_EQ(TURemoveList(list, 0), 0);
    EXPECT_EQ(g_removed, (std::vector<std::pair<std::string, int32_t>>{{"b", 0}, {"a", 0}}));
}

TEST_F(TUSimpleListTest, ListsUnderAGlobalsKey) {
    const int32_t key = 880001;
    int32_t count = 0;
    EXPECT_EQ(TUGetListCount(nullptr, key, &count), TU_MSG_NO_GLOBAL_LIST);
    TUSimpleList *list = TUCreateList(key, note_removed, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    uintptr_t held = 0;
    ASSERT_EQ(TGLookUpGlobal(0, key, &held), 0);
    EXPECT_EQ(held, reinterpret_cast<uintptr_t>(list));

    ASSERT_EQ(TUAddToList(nullptr, key, "x", 0, value(3)), 0);
    void *found = nullptr;
    ASSERT_EQ(TUFindInList(nullptr, key, "x", 0, &found), 0);
    EXPECT_EQ(found, value(3));
    ASSERT_EQ(TUGetListCount(nullptr, key, &count), 0);
    EXPECT_EQ(count, 1);

    // A second list under the same key would be lost: refused, the first one kept.
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(TUCreateList(key, nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(TEGetErrorSeed(), seed);
    ASSERT_EQ(TGLookUpGlobal(0, key, &held), 0);
    EXPECT_EQ(held, reinterpret_cast<uintptr_t>(list));

    ASSERT_EQ(TURemoveList(nullptr, key), 0);
    EXPECT_EQ(TGIsValidGlobal(0, key), -1);
    EXPECT_EQ(g_removed.size(), 1u);
    EXPECT_EQ(TUFindInList(nullptr, key, "x", 0, &found), TU_MSG_NO_GLOBAL_LIST);

    // Adding under a key that holds nothing registers the given list there.
    TUSimpleList *other = TUCreateList(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(TUAddToList(other, key + 1, nullptr, 9, value(9)), 0);
    ASSERT_EQ(TUFindInList(nullptr, key + 1, nullptr, 9, &found), 0);
    EXPECT_EQ(found, value(9));
    EXPECT_EQ(TURemoveList(nullptr, key + 1), 0);
}

TEST_F(TUSimpleListTest, ArgumentRulesReport107) {
    TUSimpleList *list = TUCreateList(0, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    void *found = nullptr;
    int32_t count = 0, index = 0;
    struct Case { int16_t status; uint32_t location; };
    const int32_t seed = TEGetErrorSeed();
    Case cases[] = {
        {TUAddToList(nullptr, 0, "a", 0, value(1)), 1884},       // neither list nor key
        {TUAddToList(list, 0, nullptr, 0, value(1)), 1884},      // a value without name or number
        {TUAddToList(list, 0, "a", 3, value(1)), 1884},          // a name, a number and a value
        {TUFindInList(list, 880100, "a", 0, &found), 1885},      // both list and key
        {TUFindInList(list, 0, "a", 3, &found), 1885},           // both name and number
        {TUFindInList(list, 0, nullptr, 0, &found), 1885},       // neither
        {TURemoveFromList(list, 0, nullptr, 0), 1887},
        {TUGetListCount(list, 0, nullptr), 1888},
        {TUGetNextEntry(nullptr, 0, &index, nullptr, nullptr, nullptr), 1889},
        {TURemoveList(nullptr, 0), 1886},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.status, -1) << c.location;
    }
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1886u);
    EXPECT_EQ(r.message, 107u);
    EXPECT_EQ(TUGetListCount(list, 0, &count), 0);
    EXPECT_EQ(count, 0);  // nothing was added by the refused calls
    TURemoveList(list, 0);
}
