// Neither the Java configuration nor JAVA_HOME names an installation, and no Java
// program runs the process: the core finds the Java installed where Debian installs it
// (/usr/lib/jvm), makes the system's default its default, and starts it on demand.
#include "java_fixture.h"

namespace javatest {
namespace {

constexpr char kSystemJava[] = "/usr/lib/jvm/";

class JavaSystemInstallation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core("# no installation named\n", nullptr, false); }
};

TEST_F(JavaSystemInstallation, TheJavaInstalledInTheSystemFolderIsFoundAndItsDefaultStarts) {
    if (fs::canonical(JAVA_TEST_HOME).string().rfind(kSystemJava, 0) != 0)
        GTEST_SKIP() << "the tests' Java is not installed in " << kSystemJava;
    EXPECT_TRUE(loaded_vm_libraries().empty()) << "no VM runs before the test starts one";
    PWSObject *core = java_core();
    ASSERT_NE(core, nullptr);
    const std::vector<std::string> list = engine_names(core);
    // The tests' own JDK is among them, once although the folder links to it.
    EXPECT_EQ(std::count(list.begin(), list.end(), "Sun VM 17 JDK"), 1) << testing::PrintToString(list);

    char *chosen = nullptr;
    ASSERT_EQ(JCGetDefaultInvocationEngine(core, &chosen), 0);
    ASSERT_NE(chosen, nullptr) << "the system's Java is the default";
    const std::string defaultName = chosen;
    cp_free(chosen);
    EXPECT_NE(std::find(list.begin(), list.end(), defaultName), list.end()) << defaultName;

    // Started by the default: a VM of the system folder runs, and the engine is found
    // again by the default's name.
    PWSObject *started = nullptr;
    ASSERT_EQ(JCStartVM(core, nullptr, &started), 0) << history();
    ASSERT_NE(started, nullptr);
    ASSERT_NE(PWSJ_CurrentEnv(PWSJ_GetVM()), nullptr);
    const std::vector<std::string> libraries = loaded_vm_libraries();
    ASSERT_EQ(libraries.size(), 1u);
    EXPECT_EQ(libraries[0].rfind(kSystemJava, 0), 0u) << libraries[0];
    PWSObject *found = nullptr;
    ASSERT_EQ(JCGetRunningEngineByName(core, defaultName.c_str(), &found), 0);
    EXPECT_EQ(found, started);
}

}  // namespace
}  // namespace javatest
