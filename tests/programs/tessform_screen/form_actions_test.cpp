// What a form's own items do in the running viewer: a save button writes the form and
// the form stays open; the focused option follows the focus from item to item.
#include "screen_fixture.h"

namespace screentest {
namespace {

class FormActionsOnScreen : public ScreenTest {};

TEST_F(FormActionsOnScreen, ASaveButtonSavesTheFormAndKeepsItOpen) {
    Start({WriteForm("order.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                  "     name = new field { size = [\"20\", \"1\"]; value = \"kept-value\"; }\n"
                                  "     s = new button { type = \"save\"; value = \"Save\"; size = [\"12\", \"2\"]; "
                                  "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n")});
    const Box button = Find(kGreen, "save_button");
    ASSERT_FALSE(button.empty());
    Click(button.cx(), button.cy());
    std::vector<TopWindow> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("save_dialog") << Said();
    // The name goes into the save dialog, which opens in the form's folder.
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    // The name without its extension: the dialog keeps (or the viewer adds) ".frm".
    Type("saved");
    Key(XK_Return);
    const std::string saved = root_ + "/d/saved.frm";
    ASSERT_TRUE(WaitUntil([&] { return read_file(saved).find("kept-value") != std::string::npos; }))
        << WholeScreen("save_written") << Said();
    ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); }));
    // The form is still open: its save button answers again with its dialog.
    Click(button.cx(), button.cy());
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("save_again") << Said();
    EXPECT_FALSE(Frame().box.empty());
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    Key(XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return Dialogs().empty(); }));
    EXPECT_FALSE(Ended()) << Said();
}

TEST_F(FormActionsOnScreen, FocusedIsOnOnlyWhileTheItemHasTheFocus) {
    // The indicator is magenta while a.focused is "on", blue otherwise.
    Start({WriteForm("focus.frm",
                     "version = \"4.0.1\";\npage1 = new page\n{\n"
                     "     a = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                     "     b = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; }\n"
                     "     ind = new box { size = [\"5\", \"1\"]; "
                     "bgcolor = [(a.focused == \"on\") ? \"255\" : \"0\", \"0\", \"255\"]; }\n}\n")});
    const Box a = Find(kGreen, "focus_a"), b = Find(kBlue, "focus_b");
    Click(a.cx(), a.cy());
    EXPECT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(0xFF00FF).empty(); })) << Picture("focus_on");
    Click(b.cx(), b.cy());
    EXPECT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(0x0000FF).empty(); })) << Picture("focus_off");
    EXPECT_TRUE(Grab(Frame().box).find(0xFF00FF).empty());
}

}  // namespace
}  // namespace screentest
