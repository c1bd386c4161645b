// Without a default engine: a configuration whose current version has no
// installation, and no JAVA_HOME.
#include "java_fixture.h"

namespace javatest {
namespace {

class JavaNoDefault : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core("17 = " JAVA_TEST_HOME "\ncurrent = 99\n", nullptr, false); }
};

TEST_F(JavaNoDefault, NoDefaultEngineIsNoEngineAndAnEmptyName) {
    PWSObject *core = java_core();
    char *chosen = reinterpret_cast<char *>(1);
    ASSERT_EQ(JCGetDefaultInvocationEngine(core, &chosen), 0);
    EXPECT_EQ(chosen, nullptr);
    // No name and no default: nothing is started, which is no error.
    PWSObject *none = reinterpret_cast<PWSObject *>(1);
    EXPECT_EQ(JCStartVM(core, nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(JCGetRunningEngineByName(core, nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);
    // A pattern still finds the installation; Java then reads the missing default as "".
    jobject peer = peer_of(java_core());
    EXPECT_EQ(side_text("defaultEngine", "(Lcom/zyr/java/JavaCore;)Ljava/lang/String;", peer), "");
}

}  // namespace
}  // namespace javatest
