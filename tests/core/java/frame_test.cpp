// The native and proxy frames: texts both ways, Java objects as C objects, Java
// failures, local references, handles of deleted objects, and the natives of the
// identifier factory, the procedure interface and the developer kit.
#include "java_fixture.h"

namespace javatest {
namespace {

jobject new_test_gi(JNIEnv *j, bool fail) {
    jclass cls = j->FindClass("pwstest/TestGI");
    EXPECT_NE(cls, nullptr);
    jobject o = j->NewObject(cls, j->GetMethodID(cls, "<init>", "()V"));
    j->SetBooleanField(o, j->GetFieldID(cls, "fail", "Z"), fail ? JNI_TRUE : JNI_FALSE);
    return o;
}

jint calls_of(JNIEnv *j, jobject o) {
    jclass cls = j->GetObjectClass(o);
    return j->GetIntField(o, j->GetFieldID(cls, "calls", "I"));
}

TEST_F(JavaBridge, TextCrossesAsUTF8BothWays) {
    jobject core = peer_of(java_core());
    JNIEnv *j = env();
    const jchar units[] = {0x00E9, 0x20AC};  // "é€"
    jstring text = j->NewString(units, 2);
    std::string back = side_text("roundTrip", "(Lcom/zyr/java/JavaCore;Ljava/lang/String;)Ljava/lang/String;", core, text);
    // C kept the UTF-8 bytes.
    char *kept = nullptr;
    ASSERT_EQ(JCGetDefaultInvocationEngine(java_core(), &kept), 0);
    EXPECT_STREQ(kept, "\xC3\xA9\xE2\x82\xAC");
    cp_free(kept);
    // And Java got the same two characters back (compared as modified UTF-8 here).
    EXPECT_EQ(back, "\xC3\xA9\xE2\x82\xAC");

    // A character outside the basic plane is one UTF-8 sequence, and comes back whole.
    const jchar clef[] = {0xD834, 0xDD1E};
    char *c = PWSJjstring2charP(j, j->NewString(clef, 2));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "\xF0\x9D\x84\x9E");
    jstring again = PWSJcharP2JString(j, c);
    cp_free(c);
    ASSERT_EQ(j->GetStringLength(again), 2);
    jchar got[2];
    j->GetStringRegion(again, 0, 2, got);
    EXPECT_EQ(got[0], 0xD834);
    EXPECT_EQ(got[1], 0xDD1E);

    // A malformed byte is one replacement character, not a byte cut in half.
    jstring bad = PWSJcharP2JString(j, "a\xFF" "b");
    ASSERT_EQ(j->GetStringLength(bad), 3);
    j->GetStringRegion(bad, 1, 1, got);
    EXPECT_EQ(got[0], 0xFFFD);
}

TEST_F(JavaBridge, NullTextsCrossAsNullAndEmpty) {
    jobject core = peer_of(java_core());
    // A null String reaches C as NULL: the C function refuses it (107).
    std::string text = side_text("setNull", "(Lcom/zyr/java/JavaCore;)Ljava/lang/String;", core);
    EXPECT_NE(text.find("Invalid Parameters."), std::string::npos) << text;
    EXPECT_NE(text.find("at Java_com_zyr_java_JavaCore_JCSetDefaultInvocationEngine("), std::string::npos) << text;
    // A NULL C text reaches Java as "".
    jstring empty = PWSJcharP2JString(env(), nullptr);
    EXPECT_EQ(env()->GetStringLength(empty), 0);
}

TEST_F(JavaBridge, AJavaObjectPassedTwiceIsTheSameCObject) {
    JNIEnv *j = env();
    jobject gi = new_test_gi(j, false);
    PWSObject *first = PWSJGetCProxy(j, gi);
    ASSERT_NE(first, nullptr) << history();
    EXPECT_EQ(PWSJGetCProxy(j, gi), first);
    EXPECT_STREQ(first->vepv->className, "com.zyr.GenericInterfaceSunJavaProxy");
    // C calls it through the stubs; Java answers.
    jclass cls = j->GetObjectClass(gi);
    j->SetObjectField(gi, j->GetFieldID(cls, "registry", "Lcom/zyr/pwx/PWX;"), peer_of(PWSGetGlobalPWX()));
    PWSObject *registry = nullptr;
    ASSERT_EQ(GIGetPWX(first, &registry), 0) << history();
    EXPECT_EQ(registry, PWSGetGlobalPWX());
    EXPECT_EQ(calls_of(j, gi), 1);
    // And C hands the same Java object back to Java.
    EXPECT_TRUE(j->IsSameObject(PWSJGetSunJavaProxy(j, first), gi));
}

TEST_F(JavaBridge, AThrowingJavaMethodGivesTheFailureAndTheTrace) {
    JNIEnv *j = env();
    jobject gi = new_test_gi(j, true);
    PWSObject *proxy = PWSJGetCProxy(j, gi);
    ASSERT_NE(proxy, nullptr);
    PWSObject *registry = reinterpret_cast<PWSObject *>(1);
    EXPECT_EQ(GIGetPWX(proxy, &registry), -1);
    EXPECT_EQ(registry, nullptr);
    EXPECT_FALSE(j->ExceptionCheck());
    std::string h = history();
    EXPECT_NE(h.find("java.lang.IllegalStateException: refused on purpose"), std::string::npos) << h;
    EXPECT_NE(h.find("at pwstest.TestGI.GIGetPWX"), std::string::npos) << h;
    EXPECT_NE(h.find("at PWXSunJava_com_zyr_GenericInterface_GIGetPWX("), std::string::npos) << h;
}

TEST_F(JavaBridge, ProxyCallsLeaveNoLocalReferences) {
    JNIEnv *j = env();
    jobject gi = new_test_gi(j, false);
    jclass cls = j->GetObjectClass(gi);
    j->SetObjectField(gi, j->GetFieldID(cls, "registry", "Lcom/zyr/pwx/PWX;"), peer_of(PWSGetGlobalPWX()));
    PWSObject *proxy = PWSJGetCProxy(j, gi);
    ASSERT_NE(proxy, nullptr);
    PWSObject *listener = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_PWXListener, PWS_VEPV_SHARED, 0);
    ASSERT_NE(listener, nullptr);
    auto leaks = [] {
        int n = 0;
        for (const std::string &line : debug_lines()) n += line.find("JNI local refs") != std::string::npos;
        return n;
    };
    // Checked JNI reports a thread that holds more local references than it planned for.
    j->PushLocalFrame(16);
    debug_lines().clear();
    for (int i = 0; i < 10000; ++i) {
        PWSObject *registry = nullptr;
        ASSERT_EQ(GIGetPWX(proxy, &registry), 0);
        ASSERT_EQ(GIRegisterListener(proxy, listener, 7, 0), 0);
    }
    j->GetVersion();  // a checked call after the loop
    int afterCalls = leaks();
    EXPECT_EQ(calls_of(j, gi), 20000);
    // The same check sees references that are left behind.
    for (int i = 0; i < 200; ++i) j->NewLocalRef(gi);
    j->GetVersion();
    int afterLeak = leaks();
    j->PopLocalFrame(nullptr);
    EXPECT_EQ(afterCalls, 0);
    EXPECT_GT(afterLeak, 0) << "checked JNI did not report the references left on purpose";
    PWSObject_DeleteObject(listener);
}

// What a listener saw: (listener, event type) in the order called.
std::vector<std::pair<PWSObject *, uint32_t>> g_heard;

PWSStatus heard(PWSObject *self, PWSObject *event) {
    uint32_t type = 0;
    PWXGetEventType(event, &type);
    g_heard.emplace_back(self, type);
    return 0;
}

// A Java implementation that writes none of the generic interface's four methods gets
// them from its base: the process's registry, and listeners by type and priority.
TEST_F(JavaBridge, AJavaImplementationInheritsTheGenericInterface) {
    JNIEnv *j = env();
    jclass cls = j->FindClass("pwstest/QuietGI");
    ASSERT_NE(cls, nullptr);
    jobject gi = j->NewObject(cls, j->GetMethodID(cls, "<init>", "()V"));
    PWSObject *proxy = PWSJGetCProxy(j, gi);
    ASSERT_NE(proxy, nullptr);
    PWSObject *registry = nullptr;
    ASSERT_EQ(GIGetPWX(proxy, &registry), 0) << history();
    EXPECT_EQ(registry, PWSGetGlobalPWX());
    std::vector<PWSObject *> made;
    auto listener = [&made] {
        PWSObject *l = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_PWXListener, PWS_VEPV_PRIVATE, 0);
        EXPECT_NE(l, nullptr);
        EXPECT_EQ(PWXListener_SetObjectProc(l, reinterpret_cast<PWSProc>(heard), PWS_FN_PWXHandleEvent), 0);
        made.push_back(l);
        return l;
    };
    PWSObject *low = listener(), *high = listener(), *any = listener(), *gone = listener();
    ASSERT_EQ(GIRegisterListener(proxy, low, 7, 1), 0) << history();
    ASSERT_EQ(GIRegisterListener(proxy, high, 7, 5), 0);
    ASSERT_EQ(GIRegisterListener(proxy, any, 0, 9), 0);
    ASSERT_EQ(GIRegisterListener(proxy, gone, 7, 3), 0);
    ASSERT_EQ(GIDeregisterListener(proxy, gone, 7), 0);
    // Registered again: one entry, placed by its new priority.
    ASSERT_EQ(GIRegisterListener(proxy, low, 7, 8), 0);
    g_heard.clear();
    ASSERT_EQ(PWSNotifyListenersOfRaw(proxy, 0, 7), 0) << history();
    using Heard = std::vector<std::pair<PWSObject *, uint32_t>>;
    EXPECT_EQ(g_heard, (Heard{{low, 7}, {high, 7}, {any, 7}}));
    g_heard.clear();
    ASSERT_EQ(PWSNotifyListenersOfRaw(proxy, 0, 0), 0);
    EXPECT_EQ(g_heard, (Heard{{any, 0}}));
    for (PWSObject *l : made) PWSObject_DeleteObject(l);
}

TEST_F(JavaBridge, AHandleOfADeletedObjectIsRefused) {
    JNIEnv *j = env();
    PWSObject *listener = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_PWXListener, PWS_VEPV_SHARED, 0);
    ASSERT_NE(listener, nullptr);
    jobject peer = peer_of(listener);
    ASSERT_NE(peer, nullptr);
    // While the object lives, a native reaches it (its registry is the process's).
    std::string alive = side_text("callGIGetPWX", "(Lcom/zyr/GenericInterface;)Ljava/lang/String;", peer);
    EXPECT_EQ(alive, "no exception");
    ASSERT_EQ(PWSObject_DeleteObject(listener), 0);
    std::string dead = side_text("callGIGetPWX", "(Lcom/zyr/GenericInterface;)Ljava/lang/String;", peer);
    EXPECT_EQ(dead.rfind("ZyrException: ", 0), 0u) << dead;
    EXPECT_NE(dead.find("handle"), std::string::npos) << dead;
    // A C object made later does not answer to the old handle.
    PWSObject *other = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_PWXListener, PWS_VEPV_SHARED, 0);
    EXPECT_EQ(PWSJGetCProxy(j, peer), nullptr);
    PWSObject_DeleteObject(other);
}

TEST_F(JavaBridge, HandlesAreRefusedWhenStaleOrForged) {
    int dummy = 0;
    uint32_t h = PWSJHandle_Make(PWSJHandleKind::Raw, &dummy, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(PWSJHandle_Resolve(h, PWSJHandleKind::Raw), &dummy);
    EXPECT_EQ(PWSJHandle_Resolve(h, PWSJHandleKind::Object), nullptr);  // another kind
    EXPECT_EQ(PWSJHandle_Resolve(h ^ 0x00100000u, PWSJHandleKind::Raw), nullptr);  // another generation
    EXPECT_EQ(PWSJHandle_Resolve(0x000FFFFFu, PWSJHandleKind::Raw), nullptr);  // never made
    PWSJHandle_Release(h);
    EXPECT_EQ(PWSJHandle_Resolve(h, PWSJHandleKind::Raw), nullptr);
    // The slot is used again under a new generation: the old handle stays dead.
    uint32_t again = PWSJHandle_Make(PWSJHandleKind::Raw, &dummy, 0);
    EXPECT_NE(again, h);
    EXPECT_EQ(PWSJHandle_Resolve(h, PWSJHandleKind::Raw), nullptr);
    PWSJHandle_Release(again);
}

TEST_F(JavaBridge, AllocatingAnUnknownClassRaisesAndClearsTheHistory) {
    std::string text = side_text("allocateMissing", "()Ljava/lang/String;");
    EXPECT_EQ(text.rfind("ZyrException: ", 0), 0u) << text;
    EXPECT_NE(text.find("The class has not been registered. The class name is no.such.Class"), std::string::npos) << text;
    EXPECT_NE(text.find("Internal function call failed."), std::string::npos) << text;
    EXPECT_NE(text.find("at Java_com_zyr_vek_PWSObject_1AllocateObject("), std::string::npos) << text;
    EXPECT_EQ(history(), "");
}

TEST_F(JavaBridge, TheIdentifierFactoryAndTheProcedureInterfaceFromJava) {
    jobject factory = peer_of(service(PWS_IFACE_IdentifierFactory, PWS_VERSION_IdentifierFactory));
    ASSERT_NE(factory, nullptr);
    std::string uuid = side_text("uuid", "(Lcom/zyr/util/IdentifierFactory;)Ljava/lang/String;", factory);
    EXPECT_EQ(uuid.size(), 36u) << uuid;
    EXPECT_EQ(uuid[8], '-');

    jobject api = peer_of(service(PWS_IFACE_PWS_API, PWS_VERSION_PWS_API));
    ASSERT_NE(api, nullptr);
    std::string text = side_text("unknownProcedure", "(Lcom/zyr/PWS_API;)Ljava/lang/String;", api);
    EXPECT_EQ(text.rfind("ZyrException: ", 0), 0u) << text;
    EXPECT_NE(text.find("at Java_com_zyr_PWS_API_PWSCoreGetProcedure("), std::string::npos) << text;
    // A known number gives a handle, never the address itself.
    JNIEnv *j = env();
    jclass side = j->FindClass("pwstest/JavaSide");
    jint handle = j->CallStaticIntMethod(side, j->GetStaticMethodID(side, "knownProcedure", "(Lcom/zyr/PWS_API;I)I"), api,
                                         static_cast<jint>(PWS_FN_PWSObject_DeleteObject));
    ASSERT_FALSE(j->ExceptionCheck());
    EXPECT_EQ(PWSJHandle_Resolve(static_cast<uint32_t>(handle), PWSJHandleKind::Procedure),
              reinterpret_cast<void *>(&PWSObject_DeleteObject));
}

TEST_F(JavaBridge, AProxyPassesPredicatesAndRefusesOtherFlags) {
    JNIEnv *j = env();
    jclass cls = j->FindClass("pwstest/TestIDF");
    ASSERT_NE(cls, nullptr);
    jobject idf = j->NewObject(cls, j->GetMethodID(cls, "<init>", "()V"));
    PWSObject *proxy = PWSJGetCProxy(j, idf);
    ASSERT_NE(proxy, nullptr) << history();
    EXPECT_STREQ(proxy->vepv->className, "com.zyr.util.IdentifierFactorySunJavaProxy");
    char *text = nullptr;
    ASSERT_EQ(IDFGetUUIDByObject(proxy, 0, &text), 0);
    EXPECT_STREQ(text, "yes");
    cp_free(text);
    ASSERT_EQ(IDFGetUUIDByObject(proxy, static_cast<uintptr_t>(-1), &text), 0);
    EXPECT_STREQ(text, "no");
    cp_free(text);
    // 1 is not "yes": refused before Java is called.
    EXPECT_EQ(IDFGetUUIDByObject(proxy, 1, &text), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_NE(history().find("PWX_Not_Valid_Flag"), std::string::npos) << history();

    // A proxy object made without its Java object is refused, never called through.
    TEClearError(theGlobalSystem);
    PWSObject *unbound = PWSObject_AllocateObject("com.zyr.util.IdentifierFactorySunJavaProxy", PWS_VERSION_1_0,
                                                  PWS_VEPV_SHARED, 0);
    ASSERT_NE(unbound, nullptr);
    EXPECT_EQ(IDFGetUUIDByObject(unbound, 0, &text), -1);
    EXPECT_NE(history().find("PWX_Object_Must_Be_Proxy"), std::string::npos) << history();
    PWSObject_DeleteObject(unbound);
}

}  // namespace
}  // namespace javatest
