// The viewer keeps the terminal quiet: laying out forms with small items, a form whose
// computes fail and the sample form gives the toolkit no size it cannot draw in, so
// nothing of the toolkit's complaints reaches standard error.
#include "screen_fixture.h"

namespace screentest {
namespace {

struct QuietCase {
    const char *name;  // the form's file name
    std::string text;  // the form's text
};

// Four select cells for the lists and popups of the small items.
const char *const kCells = "     c1 = new cell { group = \"g\"; type = \"select\"; value = \"One\"; }\n"
                           "     c2 = new cell { group = \"g\"; type = \"select\"; value = \"Two\"; }\n"
                           "     c3 = new cell { group = \"g\"; type = \"select\"; value = \"Three\"; }\n"
                           "     c4 = new cell { group = \"g\"; type = \"select\"; value = \"Four\"; }\n";

std::vector<QuietCase> QuietCases() {
    return {
        {"order.frm", read_file(std::string(PWS_TEST_DATA) + "/forms/order.frm")},
        // A list one row high holds more rows than it shows; a field one character
        // wide; a multi-line field with bars asked for, smaller than a bar.
        {"small.frm", std::string("version = \"4.0.1\";\npage1 = new page\n{\n") + kCells +
                          "     l = new list { group = \"g\"; size = [\"10\", \"1\"]; }\n"
                          "     l2 = new list { group = \"g\"; size = [\"1\", \"1\"]; }\n"
                          "     f = new field { size = [\"1\", \"1\"]; }\n"
                          "     f2 = new field { size = [\"3\", \"2\"]; scrollvert = \"always\"; "
                          "scrollhoriz = \"always\"; }\n"
                          "     p = new popup { group = \"g\"; label = \"P\"; size = [\"1\", \"1\"]; }\n"
                          "     b = new box { size = [\"5\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n"},
        // Computes that call a function wrongly and one that does not exist.
        {"fails.xfdl", "<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.1\">\n<page sid=\"P\">\n"
                       "<field sid=\"A\"><value content=\"compute\"><compute>toupper()</compute></value></field>\n"
                       "<field sid=\"B\"><value content=\"compute\"><compute>nosuch.fn(\"x\")</compute></value>"
                       "</field>\n</page>\n</XFDL>\n"},
    };
}

// A case is named by its form in the test's name and messages.
void PrintTo(const QuietCase &c, std::ostream *out) { *out << c.name; }

class QuietOnScreen : public ScreenTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietOnScreen, TheToolkitHasNothingToSayOnStandardError) {
    const QuietCase &c = GetParam();
    ASSERT_FALSE(c.text.empty()) << c.name;
    Start({"--", WriteForm(c.name, c.text)});
    // Boxes the form brings are answered, so that every window has been laid out.
    for (int answered = 0; answered < 20; ++answered) {
        std::vector<TopWindow> dialogs = Dialogs();
        if (dialogs.empty()) break;
        ASSERT_TRUE(WaitDrawn(dialogs.front().id)) << Said();
        MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
        Key(XK_Return);
        const Window answeredId = dialogs.front().id;
        ASSERT_TRUE(WaitUntil([&] {
            for (const TopWindow &w : Dialogs())
                if (w.id == answeredId) return false;
            return true;
        })) << Said();
    }
    // The program ends: what it had to say is all written then.
    ASSERT_TRUE(WaitDrawn(Frame().id));
    kill(pid_, SIGTERM);
    if (!WaitUntil([&] { return Ended(); })) {
        kill(pid_, SIGKILL);
        WaitUntil([&] { return Ended(); });
    }
    const std::string said = read_file(root_ + "/stderr");
    EXPECT_EQ(said.find("Gtk-CRITICAL"), std::string::npos) << said;
    EXPECT_EQ(said.find("Gtk-WARNING"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Forms, QuietOnScreen, ::testing::ValuesIn(QuietCases()),
                         [](const ::testing::TestParamInfo<QuietCase> &info) {
                             std::string name;
                             for (const char *p = info.param.name; *p && *p != '.'; ++p) name += *p;
                             return name;
                         });

}  // namespace
}  // namespace screentest
