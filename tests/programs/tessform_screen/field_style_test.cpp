// Field styles as the running viewer shows them: a multi-line field wraps its words only
// when asked to, shows its vertical bar for scrollvert "always", and stays multi-line when
// a computation changes its border.
#include "screen_fixture.h"

namespace screentest {
namespace {

class FieldStyleOnScreen : public ScreenTest {
protected:
    // Pixels of a scroll bar at the right of a field's colour: neither the page's white
    // nor the field's colour.
    int BarPixels(const Box &field) {
        const Box right{field.right(), field.y, 14, field.height};
        const Shot s = Grab(right);
        return s.count(right, [](uint32_t p) { return p != 0xFFFFFF && p != kBlue; });
    }
    // Text pixels (dark) in the lower half of a field.
    int InkBelowFirstLine(const Box &field) {
        const Box lower{field.x + 2, field.y + field.height / 2, field.width - 4, field.height / 2 - 2};
        const Shot s = Grab(lower);
        return s.count(lower, dark);
    }
};

TEST_F(FieldStyleOnScreen, AMultiLineFieldWrapsOnlyWhenAskedTo) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda";
    Start({WriteForm("wrap.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                 "     runs = new field { size = [\"15\", \"3\"]; value = \"" + text +
                                     "\"; bgcolor = [\"240\", \"240\", \"240\"]; }\n"
                                     "     wraps = new field { size = [\"15\", \"3\"]; scrollhoriz = \"wordwrap\"; "
                                     "value = \"" + text + "\"; bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n")});
    const Box runs = Find(kWhiteish, "wrap_runs"), wraps = Find(kGreen, "wrap_wraps");
    ASSERT_FALSE(runs.empty());
    ASSERT_FALSE(wraps.empty());
    EXPECT_TRUE(WaitUntil([&] { return InkBelowFirstLine(wraps) > 10; })) << Picture("wrap_on");
    EXPECT_EQ(InkBelowFirstLine(runs), 0) << Picture("wrap_off");
}

TEST_F(FieldStyleOnScreen, AComputedBorderChangeKeepsAScrollvertAlwaysFieldMultiLine) {
    // t's value makes m's border 3 and turns the indicator pink.
    Start({WriteForm("border.frm",
                     "version = \"4.0.1\";\npage1 = new page\n{\n"
                     "     t = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                     "     m = new field { size = [\"20\", \"1\"]; scrollvert = \"always\"; "
                     "borderwidth = (t.value == \"go\") ? \"3\" : \"1\"; value = \"one\"; "
                     "bgcolor = [\"0\", \"0\", \"200\"]; }\n"
                     "     ind = new box { size = [\"5\", \"1\"]; "
                     "bgcolor = [(t.value == \"go\") ? \"255\" : \"0\", \"0\", \"255\"]; }\n}\n")});
    const Box t = Find(kGreen, "border_t");
    const Box before = Find(kBlue, "border_m");
    ASSERT_FALSE(t.empty());
    ASSERT_FALSE(before.empty());
    // The vertical bar stands at the right of the field's own colour.
    EXPECT_GT(BarPixels(before), before.height * 3) << Picture("border_bar_before");
    Click(t.cx(), t.cy());
    Type("go");
    Key(XK_Tab);
    ASSERT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(kPink).empty(); })) << Picture("border_changed");
    Box after;
    ASSERT_TRUE(WaitUntil([&] { return !(after = Grab(Frame().box).find(kBlue)).empty(); }))
        << Picture("border_after") << Said();
    EXPECT_GT(BarPixels(after), after.height * 3) << Picture("border_bar_after");
}

}  // namespace
}  // namespace screentest
