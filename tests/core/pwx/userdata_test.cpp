// Typed values through their stubs: the kinds and their stored words, 627 for a
// getter of another kind, copies of texts, ownership of interface objects by the
// free-value flag, and the list-deleting listener.
#include <functional>

#include "pwx_fixture.h"

using namespace pwxtest;

namespace {

// Each test gets a fresh value from SetUp, and TearDown deletes it along with whatever it still
// holds. A test that deletes the value itself must set the pointer to nullptr, or TearDown would
// delete it a second time.
class UserData : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        value = PWSUserData_New(0);
        ASSERT_NE(value, nullptr);
    }
    void TearDown() override {
        if (value) {
            EXPECT_EQ(PWSObject_DeleteObject(value), 0);
        }
        // The base class shuts the object system down, so the value has to be gone before this
        // call.
        ObjectTest::TearDown();
    }
    // The last ERROR record (the getter's own, before the stub's 118).
    uint32_t last_error_message() { return last_record(TE_ERROR).message; }
    PWSObject *value = nullptr;
};

TEST_F(UserData, ANewValueHasNoKindAndDoesNotOwn) {
    // Both outputs start at 9, a number neither getter should answer, so the checks below show
    // that they were really written.
    int32_t kind = 9;
    int16_t flag = 9;
    EXPECT_EQ(PWUDGetType(value, &kind), 0);
    EXPECT_EQ(kind, PWUD_KIND_NONE);
    EXPECT_EQ(PWUDGetFreeValueFlag(value, &flag), 0);
    EXPECT_EQ(flag, -1);
    // Starts non-null so that the check below shows the refused getter clearing its output.
    char *text = const_cast<char *>("x");
    EXPECT_EQ(PWUDGetString(value, &text), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(last_error_message(), static_cast<uint32_t>(PWS_MSG_TYPE_NOT_VALID));
}

TEST_F(UserData, EachKindStoresItsWordAndOtherGettersAnswer627) {
    // raw is the whole stored word expected after set. Signed kinds are sign-extended to pointer
    // width: with 64-bit pointers, short -2 becomes 0xFFFFFFFFFFFFFFFE. Unsigned ones are
    // zero-extended, so 0xFFFF stays 0xFFFF.
    struct Case {
        const char *what;
        std::function<int16_t()> set;
        int32_t kind;
        uintptr_t raw;
    } cases[] = {
        {"short -2", [&] { return PWUDSetShort(value, -2); }, PWUD_KIND_SHORT, static_cast<uintptr_t>(intptr_t{-2})},
        {"short -1", [&] { return PWUDSetShort(value, -1); }, PWUD_KIND_SHORT, ~uintptr_t{0}},
        {"unsigned short", [&] { return PWUDSetUnsignedShort(value, 0xFFFF); }, PWUD_KIND_UNSIGNED_SHORT, 0xFFFFu},
        {"long", [&] { return PWUDSetLong(value, -70000); }, PWUD_KIND_LONG, static_cast<uintptr_t>(intptr_t{-70000})},
        {"unsigned long", [&] { return PWUDSetUnsignedLong(value, 0xFFFFFFFFu); }, PWUD_KIND_UNSIGNED_LONG,
         0xFFFFFFFFu},
        {"boolean", [&] { return PWUDSetBoolean(value, 0); }, PWUD_KIND_BOOLEAN, 0},
        {"raw", [&] { return PWUDSetRaw(value, 0x1234); }, PWUD_KIND_RAW, 0x1234},
    };
    // The cases share one value, so each set also has to replace the kind and word left by the
    // case before.
    for (const Case &c : cases) {
        ASSERT_EQ(c.set(), 0) << c.what;
        int32_t kind = 0;
        uintptr_t raw = 0;
        EXPECT_EQ(PWUDGetType(value, &kind), 0);
        EXPECT_EQ(kind, c.kind) << c.what;
        // The raw getter is the exception to the kind check: it answers the stored word whatever
        // the kind.
        EXPECT_EQ(PWUDGetRaw(value, &raw), 0);
        EXPECT_EQ(raw, c.raw) << c.what;
    }
    ASSERT_EQ(PWUDSetShort(value, -2), 0);
    int16_t s = 0;
    EXPECT_EQ(PWUDGetShort(value, &s), 0);
    EXPECT_EQ(s, -2);
    // Starts at 5 to show that a refused long getter writes 0.
    int32_t l = 5;
    EXPECT_EQ(PWUDGetLong(value, &l), -1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(last_error_message(), static_cast<uint32_t>(PWS_MSG_TYPE_NOT_VALID));

    ASSERT_EQ(PWUDSetLong(value, 4), 0);
    // Booleans use 0 for true and -1 for false, so b starts as true and the refusal has to turn it
    // to false.
    int16_t b = 0;
    EXPECT_EQ(PWUDGetBoolean(value, &b), -1);
    EXPECT_EQ(b, -1);  // false
    uint16_t us = 0;
    ASSERT_EQ(PWUDSetUnsignedShort(value, 0xFFFF), 0);
    EXPECT_EQ(PWUDGetUnsignedShort(value, &us), 0);
    EXPECT_EQ(us, 0xFFFF);
}

TEST_F(UserData, TextsAreTheValuesOwnCopies) {
    char buffer[] = "abc";
    ASSERT_EQ(PWUDSetString(value, buffer), 0);
    // Had the value kept the caller's pointer, the text would now read "zbc".
    buffer[0] = 'z';
    char *text = nullptr;
    ASSERT_EQ(PWUDGetString(value, &text), 0);
    EXPECT_STREQ(text, "abc");
    uintptr_t raw = 0;
    EXPECT_EQ(PWUDGetRaw(value, &raw), 0);
    // The string getter hands out the value's own copy, not a new one. The caller must not free
    // it, and it is no longer valid once the value is set again or cleared.
    EXPECT_EQ(raw, reinterpret_cast<uintptr_t>(text));
    // Overwriting, clearing and NULL all give the copy back (the sanitizer build sees leaks).
    ASSERT_EQ(PWUDSetString(value, "def"), 0);
    ASSERT_EQ(PWUDSetLong(value, 1), 0);
    ASSERT_EQ(PWUDSetString(value, nullptr), 0);
    // A NULL text is still of the string kind, so the getter succeeds with nullptr, whereas a
    // value of no kind is refused.
    ASSERT_EQ(PWUDGetString(value, &text), 0);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(PWUDSetString(value, "ghi"), 0);
    ASSERT_EQ(PWUDClear(value), 0);
    int32_t kind = 9;
    EXPECT_EQ(PWUDGetType(value, &kind), 0);
    EXPECT_EQ(kind, PWUD_KIND_NONE);
    ASSERT_EQ(PWUDSetString(value, "kept until deleted"), 0);
}

TEST_F(UserData, TheFreeValueFlagDecidesWhetherAnInterfaceObjectGoesWithTheValue) {
    ASSERT_EQ(PWS_GenericInterface_RegisterClass(), 0);
    PWSObject *kept = PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, 0, 0);
    ASSERT_EQ(PWUDSetInterface(value, kept), 0);
    PWSObject *out = nullptr;
    EXPECT_EQ(PWUDGetInterface(value, &out), 0);
    EXPECT_EQ(out, kept);
    ASSERT_EQ(PWUDSetLong(value, 1), 0);  // flag -1: kept stays alive
    // With flag -1 the caller remains the owner and has to delete the object itself.
    EXPECT_EQ(PWSObject_DeleteObject(kept), 0);

    EXPECT_EQ(PWUDSetFreeValueFlag(value, 1), -1);
    EXPECT_EQ(last_error_message(), static_cast<uint32_t>(TE_MSG_INVALID_PARAMETERS));
    // Starts at 0, so reading -1 shows that the refused call left the old flag in place.
    int16_t flag = 0;
    EXPECT_EQ(PWUDGetFreeValueFlag(value, &flag), 0);
    EXPECT_EQ(flag, -1);

    // Set once, the flag outlasts changes of content: it covers both owned and last below.
    ASSERT_EQ(PWUDSetFreeValueFlag(value, 0), 0);
    PWSObject *owned = PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, 0, 0);
    ASSERT_EQ(PWUDSetInterface(value, owned), 0);
    ASSERT_EQ(PWUDSetLong(value, 2), 0);  // flag 0: owned is deleted (the sanitizer build sees a leak otherwise)
    PWSObject *last = PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, 0, 0);
    ASSERT_EQ(PWUDSetInterface(value, last), 0);  // deleted with the value in TearDown
}

TEST_F(UserData, DeleteListDestroysARawListAndRefusesOtherKinds) {
    // TULStringFree is the list's free procedure, so destroying the list also frees the duplicated
    // "v".
    TULList *list = TULCreateHash(0, TULStringFree, TULStringKeyHash);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(TULSetByKey(list, 0, "k", 0, cp_strdup("v"), nullptr), 0);
    ASSERT_EQ(PWUDSetRaw(value, reinterpret_cast<uintptr_t>(list)), 0);
    // The raw word is just a number to the value; this listener is what treats it as a list and
    // destroys it during the delete.
    ASSERT_EQ(PWSObject_RegisterDeleteListener(value, PWUDDeleteList, 0, 0), 0);
    EXPECT_EQ(PWSObject_DeleteObject(value), 0);  // the list goes with it
    value = nullptr;

    // Held in a local because its first deletion is meant to fail, which TearDown would report as
    // an error.
    PWSObject *text = PWSUserData_New(0);
    ASSERT_EQ(PWUDSetString(text, "not a list"), 0);
    EXPECT_EQ(PWUDDeleteList(text), -1);
    EXPECT_EQ(last_error_message(), static_cast<uint32_t>(PWS_MSG_TYPE_NOT_VALID));
    ASSERT_EQ(PWSObject_RegisterDeleteListener(text, PWUDDeleteList, 0, 0), 0);
    EXPECT_EQ(PWSObject_DeleteObject(text), -1);  // stopped by the listener
    // The listener would refuse each further delete as well, so its list is removed by hand. The
    // pointer is cleared so that the final delete does not touch the destroyed list.
    TULDestroyList(text->privateData->earlyListeners, 0);
    text->privateData->earlyListeners = nullptr;
    EXPECT_EQ(PWSObject_DeleteObject(text), 0);
}

}  // namespace
