// The standard value-free callbacks give up texts, objects and nested lists.
#include <gtest/gtest.h>

#include <cstdio>

#include "cp_mem.h"
#include "kl_support.h"
#include "pws_class.h"
#include "pwx_object.h"

using kl::as_value;
using kl::Freed;

namespace {

int g_deleted = 0;
int16_t count_delete(PWSObject *) {
    ++g_deleted;
    return 0;
}

}  // namespace

class KeyedListCallbacks : public kl::Fresh {};

TEST_F(KeyedListCallbacks, ObjectsAreDeletedWithTheirEntries) {
    ASSERT_EQ(PWSObject_Initialize(), 0);
    PWSObject *kept = PWSObject_AllocateObject("com.zyr.PWSObject", PWS_VERSION_1_0, 0, 0);
    PWSObject *dropped = PWSObject_AllocateObject("com.zyr.PWSObject", PWS_VERSION_1_0, 0, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    ASSERT_EQ(PWSObject_RegisterDeleteListener(kept, count_delete, 0, 0), 0);
    ASSERT_EQ(PWSObject_RegisterDeleteListener(dropped, count_delete, 0, 0), 0);
    TULList *l = TULCreateHash(0, TULObjectEntryFree, TULPointerKeyHash);
    TULSetByKey(l, 0, nullptr, reinterpret_cast<uintptr_t>(kept), kept, nullptr);
    TULSetByKey(l, 0, nullptr, reinterpret_cast<uintptr_t>(dropped), dropped, nullptr);
    TULSetByKey(l, 0, nullptr, 1, nullptr, nullptr);  // a NULL value is skipped
    ASSERT_EQ(TULDestroyByKey(l, 0, nullptr, reinterpret_cast<uintptr_t>(dropped)), 0);
    EXPECT_EQ(g_deleted, 1);
    ASSERT_EQ(TULDestroyList(l, 0), 0);
    EXPECT_EQ(g_deleted, 2);
}

TEST_F(KeyedListCallbacks, NestedListsAndTextsAreGivenUp) {
    TULList *outer = TULCreateHash(0, TULListEntryFree, TULStringKeyHash);
    TULList *inner = TULCreate(0, Freed::callback);
    TULAppend(inner, 0, as_value(1), nullptr);
    TULAppend(inner, 0, as_value(2), nullptr);
    ASSERT_EQ(TULSetByKey(outer, 0, "inner", 0, inner, nullptr), 0);
    TULList *texts = TULCreate(0, TUListStringFree);
    TULAppend(texts, 0, cp_strdup("a"), nullptr);
    ASSERT_EQ(TULSetByKey(outer, 0, "texts", 0, texts, nullptr), 0);
    ASSERT_EQ(TULDestroyList(outer, 0), 0);
    EXPECT_EQ(Freed::total(), 2);  // and the text went through cp_free (the sanitizers watch)
}

// The standard hash routines answer a text key's byte sum (bytes taken as unsigned) and a
// number key as it is; a list made with them still finds each of many alike keys.
TEST(KeyedListStandardHashes, AnswerTheByteSumOrTheNumber) {
    struct Case {
        const char *text;
        uintptr_t number;
        uint32_t hash;
    } cases[] = {
        {"", 0, 0}, {"abc", 0, 97 + 98 + 99}, {"\xc3\xa9", 0, 0xc3 + 0xa9}, {nullptr, 7, 7}, {nullptr, 0, 0},
        {"abc", 5, 294},  // a text key's number is not added
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TULStringKeyHash(c.text, c.number), c.hash) << (c.text ? c.text : "(number)");
        EXPECT_EQ(TULPointerKeyHash(c.text, c.number), c.hash);
    }
    TULList *list = TULCreateHash(0, nullptr, TULStringKeyHash);
    ASSERT_NE(list, nullptr);
    char key[16];
    for (int i = 0; i < 20000; ++i) {
        std::snprintf(key, sizeof key, "key-%d", i);
        ASSERT_EQ(TULSetByKey(list, 0, key, 0, reinterpret_cast<void *>(uintptr_t(i + 1)), nullptr), 0);
    }
    for (int i = 0; i < 20000; i += 997) {
        std::snprintf(key, sizeof key, "key-%d", i);
        void *value = nullptr;
        TULEntry *entry = nullptr;
        ASSERT_EQ(TULGetByKey(list, 0, key, 0, &value, &entry), 0) << key;
        EXPECT_EQ(value, reinterpret_cast<void *>(uintptr_t(i + 1)));
        EXPECT_EQ(TULReleaseEntryLock(list, 0, &entry), 0);
    }
    EXPECT_EQ(TULDestroyList(list, 0), 0);
}
