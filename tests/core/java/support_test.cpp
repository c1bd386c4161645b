// The support layer: holders, string buffers, the native-access check.
#include <iterator>

#include "java_fixture.h"

namespace javatest {
namespace {

// Builds the object through its no-argument constructor and returns a local reference. A class
// that is not found is recorded as a test failure and gives null instead of ending the test,
// because an ASSERT cannot be used in a function that returns a value.
jobject new_object(JNIEnv *j, const char *cls) {
    jclass c = j->FindClass(cls);
    EXPECT_NE(c, nullptr) << cls;
    return c ? j->NewObject(c, j->GetMethodID(c, "<init>", "()V")) : nullptr;
}

// Each pair is tried as a round trip: the value goes into a Java object's field, comes back
// through the matching load, and is compared. The functions answer 0 on success and -1 on failure,
// and the loaded value comes through the last argument.
TEST_F(JavaBridge, HoldersCarryValuesBothWays) {
    JNIEnv *j = env();
    jobject ints = new_object(j, "com/zyr/IntHolder");
    ASSERT_EQ(PWSJStoreIntoJintHolder(j, ints, -7), 0);
    // Starts at a value other than the stored one, so the -7 checked below can only have come from
    // the load.
    jint i = 0;
    ASSERT_EQ(PWSJLoadFromJintHolder(j, ints, &i), 0);
    EXPECT_EQ(i, -7);

    jobject bools = new_object(j, "com/zyr/BooleanHolder");
    ASSERT_EQ(PWSJStoreIntoJBooleanHolder(j, bools, JNI_TRUE), 0);
    jboolean b = JNI_FALSE;
    ASSERT_EQ(PWSJLoadFromJBooleanHolder(j, bools, &b), 0);
    EXPECT_EQ(b, JNI_TRUE);

    jobject bytes = new_object(j, "com/zyr/ByteArrayHolder");
    jbyteArray array = j->NewByteArray(3);
    ASSERT_EQ(PWSJStoreIntoJByteArrayHolder(j, bytes, array), 0);
    // The load hands arrays out as a plain jobject, so the result variable has that type although
    // the field holds a byte array.
    jobject back = nullptr;
    ASSERT_EQ(PWSJLoadFromJByteArrayHolder(j, bytes, &back), 0);
    // Two JNI references to one object may differ as pointers, so identity has to be asked of the
    // VM and not tested with ==.
    EXPECT_TRUE(j->IsSameObject(back, array));

    // A subclass holder travels through its parent's field.
    jobject user = new_object(j, "com/zyr/PWSUserDataHolder");
    ASSERT_EQ(PWSJStoreIntoJObjectHolder(j, user, array), 0);
    ASSERT_EQ(PWSJLoadFromJObjectHolder(j, user, &back), 0);
    EXPECT_TRUE(j->IsSameObject(back, array));

    // The wrong holder: the failure is recorded and no Java exception is left behind.
    TEClearError(theGlobalSystem);
    // A BooleanHolder does not have the int field this load looks for, so the lookup inside it
    // fails.
    EXPECT_EQ(PWSJLoadFromJintHolder(j, bools, &i), -1);
    // The variable still held -7 from the first load; 0 shows that a failing load resets its
    // output and does not leave the old value there.
    EXPECT_EQ(i, 0);
    // Most JNI calls are not allowed while an exception is pending, so one left behind here would
    // upset the calls that follow.
    EXPECT_FALSE(j->ExceptionCheck());
    EXPECT_NE(history().find("at PWSJLoadFromJintHolder("), std::string::npos) << history();
    // A null holder is answered with the same -1 as a wrong one.
    EXPECT_EQ(PWSJStoreIntoJintHolder(j, nullptr, 1), -1);

    // A new StringHolder has a null field. Loading it succeeds with status 0 and a null text, so
    // callers must tell an empty holder from a failed load by the status and not by the pointer.
    jobject empty = PWSJCreateEmptyHolder(j, "com/zyr/StringHolder");
    ASSERT_NE(empty, nullptr);
    jobject text = nullptr;
    ASSERT_EQ(PWSJLoadFromJStringHolder(j, empty, &text), 0);
    EXPECT_EQ(text, nullptr);
    // An unknown class name gives null, and the exception raised by the class lookup must be gone
    // as well.
    EXPECT_EQ(PWSJCreateEmptyHolder(j, "com/zyr/NoSuchHolder"), nullptr);
    EXPECT_FALSE(j->ExceptionCheck());
}

// Every holder of the table is a class of the jar that its C functions reach: a
// holder with a field of its own carries the table's type through its store and load
// pair; every other one is a subclass of the holder whose field it uses.
TEST_F(JavaBridge, EveryHolderOfTheTableIsAClassItsFunctionsReach) {
    // The included row file expands the two macros defined here, one block per row. The braces let
    // the rows reuse the same variable names, and SCOPED_TRACE adds the class name to a failure
    // message, since the expanded rows have no lines of their own to point at.
    JNIEnv *j = env();
// Name is pasted into the function names: Jint gives PWSJStoreIntoJintHolder and
// PWSJLoadFromJintHolder. GetFieldID raises a Java error when no field "value" has the given
// descriptor, so the exception is checked and then cleared before the store and load run. The
// value is CType(), a zero or null, so this row checks types and status; the test above checks
// real values.
#define PWSJ_HOLDER_ROW(Name, ClassName, Descriptor, CType, Accessor)                        \
    {                                                                                        \
        SCOPED_TRACE(ClassName);                                                             \
        jobject holder = PWSJCreateEmptyHolder(j, ClassName);                                \
        ASSERT_NE(holder, nullptr);                                                          \
        jclass cls = j->GetObjectClass(holder);                                              \
        EXPECT_NE(j->GetFieldID(cls, "value", Descriptor), nullptr);                         \
        EXPECT_FALSE(j->ExceptionCheck());                                                   \
        j->ExceptionClear();                                                                 \
        CType value = CType();                                                               \
        EXPECT_EQ(PWSJStoreInto##Name##Holder(j, holder, value), 0);                         \
        EXPECT_EQ(PWSJLoadFrom##Name##Holder(j, holder, &value), 0);                         \
    }
// These rows have no function pair of their own. Being an instance of the base holder is what lets
// the base's store and load find the inherited field.
#define PWSJ_HOLDER_SUBCLASS(ClassName, BaseName)                                            \
    {                                                                                        \
        SCOPED_TRACE(ClassName);                                                             \
        jobject holder = PWSJCreateEmptyHolder(j, ClassName);                                \
        ASSERT_NE(holder, nullptr);                                                          \
        jclass base = j->FindClass(BaseName);                                                \
        ASSERT_NE(base, nullptr);                                                            \
        EXPECT_TRUE(j->IsInstanceOf(holder, base));                                          \
    }
#include "java/pwsj_holder_rows.inc"
#undef PWSJ_HOLDER_ROW
#undef PWSJ_HOLDER_SUBCLASS
    EXPECT_FALSE(j->ExceptionCheck());
}

// The text is given as UTF-8 and must arrive decoded: the five bytes of "caf\xC3\xA9" become four
// characters, the last two bytes forming the single character 0x00E9 at index 3. A bytewise copy
// would give length 5.
TEST_F(JavaBridge, AStringBufferGetsTheTextAsCharacters) {
    JNIEnv *j = env();
    jobject buffer = new_object(j, "java/lang/StringBuffer");
    ASSERT_EQ(PWSJSetStringBuffer(j, "caf\xC3\xA9", buffer), 0);
    jmethodID length = j->GetMethodID(j->FindClass("java/lang/StringBuffer"), "length", "()I");
    jmethodID charAt = j->GetMethodID(j->FindClass("java/lang/StringBuffer"), "charAt", "(I)C");
    EXPECT_EQ(j->CallIntMethod(buffer, length), 4);
    EXPECT_EQ(j->CallCharMethod(buffer, charAt, 3), 0x00E9);
    // A null text is accepted and empties the buffer. The length falls from 4 to 0, so the call
    // replaces what was there and does not append to it.
    ASSERT_EQ(PWSJSetStringBuffer(j, nullptr, buffer), 0);
    EXPECT_EQ(j->CallIntMethod(buffer, length), 0);
}

TEST_F(JavaBridge, ARefusedNativeGivesTheSecurityManagersException) {
    jobject factory = peer_of(service(PWS_IFACE_IdentifierFactory, PWS_VERSION_IdentifierFactory));
    std::string text = side_text("refusedNative", "(Lcom/zyr/util/IdentifierFactory;)Ljava/lang/String;", factory);
    EXPECT_EQ(text, "SecurityException: refused com.zyr.util.IdentifierFactory.IDFGetUUID");
    // The refusal was recorded and stays in the history (nothing was raised over it).
    EXPECT_NE(history().find("at Java_com_zyr_util_IdentifierFactory_IDFGetUUID("), std::string::npos) << history();
    // The same name was refused a moment ago, so this also shows that the refusal does not outlast
    // the Java call above.
    EXPECT_EQ(PWSJCheckSecurity(env(), "com.zyr.util.IdentifierFactory.IDFGetUUID"), 0);  // no manager: allowed
}

}  // namespace
}  // namespace javatest

// ---- the support layer through the procedure interface ----

namespace javatest {
namespace {

// Number, address and printed name all come from one token, so a row cannot pair the number of one
// function with the address of another.
#define SUN_ROW(name) {PWS_FN_##name, reinterpret_cast<void *>(&name), #name}
// The address is that of the function as linked into this test, the reference that the looked-up
// pointer is compared with.
struct SunRow {
    uint32_t number;
    void *address;
    const char *name;
};
const SunRow kSunSupport[] = {
    SUN_ROW(PWSJLogException), SUN_ROW(PWSJCreateEmptyHolder),
    SUN_ROW(PWSJStoreIntoJObjectArrayHolder), SUN_ROW(PWSJLoadFromJObjectArrayHolder),
    SUN_ROW(PWSJStoreIntoJByteArrayHolder), SUN_ROW(PWSJLoadFromJByteArrayHolder),
    SUN_ROW(PWSJStoreIntoJBooleanArrayHolder), SUN_ROW(PWSJLoadFromJBooleanArrayHolder),
    SUN_ROW(PWSJStoreIntoJCharArrayHolder), SUN_ROW(PWSJLoadFromJCharArrayHolder),
    SUN_ROW(PWSJStoreIntoJShortArrayHolder), SUN_ROW(PWSJLoadFromJShortArrayHolder),
    SUN_ROW(PWSJStoreIntoJINTArrayHolder), SUN_ROW(PWSJLoadFromJINTArrayHolder),
    SUN_ROW(PWSJStoreIntoJLongArrayHolder), SUN_ROW(PWSJLoadFromJLongArrayHolder),
    SUN_ROW(PWSJStoreIntoJFloatArrayHolder), SUN_ROW(PWSJLoadFromJFloatArrayHolder),
    SUN_ROW(PWSJStoreIntoJDoubleArrayHolder), SUN_ROW(PWSJLoadFromJDoubleArrayHolder),
    SUN_ROW(PWSJStoreIntoJObjectHolder), SUN_ROW(PWSJLoadFromJObjectHolder),
    SUN_ROW(PWSJStoreIntoJintHolder), SUN_ROW(PWSJLoadFromJintHolder),
    SUN_ROW(PWSJStoreIntoJShortHolder), SUN_ROW(PWSJLoadFromJShortHolder),
    SUN_ROW(PWSJStoreIntoJCharHolder), SUN_ROW(PWSJLoadFromJCharHolder),
    SUN_ROW(PWSJStoreIntoJBooleanHolder), SUN_ROW(PWSJLoadFromJBooleanHolder),
    SUN_ROW(PWSJStoreIntoJStringHolder), SUN_ROW(PWSJLoadFromJStringHolder),
    SUN_ROW(PWSJStoreIntoJFloatHolder), SUN_ROW(PWSJLoadFromJFloatHolder),
    SUN_ROW(PWSJStoreIntoJDoubleHolder), SUN_ROW(PWSJLoadFromJDoubleHolder),
    SUN_ROW(PWSJGetSunJavaProxy), SUN_ROW(PWSJGetCProxy),
    SUN_ROW(PWSJjstring2charP), SUN_ROW(PWSJcharP2JString),
    SUN_ROW(PWSJSetStringBuffer), SUN_ROW(PWSJThrowException),
};
#undef SUN_ROW

// A failed lookup is recorded in service() but does not stop the test, so callers must still check
// for null before using the result.
PWSObject *procedures() { return service(PWS_IFACE_PWS_API, PWS_VERSION_PWS_API); }

TEST_F(JavaBridge, EverySunVMSupportFunctionIsFoundByItsNumber) {
    PWSObject *api = procedures();
    ASSERT_NE(api, nullptr);
    // Guards the table itself: a row dropped by mistake would otherwise just go untested. A row
    // added on purpose needs this number changed too.
    EXPECT_EQ(std::size(kSunSupport), 42u);
    for (const SunRow &row : kSunSupport) {
        // Declared inside the loop so that it starts as null for each row; a lookup that wrote
        // nothing could not pass with the previous row's address.
        void *found = nullptr;
        EXPECT_EQ(PWSCoreGetProcedure(api, row.number, &found), 0) << row.name << " " << history();
        EXPECT_EQ(found, row.address) << row.name;
    }
    // What a module fetched by number works: a text to Java and back.
    void *toJava = nullptr, *toC = nullptr;
    ASSERT_EQ(PWSCoreGetProcedure(api, PWS_FN_PWSJcharP2JString, &toJava), 0);
    ASSERT_EQ(PWSCoreGetProcedure(api, PWS_FN_PWSJjstring2charP, &toC), 0);
    JNIEnv *j = env();
    // The lookup yields an untyped pointer, so the casts here and below must repeat the real
    // signatures exactly; the compiler cannot check them.
    jstring text = reinterpret_cast<jstring (*)(JNIEnv *, const char *)>(toJava)(j, "by number");
    ASSERT_NE(text, nullptr);
    char *back = reinterpret_cast<char *(*)(JNIEnv *, jstring)>(toC)(j, text);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "by number");
    // The converted text is a separate allocation owned by the caller and goes back through
    // cp_free.
    cp_free(back);
    j->DeleteLocalRef(text);
    // Java asking for the same number gets a handle of the same function.
    jclass side = j->FindClass("pwstest/JavaSide");
    // Java receives a 32-bit handle in place of the address, which would not fit a jint on a
    // 64-bit system.
    jint handle = j->CallStaticIntMethod(side, j->GetStaticMethodID(side, "knownProcedure", "(Lcom/zyr/PWS_API;I)I"),
                                         peer_of(api), static_cast<jint>(PWS_FN_PWSJGetCProxy));
    // The result of a Java call means nothing while an exception is pending, so this check comes
    // before the handle is used.
    ASSERT_FALSE(j->ExceptionCheck());
    // Resolving takes the kind along with the number; the handle must lead back to the very
    // address that C code sees.
    EXPECT_EQ(PWSJHandle_Resolve(static_cast<uint32_t>(handle), PWSJHandleKind::Procedure),
              reinterpret_cast<void *>(&PWSJGetCProxy));
}

// The Microsoft VM does not exist here: its support functions keep their numbers and
// answer "unimplemented" (with the failure value of their result) when called.
enum class MsResult { Status, Pointer, None };
#define MS_ROW(name, result) {PWS_FN_##name, #name, MsResult::result}
// No address is kept, unlike in SunRow: the lookup only has to give something callable. The result
// kind selects the function type for the call and the failure value to expect.
struct MsRow {
    uint32_t number;
    const char *name;
    MsResult result;
};
const MsRow kMicrosoftSupport[] = {
    MS_ROW(PWMJLogException, None), MS_ROW(PWMJCreateEmptyHolder, Pointer),
    MS_ROW(PWMJStoreIntoHObjectArrayHolder, Status), MS_ROW(PWMJLoadFromHObjectArrayHolder, Status),
    MS_ROW(PWMJStoreIntoByteArrayHolder, Status), MS_ROW(PWMJLoadFromByteArrayHolder, Status),
    MS_ROW(PWMJStoreIntoBoolArrayHolder, Status), MS_ROW(PWMJLoadFromBoolArrayHolder, Status),
    MS_ROW(PWMJStoreIntoUnicodeArrayHolder, Status), MS_ROW(PWMJLoadFromUnicodeArrayHolder, Status),
    MS_ROW(PWMJStoreIntoShortArrayHolder, Status), MS_ROW(PWMJLoadFromShortArrayHolder, Status),
    MS_ROW(PWMJStoreIntoLongArrayHolder, Status), MS_ROW(PWMJLoadFromLongArrayHolder, Status),
    MS_ROW(PWMJStoreIntoFloatArrayHolder, Status), MS_ROW(PWMJLoadFromFloatArrayHolder, Status),
    MS_ROW(PWMJStoreIntoDoubleArrayHolder, Status), MS_ROW(PWMJLoadFromDoubleArrayHolder, Status),
    MS_ROW(PWMJStoreIntoHObjectHolder, Status), MS_ROW(PWMJLoadFromHObjectHolder, Status),
    MS_ROW(PWMJStoreIntoBoolHolder, Status), MS_ROW(PWMJStoreIntoUnicodeHolder, Status),
    MS_ROW(PWMJLoadFromUnicodeHolder, Status), MS_ROW(PWMJStoreIntoShortHolder, Status),
    MS_ROW(PWMJLoadFromShortHolder, Status), MS_ROW(PWMJStoreIntoLongHolder, Status),
    MS_ROW(PWMJLoadFromLongHolder, Status), MS_ROW(PWMJStoreIntoFloatHolder, Status),
    MS_ROW(PWMJLoadFromFloatHolder, Status), MS_ROW(PWMJStoreIntoDoubleHolder, Status),
    MS_ROW(PWMJLoadFromDoubleHolder, Status), MS_ROW(PWMJThrowException, None),
    MS_ROW(PWMJString2charP, Pointer), MS_ROW(PWMJGetRunningVM, Status),
    MS_ROW(PWMJGetCProxy, Pointer), MS_ROW(PWMJGetMicrosoftJavaProxy, Pointer),
    MS_ROW(PWMJLoadFromBoolHolder, Status), MS_ROW(PWMJcharP2String, Pointer),
};
#undef MS_ROW

TEST_F(JavaBridge, MicrosoftVMSupportFunctionsAnswerUnimplemented) {
    PWSObject *api = procedures();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(std::size(kMicrosoftSupport), 38u);
    for (const MsRow &row : kMicrosoftSupport) {
        void *found = nullptr;
        // ASSERT is used for the lookup because the pointer is called below; going on with a null
        // one would crash the whole test process.
        ASSERT_EQ(PWSCoreGetProcedure(api, row.number, &found), 0) << row.name << " " << history();
        ASSERT_NE(found, nullptr) << row.name;
        // Cleared before the call, so that the message found afterwards belongs to this row and
        // not to one called earlier.
        TEClearError(theGlobalSystem);
        switch (row.result) {
            case MsResult::Status:
                EXPECT_EQ(reinterpret_cast<PWSStatus (*)(void)>(found)(), -1) << row.name;
                break;
            case MsResult::Pointer:
                EXPECT_EQ(reinterpret_cast<void *(*)(void)>(found)(), nullptr) << row.name;
                break;
            case MsResult::None:
                // There is no return value to check here, so the history entry below is the only
                // evidence for these rows.
                reinterpret_cast<void (*)(void)>(found)();
                break;
        }
        std::string h = history();
        EXPECT_NE(h.find("The function is currently unimplemented."), std::string::npos) << row.name << ": " << h;
        // The opening parenthesis ends the name, so an entry for a longer name with the same
        // beginning would not match.
        EXPECT_NE(h.find(std::string("at ") + row.name + "("), std::string::npos) << row.name << ": " << h;
    }
    TEClearError(theGlobalSystem);
}

// The class path names the archives and the source folder, and never an empty entry
// (which a VM would take for the current folder).
TEST_F(JavaBridge, TheClassPathHasNoEmptyEntry) {
    char *path = nullptr;
    ASSERT_EQ(JCGetClassPath(java_core(), &path), 0) << history();
    ASSERT_NE(path, nullptr);
    // Copied first so that the C text can be freed at once, before any check can end the test.
    std::string text = path;
    cp_free(path);
    // An empty entry can show up in three ways: a colon at the start, a colon at the end, or two
    // in a row, as in "a::b". This check and the next two cover one each.
    EXPECT_NE(text.front(), ':') << text;
    EXPECT_NE(text.back(), ':') << text;
    EXPECT_EQ(text.find("::"), std::string::npos) << text;
    // The colon after the archive and the one before the source folder below are part of the
    // searched text, so both must be whole entries joined to a neighbour.
    EXPECT_NE(text.find("/pws/java/classes/pagewise.jar:"), std::string::npos) << text;
    EXPECT_NE(text.find(":" + (layout().system / "pws" / "java" / "source").string()), std::string::npos) << text;
}

}  // namespace
}  // namespace javatest
