// The spell engine layer over the installed hunspell and its en_US dictionary: words
// checked, suggestions, the user's own list kept in the lexicon folder, and an engine
// that is missing (no such library, or a library without the entry points) which
// offers nothing and does nothing.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "pw_spell.h"
#include "../../support/pws_temp_dir.h"

namespace {

class SpellEngine : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::make_unique<pwstest::TempDir>("pws_spell_");
        lexicon = (std::filesystem::path(folder->path()) / "ssce").string();
    }
    std::unique_ptr<pwstest::TempDir> folder;
    std::string lexicon;
};

TEST_F(SpellEngine, ChecksWordsAndSuggestsWithTheInstalledDictionary) {
    pw::spell::Engine engine;
    ASSERT_EQ(engine.missing(), false);
    ASSERT_TRUE(engine.set_lexicon_path(lexicon, "en_US"));
    EXPECT_TRUE(engine.ready());
    EXPECT_EQ(engine.language(), "en_US");
    EXPECT_TRUE(engine.check("the"));
    EXPECT_TRUE(engine.check("cat"));
    EXPECT_FALSE(engine.check("teh"));
    const std::vector<std::string> suggestions = engine.suggest("teh");
    ASSERT_FALSE(suggestions.empty());
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "the"), suggestions.end());
    // A language without a dictionary opens nothing.
    pw::spell::Engine other;
    const pw::Result none = other.set_lexicon_path(lexicon, "xx_XX");
    EXPECT_EQ(none.status(), pw::Status::kNotFound) << none.text();
    EXPECT_NE(none.text().find("xx_XX"), std::string::npos) << none.text();
    EXPECT_FALSE(other.ready());
}

TEST_F(SpellEngine, AddedWordsLandInTheUsersListAndAreReadBack) {
    {
        pw::spell::Engine engine;
        ASSERT_TRUE(engine.set_lexicon_path(lexicon, "en_US"));
        EXPECT_FALSE(engine.check("Pagewise"));
        EXPECT_TRUE(engine.add("Pagewise"));
        EXPECT_TRUE(engine.check("Pagewise"));
    }
    std::ifstream in(lexicon + "/user.dic");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Pagewise\n");
    struct stat st;
    ASSERT_EQ(stat((lexicon + "/user.dic").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A new engine over the same folder knows the word.
    pw::spell::Engine again;
    ASSERT_TRUE(again.set_lexicon_path(lexicon, "en_US"));
    EXPECT_TRUE(again.check("Pagewise"));
}

TEST_F(SpellEngine, AUserListThatIsALinkIsNeitherReadNorWritten) {
    std::filesystem::create_directories(lexicon);
    const std::string elsewhere = folder->path() + "/elsewhere.dic";
    std::ofstream(elsewhere) << "Zyxwvut\n";
    std::filesystem::create_symlink(elsewhere, lexicon + "/user.dic");
    pw::spell::Engine engine;
    ASSERT_TRUE(engine.set_lexicon_path(lexicon, "en_US"));
    EXPECT_FALSE(engine.check("Zyxwvut"));
    const pw::Result added = engine.add("Qwertyz");
    EXPECT_EQ(added.status(), pw::Status::kDenied) << added.text();
    EXPECT_TRUE(engine.check("Qwertyz"));  // accepted for this process all the same
    // A word the one-word-a-line list cannot hold is refused before anything is written.
    EXPECT_EQ(engine.add("two\nlines").status(), pw::Status::kFailed);
    std::ifstream in(elsewhere);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Zyxwvut\n");
}

TEST_F(SpellEngine, AMissingEngineOffersNothingAndSettingItsFolderDoesNothing) {
    // No such library, and a library that lacks the entry points.
    for (const std::vector<std::string> &libraries :
         {std::vector<std::string>{"libpagewise-no-such-engine.so.0"}, std::vector<std::string>{"libm.so.6"}}) {
        pw::spell::Engine engine(libraries);
        EXPECT_EQ(engine.missing(), true);
        EXPECT_EQ(engine.set_lexicon_path(lexicon, "en_US").status(), pw::Status::kUnavailable);
        EXPECT_FALSE(engine.ready());
        EXPECT_TRUE(engine.check("teh"));
        EXPECT_TRUE(engine.suggest("teh").empty());
        EXPECT_EQ(engine.add("teh").status(), pw::Status::kUnavailable);
        EXPECT_FALSE(std::filesystem::exists(lexicon));
    }
}

// Whether the engine is installed is answered without loading it: from the loader's
// cache and folders, and LD_LIBRARY_PATH's absolute folders, never the current folder.
TEST_F(SpellEngine, WhetherALibraryIsInstalledIsAnsweredWithoutLoadingIt) {
    const std::filesystem::path own = std::filesystem::path(folder->path()) / "libs";
    std::filesystem::create_directories(own);
    std::ofstream(own / "libpagewise-test-engine.so.0") << "not a library\n";
    const std::string here = std::filesystem::current_path().string();
    std::ofstream(std::filesystem::path(folder->path()) / "libpagewise-here-engine.so.0") << "x\n";
    const char *before = std::getenv("LD_LIBRARY_PATH");
    const std::string kept = before ? before : "";
    struct Case {
        const char *name;
        const char *libraryPath;  // nullptr: unset
        bool installed;
    } cases[] = {
        {"libhunspell-1.7.so.0", nullptr, true},          // in the loader's cache
        {"libm.so.6", nullptr, true},                     // installed, whatever it offers
        {"libpagewise-no-such-engine.so.0", nullptr, false},
        {"/usr/lib/x86_64-linux-gnu/libm.so.6", nullptr, false},  // a name, never a path
        {"libpagewise-test-engine.so.0", nullptr, false},
        {"libpagewise-test-engine.so.0", "relative:", false},
        {"libpagewise-here-engine.so.0", ".:", false},    // the current folder is never asked
    };
    std::filesystem::current_path(folder->path());
    for (Case c : cases) {
        std::string value = c.libraryPath ? c.libraryPath : "";
        if (value == "relative:") value = "libs:";
        if (c.libraryPath) setenv("LD_LIBRARY_PATH", value.c_str(), 1);
        else unsetenv("LD_LIBRARY_PATH");
        EXPECT_EQ(pw::spell::library_installed({c.name}), c.installed) << c.name << " with " << value;
    }
    setenv("LD_LIBRARY_PATH", ("/nonexistent:" + own.string()).c_str(), 1);
    EXPECT_TRUE(pw::spell::library_installed({"libpagewise-no-such-engine.so.0", "libpagewise-test-engine.so.0"}));
    std::filesystem::current_path(here);
    if (before) setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
