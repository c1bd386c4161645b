// Opening a form by typing its path into the Open dialog's location bar: the form
// opens (in a viewer of its own), and the toolkit has nothing to complain about on
// standard error, also when the path typed passes through a folder that does not
// exist (a slip, taken back), nor about the viewer left behind.  The same for a path
// typed as the Save dialog's name.
#include "screen_fixture.h"

namespace screentest {
namespace {

struct TypedCase {
    const char *name;
    bool save;             // the Save dialog, else the Open dialog
    unsigned long opener;  // the key that opens the location bar or selects the name typed over
    bool control;          // the opener with Control
    bool absolute;         // the text typed goes on from the test's own folder, else from the dialog's
    std::string typed;     // after the opener; '\b' is BackSpace
};

std::ostream &operator<<(std::ostream &o, const TypedCase &c) { return o << c.name; }

class OpenTypedOnScreen : public ScreenTest, public ::testing::WithParamInterface<TypedCase> {
protected:
    // A key given with a modifier held (Control_L), waited for as Key is.
    void KeyWith(unsigned long modifier, unsigned long keysym) {
        ASSERT_TRUE(pwstest::FakeKeyHalf(display_, modifier, true));
        ExpectTaken("a modifier");
        Key(keysym);
        ASSERT_TRUE(pwstest::FakeKeyHalf(display_, modifier, false));
        ExpectTaken("the release of a modifier");
    }
    // Types text as Type does, and '\b' as BackSpace.
    void TypeAndTakeBack(const std::string &text) {
        size_t start = 0;
        for (size_t back; (back = text.find('\b', start)) != std::string::npos; start = back + 1) {
            Type(text.substr(start, back - start));
            Key(XK_BackSpace);
            if (HasFatalFailure()) return;
        }
        Type(text.substr(start));
    }
    // Whether a window of this title (a viewer's frame, of whichever process) shows a
    // colour.
    bool Shows(const std::string &title, uint32_t colour) {
        for (Window w : Stack()) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable || Title(w) != title) continue;
            if (!Grab(Box{a.x, a.y, a.width, a.height}).find(colour).empty()) return true;
        }
        return false;
    }
    // The toolkit's complaints on standard error (of the viewer and of the viewers it
    // started).
    std::vector<std::string> Complaints() {
        std::vector<std::string> out;
        std::istringstream said(read_file(root_ + "/stderr"));
        for (std::string line; std::getline(said, line);)
            if (line.find("-CRITICAL") != std::string::npos || line.find("Gtk-WARNING") != std::string::npos)
                out.push_back(line);
        return out;
    }
};

TEST_P(OpenTypedOnScreen, APathTypedIntoTheLocationBarOpensTheFormWithoutComplaintsFromTheToolkit) {
    const TypedCase &c = GetParam();
    ASSERT_EQ(mkdir((root_ + "/d/sub").c_str(), 0700), 0);
    // Forms of a field a line high and no tool bar: the viewer left behind loses the
    // focus to the new one and is laid out again then, its tool bar's empty pane too.
    const auto form = [](const char *rgb) {
        return std::string("version = \"4.0.1\";\npage1 = new page\n{\n     f = new field { size = [\"20\", \"1\"]; "
                           "bgcolor = [") +
               rgb + "]; }\n}\n";
    };
    WriteForm("sub/red.frm", form("\"255\", \"0\", \"0\""));
    Start({WriteForm("start.frm", form("\"0\", \"200\", \"0\""))});
    ASSERT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(kGreen).empty(); })) << Said();
    std::vector<Box> tools;
    const size_t tool = c.save ? 1 : 0;  // the bar's Open and Save
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() > tool && InColour(tools[0]); })) << Picture("tools");
    Click(tools[tool].cx(), tools[tool].cy());
    std::vector<TopWindow> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Said();
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    if (c.control)
        KeyWith(XK_Control_L, c.opener);
    else
        Key(c.opener);
    TypeAndTakeBack((c.absolute ? root_.substr(1) : std::string()) + c.typed);
    ASSERT_FALSE(HasFatalFailure());
    Key(XK_Return);
    // Open: the form opens in a viewer of its own; save: the form is written where typed.
    const std::string saved = root_ + "/d/sub/saved.frm";
    EXPECT_TRUE(WaitUntil([&] {
        return Dialogs().empty() &&
               (c.save ? read_file(saved).find("bgcolor") != std::string::npos : Shows("red.frm", kRed));
    })) << WholeScreen("open_typed")
        << Said();
    EXPECT_EQ(Complaints(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Typed, OpenTypedOnScreen,
    ::testing::Values(
        // '/' opens the bar with the slash in it: the rest of an absolute path.
        TypedCase{"absolute", false, XK_slash, false, true, "/d/sub/red.frm"},
        // Relative to the folder the dialog shows (that of the form on screen): a
        // mistyped folder first, and a name typed into it, taken back.
        TypedCase{"slip_taken_back", false, XK_l, true, false, "sbu/red" + std::string(7, '\b') + "sub/red.frm"},
        // An absolute path through a folder that does not exist, taken back to the
        // folder above it.
        TypedCase{"missing_folder", false, XK_slash, false, true,
                  "/nothere/red" + std::string(11, '\b') + "d/sub/red.frm"},
        // The Save dialog's name, all of it selected and typed over, with the same slip.
        TypedCase{"save_slip_taken_back", true, XK_a, true, false,
                  "sbu/saved" + std::string(9, '\b') + "sub/saved.frm"}),
    [](const ::testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screentest
