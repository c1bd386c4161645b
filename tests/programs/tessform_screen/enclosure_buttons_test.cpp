// An enclosure button that names no data group, as a user meets it: whichever the
// button's mode (enclose, extract, remove or display), the box says the button names no
// data group, in words that fit every mode, and the form stays as it was.
#include "active_colour.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

struct ModeButton {
    const char *type;
    uint32_t colour;
};

const ModeButton kModes[] = {{"enclose", kGreen}, {"extract", kBlue}, {"remove", kPink}, {"display", kYellow}};

// The form says it is an error form, so that its messages come as boxes whose text the
// test reads (an ordinary form's come as an error form, in a viewer of its own).
std::string ModeButtonsForm() {
    std::string text = "version = \"4.0.1\";\npws_formtype = \"error\";\npage1 = new page\n{\n";
    for (const ModeButton &m : kModes)
        text += std::string("     ") + m.type + " = new button { value = \"" + m.type + "\"; type = \"" + m.type +
                "\"; size = [\"12\", \"2\"]; bgcolor = " + ActiveColour(m.colour) + "; }\n";
    return text + "}\n";
}

class EnclosureButtonsOnScreen : public ScreenTest {};

TEST_F(EnclosureButtonsOnScreen, AButtonOfEveryModeWithoutADataGroupSaysSoWithoutNamingAMode) {
    Start({WriteForm("modes.frm", ModeButtonsForm())});
    for (const ModeButton &m : kModes) {
        SCOPED_TRACE(m.type);
        const Box button = Find(m.colour, m.type);
        ASSERT_FALSE(button.empty());
        Click(button.cx(), button.cy());
        TopWindow box;
        std::string told;
        ASSERT_TRUE(WaitUntil([&] {
            for (const TopWindow &w : Dialogs())
                if (!(told = pwstest::TextProperty(display_, w.id, "PAGEWISE_MESSAGE")).empty()) {
                    box = w;
                    return true;
                }
            return false;
        })) << WholeScreen(std::string("modes_") + m.type) << Said();
        EXPECT_EQ(told, "Button names no data group");
        EXPECT_EQ(Title(box.id), "ERROR IN FORM");
        ASSERT_TRUE(PointAt(box));
        Key(XK_Return);
        ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); })) << Said();
    }
    // Nothing was written to the form: the quit signal ends the viewer without a question.
    ExpectQuitWithoutAQuestion("modes_quit");
}

}  // namespace
}  // namespace screentest
