// The registry layer and the sealing of secrets on their own: keys and values kept
// across openings, names that compare without regard to case, keys removed with
// everything below them, and files that are not the user's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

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
        ASSERT_TRUE(hive.open(path, nullptr));
        hive.set_dword("Software\\A\\B", "Count", 0x01020304u);
        pw::reg::Value text;
        text.type = pw::reg::kString;
        text.data = std::string("two words\n%and more\0", 20);
        hive.set("Software\\A\\B\\C d", "Name with blanks", text);
        ASSERT_TRUE(hive.commit(nullptr));
    }
    pw::reg::Hive hive;
    ASSERT_TRUE(hive.open(path, nullptr));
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
    std::string error;
    EXPECT_FALSE(hive.open(path, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(unlink(path.c_str()), 0);
    std::ofstream(path) << "K Software\nX what is this\n";
    pw::reg::Hive damaged;
    EXPECT_FALSE(damaged.open(path, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST_F(Registry, ASealedSecretOpensOnlyForItsLabelAndItsUsersKey) {
    std::string sealed, secret, error;
    ASSERT_TRUE(pw::protect::seal("pass word", "label", &sealed, &error)) << error;
    EXPECT_EQ(sealed.find("pass word"), std::string::npos);
    ASSERT_TRUE(pw::protect::unseal(sealed, "label", &secret, &error)) << error;
    EXPECT_EQ(secret, "pass word");
    EXPECT_FALSE(pw::protect::unseal(sealed, "other label", &secret, &error));
    std::string tampered = sealed;
    tampered[14] ^= 1;
    EXPECT_FALSE(pw::protect::unseal(tampered, "label", &secret, &error));
    // The key is the user's alone; one that others could read is not used.
    std::string key = root_ + "/run/pagewise/user.key";
    struct stat info;
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(chmod(key.c_str(), 0644), 0);
    EXPECT_FALSE(pw::protect::unseal(sealed, "label", &secret, &error));
    // Without a private memory folder nothing is sealed.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(pw::protect::seal("x", "label", &sealed, &error));
    EXPECT_TRUE(pw::reg::volatile_hive_path().empty());
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
}

}  // namespace
