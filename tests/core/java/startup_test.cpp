// Java work at the core's start-up: the classes source.txt names and the archives of a
// scanned extension folder are loaded into the default engine, which starts for them.
#include "java_fixture.h"

namespace javatest {
namespace {

class JavaAtStartup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        make_layout(kCurrentConfig, JAVA_TEST_HOME, false);
        fs::path system = layout().system;
        {
            std::ofstream out(system / "pws" / "java" / "source" / "source.txt");
            out << "  pwstest.TestExtension   \n\n"
                   "pwstest.TestExtension  Microsoft VM\n";
        }
        // An installed extension archive: its manifest names its extension classes.
        fs::create_directories(system / "pws" / "extensions" / "tools");
        fs::copy_file(JAVA_TEST_JAR, system / "pws" / "extensions" / "tools" / "pwstest.jar");
        start_core("", nullptr, false);
    }
};

TEST_F(JavaAtStartup, SourceClassesAndExtensionArchivesAreLoaded) {
    PWSObject *e = nullptr;
    ASSERT_EQ(JCGetRunningEngineByName(java_core(), "Sun VM*", &e), 0);
    ASSERT_NE(e, nullptr) << "no engine was started for the start-up classes";
    JNIEnv *j = env();
    jclass cls = j->FindClass("pwstest/TestExtension");
    ASSERT_NE(cls, nullptr);
    // Once from source.txt, once from the archive; the Microsoft VM line is passed over.
    EXPECT_EQ(j->GetStaticIntField(cls, j->GetStaticFieldID(cls, "started", "I")), 2);
    EXPECT_NE(history().find("source.txt: pwstest.TestExtension is for the Microsoft VM"), std::string::npos)
        << history();
}

}  // namespace
}  // namespace javatest
