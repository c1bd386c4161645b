// Opening forms from the running viewer: the Open dialog starts in the folder of the
// form on screen and lists the forms in any case of their name (an .XFDL form among
// them); the frame carries an icon.
#include "screen_fixture.h"

namespace screentest {
namespace {

class OpenOnScreen : public ScreenTest {
protected:
    // The first tool of the bar (Open): the first run of columns that differ from the
    // bar's background.
    Box FirstTool() {
        const Box frame = Frame().box;
        const Box strip{frame.x, frame.y + 8, frame.width, 20};
        const Shot s = Grab(strip);
        const uint32_t background = s.at(strip.right() - 1, strip.y);
        int start = -1;
        for (int x = strip.x; x < strip.right(); ++x) {
            bool ink = false;
            for (int y = strip.y; y < strip.bottom() && !ink; ++y) ink = s.at(x, y) != background;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0 && x - start >= 12) return Box{start, strip.y, x - start, strip.height};
            if (!ink) start = -1;
        }
        return Box{};
    }
};

TEST_F(OpenOnScreen, OpenListsAnUpperCaseXfdlFormInTheFolderOfTheFormOnScreen) {
    // The XFDL form sorts first in the folder; the .txt file is no form.
    WriteForm("aother.XFDL", "<XFDL version=\"4.1.0\"><page sid=\"P\"><box sid=\"B\">"
                             "<bgcolor content=\"array\"><ae>255</ae><ae>0</ae><ae>0</ae></bgcolor>"
                             "<size content=\"array\"><ae>20</ae><ae>3</ae></size></box></page></XFDL>");
    WriteForm("anote.txt", "not a form\n");
    Start({WriteForm("zmain.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                  "     f = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n")});
    ASSERT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(0x00C800).empty(); })) << Said();
    Box open;
    ASSERT_TRUE(WaitUntil([&] { return !(open = FirstTool()).empty(); })) << Picture("open_tool");
    Click(open.cx(), open.cy());
    std::vector<TopWindow> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("open_dialog") << Said();
    // The first form listed is chosen with the keys: the XFDL form opens.
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    Key(XK_Down);
    Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(0xFF0000).empty(); }))
        << Picture("open_chosen") << Said();
}

TEST_F(OpenOnScreen, TheFrameCarriesAnIcon) {
    Start({WriteForm("icon.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                 "     f = new field { size = [\"20\", \"1\"]; }\n}\n")});
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display_, Frame().id, icon, 0, 4, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data),
              Success);
    EXPECT_GE(items, 2u);  // width, height, then the pixels
    if (data) XFree(data);
}

}  // namespace
}  // namespace screentest
