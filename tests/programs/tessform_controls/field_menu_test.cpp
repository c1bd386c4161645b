// The field menu's rules (which entries a field's state offers, the one step of undo),
// the wx menu made from them, and the entries carried out on real fields: template
// fields, multi-line fields, the keys that do the same, and edits the native control
// made by itself.
#include <gtest/gtest.h>

#include "field_menu_support.h"
#include "tessform/controls/tc_field_menu.h"
#include "wx_fixture.h"

using namespace tessform;

namespace {

// Exercises the field menu from its plain rules up to real controls. The rule tests use bare
// values: FieldMenuRows turns a FieldEditState into six rows, and TFieldUndo holds the single step
// of undo. On screen, ShowContextMenu passes the rows to script_, which records them and answers
// with the next queued entry, and the field then carries that entry out. The clipboard is the
// system's and outlives a field, so a test that pastes first puts its own text there, by
// SetClipboard or by a cut.
TEST(FieldMenuRules, EachEntryIsOfferedAsTheFieldsStateAllows) {
    struct Case {
        const char *label;
        FieldEditState state;
        const char *offers;
    };
    // The arguments are positional: four flags, then the text length and the selection's two ends.
    // Equal ends mean a bare caret, so 5, 2, 2 is a caret after the second of five characters.
    auto st = [](bool readOnly, bool masked, bool undo, bool clip, long length, long from, long to) {
        FieldEditState s;
        s.readOnly = readOnly;
        s.masked = masked;
        s.canUndo = undo;
        s.clipboardHasText = clip;
        s.length = length;
        s.from = from;
        s.to = to;
        return s;
    };
    // Select All goes away when there is no text or when 0 to 5 already covers all five
    // characters. Read-only drops whatever would change the text, Undo included, while a masked
    // field drops only Cut and Copy, the two that would put its text on the clipboard.
    const Case cases[] = {
        {"empty field, nothing to paste", st(false, false, false, false, 0, 0, 0), ""},
        {"empty field, text to paste", st(false, false, false, true, 0, 0, 0), "Paste"},
        {"caret in text", st(false, false, false, false, 5, 2, 2), "SelectAll"},
        {"part selected", st(false, false, true, true, 5, 1, 3), "Undo Cut Copy Paste Delete SelectAll"},
        {"all selected", st(false, false, false, false, 5, 0, 5), "Cut Copy Delete"},
        {"read-only, part selected", st(true, false, true, true, 5, 1, 3), "Copy SelectAll"},
        {"write-only, part selected", st(false, true, true, true, 5, 1, 3), "Undo Paste Delete SelectAll"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<FieldMenuRow> rows = FieldMenuRows(c.state);
        EXPECT_EQ(menutest::EnabledEntries(rows), c.offers);
    }
    // The rows, their texts and the two separators (before Cut and before Select All).
    const std::vector<FieldMenuRow> rows = FieldMenuRows(FieldEditState{});
    const struct {
        const char *text;
        bool separatorBefore;
    } expected[] = {{"&Undo", false}, {"Cu&t", true},     {"&Copy", false},
                    {"&Paste", false}, {"&Delete", false}, {"Select &All", true}};
    // An assertion that ends the test, because the loop below indexes expected by the row number
    // and expected has just six elements.
    ASSERT_EQ(rows.size(), 6u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].text, expected[i].text);
        EXPECT_EQ(rows[i].separatorBefore, expected[i].separatorBefore) << rows[i].text;
    }
}

TEST(FieldMenuRules, UndoIsOneStepAndARunOfTypingIsOneStep) {
    // Record takes the state before an edit, whether the edit was typing, and the caret position
    // after it. Typing joins the running step when it starts where the last one ended: the first
    // edit ends at 2 and the second starts at 2, so both undo together.
    TFieldUndo undo;
    EXPECT_FALSE(undo.CanUndo());
    // "ab" typed at the end of "x": one step back to "x".
    undo.Record({"x", 1, 1}, true, 2);
    undo.Record({"xa", 2, 2}, true, 3);
    ASSERT_TRUE(undo.CanUndo());
    // Undo is given the current state and keeps it in exchange for the one it returns, which is
    // why handing the result straight back below restores "xab".
    TFieldUndo::State back = undo.Undo({"xab", 3, 3});
    EXPECT_EQ(back.text, "x");
    EXPECT_EQ(back.from, 1);
    // Undo again gives the edit back.
    back = undo.Undo(back);
    EXPECT_EQ(back.text, "xab");
    // Typing somewhere else starts a new step, and so does a paste after typing.
    undo.Record({"xab", 0, 0}, true, 1);
    // The previous typing ended at 1 and this one starts at 3, so the step is replaced and undo
    // stops at "yxab" rather than going back to "xab".
    undo.Record({"yxab", 3, 3}, true, 4);
    EXPECT_EQ(undo.Undo({"yxaqb", 4, 4}).text, "yxab");
    undo.Record({"abc", 3, 3}, true, 4);
    // The caret does continue at 4, but the flag says this is not typing, so the paste is a step
    // of its own and "abc" can no longer be reached.
    undo.Record({"abcd", 4, 4}, false, 6);
    EXPECT_EQ(undo.Undo({"abcdef", 6, 6}).text, "abcd");
    undo.Clear();
    EXPECT_FALSE(undo.CanUndo());
}

class FieldMenuOnScreen : public wxtest::WxControls {
protected:
    // Builds a form from the UFDL text and makes the control of the named item. The cast gives
    // null if that control is not a TWxField, so callers check the result before using it.
    TWxField *field(const std::string &ufdl, const char *name) {
        PWSObject *form = page_form(ufdl, "4.0.1");
        tessform::TPageObjects &page = page_of(form);
        return dynamic_cast<TWxField *>(make(page, name));
    }

    // As a fixture member it is installed before each test body runs and puts the previous view
    // back afterwards, so no menu waits for a real user.
    menutest::ScriptedFieldMenu script_;
};

TEST_F(FieldMenuOnScreen, TheWxMenuHasOneItemPerRowEnabledAsTheRowSays) {
    FieldEditState s;
    s.length = 5;
    s.from = 1;
    s.to = 3;
    s.clipboardHasText = false;
    const std::vector<FieldMenuRow> rows = FieldMenuRows(s);
    // Undo is off because canUndo keeps its default, Paste because the clipboard flag is false.
    // The selection 1 to 3 of 5 enables the rest.
    std::unique_ptr<wxMenu> menu = BuildFieldMenu(rows);
    // Six entries and two separators.
    ASSERT_EQ(menu->GetMenuItemCount(), 8u);
    const struct {
        int id;
        const char *label;
        bool enabled;
    } expected[] = {{wxID_UNDO, "&Undo", false},      {wxID_SEPARATOR, "", false}, {wxID_CUT, "Cu&t", true},
                    {wxID_COPY, "&Copy", true},       {wxID_PASTE, "&Paste", false}, {wxID_DELETE, "&Delete", true},
                    {wxID_SEPARATOR, "", false},      {wxID_SELECTALL, "Select &All", true}};
    for (size_t i = 0; i < 8; ++i) {
        const wxMenuItem *item = menu->FindItemByPosition(i);
        SCOPED_TRACE(i);
        // A separator takes a position of its own in the menu but stands for no row, so its id,
        // label and state are not compared.
        if (expected[i].id == wxID_SEPARATOR) {
            EXPECT_TRUE(item->IsSeparator());
            continue;
        }
        EXPECT_EQ(item->GetId(), expected[i].id);
        // GetItemLabel keeps the & of the mnemonic, which GetItemLabelText would strip, so the
        // comparison covers the shortcut letters too.
        EXPECT_EQ(pwgui::FromWx(item->GetItemLabel()), expected[i].label);
        EXPECT_EQ(item->IsEnabled(), expected[i].enabled);
    }
}

TEST_F(FieldMenuOnScreen, ATemplateFieldPastesIntoItsPlaceholdersAndCopiesWhatItShows) {
    TWxField *f = field("ph = new field { value = \"\"; format = [\"string\", template = \"(###) ###-####\"]; }", "ph");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->templ().installed());
    menutest::SetClipboard("5551234567");
    script_.answers = {FieldMenuEntry::Paste};
    f->ShowContextMenu();
    ASSERT_EQ(script_.shown.size(), 1u);
    // The view copied these rows before it answered, so they show the field before the paste.
    // Select All is offered although the value is empty, since the placeholders and literals
    // already count as text.
    EXPECT_EQ(menutest::EnabledEntries(script_.shown[0].rows), "Paste SelectAll");
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "(555) 123-4567");
    EXPECT_EQ(f->GetText(), "(555) 123-4567");
    EXPECT_TRUE(f->IsModified());
    // Select All, then Copy: the clipboard gets the text as shown, literals and all.
    script_.answers = {FieldMenuEntry::SelectAll, FieldMenuEntry::Copy};
    // Each call uses up one answer, so two answers need two calls. The selection made by the first
    // is what enables Copy in the second.
    f->ShowContextMenu();
    f->ShowContextMenu();
    EXPECT_EQ(menutest::ClipboardText(), "(555) 123-4567");
    // Undo takes the paste back.
    script_.answers = {FieldMenuEntry::Undo};
    // Neither Select All nor Copy changed the text, so the one step still holds the paste.
    f->ShowContextMenu();
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "(   )    -    ");
}

TEST_F(FieldMenuOnScreen, AMultiLineFieldKeepsThePastedLinesAOneLineFieldTheFirst) {
    const struct {
        const char *ufdl;
        const char *stored;
    } cases[] = {
        {"m = new field { value = \"\"; size = [\"20\", \"5\"]; }", "one\ntwo"},
        {"m = new field { value = \"\"; }", "one"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ufdl);
        TWxField *f = field(c.ufdl, "m");
        ASSERT_NE(f, nullptr);
        menutest::SetClipboard("one\r\ntwo");
        // Runs the entry directly, without asking script_. The stored text has a bare \n where the
        // clipboard had \r\n.
        ASSERT_TRUE(f->RunMenuEntry(FieldMenuEntry::Paste));
        EXPECT_EQ(f->GetText(), c.stored);
    }
}

TEST_F(FieldMenuOnScreen, CtrlZXCAndVDoWhatTheEntriesDo) {
    TWxField *f = field("f = new field { value = \"alpha beta\"; }", "f");
    ASSERT_NE(f, nullptr);
    f->SetSelection(0, 6);
    // The codes are the control characters of the letters, their places in the alphabet: X is 24,
    // V 22, Z 26 and C 3. The selection 0 to 6 includes the space after "alpha".
    char_event(f, 24, false, true);  // Ctrl+X
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "beta");
    EXPECT_EQ(menutest::ClipboardText(), "alpha ");
    f->SetSelection(4, 4);
    char_event(f, 22, false, true);  // Ctrl+V
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "betaalpha ");
    // Only the paste is undone; the cut before it was replaced as the single step, so "alpha beta"
    // does not come back.
    char_event(f, 26, false, true);  // Ctrl+Z
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "beta");
    f->SetSelection(0, 2);
    char_event(f, 3, false, true);  // Ctrl+C
    EXPECT_EQ(menutest::ClipboardText(), "be");
    EXPECT_TRUE(script_.shown.empty());
}

TEST_F(FieldMenuOnScreen, AnEditTheNativeControlMadeByItselfCanBeUndone) {
    TWxField *f = field("f = new field { value = \"teh cat\"; }", "f");
    ASSERT_NE(f, nullptr);
    // As the spell check's Change does: a replace inside the native control.
    f->Replace(0, 3, "the");
    ASSERT_EQ(pwgui::FromWx(f->GetValue()), "the cat");
    script_.answers = {FieldMenuEntry::Undo};
    f->ShowContextMenu();
    ASSERT_EQ(script_.shown.size(), 1u);
    EXPECT_NE(menutest::EnabledEntries(script_.shown[0].rows).find("Undo"), std::string::npos);
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "teh cat");
    // A value the form shows afresh leaves nothing to undo.
    f->ShowValue("new value");
    // The only answer was used up above, so this menu closes without a choice and serves just to
    // record its rows.
    f->ShowContextMenu();
    ASSERT_EQ(script_.shown.size(), 2u);
    EXPECT_EQ(menutest::EnabledEntries(script_.shown[1].rows).find("Undo"), std::string::npos);
}

}  // namespace
