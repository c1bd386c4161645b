// Long values in multi-line fields, as a user meets them: a value the program shows (the
// form opened, a compute that changed it, the page it is on shown by a page switch)
// shows from its first line, as its print does, wrapped or not; what the user types
// stays in sight where the user types it.
#include "active_colour.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// The long field (yellow): a first line full of ink, then lines of a dot each, more
// than the field shows; after the compute of src (blue) the same.
std::string StartLongField(bool wrapped, const std::string &valueOption) {
    return "     long = new field { size = [\"20\", \"3\"]; scrollvert = \"always\"; " +
           std::string(wrapped ? "scrollhoriz = \"wordwrap\"; " : "") + valueOption +
           " bgcolor = [\"255\", \"255\", \"0\"]; }\n";
}
const char *const kStartDots = "\\n.\\n.\\n.\\n.\\n.\\n.\\n.\\n.\\n.\\n.\\n.\\n.";
std::string StartPlainValue() { return std::string("value = \"MMMMMMMMMMMMMM") + kStartDots + "\";"; }
std::string StartComputedValue() { return std::string("value = \"MMMMMMMMMMMMMM\" +. src.value +. \"") + kStartDots + "\";"; }

std::string StartFormText(const std::string &how, bool wrapped) {
    std::string text = "version = \"4.0.1\";\n";
    if (how == "switch")
        text += "page0 = new page\n{\n     go = new button { value = \"Go\"; type = \"pagedone\"; url = [\"#page1\"]; "
                "size = [\"12\", \"2\"]; bgcolor = " + ActiveColour(kGreen) + "; }\n}\n";
    text += "page1 = new page\n{\n"
            "     src = new field { size = [\"10\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; }\n";
    text += StartLongField(wrapped, how == "compute" ? StartComputedValue() : StartPlainValue());
    return text + "}\n";
}

struct StartCase {
    const char *how;  // "open", "compute" or "switch"
    bool wrapped;
};

std::ostream &operator<<(std::ostream &o, const StartCase &c) { return o << c.how << (c.wrapped ? " wrapped" : ""); }

class FieldStartOnScreen : public ScreenTest, public ::testing::WithParamInterface<StartCase> {
protected:
    // The dark pixels of the top line a field shows (its frame left out): the first
    // line's ink is hundreds of them, a dot a handful.
    int Ink(const Box &field) {
        const Box inside{field.x + 3, field.y + 3, field.width - 6, field.height / 3};
        const Shot s = Grab(inside);
        return s.count(s.box, dark);
    }
    static constexpr int kFirstLineInk = 60;
};

TEST_P(FieldStartOnScreen, AValueTheProgramShowsStartsAtItsFirstLine) {
    const StartCase c = GetParam();
    Start({WriteForm("long.frm", StartFormText(c.how, c.wrapped))});
    if (std::string(c.how) == "switch") {
        const Box go = Find(kGreen, "start_go");
        ASSERT_FALSE(go.empty());
        Click(go.cx(), go.cy());
    }
    Box field = Find(kYellow, "start_field");
    ASSERT_FALSE(field.empty());
    if (std::string(c.how) == "compute") {
        // Typed into src and left: the compute gives the long field a new value.
        const Box src = Find(kBlue, "start_src");
        Click(src.cx(), src.cy());
        Type("abc");
        Key(XK_Tab);
        // The new value holds the typed text on its first line, wherever the field shows it.
    }
    int ink = 0;
    EXPECT_TRUE(WaitUntil([&] { return (ink = Ink(field)) > kFirstLineInk; }))
        << ink << " dark pixels" << Picture(std::string("start_") + c.how) << Said();
}

INSTANTIATE_TEST_SUITE_P(Shown, FieldStartOnScreen,
                         ::testing::Values(StartCase{"open", false}, StartCase{"open", true}, StartCase{"compute", false},
                                           StartCase{"compute", true}, StartCase{"switch", false}, StartCase{"switch", true}),
                         [](const ::testing::TestParamInfo<StartCase> &info) {
                             return std::string(info.param.how) + (info.param.wrapped ? "_wrapped" : "_unwrapped");
                         });

class FieldTypingOnScreen : public FieldStartOnScreen {};

TEST_F(FieldTypingOnScreen, TypingAtTheEndKeepsTheEndInSight) {
    Start({WriteForm("typing.frm", StartFormText("open", false))});
    const Box field = Find(kYellow, "typing_field");
    ASSERT_FALSE(field.empty());
    ASSERT_TRUE(WaitUntil([&] { return Ink(field) > kFirstLineInk; })) << Picture("typing_start");
    // The caret to the last line, then a line typed there: the first line stays out of
    // sight while the typed text shows.
    Click(field.cx(), field.bottom() - 6);
    for (int i = 0; i < 14; ++i) Key(XK_Down);
    ASSERT_TRUE(WaitUntil([&] { return Ink(field) < kFirstLineInk / 3; })) << Picture("typing_end");
    Key(XK_End);
    Type("mmmmmmmmmmmm");
    // What was typed is on the screen (the field's ink grew below its top line) while
    // the top line still shows a dot.
    const Box below{field.x + 3, field.y + field.height / 3 + 3, field.width - 6, field.height * 2 / 3 - 6};
    int ink = 0, typed = 0;
    EXPECT_TRUE(WaitUntil([&] {
        const Shot s = Grab(below);
        typed = s.count(s.box, dark);
        ink = Ink(field);
        return typed > kFirstLineInk && ink < kFirstLineInk / 3;
    })) << ink << " dark pixels on top, " << typed << " below" << Picture("typing_typed");
}

// A one-line field the page gives the focus as it shows (opened, or reached by a page
// switch) shows its value from the start, with nothing selected, as the same value
// shows in a field without the focus.
class FocusedFieldStartOnScreen : public ScreenTest, public ::testing::WithParamInterface<const char *> {
protected:
    // The dark pixels of a field's text (its frame left out).
    int Ink(const Box &field) {
        const Box inside{field.x + 3, field.y + 3, field.width - 6, field.height - 6};
        const Shot s = Grab(inside);
        return s.count(s.box, dark);
    }
    // Pixels of the theme's selection highlight (clearly blue) inside the field's frame
    // (the theme rings a field with the focus in a blue of its own).
    int Highlight(const Box &field) {
        const Shot s = Grab(Box{field.x + 3, field.y + 3, field.width - 6, field.height - 6});
        return s.count(s.box, [](uint32_t p) {
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            return b > 150 && b > r + 80 && b > g + 40;
        });
    }
};

TEST_P(FocusedFieldStartOnScreen, TheFieldFocusedAsThePageShowsShowsItsStartUnselected) {
    const std::string how = GetParam();
    // M's first, dots after them past the end of what the field shows.
    const std::string value = std::string(24, 'M') + std::string(120, '.');
    std::string text = "version = \"4.0.1\";\n";
    if (how == "switch")
        text += "page0 = new page\n{\n     go = new button { value = \"Go\"; type = \"pagedone\"; url = [\"#page1\"]; "
                "size = [\"12\", \"2\"]; bgcolor = " + ActiveColour(kGreen) + "; }\n}\n";
    text += "page1 = new page\n{\n"
            "     long = new field { size = [\"20\", \"1\"]; value = \"" + value +
            "\"; bgcolor = [\"255\", \"255\", \"0\"]; }\n"
            "     same = new field { size = [\"20\", \"1\"]; value = \"" + value +
            "\"; bgcolor = [\"255\", \"0\", \"255\"]; }\n}\n";
    Start({WriteForm("focused_long.frm", text)});
    if (how == "switch") {
        const Box go = Find(kGreen, "focused_go");
        ASSERT_FALSE(go.empty());
        Click(go.cx(), go.cy());
    }
    const Box field = Find(kYellow, "focused_field");
    const Box same = Find(kPink, "focused_same");
    ASSERT_FALSE(field.empty() || same.empty());
    int ink = 0, reference = 0, highlight = 0;
    EXPECT_TRUE(WaitUntil([&] {
        ink = Ink(field);
        reference = Ink(same);
        highlight = Highlight(field);
        return reference > 100 && ink * 4 > reference * 3 && highlight == 0;
    })) << ink << " dark pixels, " << reference << " in the field without the focus, " << highlight
        << " highlighted" << Picture("focused_" + how) << Said();
}

INSTANTIATE_TEST_SUITE_P(Shown, FocusedFieldStartOnScreen, ::testing::Values("open", "switch"));

}  // namespace
}  // namespace screentest
