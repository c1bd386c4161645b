// The tool bar as a user meets it: every tool shows at the frame's default width (none
// is folded into an overflow menu), and Help Mode shows an item's help in a note.
#include "screen_fixture.h"

namespace screentest {
namespace {

const char *const kHelpForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                              "     h1 = new help { value = \"Type your name here\"; }\n"
                              "     name = new field { size = [\"20\", \"1\"]; help = \"h1\"; "
                              "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n";

using ToolbarOnScreen = ScreenTest;

TEST_F(ToolbarOnScreen, EveryToolShowsAtTheDefaultWidthAndHelpModeShowsTheHelpNote) {
    Start({WriteForm("help.frm", kHelpForm)});
    Box field;
    ASSERT_TRUE(WaitUntil([&] { return !(field = Grab(Frame().box).find(0x00C800)).empty(); })) << Said();
    // Open, Save, Print, Mail, Preferences, Field Options, Help Mode and About (and the
    // two spelling tools where a word list is installed).
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 8; }))
        << tools.size() << " tools" << Picture("toolbar");
    // Help Mode is the tool before About.  The viewer enables its tools once the form
    // is up, and a click that comes before does nothing: a click that brings no note is
    // given again (the note, once it shows, says help mode is on).
    const Box help = tools[tools.size() - 2];
    auto helpNote = [&] {
        for (const TopWindow &w : Popups()) {
            const Shot s = Grab(w.box);
            if (s.count(s.box, dark) > 10) return true;
        }
        return false;
    };
    bool noted = false;
    for (int round = 0; round < 3 && !noted; ++round) {
        Click(help.cx(), help.cy());
        MoveTo(field.cx(), field.cy());
        MoveTo(field.cx() + 6, field.cy());
        noted = WaitUntil([&] {
            MoveTo(field.cx() + 3, field.cy() + 1);
            MoveTo(field.cx() + 9, field.cy());
            return helpNote();
        });
    }
    EXPECT_TRUE(noted) << Picture("help_mode");
}

}  // namespace
}  // namespace screentest
