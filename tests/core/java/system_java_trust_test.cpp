// The search for Java when nothing names an installation loads only what root or the
// user put there and nobody else can change: a Java home in the system folder that
// another user could have put or changed (the home, a folder on the way to its VM
// library, or the library) is passed over with a warning, even when it claims the
// version of the system's default.  The search looks in a /usr/lib/jvm of the test's
// own (a mount namespace, as root), where only root can change the way to it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "java_fixture.h"

namespace javatest {
namespace {

// A Java home of the given version with an empty VM library (it is never started).
void fake_home(const fs::path &home, const char *version, bool withCompiler) {
    fs::create_directories(home / "lib" / "server");
    std::ofstream(home / "release") << "JAVA_VERSION=\"" << version << "\"\n";
    std::ofstream(home / "lib" / "server" / "libjvm.so");
    if (withCompiler) {
        fs::create_directories(home / "bin");
        std::ofstream(home / "bin" / "javac");
    }
}

class JavaSearchTrust : public ::testing::Test {
protected:
    static std::string &unable() {
        static std::string why;
        return why;
    }
    static void SetUpTestSuite() {
        unable() = private_system_java_folder();
        if (!unable().empty()) return;
        const fs::path jvm = "/usr/lib/jvm";
        // The system's default, the tests' own JDK, named by the default link.
        fs::create_directory_symlink(JAVA_TEST_HOME, jvm / "system-17");
        fs::create_directory_symlink(jvm / "system-17", jvm / "default-java");
        // A folder anyone may write that claims the default's version and kind.
        fake_home(jvm / "open-17", "17", true);
        fs::permissions(jvm / "open-17", fs::perms(0777));
        fake_home(jvm / "open-91", "91", false);
        fs::permissions(jvm / "open-91", fs::perms(0777));
        fake_home(jvm / "server-92", "92", false);
        fs::permissions(jvm / "server-92" / "lib" / "server", fs::perms(0777));
        fake_home(jvm / "library-93", "93", false);
        fs::permissions(jvm / "library-93" / "lib" / "server" / "libjvm.so", fs::perms(0666));
        fake_home(jvm / "group-94", "94", false);
        fs::permissions(jvm / "group-94", fs::perms(0775));
        // Owned by another user (only root can give it away).
        fake_home(jvm / "other-96", "96", false);
        if (geteuid() == 0) {
            ASSERT_EQ(chown((jvm / "other-96").c_str(), 4242, 4242), 0);
        }
        // The user's own, closed to others: found.
        fake_home(jvm / "mine-95", "95", false);
        JavaSunSetSystemPlaces(jvm.c_str(), (jvm / "no-alternatives").c_str());
        start_core("# no installation named\n", nullptr, false);
    }
};

TEST_F(JavaSearchTrust, HomesOthersCanChangeArePassedOverAndTheDefaultStarts) {
    if (!unable().empty()) GTEST_SKIP() << unable();
    PWSObject *core = java_core();
    ASSERT_NE(core, nullptr);
    const std::vector<std::string> list = engine_names(core);
    const auto listed = [&](const std::string &name) { return std::count(list.begin(), list.end(), name); };
    EXPECT_EQ(listed("Sun VM 17 JDK"), 1) << testing::PrintToString(list);
    EXPECT_EQ(listed("Sun VM 95 JRE"), 1) << testing::PrintToString(list);
    for (const char *refused : {"Sun VM 91 JRE", "Sun VM 92 JRE", "Sun VM 93 JRE", "Sun VM 94 JRE"})
        EXPECT_EQ(listed(refused), 0) << refused << " " << testing::PrintToString(list);
    if (geteuid() == 0) {
        EXPECT_EQ(listed("Sun VM 96 JRE"), 0) << testing::PrintToString(list);
    }
    // Each one passed over is named in a warning.
    const std::string said = history();
    for (const char *home : {"open-17", "open-91", "server-92", "library-93", "group-94"})
        EXPECT_NE(said.find(std::string("/jvm/") + home + ": "), std::string::npos) << home << "\n" << said;

    // The default starts the system's own VM library, and only it is loaded.
    char *chosen = nullptr;
    ASSERT_EQ(JCGetDefaultInvocationEngine(core, &chosen), 0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen, "Sun VM 17 JDK");
    cp_free(chosen);
    PWSObject *started = nullptr;
    ASSERT_EQ(JCStartVM(core, nullptr, &started), 0) << history();
    ASSERT_NE(started, nullptr);
    const std::vector<std::string> libraries = loaded_vm_libraries();
    ASSERT_EQ(libraries.size(), 1u);
    EXPECT_EQ(libraries[0].rfind(fs::canonical(JAVA_TEST_HOME).string(), 0), 0u) << libraries[0];
}

}  // namespace
}  // namespace javatest
