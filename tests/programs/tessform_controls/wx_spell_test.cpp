// A field's spell hook, as the viewer's Spell command reaches it through the control:
// the installed hunspell and its en_US lists, the check dialog (scripted) asked over
// the viewer's window, and the field's text changed in place and marked modified; a
// combobox checks its edit part.  The dialogs register with the viewers' surroundings
// as the program's start-up does; before that a field has no spell check.
#include <gtest/gtest.h>

#include "../../support/pws_temp_dir.h"
#include "tessform/dialogs/td_spell.h"
#include "tessform/dialogs/wx/tdw_glue.h"
#include "tessform/viewer/wx/tvw_dialogs.h"
#include "wx_fixture.h"

using namespace tessform;

namespace {

class ChangingDialog : public SpellDialogView {
public:
    int32_t Run(wxWindow *parent, SpellCheckSession &session) override {
        owner = parent;
        SpellQuestion q;
        while (session.Next(&q)) {
            asked.push_back(q.word);
            session.Answer(SpellAnswer{SpellAction::Change, q.word == "speling" ? "spelling" : "weather"});
        }
        return session.Result();
    }
    wxWindow *owner = nullptr;
    std::vector<std::string> asked;
};

class WxSpellHook : public wxtest::WxControls {
protected:
    void SetUp() override {
        wxtest::WxControls::SetUp();
        checker_ = std::make_unique<TSpellCheck>();
        if (checker_->IsMissing() != 0) GTEST_SKIP() << "no spell engine on this system";
        words_ = std::make_unique<pwstest::TempDir>("pws_spell_hook_");
        checker_->SetLexiconPath(words_->path());
        SetSpellChecker(checker_.get());
        SetSpellDialogView(&dialog_);
        InstallViewerDialogs();
    }
    void TearDown() override {
        RegisterViewerDialogs(nullptr);
        SetSpellDialogView(nullptr);
        SetSpellChecker(nullptr);
        wxtest::WxControls::TearDown();
    }

    std::unique_ptr<TSpellCheck> checker_;
    std::unique_ptr<pwstest::TempDir> words_;
    ChangingDialog dialog_;
};

TEST_F(WxSpellHook, AFieldHasNoSpellCheckUntilTheDialogsRegister) {
    TPageObjects &page = page_of(page_form("f = new field { value = \"good speling here\"; }", "4.1.0"));
    TItemControl *field = make(page, "f");
    ASSERT_NE(field, nullptr);
    TViewerDialogs *installed = RegisterViewerDialogs(nullptr);
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(field->SpellCheck(false), 0);
    EXPECT_TRUE(dialog_.asked.empty());
    EXPECT_EQ(field->GetText(), "good speling here");
    RegisterViewerDialogs(installed);
    EXPECT_EQ(field->SpellCheck(false), 0);
    EXPECT_EQ(dialog_.asked, std::vector<std::string>{"speling"});
}

TEST_F(WxSpellHook, TheFieldsHookRunsTheCheckDialogOverTheViewersWindow) {
    TPageObjects &page = page_of(page_form("f = new field { value = \"good speling here\"; size = [\"30\", \"1\"]; }\n"
                                           "c1 = new cell { value = \"one\"; group = \"g\"; }\n"
                                           "c = new combobox { group = \"g\"; value = \"wheather\"; }",
                                           "4.1.0"));
    TItemControl *field = make(page, "f");
    ASSERT_NE(field, nullptr);
    field->SetModified(false);
    EXPECT_EQ(field->SpellCheck(false), 0);
    EXPECT_EQ(dialog_.asked, std::vector<std::string>{"speling"});
    EXPECT_EQ(dialog_.owner, frame_);
    EXPECT_EQ(field->GetText(), "good spelling here");
    EXPECT_TRUE(field->IsModified());

    dialog_.asked.clear();
    TItemControl *combo = make(page, "c");
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->EditWindow(), nullptr);
    EXPECT_EQ(combo->SpellCheck(false), 0);
    EXPECT_EQ(dialog_.asked, std::vector<std::string>{"wheather"});
    EXPECT_EQ(combo->GetText(), "weather");
}

}  // namespace
