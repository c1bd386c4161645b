// Spell checking a field with the installed hunspell and its en_US lists: the check
// session's answers (Change, Change All, Ignore, Ignore All, Add, Cancel) edit the
// control in place, a changed control's text goes back into the form, a cancel answers
// -1000, and without the engine nothing happens.
#include <filesystem>
#include <fstream>

#include "dialogs_fixture.h"
#include "tessform/dialogs/td_spell.h"

namespace {

using tessform::SpellAction;
using tessform::SpellAnswer;

class TextControl : public tessform::SpellControl {
public:
    explicit TextControl(std::string text) : text_(std::move(text)) {}
    std::string Text() override { return text_; }
    void Selection(size_t *from, size_t *to) override {
        *from = from_;
        *to = to_;
    }
    void Replace(size_t from, size_t to, const std::string &text) override {
        text_.replace(from, to - from, text);
        modified = true;
    }
    void Select(size_t from, size_t to) override {
        from_ = from;
        to_ = to;
        selections.push_back(text_.substr(from, to - from));
    }
    bool MayChange() override {
        ++changesAsked;
        return !refuses;
    }
    bool refuses = false;  // a control whose text may not change (a signed field's)
    int changesAsked = 0;
    std::string text_;
    size_t from_ = 0, to_ = 0;
    bool modified = false;
    std::vector<std::string> selections;
};

class ScriptedSpellDialog : public tessform::SpellDialogView {
public:
    int32_t Run(wxWindow *, tessform::SpellCheckSession &session) override {
        ++runs;
        tessform::SpellQuestion q;
        while (session.Next(&q)) {
            asked.push_back(q);
            SpellAnswer a;
            if (!answers.empty()) {
                a = answers.front();
                answers.erase(answers.begin());
            }
            // Change without a replacement takes the first suggestion, as the dialog's
            // "Change to" box starts with it.
            if ((a.action == SpellAction::Change || a.action == SpellAction::ChangeAll) && a.replacement.empty() &&
                !q.suggestions.empty())
                a.replacement = q.suggestions[0];
            session.Answer(a);
            if (std::string notice = session.TakeNotice(); !notice.empty()) notices.push_back(notice);
        }
        return session.Result();
    }
    std::vector<std::string> notices;  // what the answers had to tell the user
    std::vector<SpellAnswer> answers;
    std::vector<tessform::SpellQuestion> asked;
    int runs = 0;
};

class SpellCheck : public dialogstest::DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        checker = std::make_unique<tessform::TSpellCheck>();
        ASSERT_EQ(checker->IsMissing(), 0);
        checker->SetLexiconPath((root() / "ssce").string());
    }
    static SpellAnswer answer(SpellAction action, std::string replacement = "") { return {action, replacement}; }
    std::unique_ptr<tessform::TSpellCheck> checker;
    ScriptedSpellDialog dialog;
};

TEST_F(SpellCheck, AChangeEditsTheControlAndTheTextGoesIntoTheForm) {
    PWSObject *form = read("<field sid=\"f\"><value>teh cat</value></field>");
    ASSERT_NE(form, nullptr);
    TextControl control(option(form, "P.f.value"));
    dialog.answers = {answer(SpellAction::Change)};
    EXPECT_EQ(checker->CheckControl(nullptr, control, 0, dialog), 0);
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].word, "teh");
    EXPECT_EQ(dialog.asked[0].suggestions.front(), "the");
    EXPECT_EQ(control.selections.front(), "teh");
    EXPECT_EQ(control.Text(), "the cat");
    ASSERT_TRUE(control.modified);
    // What the viewer does with a control the check changed.
    ASSERT_EQ(UFLSetLiteralByRef(form, "P.f.value", 0, control.Text().c_str()), 0);
    EXPECT_EQ(option(form, "P.f.value"), "the cat");
}

TEST_F(SpellCheck, CancelAnswersMinus1000AndLeavesTheText) {
    TextControl control("teh cat sat on teh mat");
    dialog.answers = {answer(SpellAction::Cancel)};
    EXPECT_EQ(checker->CheckControl(nullptr, control, 0, dialog), tessform::kSpellCancelled);
    EXPECT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(control.Text(), "teh cat sat on teh mat");
    EXPECT_FALSE(control.modified);
}

// A control that refuses changes (a signed field's) keeps its text whatever is answered,
// and the check goes on to the next word, also after a Change All.
TEST_F(SpellCheck, AControlThatRefusesChangesKeepsItsTextAndTheCheckGoesOn) {
    TextControl control("teh cat, teh dog, teh end");
    control.refuses = true;
    dialog.answers = {answer(SpellAction::Change, "the"), answer(SpellAction::ChangeAll, "the")};
    EXPECT_EQ(checker->CheckControl(nullptr, control, 0, dialog), 0);
    EXPECT_EQ(control.Text(), "teh cat, teh dog, teh end");
    EXPECT_FALSE(control.modified);
    EXPECT_EQ(control.selections, (std::vector<std::string>{"teh", "teh"}));
    // The Change, the Change All, and the change the Change All makes of the last word
    // without asking.
    EXPECT_EQ(control.changesAsked, 3);
    EXPECT_EQ(dialog.asked.size(), 2u);
}

TEST_F(SpellCheck, EachAnswerActsOnTheWordsAfterIt) {
    struct Case {
        const char *text;
        std::vector<SpellAnswer> answers;
        const char *after;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        // Change All changes the later ones without asking.
        {"teh cat, teh dog", {answer(SpellAction::ChangeAll, "the")}, "the cat, the dog", {"teh"}},
        // Change changes one; the next is asked again.
        {"teh cat, teh dog",
         {answer(SpellAction::Change, "the"), answer(SpellAction::Ignore)},
         "the cat, teh dog",
         {"teh", "teh"}},
        // A longer replacement keeps the rest in place.
        {"a catt and a dogg", {answer(SpellAction::Change, "kitten"), answer(SpellAction::Change, "dog")},
         "a kitten and a dog", {"catt", "dogg"}},
        // Words with digits are not checked; apostrophes belong to words.
        {"route 66b isn't closed", {}, "route 66b isn't closed", {}},
        // Non-ASCII letters are part of words.
        {"na\xc3\xafve caf\xc3\xa9",
         {answer(SpellAction::Ignore), answer(SpellAction::Ignore)},
         "na\xc3\xafve caf\xc3\xa9",
         {"na\xc3\xafve", "caf\xc3\xa9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TextControl control(c.text);
        ScriptedSpellDialog d;
        d.answers = c.answers;
        EXPECT_EQ(checker->CheckControl(nullptr, control, 0, d), 0);
        EXPECT_EQ(control.Text(), c.after);
        std::vector<std::string> words;
        for (const auto &q : d.asked) words.push_back(q.word);
        EXPECT_EQ(words, c.asked);
    }
}

TEST_F(SpellCheck, IgnoreAllAndAddLastBeyondTheCheck) {
    TextControl first("zorbly wumpish");
    dialog.answers = {answer(SpellAction::IgnoreAll), answer(SpellAction::Add)};
    EXPECT_EQ(checker->CheckControl(nullptr, first, 0, dialog), 0);
    EXPECT_EQ(dialog.asked.size(), 2u);
    // A later check of another field asks about neither.
    TextControl second("wumpish zorbly");
    ScriptedSpellDialog again;
    EXPECT_EQ(checker->CheckControl(nullptr, second, 0, again), 0);
    EXPECT_TRUE(again.asked.empty());
    // The added word is in the user's list for the next process; the ignored one is not.
    EXPECT_EQ(dialogstest::read_file(root() / "ssce" / "user.dic"), "wumpish\n");
}

TEST_F(SpellCheck, AddTellsWhenTheWordListCannotKeepTheWordAndStillAcceptsIt) {
    // A user's list that cannot be written: a folder stands at its name.
    const std::filesystem::path lexicon = root() / "unwritable_list", list = lexicon / "user.dic";
    std::filesystem::create_directories(list);
    checker->SetLexiconPath(lexicon.string());
    TextControl control("glimbrous zorbly glimbrous");
    dialog.answers = {answer(SpellAction::Add), answer(SpellAction::Ignore)};
    EXPECT_EQ(checker->CheckControl(nullptr, control, 0, dialog), 0);
    ASSERT_EQ(dialog.notices.size(), 1u);
    EXPECT_EQ(dialog.notices[0].rfind("The word \"glimbrous\" could not be added to your word list (", 0), 0u)
        << dialog.notices[0];
    EXPECT_NE(dialog.notices[0].find(list.string()), std::string::npos) << dialog.notices[0];
    EXPECT_NE(dialog.notices[0].find("It is accepted until the viewer closes."), std::string::npos);
    // The word stays accepted for the process: its second place is not asked about.
    ASSERT_EQ(dialog.asked.size(), 2u);
    EXPECT_EQ(dialog.asked[1].word, "zorbly");
    // A list that can be written again takes the next word without a word to the user.
    std::filesystem::remove(list);
    TextControl next("blorptic");
    ScriptedSpellDialog again;
    again.answers = {answer(SpellAction::Add)};
    EXPECT_EQ(checker->CheckControl(nullptr, next, 0, again), 0);
    EXPECT_TRUE(again.notices.empty());
    EXPECT_EQ(dialogstest::read_file(list), "blorptic\n");
}

TEST_F(SpellCheck, OnlyTheSelectionIsCheckedWhenAsked) {
    TextControl control("teh cat teh");
    control.from_ = 8;
    control.to_ = 11;
    dialog.answers = {answer(SpellAction::Change, "the")};
    EXPECT_EQ(checker->CheckControl(nullptr, control, 1, dialog), 0);
    EXPECT_EQ(control.Text(), "teh cat the");
    // Flag 0 checks the whole text even with a selection.
    TextControl whole("teh cat teh");
    whole.from_ = 8;
    whole.to_ = 11;
    ScriptedSpellDialog d;
    d.answers = {answer(SpellAction::Change, "the"), answer(SpellAction::Change, "the")};
    EXPECT_EQ(checker->CheckControl(nullptr, whole, 0, d), 0);
    EXPECT_EQ(whole.Text(), "the cat the");
}

TEST_F(SpellCheck, TheWordListsAreThoseOfTheFolderSetLast) {
    // Each folder has its own user's list: a word only the second one holds.
    for (const char *folder : {"first", "second"}) std::filesystem::create_directories(root() / folder);
    std::ofstream(root() / "second" / "user.dic") << "Zorblaxian\n";
    checker->SetLexiconPath((root() / "first").string());
    EXPECT_FALSE(checker->Engine().check("Zorblaxian"));
    EXPECT_EQ(checker->Engine().user_list_path(), (root() / "first" / "user.dic").string());
    // Set again once the lists are read: the next use reads the new folder's.
    checker->SetLexiconPath((root() / "second").string());
    EXPECT_EQ(checker->LexiconPath(), (root() / "second").string());
    EXPECT_TRUE(checker->Engine().check("Zorblaxian"));
    EXPECT_EQ(checker->Engine().user_list_path(), (root() / "second" / "user.dic").string());
    TextControl control("Zorblaxian teh");
    dialog.answers = {answer(SpellAction::Cancel)};
    EXPECT_EQ(checker->CheckControl(nullptr, control, 0, dialog), tessform::kSpellCancelled);
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].word, "teh");
}

// The engine's library is loaded by the first check, not when the binding is made or
// its folder set; a library that is installed but offers no engine is found out then,
// and the check does nothing.
TEST_F(SpellCheck, TheEngineIsLoadedByTheFirstCheck) {
    struct Case {
        std::vector<std::string> libraries;
        bool usable;
    } cases[] = {{pw::spell::Engine::default_libraries(), true}, {{"libm.so.6"}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.libraries.front());
        tessform::TSpellCheck lazy(c.libraries);
        ScriptedSpellDialog asked;
        EXPECT_EQ(lazy.IsMissing(), 0);
        lazy.SetLexiconPath((root() / "lazy-ssce").string());
        EXPECT_FALSE(lazy.Loaded());
        TextControl control("teh cat");
        asked.answers = {answer(SpellAction::Cancel)};
        EXPECT_EQ(lazy.CheckControl(nullptr, control, 0, asked), c.usable ? tessform::kSpellCancelled : 0);
        EXPECT_TRUE(lazy.Loaded());
        EXPECT_EQ(lazy.IsMissing(), c.usable ? 0 : -1);
        ASSERT_EQ(asked.asked.size(), c.usable ? 1u : 0u);
        if (c.usable) {
            EXPECT_EQ(asked.asked[0].word, "teh");
        }
        EXPECT_EQ(control.Text(), "teh cat");
    }
}

TEST_F(SpellCheck, WithoutTheEngineNothingIsCheckedAndItsFolderIsNotSet) {
    tessform::TSpellCheck missing({"libpagewise-no-such-engine.so.0"});
    EXPECT_EQ(missing.IsMissing(), -1);
    missing.SetLexiconPath((root() / "missing-ssce").string());
    TextControl control("teh cat");
    EXPECT_EQ(missing.CheckControl(nullptr, control, 0, dialog), 0);
    EXPECT_EQ(dialog.runs, 0);
    EXPECT_EQ(control.Text(), "teh cat");
    EXPECT_FALSE(std::filesystem::exists(root() / "missing-ssce"));
}

}  // namespace
