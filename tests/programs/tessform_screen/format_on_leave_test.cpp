// A field's format as a user meets it in the running viewer: what is typed into an
// amount field is shown formatted once the field is left, among fields whose values
// their formats left as they were when the form was read.
#include "screen_fixture.h"

namespace screentest {
namespace {

class FormatOnScreen : public ScreenTest {
protected:
    // The dark ink (text, caret) inside box.
    int Ink(const Box &box) {
        const Shot s = Grab(box);
        return s.count(s.box, dark);
    }
};

TEST_F(FormatOnScreen, AnAmountTypedIsShownFormattedOnceTheFieldIsLeft) {
    Start({WriteForm("amounts.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                    "     name = new field { value = \"Ann\"; format = [\"string\", \"optional\"]; "
                                    "size = [\"20\", \"1\"]; }\n"
                                    "     amount = new field { value = \"1.00\"; format = [\"dollar\", \"optional\"]; "
                                    "size = [\"20\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; }\n"
                                    "     count = new field { value = \"3\"; format = [\"integer\"]; "
                                    "size = [\"20\", \"1\"]; }\n}\n")});
    Box amount;
    ASSERT_TRUE(WaitUntil([&] { return !(amount = Grab(Frame().box).find(kBlue)).empty(); }))
        << Picture("format_start") << Said();
    // The text alone, inside the field's border: "1.00" as read.
    const Box text{amount.x + 3, amount.y + 3, amount.width - 6, amount.height - 6};
    int shown = 0;
    ASSERT_TRUE(WaitUntil([&] { return (shown = Ink(text)) > 0; })) << Picture("format_value");
    // The focus starts in the first field; Tab takes it to the amount, selected whole,
    // and what is typed takes its place.
    Key(XK_Tab);
    ASSERT_TRUE(WaitUntil([&] { return Ink(text) == 0; })) << Picture("format_selected") << Said();
    Type("12");
    // Leaving the field checks what was typed against its format: "12.00", one digit
    // more than "1.00", shows (as typed, "12" would show less ink than "1.00").
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return Ink(text) > shown; }))
        << "ink " << Ink(text) << ", " << shown << " before" << Picture("format_left") << Said();
}

}  // namespace
}  // namespace screentest
