// The registry and its callbacks both ways: Java listeners, criteria handlers and
// interface listeners serving C lookups and events; Java using the registry's lists,
// lookups and properties; scanning refused to code a form brought.
#include "side55.h"

namespace javatest {
namespace {

class JavaRegistry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, false); }
    void SetUp() override { TEClearError(theGlobalSystem); }
    static PWSObject *registry() { return PWSGetGlobalPWX(); }
    static PWSObject *lookup(const char *name, std::vector<const char *> criteria, int16_t *quality) {
        PWSObject *found = nullptr;
        *quality = -7;
        EXPECT_EQ(PWXLookupInterface(registry(), name, PWS_VERSION_1_0, 0, const_cast<char **>(criteria.data()),
                                     static_cast<int32_t>(criteria.size()), quality, &found),
                  0)
            << history();
        return found;
    }
};

jobjectArray strings(std::vector<const char *> texts) {
    JNIEnv *e = env();
    jobjectArray a = e->NewObjectArray(static_cast<jsize>(texts.size()), e->FindClass("java/lang/String"), nullptr);
    for (size_t i = 0; i < texts.size(); ++i) e->SetObjectArrayElement(a, static_cast<jsize>(i), e->NewStringUTF(texts[i]));
    return a;
}

TEST_F(JavaRegistry, AJavaListenerReceivesACEventAndReadsItsData) {
    jobject java = make55("pws55/JListener");
    PWSObject *listener = PWSJGetCProxy(env(), java);
    ASSERT_NE(listener, nullptr) << history();
    PWSObject *event = PWSObject_AllocateObject(PWS_IFACE_PWXEvent, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    PWSObject *data = PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_EQ(PWUDSetString(data, "h\xC3\xA9llo"), 0);
    ASSERT_EQ(PWXSetEventData(event, data), 0);
    ASSERT_EQ(PWXSetEventType(event, 7777), 0);
    ASSERT_EQ(PWXRegisterListener(registry(), listener, 7777, 0), 0) << history();
    ASSERT_EQ(PWXNotifyListeners(registry(), event), 0) << history();
    EXPECT_EQ(int_field(java, "type"), 7777);
    EXPECT_EQ(string_field(java, "text"), "h\xC3\xA9llo");
    ASSERT_EQ(PWXDeregisterListener(registry(), listener, 7777), 0);
    PWSObject_DeleteObject(event);
    PWSObject_DeleteObject(data);
}

// The registry deletes what is registered with it when it is deregistered or the
// registry ends: a Java listener registered for two types is two registrations, each
// of its own, so leaving one type neither frees nor loses the other.
TEST_F(JavaRegistry, AJavaListenerRegisteredForTwoTypesKeepsEachRegistration) {
    const jint first = 7801, second = 7802;
    jobject java = make55("pws55/JListener");
    jobject pwx = peer_of(registry());
    EXPECT_EQ(side55("listenTwice", "(Lcom/zyr/pwx/PWX;Lpws55/JListener;II)Ljava/lang/String;", pwx, java, first,
                     second),
              "none")
        << history();
    auto notify = [&](jint type) {
        PWSObject *event = PWSObject_AllocateObject(PWS_IFACE_PWXEvent, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
        ASSERT_NE(event, nullptr);
        ASSERT_EQ(PWXSetEventType(event, static_cast<uint32_t>(type)), 0);
        EXPECT_EQ(PWXNotifyListeners(registry(), event), 0) << history();
        PWSObject_DeleteObject(event);
    };
    notify(second);
    EXPECT_EQ(int_field(java, "calls"), 1) << "registered again for a type: still one registration";
    EXPECT_EQ(int_field(java, "type"), second);
    notify(first);
    EXPECT_EQ(int_field(java, "calls"), 1) << "deregistered from the first type";
    // The listener's own C object still serves C callers.
    PWSObject *own = PWSJGetCProxy(env(), java);
    ASSERT_NE(own, nullptr) << history();
    EXPECT_EQ(side55("stopListening", "(Lcom/zyr/pwx/PWX;Lpws55/JListener;I)Ljava/lang/String;", pwx, java, second),
              "none");
    notify(second);
    EXPECT_EQ(int_field(java, "calls"), 1);
    // A second listener stays registered for two types until the registry ends with
    // the process: each of its registrations is deleted once.
    jobject staying = make55("pws55/JListener");
    EXPECT_EQ(side55("listenBoth", "(Lcom/zyr/pwx/PWX;Lpws55/JListener;II)Ljava/lang/String;", pwx, staying, 7803,
                     7804),
              "none");
    notify(7804);
    EXPECT_EQ(int_field(staying, "calls"), 1);
    EXPECT_EQ(PWSJGetCProxy(env(), java), own);
}

// The same on an object's own listeners: the object deletes its registrations when it
// goes, each once, and the Java listener's own C object stays.
TEST_F(JavaRegistry, AJavaListenerOnAnObjectForTwoTypesIsTwoRegistrations) {
    jobject java = make55("pws55/JListener");
    PWSObject *own = PWSJGetCProxy(env(), java);
    ASSERT_NE(own, nullptr) << history();
    PWSObject *owner = PWSObject_AllocateObject(PWS_IFACE_PWXEvent, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(side55("listenOnObject", "(Lcom/zyr/GenericInterface;Lpws55/JListener;II)Ljava/lang/String;",
                     peer_of(owner), java, 7811, 7812),
              "none")
        << history();
    for (uint32_t type : {7812u, 7811u}) {
        PWSObject *event = PWSObject_AllocateObject(PWS_IFACE_PWXEvent, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
        ASSERT_NE(event, nullptr);
        ASSERT_EQ(PWXSetEventType(event, type), 0);
        EXPECT_EQ(GINotifyListeners(owner, event), 0) << history();
        PWSObject_DeleteObject(event);
    }
    EXPECT_EQ(int_field(java, "calls"), 1) << "only the type still registered";
    EXPECT_EQ(int_field(java, "type"), 7812);
    EXPECT_EQ(PWSObject_DeleteObject(owner), 0);
    EXPECT_EQ(PWSJGetCProxy(env(), java), own);
}

TEST_F(JavaRegistry, AJavaCriteriaHandlerDecidesACLookupAndAThrowingOneFailsIt) {
    jobject java = make55("pws55/JCriteria");
    PWSObject *handler = PWSJGetCProxy(env(), java);
    ASSERT_NE(handler, nullptr) << history();
    PWSObject *object = PWSObject_AllocateObject(PWS_IFACE_GenericInterface, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_EQ(PWXRegisterInterface(registry(), object, "pws55.Judged", PWS_VERSION_1_0, PWS_VERSION_1_0,
                                   PWS_VERSION_1_0, 0, nullptr, 0, handler),
              0)
        << history();
    int16_t quality = 0;
    EXPECT_EQ(lookup("pws55.Judged", {"blue"}, &quality), object);
    EXPECT_EQ(quality, PWX_MATCH_FULL);
    EXPECT_EQ(lookup("pws55.Judged", {"red"}, &quality), nullptr);
    EXPECT_EQ(quality, PWX_MATCH_NONE);
    EXPECT_EQ(string_field(java, "lastFirst"), "red");

    // A handler that throws fails the lookup; its trace is in the history.
    env()->SetBooleanField(java, env()->GetFieldID(env()->GetObjectClass(java), "fail", "Z"), JNI_TRUE);
    TEClearError(theGlobalSystem);
    PWSObject *found = nullptr;
    const char *blue[] = {"blue"};
    EXPECT_EQ(PWXLookupInterface(registry(), "pws55.Judged", PWS_VERSION_1_0, 0, const_cast<char **>(blue), 1,
                                 &quality, &found),
              -1);
    EXPECT_EQ(found, nullptr);
    std::string h = history();
    EXPECT_NE(h.find("java.lang.IllegalStateException: criteria refused on purpose"), std::string::npos) << h;
    EXPECT_NE(h.find("at pws55.JCriteria.PWXInterfaceMatchCriteria"), std::string::npos) << h;
    EXPECT_FALSE(env()->ExceptionCheck());
    ASSERT_EQ(PWXDeregisterInterface(registry(), object), 0);  // the registry deletes what it held
}

TEST_F(JavaRegistry, AJavaInterfaceListenerOffersAnObjectToACLookup) {
    jobject java = make55("pws55/JOffer");
    PWSObject *listener = PWSJGetCProxy(env(), java);
    ASSERT_NE(listener, nullptr) << history();
    ASSERT_EQ(PWXRegisterInterfaceListener(registry(), "pws55.Offered", 0, listener), 0) << history();
    int16_t quality = 0;
    // Nothing to offer yet: no object, and the lookup still asked.
    EXPECT_EQ(lookup("pws55.Offered", {}, &quality), nullptr);
    EXPECT_EQ(quality, PWX_MATCH_NONE);
    EXPECT_EQ(int_field(java, "asked"), 1);
    jobject service = make_service("offered");
    set_object_field(java, "offer", "Lcom/zyr/GenericInterface;", service);
    PWSObject *found = lookup("pws55.Offered", {}, &quality);
    ASSERT_NE(found, nullptr) << history();
    EXPECT_EQ(quality, PWX_MATCH_FULL);
    EXPECT_EQ(found, PWSJGetCProxy(env(), service));
    EXPECT_STREQ(found->vepv->className, "com.zyr.GenericInterfaceSunJavaProxy");
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry(), "pws55.Offered", listener), 0);
}

TEST_F(JavaRegistry, LookupsFromJavaAndAnInterfaceJavaRegisteredFoundByC) {
    jobject pwx = peer_of(registry());
    const char *lookupSig = "(Lcom/zyr/pwx/PWX;Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;";
    // No match: null, the quality 3, no exception.
    EXPECT_EQ(side55("lookup", lookupSig, pwx, env()->NewStringUTF("pws55.Nothing"), nullptr), "null 3 none");

    jobject service = make_service("green one");
    EXPECT_EQ(side55("register",
                     "(Lcom/zyr/pwx/PWX;Lpws55/JService;Ljava/lang/String;[Ljava/lang/String;"
                     "Lcom/zyr/pwx/PWXCriteriaMatchingHandler;)Ljava/lang/String;",
                     pwx, service, env()->NewStringUTF("pws55.FromJava"), strings({"green"}), nullptr),
              "none");
    int16_t quality = 0;
    PWSObject *found = lookup("pws55.FromJava", {"green"}, &quality);
    ASSERT_NE(found, nullptr) << history();
    EXPECT_EQ(found, PWSJGetCProxy(env(), service));
    EXPECT_EQ(quality, PWX_MATCH_FULL);
    // And Java finds its own object through the same lookup.
    EXPECT_EQ(side55("lookup", lookupSig, pwx, env()->NewStringUTF("pws55.FromJava"), strings({"green"})),
              "green one 2 none");
    // An empty criteria list is a list, not none: the registry refuses it.
    std::string empty = side55("lookup", lookupSig, pwx, env()->NewStringUTF("pws55.FromJava"), strings({}));
    EXPECT_NE(empty.find("null -7 ZyrException: "), std::string::npos) << empty;
    // The instances into their holder (and without one the query still runs).
    EXPECT_EQ(side55("instances", "(Lcom/zyr/pwx/PWX;Ljava/lang/String;)Ljava/lang/String;", pwx,
                     env()->NewStringUTF("pws55.FromJava")),
              "1 green one");
    // The criteria back as Java asked.
    char **criteria = nullptr;
    int32_t count = 0;
    ASSERT_EQ(PWXGetInterfaceCriteriaList(registry(), found, &criteria, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(criteria[0], "green");
    cp_freelist(&criteria, count);
}

TEST_F(JavaRegistry, PropertiesFromJavaLeaveNoEntryLocked) {
    jobject pwx = peer_of(registry());
    jobject service = make_service("holder of properties");
    ASSERT_EQ(side55("register",
                     "(Lcom/zyr/pwx/PWX;Lpws55/JService;Ljava/lang/String;[Ljava/lang/String;"
                     "Lcom/zyr/pwx/PWXCriteriaMatchingHandler;)Ljava/lang/String;",
                     pwx, service, env()->NewStringUTF("pws55.Props"), nullptr, nullptr),
              "none");
    // Not set: 150, no exception, both holders null; without holders the same.
    EXPECT_EQ(side55("unsetProperty", "(Lcom/zyr/pwx/PWX;Lcom/zyr/GenericInterface;)Ljava/lang/String;", pwx, service),
              "150 true true none 150 none");
    PWSObject *value = PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_EQ(PWUDSetString(value, "red"), 0);
    EXPECT_EQ(side55("propertyWithoutLock",
                     "(Lcom/zyr/pwx/PWX;Lcom/zyr/GenericInterface;Lcom/zyr/PWSUserData;)Ljava/lang/String;", pwx,
                     service, peer_of(value)),
              "none 0 red");
    // The entry is free: C sets and reads it again, taking and releasing its lock.
    PWSObject *object = PWSJGetCProxy(env(), service);
    PWSObject *other = PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_EQ(PWUDSetString(other, "blue"), 0);
    ASSERT_EQ(PWXSetInterfaceProperty(registry(), object, "colour", 0, other, nullptr), 0) << history();
    PWSObject *got = nullptr, *lock = nullptr;
    ASSERT_EQ(PWXGetInterfaceProperty(registry(), object, "colour", 0, &got, &lock), 0) << history();
    EXPECT_EQ(got, other);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(PWXReleaseProperty(lock), 0);
    ASSERT_EQ(PWXDeregisterInterface(registry(), object), 0);
}

TEST_F(JavaRegistry, ScanningAndStartingVMsAreNotOfferedToCodeAFormBrought) {
    PWSObject *e = engine();
    ASSERT_NE(e, nullptr);
    jclass side = env()->FindClass("pws55/Side55");
    env()->SetStaticObjectField(side, env()->GetStaticFieldID(side, "core", "Lcom/zyr/java/JavaCore;"),
                                peer_of(java_core()));
    auto last_text = [&](const char *field) {
        auto s = static_cast<jstring>(
            env()->GetStaticObjectField(side, env()->GetStaticFieldID(side, field, "Ljava/lang/String;")));
        char *text = PWSJjstring2charP(env(), s);
        std::string out = text ? text : "";
        cp_free(text);
        return out;
    };
    const char *refusal = "The function is not offered to code that came with a form.";
    // Installed (origin 1): the scan runs; the start is tried (and refused as a second VM).
    ASSERT_EQ(JIELoadFromFile(e, 1, JAVA_FORM_JAR), 0) << history();
    EXPECT_EQ(last_text("lastScan"), "none");
    EXPECT_EQ(last_text("lastStart").find(refusal), std::string::npos) << last_text("lastStart");
    // The same archive as a form's (origin 2): both refused.
    ASSERT_EQ(JIELoadFromFile(e, 2, JAVA_FORM_JAR), 0) << history();
    for (const char *field : {"lastScan", "lastStart"}) {
        std::string refused = last_text(field);
        EXPECT_EQ(refused.rfind("ZyrException: ", 0), 0u) << refused;
        EXPECT_NE(refused.find(refusal), std::string::npos) << refused;
    }
}

}  // namespace
}  // namespace javatest

namespace javatest {
namespace {

TEST_F(JavaRegistry, AJavaRegistryScansOnlyInTheModesJavaCanSay) {
    jobject java = make55("pws55/JRegistry");
    PWSObject *pwx = PWSJGetCProxy(env(), java);
    ASSERT_NE(pwx, nullptr) << history();
    EXPECT_STREQ(pwx->vepv->className, "com.zyr.pwx.PWXSunJavaProxy");
    ASSERT_EQ(PWXScanForExtensionsByObject(pwx, "/nowhere", 0), 0) << history();
    EXPECT_EQ(int_field(java, "lastScanSubfolders"), 1);
    ASSERT_EQ(PWXScanForExtensionsByObject(pwx, "/nowhere", -1), 0) << history();
    EXPECT_EQ(int_field(java, "lastScanSubfolders"), 0);
    // Mode 1 (scan without the event) has no Java form: refused, Java not called.
    int calls = int_field(java, "calls");
    EXPECT_EQ(PWXScanForExtensionsByObject(pwx, "/nowhere", 1), -1);
    EXPECT_NE(history().find("PWX_Not_Valid_Flag"), std::string::npos) << history();
    EXPECT_EQ(int_field(java, "calls"), calls);
    // A null list from Java is no list, and a success.
    char **names = reinterpret_cast<char **>(1);
    int32_t count = 5;
    ASSERT_EQ(PWXGetInterfaceNameList(pwx, &names, &count), 0) << history();
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(count, 0);

    // A proxy object that was never bound to a Java object refuses every call.
    uint32_t version = 0;
    ASSERT_EQ(PWSObject_LookupHighestClassVersion("com.zyr.pwx.PWXSunJavaProxy", &version), 0);
    PWSObject *unbound = PWSObject_AllocateObject("com.zyr.pwx.PWXSunJavaProxy", version, PWS_VEPV_SHARED, 0);
    ASSERT_NE(unbound, nullptr) << history();
    TEClearError(theGlobalSystem);
    EXPECT_EQ(PWXScanForExtensionsByObject(unbound, "/nowhere", 0), -1);
    EXPECT_NE(history().find("PWX_Object_Must_Be_Proxy"), std::string::npos) << history();
    PWSObject_DeleteObject(unbound);
}

}  // namespace
}  // namespace javatest
