// The first paint as a user meets it: the first reading of the screen that shows the
// sample order form's page already shows the whole frame as it stays (every tool of
// the tool bar, the page at its place), the first field has the keyboard, and the
// pointer over the frame is the arrow once the page is up.
#include "screen_fixture.h"

namespace screentest {
namespace {

// The order form's page colour (255, 255, 240), and as many of its pixels as make the
// page shown (the benchmark of the first paint reads the screen the same way).
constexpr uint32_t kOrderPage = 0xFFFFF0;
constexpr int kOrderPageShown = 20000;
// The tools at the frame's default width (Open, Save, Print, Mail, Preferences, Field
// Options, Help Mode, About; two more where a word list is installed).
constexpr size_t kDefaultWidthTools = 8;

class FirstPaint : public ScreenTest {
protected:
    // A square of the page's colour alone, the one nearest the page's lower right corner.
    static Box BareSpot(const Shot &s, const Box &page) {
        constexpr int kSide = 7;
        for (int y = page.bottom() - kSide; y >= page.y; --y)
            for (int x = page.right() - kSide; x >= page.x; --x) {
                const Box square{x, y, kSide, kSide};
                if (s.count(square, [](uint32_t p) { return p == kOrderPage; }) == kSide * kSide) return square;
            }
        return Box{};
    }
};

TEST_F(FirstPaint, TheFirstReadingThatShowsThePageShowsTheWholeFrameAsItStays) {
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display_, &eventBase, &errorBase)) GTEST_SKIP() << "no XFIXES on this server";
    // The pointer waits where the page will be: over the bare screen it is the screen's
    // own, the picture the arrow of the program's windows inherits.
    MoveTo(300, 300);
    const CursorPicture screenPointer = Pointer();
    Launch({"--", std::string(PWS_TEST_DATA) + "/forms/order.frm"});
    if (HasFatalFailure()) return;
    Box frame;
    Shot first;
    auto isPage = [](uint32_t p) { return p == kOrderPage; };
    ASSERT_TRUE(WaitUntil([&] {
        frame = Frame().box;
        if (frame.empty()) return false;
        first = Grab(frame);
        return first.count(first.box, isPage) >= kOrderPageShown;
    })) << Said() << WholeScreen("first_paint");
    const std::vector<Box> firstTools = ToolsIn(first, frame);
    EXPECT_GE(firstTools.size(), kDefaultWidthTools) << Picture("first_paint_tools");

    // Typed letters reach the first field: the program has the keyboard and has run its
    // loop well past the start.
    // The keyboard goes where the pointer is on a screen without a window manager: the
    // pointer rests on a bare spot of the page, off its items.
    const Box page = first.find(kOrderPage);
    const Box spot = BareSpot(first, page);
    ASSERT_FALSE(spot.empty()) << Picture("no_bare_spot");
    MoveTo(spot.cx(), spot.cy());
    Type("www");
    Shot settled;
    ASSERT_TRUE(WaitUntil([&] {
        settled = Grab(Frame().box);
        return settled.count(page, dark) > first.count(page, dark) + 20;
    })) << Picture("typed") << Said();

    // Nothing moved or changed size once the page showed: the frame, the tools, and the
    // page's own pixels (typing changes only the inside of the field).
    EXPECT_EQ(Frame().box.x, frame.x);
    EXPECT_EQ(Frame().box.y, frame.y);
    EXPECT_EQ(Frame().box.width, frame.width);
    EXPECT_EQ(Frame().box.height, frame.height);
    const std::vector<Box> settledTools = ToolsIn(settled, frame);
    ASSERT_EQ(settledTools.size(), firstTools.size()) << Picture("settled_tools");
    for (size_t i = 0; i < firstTools.size(); ++i) {
        EXPECT_EQ(settledTools[i].x, firstTools[i].x) << "tool " << i;
        EXPECT_EQ(settledTools[i].width, firstTools[i].width) << "tool " << i;
    }
    const Box settledPage = settled.find(kOrderPage);
    EXPECT_EQ(settledPage.x, page.x);
    EXPECT_EQ(settledPage.y, page.y);
    EXPECT_EQ(settledPage.width, page.width);
    EXPECT_EQ(settledPage.height, page.height);
    EXPECT_EQ(settled.count(settled.box, isPage), first.count(first.box, isPage)) << Picture("settled");

    // Over the page the pointer is the arrow again, not the wait pointer.
    EXPECT_TRUE(WaitUntil([&] { return Pointer() == screenPointer; })) << "the pointer over the page is not the arrow";
}

// The frame is mapped where and as large as it stays: what the form needs is reckoned
// with the decorations the frame really gets (none on a screen without a window
// manager), not with a guess corrected once the frame is on the screen, which moved and
// resized it before its page showed.
class FramePlacedOnce : public ScreenTest, public ::testing::WithParamInterface<const char *> {
protected:
    // Where the window was when it was first mapped (its last place before that), and
    // how many times it was moved or sized after.
    void AtMap(Window id, Box *mapped, int *movedAfter) {
        bool isMapped = false;
        *movedAfter = 0;
        for (const XEvent &e : structure_) {
            if (e.type == CreateNotify && e.xcreatewindow.window == id)
                *mapped = Box{e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width, e.xcreatewindow.height};
            if (e.type == MapNotify && e.xmap.window == id) isMapped = true;
            if (e.type != ConfigureNotify || e.xconfigure.window != id) continue;
            if (isMapped) ++*movedAfter;
            else *mapped = Box{e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height};
        }
    }
};

TEST_P(FramePlacedOnce, TheFrameIsMappedAtThePlaceAndSizeItKeeps) {
    // Started on the form, until its page is drawn.
    Start({"--", std::string(PWS_TEST_DATA) + "/forms/" + GetParam()});
    if (HasFatalFailure()) return;
    const TopWindow frame = Frame();
    Box mapped;
    int movedAfter = -1;
    AtMap(frame.id, &mapped, &movedAfter);
    EXPECT_EQ(movedAfter, 0) << "mapped at " << mapped << ", now at " << frame.box;
    EXPECT_EQ(mapped.x, frame.box.x);
    EXPECT_EQ(mapped.y, frame.box.y);
    EXPECT_EQ(mapped.width, frame.box.width);
    EXPECT_EQ(mapped.height, frame.box.height);
    // Without a window manager the frame has no decorations and is centred in the
    // whole screen's height.
    const int screenHeight = DisplayHeight(display_, DefaultScreen(display_));
    EXPECT_EQ(frame.box.y, (screenHeight - frame.box.height) / 2);
}

INSTANTIATE_TEST_SUITE_P(SampleForms, FramePlacedOnce, ::testing::Values("order.frm", "invoice.xfdl", "old_claim.frm"));

}  // namespace
}  // namespace screentest
