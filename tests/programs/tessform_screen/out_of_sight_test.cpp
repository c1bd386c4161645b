// Items below the part of a tall page the window shows: the Tab key reaches a field
// out of sight, scrolls to it and types into it; computes change items out of sight
// and they show it once scrolled to; a click on a radio in
// sight turns off its group's radio out of sight.  The saved form holds what was done.
#include "screen_fixture.h"

namespace screentest {
namespace {

// A page far taller than the screen: a save button in the form's toolbar (always in
// sight), the items of the top, labels enough to push what follows out of sight, and
// the items of the bottom.
std::string tall_page(const std::string &top, const std::string &bottom) {
    std::string t = "version = \"4.0.1\";\npage1 = new page\n{\n"
                    "     tb = new toolbar { }\n"
                    "     s = new button { type = \"save\"; value = \"Save\"; size = [\"8\", \"1\"]; "
                    "bgcolor = [\"0\", \"200\", \"0\"]; itemlocation = [[\"within\", \"tb\"]]; }\n" +
                    top;
    for (int i = 0; i < 60; ++i)
        t += "     filler" + std::to_string(i) + " = new label { value = \"Filler " + std::to_string(i) +
             "\"; size = [\"20\", \"2\"]; }\n";
    return t + bottom + "}\n";
}

// The text of one item in a saved form, from its name to the end of its block.
std::string item_text(const std::string &form, const std::string &name) {
    const size_t at = form.find(name + " = new ");
    if (at == std::string::npos) return std::string();
    const size_t end = form.find('}', at);
    return form.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

class OutOfSight : public ScreenTest {
protected:
    // Saves the form through its save button as d/<name>.frm and answers its text.
    std::string SaveAs(const std::string &name, const std::string &expected) {
        const Box button = Find(kGreen, "out_of_sight_save");
        if (button.empty()) return std::string();
        Click(button.cx(), button.cy());
        std::vector<TopWindow> dialogs;
        if (!WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) {
            ADD_FAILURE() << "no save dialog" << WholeScreen(name);
            return std::string();
        }
        if (!WaitDrawn(dialogs.front().id)) return std::string();
        MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
        Type(name);
        Key(XK_Return);
        const std::string path = root_ + "/d/" + name + ".frm";
        std::string saved;
        if (!WaitUntil([&] { return (saved = read_file(path)).find(expected) != std::string::npos; }))
        {
            std::string listing;
            if (DIR *d = opendir((root_ + "/d").c_str())) {
                while (dirent *e = readdir(d)) listing += std::string(e->d_name) + " ";
                closedir(d);
            }
            ADD_FAILURE() << "not saved: " << path << " in d: " << listing << "\n" << saved << WholeScreen(name);
        }
        return saved;
    }
    // Turns the mouse wheel over the page until colour is in sight; false if it never is.
    bool WheelDownTo(uint32_t colour, const Box &over) {
        int turns = 0;
        // Each turn waits until the program has taken it, so the bound is the turns',
        // not the usual wait for one sign.
        return WaitUntil(
            [&] {
                if (!Grab(Frame().box).find(colour).empty()) return true;
                if (turns++ < 200) Click(over.cx(), over.cy(), 5);
                return false;
            },
            240000);
    }
};

TEST_F(OutOfSight, TabReachesAFieldOutOfSightAndTypingGoesIntoIt) {
    Start({WriteForm("tab.frm", tall_page("     first = new field { size = [\"20\", \"1\"]; "
                                          "bgcolor = [\"255\", \"255\", \"0\"]; }\n",
                                          "     far = new field { size = [\"20\", \"1\"]; "
                                          "bgcolor = [\"0\", \"0\", \"200\"]; }\n"))});
    const Box first = Find(kYellow, "tab_first");
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(Grab(Frame().box).find(kBlue).empty()) << "the far field is in sight" << Picture("tab_start");
    ClickInto(first, "tab_first_focus");
    // The labels between take no focus: Tab goes to the far field and the page follows.
    Key(XK_Tab);
    Box far;
    ASSERT_TRUE(WaitUntil([&] { return !(far = Grab(Frame().box).find(kBlue)).empty() && CaretIn(far); }))
        << far << Picture("tab_scrolled");
    Type("typed-far");
    const std::string saved = SaveAs("tabsaved", "typed-far");
    EXPECT_NE(item_text(saved, "far").find("typed-far"), std::string::npos) << saved << Said();
    EXPECT_EQ(item_text(saved, "first").find("typed-far"), std::string::npos) << saved;
}

// With an item below it wider than the window, the far field the Tab key reaches is
// scrolled into sight by the pane's own rule alone, above that item: no second scroll
// moves the view away from it.
TEST_F(OutOfSight, TabShowsAFieldOutOfSightAboveAWideItemBelowIt) {
    Start({WriteForm("tabwide.frm", tall_page("     first = new field { size = [\"20\", \"1\"]; "
                                              "bgcolor = [\"255\", \"255\", \"0\"]; }\n",
                                              "     far = new field { size = [\"20\", \"1\"]; "
                                              "bgcolor = [\"0\", \"0\", \"200\"]; }\n"
                                              "     wide = new field { size = [\"200\", \"1\"]; "
                                              "bgcolor = [\"255\", \"0\", \"255\"]; }\n"))});
    const Box first = Find(kYellow, "tabwide_first");
    ASSERT_FALSE(first.empty());
    ClickInto(first, "tabwide_first_focus");
    Key(XK_Tab);
    Box far, wide;
    ASSERT_TRUE(WaitUntil([&] {
        const Shot s = Grab(Frame().box);
        far = s.find(kBlue);
        wide = s.find(kPink);
        return !far.empty() && !wide.empty() && CaretIn(far);
    })) << "far " << far << " wide " << wide << Picture("tabwide_scrolled");
    EXPECT_LE(far.bottom(), wide.y) << "far " << far << " wide " << wide << Picture("tabwide_placed");
    Type("typed-far");
    const std::string saved = SaveAs("tabwidesaved", "typed-far");
    EXPECT_NE(item_text(saved, "far").find("typed-far"), std::string::npos) << saved << Said();
}

TEST_F(OutOfSight, ComputedItemsOutOfSightShowTheirNewStateWhenScrolledTo) {
    // Out of sight: a field whose colour turns from dark red to blue once the first
    // field says "go", and a label (pink) that shows what the first field says.
    const std::string go = "(first.value == \"go\")";
    Start({WriteForm("compute.frm",
                     tall_page("     first = new field { size = [\"20\", \"1\"]; bgcolor = [\"255\", \"255\", \"0\"]; }\n"
                               "     second = new field { size = [\"20\", \"1\"]; }\n",
                               "     far = new field { size = [\"20\", \"1\"]; bgcolor = [" + go +
                                   " ? \"0\" : \"200\", \"0\", " + go + " ? \"200\" : \"0\"]; }\n"
                                   "     farlabel = new label { size = [\"20\", \"1\"]; value = first.value; "
                                   "bgcolor = [\"255\", \"0\", \"255\"]; }\n"))});
    const Box first = Find(kYellow, "compute_first");
    ASSERT_FALSE(first.empty());
    ClickInto(first, "compute_first_focus");
    // Tab takes the text in (to the field below it, in sight): the computes change
    // both items while they are out of sight.
    Type("go");
    Key(XK_Tab);
    ASSERT_TRUE(Grab(Frame().box).find(kPink).empty()) << Picture("compute_typed");
    ASSERT_TRUE(WheelDownTo(kPink, first)) << Picture("compute_scrolled") << Said();
    // The label shows the text (dark glyphs on its pink) once its whole height is in sight.
    Box label;
    EXPECT_TRUE(WaitUntil([&] {
        const Shot s = Grab(Frame().box);
        label = s.find(kPink);
        if (label.height < 10) {
            Click(first.cx(), first.cy(), 5);
            return false;
        }
        return s.count(label, dark) > 10 && !s.find(kBlue).empty() && s.find(kDarkRed).empty();
    })) << label << Picture("compute_far") << Said();
    const std::string saved = SaveAs("computesaved", "farlabel");
    EXPECT_NE(item_text(saved, "farlabel").find("\"go\""), std::string::npos) << saved << Said();
}

TEST_F(OutOfSight, ARadioInSightTurnsOffItsGroupsRadioOutOfSight) {
    Start({WriteForm("radio.frm", tall_page("     near = new radio { group = \"g\"; value = \"off\"; "
                                            "bgcolor = [\"255\", \"255\", \"0\"]; }\n",
                                            "     far = new radio { group = \"g\"; value = \"on\"; }\n"))});
    const Box near = Find(kYellow, "radio_near");
    ASSERT_FALSE(near.empty());
    // Its face: the dot of a radio that is on covers part of its yellow.
    const auto yellow = [&] {
        const Shot s = Grab(near);
        return s.count(s.box, [](uint32_t p) { return p == kYellow; });
    };
    const int before = yellow();
    Click(near.cx(), near.cy());
    // The save waits until the radio shows the click, as a user would see it.
    ASSERT_TRUE(WaitUntil([&] { return yellow() < before; })) << Picture("radio_on") << Said();
    const std::string saved = SaveAs("radiosaved", "far = new radio");
    ASSERT_NE(saved.find("far = new radio"), std::string::npos) << saved << Said();
    EXPECT_NE(item_text(saved, "near").find("\"on\""), std::string::npos) << saved;
    EXPECT_NE(item_text(saved, "far").find("\"off\""), std::string::npos) << saved;
}

}  // namespace
}  // namespace screentest
