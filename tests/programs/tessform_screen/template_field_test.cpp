// A field with an input template, as a user meets it: a click between two digits puts
// the caret there, so the digit typed next replaces the one after the click; entering
// the field by Tab selects no more than the block caret; and the block caret (a
// one-character highlight) shows on the character under the caret after a click and
// after typing.
#include <dlfcn.h>

#include <cstdlib>
#include <regex>

#include "../../support/pws_test_run.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// first (blue) takes the focus when the page opens; ph (yellow) is the template field in
// a fixed-pitch face; ok shows green once ph holds the digit typed after the click,
// red otherwise.
const char *const kTemplatePhoneForm =
    "version = \"4.0.1\";\npage1 = new page\n{\n"
    "     first = new field { size = [\"10\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; }\n"
    "     ph = new field { size = [\"24\", \"1\"]; value = \"(555) 123-4567\"; "
    "format = [\"string\", template = \"(###) ###-####\"]; fontinfo = [\"Courier\", \"14\"]; "
    "bgcolor = [\"255\", \"255\", \"0\"]; }\n"
    "     ok = new box { size = [\"5\", \"1\"]; "
    "bgcolor = [(ph.value == \"(555) 129-4567\") ? \"0\" : \"255\", (ph.value == \"(555) 129-4567\") ? \"200\" : \"0\", "
    "\"0\"]; }\n"
    "}\n";

// The theme's selection highlight: clearly blue.
bool TemplateHighlight(uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return b > 150 && b > r + 80 && b > g + 40;
}

class TemplateFieldOnScreen : public ScreenTest {
protected:
    // The glyphs of the field's text, left to right: runs of columns with dark ink
    // (the space shows none).
    std::vector<Box> Glyphs(const Box &field) {
        const Box inside{field.x + 2, field.y + 2, field.width - 4, field.height - 4};
        const Shot s = Grab(inside);
        std::vector<Box> runs;
        int start = -1;
        for (int x = inside.x; x <= inside.right(); ++x) {
            const bool ink = x < inside.right() && s.count(Box{x, inside.y, 1, inside.height}, dark) > 0;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0) {
                runs.push_back(Box{start, inside.y, x - start, inside.height});
                start = -1;
            }
        }
        return runs;
    }
    // Where the highlight lies in the field (empty: none).
    Box HighlightIn(const Box &field) {
        const Shot s = Grab(field);
        const Box inside{field.x + 2, field.y + 2, field.width - 4, field.height - 4};
        int x0 = inside.right(), x1 = -1;
        for (int y = inside.y; y < inside.bottom(); ++y)
            for (int x = inside.x; x < inside.right(); ++x)
                if (TemplateHighlight(s.at(x, y))) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                }
        return x1 < 0 ? Box{} : Box{x0, inside.y, x1 - x0 + 1, inside.height};
    }
    // ( 5 5 5 ) 1 2 3 - 4 5 6 7 in cells 0 to 13 of a fixed pitch (the space in cell 5
    // shows no ink; the block caret, a highlight, may hide one glyph of the middle): the
    // middle of cell 0 and the pitch.
    void Cells(const Box &field, double *x0, double *pitch) {
        std::vector<Box> glyphs;
        ASSERT_TRUE(WaitUntil([&] { return (glyphs = Glyphs(field)).size() >= 12; }))
            << glyphs.size() << " glyphs" << Picture("template_glyphs");
        *x0 = glyphs.front().cx() + 0.5;
        *pitch = (glyphs.back().cx() + 0.5 - *x0) / 13;
    }
    // Opens the phone form (a form file of this name) and finds the template field, the
    // first field and the template's cells.
    void OpenPhone(const std::string &name, Box *field, Box *first, double *x0, double *pitch) {
        Start({WriteForm(name + ".frm", kTemplatePhoneForm)});
        *field = Find(kYellow, (name + "_field").c_str());
        *first = Find(kBlue, (name + "_first").c_str());
        ASSERT_FALSE(field->empty());
        ASSERT_NO_FATAL_FAILURE(Cells(*field, x0, pitch));
    }
    // Waits for the highlight to cover one character cell, around the middle of glyph.
    void ExpectBlockOn(const Box &field, const Box &glyph, int cell, const std::string &step) {
        Box seen;
        EXPECT_TRUE(WaitUntil([&] {
            seen = HighlightIn(field);
            return !seen.empty() && seen.width <= cell + 2 && seen.x <= glyph.cx() && seen.right() > glyph.cx();
        })) << step << ": highlight " << seen << ", glyph " << glyph << ", cell " << cell
            << Picture("template_" + step);
    }
};

TEST_F(TemplateFieldOnScreen, AClickPutsTheCaretWhereTheDigitTypedGoes) {
    Box field, first;
    double x0 = 0, pitch = 0;
    ASSERT_NO_FATAL_FAILURE(OpenPhone("template", &field, &first, &x0, &pitch));
    const int cell = int(pitch + 0.5);
    auto cellAt = [&](int k) { return Box{int(x0 + (k - 0.5) * pitch), field.y, cell, field.height}; };
    // Entered by Tab from the first field: at most the block caret is selected.
    Click(first.cx(), first.cy());
    Key(XK_Tab);
    // (The toolkit selects the whole text as the focus comes, and the field then puts its
    // block caret back, so the test waits for the field's own selection.)
    Box entered;
    EXPECT_TRUE(WaitUntil([&] {
        entered = HighlightIn(field);
        return !entered.empty() && entered.width <= cell + 2;
    })) << "selected on entry: " << entered << Picture("template_entered_wide");

    // A click between 2 and 3: the block caret on 3, and 9 typed replaces it.
    Click(int(x0 + 7.5 * pitch), field.cy());
    ExpectBlockOn(field, cellAt(8), cell, "clicked");
    Type("9");
    // The caret passed the dash: the block is on the 4.
    ExpectBlockOn(field, cellAt(10), cell, "typed");
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(kGreen).empty(); }))
        << Picture("template_value") << Said();
}

// Ctrl+A selects the whole number, as in any field.
TEST_F(TemplateFieldOnScreen, CtrlASelectsTheWholeText) {
    Box field, first;
    double x0 = 0, pitch = 0;
    ASSERT_NO_FATAL_FAILURE(OpenPhone("template_all", &field, &first, &x0, &pitch));
    Click(int(x0 + 7.5 * pitch), field.cy());
    ExpectBlockOn(field, Box{int(x0 + 7.5 * pitch), field.y, int(pitch + 0.5), field.height}, int(pitch + 0.5),
                  "all_clicked");
    for (const auto &[key, down] : {std::pair<unsigned long, bool>{XK_Control_L, true}, {XK_a, true}, {XK_a, false},
                                    {XK_Control_L, false}})
        ASSERT_TRUE(pwstest::FakeKeyHalf(display_, key, down));
    ExpectTaken("Ctrl+A");
    // From the first digit to the last (the bracket before them is the template's own).
    Box seen;
    EXPECT_TRUE(WaitUntil([&] {
        seen = HighlightIn(field);
        return !seen.empty() && seen.x <= x0 + 1.5 * pitch && seen.right() >= x0 + 12.5 * pitch;
    })) << "selected: " << seen << ", cells from " << x0 << " pitch " << pitch << Picture("template_all");
}

TEST_F(TemplateFieldOnScreen, ADragSelectsTheCharactersItPasses) {
    Start({WriteForm("phone_drag.frm", kTemplatePhoneForm)});
    const Box field = Find(kYellow, "template_drag_field");
    ASSERT_FALSE(field.empty());
    double x0 = 0, pitch = 0;
    ASSERT_NO_FATAL_FAILURE(Cells(field, &x0, &pitch));
    void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(xtst, nullptr);
    using Button = int (*)(Display *, unsigned int, int, unsigned long);
    const auto button = reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent"));
    ASSERT_NE(button, nullptr);
    // Pressed before the 1, the block shows on it; moved past the 3, the highlight covers
    // 1 2 3 (cells 6 to 8) and no more.
    MoveTo(int(x0 + 5.5 * pitch), field.cy());
    button(display_, 1, True, 0);
    XSync(display_, False);
    Box seen;
    EXPECT_TRUE(WaitUntil([&] {
        seen = HighlightIn(field);
        return !seen.empty() && seen.width <= int(pitch) + 2 && seen.cx() > x0 + 5.5 * pitch &&
               seen.cx() < x0 + 6.5 * pitch;
    })) << "pressed: " << seen << Picture("template_pressed");
    MoveTo(int(x0 + 7.5 * pitch), field.cy());
    MoveTo(int(x0 + 8.5 * pitch), field.cy());
    EXPECT_TRUE(WaitUntil([&] {
        seen = HighlightIn(field);
        return std::abs(seen.x - (x0 + 5.5 * pitch)) <= 2 && std::abs(seen.right() - (x0 + 8.5 * pitch)) <= 2;
    })) << "dragged: " << seen << ", cells from " << x0 + 5.5 * pitch << " to " << x0 + 8.5 * pitch
        << Picture("template_dragged");
    button(display_, 1, False, 0);
    XSync(display_, False);
}

// An empty template field (yellow) after the first field (blue), and a half-filled one
// (pink); last (green) takes the focus away from both.
const char *const kTemplateEmptyForm =
    "version = \"4.0.1\";\npage1 = new page\n{\n"
    "     first = new field { size = [\"10\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; }\n"
    "     ph = new field { size = [\"24\", \"1\"]; "
    "format = [\"string\", \"optional\", template = \"(###) ###-####\"]; fontinfo = [\"Courier\", \"14\"]; "
    "bgcolor = [\"255\", \"255\", \"0\"]; }\n"
    "     half = new field { size = [\"24\", \"1\"]; value = \"(555) 1\"; "
    "format = [\"string\", template = \"(###) ###-####\"]; fontinfo = [\"Courier\", \"14\"]; "
    "bgcolor = [\"255\", \"0\", \"255\"]; }\n"
    "     last = new field { size = [\"10\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
    "}\n";

// A click on the blanks right of what is typed leaves the caret where typing goes on:
// the digits typed after it fill the placeholders in order.
TEST_F(TemplateFieldOnScreen, AClickPastWhatIsTypedTypesAfterIt) {
    Start({WriteForm("phone_empty.frm", kTemplateEmptyForm)});
    const Box field = Find(kYellow, "template_empty_field");
    const Box last = Find(kGreen, "template_empty_last");
    ASSERT_FALSE(field.empty());
    // The literals ( ) - alone.
    std::vector<Box> glyphs;
    ASSERT_TRUE(WaitUntil([&] { return (glyphs = Glyphs(field)).size() == 3; }))
        << glyphs.size() << " glyphs" << Picture("template_empty_literals");
    Click(field.right() - 6, field.cy());
    Type("5551234567");
    // The focus away (no block caret covers the text), the whole number shows: a
    // field filled in, as its check wants it (a part of one would show in the colours
    // of an invalid entry).
    ClickInto(last, "template_empty_left");
    EXPECT_TRUE(WaitUntil([&] { return (glyphs = Glyphs(field)).size() >= 12; }))
        << glyphs.size() << " glyphs" << Picture("template_empty_typed");
}

// Only the field with the focus shows its block caret: not a template field the page
// opens with the focus elsewhere, nor one the focus has left.
TEST_F(TemplateFieldOnScreen, AFieldWithoutTheFocusShowsNoBlock) {
    Box field, first;
    double x0 = 0, pitch = 0;
    ASSERT_NO_FATAL_FAILURE(OpenPhone("template_unfocused", &field, &first, &x0, &pitch));
    EXPECT_TRUE(HighlightIn(field).empty()) << HighlightIn(field) << Picture("template_unfocused_open");
    // In and out again: the block shows while the field has the focus, and goes with it.
    Click(first.cx(), first.cy());
    Key(XK_Tab);
    ASSERT_TRUE(WaitUntil([&] { return !HighlightIn(field).empty(); })) << Picture("template_unfocused_in");
    Click(first.cx(), first.cy());
    EXPECT_TRUE(WaitUntil([&] { return HighlightIn(field).empty(); }))
        << HighlightIn(field) << Picture("template_unfocused_left");
}

// Printed, a template field shows what the screen shows: its literals, with blanks
// where nothing is typed yet.
TEST_F(TemplateFieldOnScreen, AnEmptyTemplateFieldPrintsItsLiterals) {
    Launch({"-p", "--", WriteForm("phone_print.frm", kTemplateEmptyForm)});
    ASSERT_TRUE(WaitUntil([&] { return Ended(); })) << Said();
    ASSERT_TRUE(WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0) << Said();
    std::string pdf = read_file(root_ + "/stdout");
    while (!pdf.empty() && pdf.back() == '\n') pdf.pop_back();
    ASSERT_FALSE(pdf.empty()) << Said();
    int status = -1;
    const std::string text = pwstest::run_program({"pdftotext", "-layout", pdf, "-"}, &status);
    ASSERT_EQ(status, 0) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\(\s+\)\s+-)"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\(555\) 1\s+-)"))) << text;
}

}  // namespace
}  // namespace screentest
