// The standard value-free callbacks give up texts, objects and nested lists.
#include <gtest/gtest.h>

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
