// Temporary files: the name's form, the file made with it, and the ways the
// temporary folder can be missing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "../../support/pws_temp_dir.h"
#include "tess_glbl.h"
#include "tu_misc.h"
#include "tu_report_check.h"

namespace {

// Holds the setup the tests share: a new folder of its own and no temporary folder registered. A
// test that needs one calls use_folder() first; take() then turns each returned name into a string
// and frees it.
class TUTempNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no name is made against an
        // empty folder path.
        ASSERT_FALSE(temp_.path().empty());
        dir_ = temp_.path();
        TGDeRegisterGlobal(0, TG_KEY_TEMP_FOLDER);
    }
    void TearDown() override {
        // Unregistered before the folder is removed, so the global never names a folder that is
        // gone.
        TGDeRegisterGlobal(0, TG_KEY_TEMP_FOLDER);
        temp_.remove();
    }
    void use_folder(const char *folder) {
        // The value registered is the address of the text, so each caller keeps its string alive
        // until its calls are done.
        ASSERT_EQ(TGRegisterGlobal(0, TG_KEY_TEMP_FOLDER, reinterpret_cast<uintptr_t>(folder)), 0);
    }
    static std::string take(char *path) {
        // A null name becomes "", which is how callers see a failed call.
        std::string out = path ? path : "";
        cp_free(path);
        return out;
    }
    pwstest::TempDir temp_{"tu_temp_"};
    std::string dir_;
};

}  // namespace

TEST_F(TUTempNameTest, NameIsAFileOfOurOwnInTheFolder) {
    use_folder(dir_.c_str());
    std::string a = take(TUCreateTempFileWithSuffix(0, "frm"));
    std::string b = take(TUCreateTempFileWithSuffix(0, "frm"));
    std::string c = take(TUCreateTempFile(0));
    for (const std::string &path : {a, b, c}) {
        ASSERT_FALSE(path.empty());
        // One for '/', three for "TMP", five varying characters and four for the dot and suffix: a
        // folder path of 20 characters gives a name of 33.
        ASSERT_EQ(path.size(), dir_.size() + 1 + 3 + 5 + 4) << path;
        EXPECT_EQ(path.compare(0, dir_.size() + 4, dir_ + "/TMP"), 0) << path;
        for (char ch : path.substr(dir_.size() + 4, 5))
            EXPECT_NE(std::string("0123456789abcdefghijklmnopqrstuvwxyz_~{}()^@$-&").find(ch), std::string::npos);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
    EXPECT_EQ(a.substr(a.size() - 4), ".frm");
    EXPECT_EQ(c.substr(c.size() - 4), ".tmp");
    EXPECT_NE(a, b);
}

TEST_F(TUTempNameTest, ThreadsNeverShareAName) {
    use_folder(dir_.c_str());
    std::vector<std::string> made[2];
    auto worker = [](std::vector<std::string> *out) {
        // Each thread fills its own vector, so the lists need no lock.
        for (int i = 0; i < 150; ++i) out->push_back(take(TUCreateTempFileWithSuffix(0, "x")));
    };
    std::thread t1(worker, &made[0]), t2(worker, &made[1]);
    t1.join();
    t2.join();
    std::set<std::string> all;
    for (const auto &list : made)
        for (const auto &path : list) {
            EXPECT_FALSE(path.empty());
            all.insert(path);
        }
    // Two threads make 150 names each; a name given twice would collapse in the set and leave
    // fewer than 300.
    EXPECT_EQ(all.size(), 300u);
}

TEST_F(TUTempNameTest, MissingFolders) {
    // No temporary folder registered: none, and no report.
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(TUCreateTempFile(0), nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed);

    // A folder that does not exist: none at once, not after trying every name.
    std::string gone = dir_ + "/gone";
    use_folder(gone.c_str());
    EXPECT_EQ(TUCreateTempFile(0), nullptr);

    // An empty folder text is a failed step.
    use_folder("");
    // Taken again here so that only reports from the next call count.
    seed = TEGetErrorSeed();
    EXPECT_EQ(TUCreateTempFile(0), nullptr);
    tutest::Report r = tutest::report_since(seed);
    EXPECT_EQ(r.location, 1857u);
    EXPECT_EQ(r.message, 118u);
}

TEST_F(TUTempNameTest, SuffixCannotLeaveTheFolder) {
    use_folder(dir_.c_str());
    // The cast gives all three list elements one type; a bare nullptr would stop the compiler
    // deducing the list's type.
    for (const char *suffix : {static_cast<const char *>(nullptr), "x/../../y", "/y"}) {
        int32_t seed = TEGetErrorSeed();
        EXPECT_EQ(TUCreateTempFileWithSuffix(0, suffix), nullptr);
        tutest::Report r = tutest::report_since(seed);
        EXPECT_EQ(r.location, 1857u);
        EXPECT_EQ(r.message, 107u);
    }
}
