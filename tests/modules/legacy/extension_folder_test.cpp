// An extension folder that cannot be read stops a program's start: what the program
// says names the folder and why, and nothing else (no claim that the core library is
// missing or that the program cannot find itself).
#include <sys/stat.h>
#include <unistd.h>

#include "legacy_fixture.h"
#include "../../support/pws_test_run.h"

namespace legacytest {
namespace {

TEST_F(LegacyModule, AnUnreadableExtensionFolderStopsTheStartSayingWhichAndWhy) {
    struct Case {
        const char *name;
        const char *why;
        bool rootReads;  // whether root reads it all the same (root passes over modes)
        void (*make)(const fs::path &extensions);
    } cases[] = {
        {"a file", "Not a directory", false,
         [](const fs::path &e) { std::ofstream(e.string()) << "not a folder"; }},
        {"a folder of mode 000", "Permission denied", true,
         [](const fs::path &e) {
             fs::create_directories(e);
             chmod(e.c_str(), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootReads && geteuid() == 0) {
            // Root reads any folder: the file case above stops the same opening.
            continue;
        }
        const fs::path system = system_dir().parent_path() / (std::string("unreadable_") + c.name);
        const fs::path modules = system / "pws" / "system" / "41", extensions = system / "pws" / "extensions";
        fs::create_directories(modules);
        for (const char *module : {LEGACY_FORMCORE_MODULE, LEGACY_UFDL_MODULE, LEGACY_XFDL_MODULE, LEGACY_MODULE})
            fs::copy_file(module, modules / fs::path(module).filename());
        c.make(extensions);
        int status = -1;
        const std::string out = pwstest::run_program({LEGACY_TESS_URL, "-v"}, &status,
                                                     {"PAGEWISE_SYSTEM_DIR=" + system.string()});
        chmod(extensions.c_str(), 0755);
        EXPECT_NE(status, 0) << out;
        EXPECT_EQ(out.find("version:"), std::string::npos) << out;
        // The messages are wrapped into lines for the display.
        std::string unwrapped;
        for (char ch : out) unwrapped += ch == '\n' ? ' ' : ch;
        EXPECT_NE(unwrapped.find(extensions.string() + ": " + c.why), std::string::npos) << out;
        for (const char *misleading : {"Unable to locate", "must be installed", "path to this executable"})
            EXPECT_EQ(unwrapped.find(misleading), std::string::npos) << misleading << " in " << out;
    }
}

// What a program says before it has a box of its own goes to standard error as the
// message alone, a line each, with the folder whole however long its path.
TEST_F(LegacyModule, BeforeItsBoxAProgramSaysTheMessageAloneWithTheFolderWhole) {
    const fs::path system = system_dir().parent_path() /
                            "an-installation-folder-whose-name-alone-is-longer-than-sixty-columns" / "lib";
    const fs::path modules = system / "pws" / "system" / "41", extensions = system / "pws" / "extensions";
    fs::create_directories(modules);
    for (const char *module : {LEGACY_FORMCORE_MODULE, LEGACY_UFDL_MODULE, LEGACY_XFDL_MODULE, LEGACY_MODULE})
        fs::copy_file(module, modules / fs::path(module).filename());
    std::ofstream(extensions.string()) << "not a folder";
    int status = -1;
    const std::string out =
        pwstest::run_program({LEGACY_TESS_URL, "-v"}, &status, {"PAGEWISE_SYSTEM_DIR=" + system.string()});
    EXPECT_NE(status, 0) << out;
    // The folder and the reason are the news: no call failed, and no message says one did.
    const std::string said = "Error: " + extensions.string() + ": Not a directory\n";
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_EQ(out.find("Internal function call failed"), std::string::npos) << out;
    EXPECT_EQ(out.find("UNKNOWN"), std::string::npos) << out;
}

}  // namespace
}  // namespace legacytest
