// The tool bar as a user meets it: every tool shows at the frame's default width (none
// is folded into an overflow menu), and Help Mode shows an item's help in a note.
#include "screen_fixture.h"

namespace screentest {
namespace {

const char *const kHelpForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                              "     h1 = new help { value = \"Type your name here\"; }\n"
                              "     name = new field { size = [\"20\", \"1\"]; help = \"h1\"; "
                              "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n";

class ToolbarOnScreen : public ScreenTest {};

TEST_F(ToolbarOnScreen, EveryToolShowsAtTheDefaultWidthAndHelpModeShowsTheHelpNote) {
    Start({WriteForm("help.frm", kHelpForm)});
    Box field;
    ASSERT_TRUE(WaitUntil([&] { return !(field = Grab(Frame().box).find(0x00C800)).empty(); })) << Said();
    // Open, Save, Print, Mail, Preferences, Field Options, Help Mode and About (and the
    // two spelling tools where a word list is installed).
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 8; }))
        << tools.size() << " tools" << Picture("toolbar");
    // Help Mode is the tool before About, clicked once the viewer has enabled it (the
    // tools are enabled once the form is up).
    const Box help = tools[tools.size() - 2];
    ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(help); })) << Picture("help_enabled");
    auto helpNote = [&] {
        for (const TopWindow &w : Popups()) {
            const Shot s = Grab(w.box);
            if (s.count(s.box, dark) > 10) return true;
        }
        return false;
    };
    Click(help.cx(), help.cy());
    MoveTo(field.cx(), field.cy());
    MoveTo(field.cx() + 6, field.cy());
    EXPECT_TRUE(WaitUntil([&] {
        MoveTo(field.cx() + 3, field.cy() + 1);
        MoveTo(field.cx() + 9, field.cy());
        return helpNote();
    })) << Picture("help_mode");
}

// Every tool's picture stands out from the bar, whatever the theme: a light one, a dark
// one and a high-contrast inverse one (a dark bar).
class ToolbarThemeOnScreen : public ScreenTest, public ::testing::WithParamInterface<const char *> {
protected:
    void TearDown() override {
        ScreenTest::TearDown();
        if (had_)
            setenv("GTK_THEME", before_.c_str(), 1);
        else
            unsetenv("GTK_THEME");
    }
    // Pixels of the tool whose brightness differs from the bar's by a good part of the
    // whole range.
    static int Standing(const Shot &s, const Box &tool, uint32_t bar) {
        auto luma = [](uint32_t p) {
            return int(299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) + 114 * (p & 0xFF)) / 1000;
        };
        return s.count(tool, [&](uint32_t p) { return std::abs(luma(p) - luma(bar)) >= 100; });
    }
    bool had_ = false;
    std::string before_;
};

TEST_P(ToolbarThemeOnScreen, EveryToolsPictureStandsOutFromTheBar) {
    had_ = std::getenv("GTK_THEME") != nullptr;
    if (had_) before_ = std::getenv("GTK_THEME");
    setenv("GTK_THEME", GetParam(), 1);
    Start({WriteForm("theme.frm", kHelpForm)});
    ASSERT_FALSE(Find(0x00C800, "theme_field").empty());
    // Open, Save, Print, Mail, Preferences, Field Options, Help Mode and About at least,
    // each with a good number of pixels that stand out (the tools are drawn faded until
    // the form is up).
    std::vector<Box> tools;
    std::string seen;
    EXPECT_TRUE(WaitUntil([&] {
        const Box strip = ToolStrip(Frame().box);
        const Shot s = Grab(strip);
        tools = ToolsIn(s, Frame().box);
        const uint32_t bar = s.at(strip.right() - 1, strip.y);
        seen.clear();
        bool all = tools.size() >= 8;
        for (const Box &t : tools) {
            const int n = Standing(s, t, bar);
            seen += " " + std::to_string(n);
            all = all && n >= 40;
        }
        return all;
    })) << tools.size() << " tools, standing out:" << seen << Picture(std::string("theme_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Themes, ToolbarThemeOnScreen,
                         ::testing::Values("Adwaita", "Adwaita:dark", "HighContrastInverse"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == ':') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace screentest
