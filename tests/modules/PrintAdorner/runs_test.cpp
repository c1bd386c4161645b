// The print decorations as the viewer reaches them: the election on the adorner's
// topic, the runs with their counters, the header and footer metrics, and the texts of
// each sheet with the placeholder tags of the compute package "viewer" replaced.
#include <regex>
#include <vector>

#include "pa_fixture.h"

namespace patest {
namespace {

// Three pages after global; the header and footer carry tags through the package's
// functions, computed like any other value.
const char kThreePages[] =
    "version = \"4.1.0\";\n"
    "x_printsettings = [header = [left = \"Sheet \" +. viewer.x_printsheet() +. \" of \" +. "
    "viewer.x_printtotalformpages(), center = \"\", right = viewer.x_printtime() +. \"|\" +. "
    "viewer.x_printdate()], footer = [center = \"Page \" +. viewer.x_printformpage() +. \" of \" +. "
    "viewer.x_printtotalformpages(), right = viewer.x_printpagesheet() +. \"/\" +. viewer.x_printtotalpagesheets() "
    "+. \" \" +. viewer.x_printactualformpage() +. \"/\" +. viewer.x_printactualtotalformpages()]];\n"
    "%PAGES%"
    "P1 = new page { a = new field { value = \"one\"; } }\n"
    "P2 = new page { b = new field { value = \"two\"; } }\n"
    "P3 = new page { c = new field { value = \"three\"; } }\n";

// Builds the form by putting the pages list in place of %PAGES%. The argument is the inside of the
// list with its quotes: "omit", "P2" becomes printsettings = [pages = ["omit", "P2"]];. An empty
// argument removes the marker, so the form has no printsettings at all.
std::string three_pages(const std::string &pages) {
    std::string text = kThreePages;
    // The 7 is the length of %PAGES%. The marker has to stay in kThreePages: without it find gives
    // npos and replace throws.
    text.replace(text.find("%PAGES%"), 7, pages.empty() ? "" : "printsettings = [pages = [" + pages + "]];\n");
    return text;
}

// The node found is part of the form's own tree, not a copy. It goes when the form is destroyed,
// and destroying it takes the page out of the form.
PWSObject *page_named(PWSObject *form, const char *name) { return UFLDereference(form, name, 0, UFL_SCOPE_PAGE); }

// Outside a print run the functions give their tags as plain text. The second field shows that
// joined tags stay whole side by side, so a later replacement can still find each one.
TEST_F(PrintAdornerModule, FunctionsAnswerTheirTagsInAFormsComputes) {
    PWSObject *form = read_form(
        "version = \"4.1.0\";\np = new page {\n"
        "  a = new field { value = viewer.x_printsheet(); }\n"
        "  b = new field { value = \"[\" +. viewer.x_printtime() +. viewer.x_printactualformpage() +. \"]\"; }\n}\n");
    ASSERT_NE(form, nullptr) << pwstest::last_record().message;
    EXPECT_EQ(value(form, "p.a.value"), "#SpecialSheetIDTag#");
    EXPECT_EQ(value(form, "p.b.value"), "[#SpecialTimeIDTag##SpecialActualFormID#]");
    UFLDestroy(form);
}

// What counts is x_printsettings, not printsettings: the plain form has a pages list under
// printsettings and still elects nobody, whether the form or the option node is passed.
TEST_F(PrintAdornerModule, TheAdornerIsElectedOnlyForFormsWithPrintDecorations) {
    PWSObject *form = read_form(three_pages(""));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(elect(form), adorner());
    PWSObject *plain = read_form("version = \"4.1.0\";\nprintsettings = [pages = [\"keep\", \"p\"]];\n"
                                 "p = new page { a = new field { value = \"1\"; } }\n");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(elect(plain), nullptr);
    // From the print settings of the global item, as the viewer passes it.
    PWSObject *settings = UFLDereference(plain, "global.global.printsettings", 0, UFL_SCOPE_OPTION);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(elect(settings), nullptr);
    UFLDestroy(plain);
    UFLDestroy(form);
}

// The texts come in the order header left, center, right, then footer left, center, right. The
// form has no footer left, so texts[3] is absent, just as the empty header center is.
TEST_F(PrintAdornerModule, FirstSheetsShowCountersAndPagesInTheTagsPlaces) {
    PWSObject *form = read_form(three_pages(""));
    ASSERT_NE(form, nullptr);
    PWSObject *a = adorner();
    int32_t run = 0;
    ASSERT_EQ(PDStartPrintRun(a, form, &run), 0);
    Sheet first = decorate(a, run, page_named(form, "P1"), 1, 1);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.texts[0], "Sheet 1 of 3");
    EXPECT_EQ(first.texts[1], "-");  // an empty element is no text
    // The run reads the real clock here, so only the shape can be checked: hour 1 to 12 without a
    // leading zero, a bar, then month, two-digit day and year.
    EXPECT_TRUE(std::regex_match(first.texts[2], std::regex("([1-9]|1[0-2]):[0-5][0-9] (AM|PM)\\|[A-Z][a-z]{2} "
                                                            "[0-3][0-9] [0-9]{4}")))
        << first.texts[2];
    EXPECT_EQ(first.texts[3], "-");
    EXPECT_EQ(first.texts[4], "Page 1 of 3");
    EXPECT_EQ(first.texts[5], "1/1 1/3");
    // P2 is skipped to tell the counters apart. The sheet counter and the actual form page count
    // what was decorated and give 2, while the form page is the place in the form and gives 3.
    Sheet third = decorate(a, run, page_named(form, "P3"), 1, 1);
    EXPECT_EQ(third.texts[0], "Sheet 2 of 3");
    EXPECT_EQ(third.texts[4], "Page 3 of 3");
    EXPECT_EQ(third.texts[5], "1/1 2/3");
    EXPECT_EQ(PDFinishPrintRun(a, run, form), 0);
    UFLDestroy(form);
}

// The sheet counter grows with every call, but its total is the number of form pages, so the
// fourth sheet of P2 reads "Sheet 4 of 3". The actual form page stays 1 because all four sheets
// belong to the same page.
TEST_F(PrintAdornerModule, APageOnFourSheetsCountsItsFormPageOnce) {
    PWSObject *form = read_form(three_pages(""));
    ASSERT_NE(form, nullptr);
    PWSObject *a = adorner();
    int32_t run = 0;
    ASSERT_EQ(PDStartPrintRun(a, form, &run), 0);
    Sheet last;
    // Only the last sheet is checked, but the three before it are needed to move the run's counter
    // up to 4.
    for (int sheet = 1; sheet <= 4; ++sheet) last = decorate(a, run, page_named(form, "P2"), sheet, 4);
    EXPECT_EQ(last.texts[0], "Sheet 4 of 3");
    EXPECT_EQ(last.texts[4], "Page 2 of 3");
    EXPECT_EQ(last.texts[5], "4/4 1/3");
    EXPECT_EQ(PDFinishPrintRun(a, run, form), 0);
    UFLDestroy(form);
}

// The last number of the footer's right text is the total the pages list leaves of the three form
// pages. Each case gets a form and a run of its own, so no counter carries over.
TEST_F(PrintAdornerModule, KeepAndOmitCountThePagesARunPrints) {
    struct Case {
        const char *pages;
        const char *actual;
    };
    // Repeated names count once and unknown names not at all: keep with P2, P2 and NoSuchPage
    // leaves 1, omit with P1 twice leaves 3 - 1 = 2. A bare keep leaves 0 and a bare omit 3. An
    // unknown first word filters nothing.
    const Case cases[] = {
        {"\"keep\", \"P2\", \"P2\", \"NoSuchPage\"", "1"},
        {"\"omit\", \"P1\", \"P1\"", "2"},
        {"\"keep\"", "0"},
        {"\"omit\"", "3"},
        {"\"keep\", \"P1\", \"P3\"", "2"},
        {"\"bogus\", \"P1\"", "3"},
        {"", "3"},
    };
    PWSObject *a = adorner();
    for (const Case &c : cases) {
        PWSObject *form = read_form(three_pages(c.pages));
        ASSERT_NE(form, nullptr) << c.pages;
        int32_t run = 0;
        ASSERT_EQ(PDStartPrintRun(a, form, &run), 0) << c.pages;
        // P1 is decorated even where the list leaves it out. The list changes only the total:
        // omitting P1 still gives "1/1 1/2", and the bare keep "1/1 1/0".
        Sheet sheet = decorate(a, run, page_named(form, "P1"), 1, 1);
        EXPECT_EQ(sheet.texts[5], std::string("1/1 1/") + c.actual) << c.pages;
        EXPECT_EQ(PDFinishPrintRun(a, run, form), 0);
        UFLDestroy(form);
    }
}

// The run has to reach the form's pages from the option node alone. "Page 3 of 3" counts every
// page, while the actual total is 2 because P2 is omitted.
TEST_F(PrintAdornerModule, TheViewerMayHandTheGlobalItemsPrintSettings) {
    PWSObject *form = read_form(three_pages("\"omit\", \"P2\""));
    ASSERT_NE(form, nullptr);
    PWSObject *settings = UFLDereference(form, "global.global.printsettings", 0, UFL_SCOPE_OPTION);
    ASSERT_NE(settings, nullptr);
    PWSObject *a = elect(settings);
    ASSERT_EQ(a, adorner());
    int32_t run = 0;
    ASSERT_EQ(PDStartPrintRun(a, settings, &run), 0);
    Sheet sheet = decorate(a, run, page_named(form, "P3"), 1, 1);
    EXPECT_EQ(sheet.texts[4], "Page 3 of 3");
    EXPECT_EQ(sheet.texts[5], "1/1 1/2");
    EXPECT_EQ(PDFinishPrintRun(a, run, settings), 0);
    UFLDestroy(form);
}

// Empty strings count as absent texts, so a header of two empty elements takes no height. One
// footer text is enough to give the footer its height, here 19 for the 14 passed.
TEST_F(PrintAdornerModule, MetricsFollowTheTextsPresent) {
    PWSObject *form = read_form("version = \"4.1.0\";\n"
                                "x_printsettings = [header = [left = \"\", center = \"\"], footer = [center = \"f\"]];\n"
                                "p = new page { a = new field { value = \"1\"; } }\n");
    ASSERT_NE(form, nullptr);
    PWSObject *a = adorner();
    // Both heights start at -1, so the 0 expected for the header can only have been written by the
    // call.
    int32_t run = 0, header = -1, footer = -1;
    ASSERT_EQ(PDStartPrintRun(a, form, &run), 0);
    ASSERT_EQ(PDGetMetrics(a, run, nullptr, 14, &header, &footer), 0);
    EXPECT_EQ(header, 0);
    EXPECT_EQ(footer, 19);
    EXPECT_EQ(PDFinishPrintRun(a, run, form), 0);
    UFLDestroy(form);
}

// A run that went back to the form for each sheet would show "changed". The old text must
// therefore be copied at the start, with only its tags filled in per sheet.
TEST_F(PrintAdornerModule, TheTextsAreTheRunsOwnFromItsStart) {
    PWSObject *form = read_form(three_pages(""));
    ASSERT_NE(form, nullptr);
    PWSObject *a = adorner();
    int32_t run = 0;
    ASSERT_EQ(PDStartPrintRun(a, form, &run), 0);
    // The form's footer changes (and its old value is freed) while the run lasts.
    ASSERT_EQ(UFLSetLiteralByRef(form, "global.global.x_printsettings[footer][center]", 0, "changed"), 0);
    Sheet sheet = decorate(a, run, page_named(form, "P1"), 1, 1);
    EXPECT_EQ(sheet.texts[4], "Page 1 of 3");
    EXPECT_EQ(PDFinishPrintRun(a, run, form), 0);
    UFLDestroy(form);
}

// Calls to the two runs are mixed on purpose. The first run reaches sheet 3 while the second has
// done one, and finishing the first leaves the second's counter alone, so its next sheet is 2.
TEST_F(PrintAdornerModule, OverlappingRunsKeepSeparateCounters) {
    PWSObject *form = read_form(three_pages(""));
    ASSERT_NE(form, nullptr);
    PWSObject *a = adorner();
    int32_t first = 0, second = 0;
    ASSERT_EQ(PDStartPrintRun(a, form, &first), 0);
    ASSERT_EQ(PDStartPrintRun(a, form, &second), 0);
    // Run numbers are given out one after another, so no other run may start between these two
    // calls.
    EXPECT_EQ(second, first + 1);
    decorate(a, first, page_named(form, "P1"), 1, 1);
    decorate(a, first, page_named(form, "P2"), 1, 1);
    EXPECT_EQ(decorate(a, second, page_named(form, "P1"), 1, 1).texts[0], "Sheet 1 of 3");
    EXPECT_EQ(decorate(a, first, page_named(form, "P3"), 1, 1).texts[0], "Sheet 3 of 3");
    EXPECT_EQ(PDFinishPrintRun(a, first, form), 0);
    EXPECT_EQ(decorate(a, second, page_named(form, "P2"), 1, 1).texts[0], "Sheet 2 of 3");
    EXPECT_EQ(PDFinishPrintRun(a, second, form), 0);
    UFLDestroy(form);
}

TEST_F(PrintAdornerModule, AnUnknownRunAndAFormWithoutPagesFailWith118) {
    PWSObject *a = adorner();
    ASSERT_NE(a, nullptr);
    int32_t header = 0, footer = 0;
    PWSObject *form = read_form(three_pages(""));
    ASSERT_NE(form, nullptr);
    // The test counts on the few runs of this suite never being given this number.
    const int32_t unknown = 0x7FFF0000;
    TEClearError(theGlobalSystem);
    EXPECT_NE(PDGetMetrics(a, unknown, nullptr, 10, &header, &footer), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).message, PWS_MSG_CALL_FAILED);
    EXPECT_NE(decorate(a, unknown, page_named(form, "P1"), 1, 1).status, 0);
    // The calls before leave records too, so the list is cleared again to be sure that the next
    // record comes from PDFinishPrintRun.
    TEClearError(theGlobalSystem);
    EXPECT_NE(PDFinishPrintRun(a, unknown, form), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).message, PWS_MSG_CALL_FAILED);
    // A finished run is gone.
    int32_t run = 0;
    ASSERT_EQ(PDStartPrintRun(a, form, &run), 0);
    ASSERT_EQ(PDFinishPrintRun(a, run, form), 0);
    EXPECT_NE(PDFinishPrintRun(a, run, form), 0);
    UFLDestroy(form);

    // A form whose only page is global: its pages taken away after reading.
    PWSObject *lonely = read_form(three_pages(""));
    ASSERT_NE(lonely, nullptr);
    for (const char *name : {"P1", "P2", "P3"}) ASSERT_EQ(UFLDestroy(page_named(lonely, name)), 0);
    TEClearError(theGlobalSystem);
    EXPECT_NE(PDStartPrintRun(a, lonely, &run), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).message, PWS_MSG_CALL_FAILED);
    UFLDestroy(lonely);
}

TEST_F(PrintAdornerModule, MissingArgumentsAreRefusedWith107) {
    PWSObject *a = adorner();
    char *t[6] = {};
    TEClearError(theGlobalSystem);
    // The page is the one argument left out; all six text pointers are given. The record expected
    // names the parameters, not the failed call an unknown run reports.
    EXPECT_NE(PDGetDecorations(a, 1, nullptr, 1, 1, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]), 0);
    EXPECT_EQ(last_error().message, PWS_MSG_INVALID_PARAMETERS);
}

}  // namespace
}  // namespace patest
