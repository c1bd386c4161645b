// Page switches as a user meets them: each switch of a form's page, by a button the
// user presses or by an action of the page that runs once it shows, leaves the frame
// showing the new page whole, at the place the first page was shown, however many
// switches came before, whichever way they went and whatever the pages' heights.
#include "active_colour.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// A page of the test's forms: a mark at its top left (painted in its own colour once
// the page takes input), a green button that switches to the page named next, a box
// that makes the page as high as asked (in lines), and an action that switches to the
// page named back once the page shows (when back is given).  A page that is turned back
// to counts the turns in its mark's x_round, and its mark then shows the colours of
// rounds in turn: so the screen says that the page between came and went.
struct SwitchPage {
    const char *name;
    uint32_t mark;  // 0xRRGGBB
    const char *next;
    int lines;
    const char *back = nullptr;
    std::vector<uint32_t> rounds = {};
};

std::string SwitchPageText(const SwitchPage &p) {
    std::string text = std::string(p.name) + " = new page\n{\n";
    std::string colour = ActiveColour(p.mark);
    if (!p.rounds.empty()) {
        // Each channel: the colour of the round the x_round option counts, grey before
        // the page takes input.
        colour = "[";
        for (int shift : {16, 8, 0}) {
            std::string channel = "\"" + std::to_string((p.mark >> shift) & 0xFF) + "\"";
            std::string count;
            for (uint32_t round : p.rounds) {
                count += "1";
                channel = "(mark.x_round == \"" + count + "\") ? \"" + std::to_string((round >> shift) & 0xFF) +
                          "\" : " + channel;
            }
            colour += std::string(shift == 16 ? "" : ", ") + "(global.activated == \"on\") ? (" + channel + ") : \"240\"";
        }
        colour += "]";
    }
    text += "     mark = new box { size = [\"10\", \"1\"]; x_round = \"\"; bgcolor = " + colour + "; }\n";
    text += std::string("     next = new button { value = \"Next\"; type = \"pagedone\"; url = [\"#") + p.next +
            "\"]; size = [\"12\", \"2\"]; bgcolor = " + ActiveColour(kGreen) + "; }\n";
    text += "     room = new box { size = [\"40\", \"" + std::to_string(p.lines) + "\"]; }\n";
    if (p.back) {
        text += std::string("     back = new action { type = \"pagedone\"; url = [\"#") + p.back +
                "\"]; delay = [\"once\", \"0\"]; }\n";
        // The page's coming is counted on the page it turns back to.
        text += std::string("     turn = new label { value = \"\"; x_go = (toggle(global.activated, \"off\", \"on\") == "
                            "\"1\") ? set(\"") + p.back + ".mark.x_round\", " + p.back + ".mark.x_round +. \"1\") : \"\"; }\n";
    }
    return text + "}\n";
}

std::string SwitchFormText(const std::vector<SwitchPage> &pages) {
    std::string text = "version = \"4.0.1\";\n";
    for (const SwitchPage &p : pages) text += SwitchPageText(p);
    return text;
}

// One press of the shown page's button and the mark the frame shows then.
struct SwitchStep {
    uint32_t shows;
};

struct SwitchJourney {
    const char *name;
    std::vector<SwitchPage> pages;
    std::vector<SwitchStep> steps;
};

std::ostream &operator<<(std::ostream &o, const SwitchJourney &j) { return o << j.name; }

class PageSwitchOnScreen : public ScreenTest, public ::testing::WithParamInterface<SwitchJourney> {
protected:
    // The marks of every page of the form, to tell which one the frame shows.
    std::vector<uint32_t> marks_;
    Box firstMark_;  // where the first page's mark was, from the frame's corner

    static Box Relative(const Box &b, const Box &frame) { return Box{b.x - frame.x, b.y - frame.y, b.width, b.height}; }

    // Waits until the frame shows the page of this mark alone, its mark where the first
    // page's mark was: the page is whole in the frame, not below an empty room.
    void ExpectShown(uint32_t mark, const std::string &step) {
        Box seen;
        bool others = false;
        const bool ok = WaitUntil([&] {
            const Box frame = Frame().box;
            const Shot s = Grab(frame);
            seen = Relative(s.find(mark), frame);
            others = false;
            for (uint32_t m : marks_)
                if (m != mark && !s.find(m).empty()) others = true;
            return !seen.empty() && !others && seen.x == firstMark_.x && seen.y == firstMark_.y;
        });
        EXPECT_TRUE(ok) << step << ": mark at " << seen << ", first page's at " << firstMark_
                        << (others ? ", another page's mark still shown" : "") << Picture("switch_" + step) << Said();
    }
};

TEST_P(PageSwitchOnScreen, EverySwitchShowsTheWholePageWhereTheFirstWasShown) {
    const SwitchJourney &j = GetParam();
    for (const SwitchPage &p : j.pages) {
        marks_.push_back(p.mark);
        marks_.insert(marks_.end(), p.rounds.begin(), p.rounds.end());
    }
    Start({WriteForm(std::string(j.name) + ".frm", SwitchFormText(j.pages))});
    const Box mark = Find(j.pages.front().mark, "switch_first");
    ASSERT_FALSE(mark.empty());
    firstMark_ = Relative(mark, Frame().box);
    int number = 0;
    for (const SwitchStep &step : j.steps) {
        const std::string at = std::string(j.name) + "_" + std::to_string(++number);
        const Box next = Find(kGreen, ("switch_button_" + at).c_str());
        ASSERT_FALSE(next.empty()) << at;
        Click(next.cx(), next.cy());
        ExpectShown(step.shows, at);
    }
}

// Pages of one height, and of heights that differ (the frame is sized to each).
const SwitchPage kSwitch1{"page1", kDarkRed, "page2", 8}, kSwitch2{"page2", kBlue, "page3", 8},
    kSwitch3{"page3", kPink, "page1", 8};
const SwitchPage kSwitchLow1{"page1", kDarkRed, "page2", 6}, kSwitchHigh2{"page2", kBlue, "page3", 22},
    kSwitchMid3{"page3", kPink, "page1", 12};

INSTANTIATE_TEST_SUITE_P(
    Journeys, PageSwitchOnScreen,
    ::testing::Values(
        // 1 -> 2 -> 3 -> 1 -> 2 by buttons.
        SwitchJourney{"three_same", {kSwitch1, kSwitch2, kSwitch3}, {{kBlue}, {kPink}, {kDarkRed}, {kBlue}}},
        SwitchJourney{"three_heights", {kSwitchLow1, kSwitchHigh2, kSwitchMid3}, {{kBlue}, {kPink}, {kDarkRed}, {kBlue}}},
        // 1 -> 2 -> 1 -> 2 -> 1 by buttons.
        SwitchJourney{"back_by_button",
                {kSwitchLow1, SwitchPage{"page2", kBlue, "page1", 18}},
                {{kBlue}, {kDarkRed}, {kBlue}, {kDarkRed}}},
        // 1 -> 2 by the button, 2 -> 1 by the second page's own action, twice over (the
        // page may come and go before the screen is read: the first page's mark counts
        // its comings in its colour).
        SwitchJourney{"back_by_action",
                      {SwitchPage{"page1", kDarkRed, "page2", 6, nullptr, {kPink, kYellow}},
                       SwitchPage{"page2", kBlue, "page1", 18, "page1"}},
                      {{kPink}, {kYellow}}}),
    [](const ::testing::TestParamInfo<SwitchJourney> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screentest
