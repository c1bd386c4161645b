// The headers and footers of a print, as a user meets them: a print button whose own
// print settings carry headers and footers prints them on its sheets; one whose own
// settings carry none prints the form's; the tool bar's Print and print mode (-p) print
// the form's whatever its buttons carry.  There is no printer here: prints go to PDF files, read back with
// poppler's pdftotext.
#include <dirent.h>

#include "../../support/pws_test_run.h"
#include "active_colour.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// The form: its own settings (no print dialog, the form's decorations), one page with a
// body text and a print button (green once the page takes input) with settings of its
// own (the button's decorations, when given).
std::string PrintDecoratedForm(const std::string &buttonDecorations) {
    return "version = \"4.1.0\";\n"
           "printsettings = [dialog = [active = \"off\"]];\n"
           "x_printsettings = [header = [center = \"FormHead\"], footer = [left = \"FormFoot\"]];\n"
           "P1 = new page {\n"
           "  body = new label { value = \"BodyText\"; }\n"
           "  go = new button { type = \"print\"; value = \"Print\"; size = [\"12\", \"2\"]; "
           "bgcolor = " + ActiveColour(kGreen) + "; printsettings = [dialog = [active = \"off\"]]; " +
           buttonDecorations + " }\n}\n";
}

const char *const kPrintButtonDecorations =
    "x_printsettings = [header = [right = \"ButtonHead\"], footer = [center = \"Sheet \" +. "
    "viewer.x_printsheet()]];";

class PrintDecorationsOnScreen : public ScreenTest {
protected:
    // The text of the PDF file the program printed, once it holds the body (empty at
    // the deadline).
    std::string PrintedText() {
        std::string text;
        WaitUntil([&] {
            const std::string folder = root_ + "/data/pagewise/printed";
            DIR *d = opendir(folder.c_str());
            if (!d) return false;
            while (dirent *e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) {
                    int status = -1;
                    text = pwstest::run_program({"pdftotext", "-layout", folder + "/" + name, "-"}, &status);
                    if (status == 0 && text.find("BodyText") != std::string::npos) break;
                    text.clear();
                }
            }
            closedir(d);
            return !text.empty();
        });
        return text;
    }
    // Presses the page's print button and answers what was printed.
    std::string PrintFromTheWindow(const std::string &name, const std::string &form) {
        Start({WriteForm(name, form)});
        const Box go = Find(kGreen, "print_button");
        if (go.empty()) return "";
        Click(go.cx(), go.cy());
        return PrintedText();
    }
};

TEST_F(PrintDecorationsOnScreen, APrintButtonWithDecorationsOfItsOwnPrintsThem) {
    const std::string text = PrintFromTheWindow("own.frm", PrintDecoratedForm(kPrintButtonDecorations));
    EXPECT_NE(text.find("BodyText"), std::string::npos) << text << Said();
    EXPECT_NE(text.find("ButtonHead"), std::string::npos) << text;
    EXPECT_NE(text.find("Sheet 1"), std::string::npos) << text;
    // The button's decorations replace the form's.
    EXPECT_EQ(text.find("FormHead"), std::string::npos) << text;
    EXPECT_EQ(text.find("FormFoot"), std::string::npos) << text;
}

TEST_F(PrintDecorationsOnScreen, APrintButtonWithoutDecorationsOfItsOwnPrintsTheForms) {
    const std::string text = PrintFromTheWindow("form.frm", PrintDecoratedForm(""));
    EXPECT_NE(text.find("BodyText"), std::string::npos) << text << Said();
    EXPECT_NE(text.find("FormHead"), std::string::npos) << text;
    EXPECT_NE(text.find("FormFoot"), std::string::npos) << text;
}

TEST_F(PrintDecorationsOnScreen, TheToolBarsPrintPrintsTheFormsDecorationsWhateverItsButtonsCarry) {
    Start({WriteForm("tool.frm", PrintDecoratedForm(kPrintButtonDecorations))});
    ASSERT_FALSE(Find(kGreen, "print_tool_form").empty());
    // Print is the third tool.  The viewer enables its tools once the form is up: a
    // click that prints nothing is given again.
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 8; })) << Picture("print_tools");
    std::string text;
    for (int round = 0; round < 3 && text.empty(); ++round) {
        Click(tools[2].cx(), tools[2].cy());
        text = PrintedText();
    }
    EXPECT_NE(text.find("BodyText"), std::string::npos) << text << Said();
    EXPECT_NE(text.find("FormHead"), std::string::npos) << text;
    EXPECT_NE(text.find("FormFoot"), std::string::npos) << text;
    EXPECT_EQ(text.find("ButtonHead"), std::string::npos) << text;
}

TEST_F(PrintDecorationsOnScreen, PrintModePrintsTheFormsDecorationsWhateverItsButtonsCarry) {
    Launch({"-p", "--", WriteForm("mode.frm", PrintDecoratedForm(kPrintButtonDecorations))});
    ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 120000)) << Said();
    EXPECT_TRUE(WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0) << Said();
    const std::string text = PrintedText();
    EXPECT_NE(text.find("BodyText"), std::string::npos) << text << Said();
    EXPECT_NE(text.find("FormHead"), std::string::npos) << text;
    EXPECT_NE(text.find("FormFoot"), std::string::npos) << text;
    EXPECT_EQ(text.find("ButtonHead"), std::string::npos) << text;
}

}  // namespace
}  // namespace screentest
