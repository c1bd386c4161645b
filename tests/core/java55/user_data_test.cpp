// Typed values and events both ways: unsigned values bit for bit, texts, predicates,
// raw pointers as handles, and the refusals the stubs and the frames make.
#include "side55.h"

namespace javatest {
namespace {

class JavaUserData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, false); }
    void SetUp() override { TEClearError(theGlobalSystem); }
    static PWSObject *value() {
        return PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    }
};

TEST_F(JavaUserData, UnsignedValuesTextsAndTheWrongKindFromJava) {
    PWSObject *v = value();
    ASSERT_NE(v, nullptr);
    // -1 as an unsigned short is 65535; NULL text reads back as ""; an interface read
    // from a text value raises with the value's own refusal.
    std::string r = side55("userData", "(Lcom/zyr/PWSUserData;)Ljava/lang/String;", peer_of(v));
    EXPECT_EQ(r.rfind("-1 \"\" ZyrException: ", 0), 0u) << r;
    EXPECT_NE(r.find("Java_com_zyr_PWSUserData_PWUDGetInterface"), std::string::npos) << r;
    uint16_t u = 0;
    ASSERT_EQ(PWUDSetUnsignedShort(v, 65535), 0);
    ASSERT_EQ(PWUDGetUnsignedShort(v, &u), 0);
    EXPECT_EQ(u, 65535);
    char *text = reinterpret_cast<char *>(1);
    ASSERT_EQ(PWUDSetString(v, nullptr), 0);
    ASSERT_EQ(PWUDGetString(v, &text), 0);
    EXPECT_EQ(text, nullptr);
    // 0xFFFFFFFF reaches Java as -1.
    ASSERT_EQ(PWUDSetUnsignedLong(v, 0xFFFFFFFFu), 0);
    JNIEnv *e = env();
    jclass side = e->FindClass("pws55/Side55");
    EXPECT_EQ(e->CallStaticIntMethod(side, e->GetStaticMethodID(side, "unsignedLong", "(Lcom/zyr/PWSUserData;)I"),
                                     peer_of(v)),
              -1);
    // Predicates: true is 0; an interface value of NULL is null, without an exception.
    EXPECT_EQ(side55("flags", "(Lcom/zyr/PWSUserData;)Ljava/lang/String;", peer_of(v)), "true false null 7");
    int16_t flag = 5;
    ASSERT_EQ(PWUDGetFreeValueFlag(v, &flag), 0);
    EXPECT_EQ(flag, 0);
    PWSObject_DeleteObject(v);
}

TEST_F(JavaUserData, GetInterfaceOfAnotherKindCarriesTheValuesMessage) {
    PWSObject *v = value();
    ASSERT_EQ(PWUDSetString(v, "text"), 0);
    TEClearError(theGlobalSystem);
    PWSObject *held = nullptr;
    EXPECT_EQ(PWUDGetInterface(v, &held), -1);
    std::string c = history();  // the value's own refusal, as C sees it
    ASSERT_FALSE(c.empty());
    TEClearError(theGlobalSystem);
    std::string r = side55("userData", "(Lcom/zyr/PWSUserData;)Ljava/lang/String;", peer_of(v));
    // The same text (627) in the exception Java gets.
    std::string first = c.substr(0, c.find('\n'));
    EXPECT_NE(r.find(first), std::string::npos) << r << "\n" << c;
    PWSObject_DeleteObject(v);
}

TEST_F(JavaUserData, AJavaValueServesTheStubs) {
    jobject java = make55("pws55/JUserData");
    PWSObject *v = PWSJGetCProxy(env(), java);
    ASSERT_NE(v, nullptr) << history();
    EXPECT_STREQ(v->vepv->className, "com.zyr.PWSUserDataSunJavaProxy");
    uint16_t u = 0;
    ASSERT_EQ(PWUDGetUnsignedShort(v, &u), 0);
    EXPECT_EQ(u, 65535);
    uint32_t ul = 0;
    ASSERT_EQ(PWUDGetUnsignedLong(v, &ul), 0);
    EXPECT_EQ(ul, 0xFFFFFFFFu);
    // A predicate of 1 is refused before Java; -1 passes false.
    EXPECT_EQ(PWUDSetBoolean(v, 1), -1);
    EXPECT_NE(history().find("PWX_Not_Valid_Flag"), std::string::npos) << history();
    EXPECT_EQ(int_field(java, "setCalls"), 0);
    ASSERT_EQ(PWUDSetBoolean(v, -1), 0);
    EXPECT_EQ(int_field(java, "setCalls"), 1);
    // A throwing getter: -1, the out-value left at its preset (false).
    env()->SetBooleanField(java, env()->GetFieldID(env()->GetObjectClass(java), "fail", "Z"), JNI_TRUE);
    int16_t truth = 0;
    EXPECT_EQ(PWUDGetBoolean(v, &truth), -1);
    EXPECT_EQ(truth, -1);
    EXPECT_NE(history().find("java.lang.IllegalStateException: no truth today"), std::string::npos) << history();
    // A text handed out stays the value's: the same call again is no leak, NULL is NULL.
    char *text = reinterpret_cast<char *>(1);
    ASSERT_EQ(PWUDGetString(v, &text), 0);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(PWUDSetString(v, "kept"), 0);
    ASSERT_EQ(PWUDGetString(v, &text), 0);
    EXPECT_STREQ(text, "kept");
    ASSERT_EQ(PWUDGetString(v, &text), 0);
    EXPECT_STREQ(text, "kept");
    // A raw pointer crosses as a handle and comes back as the same pointer; a number
    // Java makes up is refused.
    static int target;
    ASSERT_EQ(PWUDSetRaw(v, reinterpret_cast<uintptr_t>(&target)), 0);
    EXPECT_NE(int_field(java, "raw"), 0);
    uintptr_t back = 0;
    ASSERT_EQ(PWUDGetRaw(v, &back), 0);
    EXPECT_EQ(back, reinterpret_cast<uintptr_t>(&target));
    env()->SetIntField(java, env()->GetFieldID(env()->GetObjectClass(java), "raw", "I"), 0x1234567);
    EXPECT_EQ(PWUDGetRaw(v, &back), -1);
    EXPECT_EQ(back, 0u);
}

TEST_F(JavaUserData, EventsWithoutSourceOrDataGiveNull) {
    PWSObject *event = PWSObject_AllocateObject(PWS_IFACE_PWXEvent, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_NE(event, nullptr);
    JNIEnv *e = env();
    jobject j = peer_of(event);
    jclass cls = e->FindClass("com/zyr/pwx/PWXEvent");
    jobject source = e->CallObjectMethod(j, e->GetMethodID(cls, "PWXGetEventSource", "()Lcom/zyr/PWSObject;"));
    EXPECT_FALSE(e->ExceptionCheck());
    EXPECT_EQ(source, nullptr);
    jobject data = e->CallObjectMethod(j, e->GetMethodID(cls, "PWXGetEventData", "()Lcom/zyr/PWSUserData;"));
    EXPECT_FALSE(e->ExceptionCheck());
    EXPECT_EQ(data, nullptr);
    e->CallVoidMethod(j, e->GetMethodID(cls, "PWXSetEventType", "(I)V"), static_cast<jint>(-2));
    uint32_t type = 0;
    ASSERT_EQ(PWXGetEventType(event, &type), 0);
    EXPECT_EQ(type, 0xFFFFFFFEu);
    PWSObject_DeleteObject(event);
}

}  // namespace
}  // namespace javatest
