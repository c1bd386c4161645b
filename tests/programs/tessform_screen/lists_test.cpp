// Lists and drop-downs as a user meets them: rows past the box are reached with the
// mouse wheel and with the scroll bar, a long drop-down stays on the screen and
// scrolls, and the keys move over inactive rows to the rows below them.
#include "screen_fixture.h"

namespace screentest {
namespace {

// Twenty (or rows) select cells of group g (cell 2 inactive) and the items given; the
// indicator turns red while the list l has cell c15 chosen.
std::string ListForm(const std::string &items, int rows = 20) {
    std::string form = "version = \"4.0.1\";\npage1 = new page\n{\n";
    for (int i = 0; i < rows; ++i) {
        form += "     c" + std::to_string(i) + " = new cell { group = \"g\"; type = \"select\"; value = \"Row " +
                std::to_string(i) + "\";";
        if (i == 2) form += " active = \"off\";";
        form += " }\n";
    }
    return form + items + "}\n";
}
const char *const kIndicator = "     ind = new box { size = [\"5\", \"1\"]; "
                               "bgcolor = [(l.value == \"c15\") ? \"255\" : \"0\", \"0\", \"0\"]; }\n";

class ListsOnScreen : public ScreenTest {};

TEST_F(ListsOnScreen, AListScrollsWithTheWheelAndWithItsBar) {
    Start({WriteForm("list.frm", ListForm("     l = new list { group = \"g\"; size = [\"20\", \"5\"]; "
                                          "bgcolor = [\"0\", \"200\", \"0\"]; }\n"))});
    const Box list = Find(kGreen, "list");
    ASSERT_FALSE(list.empty());
    const Shot first = Grab(list);
    // Wheel down: other rows come into the box; wheel up: the first rows again.
    for (int i = 0; i < 3; ++i) Click(list.x + 10, list.cy(), 5);
    EXPECT_TRUE(WaitUntil([&] { return Grab(list).px != first.px; })) << Picture("list_wheel_down");
    for (int i = 0; i < 6; ++i) Click(list.x + 10, list.cy(), 4);
    EXPECT_TRUE(WaitUntil([&] { return Grab(list).px == first.px; })) << Picture("list_wheel_up");
    // The bar at the right: a click in its lower part pages down.
    Click(list.right() - 4, list.bottom() - 24);
    EXPECT_TRUE(WaitUntil([&] { return Grab(list).px != first.px; })) << Picture("list_bar");
}

TEST_F(ListsOnScreen, DownMovesOverAnInactiveRowToTheRowsBelow) {
    Start({WriteForm("keys.frm", ListForm("     l = new list { group = \"g\"; size = [\"20\", \"5\"]; "
                                          "bgcolor = [\"0\", \"200\", \"0\"]; }\n" + std::string(kIndicator)))});
    const Box list = Find(kGreen, "keys_list");
    ASSERT_FALSE(list.empty());
    Click(list.x + 10, list.y + 4);  // row 0
    // Row 2 is inactive: the keys pass it and reach row 15 further down.
    int presses = 0;
    EXPECT_TRUE(WaitUntil([&] {
        if (presses < 15) {
            Key(XK_Down);
            ++presses;
        }
        return !Grab(Frame().box).find(kRed).empty();
    })) << presses << " presses" << Picture("keys_down");
}

TEST_F(ListsOnScreen, ALongDropDownStaysOnTheScreenAndScrolls) {
    std::string items = "     p = new popup { group = \"g\"; label = \"Pick\"; bgcolor = [\"0\", \"200\", \"0\"]; "
                        "itemlocation = [[\"absolute\", \"20\", \"20\"]]; }\n";
    Start({WriteForm("popup.frm", ListForm(items))});
    // The popup has the focus (its face then shows the highlight): it is found by the
    // red arrow of its face.
    const Box popup = Find(kRed, "popup");
    ASSERT_FALSE(popup.empty());
    Click(popup.cx(), popup.cy());
    std::vector<TopWindow> popups;
    ASSERT_TRUE(WaitUntil([&] { return !(popups = Popups()).empty(); })) << Picture("popup_open") << Said();
    const Box drop = popups.front().box;
    const int sw = DisplayWidth(display_, DefaultScreen(display_));
    const int sh = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_GE(drop.x, 0);
    EXPECT_GE(drop.y, 0);
    EXPECT_LE(drop.right(), sw);
    EXPECT_LE(drop.bottom(), sh);
    // The wheel over the open list shows other rows.
    const Shot before = Grab(drop);
    for (int i = 0; i < 4; ++i) Click(drop.x + 10, drop.cy(), 5);
    if (drop.height < 20 * 12) {
        EXPECT_TRUE(WaitUntil([&] { return Grab(drop).px != before.px; })) << "the open list did not scroll";
    }
    Key(XK_Escape);
}

TEST_F(ListsOnScreen, ADropDownLongerThanTheScreenStaysOnItAndScrollsWithTheWheelAndItsBar) {
    // A hundred rows do not fit a screen of 1024 pixels.
    Start({WriteForm("long.frm", ListForm("     p = new popup { group = \"g\"; label = \"Pick\"; "
                                          "bgcolor = [\"0\", \"200\", \"0\"]; "
                                          "itemlocation = [[\"absolute\", \"20\", \"20\"]]; }\n",
                                          100))});
    const Box popup = Find(kRed, "long_popup");
    ASSERT_FALSE(popup.empty());
    Click(popup.cx(), popup.cy());
    std::vector<TopWindow> popups;
    ASSERT_TRUE(WaitUntil([&] { return !(popups = Popups()).empty(); })) << Picture("long_open") << Said();
    const Box drop = popups.front().box;
    const int sw = DisplayWidth(display_, DefaultScreen(display_));
    const int sh = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_GE(drop.x, 0) << drop;
    EXPECT_GE(drop.y, 0) << drop;
    EXPECT_LE(drop.right(), sw) << drop;
    EXPECT_LE(drop.bottom(), sh) << drop;
    // The rows are drawn (the list is not left blank below the screen's edge).
    ASSERT_TRUE(WaitDrawn(popups.front().id)) << WholeScreen("long_drawn");
    // The rows, left of the bar (whose own look follows the pointer).
    const Box rows{drop.x, drop.y, drop.width - 24, drop.height};
    // Rows are painted from the top to the bottom of the list before it is compared.
    const Box top{rows.x, rows.y, rows.width, 20}, bottom{rows.x, rows.bottom() - 20, rows.width, 20};
    ASSERT_TRUE(WaitUntil([&] {
        const Shot s = Grab(rows);
        return s.count(top, dark) > 5 && s.count(bottom, dark) > 5;
    })) << WholeScreen("long_rows");
    const Shot first = Grab(rows);
    // The wheel shows other rows, and back up the first ones again.
    for (int i = 0; i < 4; ++i) Click(drop.x + 10, drop.cy(), 5);
    EXPECT_TRUE(WaitUntil([&] { return Grab(rows).px != first.px; })) << WholeScreen("long_wheel_down");
    for (int i = 0; i < 12; ++i) Click(drop.x + 10, drop.cy(), 4);
    EXPECT_TRUE(WaitUntil([&] { return Grab(rows).px == first.px; })) << WholeScreen("long_wheel_up");
    // The bar at the right: a click in its lower part pages down.
    Click(drop.right() - 4, drop.bottom() - 24);
    EXPECT_TRUE(WaitUntil([&] { return Grab(rows).px != first.px; })) << WholeScreen("long_bar");
    // The list is still open after scrolling with its bar.
    EXPECT_FALSE(Popups().empty());
    Key(XK_Escape);
}

}  // namespace
}  // namespace screentest
