// The extension scan over real folders holding modules the build made: which files
// load, byte order, sub-folders by mode, event 24000 and its folder text, a failing
// module ending the scan, symbolic links to folders, and the start-up scan of the
// system and user folders around event 24003.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../support/pws_temp_dir.h"
#include "registry_fixture.h"

using namespace regtest;

namespace {

std::string module(const char *kind) { return std::string(REGISTRY_MODULE_DIR) + "/registry_scan_" + kind + ".so"; }

// Lines of a text file; none when it does not exist.
std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool loaded(const std::string &path) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// What a 24000 or 24003 listener heard: the type and, for 24000, the folder.
struct Announced {
    std::vector<std::string> heard;
    std::string log;  // the module log's lines at 24003, joined
    std::string logPath;
};

PWSStatus announced_proc(PWSObject *self, PWSObject *event) {
    auto *a = context_of<Announced>(self, 2);
    uint32_t type = 0;
    PWXGetEventType(event, &type);
    PWSObject *data = nullptr;
    PWXGetEventData(event, &data);
    char *text = nullptr;
    if (data) PWUDGetString(data, &text);
    a->heard.push_back(std::to_string(type) + (text ? std::string(" ") + text : std::string()));
    if (type == PWX_EVENT_SYSTEM_EXTENSIONS_LOADED)
        for (const std::string &l : lines_of(a->logPath)) a->log += l + ";";
    return 0;
}

class Scan : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        ASSERT_FALSE(dir.path().empty());
        root = dir.path();
        announced.logPath = root + "/modules.log";
        setenv("PWS_SCAN_LOG", announced.logPath.c_str(), 1);
        PWSObject *listener = callback_object("com.zyr.pwx.PWXListener", 2, PWSSlot(announced_proc), &announced);
        ASSERT_EQ(PWXRegisterListener(registry, listener, 0, 0), 0);
    }
    void TearDown() override {
        RegistryTest::TearDown();
        dir.remove();
    }

    std::string folder(const std::string &relative) {
        std::string path = root + "/" + relative;
        std::error_code made;
        std::filesystem::create_directories(path, made);
        EXPECT_FALSE(made) << path << ": " << made.message();
        return path;
    }

    std::string put(const char *kind, const std::string &path) {
        std::ifstream in(module(kind), std::ios::binary);
        std::ofstream out(path, std::ios::binary);
        out << in.rdbuf();
        return path;
    }

    std::vector<std::string> log() { return lines_of(announced.logPath); }

    pwstest::TempDir dir{"pws_scan_"};
    std::string root;
    Announced announced;
};

TEST_F(Scan, EmptyFoldersAreAnnouncedByModeUnderTheirNormalisedPath) {
    std::string empty = folder("empty");
    ASSERT_EQ(PWXScanForExtensionsByObject(registry, empty.c_str(), 1), 0);
    EXPECT_TRUE(announced.heard.empty());
    ASSERT_EQ(PWXScanForExtensionsByObject(registry, (root + "//empty//").c_str(), 0), 0);
    ASSERT_EQ(PWXScanForExtensionsByObject(registry, empty.c_str(), -1), 0);
    EXPECT_EQ(announced.heard, (std::vector<std::string>{"24000 " + empty, "24000 " + empty}));

    // A relative folder is announced under its full path.
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    announced.heard.clear();
    EXPECT_EQ(PWXScanForExtensionsByObject(registry, "empty", 0), 0);
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_EQ(announced.heard, (std::vector<std::string>{"24000 " + empty}));

    // A missing folder: nothing, no event; a bad mode is refused.
    announced.heard.clear();
    EXPECT_EQ(PWXScanForExtensionsByObject(registry, (root + "/missing").c_str(), 0), 0);
    EXPECT_TRUE(announced.heard.empty());
    EXPECT_EQ(PWS_PWX_PWXScanForExtensions(registry, empty.c_str(), 2), -1);
    EXPECT_EQ(last_record().message, 107u);
}

TEST_F(Scan, OnlyNamesEndingInPwxLoadInByteOrder) {
    std::string f = folder("mods");
    std::string upper = put("ok", f + "/X.PWX");
    std::string lower = put("ok", f + "/b.pwx");
    std::string bak = put("ok", f + "/x.pwx.bak");
    std::string plain = put("ok", f + "/a.so");
    put("noentry", f + "/c.pwx");
    std::ofstream(f + "/d.pwx") << "not a module";
    ASSERT_EQ(PWXScanForExtensionsByObject(registry, f.c_str(), 0), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{upper, lower}));
    EXPECT_FALSE(loaded(bak));
    EXPECT_FALSE(loaded(plain));
}

TEST_F(Scan, SubFoldersByModeAndNoSymbolicLinksToFolders) {
    std::string top = folder("top");
    folder("top/one/two");
    std::string deep = put("ok", top + "/one/two/deep.pwx");
    folder("elsewhere");
    std::string linked = put("ok", root + "/elsewhere/linked.pwx");
    ASSERT_EQ(symlink((root + "/elsewhere").c_str(), (top + "/link").c_str()), 0);

    ASSERT_EQ(PWXScanForExtensionsByObject(registry, top.c_str(), -1), 0);
    EXPECT_TRUE(log().empty());
    announced.heard.clear();
    ASSERT_EQ(PWXScanForExtensionsByObject(registry, top.c_str(), 0), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{deep}));
    EXPECT_EQ(announced.heard, (std::vector<std::string>{"24000 " + top}));
    EXPECT_FALSE(loaded(linked));
}

// Loading runs a module's code: a module that is a link, that others can change, or
// that lies in a folder others can change is passed over with a warning, and the
// scan goes on.
TEST_F(Scan, LinksAndModulesOthersCanChangeAreNotLoaded) {
    std::string f = folder("guarded");
    std::string good = put("ok", f + "/a.pwx");
    folder("outside");
    std::string target = put("ok", root + "/outside/target.pwx");
    ASSERT_EQ(symlink(target.c_str(), (f + "/b.pwx").c_str()), 0);
    std::string groupWritable = put("ok", f + "/c.pwx");
    ASSERT_EQ(chmod(groupWritable.c_str(), 0664), 0);
    std::string worldWritable = put("ok", f + "/d.pwx");
    ASSERT_EQ(chmod(worldWritable.c_str(), 0646), 0);
    std::string othersOwn;
    if (geteuid() == 0) {
        othersOwn = put("ok", f + "/e.pwx");
        ASSERT_EQ(chown(othersOwn.c_str(), 65534, 65534), 0);
    }
    std::string open = folder("guarded/open");
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    std::string inOpen = put("ok", open + "/f.pwx");

    ASSERT_EQ(PWXScanForExtensionsByObject(registry, f.c_str(), 0), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{good}));
    for (const std::string &path : {target, groupWritable, worldWritable, othersOwn, inOpen}) {
        if (!path.empty()) {
            EXPECT_FALSE(loaded(path)) << path;
        }
    }
    Record r = last_record(TE_WARNING);
    EXPECT_EQ(r.message, 128u);
    EXPECT_NE(r.text.find(open), std::string::npos) << r.text;
    // Each warning says why the module was passed over.
    char *history = TEGetErrorStack(theGlobalSystem);
    ASSERT_NE(history, nullptr);
    const std::string text = history;
    cp_free(history);
    EXPECT_NE(text.find(worldWritable + ": a module others can write to it"), std::string::npos) << text;
    if (!othersOwn.empty()) {
        EXPECT_NE(text.find(othersOwn + ": a module owned by another user"), std::string::npos) << text;
    }

    // A top folder others can write to loads nothing and is not announced.
    announced.heard.clear();
    EXPECT_EQ(PWXScanForExtensionsByObject(registry, open.c_str(), 0), 0);
    EXPECT_FALSE(loaded(inOpen));
    EXPECT_TRUE(announced.heard.empty());
}

TEST_F(Scan, AFailingModuleEndsTheScanAndStaysLoaded) {
    std::string f = folder("chain");
    std::string a = put("ok", f + "/A.pwx");
    std::string b = put("fail", f + "/B.pwx");
    std::string c = put("ok", f + "/C.pwx");
    EXPECT_EQ(PWS_PWX_PWXScanForExtensions(registry, f.c_str(), 0), 7);
    EXPECT_EQ(log(), (std::vector<std::string>{a, b}));
    Record r = last_record(TE_ERRORINFO);
    EXPECT_EQ(r.location, 518u);
    EXPECT_TRUE(loaded(a));
    EXPECT_TRUE(loaded(b));  // its start-up ran: what it registered may live in it
    EXPECT_FALSE(loaded(c));
    EXPECT_TRUE(announced.heard.empty());
}

// The failure of a module in a sub-folder ends the scan of every folder above it, and
// the history names the module.
TEST_F(Scan, AFailingModuleBelowEndsTheScanAboveAndIsNamedInTheHistory) {
    std::string f = folder("nested");
    std::string sub = folder("nested/a_sub");
    std::string b = put("fail", sub + "/B.pwx");
    std::string c = put("ok", f + "/c.pwx");
    TEClearError(theGlobalSystem);
    EXPECT_EQ(PWXScanForExtensionsByObject(registry, f.c_str(), 0), -1);  // the stub's failure
    EXPECT_EQ(log(), (std::vector<std::string>{b}));
    EXPECT_FALSE(loaded(c));
    EXPECT_TRUE(announced.heard.empty());
    char *history = TEGetErrorStack(theGlobalSystem);
    ASSERT_NE(history, nullptr);
    const std::string text = history;
    cp_free(history);
    EXPECT_NE(text.find(b), std::string::npos) << text;
}

TEST_F(Scan, StartUpScansTheSystemFolderThenAnnouncesThenTheUserFolder) {
    setenv("PAGEWISE_SYSTEM_DIR", root.c_str(), 1);
    std::string user = folder("pws/extensions");
    std::string late = put("ok", user + "/late.pwx");
    // No system folder: 24003 is still sent and the user folder scanned.
    ASSERT_EQ(PWXInitializeAutoExtensions(), 0);
    EXPECT_EQ(announced.heard, (std::vector<std::string>{"24003", "24000 " + user}));
    EXPECT_EQ(announced.log, "");
    EXPECT_EQ(log(), (std::vector<std::string>{late}));

    std::string system = folder("pws/system/41");
    std::string early = put("ok", system + "/early.pwx");
    announced.heard.clear();
    announced.log.clear();
    ASSERT_EQ(PWXInitializeAutoExtensions(), 0);
    EXPECT_EQ(announced.heard, (std::vector<std::string>{"24000 " + system, "24003", "24000 " + user}));
    EXPECT_EQ(announced.log, late + ";" + early + ";");

    // A failing system module stops start-up before 24003.
    std::string failing = put("fail", system + "/failing.pwx");
    announced.heard.clear();
    TEClearError(theGlobalSystem);
    EXPECT_EQ(PWXInitializeAutoExtensions(), 7);
    EXPECT_TRUE(announced.heard.empty());
    char *history = TEGetErrorStack(theGlobalSystem);
    ASSERT_NE(history, nullptr);
    EXPECT_NE(std::string(history).find(failing), std::string::npos) << history;
    cp_free(history);
    unsetenv("PAGEWISE_SYSTEM_DIR");
}

}  // namespace
