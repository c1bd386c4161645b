// The quit signal while a box is open, as a user meets it: text typed into a field and
// not yet committed (no Tab) still counts as a change, so the quit asks about it as it
// does without a box, instead of ending the program and losing the text.
#include "screen_fixture.h"

namespace screentest {
namespace {

const char *const kFieldForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                               "     name = new field { size = [\"30\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                               "}\n";

class QuitWhileBoxedOnScreen : public ScreenTest {
protected:
    // Types a word into the field without Tab; answers the tools of the bar.
    std::vector<Box> TypeIntoField(const std::string &word = "cat") {
        Start({WriteForm("quit.frm", kFieldForm)});
        Box field;
        EXPECT_TRUE(WaitUntil([&] { return !(field = Grab(Frame().box).find(kGreen)).empty(); })) << Said();
        std::vector<Box> tools;
        // Open, Save, Print, Mail, Preferences, the two spelling tools, Field Options,
        // Help Mode and About.
        EXPECT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 10; })) << tools.size() << " tools" << Said();
        if (HasFailure()) return {};
        ClickInto(field, "quit_field");
        Type(word);
        return tools;
    }
    // Clicks a tool once the viewer has enabled it and waits for the box it opens (its
    // title or text holds shows); then sends the quit signal, which must ask about the
    // changed form before anything ends.
    void QuitWhileShown(const Box &tool, const std::string &shows) {
        ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(tool); })) << Picture("quit_tool");
        Click(tool.cx(), tool.cy());
        const TopWindow box = AwaitDialogWith(shows, "quit_box");
        ASSERT_NE(box.id, 0u);
        ASSERT_TRUE(WaitDrawn(box.id));
        kill(pid_, SIGTERM);
        TopWindow asked;
        std::string told;
        ASSERT_TRUE(WaitUntil([&] {
            for (const TopWindow &w : Dialogs())
                if (Title(w.id).rfind("EXIT ", 0) == 0 &&
                    !(told = pwstest::TextProperty(display_, w.id, "PAGEWISE_MESSAGE")).empty())
                    asked = w;
            return asked.id != 0;
        })) << "status " << exitStatus_ << WholeScreen("quit_asked") << Said();
        EXPECT_EQ(told, "One or more forms have changed.\nAre you sure you want to exit this program?");
        // The box that was open has gone; the question is the only one.
        EXPECT_EQ(Dialogs().size(), 1u) << WholeScreen("quit_boxes");
        // Yes (its default button) ends the program as asked.
        ASSERT_TRUE(PointAt(asked));
        Key(XK_Return);
        ASSERT_TRUE(WaitUntil([&] { return Ended(); })) << WholeScreen("quit_yes") << Said();
        EXPECT_TRUE(WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0) << "status " << exitStatus_ << Said();
    }
};

TEST_F(QuitWhileBoxedOnScreen, TypedTextIsAskedAboutWhenTheQuitSignalComesWhileTheAboutBoxIsOpen) {
    const std::vector<Box> tools = TypeIntoField();
    ASSERT_FALSE(tools.empty());
    QuitWhileShown(tools.back(), "About");
}

TEST_F(QuitWhileBoxedOnScreen, TypedTextIsAskedAboutWhenTheQuitSignalComesWhileTheSpellingNoteIsOpen) {
    const std::vector<Box> tools = TypeIntoField();
    ASSERT_FALSE(tools.empty());
    // Check Spelling is the sixth tool; the typed word is known, so the check ends with
    // its note at once.
    QuitWhileShown(tools[5], "finished checking the whole text field");
}

TEST_F(QuitWhileBoxedOnScreen, TypedTextIsAskedAboutWhenTheQuitSignalComesWhileTheCheckSpellingDialogIsOpen) {
    // A word the check does not know: its dialog stays open, asking about it.
    const std::vector<Box> tools = TypeIntoField("glimbrous");
    ASSERT_FALSE(tools.empty());
    QuitWhileShown(tools[5], "Check Spelling");
}

TEST_F(QuitWhileBoxedOnScreen, TypedTextIsAskedAboutWhenTheQuitSignalComesWhileCheckAllSpellingAsks) {
    const std::vector<Box> tools = TypeIntoField("glimbrous");
    ASSERT_FALSE(tools.empty());
    // Check All Spelling is the seventh tool.
    QuitWhileShown(tools[6], "Check Spelling");
}

}  // namespace
}  // namespace screentest
