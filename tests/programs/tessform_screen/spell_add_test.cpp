// The spell check's Add as a user meets it where the user's word list cannot be
// written: the viewer says so in a box, the word is still accepted for the rest of the
// session (its second place in the field is not asked about), and nothing is written.
#include <sys/stat.h>
#include <unistd.h>

#include "screen_fixture.h"
#include "../../support/pws_x_windows.h"

namespace screentest {
namespace {

const char *const kTwiceUnknownForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                               "     name = new field { size = [\"30\", \"1\"]; value = \"glimbrous glimbrous\"; "
                               "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n";

class SpellAddOnScreen : public ScreenTest {};

TEST_F(SpellAddOnScreen, AWordListThatCannotBeWrittenIsToldAndTheWordStaysAcceptedForTheSession) {
    // The user's word list folder cannot be made: its parent is read-only.  Root, whom
    // modes do not stop, finds the folder there already and another user's.
    const std::string parent = root_ + "/data/pagewise", lexicon = parent + "/ssce";
    ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(lexicon.c_str(), 0700), 0);
        ASSERT_EQ(chown(lexicon.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(parent.c_str(), 0500), 0);

    Start({WriteForm("spell.frm", kTwiceUnknownForm)});
    Box field;
    ASSERT_TRUE(WaitUntil([&] { return !(field = Grab(Frame().box).find(kGreen)).empty(); })) << Said();
    // Open, Save, Print, Mail, Preferences, the two spelling tools, Field Options, Help
    // Mode and About: Check Spelling is the sixth.
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 10; }))
        << tools.size() << " tools" << Picture("spell_toolbar");
    const Box spell = tools[5];
    // The field becomes the current item, then the tool is clicked once the viewer has
    // enabled it (the tools are enabled once the form is up).
    ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(spell); })) << Picture("spell_enabled");
    Click(field.cx(), field.cy());
    Click(spell.cx(), spell.cy());
    const TopWindow dialog = AwaitDialogWith("Check Spelling", "spell_dialog");
    ASSERT_NE(dialog.id, 0u);
    ASSERT_TRUE(PointAt(dialog));
    AltKey(XK_a);

    const TopWindow box = AwaitDialogWith("could not be added to your word list", "spell_add");
    ASSERT_NE(box.id, 0u);
    const std::string told = pwstest::TextProperty(display_, box.id, "PAGEWISE_MESSAGE");
    EXPECT_EQ(told.rfind("The word \"glimbrous\" could not be added to your word list (" + lexicon, 0), 0u) << told;
    EXPECT_NE(told.find("It is accepted until the viewer closes."), std::string::npos) << told;
    ASSERT_TRUE(PointAt(box));
    Key(XK_Return);

    // The second "glimbrous" is not asked about: the check ends and says so.
    const TopWindow done = AwaitDialogWith("finished checking the whole text field", "spell_done");
    ASSERT_NE(done.id, 0u);
    EXPECT_EQ(DialogWith("Check Spelling").id, 0u);
    struct stat st;
    EXPECT_NE(lstat((lexicon + "/user.dic").c_str(), &st), 0);
    ASSERT_TRUE(PointAt(done));
    Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return !DialogWith("finished checking").id; }));
    ASSERT_EQ(chmod(parent.c_str(), 0700), 0);
}

}  // namespace
}  // namespace screentest
