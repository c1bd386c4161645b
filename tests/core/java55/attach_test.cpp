// Attaching a VM binds every implementable class, in the fixed order; Java extensions
// (an object handed to C, an archive, a start-up class) register interfaces C finds.
#include "side55.h"

#include <fstream>

namespace javatest {
namespace {

// Java code reaches the C registry here by three routes: a Java object's C proxy passed to
// ExtensionInit, an archive given to JIELoadFromFile, and a class named in a source file written
// ahead of start-up. Each test then looks the service up from C, so a pass needs both the Java
// registration and the C lookup. The core starts once for the suite, while the error history is
// cleared before each test, so a failure prints that test's own messages.
class JavaAttach : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, false); }
    void SetUp() override { TEClearError(theGlobalSystem); }
};

TEST_F(JavaAttach, AttachBindsAllTwentyFiveClassesInTheirOrder) {
    ASSERT_NE(engine(), nullptr) << history();
    const std::vector<std::string> expected = {
        "com.zyr.io.DataPool", "com.zyr.io.DataPoolFilter", "com.zyr.pwx.PWX", "com.zyr.xfdl.FunctionCallManager",
        "com.zyr.xfdl.formNodeP", "com.zyr.xfdl.FormTraverser", "com.zyr.editchecking.FTCheckRec",
        "com.zyr.editchecking.FTManager", "com.zyr.xfdl.FunctionCall", "com.zyr.GenericInterface",
        "com.zyr.PWSUserData", "com.zyr.pwx.PWXCriteriaMatchingHandler", "com.zyr.pwx.Extension",
        "com.zyr.pwx.PWXInterfaceListener", "com.zyr.pwx.PWXJavaLoader", "com.zyr.pwx.PWXPropertyFreeHandler",
        "com.zyr.pwx.PWXPropertyLock", "com.zyr.xfdl.Parser", "com.zyr.xfdl.XFDL", "com.zyr.pwx.PWXEvent",
        "com.zyr.pwx.PWXListener", "com.zyr.util.IdentifierFactory", "com.zyr.util.VotingMember",
        "com.zyr.util.VotingManager", "com.zyr.viewer.printing.PrintAdorner"};
    std::vector<std::string> bound;
    // Entries without registerNatives are skipped, so the table may hold more than the expected
    // names; comparing whole vectors checks order as well as membership.
    for (int32_t i = 0; i < kPWSJBindingCount; ++i)
        if (kPWSJBindings[i].registerNatives) bound.push_back(kPWSJBindings[i].name);
    EXPECT_EQ(bound, expected);
    // And the VM's attach registered each one's proxy class.
    for (const std::string &name : expected) {
        // Starts at 0 so that a non-zero value shows the lookup filled it in.
        uint32_t version = 0;
        EXPECT_EQ(PWSObject_LookupHighestClassVersion((name + "SunJavaProxy").c_str(), &version), 0) << name;
        EXPECT_NE(version, 0u) << name;
    }
}

TEST_F(JavaAttach, AJavaExtensionHandedToCStartsWithAWorkingRegistry) {
    jobject java = make55("pws55/JExtension");
    PWSObject *extension = PWSJGetCProxy(env(), java);
    ASSERT_NE(extension, nullptr) << history();
    ASSERT_EQ(ExtensionInit(extension, PWSGetGlobalPWX()), 0) << history();
    EXPECT_EQ(int_field(java, "started"), 1);
    // The registry Java got is the C registry, and what Java registered there C finds.
    PWSObject *registry = nullptr;
    ASSERT_EQ(GIGetPWX(extension, &registry), 0) << history();
    EXPECT_EQ(registry, PWSGetGlobalPWX());
    PWSObject *found = service("pws55.ByExtension", PWS_VERSION_1_0);
    ASSERT_NE(found, nullptr) << history();
    // The class name tells that C holds a proxy for a Java implementation.
    EXPECT_STREQ(found->vepv->className, "com.zyr.GenericInterfaceSunJavaProxy");
}

TEST_F(JavaAttach, AnInstalledArchiveRegistersWhatCThenFinds) {
    PWSObject *e = engine();
    ASSERT_NE(e, nullptr);
    // Must be absent first, or finding it after the load would prove nothing.
    EXPECT_EQ(service("pws55.Started", PWS_VERSION_1_0), nullptr);
    TEClearError(theGlobalSystem);
    ASSERT_EQ(JIELoadFromFile(e, 1, JAVA_TEST_JAR), 0) << history();
    PWSObject *found = service("pws55.Started", PWS_VERSION_1_0);
    ASSERT_NE(found, nullptr) << history();
    // Goes from the C proxy back to its Java object to read the field.
    EXPECT_EQ(string_field(PWSJGetSunJavaProxy(env(), found), "name"), "started 1");
}

// Needs its own fixture because the source file has to exist before the core starts.
class JavaSourceExtension : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        make_layout(kCurrentConfig, JAVA_TEST_HOME, false);
        std::ofstream out(layout().system / "pws" / "java" / "source" / "source.txt");
        out << "pws55.RegisteringExtension\n";
        // Closing flushes the line to disk; the destructor would do so only after start_core had
        // returned.
        out.close();
        start_core("", nullptr, false);
    }
};

TEST_F(JavaSourceExtension, AStartUpClassRegistersWhatCThenFinds) {
    PWSObject *found = service("pws55.Started", PWS_VERSION_1_0);
    ASSERT_NE(found, nullptr) << history();
    EXPECT_EQ(string_field(PWSJGetSunJavaProxy(env(), found), "name"), "started 1");
}

}  // namespace
}  // namespace javatest
