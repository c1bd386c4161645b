// The form checker's walk: arguments, the version, item and option names, page
// counts, how the callback's answers steer the run, and what each report carries
// (reference with line, excerpt, highlight).
#include <algorithm>
#include <string>

#include "flint/flt_private.h"
#include "flint_fixture.h"
#include "pwx_registry.h"

namespace {

using flinttest::Collector;
using flinttest::FlintTest;

// Builds small forms in memory, runs FLTCheckForm over them and compares what the callback
// gathered in a Collector with the expected messages, references, excerpts and highlights. Most
// tests take a form from form(), hang nodes on it with item(), option() or add(), and pass it to
// check() with a level. The level is the lowest severity reported: 0 lets style findings through,
// 1 doubtful ones, 2 errors alone. The run's result is tested beside the reports, because errors,
// a cancel, a stop and other callback answers each leave their own value there.
TEST_F(FlintTest, RefusesBadArgumentsAndNamesItsVersion) {
    Collector c;
    PWSObject *f = form();
    EXPECT_EQ(FLTCheckForm(nullptr, &c, flinttest::collect, 0), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_INVALID_PARAMETERS);
    EXPECT_EQ(FLTCheckForm(f, &c, nullptr, 0), -1);
    // Levels run from 0 to 2, so 3 and -1 are the nearest values outside on either side.
    EXPECT_EQ(FLTCheckForm(f, &c, flinttest::collect, 3), -1);
    EXPECT_EQ(FLTCheckForm(f, &c, flinttest::collect, -1), -1);
    // The same collector went into all four refused calls, so one empty list shows that none of
    // them got as far as a report.
    EXPECT_TRUE(c.reports.empty());
    char *version = FLTGetLibVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "tesselFlint library v47");
    // The version text belongs to the caller, who must release it with cp_free.
    cp_free(version);
}

// Programs reach the checker by procedure number, never by name.
TEST_F(FlintTest, ReachedByProcedureNumber) {
    PWSObject *api = PWS_PWS_API_CreateObject();
    ASSERT_NE(api, nullptr);
    void *check = nullptr, *version = nullptr;
    EXPECT_EQ(PWSCoreGetProcedure(api, PWS_FN_FLTCheckForm, &check), 0);
    EXPECT_EQ(PWSCoreGetProcedure(api, PWS_FN_FLTGetLibVersion, &version), 0);
    // The table must hand out the very same function, not merely one that behaves alike.
    EXPECT_EQ(check, reinterpret_cast<void *>(&FLTCheckForm));
    ASSERT_NE(version, nullptr);
    // The procedure comes back as a bare void pointer, so it has to be cast to its true signature
    // before the call.
    char *text = reinterpret_cast<char *(*)(void)>(version)();
    EXPECT_STREQ(text, "tesselFlint library v47");
    cp_free(text);
    PWSObject_DeleteObject(api);
}

// A lone top node has no page below it. The result is -1, the same as for a bad argument, so only
// the last error record tells the two refusals apart.
TEST_F(FlintTest, AFormWithoutPagesIsRefused) {
    PWSObject *top = UFLCreate(nullptr, 4, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    Collector c;
    EXPECT_EQ(FLTCheckForm(top, &c, flinttest::collect, 0), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_BAD_FORM_STRUCTURE);
    // This tree was not made by form(), so the test destroys it itself.
    FNDestroy(top);
}

// A version that is too new or malformed gives result 2, while a missing one is reported and still
// leaves the result at 0.
TEST_F(FlintTest, TheVersionDecidesTheFirstReport) {
    struct Case {
        const char *version;  // NULL: no version option
        uint32_t message;     // 0: none
        int16_t result;
    } cases[] = {
        {"4.2.0", PWS_MSG_FORM_MINOR_VERSION, 2}, {"5.0.0", PWS_MSG_FORM_MAJOR_VERSION, 2},
        {"0.9", PWS_MSG_INVALID_VERSION, 2},      {"4.1.0", 0, 0},
        {nullptr, PWS_MSG_NO_FORM_VERSION, 0},
    };
    const uint32_t versionMessages[] = {PWS_MSG_FORM_MINOR_VERSION, PWS_MSG_FORM_MAJOR_VERSION,
                                        PWS_MSG_INVALID_VERSION, PWS_MSG_NO_FORM_VERSION};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.version ? k.version : "none");
        // 99 is none of the expected results, so a result that was never written would fail the
        // comparison.
        int16_t result = 99;
        Collector c = check(form(k.version), 0, &result);
        EXPECT_EQ(result, k.result);
        // Each of the four messages is tested both ways: the expected one must be there and the
        // other three must not. Where the case says 0, no message matches and all four must be
        // absent.
        for (uint32_t m : versionMessages) EXPECT_EQ(c.has(m), m == k.message) << m;
    }
    // The reports name the version option; a missing one names nothing.
    Collector c = check(form("0.9"), 1);
    ASSERT_NE(c.find(PWS_MSG_INVALID_VERSION), nullptr);
    EXPECT_EQ(c.find(PWS_MSG_INVALID_VERSION)->reference, "global.global.version");
    c = check(form(nullptr), 1);
    ASSERT_NE(c.find(PWS_MSG_NO_FORM_VERSION), nullptr);
    EXPECT_FALSE(c.find(PWS_MSG_NO_FORM_VERSION)->hasReference);
    EXPECT_EQ(c.find(PWS_MSG_NO_FORM_VERSION)->length, 0);
}

// A form that names no version is checked as one that names "1.0.0": the same reports
// but the missing version's own; a form of 4.1.0 is checked by other rules (an item
// argument is refused there).
TEST_F(FlintTest, AFormWithoutAVersionIsCheckedAsVersion100) {
    // Builds the same content under the given version, so that two lists can differ only through
    // the version's rules.
    auto messages = [this](const char *version) {
        // Made as a form of that version (none: 1.0.0, its version option then taken away).
        PWSObject *f = form(version ? version : "1.0.0");
        if (!version) {
            EXPECT_EQ(UFLDestroy(UFLDereference(f, "global.global.version", 0, 0x10000u)), 0);
        }
        add(page(f), "label", "l1", "argument");
        option(item(f, "button", "b1"), "activated", "on");
        option(item(f, "field", "f1"), "itemnext", "b1");
        std::vector<uint32_t> all = check(f, 0).messages();
        // The missing version's own message is taken out because the 1.0.0 form cannot have it.
        // The erase keeps the others in order, so the comparison below also covers the order of
        // the reports.
        all.erase(std::remove(all.begin(), all.end(), PWS_MSG_NO_FORM_VERSION), all.end());
        return all;
    };
    const std::vector<uint32_t> none = messages(nullptr);
    EXPECT_EQ(none, messages("1.0.0"));
    // Without this the equality above would prove little: it shows that the content does draw
    // different reports under different versions.
    EXPECT_NE(none, messages("4.1.0"));
}

// One form holds an example of each name fault. Every count must be exactly 1, which also shows
// that a name with one fault does not draw a neighbouring message.
TEST_F(FlintTest, UnknownItemAndOptionNames) {
    PWSObject *f = form();
    item(f, "gadget", "g1");            // no underscore: style only
    item(f, "my_gadget ", "g2");        // trailing blank
    PWSObject *field = item(f, "field", "f1");
    option(field, "_private", "x");     // passes the name checks
    // This single name draws two reports of different severity: the missing underscore is style
    // (0), the inner blank is doubtful (1).
    option(field, "my option", "x");    // no underscore, inner blank
    option(field, "bad_name ", "x");    // trailing blank
    Collector all = check(f, 0);
    EXPECT_EQ(all.count(PWS_MSG_ITEM_WITHOUT_UNDERSCORE).size(), 1u);
    EXPECT_EQ(all.count(PWS_MSG_ITEM_TYPE_TRAILING_SPACE).size(), 1u);
    EXPECT_EQ(all.count(PWS_MSG_OPTION_WITHOUT_UNDERSCORE).size(), 1u);
    EXPECT_EQ(all.count(PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS).size(), 1u);
    EXPECT_EQ(all.count(PWS_MSG_OPTION_NAME_TRAILING_SPACE).size(), 1u);
    const flinttest::Report *style = all.find(PWS_MSG_ITEM_WITHOUT_UNDERSCORE);
    EXPECT_EQ(style->severity, 0);
    EXPECT_EQ(style->reference, "P1.g1");
    // Highlight kind 1: the item's name from the start.
    EXPECT_EQ(style->start, 0);
    // The name "g1" is two characters long.
    EXPECT_EQ(style->length, 2);
    Collector doubtful = check(f, 1);
    EXPECT_FALSE(doubtful.has(PWS_MSG_ITEM_WITHOUT_UNDERSCORE));
    EXPECT_FALSE(doubtful.has(PWS_MSG_OPTION_WITHOUT_UNDERSCORE));
    EXPECT_TRUE(doubtful.has(PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS));
    Collector errors = check(f, 2);
    // The whole list is compared, so nothing else may be an error. The item type comes first
    // because g2 stands before f1 on the page.
    EXPECT_EQ(errors.messages(), (std::vector<uint32_t>{PWS_MSG_ITEM_TYPE_TRAILING_SPACE,
                                                        PWS_MSG_OPTION_NAME_TRAILING_SPACE}));
}

TEST_F(FlintTest, ItemsWithoutTagsOrWithArgumentsAndOptionsTheirItemCannotTake) {
    PWSObject *f = form();
    // A null tag makes an item that has a type but no name of its own.
    add(page(f), "field", nullptr);
    add(page(f), "label", "l1", "argument");
    PWSObject *line = item(f, "line", "ln");
    option(line, "editstate", "readonly");  // a line has no edit state
    Collector c = check(f, 1);
    EXPECT_TRUE(c.has(PWS_MSG_ITEM_WITHOUT_TAG));
    EXPECT_TRUE(c.has(PWS_MSG_ITEM_ARGUMENTS));
    ASSERT_TRUE(c.has(PWS_MSG_OPTION_NOT_VALID_FOR_ITEM));
    EXPECT_EQ(c.find(PWS_MSG_OPTION_NOT_VALID_FOR_ITEM)->reference, "P1.ln.editstate");
}

// The loop makes a spacer for each even number and a box for each odd one, 75 of each, which is
// enough to pass the limits for items, boxes and spacers in a single form.
TEST_F(FlintTest, PageCounts) {
    PWSObject *f = form();
    // P1 already holds its global item: 150 more make 151.
    for (int i = 0; i < 150; ++i) item(f, i % 2 ? "box" : "spacer", ("i" + std::to_string(i)).c_str());
    Collector all = check(f, 0);
    EXPECT_EQ(all.count(PWS_MSG_PAGE_ITEMS).size(), 1u);
    EXPECT_EQ(all.count(PWS_MSG_PAGE_BOXES).size(), 1u);
    EXPECT_EQ(all.count(PWS_MSG_PAGE_SPACERS).size(), 1u);
    const flinttest::Report *items = all.find(PWS_MSG_PAGE_ITEMS);
    EXPECT_EQ(items->severity, 0);
    // A count concerns the page as a whole, so there is no single item for the report to name.
    EXPECT_FALSE(items->hasReference);
    // The counts come after the items, in the order of the limits.
    EXPECT_EQ(all.reports.back().message, PWS_MSG_PAGE_SPACERS);
    EXPECT_TRUE(check(f, 1).reports.empty());

    PWSObject *g = form();
    item(g, "toolbar", "t1");
    item(g, "toolbar", "t2");
    // The page already has its global item from form(), so this one is a second.
    item(g, "global", "second");
    // Unlike the counts above, these two are still reported at level 1. Each gives one report for
    // the page.
    for (int level : {0, 1}) {
        Collector c = check(g, static_cast<int16_t>(level));
        EXPECT_EQ(c.count(PWS_MSG_PAGE_TOOLBARS).size(), 1u) << level;
        EXPECT_EQ(c.count(PWS_MSG_PAGE_GLOBALS).size(), 1u) << level;
    }
}

// A form whose first report has severity 1 and whose second and third severity 2.
PWSObject *mixed_form(FlintTest &, PWSObject *f) {
    // The form's first child is its global part, so the page is the sibling after it.
    PWSObject *box = UFLCreate(UFLGetNext(UFLGetChildren(f)), 1, "field", nullptr, nullptr, "b");
    UFLCreate(box, 1, nullptr, "maybe", nullptr, "active");               // 6297, severity 1
    // An option whose value is an array has no text itself; its elements are unnamed children. Two
    // elements are neither a colour name alone nor three numbers.
    PWSObject *colour = UFLCreate(box, 1, nullptr, nullptr, nullptr, "bgcolor");
    UFLCreate(colour, 1, nullptr, "1", nullptr, nullptr);
    UFLCreate(colour, 1, nullptr, "2", nullptr, nullptr);                 // 6262, severity 2
    PWSObject *font = UFLCreate(box, 1, nullptr, nullptr, nullptr, "fontinfo");
    UFLCreate(font, 1, nullptr, "Helvetica", nullptr, nullptr);           // 6277, severity 2
    UFLCreate(box, 1, nullptr, "nowhere", nullptr, "scrollhoriz");        // 6294, severity 1
    return f;
}

TEST_F(FlintTest, CallbackAnswersSteerTheRun) {
    PWSObject *f = mixed_form(*this, form());
    int16_t result = 0;
    Collector plain = check(f, 1, &result);
    // Reports come in the order in which the options were made, with severities 1, 2, 2, 1. The
    // runs below rely on that order, since each answers the first report, which is only doubtful.
    EXPECT_EQ(plain.messages(), (std::vector<uint32_t>{PWS_MSG_TOGGLE_VALUES, PWS_MSG_COLOR_ARRAY_SHAPE,
                                                       PWS_MSG_TWO_ELEMENTS_REQUIRED, PWS_MSG_SCROLL_VALUES}));
    EXPECT_EQ(result, 2);

    Collector errorsOnly = check(f, 1, &result, {FLT_ANSWER_ERRORS_ONLY});
    // The answer to the first report raises the bar for the rest: both errors still arrive, but
    // the last finding, of severity 1, is dropped, so four reports become three.
    EXPECT_EQ(errorsOnly.messages(), (std::vector<uint32_t>{PWS_MSG_TOGGLE_VALUES, PWS_MSG_COLOR_ARRAY_SHAPE,
                                                            PWS_MSG_TWO_ELEMENTS_REQUIRED}));
    EXPECT_EQ(result, 2);

    Collector cancelled = check(f, 1, &result, {FLT_ANSWER_CANCEL});
    EXPECT_EQ(cancelled.reports.size(), 1u);
    // A cancel gives back the answer itself, not the 2 that the errors further on would have
    // earned.
    EXPECT_EQ(result, FLT_ANSWER_CANCEL);

    // A stop ends the reports; errors found afterwards still count.
    Collector stopped = check(f, 1, &result, {FLT_ANSWER_STOP});
    EXPECT_EQ(stopped.reports.size(), 1u);
    EXPECT_EQ(result, 2);
    // This form has one doubtful finding and no error, so a stop has nothing to count afterwards
    // and the result is -1 instead of 2.
    PWSObject *clean = form();
    UFLCreate(UFLCreate(page(clean), 1, "field", nullptr, nullptr, "b"), 1, nullptr, "maybe", nullptr, "active");
    Collector stoppedClean = check(clean, 1, &result, {FLT_ANSWER_STOP});
    EXPECT_EQ(stoppedClean.reports.size(), 1u);
    EXPECT_EQ(result, -1);
    // Any other answer goes on, and a clean run gives it back.
    Collector other = check(clean, 1, &result, {7});
    EXPECT_EQ(other.reports.size(), 1u);
    EXPECT_EQ(result, 7);
}

TEST_F(FlintTest, ReportsCarryReferenceLineExcerptAndHighlight) {
    // The option's excerpt is produced by whatever writer is installed, so this object has to live
    // until the check has run.
    flinttest::WriterInSlot writer(reinterpret_cast<PWSProc>(flinttest::stand_in_write_option));
    PWSObject *f = form("4.0.0");  // read as application/zyr_form
    PWSObject *field = item(f, "field", "f1");
    PWSObject *colour = array(field, "bgcolor", {"10", "300", "20"});
    // A form built in memory was read from no text, so the line is set by hand. It sits on the
    // option, and a finding on one of its elements reports it too.
    FNSetStartLine(colour, 12);
    Collector c = check(f, 1);
    const flinttest::Report *r = c.find(PWS_MSG_COLOR_ELEMENT_RANGE);
    ASSERT_NE(r, nullptr);
    // Elements are counted from 0, so "300", the second of the three, is [1].
    EXPECT_EQ(r->reference, "P1.f1.bgcolor[1] Line #12");
    ASSERT_FALSE(r->excerpt.empty()) << "no writer";
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(r->excerpt.rfind("bgcolor = ", 0), 0u);
    EXPECT_EQ(r->excerpt.back(), ';');
    // Highlight kind 2: the stretch of the element at fault.
    EXPECT_EQ(r->excerpt.substr(static_cast<size_t>(r->start), static_cast<size_t>(r->length)), "\"300\"");
}

// The item's head is written in the language the form was read as: an element with its body left
// out for 4.1.0, a single line for 4.0.0.
TEST_F(FlintTest, ItemReportsShowTheItemHead) {
    PWSObject *f = form("4.1.0");  // read as application/x-xfdl
    item(f, "gadget", "g1");
    Collector c = check(f, 0);
    const flinttest::Report *r = c.find(PWS_MSG_ITEM_WITHOUT_UNDERSCORE);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->excerpt, "<gadget sid=\"g1\">\n\t...\n</gadget>");
    PWSObject *g = form("4.0.0");
    item(g, "gadget", "g1");
    c = check(g, 0);
    ASSERT_NE(c.find(PWS_MSG_ITEM_WITHOUT_UNDERSCORE), nullptr);
    EXPECT_EQ(c.find(PWS_MSG_ITEM_WITHOUT_UNDERSCORE)->excerpt, "g1 = new gadget");
}

TEST_F(FlintTest, LongExcerptsAreCutAndTheHighlightStaysInside) {
    flinttest::WriterInSlot writer(reinterpret_cast<PWSProc>(flinttest::stand_in_write_option));
    PWSObject *f = form("4.1.0");
    PWSObject *field = item(f, "field", "f1");
    const std::string longValue(298, 'x');  // written with its quotes: 300 characters
    option(field, "scrollvert", longValue.c_str());
    Collector c = check(f, 1);
    const flinttest::Report *r = c.find(PWS_MSG_SCROLL_VALUES);
    ASSERT_NE(r, nullptr);
    // 255 is the opening quote, 250 characters of the value and the four of " ...".
    ASSERT_EQ(r->excerpt.size(), 255u);
    EXPECT_EQ(r->excerpt, "\"" + std::string(250, 'x') + " ...");
    EXPECT_EQ(r->start, 0);
    // The highlight covered all 300 characters and is shortened to the cut text, so it never
    // reaches past the end.
    EXPECT_EQ(r->length, 255);

    // The two accented letters take two bytes each, at 250 to 251 and 252 to 253. Keeping 251
    // bytes, as above, would split the first, so the cut falls back to 250.
    std::string text = std::string(250, 'a') + "\xC3\xA9\xC3\xA9" + std::string(100, 'b');
    int32_t start = 240, length = 100;
    flt_cut_excerpt(text, start, length);
    EXPECT_EQ(text, std::string(250, 'a') + " ...");  // never half a character
    EXPECT_EQ(start, 240);
    // The cut text is 254 bytes long, and 254 - 240 leaves 14 of the 100.
    EXPECT_EQ(length, 14);
    std::string shortText = "abc";
    start = 5;
    length = 3;
    flt_cut_excerpt(shortText, start, length);
    // A start beyond the end is drawn back to the end, here from 5 to 3, where no length is left.
    EXPECT_EQ(start, 3);
    EXPECT_EQ(length, 0);
}

TEST_F(FlintTest, AWriterThatFailsLeavesTheExcerptEmpty) {
    // The plus sign turns the lambda into a plain function pointer, which the cast needs; this
    // works only while the lambda captures nothing.
    flinttest::WriterInSlot writer(reinterpret_cast<PWSProc>(+[](PWSObject *, PWSObject *, uintptr_t, uintptr_t,
                                                                 uintptr_t, uintptr_t *, uintptr_t *) -> int16_t {
        return -1;
    }));
    PWSObject *f = form();
    option(item(f, "field", "f1"), "active", "maybe");
    Collector c = check(f, 1);
    // The failing writer costs only the excerpt. The finding itself is still reported, with a
    // highlight of length 0 to match the empty text.
    ASSERT_EQ(c.reports.size(), 1u);
    EXPECT_EQ(c.reports[0].excerpt, "");
    EXPECT_EQ(c.reports[0].length, 0);
}

}  // namespace
