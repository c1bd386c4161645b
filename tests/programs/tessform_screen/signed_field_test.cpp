// A signed field as a user meets it: nothing typed into it and nothing the spelling check
// would change in it is written, and the field never shows what the form does not hold.
// The change is refused (with a beep), the field shows its signed text again, the check
// goes on, and a form nothing was written to closes without asking about changes.
// Signed for real by the stage's form library and signature engine.
#include "screen_fixture.h"
#include "signed_form.h"

namespace screentest {
namespace {

// A signed field (green, "Zoë Smith": one word the spelling check asks about) above a
// field the signature leaves out (blue).
const char *const kSignedFieldForm =
    "<?xml version=\"1.0\"?>\n<XFDL version=\"4.1.0\">"
    "<page sid=\"P1\"><global sid=\"global\"><label>Signed</label></global>"
    "<field sid=\"name\"><value>Zo\xC3\xAB Smith</value><size content=\"array\"><ae>30</ae><ae>1</ae></size>"
    "<bgcolor content=\"array\"><ae>0</ae><ae>200</ae><ae>0</ae></bgcolor></field>"
    "<field sid=\"other\"><value></value><size content=\"array\"><ae>30</ae><ae>1</ae></size>"
    "<bgcolor content=\"array\"><ae>0</ae><ae>0</ae><ae>200</ae></bgcolor></field>"
    "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
    "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat>"
    "<signitemrefs content=\"array\"><ae>keep</ae><ae>name</ae><ae>signit</ae></signitemrefs></button>"
    "</page></XFDL>\n";

// The toolkit's colour of a selected row or text.
constexpr uint32_t kSelection = 0x3584E4;

class SignedFieldOnScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        InstallSignerPki(root_ + "/config/pagewise/certs");
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        std::string text;
        {
            tmtest::FormLibrary library;
            ASSERT_TRUE(library.start());
            text = SignedByAnn(kSignedFieldForm, "P1.signit");
        }
        ASSERT_FALSE(text.empty());
        unsetenv("XDG_CONFIG_HOME");
        Start({WriteForm("signed.xfd", text)});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(WaitUntil([&] {
            const Shot s = Grab(Frame().box);
            name_ = s.find(kGreen);
            other_ = s.find(kBlue);
            return !name_.empty() && !other_.empty();
        })) << Picture("signed_fields") << Said();
        // The signed field as the form holds it, without the focus (no caret in it).
        ClickInto(other_, "signed_other");
        stored_ = Grab(Inside(name_));
    }
    // Whether the signed field shows what it showed at the start, the focus elsewhere
    // (inside its edge, which the toolkit draws by the window's state).
    bool ShowsStoredText() { return Grab(Inside(name_)).px == stored_.px; }
    static Box Inside(const Box &b) { return Box{b.x + 3, b.y + 3, b.width - 6, b.height - 6}; }
    // The note shown with blue text (a signed item's), or none.
    TopWindow SignedNote() {
        for (const TopWindow &w : Popups()) {
            const Shot s = Grab(w.box);
            if (s.count(s.box, [](uint32_t p) { return (p & 0xFF) > 150 && ((p >> 16) & 0xFF) < 100; }) > 3) return w;
        }
        return TopWindow{};
    }

    Box name_, other_;
    Shot stored_;
};

TEST_F(SignedFieldOnScreen, AChangeOfTheSpellingCheckIsRefusedAndTheCheckGoesOn) {
    // Open, Save, Print, Mail, Preferences, the two spelling tools, ...: Check All
    // Spelling is the seventh.
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 10; })) << tools.size() << " tools" << Said();
    const Box spellAll = tools[6];
    ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(spellAll); })) << Picture("signed_spell_enabled");
    Click(spellAll.cx(), spellAll.cy());
    const TopWindow dialog = AwaitDialogWith("Check Spelling", "signed_spell");
    ASSERT_NE(dialog.id, 0u);
    // Change to the first suggestion ("Zoe", selected in the list): refused; the check
    // goes on and ends, saying so.  Change is the first button right of the list, level
    // with its selected first row.
    Box row;
    ASSERT_TRUE(WaitUntil([&] {
        for (const Shot::Region &r : Grab(dialog.box).regions(kSelection))
            if (r.box.width > row.width) row = r.box;
        return row.width > 100;
    })) << WholeScreen("signed_spell_list");
    Click(row.right() + 40, row.cy());
    const TopWindow done = AwaitDialogWith("finished checking all text", "signed_spell_done");
    ASSERT_NE(done.id, 0u);
    ASSERT_TRUE(PointAt(done));
    Key(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); })) << Said();
    ClickInto(other_, "signed_other_again");
    EXPECT_TRUE(ShowsStoredText()) << Picture("signed_after_check");
    // Nothing was written: the quit signal ends the viewer without a question.
    ExpectQuitWithoutAQuestion("signed_quit");
}

TEST_F(SignedFieldOnScreen, TextTypedIntoItIsRefusedAndTheFormClosesWithoutAQuestion) {
    // With the focus the signed field shows its note (blue text) beside it: at its left
    // edge, just below it.
    Click(name_.cx(), name_.cy());
    TopWindow note;
    EXPECT_TRUE(WaitUntil([&] { return (note = SignedNote()).id != 0; })) << WholeScreen("signed_note") << Said();
    EXPECT_LE(note.box.x, name_.x);
    EXPECT_GE(note.box.x, name_.x - 20);
    EXPECT_GE(note.box.y, name_.bottom());
    EXPECT_LE(note.box.y, name_.bottom() + 20);
    Key(XK_End);
    Type(" x");
    EXPECT_FALSE(ShowsStoredText());
    // Tab puts the signed text back; the note goes with the focus.
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return SignedNote().id == 0; })) << WholeScreen("signed_note_left");
    ClickInto(other_, "signed_typed_other");
    EXPECT_TRUE(WaitUntil([&] { return ShowsStoredText(); })) << Picture("signed_typed");
    // Closed by the frame's close box: nothing to ask about.
    pwstest::CloseWindow(display_, Frame().id);
    EXPECT_TRUE(WaitUntil([&] { return Ended() || !Dialogs().empty(); })) << Said();
    EXPECT_TRUE(Ended()) << (Dialogs().empty() ? std::string() : Title(Dialogs().front().id))
                         << WholeScreen("signed_typed_close") << Said();
}

}  // namespace
}  // namespace screentest
