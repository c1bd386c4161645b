// The frame takes the size the page needs: the page pane shows the whole page, drawn at
// its place, with no scroll bar, measured from the real bars and decorations.
#include "screen_fixture.h"

namespace screentest {
namespace {

constexpr uint32_t kPage = kYellow, kBox = kBlue, kLast = kDarkRed;

class FrameOnScreen : public ScreenTest {
protected:
    // The page pane (the page's background colour) and the boxes in it.
    void Measure(Box *page, Box *box, Box *last) {
        ASSERT_TRUE(WaitUntil([&] {
            const Shot s = Grab(Frame().box);
            *page = s.find(kPage);
            *box = s.find(kBox);
            *last = s.find(kLast);
            return !page->empty() && !box->empty() && !last->empty();
        })) << Picture("frame") << Said();
    }
    // No scroll bar: the page's colour reaches the pane's right and bottom edges all
    // along (a bar there would be the toolkit's colour, not the page's).
    void ExpectNoScrollBar(const Box &page) {
        const Shot s = Grab(page);
        const Box right{page.right() - 3, page.y, 3, page.height};
        const Box bottom{page.x, page.bottom() - 3, page.width, 3};
        EXPECT_EQ(s.count(right, [](uint32_t p) { return p != kPage; }), 0) << Picture("frame_right");
        EXPECT_EQ(s.count(bottom, [&](uint32_t p) { return p != kPage; }), 0) << Picture("frame_bottom");
    }
};

TEST_F(FrameOnScreen, APageFortyUnitsHighIsDrawnAtItsPlaceWithoutAScrollBar) {
    Start({WriteForm("short.frm", "version = \"4.0.1\";\nbgcolor = [\"255\", \"255\", \"0\"];\n"
                                  "page1 = new page\n{\n"
                                  "     b = new box { itemlocation = [[\"absolute\", \"20\", \"10\"], "
                                  "[\"extent\", \"120\", \"20\"]]; bgcolor = [\"0\", \"0\", \"200\"]; }\n"
                                  "     c = new box { itemlocation = [[\"absolute\", \"160\", \"30\"], "
                                  "[\"extent\", \"40\", \"10\"]]; bgcolor = [\"200\", \"0\", \"0\"]; }\n"
                                  "}\n")});
    Box page, box, last;
    Measure(&page, &box, &last);
    // The boxes stand where the page puts them (their colour inside a one-pixel
    // outline), 140 and 20 units apart across and down.
    EXPECT_EQ(box.height, 20 + 1 - 2);
    EXPECT_EQ(last.x - box.x, 140);
    EXPECT_EQ(last.y - box.y, 20);
    // The page starts at the pane's top, after the page's gap: nothing is scrolled
    // away or pushed down.
    EXPECT_EQ(box.y - 1 - page.y, 10 + 5) << Picture("frame_place");
    EXPECT_EQ(box.x - 1 - page.x, 20 + 4);
    // The pane holds the whole page and its bottom gap, and not half a pane more.
    EXPECT_GE(page.bottom() - last.bottom(), 4);
    EXPECT_LE(page.bottom() - last.bottom(), 10) << Picture("frame_height");
    ExpectNoScrollBar(page);
}

TEST_F(FrameOnScreen, ATallerPageOpensWholeWithItsLastRowUncovered) {
    std::string form = "version = \"4.0.1\";\nbgcolor = [\"255\", \"255\", \"0\"];\npage1 = new page\n{\n"
                       "     b = new box { itemlocation = [[\"absolute\", \"10\", \"10\"], [\"extent\", \"300\", "
                       "\"20\"]]; bgcolor = [\"0\", \"0\", \"200\"]; }\n";
    for (int i = 0; i < 12; ++i)
        form += "     f" + std::to_string(i) + " = new field { size = [\"30\", \"1\"]; }\n";
    form += "     c = new box { size = [\"10\", \"1\"]; bgcolor = [\"200\", \"0\", \"0\"]; }\n}\n";
    Start({WriteForm("tall.frm", form)});
    Box page, box, last;
    Measure(&page, &box, &last);
    EXPECT_EQ(box.y - 1 - page.y, 10 + 5) << Picture("tall_place");
    EXPECT_GE(page.bottom() - last.bottom(), 4) << Picture("tall_bottom");
    EXPECT_LE(page.bottom() - last.bottom(), 10);
    ExpectNoScrollBar(page);
}

}  // namespace
}  // namespace screentest
