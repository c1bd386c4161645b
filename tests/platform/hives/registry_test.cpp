// The registry layer and the sealing of secrets on their own: keys and values kept
// across openings, names that compare without regard to case, keys removed with
// everything below them, and files that are not the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "pw_protect.h"
#include "pw_registry.h"

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        dir_.remove();
    }
    pwstest::TempDir dir_{"pw_registry"};
    std::string root_;
};

TEST_F(Registry, KeysAndValuesLastFromOneOpeningToTheNext) {
    std::string path = pw::reg::user_hive_path();
    ASSERT_EQ(path, root_ + "/config/pagewise/registry");
    EXPECT_EQ(pw::reg::volatile_hive_path(), root_ + "/run/pagewise/registry");
    {
        pw::reg::Hive hive;
        ASSERT_TRUE(hive.open(path));
        hive.set_dword("Software\\A\\B", "Count", 0x01020304u);
        pw::reg::Value text;
        text.type = pw::reg::kString;
        text.data = std::string("two words\n%and more\0", 20);
        hive.set("Software\\A\\B\\C d", "Name with blanks", text);
        ASSERT_TRUE(hive.commit());
    }
    pw::reg::Hive hive;
    ASSERT_TRUE(hive.open(path));
    uint32_t count = 0;
    ASSERT_TRUE(hive.get_dword("software\\a\\b", "COUNT", &count));
    EXPECT_EQ(count, 0x01020304u);
    pw::reg::Value text;
    ASSERT_TRUE(hive.get("Software\\A\\B\\C D", "name with blanks", &text));
    EXPECT_EQ(text.data, std::string("two words\n%and more\0", 20));
    EXPECT_EQ(hive.subkeys("Software\\A\\B"), std::vector<std::string>{"C d"});
    EXPECT_TRUE(hive.has_key("Software\\A"));
    EXPECT_TRUE(hive.delete_key("Software\\A\\B"));
    EXPECT_FALSE(hive.has_key("Software\\A\\B\\C d"));
    EXPECT_TRUE(hive.has_key("Software\\A"));
    EXPECT_FALSE(hive.delete_key("Software\\A\\B"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(Registry, AHiveThatIsALinkOrDamagedIsRefused) {
    std::string path = pw::reg::user_hive_path();
    std::ofstream(root_ + "/elsewhere") << "K Software\n";
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), path.c_str()), 0);
    pw::reg::Hive hive;
    pw::Result linked = hive.open(path);
    EXPECT_FALSE(linked);
    EXPECT_EQ(linked.status(), pw::Status::kDenied) << linked.text();
    EXPECT_FALSE(linked.text().empty());
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::ofstream(path) << "K Software\nX what is this\n";
    pw::reg::Hive damaged;
    pw::Result read = damaged.open(path);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.status(), pw::Status::kDamaged) << read.text();
    EXPECT_NE(read.text().find("damaged"), std::string::npos) << read.text();
}

bool private_folder_of_ours(const std::string &path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 07777) == 0700 &&
           info.st_uid == geteuid();
}

// A user whose configuration folder is not there yet: reading makes nothing and finds
// nothing set; the first write makes the whole chain, each folder private.
TEST_F(Registry, WithoutItsFolderTheHiveReadsNotSetAndTheFirstWriteMakesTheFolders) {
    struct Base {
        const char *variable;  // the environment variable naming it
        const char *value;     // below the test's folder
        const char *made;      // the first folder the write has to make
        const char *folder;    // the hive's folder
    };
    const Base bases[] = {
        {"XDG_CONFIG_HOME", "/fresh/a/config", "/fresh", "/fresh/a/config/pagewise"},
        {"HOME", "/home/u", "/home", "/home/u/.config/pagewise"},
    };
    const char *home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    for (const Base &b : bases) {
        unsetenv("XDG_CONFIG_HOME");
        setenv(b.variable, (root_ + b.value).c_str(), 1);
        const std::string path = pw::reg::user_hive_path();
        ASSERT_EQ(path, root_ + b.folder + "/registry") << b.variable;
        {
            pw::reg::Hive hive;
            pw::Result opened = hive.open(path);
            ASSERT_TRUE(opened) << b.variable << ": " << opened.text();
            uint32_t count = 0;
            EXPECT_FALSE(hive.get_dword("Software\\A", "Count", &count));
            EXPECT_FALSE(hive.has_key("Software"));
            struct stat info;
            EXPECT_NE(lstat((root_ + b.made).c_str(), &info), 0) << "reading made " << b.made;
            hive.set_dword("Software\\A", "Count", 7);
            pw::Result committed = hive.commit();
            ASSERT_TRUE(committed) << b.variable << ": " << committed.text();
        }
        for (std::string folder = root_ + b.folder; folder.size() >= root_.size() + std::strlen(b.made);
             folder = folder.substr(0, folder.rfind('/')))
            EXPECT_TRUE(private_folder_of_ours(folder)) << folder;
        pw::reg::Hive again;
        ASSERT_TRUE(again.open(path));
        uint32_t count = 0;
        EXPECT_TRUE(again.get_dword("Software\\A", "Count", &count));
        EXPECT_EQ(count, 7u);
    }
    if (home)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// The folders are made one at a time from the last one that was there: one that
// someone put in their place after the hive was opened (a link, a file, another
// user's folder) stops the write, and nothing is written through it.
TEST_F(Registry, AFolderPutInPlaceBeforeTheFirstWriteIsRefused) {
    ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0700), 0);
    const std::string planted = root_ + "/fresh";
    struct Plant {
        const char *what;
        std::function<bool()> put;
    };
    const std::vector<Plant> plants = {
        {"link", [&] { return symlink((root_ + "/elsewhere").c_str(), planted.c_str()) == 0; }},
        {"file", [&] { return bool(std::ofstream(planted) << "x"); }},
        {"another user's folder",
         [&] { return mkdir(planted.c_str(), 0777) == 0 && chown(planted.c_str(), 65534, 65534) == 0; }},
    };
    for (const Plant &p : plants) {
        if (std::string(p.what) == "another user's folder" && geteuid() != 0) continue;  // needs root to give it away
        setenv("XDG_CONFIG_HOME", (planted + "/config").c_str(), 1);
        const std::string path = pw::reg::user_hive_path();
        pw::reg::Hive hive;
        ASSERT_TRUE(hive.open(path)) << p.what;
        hive.set_dword("Software\\A", "Count", 7);
        ASSERT_TRUE(p.put()) << p.what;
        pw::Result committed = hive.commit();
        EXPECT_FALSE(committed) << p.what;
        EXPECT_FALSE(committed.text().empty()) << p.what;
        struct stat info;
        EXPECT_NE(lstat((root_ + "/elsewhere/config").c_str(), &info), 0) << p.what;
        EXPECT_NE(lstat((planted + "/config").c_str(), &info), 0) << p.what;
        if (lstat(planted.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            rmdir(planted.c_str());
        else
            unlink(planted.c_str());
    }
}

TEST_F(Registry, ASealedSecretOpensOnlyForItsLabelAndItsUsersKey) {
    std::string sealed, secret;
    pw::Result result = pw::protect::seal("pass word", "label", &sealed);
    ASSERT_TRUE(result) << result.text();
    EXPECT_EQ(sealed.find("pass word"), std::string::npos);
    result = pw::protect::unseal(sealed, "label", &secret);
    ASSERT_TRUE(result) << result.text();
    EXPECT_EQ(secret, "pass word");
    result = pw::protect::unseal(sealed, "other label", &secret);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.status(), pw::Status::kDamaged) << result.text();
    std::string tampered = sealed;
    tampered[14] ^= 1;
    EXPECT_EQ(pw::protect::unseal(tampered, "label", &secret).status(), pw::Status::kDamaged);
    // The key is the user's alone; one that others could read is not used.
    std::string key = root_ + "/run/pagewise/user.key";
    struct stat info;
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    result = pw::protect::unseal(sealed, "label", &secret);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.status(), pw::Status::kDenied) << result.text();
    // Without a private memory folder nothing is sealed.
    unsetenv("XDG_RUNTIME_DIR");
    result = pw::protect::seal("x", "label", &sealed);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.status(), pw::Status::kUnavailable) << result.text();
    EXPECT_TRUE(pw::reg::volatile_hive_path().empty());
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
}

}  // namespace
