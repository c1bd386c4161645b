// The one text layout routine (word breaks, line ends, tabs, mnemonics, alignment,
// measuring only) with the rule font measures, and the scripted doubles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pw_gui_doubles.h"
#include "pw_text_layout.h"

namespace {

using namespace pwgui;

// Rule widths at 12 pixels: others 6, narrow (i l j I .) 4, space 3, W and M 12.
FontDesc font12() {
    FontDesc f;
    f.face = "Arial";
    f.pixelHeight = 12;
    return f;
}

std::vector<std::string> lines_of(const TextLayout &layout) {
    std::vector<std::string> out;
    for (const TextLine &l : layout.lines) out.push_back(l.text);
    return out;
}

TEST(TextLayout, WordBreaksAtTheBoxWidth) {
    RuleFontMetrics m;
    TextLayout layout;
    // "aaa bbb ccc": words of 18, a space of 3: "aaa bbb" is 39 wide.
    ASSERT_TRUE(LayoutText(m, font12(), "aaa bbb ccc", Rect{0, 0, 39, 0}, kTextWordBreak, &layout));
    EXPECT_EQ(lines_of(layout), (std::vector<std::string>{"aaa bbb", "ccc"}));
    ASSERT_TRUE(LayoutText(m, font12(), "aaa bbb ccc", Rect{0, 0, 38, 0}, kTextWordBreak, &layout));
    EXPECT_EQ(lines_of(layout), (std::vector<std::string>{"aaa", "bbb", "ccc"}));
    // A word wider than the box keeps a line of its own, unbroken.
    ASSERT_TRUE(LayoutText(m, font12(), "a bbbbbbbbbb c", Rect{0, 0, 20, 0}, kTextWordBreak, &layout));
    EXPECT_EQ(lines_of(layout), (std::vector<std::string>{"a", "bbbbbbbbbb", "c"}));
    // Without word breaks a long line stays one line.
    ASSERT_TRUE(LayoutText(m, font12(), "aaa bbb ccc", Rect{0, 0, 20, 0}, 0, &layout));
    EXPECT_EQ(layout.lines.size(), 1u);
}

TEST(TextLayout, LineEndsAndSingleLine) {
    RuleFontMetrics m;
    TextLayout layout;
    ASSERT_TRUE(LayoutText(m, font12(), "one\r\ntwo\nthree\rfour", Rect{}, 0, &layout));
    EXPECT_EQ(lines_of(layout), (std::vector<std::string>{"one", "two", "three", "four"}));
    ASSERT_TRUE(LayoutText(m, font12(), "one\r\ntwo\rx\n", Rect{}, kTextLineFeedsOnly, &layout));
    EXPECT_EQ(lines_of(layout), (std::vector<std::string>{"one", "two\rx", ""}));
    ASSERT_TRUE(LayoutText(m, font12(), "one\ntwo", Rect{0, 0, 100, 40}, kTextSingleLine | kTextVCenter, &layout));
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_EQ(layout.lines[0].y, (40 - 12) / 2);
}

TEST(TextLayout, MeasuringOnlyAndAlignment) {
    RuleFontMetrics m;
    m.SetLeading(3);
    TextLayout layout;
    ASSERT_TRUE(LayoutText(m, font12(), "ab\nWW", Rect{0, 0, 500, 0}, kTextCalcRect, &layout));
    EXPECT_EQ(layout.bounds.width, 24);
    EXPECT_EQ(layout.bounds.height, 24);  // lines are the height apart without the leading flag
    ASSERT_TRUE(LayoutText(m, font12(), "ab\nWW", Rect{0, 0, 500, 0}, kTextCalcRect | kTextExternalLeading, &layout));
    EXPECT_EQ(layout.bounds.height, 30);
    ASSERT_TRUE(LayoutText(m, font12(), "ab\nWW", Rect{0, 0, 100, 50}, kTextCenter, &layout));
    EXPECT_EQ(layout.lines[0].x, (100 - 12) / 2);
    EXPECT_EQ(layout.lines[1].x, (100 - 24) / 2);
    EXPECT_EQ(layout.lines[1].y, 12);
    ASSERT_TRUE(LayoutText(m, font12(), "ab", Rect{0, 0, 100, 50}, kTextRight, &layout));
    EXPECT_EQ(layout.lines[0].x, 88);
}

TEST(TextLayout, TabsAndMnemonics) {
    RuleFontMetrics m;
    TextLayout layout;
    // Tab stops every 8 average widths (6 at 12 pixels): "a\tb" = 48 + 6.
    ASSERT_TRUE(LayoutText(m, font12(), "a\tb", Rect{}, kTextExpandTabs | kTextCalcRect, &layout));
    EXPECT_EQ(layout.textWidth, 54);
    ASSERT_TRUE(LayoutText(m, font12(), "&Save && go", Rect{}, 0, &layout));
    EXPECT_EQ(layout.lines[0].text, "Save & go");
    EXPECT_EQ(layout.lines[0].mnemonic, 0);
    ASSERT_TRUE(LayoutText(m, font12(), "&Save", Rect{}, kTextNoPrefix, &layout));
    EXPECT_EQ(layout.lines[0].text, "&Save");
    EXPECT_EQ(layout.lines[0].mnemonic, -1);
}

TEST(TextLayout, AFontTheDeviceCannotUseLaysNothingOut) {
    RuleFontMetrics m;
    m.Refuse("Arial");
    TextLayout layout;
    EXPECT_FALSE(LayoutText(m, font12(), "text", Rect{}, 0, &layout));
    EXPECT_TRUE(layout.lines.empty());
}

// Rule measures that cannot measure a text holding '!' (a device that fails part way).
class FailingOnMark : public RuleFontMetrics {
public:
    int TextWidth(const FontDesc &font, std::string_view text) override {
        return text.find('!') != std::string_view::npos ? -1 : RuleFontMetrics::TextWidth(font, text);
    }
};

// The measure alone answers what the layout finds with the same flags, asks the device
// for the same widths, and fails where the layout fails.
TEST(TextLayout, MeasuringLinesAloneAgreesWithTheLayout) {
    const char *texts[] = {"",        "a",          "ab\nWW",     "one\r\ntwo\rx\n", "\n",        "\n\n",
                           "\r",      "\r\n",       "x\r",        "x\r\r\n",         "\rx",       "a\tb\tc",
                           "&Save",   "  lead\n",   "W\n\nW\n",   "tail\n\r",        "a!b",       "ok\nno!\nok",
                           "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC"};
    const unsigned flags = kTextLineFeedsOnly | kTextNoPrefix | kTextCalcRect;
    for (const char *text : texts) {
        for (int leading : {0, 2}) {
            FailingOnMark laid, measured;
            laid.SetLeading(leading);
            measured.SetLeading(leading);
            TextLayout layout;
            const bool laidOut = LayoutText(laid, font12(), text, Rect{}, flags, &layout);
            int widest = -1, lines = -1;
            EXPECT_EQ(MeasureLineFeedText(measured, font12(), text, &widest, &lines), laidOut) << text;
            EXPECT_EQ(widest, layout.textWidth) << text;
            EXPECT_EQ(lines, static_cast<int>(layout.lines.size())) << text;
            EXPECT_EQ(lines * 12, layout.textHeight) << text;
            EXPECT_EQ(measured.measured(), laid.measured()) << text;
        }
    }
}

TEST(ScriptedServices, AnswersAndRecords) {
    ScriptedMessageBox box;
    box.Script({Answer::No});
    EXPECT_EQ(box.Show("Save changes?", "Viewer", Buttons::YesNo, Icon::Question), Answer::No);
    EXPECT_EQ(box.Show("Again?", "Viewer", Buttons::YesNo, Icon::Question), Answer::Yes);  // first button
    ASSERT_EQ(box.shown().size(), 2u);
    EXPECT_EQ(box.shown()[0].text, "Save changes?");
    ScriptedClock clock;
    clock.Advance(300000);
    EXPECT_EQ(clock.NowMs(), 300000);
    CountingBeeper beeper;
    beeper.Beep();
    EXPECT_EQ(beeper.count(), 1);
    ScriptedFileDialogs dialogs;
    dialogs.Script({"/tmp/a.xfdl", ""});
    std::string path;
    EXPECT_TRUE(dialogs.OpenFile("Open", "/tmp", "Forms|*.xfdl", &path));
    EXPECT_EQ(path, "/tmp/a.xfdl");
    EXPECT_FALSE(dialogs.SaveFile("Save", "/tmp", "b.xfdl", "", &path));
    EXPECT_FALSE(dialogs.ChooseFolder("Folder", "/", &path));  // nothing scripted: cancelled
    EXPECT_EQ(dialogs.asked().size(), 3u);
    FixedPrintTarget printer(600, Rect{0, 0, 4800, 6300});
    EXPECT_EQ(printer.UnitsPerInch(), 600);
    EXPECT_EQ(printer.PrintableArea().height, 6300);
}

}  // namespace
