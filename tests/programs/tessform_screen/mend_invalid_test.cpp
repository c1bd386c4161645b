// A field whose value fails its check, as a user meets it: it shows the error colour
// behind its text and can be reached (by a click or by Tab) and mended like any other
// field, whether the form was read so or a compute made the value fail.
#include "active_colour.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// The viewer's error colour (0xRRGGBB), the background of a field that fails its check.
constexpr uint32_t kErrorColour = 0xFF8080;

// A valid field (blue once the page takes input) before three that fail: a telephone
// template half typed, the same template holding bare digits, and letters in an integer
// field.
const std::string kFailingForm =
    "version = \"4.0.1\";\npage1 = new page\n{\n"
    "     first = new field { size = [\"10\", \"1\"]; value = \"ok\"; bgcolor = " +
    ActiveColour(kBlue) +
    "; }\n"
    "     half = new field { size = [\"24\", \"1\"]; value = \"(613) 5\"; "
    "format = [\"string\", template = \"(###) ###-####\"]; fontinfo = [\"Courier\", \"14\"]; }\n"
    "     digits = new field { size = [\"24\", \"1\"]; value = \"6135\"; "
    "format = [\"string\", template = \"(###) ###-####\"]; fontinfo = [\"Courier\", \"14\"]; }\n"
    "     num = new field { size = [\"24\", \"1\"]; value = \"abc\"; format = [\"integer\"]; }\n"
    "}\n";

// A field (green once the page takes input) whose value a compute copies into an integer
// field, and a field after them.
const std::string kComputedForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                                  "     src = new field { size = [\"20\", \"1\"]; value = \"1\"; bgcolor = " +
                                  ActiveColour(kGreen) +
                                  "; }\n"
                                  "     calc = new field { size = [\"20\", \"1\"]; value = src.value; "
                                  "format = [\"integer\"]; }\n"
                                  "     last = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; }\n"
                                  "}\n";

class InvalidValueOnScreen : public ScreenTest {
protected:
    // The fields painted in the error colour, top to bottom (their filled grounds).
    std::vector<Box> Failing() {
        std::vector<Box> out;
        for (const Shot::Region &r : Grab(Frame().box).regions(kErrorColour))
            if (r.filled() && r.box.width > 40 && r.box.height > 8) out.push_back(r.box);
        return out;
    }
    // Waits until n fields show the error colour; answers them.
    std::vector<Box> AwaitFailing(size_t n, const std::string &picture) {
        std::vector<Box> failing;
        EXPECT_TRUE(WaitUntil([&] { return (failing = Failing()).size() == n; }))
            << failing.size() << " fields in the error colour, " << n << " expected" << Picture(picture) << Said();
        return failing;
    }
    // The field's text is drawn in its own dark colour, not the grey of an item that is
    // turned off.
    void ExpectDarkText(const Box &field, const std::string &picture) {
        EXPECT_TRUE(WaitUntil([&] {
            const Shot s = Grab(field);
            return s.count(s.box, dark) > 10;
        })) << "no dark text in " << field << Picture(picture);
    }
};

TEST_F(InvalidValueOnScreen, AFieldReadWithAFailingValueIsReachedAndMended) {
    Start({WriteForm("failing.frm", kFailingForm)});
    const Box first = Find(kBlue, "invalid_first");
    ASSERT_FALSE(first.empty());
    const std::vector<Box> failing = AwaitFailing(3, "invalid_start");
    ASSERT_EQ(failing.size(), 3u);
    for (size_t i = 0; i < failing.size(); ++i) ExpectDarkText(failing[i], "invalid_text_" + std::to_string(i));

    // Tab from the valid field reaches the half-typed template: the digits typed from its
    // start fill it whole, and leaving it shows it valid.
    Click(first.cx(), first.cy());
    Key(XK_Tab);
    Key(XK_Home);
    Type("6135551234");
    Key(XK_Tab);
    ASSERT_EQ(AwaitFailing(2, "invalid_half_mended").size(), 2u);
    // A click reaches the template holding bare digits.
    Click(failing[1].cx(), failing[1].cy());
    Key(XK_Home);
    Type("6135551234");
    Key(XK_Tab);
    AwaitFailing(1, "invalid_digits_mended");
    // A click reaches the integer field: its letters go, a number takes their place.
    Click(failing[2].cx(), failing[2].cy());
    Key(XK_End);
    for (int i = 0; i < 3; ++i) Key(XK_BackSpace);
    Type("42");
    Key(XK_Tab);
    AwaitFailing(0, "invalid_num_mended");
}

TEST_F(InvalidValueOnScreen, AFieldAComputeMadeFailIsReachedByTabAndMended) {
    Start({WriteForm("computed.frm", kComputedForm)});
    const Box src = Find(kGreen, "computed_src");
    const Box last = Find(kBlue, "computed_last");
    ASSERT_FALSE(src.empty());
    ASSERT_FALSE(last.empty());
    AwaitFailing(0, "computed_start");
    // "1x" copied into the integer field makes it fail (the focus taken away by a click).
    Click(src.cx(), src.cy());
    Key(XK_End);
    Type("x");
    Click(last.cx(), last.cy());
    const std::vector<Box> failing = AwaitFailing(1, "computed_failing");
    ASSERT_EQ(failing.size(), 1u);
    ExpectDarkText(failing[0], "computed_text");
    // Tab from the field before it goes on to it and selects its text: a number typed
    // takes its place.
    Click(src.cx(), src.cy());
    Key(XK_Tab);
    Type("7");
    Key(XK_Tab);
    AwaitFailing(0, "computed_mended");
}

}  // namespace
}  // namespace screentest
