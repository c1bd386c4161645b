// A Java program hosts the system: it loads the core library, starts it with
// vek.InitPWS, and the core joins the VM that runs it (event 24003) instead of
// starting one, whether or not the Java configuration or JAVA_HOME names that VM.
#include "java_fixture.h"
#include "../../support/pws_test_run.h"

namespace javatest {
namespace {

// The Java program that hosts the core, run once a test: what it printed (standard
// output and error) and its exit status.  The layout has no form library.
class JavaHosted : public ::testing::Test {
protected:
    void SetUp() override { host(kCurrentConfig, JAVA_TEST_HOME); }
    // The program run with this Java configuration and JAVA_HOME (NULL: unset).
    void host(const std::string &configuration, const char *javaHome) {
#ifdef PWS_TEST_SANITIZED
        GTEST_SKIP() << "the sanitizer runtime must come first in a process; a Java program loads the core late";
#endif
        make_layout(configuration, javaHome, false);
        out_ = pwstest::run_program({std::string(JAVA_TEST_HOME) + "/bin/java", "-Xcheck:jni", "-cp",
                                     std::string(JAVA_BRIDGE_JAR) + ":" + JAVA_TEST_JAR, "pwstest.HostMain",
                                     PWS_CORE_LIBRARY},
                                    &status_);
    }
    std::string out_;
    int status_ = -1;
};

TEST_F(JavaHosted, AJavaProgramStartsTheCoreWhichJoinsItsVM) {
    EXPECT_EQ(status_, 0) << out_;
    EXPECT_NE(out_.find("joined com.zyr.pwx.PWX_NativeProxy"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("FATAL"), std::string::npos) << out_;
}

// Without the form library the hosted start leaves a note on standard error (nobody
// installed a handler): the reader is told what happened, never where in the sources.
TEST_F(JavaHosted, WhatTheHostedStartPrintsNamesNoSourcePlace) {
    EXPECT_EQ(status_, 0) << out_;
    // (The box wraps its text at 60 columns.)
    EXPECT_NE(out_.find("no form library:"), std::string::npos) << out_;
    EXPECT_NE(out_.find("archives in forms are not watched"), std::string::npos) << out_;
    // (The VM's own warnings carry Java stack lines; what the core prints carries none.)
    for (const char *place : {".cpp", "Java_ListenerOnStartup", "(core/", "Location=", "Message="})
        EXPECT_EQ(out_.find(place), std::string::npos) << place << " in " << out_;
}

// Neither the configuration nor JAVA_HOME names an installation: the VM that runs the
// program is the one the core joins, never "no factory".
class JavaHostedUnnamed : public JavaHosted {
protected:
    void SetUp() override { host("# no installation named\n", nullptr); }
};

TEST_F(JavaHostedUnnamed, AJavaProgramStartsTheCoreWhichJoinsItsVMThoughNoneIsConfigured) {
    EXPECT_EQ(status_, 0) << out_;
    EXPECT_NE(out_.find("joined com.zyr.pwx.PWX_NativeProxy"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("Unable to find the Java Factory"), std::string::npos) << out_;
}

}  // namespace
}  // namespace javatest
