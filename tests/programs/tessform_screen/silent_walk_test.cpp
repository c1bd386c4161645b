// The viewer keeps standard error free of the toolkit's complaints in everyday use: a
// page of small forms is shown and the Tab key walks through its items (the panes are
// placed and placed again, fields and lists take the focus, the status bar speaks and
// goes quiet), and the preferences form is opened and walked the same way.  A scroll bar
// given less room than its smallest size is what the toolkit complains of.
#include "screen_fixture.h"

namespace screentest {
namespace {

struct WalkCase {
    const char *name;  // the form's file name
    std::string text;  // the form's text
    int items;         // how many items take the focus (the walk goes once round)
};

const char *const kPageHead = "version = \"4.0.1\";\npage1 = new page\n{\n";
const char *const kFiveCells =
    "     c1 = new cell { group = \"g\"; type = \"select\"; value = \"One\"; }\n"
    "     c2 = new cell { group = \"g\"; type = \"select\"; value = \"Two\"; }\n"
    "     c3 = new cell { group = \"g\"; type = \"select\"; value = \"Three\"; }\n"
    "     c4 = new cell { group = \"g\"; type = \"select\"; value = \"Four\"; }\n"
    "     c5 = new cell { group = \"g\"; type = \"select\"; value = \"Five\"; }\n";

// A page far taller than the frame: a green field, labels enough to push what follows
// out of sight, and a field at the bottom.
std::string TallPage() {
    std::string t =
        std::string(kPageHead) + "     a = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n";
    for (int i = 0; i < 60; ++i)
        t += "     filler" + std::to_string(i) + " = new label { value = \"Filler\"; size = [\"20\", \"2\"]; }\n";
    return t + "     z = new field { size = [\"20\", \"1\"]; }\n}\n";
}

std::vector<WalkCase> WalkCases() {
    return {
        // Three one-line fields, the page far smaller than the frame; no tool bar.
        {"lines.frm",
         std::string(kPageHead) + "     a = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                                  "     b = new field { size = [\"20\", \"1\"]; format = [\"integer\"]; }\n"
                                  "     c = new field { size = [\"20\", \"1\"]; value = \"three\"; }\n}\n",
         3},
        // A multi-line field with its vertical bar always shown, holding more lines than
        // it shows, between two one-line fields.
        {"multiline.frm",
         std::string(kPageHead) + "     a = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                                  "     m = new field { size = [\"20\", \"3\"]; scrollvert = \"always\"; "
                                  "value = \"one\\ntwo\\nthree\\nfour\\nfive\\nsix\"; }\n"
                                  "     c = new field { size = [\"20\", \"1\"]; }\n}\n",
         3},
        // A list of more rows than it shows, after a field.
        {"list.frm",
         std::string(kPageHead) + kFiveCells +
             "     a = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
             "     l = new list { group = \"g\"; size = [\"12\", \"3\"]; }\n}\n",
         2},
        // A form with a tool bar above its page: both panes hold items.
        {"toolbar.frm",
         std::string(kPageHead) + "     tb = new toolbar { }\n"
                                  "     t = new field { size = [\"10\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; "
                                  "itemlocation = [[\"within\", \"tb\"]]; }\n"
                                  "     a = new field { size = [\"20\", \"1\"]; }\n}\n",
         2},
        // A page far taller than the frame: the page pane has its bars, and Tab scrolls
        // to the field at the bottom; no tool bar.
        {"tall.frm", TallPage(), 2},
    };
}

// A case is named by its form in the test's name and messages.
void PrintTo(const WalkCase &c, std::ostream *out) { *out << c.name; }

class SilentWalk : public ScreenTest {
protected:
    // What the program (and any viewer it started) wrote on standard error.
    std::string StandardError() { return read_file(root_ + "/stderr"); }
    void ExpectSilent(const std::string &when) {
        const std::string said = StandardError();
        EXPECT_EQ(said.find("Gtk-CRITICAL"), std::string::npos) << when << ":\n" << said;
        EXPECT_EQ(said.find("Gtk-WARNING"), std::string::npos) << when << ":\n" << said;
    }
    // Tab, once for every item and once more, so that the focus comes round again.  With
    // the empty field the walk started in, the focus is seen back in it once round.
    void WalkWithTab(int items, const Box *first = nullptr) {
        for (int i = 0; i < items && !HasFatalFailure(); ++i) Key(XK_Tab);
        if (first) {
            EXPECT_TRUE(WaitUntil([&] { return CaretIn(*first); }))
                << "the walk did not come round to the first field" << Picture("silent_round") << Said();
        }
        Key(XK_Tab);
    }
    // Ends the viewer the test follows, then the program the test started, as a user
    // would: a viewer whose form changed asks at the quit signal, and the box's default
    // button lets it go.  All they had to say is written then.
    void EndProgram() {
        for (bool started : {false, true}) {
            // The followed viewer (if any) first, then the started program.
            if (!started && followed_ <= 0) continue;
            if (started) Unfollow();
            kill(Shown(), SIGTERM);
            TopWindow asked;
            ASSERT_TRUE(WaitUntil([&] {
                if (ShownEnded()) return true;
                for (const TopWindow &w : Dialogs())
                    if (Title(w.id).rfind("EXIT ", 0) == 0) asked = w;
                return asked.id != 0;
            })) << Said();
            if (ShownEnded()) continue;
            ASSERT_TRUE(WaitDrawn(asked.id));
            MoveTo(asked.box.cx(), asked.box.cy());
            Key(XK_Return);
            ASSERT_TRUE(WaitUntil([&] { return ShownEnded(); })) << WholeScreen("silent_end") << Said();
        }
    }
};

class SilentWalkOnScreen : public SilentWalk, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(SilentWalkOnScreen, ShownAndWalkedWithTabTheToolkitHasNothingToComplainOf) {
    const WalkCase &c = GetParam();
    Start({"--", WriteForm(c.name, c.text)});
    ASSERT_FALSE(HasFatalFailure());
    ExpectSilent("once the page is shown");
    // The walk starts in the first item (green), given the focus by a click.
    const Box first = Find(kGreen, "silent_first");
    ASSERT_FALSE(first.empty());
    ClickInto(first, "silent_click");
    WalkWithTab(c.items, &first);
    ExpectSilent("after a walk with Tab");
    EndProgram();
    ExpectSilent("at the end");
}

INSTANTIATE_TEST_SUITE_P(Forms, SilentWalkOnScreen, ::testing::ValuesIn(WalkCases()),
                         [](const ::testing::TestParamInfo<WalkCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p && *p != '.'; ++p) name += *p;
                             return name;
                         });

// The preferences form, opened by the Preferences tool in a viewer of its own (which
// writes on the same standard error), shown and walked with Tab.
TEST_F(SilentWalk, ThePreferencesFormShownAndWalkedWithTabLeavesNothingToComplainOf) {
    Start({"--", WriteForm("any.frm", std::string(kPageHead) + "     a = new field { size = [\"20\", \"1\"]; }\n}\n")});
    ASSERT_FALSE(HasFatalFailure());
    std::vector<Box> tools;
    // Open, Save, Print, Mail, then Preferences.
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 8; })) << Picture("silent_tools");
    const Box preferences = tools[4];
    ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(preferences); })) << Picture("silent_tool");
    Click(preferences.cx(), preferences.cy());
    ASSERT_TRUE(FollowNewProcess()) << WholeScreen("silent_prefs") << Said();
    ExpectSilent("once the preferences are shown");
    // The keys go to the window under the pointer (no window manager here).
    MoveTo(Frame().box.cx(), Frame().box.cy());
    WalkWithTab(4);
    ExpectSilent("after a walk with Tab through the preferences");
    EndProgram();
    ExpectSilent("at the end");
}

// The bars are kept where they fit: the page pane of a tall page, beside a tool bar's
// pane of no height, shows its bar once the pointer comes to its right edge (the
// toolkit shows its bars on the pointer's approach), and the bar's slider is drawn.
TEST_F(SilentWalk, ATallPageKeepsItsBarBesideAToolBarPaneOfNoHeight) {
    Start({"--", WriteForm("tall.frm", TallPage())});
    ASSERT_FALSE(HasFatalFailure());
    const Box frame = Frame().box;
    const Box edge{frame.right() - 24, frame.y + 60, 24, frame.height / 3};
    // The slider: a mid grey (the page is white, the trough a lighter grey).
    auto slider = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return std::max({r, g, b}) - std::min({r, g, b}) < 12 && r >= 0x60 && r <= 0xB0;
    };
    // From the middle of the page to the edge, each move taken before the next.
    MoveTo(frame.cx(), frame.cy());
    MoveTo(edge.right() - 4, edge.cy());
    EXPECT_TRUE(WaitUntil([&] {
        const Shot s = Grab(edge);
        return s.count(s.box, slider) > 40;
    })) << Picture("silent_tall_bar")
        << Said();
    ExpectSilent("with the bar shown");
}

}  // namespace
}  // namespace screentest
