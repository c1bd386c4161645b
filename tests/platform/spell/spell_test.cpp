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
    pwspell::Engine engine;
    ASSERT_EQ(engine.IsMissing(), 0);
    ASSERT_TRUE(engine.SetLexiconPath(lexicon, "en_US"));
    EXPECT_TRUE(engine.Ready());
    EXPECT_EQ(engine.Language(), "en_US");
    EXPECT_TRUE(engine.Check("the"));
    EXPECT_TRUE(engine.Check("cat"));
    EXPECT_FALSE(engine.Check("teh"));
    const std::vector<std::string> suggestions = engine.Suggest("teh");
    ASSERT_FALSE(suggestions.empty());
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "the"), suggestions.end());
    // A language without a dictionary opens nothing.
    pwspell::Engine other;
    EXPECT_FALSE(other.SetLexiconPath(lexicon, "xx_XX"));
    EXPECT_FALSE(other.Ready());
}

TEST_F(SpellEngine, AddedWordsLandInTheUsersListAndAreReadBack) {
    {
        pwspell::Engine engine;
        ASSERT_TRUE(engine.SetLexiconPath(lexicon, "en_US"));
        EXPECT_FALSE(engine.Check("Pagewise"));
        EXPECT_TRUE(engine.Add("Pagewise"));
        EXPECT_TRUE(engine.Check("Pagewise"));
    }
    std::ifstream in(lexicon + "/user.dic");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Pagewise\n");
    struct stat st;
    ASSERT_EQ(stat((lexicon + "/user.dic").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A new engine over the same folder knows the word.
    pwspell::Engine again;
    ASSERT_TRUE(again.SetLexiconPath(lexicon, "en_US"));
    EXPECT_TRUE(again.Check("Pagewise"));
}

TEST_F(SpellEngine, AUserListThatIsALinkIsNeitherReadNorWritten) {
    std::filesystem::create_directories(lexicon);
    const std::string elsewhere = folder->path() + "/elsewhere.dic";
    std::ofstream(elsewhere) << "Zyxwvut\n";
    std::filesystem::create_symlink(elsewhere, lexicon + "/user.dic");
    pwspell::Engine engine;
    ASSERT_TRUE(engine.SetLexiconPath(lexicon, "en_US"));
    EXPECT_FALSE(engine.Check("Zyxwvut"));
    EXPECT_FALSE(engine.Add("Qwertyz"));
    std::ifstream in(elsewhere);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Zyxwvut\n");
}

TEST_F(SpellEngine, AMissingEngineOffersNothingAndSettingItsFolderDoesNothing) {
    // No such library, and a library that lacks the entry points.
    for (const std::vector<std::string> &libraries :
         {std::vector<std::string>{"libpagewise-no-such-engine.so.0"}, std::vector<std::string>{"libm.so.6"}}) {
        pwspell::Engine engine(libraries);
        EXPECT_EQ(engine.IsMissing(), -1);
        EXPECT_FALSE(engine.SetLexiconPath(lexicon, "en_US"));
        EXPECT_FALSE(engine.Ready());
        EXPECT_TRUE(engine.Check("teh"));
        EXPECT_TRUE(engine.Suggest("teh").empty());
        EXPECT_FALSE(engine.Add("teh"));
        EXPECT_FALSE(std::filesystem::exists(lexicon));
    }
}

}  // namespace
