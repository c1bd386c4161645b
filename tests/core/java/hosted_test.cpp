// A Java program hosts the system: it loads the core library, starts it with
// vek.InitPWS, and the core joins the VM that runs it (event 24003) instead of
// starting one.
#include "java_fixture.h"
#include "../../support/pws_test_run.h"

namespace javatest {
namespace {

TEST(JavaHosted, AJavaProgramStartsTheCoreWhichJoinsItsVM) {
#ifdef PWS_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer runtime must come first in a process; a Java program loads the core late";
#endif
    make_layout(kCurrentConfig, JAVA_TEST_HOME, false);
    std::string command = std::string("'") + JAVA_TEST_HOME + "/bin/java' -Xcheck:jni -cp '" + JAVA_BRIDGE_JAR + ":" +
                          JAVA_TEST_JAR + "' pwstest.HostMain '" + PWS_CORE_LIBRARY + "' 2>&1";
    int status = -1;
    std::string out = pwstest::run_command(command, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("joined com.zyr.pwx.PWX_NativeProxy"), std::string::npos) << out;
    EXPECT_EQ(out.find("FATAL"), std::string::npos) << out;
}

}  // namespace
}  // namespace javatest
