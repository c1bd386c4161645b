// The support layer: holders, string buffers, the native-access check.
#include "java_fixture.h"

namespace javatest {
namespace {

jobject new_object(JNIEnv *j, const char *cls) {
    jclass c = j->FindClass(cls);
    EXPECT_NE(c, nullptr) << cls;
    return c ? j->NewObject(c, j->GetMethodID(c, "<init>", "()V")) : nullptr;
}

TEST_F(JavaBridge, HoldersCarryValuesBothWays) {
    JNIEnv *j = env();
    jobject ints = new_object(j, "com/zyr/IntHolder");
    ASSERT_EQ(PWSJStoreIntoJintHolder(j, ints, -7), 0);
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
    jobject back = nullptr;
    ASSERT_EQ(PWSJLoadFromJByteArrayHolder(j, bytes, &back), 0);
    EXPECT_TRUE(j->IsSameObject(back, array));

    // A subclass holder travels through its parent's field.
    jobject user = new_object(j, "com/zyr/PWSUserDataHolder");
    ASSERT_EQ(PWSJStoreIntoJObjectHolder(j, user, array), 0);
    ASSERT_EQ(PWSJLoadFromJObjectHolder(j, user, &back), 0);
    EXPECT_TRUE(j->IsSameObject(back, array));

    // The wrong holder: the failure is recorded and no Java exception is left behind.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(PWSJLoadFromJintHolder(j, bools, &i), -1);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(j->ExceptionCheck());
    EXPECT_NE(history().find("at PWSJLoadFromJintHolder("), std::string::npos) << history();
    EXPECT_EQ(PWSJStoreIntoJintHolder(j, nullptr, 1), -1);

    jobject empty = PWSJCreateEmptyHolder(j, "com/zyr/StringHolder");
    ASSERT_NE(empty, nullptr);
    jobject text = nullptr;
    ASSERT_EQ(PWSJLoadFromJStringHolder(j, empty, &text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(PWSJCreateEmptyHolder(j, "com/zyr/NoSuchHolder"), nullptr);
    EXPECT_FALSE(j->ExceptionCheck());
}

TEST_F(JavaBridge, AStringBufferGetsTheTextAsCharacters) {
    JNIEnv *j = env();
    jobject buffer = new_object(j, "java/lang/StringBuffer");
    ASSERT_EQ(PWSJSetStringBuffer(j, "caf\xC3\xA9", buffer), 0);
    jmethodID length = j->GetMethodID(j->FindClass("java/lang/StringBuffer"), "length", "()I");
    jmethodID charAt = j->GetMethodID(j->FindClass("java/lang/StringBuffer"), "charAt", "(I)C");
    EXPECT_EQ(j->CallIntMethod(buffer, length), 4);
    EXPECT_EQ(j->CallCharMethod(buffer, charAt, 3), 0x00E9);
    ASSERT_EQ(PWSJSetStringBuffer(j, nullptr, buffer), 0);
    EXPECT_EQ(j->CallIntMethod(buffer, length), 0);
}

TEST_F(JavaBridge, ARefusedNativeGivesTheSecurityManagersException) {
    jobject factory = peer_of(service(PWS_IFACE_IdentifierFactory, PWS_VERSION_IdentifierFactory));
    std::string text = side_text("refusedNative", "(Lcom/zyr/util/IdentifierFactory;)Ljava/lang/String;", factory);
    EXPECT_EQ(text, "SecurityException: refused com.zyr.util.IdentifierFactory.IDFGetUUID");
    // The refusal was recorded and stays in the history (nothing was raised over it).
    EXPECT_NE(history().find("at Java_com_zyr_util_IdentifierFactory_IDFGetUUID("), std::string::npos) << history();
    EXPECT_EQ(PWSJCheckSecurity(env(), "com.zyr.util.IdentifierFactory.IDFGetUUID"), 0);  // no manager: allowed
}

}  // namespace
}  // namespace javatest
