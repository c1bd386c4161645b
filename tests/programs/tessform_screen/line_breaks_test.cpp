// A one-line field whose value holds line breaks, as a user meets it: the screen shows
// its lines one after another, each break as a space (as the printed page does); a word
// typed at its end keeps the breaks of the value.
#include "active_colour.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// start takes the focus as the page opens; broken (yellow) holds three lines; spaced
// (pink once the page takes input) the same words with spaces.  kept shows green once
// broken holds its lines with an "x" typed after them, red otherwise.
const std::string kBrokenForm =
    "version = \"4.0.1\";\npage1 = new page\n{\n"
    "     start = new field { size = [\"10\", \"1\"]; }\n"
    "     broken = new field { size = [\"30\", \"1\"]; value = \"first\\nsecond\\nthird\"; "
    "bgcolor = [\"255\", \"255\", \"0\"]; }\n"
    "     spaced = new field { size = [\"30\", \"1\"]; value = \"first second third\"; bgcolor = " +
    ActiveColour(kPink) +
    "; }\n"
    "     kept = new box { size = [\"5\", \"1\"]; "
    "bgcolor = [(broken.value == \"first\\nsecond\\nthirdx\") ? \"0\" : \"255\", "
    "(broken.value == \"first\\nsecond\\nthirdx\") ? \"200\" : \"0\", \"0\"]; }\n"
    "}\n";

class LineBreaksOnScreen : public ScreenTest {
protected:
    // The columns of dark ink inside a field, as runs from its left edge.
    std::vector<std::pair<int, int>> Ink(const Box &field) {
        const Box inside{field.x + 2, field.y + 2, field.width - 4, field.height - 4};
        const Shot s = Grab(inside);
        std::vector<std::pair<int, int>> runs;
        int start = -1;
        for (int x = inside.x; x <= inside.right(); ++x) {
            const bool ink = x < inside.right() && s.count(Box{x, inside.y, 1, inside.height}, dark) > 0;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0) {
                runs.emplace_back(start - field.x, x - start);
                start = -1;
            }
        }
        return runs;
    }
};

TEST_F(LineBreaksOnScreen, TheFieldShowsItsLinesAsTheSameWordsWithSpacesAndKeepsTheBreaks) {
    Start({WriteForm("broken.frm", kBrokenForm)});
    const Box broken = Find(kYellow, "breaks_broken");
    const Box spaced = Find(kPink, "breaks_spaced");
    ASSERT_FALSE(broken.empty());
    ASSERT_FALSE(spaced.empty());
    ASSERT_EQ(broken.width, spaced.width);
    // The same ink as the words with spaces: no boxes, no arrows, nothing left out.
    EXPECT_TRUE(WaitUntil([&] { return !Ink(spaced).empty() && Ink(broken) == Ink(spaced); }))
        << Ink(broken).size() << " runs of ink, " << Ink(spaced).size() << " with spaces" << Picture("breaks_shown");
    EXPECT_FALSE(Find(kRed, "breaks_kept_before").empty());
    // A word typed at the end is stored after the lines as they were.
    Click(broken.cx(), broken.cy());
    Key(XK_End);
    Type("x");
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(kGreen).empty(); }))
        << Picture("breaks_kept") << Said();
}

}  // namespace
}  // namespace screentest
