// The option checkers, case by case: each builds one option on an item of a 4.1.0
// form (beside a help, a data and a field item to refer to) and compares the
// checker's findings at level 1; then the item locations, and the style checks.
#include <algorithm>
#include <set>

#include "flint_fixture.h"
#include "tu_rgb.h"

namespace {

using flinttest::Collector;
using flinttest::FlintTest;

// Drives the option checkers from tables: a row's values become an option node, the form is
// checked, and the messages found are compared with the row's list as whole vectors, so order and
// repeats count. CheckerTest::run() does this for single options on a fresh form per row. The item
// location tests lay out their pages by hand, because there the order of the items decides the
// outcome. The style test works at level 0 and keeps only the findings of severity 0.
struct Case {
    const char *itemType;
    const char *option;
    // An empty list has the same effect as one empty text. {"[", ""} is something else: an array
    // with one empty element.
    std::vector<const char *> values;  // one text: a single value; "[" first: the rest are elements
    // In the order in which they are reported; an empty list means that the checker must find
    // nothing.
    std::vector<uint32_t> expected;
};

// The findings of the checkers alone (versions and names are tested elsewhere).
std::vector<uint32_t> checker_findings(const Collector &c) {
    // A row may put an option on an item that does not take it under the form's version. That
    // report comes from the walk and not from the option's checker, so it is left out here.
    std::vector<uint32_t> out;
    for (const flinttest::Report &r : c.reports)
        if (r.message != PWS_MSG_OPTION_NOT_VALID_FOR_ITEM) out.push_back(r.message);
    return out;
}

// Every run() builds its own form, so no row can see the items or findings of another.
class CheckerTest : public FlintTest {
protected:
    PWSObject *prepared() {
        // The version 4.1.0 draws no version report of its own, which would otherwise appear among
        // the findings.
        PWSObject *f = form("4.1.0");
        item(f, "help", "h1");
        item(f, "data", "d1");
        item(f, "field", "f0");
        return f;
    }
    void run(const Case &k) {
        PWSObject *f = prepared();
        // The item under test is made last, so h1, d1 and f0 all stand before it.
        PWSObject *it = item(f, k.itemType, "subject");
        if (!k.values.empty() && std::string(k.values[0]) == "[") {
            PWSObject *o = add(it, nullptr, k.option);
            // Counting starts at 1 because values[0] is only the "[" marker and must not become an
            // element.
            for (size_t i = 1; i < k.values.size(); ++i) add(o, nullptr, nullptr, k.values[i]);
        } else {
            option(it, k.option, k.values.empty() ? "" : k.values[0]);
        }
        Collector c = check(f, 1);
        EXPECT_EQ(checker_findings(c), k.expected);
    }
};

// Many rows come in pairs on either side of a rule. A colour element of 255 passes, while 256 and
// -1 do not; a delay of -1 passes with "once" but not with "repeat". A number of 23 digits is out
// of range, not "not a number", so overflow must be told apart from bad text. Keywords are matched
// by case: "bold" passes and "Bold" does not.
TEST_F(CheckerTest, TheCheckerTable) {
    // Empty text is judged by each option for itself: editstate and help accept it, active, type
    // and scrollhoriz refuse it as a wrong value, and group and image call it empty. A list with
    // several bad parts gives one report for each: "a b.c d" is split at the dot, and both halves
    // hold a blank, so the same message is expected twice.
    const Case cases[] = {
        // colours
        {"field", "bgcolor", {"[", "255", "0", "128"}, {}},
        {"field", "bgcolor", {"[", "256", "0", "128"}, {PWS_MSG_COLOR_ELEMENT_RANGE}},
        {"field", "bgcolor", {"[", "-1", "0", "0"}, {PWS_MSG_COLOR_ELEMENT_RANGE}},
        {"field", "bgcolor", {"[", "1", "2"}, {PWS_MSG_COLOR_ARRAY_SHAPE}},
        {"field", "bgcolor", {"[", "nosuchcolour"}, {PWS_MSG_UNKNOWN_COLOR_NAME}},
        {"field", "bgcolor", {"[", "transparent"}, {}},
        {"field", "bgcolor", {"[", ""}, {PWS_MSG_EMPTY_ELEMENT}},
        {"field", "fontcolor", {"blue"}, {PWS_MSG_ARRAY_REQUIRED}},
        // numbers and pairs
        {"button", "coordinates", {"[", "5"}, {PWS_MSG_TWO_ELEMENTS_EXPECTED}},
        {"button", "coordinates", {"[", "1001", "5"}, {PWS_MSG_COORDINATE_RANGE}},
        {"button", "coordinates", {"[", "x", "5"}, {PWS_MSG_ELEMENT_NOT_NUMBER}},
        {"field", "size", {"[", "300", "10"}, {PWS_MSG_SIZE_RANGE}},
        {"field", "size", {"[", "30", "10"}, {}},
        {"line", "thickness", {"300"}, {PWS_MSG_NUMBER_RANGE}},
        {"line", "thickness", {"thick"}, {PWS_MSG_NOT_A_NUMBER}},
        {"line", "thickness", {""}, {PWS_MSG_NOT_A_NUMBER}},
        {"field", "borderwidth", {"99999999999999999999999"}, {PWS_MSG_NUMBER_RANGE}},
        // delays
        {"action", "delay", {"[", "repeat", "-1"}, {PWS_MSG_DELAY_ONCE_REQUIRED}},
        {"action", "delay", {"[", "once", "-1"}, {}},
        {"action", "delay", {"[", "sometimes", "5"}, {PWS_MSG_REPEAT_FACTOR}},
        {"action", "delay", {"[", "once"}, {PWS_MSG_TWO_ELEMENTS_EXPECTED}},
        {"action", "delay", {"[", "once", "40000"}, {PWS_MSG_DELAY_INTERVAL_RANGE}},
        {"action", "delay", {"[", "once", "5", "7"}, {PWS_MSG_TWO_ELEMENTS_EXPECTED}},
        // fonts
        {"field", "fontinfo", {"[", "Helvetica"}, {PWS_MSG_TWO_ELEMENTS_REQUIRED}},
        {"field", "fontinfo", {"[", "Helvetica", "3"}, {PWS_MSG_FONT_SIZES}},
        {"field", "fontinfo", {"[", "Helvetica", "10", "bold"}, {}},
        {"field", "fontinfo", {"[", "Helvetica", "10", "Bold"}, {PWS_MSG_FONT_STYLES}},
        {"field", "fontinfo",
         {"[", "Helvetica", "10", "plain", "bold", "italic", "underline"},
         {PWS_MSG_FIVE_ELEMENTS_AT_MOST}},
        // MIME types
        {"data", "mimetype", {"text/html"}, {}},
        {"data", "mimetype", {"application/x-xfdl; charset=utf-8"}, {}},
        {"data", "mimetype", {"text/ht ml"}, {PWS_MSG_MIME_TYPE_UNKNOWN}},
        {"data", "mimetype", {"txt/html"}, {PWS_MSG_MIME_TYPE_UNKNOWN}},
        {"data", "mimetype", {"texthtml"}, {PWS_MSG_MIME_TYPE_UNKNOWN}},
        {"data", "mimetype", {"text/h[t]ml"}, {PWS_MSG_MIME_TYPE_UNKNOWN}},
        {"data", "mimetype", {""}, {PWS_MSG_EMPTY_LITERAL}},
        // keywords
        {"button", "type", {"signature"}, {}},
        {"action", "type", {"signature"}, {PWS_MSG_ACTION_TYPES}},
        {"button", "type", {"nonsense"}, {PWS_MSG_BUTTON_TYPES}},
        {"button", "type", {""}, {PWS_MSG_BUTTON_TYPES}},
        {"field", "active", {"on"}, {}},
        {"field", "active", {""}, {PWS_MSG_TOGGLE_VALUES}},
        {"field", "editstate", {""}, {}},
        {"field", "editstate", {"rw"}, {PWS_MSG_EDIT_STATE_VALUES}},
        {"field", "editstate", {"[", "readonly"}, {PWS_MSG_SINGLE_LITERAL_REQUIRED}},
        {"label", "justify", {"middle"}, {PWS_MSG_JUSTIFY_VALUES}},
        {"field", "scrollhoriz", {""}, {PWS_MSG_SCROLL_VALUES}},
        {"field", "scrollvert", {"wordwrap"}, {}},
        {"button", "transmititems", {"[", "drop", "field"}, {PWS_MSG_TRANSMIT_FLAGS}},
        {"button", "transmititems", {"[", "keep", "field"}, {}},
        // references
        {"data", "datagroup", {"[", "ok_1", "bad name", ""}, {PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS, PWS_MSG_EMPTY_ELEMENT}},
        {"radio", "group", {""}, {PWS_MSG_EMPTY_LITERAL}},
        {"radio", "group", {"g$1"}, {}},
        {"radio", "group", {"a b.c d"}, {PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS, PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS}},
        {"field", "help", {"h1"}, {}},
        {"field", "help", {""}, {}},
        {"field", "help", {"nothere"}, {PWS_MSG_REFERENCE_NOT_IN_FORM}},
        {"field", "help", {"f0"}, {PWS_MSG_REFERENCE_NOT_HELP}},
        {"button", "image", {"d1"}, {}},
        {"button", "image", {""}, {PWS_MSG_EMPTY_LITERAL}},
        {"button", "image", {"h1"}, {PWS_MSG_REFERENCE_NOT_DATA}},
        {"field", "next", {"f0"}, {}},
        {"field", "next", {"h1"}, {PWS_MSG_REFERENCE_NOT_VISIBLE}},
        // formats
        {"field", "format", {"[", "integer"}, {}},
        {"field", "format", {"[", "no_such_type"}, {PWS_MSG_INVALID_FORMAT}},
    };
    for (const Case &k : cases) {
        // For an array the first value is only the marker, so the trace shows the second; a single
        // value is shown itself.
        SCOPED_TRACE(std::string(k.itemType) + " " + k.option + " " + (k.values.size() > 1 ? k.values[1] : k.values.empty() ? "" : k.values[0]));
        run(k);
    }
}

TEST_F(CheckerTest, ColourNamesComeFromTheColourTable) {
    // Names other than the checker's own are looked up in this table, so it must be loaded before
    // "red" can pass.
    ASSERT_EQ(TURGBInit(nullptr), 0);  // the built-in table, as a viewer loads it at start
    run({"field", "bgcolor", {"[", "red"}, {}});
}

TEST_F(CheckerTest, FindingsNameTheElementOrTheOption) {
    PWSObject *f = prepared();
    PWSObject *field = item(f, "field", "subject");
    // Two faults in one array: 999 is above 255, and two elements are not a valid shape.
    array(field, "bgcolor", {"1", "999"});
    Collector c = check(f, 1);
    ASSERT_EQ(checker_findings(c).size(), 2u);
    // A fault in one element names that element and is doubtful (1); a fault in the array as a
    // whole names the option and is an error (2).
    EXPECT_EQ(c.find(PWS_MSG_COLOR_ELEMENT_RANGE)->reference, "P1.subject.bgcolor[1]");
    EXPECT_EQ(c.find(PWS_MSG_COLOR_ELEMENT_RANGE)->severity, 1);
    EXPECT_EQ(c.find(PWS_MSG_COLOR_ARRAY_SHAPE)->reference, "P1.subject.bgcolor");
    EXPECT_EQ(c.find(PWS_MSG_COLOR_ARRAY_SHAPE)->severity, 2);
}

// itemlocation entries: [modifier, reference or number, ...].
class ItemLocationTest : public FlintTest {
protected:
    // Builds an array of arrays: each entry becomes an unnamed node below the option, and its
    // values become unnamed children of that node.
    static PWSObject *location(PWSObject *it, std::vector<std::vector<const char *>> entries) {
        PWSObject *o = add(it, nullptr, "itemlocation");
        for (const auto &entry : entries) {
            // The node is made even for an entry without values, which is how a test gets an entry
            // that is not an array.
            PWSObject *e = add(o, nullptr, nullptr);
            for (const char *v : entry) add(e, nullptr, nullptr, v);
        }
        return o;
    }
};

// Three of the four locations are at fault: b names c, which comes later; d names an item of
// another page; g names z, which comes later. Only e, which names a twice, is right.
TEST_F(ItemLocationTest, ReferencesMustStandEarlierOnThePage) {
    PWSObject *f = form();
    PWSObject *p2 = add(f, "page", "P2");
    add(p2, "label", "other");
    item(f, "label", "a");
    // c is made on the next line, so at this point of the page it has not yet appeared.
    location(item(f, "label", "b"), {{"below", "c"}});
    item(f, "label", "c");
    location(item(f, "label", "d"), {{"below", "P2.other"}});
    location(item(f, "label", "e"), {{"below", "a"}, {"after", "a"}});
    // Both references of a "between" entry are checked: a is in order and z is not, so one report
    // is expected and not two.
    location(item(f, "label", "g"), {{"alignhorizbetween", "a", "z"}});
    item(f, "label", "z");
    Collector c = check(f, 1);
    EXPECT_EQ(checker_findings(c), (std::vector<uint32_t>{PWS_MSG_REFERENCE_NOT_BEFORE, PWS_MSG_REFERENCE_NOT_ON_PAGE,
                                                          PWS_MSG_REFERENCE_NOT_BEFORE}));
    // This is the first of the two reports with this message. [0][1] is the first entry's second
    // element, since element 0 is the modifier.
    EXPECT_EQ(c.find(PWS_MSG_REFERENCE_NOT_BEFORE)->reference, "P1.b.itemlocation[0][1]");
}

// The modifier decides the length of an entry. "absolute", "offset" and "extent" take two numbers
// after it, "below" one reference and "alignvertbetween" two. An entry that is no array ends the
// check of the option: the row with an empty first entry expects no report for the missing item
// "nothere". A "within" is accepted only as the first entry.
TEST_F(ItemLocationTest, ShapesOfEntries) {
    struct Shape {
        std::vector<std::vector<const char *>> entries;
        std::vector<uint32_t> expected;
    } shapes[] = {
        {{{"absolute", "10"}}, {PWS_MSG_THREE_ELEMENTS_REQUIRED}},
        {{{"absolute", "10", "20"}}, {}},
        {{{"offset", "x", "20"}}, {PWS_MSG_ELEMENT_NOT_NUMBER}},
        {{{"extent", "10", "20", "30"}}, {PWS_MSG_THREE_ELEMENTS_REQUIRED}},
        {{{"below"}}, {PWS_MSG_TWO_ELEMENTS_EXPECTED}},
        {{{"below", "a", "a"}}, {PWS_MSG_TWO_ELEMENTS_EXPECTED}},
        {{{"sideways", "a"}}, {PWS_MSG_UNKNOWN_MODIFIER}},
        {{{"alignvertbetween", "a"}}, {PWS_MSG_THREE_ELEMENTS_REQUIRED}},
        {{{}, {"below", "nothere"}}, {PWS_MSG_TWO_DIMENSIONAL_ARRAY}},
        {{{"below", "a"}, {"within", "tb"}}, {PWS_MSG_WITHIN_FIRST}},
    };
    for (const Shape &s : shapes) {
        // The entry must be tested for emptiness before its first value is read, because one row
        // starts with an entry that has none.
        SCOPED_TRACE(s.entries.empty() || s.entries[0].empty() ? "-" : s.entries[0][0]);
        PWSObject *f = form();
        // The rows need something to refer to: "tb" for "within" and "a" for the others, both
        // standing before the subject.
        PWSObject *tb = item(f, "toolbar", "tb");
        (void)tb;
        item(f, "label", "a");
        location(item(f, "label", "subject"), s.entries);
        EXPECT_EQ(checker_findings(check(f, 1)), s.expected);
    }
}

// References may not cross the toolbar's edge in either direction. An item within tb may not be
// placed by one outside it, and an item outside may not be placed by one within; next_inside,
// whose neighbour shares the toolbar, draws no report.
TEST_F(ItemLocationTest, AToolbarsItemsStayTogether) {
    PWSObject *f = form();
    item(f, "toolbar", "tb");
    item(f, "label", "outside");
    location(item(f, "label", "inside"), {{"within", "tb"}});
    location(item(f, "label", "next_inside"), {{"within", "tb"}, {"below", "inside"}});
    location(item(f, "label", "wrongly_inside"), {{"within", "tb"}, {"below", "outside"}});
    location(item(f, "label", "wrongly_outside"), {{"below", "inside"}});
    Collector c = check(f, 1);
    EXPECT_EQ(checker_findings(c), (std::vector<uint32_t>{PWS_MSG_REFERENCE_NOT_WITHIN, PWS_MSG_REFERENCE_WITHIN}));
    // The "within" entry is [0], so the reference at fault is in entry [1].
    EXPECT_EQ(c.find(PWS_MSG_REFERENCE_NOT_WITHIN)->reference, "P1.wrongly_inside.itemlocation[1][1]");
}

// A value is reported when it merely states the default, and the default depends on the form's
// version. For a cell's type it is "select" in 3.2.0 but "link" in 3.0.0; for transmitformat it is
// the zyr type in 4.0.0 and the xfdl type in 4.1.0. The rows that expect 0 show that the other
// value passes.
TEST_F(FlintTest, StyleChecksRunAtLevelZeroOnly) {
    struct Style {
        const char *version, *itemType, *option, *value;
        uint32_t expected;  // 0: none
    } styles[] = {
        {"4.1.0", "field", "editstate", "readwrite", PWS_MSG_DEFAULT_EDITSTATE},
        {"4.1.0", "field", "editstate", "readonly", 0},
        {"4.1.0", "field", "scrollvert", "never", PWS_MSG_DEFAULT_SCROLL},
        {"4.1.0", "line", "thickness", "1", PWS_MSG_DEFAULT_THICKNESS},
        {"4.1.0", "line", "thickness", "2", 0},
        {"3.2.0", "field", "transmit", "filter", PWS_MSG_DEFAULT_TRANSMIT},
        {"4.1.0", "button", "transmitformat", "application/x-xfdl", PWS_MSG_DEFAULT_TRANSMITFORMAT_XFDL},
        {"4.0.0", "button", "transmitformat", "application/zyr_form", PWS_MSG_DEFAULT_TRANSMITFORMAT_ZYR},
        {"4.0.0", "button", "transmitformat", "application/x-xfdl", 0},
        {"4.1.0", "button", "saveformat", "application/x-xfdl", PWS_MSG_DEFAULT_SAVEFORMAT_XFDL},
        {"3.2.0", "button", "saveformat", "application/zyr_form", PWS_MSG_DEFAULT_SAVEFORMAT_ZYR},
        {"4.1.0", "button", "type", "link", PWS_MSG_DEFAULT_TYPE},
        {"3.2.0", "cell", "type", "select", PWS_MSG_DEFAULT_TYPE_CELL},
        {"3.2.0", "cell", "type", "link", 0},
        {"3.0.0", "cell", "type", "link", PWS_MSG_DEFAULT_TYPE},
    };
    for (const Style &s : styles) {
        SCOPED_TRACE(std::string(s.version) + " " + s.option + " " + s.value);
        PWSObject *f = form(s.version);
        option(item(f, s.itemType, "subject"), s.option, s.value);
        Collector zero = check(f, 0);
        std::vector<uint32_t> found;
        // Level 0 lets every severity through, so findings of other kinds are sorted out before
        // the comparison.
        for (const flinttest::Report &r : zero.reports)
            if (r.severity == 0) found.push_back(r.message);
        // Exactly one style finding is expected, or none at all where the row says 0.
        EXPECT_EQ(found, s.expected ? std::vector<uint32_t>{s.expected} : std::vector<uint32_t>{});
        if (s.expected) {
            EXPECT_EQ(zero.find(s.expected)->reference, "P1.subject." + std::string(s.option));
            // The same form is checked again one level up, where the style finding must disappear.
            EXPECT_FALSE(check(f, 1).has(s.expected));
        }
    }
}

}  // namespace
