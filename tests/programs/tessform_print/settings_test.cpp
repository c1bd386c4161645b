// Print settings as a form gives them, and the pages a print walks through.
#include "print_fixture.h"
#include "tessform/print/tp_settings.h"

namespace printtest {
namespace {

using tessform::NextPrintPage;
using tessform::NodeName;
using tessform::PrintSettings;
using tessform::ReadPrintSettings;

// Reads forms with various printsettings through ReadPrintSettings and checks the fields that come
// out, then feeds the page filter to NextPrintPage to see which pages a print would visit. The
// settings are looked up for a given page and, if there is one, the item that started the print.
// Nothing is drawn here; the forms alone are enough. These three pages serve as the common body,
// and tests put their settings line in front.
const char kPages[] =
    "P1 = new page { a = new field { value = \"one\"; } }\n"
    "P2 = new page { b = new field { value = \"two\"; } }\n"
    "P3 = new page { c = new field { value = \"three\"; } }\n";

class PrintSettingsTest : public PrintTest {
protected:
    // The names of the pages a print with these settings walks through.
    static std::string walk(PWSObject *form, const PrintSettings &s) {
        // Starts from the form's first child, which NextPrintPage steps past. That child is
        // therefore not P1, or P1 could not head the unfiltered list. Each page found is the
        // starting point for the next, until null ends the walk.
        std::string names;
        for (PWSObject *p = NextPrintPage(UFLGetChildren(form), s.pageFilter); p; p = NextPrintPage(p, s.pageFilter))
            names += (names.empty() ? "" : " ") + NodeName(p);
        return names;
    }
};

TEST_F(PrintSettingsTest, PageFiltersKeepOrOmitNamedPages) {
    struct Case {
        const char *pages;
        const char *printed;
    };
    // "keep" without names keeps nothing, while an unknown rule filters nothing.
    const Case cases[] = {
        {"", "P1 P2 P3"},
        {"\"omit\", \"P1\"", "P2 P3"},
        {"\"keep\", \"P1\", \"P3\"", "P1 P3"},
        {"\"bogus\", \"P1\"", "P1 P2 P3"},
        {"\"keep\"", ""},
        {"\"omit\", \"P1\", \"P2\", \"P3\"", ""},
    };
    for (const Case &c : cases) {
        // The empty case leaves the whole printsettings line out instead of writing an empty list.
        const std::string settings =
            *c.pages ? std::string("printsettings = [pages = [") + c.pages + "]];\n" : std::string();
        PWSObject *form = read(settings + kPages);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(walk(form, ReadPrintSettings(form, page(form, "P1"), nullptr)), c.printed) << c.pages;
    }
}

TEST_F(PrintSettingsTest, TheDialogEntriesAndTheBorder) {
    PWSObject *form = read(
        "printsettings = [dialog = [active = \"off\", copies = \"3\", orientation = \"landscape\", "
        "printpages = [active = \"on\", choice = \"current\"]], borderwidth = \"0\"];\n" +
        std::string(kPages));
    ASSERT_NE(form, nullptr);
    const PrintSettings s = ReadPrintSettings(form, page(form, "P2"), nullptr);
    ASSERT_NE(s.node, nullptr);
    EXPECT_TRUE(s.dialogOff);
    EXPECT_EQ(s.copies, 3);
    EXPECT_TRUE(s.landscape);
    EXPECT_TRUE(s.pageChoiceEnabled);
    EXPECT_TRUE(s.currentPageChosen);
    // Two flags tell "0" from no entry: a width of 0 sets borderGiven with border false, and only
    // without an entry does the preference decide.
    EXPECT_TRUE(s.borderGiven);
    EXPECT_FALSE(s.border);

    // Nothing given: the dialog shows, portrait, no copies, border as the preference says.
    PWSObject *plain = read(kPages);
    const PrintSettings none = ReadPrintSettings(plain, page(plain, "P1"), nullptr);
    EXPECT_EQ(none.node, nullptr);
    EXPECT_FALSE(none.dialogOff);
    EXPECT_FALSE(none.landscape);
    EXPECT_EQ(none.copies, 0);
    EXPECT_FALSE(none.borderGiven);
}

TEST_F(PrintSettingsTest, TheItemWinsOverThePageAndThePageOverTheForm) {
    PWSObject *form = read(
        "printsettings = [borderwidth = \"0\"];\n"
        "P1 = new page {\n"
        "  printsettings = [borderwidth = \"1\"];\n"
        "  go = new button { type = \"print\"; printsettings = [dialog = [active = \"off\"]]; }\n"
        "  a = new field { value = \"one\"; }\n}\n"
        "P2 = new page { b = new field { value = \"two\"; } }\n");
    ASSERT_NE(form, nullptr);
    PWSObject *button = UFLDereference(form, "P1.go", 0, UFL_SCOPE_ITEM);
    ASSERT_NE(button, nullptr);
    // The button's settings replace the page's as a whole and are not merged: they give no
    // borderwidth, so borderGiven stays false although both page and form have one.
    const PrintSettings fromItem = ReadPrintSettings(form, page(form, "P1"), button);
    EXPECT_TRUE(fromItem.dialogOff);
    EXPECT_FALSE(fromItem.borderGiven);
    const PrintSettings fromPage = ReadPrintSettings(form, page(form, "P1"), nullptr);
    EXPECT_TRUE(fromPage.border);
    // P2 has no settings of its own, so the form's borderwidth of 0 applies.
    const PrintSettings fromForm = ReadPrintSettings(form, page(form, "P2"), nullptr);
    EXPECT_TRUE(fromForm.borderGiven);
    EXPECT_FALSE(fromForm.border);
}

}  // namespace
}  // namespace printtest
