// The Java archives of a scanned extension folder: only what the user (or root) put
// there and nobody else can change is loaded, links are never followed, the walk is
// bounded in depth, and a link loop ends it.
#include <sys/stat.h>
#include <unistd.h>

#include "java_fixture.h"

namespace javatest {
namespace {

class JavaExtensionScan : public JavaBridge {
protected:
    // How often the test archive's extension has been started.
    static int started() {
        JNIEnv *j = env();
        jclass cls = j->FindClass("pwstest/TestExtension");
        EXPECT_NE(cls, nullptr);
        return cls ? j->GetStaticIntField(cls, j->GetStaticFieldID(cls, "started", "I")) : -1;
    }
    // A new extension folder of the user's, readable and writable by the user only.
    static fs::path folder(const char *name) {
        fs::path p = fs::path(layout().root->path()) / name;
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
        return p;
    }
    static void archive(const fs::path &path) {
        fs::create_directories(path.parent_path());
        fs::copy_file(JAVA_TEST_JAR, path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    }
    // The scan a program makes of an extension folder (it announces the folder, and the
    // Java support walks it for archives); the number of extensions started by it.
    static int scan(const fs::path &path) {
        int before = started();
        EXPECT_EQ(PWXScanForExtensions(path.c_str(), 0), 0) << history();
        return started() - before;
    }
};

TEST_F(JavaExtensionScan, OnlyArchivesNobodyElseCanChangeAreLoaded) {
    fs::path ext = folder("ext_rules");
    archive(ext / "good.jar");
    archive(ext / "sub" / "nested.jar");
    // A link to a good archive, and a link to a folder holding one: neither is followed.
    archive(fs::path(layout().root->path()) / "elsewhere" / "away.jar");
    fs::create_symlink(ext / "good.jar", ext / "linked.jar");
    fs::create_directory_symlink(fs::path(layout().root->path()) / "elsewhere", ext / "linkdir");
    // A folder anyone can write to, and an archive others can change.
    archive(ext / "open" / "inopen.jar");
    fs::permissions(ext / "open", fs::perms::all);
    archive(ext / "writable.jar");
    fs::permissions(ext / "writable.jar", fs::perms::others_write, fs::perm_options::add);
    // Deeper than eight folders below the scanned one.
    fs::path deep = ext;
    for (int i = 0; i < 9; ++i) deep /= "d" + std::to_string(i);
    archive(deep / "deep.jar");
    // An archive of another user (only root can make one).
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        archive(ext / "theirs.jar");
        ASSERT_EQ(chown((ext / "theirs.jar").c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(scan(ext), 2) << "good.jar and sub/nested.jar only\n" << history();
    std::string h = history();
    const struct {
        fs::path path;
        const char *why;
    } refused[] = {
        {ext / "linked.jar", "a symbolic link, not followed"},
        {ext / "linkdir", "a symbolic link, not followed"},
        {ext / "open", "others can write to it; its Java archives are not loaded"},
        {ext / "writable.jar", "others can write to it; not loaded"},
        {deep, "deeper than 8 folders, not entered"},
    };
    for (const auto &r : refused)
        EXPECT_NE(h.find(r.path.string() + ": " + r.why), std::string::npos) << r.path << "\n" << h;
    if (asRoot) {
        EXPECT_NE(h.find((ext / "theirs.jar").string() + ": owned by another user; not loaded"), std::string::npos) << h;
    }
    TEClearError(theGlobalSystem);
}

TEST_F(JavaExtensionScan, ALinkLoopEndsTheWalk) {
    fs::path ext = folder("ext_loop");
    archive(ext / "a" / "one.jar");
    fs::create_directory_symlink(ext, ext / "a" / "up");
    fs::create_directory_symlink(".", ext / "self");
    fs::create_directory_symlink(ext / "b", ext / "b");  // a link to itself
    EXPECT_EQ(scan(ext), 1) << history();
    EXPECT_NE(history().find((ext / "a" / "up").string() + ": a symbolic link, not followed"), std::string::npos)
        << history();
    TEClearError(theGlobalSystem);
}

}  // namespace
}  // namespace javatest
