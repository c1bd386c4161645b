// A field taller than the page pane's view: the pane follows the caret while the user
// types, so the line being typed stays in sight.
#include "screen_fixture.h"

namespace screentest {
namespace {

class CaretOnScreen : public ScreenTest {};

TEST_F(CaretOnScreen, ThePaneScrollsToTheCaretWhileTyping) {
    Start({WriteForm("tall.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                 "     top = new box { size = [\"10\", \"1\"]; bgcolor = [\"200\", \"0\", \"0\"]; }\n"
                                 "     f = new field { size = [\"30\", \"90\"]; scrollvert = \"never\"; "
                                 "bgcolor = [\"0\", \"0\", \"200\"]; }\n}\n")});
    Box field;
    ASSERT_TRUE(WaitUntil([&] {
        const Shot s = Grab(Frame().box);
        field = s.find(kBlue);
        return !field.empty() && !s.find(kDarkRed).empty();
    })) << Picture("caret_start") << Frame().box << Said();
    Click(field.cx(), field.y + 8);
    // Each line typed moves the caret down; once it passes the view's bottom the pane
    // scrolls and the box above the field goes out of sight.  A screen's height takes
    // some sixty lines, so several go between two readings of the screen: one line a reading
    // left the test short of its deadline on a loaded machine.
    int lines = 0;
    EXPECT_TRUE(WaitUntil([&] {
        for (int i = 0; i < 8 && lines < 200; ++i, ++lines) {
            Type("x");
            Key(XK_Return);
        }
        return Grab(Frame().box).find(kDarkRed).empty();
    })) << lines << " lines typed" << Picture("caret_typed") << Said();
}

}  // namespace
}  // namespace screentest
