// An error form comes to the front, as a user meets it: with another window over the
// viewer's frame, a page of a form that says it is an error form comes up and the frame
// is then the topmost window on the screen, above the one that covered it.
#include "screen_fixture.h"

namespace screentest {
namespace {

class ErrorFormOnScreen : public ScreenTest {
protected:
    void TearDown() override {
        if (cover_ && display_) XDestroyWindow(display_, cover_);
        cover_ = 0;
        ScreenTest::TearDown();
    }
    // Where a window stands in the stack of top-level windows (higher is nearer the top).
    int Height(Window id) {
        const std::vector<Window> stack = Stack();
        for (size_t i = 0; i < stack.size(); ++i)
            if (stack[i] == id) return int(i);
        return -1;
    }
    Window cover_ = 0;
};

TEST_F(ErrorFormOnScreen, AnErrorFormIsBroughtAboveTheWindowThatCoversTheFrame) {
    // The first page's button (green) switches to the second page (magenta): a new
    // view of the error form in the same frame.
    Start({WriteForm("error.frm", "version = \"4.0.1\";\npws_formtype = \"error\";\n"
                                  "page1 = new page\n{\n"
                                  "     next = new button { value = \"Next\"; type = \"pagedone\"; url = [\"#page2\"]; "
                                  "size = [\"12\", \"2\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                                  "     room = new box { size = [\"40\", \"8\"]; }\n}\n"
                                  "page2 = new page\n{\n"
                                  "     shown = new box { size = [\"40\", \"8\"]; bgcolor = [\"255\", \"0\", \"255\"]; }\n"
                                  "}\n")});
    const Box next = Find(kGreen, "error_next");
    ASSERT_FALSE(next.empty());
    const TopWindow frame = Frame();
    // Another window covers the frame's lower right part, above it in the stack.
    const int screen = DefaultScreen(display_);
    cover_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), frame.box.cx(), next.bottom() + 4,
                                 unsigned(frame.box.width), unsigned(frame.box.height), 0, BlackPixel(display_, screen),
                                 WhitePixel(display_, screen));
    XMapRaised(display_, cover_);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, cover_, &a) && a.map_state == IsViewable &&
               Height(cover_) > Height(frame.id);
    }));
    // The page switch: the error form's next view comes up and is brought to the front.
    Click(next.cx(), next.cy());
    EXPECT_TRUE(WaitUntil([&] { return Height(frame.id) > Height(cover_); }))
        << Height(frame.id) << " is not above " << Height(cover_) << WholeScreen("error_raised") << Said();
    EXPECT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(kPink).empty(); })) << WholeScreen("error_page2");
}

}  // namespace
}  // namespace screentest
