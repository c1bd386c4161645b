// The tool bar as a user meets it: every tool shows at the frame's default width (none
// is folded into an overflow menu), and Help Mode shows an item's help in a note.
#include "screen_fixture.h"

namespace screentest {
namespace {

const char *const kHelpForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                              "     h1 = new help { value = \"Type your name here\"; }\n"
                              "     name = new field { size = [\"20\", \"1\"]; help = \"h1\"; "
                              "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n";

class ToolbarOnScreen : public ScreenTest {};

TEST_F(ToolbarOnScreen, EveryToolShowsAtTheDefaultWidthAndHelpModeShowsTheHelpNote) {
    Start({WriteForm("help.frm", kHelpForm)});
    Box field;
    ASSERT_TRUE(WaitUntil([&] { return !(field = Grab(Frame().box).find(0x00C800)).empty(); })) << Said();
    // Open, Save, Print, Mail, Preferences, Field Options, Help Mode and About (and the
    // two spelling tools where a word list is installed).
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 8; }))
        << tools.size() << " tools" << Picture("toolbar");
    // Help Mode is the tool before About, clicked once the viewer has enabled it (the
    // tools are enabled once the form is up).
    const Box help = tools[tools.size() - 2];
    ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(help); })) << Picture("help_enabled");
    auto helpNote = [&] {
        for (const TopWindow &w : Popups()) {
            const Shot s = Grab(w.box);
            if (s.count(s.box, dark) > 10) return true;
        }
        return false;
    };
    Click(help.cx(), help.cy());
    MoveTo(field.cx(), field.cy());
    MoveTo(field.cx() + 6, field.cy());
    EXPECT_TRUE(WaitUntil([&] {
        MoveTo(field.cx() + 3, field.cy() + 1);
        MoveTo(field.cx() + 9, field.cy());
        return helpNote();
    })) << Picture("help_mode");
}

}  // namespace
}  // namespace screentest
