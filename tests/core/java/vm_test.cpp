// Starting OpenJDK from the Java configuration, the engine's events and the registry's
// Java object; the factories; the Java loader; every native bound.
#include "java_fixture.h"

#include <algorithm>

namespace javatest {
namespace {

struct SeenEvents {
    std::vector<uint32_t> types;
    PWSObject *engine = nullptr;
};
SeenEvents g_seen;

PWSStatus saw_event(PWSObject *, PWSObject *event) {
    uint32_t type = 0;
    PWXGetEventType(event, &type);
    g_seen.types.push_back(type);
    return 0;
}

PWSObject *recording_listener() {
    PWSObject *l = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_PWXListener, PWS_VEPV_PRIVATE, 0);
    EXPECT_NE(l, nullptr);
    EXPECT_EQ(PWXListener_SetObjectProc(l, reinterpret_cast<PWSProc>(saw_event), PWS_FN_PWXHandleEvent), 0);
    return l;
}

// 24005 hands over the engine before it starts: the test listens on it for 24006.
PWSStatus engine_made(PWSObject *, PWSObject *event) {
    uint32_t type = 0;
    PWXGetEventType(event, &type);
    g_seen.types.push_back(type);
    PWSObject *data = nullptr;
    PWXGetEventData(event, &data);
    PWUDGetInterface(data, &g_seen.engine);
    return g_seen.engine ? GIRegisterListener(g_seen.engine, recording_listener(), PWX_EVENT_JAVA_CLASSES_BOUND, 0) : -1;
}

TEST_F(JavaBridge, StartsOpenJDKFromTheConfigurationAndBindsTheRegistry) {
    PWSObject *core = java_core();
    ASSERT_NE(core, nullptr);
    PWSObject *l = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_PWXListener, PWS_VEPV_PRIVATE, 0);
    ASSERT_EQ(PWXListener_SetObjectProc(l, reinterpret_cast<PWSProc>(engine_made), PWS_FN_PWXHandleEvent), 0);
    ASSERT_EQ(GIRegisterListener(core, l, PWX_EVENT_JAVA_ENGINE_MADE, 0), 0);

    PWSObject *e = nullptr;
    ASSERT_EQ(JCStartVM(core, "Sun VM*", &e), 0) << history();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(g_seen.engine, e);
    EXPECT_EQ(g_seen.types, (std::vector<uint32_t>{PWX_EVENT_JAVA_ENGINE_MADE, PWX_EVENT_JAVA_CLASSES_BOUND}));

    char *name = nullptr;
    ASSERT_EQ(JIEGetName(e, &name), 0);
    EXPECT_STREQ(name, "Sun VM 17 JDK");
    cp_free(name);

    // "JavaPWX" holds the Java object that stands for the registry.
    PWSObject *value = nullptr;
    uintptr_t raw = 0;
    ASSERT_EQ(PWSObject_GetProperty(e, "JavaPWX", &value), 0);
    ASSERT_EQ(PWUDGetRaw(value, &raw), 0);
    EXPECT_EQ(PWSJGetCProxy(env(), reinterpret_cast<jobject>(raw)), PWSGetGlobalPWX());

    // The engine is found again by its VM, and by its name.
    uintptr_t data = 0;
    ASSERT_EQ(JIEGetData(e, &data), 0);
    PWSObject *found = nullptr;
    ASSERT_EQ(JCGetRunningEngineByVMData(core, data, &found), 0);
    EXPECT_EQ(found, e);
    ASSERT_EQ(JCGetRunningEngineByName(core, "Sun VM 17*", &found), 0);
    EXPECT_EQ(found, e);
    ASSERT_EQ(JCGetRunningEngineByName(core, "Other VM*", &found), 0);
    EXPECT_EQ(found, nullptr);
}

TEST_F(JavaBridge, OnlyOpenJDKFactoriesExistAndOneIsTheDefault) {
    PWSObject *core = java_core();
    char **names = nullptr;
    int32_t count = 0;
    ASSERT_EQ(JCGetInvocationEngineList(core, &names, &count), 0);
    std::vector<std::string> list(names, names + count);
    cp_freelist(&names, count);
    EXPECT_NE(std::find(list.begin(), list.end(), "Sun VM 17 JDK"), list.end());
    for (const std::string &n : list) EXPECT_EQ(n.find("Microsoft"), std::string::npos) << n;

    char *chosen = nullptr;
    ASSERT_EQ(JCGetDefaultInvocationEngine(core, &chosen), 0);
    EXPECT_STREQ(chosen, "Sun VM 17 JDK");
    cp_free(chosen);

    // A factory answers that one process runs one VM; the Microsoft VM is not there.
    PWSObject *engine = nullptr;
    EXPECT_EQ(JCStartVM(core, "Microsoft VM*", &engine), -1);
    EXPECT_EQ(engine, nullptr);
    EXPECT_NE(history().find("Unable to find the Java Factory Microsoft VM*"), std::string::npos) << history();
}

TEST_F(JavaBridge, StartingAnUnknownVMRaisesWithTheFactoryMessage) {
    jobject core = peer_of(java_core());
    std::string text = side_text("startNoVM", "(Lcom/zyr/java/JavaCore;)Ljava/lang/String;", core);
    EXPECT_EQ(text.rfind("ZyrException: ", 0), 0u) << text;
    EXPECT_NE(text.find("Unable to find the Java Factory No VM"), std::string::npos) << text;
    EXPECT_NE(text.find("at Java_com_zyr_java_JavaCore_JCStartVM("), std::string::npos) << text;
    // Raising cleared the history.
    EXPECT_EQ(history(), "");
    EXPECT_FALSE(env()->ExceptionCheck());
}

TEST_F(JavaBridge, EveryJavaNativeIsBound) {
    jstring jar = env()->NewStringUTF(JAVA_BRIDGE_JAR);
    std::string text = side_text("checkBindings", "(Ljava/lang/String;)Ljava/lang/String;", jar);
    // Every native the jar declares answers, none fails to link; and they are exactly
    // the rows the core registers (but InitPWS, which would start the core again).
    EXPECT_EQ(text.find('['), std::string::npos) << text;
    int32_t rows = 0;
    for (int32_t i = 0; i < kPWSJBindingCount; ++i) rows += kPWSJBindings[i].rows.count;
    EXPECT_EQ(text, std::to_string(rows - 1) + " natives");
}

TEST_F(JavaBridge, TheJavaLoaderStartsAnExtensionByClassName) {
    PWSObject *e = engine();
    ASSERT_EQ(JIELoadFromClassName(e, 1, "pwstest.TestExtension"), 0) << history();
    JNIEnv *j = env();
    jclass cls = j->FindClass("pwstest/TestExtension");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(j->GetStaticIntField(cls, j->GetStaticFieldID(cls, "started", "I")), 1);
    jobject registry = j->GetStaticObjectField(cls, j->GetStaticFieldID(cls, "registry", "Lcom/zyr/pwx/PWX;"));
    EXPECT_EQ(PWSJGetCProxy(j, registry), PWSGetGlobalPWX());

    // A class that is no extension: the Java failure arrives as a failure with its trace.
    EXPECT_EQ(JIELoadFromClassName(e, 1, "java.lang.String"), -1);
    EXPECT_NE(history().find("is not an extension"), std::string::npos) << history();
    EXPECT_FALSE(j->ExceptionCheck());
}

TEST_F(JavaBridge, VMOutputIsATraceNotAnError) {
    PWSObject *e = engine();
    ASSERT_NE(e, nullptr);
    debug_lines().clear();
    TEClearError(theGlobalSystem);
    char text[] = "line from the VM\n";
    // The hook the VM prints through.
    auto print = [](const char *format, ...) {
        va_list args;
        va_start(args, format);
        int n = JavaSunVfprintf(stderr, format, args);
        va_end(args);
        return n;
    };
    EXPECT_EQ(print("%s", text), static_cast<int>(sizeof text - 1));
    ASSERT_FALSE(debug_lines().empty());
    EXPECT_NE(debug_lines().back().find("line from the VM"), std::string::npos);
    EXPECT_EQ(TEIsError(), -1);  // nothing pending: no error was reported
}

}  // namespace
}  // namespace javatest
