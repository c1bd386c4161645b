// The user's state folder: where it is, and that it is made private when missing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "pw_base.h"

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

TEST(StateDir, FollowsXdgStateHomeElseHome) {
    pwstest::TempDir dir("state_test");
    const std::string root = dir.path();
    ASSERT_FALSE(root.empty());
    {
        ScopedEnv xdg("XDG_STATE_HOME", (root + "/xdg").c_str());
        EXPECT_EQ(root + "/xdg/pagewise", pw::state_dir());
        struct stat st;
        ASSERT_EQ(0, stat((root + "/xdg/pagewise").c_str(), &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(0700u, st.st_mode & 0777u);
        EXPECT_EQ(root + "/xdg/pagewise", pw::state_dir());  // an existing folder is fine
    }
    {
        ScopedEnv xdg("XDG_STATE_HOME", "relative/path");  // not absolute: ignored
        ScopedEnv home("HOME", root.c_str());
        EXPECT_EQ(root + "/.local/state/pagewise", pw::state_dir());
    }
    {
        ScopedEnv xdg("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ("", pw::state_dir());
    }
}

}  // namespace
