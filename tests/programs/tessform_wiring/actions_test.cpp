// What an item does when the user clicks it, reaching the program's parts: enclose,
// extract and remove buttons open the real enclosures window on a real form, a
// signature button the signature viewer, a submit button hands its requests to the
// program's control panel; and the spell tools check a field in the real check dialog
// with the user's word lists.
#include "wiring_fixture.h"
#include "tessform/dialogs/td_spell.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"

namespace {

using namespace tessform;
using wiringtest::WiringTest;

class ItemActions : public WiringTest {
protected:
    // A click on the item's control, as the control reports it to its pane.
    void click(TFormViewer *v, const char *name) {
        TFormObject *item = v->FindItem(name);
        ASSERT_NE(item, nullptr) << name;
        v->Notify(item, kNotifyClicked);
        pwgui::PumpUntilIdle();
    }
    std::string data_file(const std::string &name, const std::string &bytes) {
        const std::string path = root_ + "/forms/" + name;
        tatest::spill(path, bytes);
        return path;
    }
    // The file names of the data items on page p1 (the enclosures).
    static std::vector<std::string> enclosed(PWSObject *form) {
        std::vector<std::string> names;
        PWSObject *page = UFLDereference(form, "p1", 0, UFL_SCOPE_PAGE);
        for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item))
            if (static_cast<uint16_t>(UFLGetRefCode(item)) == FL_ITEM_DATA)
                names.push_back(NodeValue(UFLDereference(item, "filename", 0, UFL_SCOPE_OPTION)));
        return names;
    }
};

TEST_F(ItemActions, EnclosingExtractingAndRemovingRealFilesThroughTheEnclosuresWindow) {
    const std::string path = form_file("enclosures.frm", R"(p1 = new page
{
     enc = new button { value = "Enclose"; type = "enclose"; datagroup = ["files"]; }
     ext = new button { value = "Extract"; type = "extract"; datagroup = ["files"]; }
     rem = new button { value = "Remove"; type = "remove"; datagroup = ["files"]; }
})");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    ASSERT_FALSE(v->IsModified());
    const std::string a = data_file("a.txt", "first file\n"), b = data_file("b.txt", "second file\n");

    // Enclose two files in the window, one after the other, then Done.
    {
        wiringtest::DialogScript user;
        std::vector<std::string> groups, listed;
        user.Then([&](wxDialog &d) {
            groups = wiringtest::rows_of(d, kEncGroupList);
            wiringtest::ScriptedChooser::answers() = {a};
            wiringtest::press(d, kEncAction);
        });
        user.Then([&](wxDialog &d) {
            wiringtest::ScriptedChooser::answers() = {b};
            wiringtest::press(d, kEncAction);
        });
        user.Then([&](wxDialog &d) {
            listed = wiringtest::rows_of(d, kEncFileList);
            wiringtest::press(d, kEncDone);
        });
        click(v, "enc");
        EXPECT_TRUE(user.Done());
        ASSERT_FALSE(user.titles.empty());
        EXPECT_EQ(user.titles[0], "Enclosures");
        EXPECT_EQ(groups, (std::vector<std::string>{"files"}));
        EXPECT_EQ(listed, (std::vector<std::string>{"a.txt", "b.txt"}));
    }
    ASSERT_FALSE(wiringtest::ScriptedChooser::asked().empty());
    EXPECT_EQ(wiringtest::ScriptedChooser::asked()[0].title, "ENCLOSE FILE: Choose the File");
    EXPECT_EQ(enclosed(v->Form()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(v->IsModified());

    // A double click on an enclosure of the remove window asks, then removes it.
    v->ClearModified();
    box_.Script({pwgui::Answer::Yes});
    const size_t boxes = box_.shown().size();
    {
        wiringtest::DialogScript user;
        std::vector<std::string> after;
        user.Then([&](wxDialog &d) {
            auto *list = dynamic_cast<wxListBox *>(d.FindWindow(kEncFileList));
            ASSERT_NE(list, nullptr);
            list->SetSelection(0);
            wxCommandEvent twice(wxEVT_LISTBOX_DCLICK, kEncFileList);
            twice.SetEventObject(list);
            twice.SetInt(0);
            list->GetEventHandler()->ProcessEvent(twice);
        });
        user.Then([&](wxDialog &d) {
            after = wiringtest::rows_of(d, kEncFileList);
            wiringtest::press(d, kEncDone);
        });
        click(v, "rem");
        EXPECT_TRUE(user.Done());
        EXPECT_EQ(after, (std::vector<std::string>{"b.txt"}));
    }
    ASSERT_EQ(box_.shown().size(), boxes + 1);
    EXPECT_EQ(box_.shown().back().text, "Are you sure?");
    EXPECT_EQ(enclosed(v->Form()), (std::vector<std::string>{"b.txt"}));
    EXPECT_TRUE(v->IsModified());

    // One enclosure left: extract saves it at once, without the window.
    v->ClearModified();
    const std::string out = root_ + "/forms/out.txt";
    wiringtest::ScriptedChooser::answers() = {out};
    {
        wiringtest::DialogScript user;
        click(v, "ext");
        EXPECT_TRUE(user.titles.empty());
    }
    EXPECT_EQ(wiringtest::ScriptedChooser::asked().back().title, "EXTRACT FILE: Specify Filename");
    EXPECT_EQ(wiringtest::ScriptedChooser::asked().back().name, "b.txt");
    EXPECT_EQ(tatest::slurp(out), "second file\n");
    EXPECT_FALSE(v->IsModified());
}

TEST_F(ItemActions, ASignatureButtonOpensTheSignatureViewerOnlyWhenItNamesASignature) {
    const std::string path = form_file("signed.frm", R"(p1 = new page
{
     plain = new button { value = "Sign?"; type = "signature"; }
     sig = new button { value = "Sign"; type = "signature"; signature = "s1"; signitems = ["f"]; }
     f = new field { value = "x"; }
})");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    const size_t boxes = box_.shown().size();
    {
        // No signature option: no window, and no complaint either.
        wiringtest::DialogScript user;
        click(v, "plain");
        EXPECT_TRUE(user.titles.empty());
        EXPECT_EQ(box_.shown().size(), boxes);
    }
    {
        wiringtest::DialogScript user;
        user.ThenPress(2);  // OK
        click(v, "sig");
        ASSERT_EQ(user.titles.size(), 1u);
        EXPECT_EQ(user.titles[0], "Digital Signature Viewer");
    }
    for (const auto &shown : box_.shown()) EXPECT_NE(shown.text, "Out of memory");
}

TEST_F(ItemActions, ASubmitButtonHandsItsRequestsWithTheFormToTheControlPanel) {
    const std::string path = form_file("submit.frm", R"(p1 = new page
{
     f = new field { value = "sent value"; }
     sub = new button { value = "Send"; type = "submit"; url = ["application:NOBODY/job"]; }
})");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->ViewersOfForm(), 1);
    TRequestList &requests = app_->Panel()->Requests();
    ASSERT_EQ(requests.Count(), 0);
    click(v, "sub");
    ASSERT_EQ(requests.Count(), 1);
    TRequest *r = requests.At(0);
    EXPECT_EQ(r->item, v->FindItem("sub"));
    EXPECT_EQ(r->viewer, v);
    EXPECT_EQ(r->submission, 1);
    EXPECT_EQ(r->host, "application:NOBODY");
    // The form went along, written for transmission, with the type it was written as.
    ASSERT_FALSE(r->dataFile.empty());
    EXPECT_NE(tatest::slurp(r->dataFile).find("sent value"), std::string::npos);
    EXPECT_FALSE(r->dataMime.empty());
    EXPECT_EQ(v->tempFiles.count(r->dataFile), 1u);
    // The request ends as the control panel ends a cancelled one: the viewer, which
    // waits for its requests before it closes, then closes with the test.
    r->Cancel();
    app_->Panel()->EvRequestStep(0, r);
    EXPECT_EQ(requests.Count(), 0);
}

TEST_F(ItemActions, TheMailToolHandsTheFormToTheSubmissionProgram) {
    const std::string path = form_file("mail.frm", "p1 = new page { f = new field { value = \"mailed\"; } }\n");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    TRequestList &requests = app_->Panel()->Requests();
    tool(kCmdMail);
    ASSERT_EQ(requests.Count(), 1);
    TRequest *r = requests.At(0);
    EXPECT_EQ(r->host, "application:TESS_URL");
    EXPECT_EQ(r->selector, "mailto:");
    EXPECT_EQ(r->viewer, v);
    // The command's item lives for the command only: the request is not tied to it.
    EXPECT_EQ(r->item, nullptr);
    ASSERT_FALSE(r->dataFile.empty());
    EXPECT_NE(tatest::slurp(r->dataFile).find("mailed"), std::string::npos);
}

TEST_F(ItemActions, TheSpellToolsCheckTheFieldInTheCheckDialogWithTheUsersWordLists) {
    TSpellCheck *checker = SpellChecker();
    ASSERT_NE(checker, nullptr);
    if (checker->IsMissing() != 0) GTEST_SKIP() << "no spell engine";
    const std::string path = form_file("spell.frm", R"(p1 = new page
{
     f = new field { value = "teh cat"; }
})");
    TFormViewer *v = open(path);
    ASSERT_NE(v, nullptr);
    // The viewer pointed the engine at the user's folder of word lists.
    EXPECT_EQ(checker->LexiconPath(), root_ + "/data/pagewise/ssce");
    EXPECT_EQ(checker->Engine().user_list_path(), root_ + "/data/pagewise/ssce/user.dic");
    EXPECT_TRUE(tool_enabled(kCmdSpellField));
    auto *text = dynamic_cast<wxTextCtrl *>(ControlOf(v->FindItem("f"))->Window());
    ASSERT_NE(text, nullptr);

    // The caret in the field, nothing selected: the whole text is checked.  Change takes
    // the first suggestion: the control and the form have it.
    text->SetInsertionPointEnd();
    const size_t boxes = box_.shown().size();
    {
        wiringtest::DialogScript user;
        std::string word;
        user.Then([&](wxDialog &d) {
            word = pwgui::FromWx(d.FindWindow(301)->GetLabel());
            if (auto *t = dynamic_cast<wxTextCtrl *>(d.FindWindow(301))) word = pwgui::FromWx(t->GetValue());
            wiringtest::press(d, 304);
        });
        tool(kCmdSpellField);
        EXPECT_TRUE(user.Done());
        EXPECT_EQ(word, "teh");
    }
    EXPECT_EQ(pwgui::FromWx(text->GetValue()), "the cat");
    EXPECT_EQ(literal(v->Form(), "p1.f.value"), "the cat");
    ASSERT_EQ(box_.shown().size(), boxes + 1);
    EXPECT_EQ(box_.shown().back().text, "The spell-checker has finished checking the whole text field");

    // Cancel leaves the text and shows nothing.
    text->SetValue("a catt");
    v->CommitValueOf(v->FindItem("f"));
    text->SetInsertionPointEnd();
    {
        wiringtest::DialogScript user;
        user.ThenPress(309);
        tool(kCmdSpellField);
        EXPECT_TRUE(user.Done());
    }
    EXPECT_EQ(pwgui::FromWx(text->GetValue()), "a catt");
    EXPECT_EQ(box_.shown().size(), boxes + 1);
}

}  // namespace
