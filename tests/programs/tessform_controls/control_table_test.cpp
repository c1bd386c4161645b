// Which control each item gets, by type and form version, and where its windows go.
#include <gtest/gtest.h>

#include "../tessform_render/render_fixture.h"
#include "../../support/pws_test_records.h"
#include "tessform/controls/tc_control_table.h"
#include "tessform/controls/tc_field.h"

using namespace tessform;

namespace {

// The tests compile a small form for a chosen version, fetch an item's object by name, and ask for
// its control class or its geometry. Expected positions are worked out from the object's own
// layout and size, so they do not depend on the font's actual measurements.
class ControlTable : public rendertest::RenderTest {};

TEST_F(ControlTable, TheControlClassOfEachItemTypeAndVersion) {
    // One set of items serves both versions and newer ones alike, so a differing class comes from
    // the version alone. The spacer has a label to show that even this gives it no control.
    const std::string items =
        "bx = new box { size = [\"5\", \"2\"]; }\n"
        "sp = new spacer { size = [\"1\", \"1\"]; label = \"never shown\"; }\n"
        "lb = new label { value = \"Hello\"; }\n"
        "bt = new button { value = \"Go\"; }\n"
        "ln = new line { size = [\"10\", \"0\"]; }\n"
        "ck = new check { value = \"on\"; }\n"
        "rd = new radio { group = \"g\"; value = \"off\"; }\n"
        "fd = new field { value = \"x\"; }\n"
        "cb = new combobox { group = \"c\"; }\n"
        "ls = new list { group = \"c\"; }\n"
        "pp = new popup { group = \"c\"; }\n"
        "c1 = new cell { group = \"c\"; value = \"one\"; }\n"
        "tb = new tablet { size = [\"10\", \"4\"]; }\n"
        "ac = new action { type = \"select\"; }\n";
    // The rows pin down version changes: a label is StaticLabel at 3.1.0 but already Label at
    // 3.2.0, and a box is StaticBox at 3.1.0 and PaneBox at 4.0.1.
    struct Case {
        const char *version, *item;
        ControlClass expected;
    } cases[] = {
        {"4.0.1", "bx", ControlClass::PaneBox},  {"3.1.0", "bx", ControlClass::StaticBox},
        {"4.0.1", "sp", ControlClass::None},     {"3.1.0", "sp", ControlClass::None},
        {"4.0.1", "lb", ControlClass::Label},    {"3.1.0", "lb", ControlClass::StaticLabel},
        {"3.2.0", "lb", ControlClass::Label},    {"4.0.1", "bt", ControlClass::Button},
        {"4.0.1", "ln", ControlClass::Line},     {"4.0.1", "ck", ControlClass::Check},
        {"4.0.1", "rd", ControlClass::Radio},    {"4.0.1", "fd", ControlClass::Field},
        {"4.0.1", "cb", ControlClass::ComboBox}, {"4.0.1", "ls", ControlClass::List},
        {"4.0.1", "pp", ControlClass::Popup},    {"4.0.1", "tb", ControlClass::Tablet},
    };
    for (const Case &c : cases) {
        PWSObject *form = page_form(items, c.version);
        ASSERT_NE(form, nullptr);
        TPageObjects &page = build(form);
        TFormObject *o = item(page, c.item);
        // A missing object passes just for rows that expect None; for others it fails here. The
        // continue keeps a null pointer away from ControlClassOf.
        if (!o) {
            // Items without an object (spacers may be dropped) have no window either.
            EXPECT_EQ(c.expected, ControlClass::None) << c.version << " " << c.item;
            continue;
        }
        EXPECT_EQ(ControlClassOf(o), c.expected) << c.version << " " << c.item << ": " << ControlClassName(ControlClassOf(o));
    }
}

TEST_F(ControlTable, AFailedControlReports8003WithTheItemsName) {
    PWSObject *form = page_form("fd = new field { value = \"x\"; }", "4.0.1");
    TPageObjects &page = build(form);
    TFormObject *o = item(page, "fd");
    // The failure is reported directly, without making a control fail. It must leave two traces:
    // the flag on the object and an error record.
    ReportCreationFailure(o);
    EXPECT_TRUE(o->state.creationFailed);
    const pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.type, TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_TF_OBJECT_CREATION_FAILED);
    // The text is searched for the item's name alone, so the rest of the wording may change.
    EXPECT_NE(r.text.find("fd"), std::string::npos) << r.text;
}

TEST_F(ControlTable, ACheckWithoutLabelIsCentredInHeight) {
    PWSObject *form = page_form("ck = new check { value = \"on\"; size = [\"3\", \"3\"]; }", "3.2.0");
    TPageObjects &page = build(form);
    TFormObject *o = item(page, "ck");
    const TControlGeometry g = ControlGeometry(o);
    // This stops the test at once, because a square of 0 would let the width check pass without
    // showing anything.
    ASSERT_GT(g.checkSquare, 0);
    EXPECT_EQ(g.control.width, g.checkSquare);
    const int above = g.control.y - o->layout.y, below = o->layout.y + o->layout.height - (g.control.y + g.control.height);
    // An odd remainder cannot be halved: a square of 20 in a height of 41 leaves 21 pixels, split
    // 10 and 11, hence the tolerance of 1.
    EXPECT_LE(std::abs(above - below), 1) << above << " " << below;
    EXPECT_EQ(g.label.width, 0);
}

TEST_F(ControlTable, FieldsWithALabelSitBelowItAndTheMultiLineRule) {
    // Height 5 in size and scrollvert "always" are two separate ways to become multi-line; the
    // field named one has neither.
    PWSObject *form = page_form(
        "one = new field { value = \"x\"; label = \"Name\"; }\n"
        "tall = new field { value = \"x\"; size = [\"20\", \"5\"]; }\n"
        "always = new field { value = \"x\"; scrollvert = \"always\"; }\n"
        "flat = new field { value = \"x\"; borderwidth = \"0\"; }",
        "4.0.1");
    TPageObjects &page = build(form);
    TFormObject *one = item(page, "one");
    const TControlGeometry g = ControlGeometry(one);
    EXPECT_EQ(g.label.y, one->layout.y);
    EXPECT_EQ(g.label.height, one->label.pixelHeight);
    // Label and control share the item's height without gap or overlap: a label of 14 in an item
    // of 40 leaves 26 for the control.
    EXPECT_EQ(g.control.y, one->layout.y + one->label.pixelHeight);
    EXPECT_EQ(g.control.height, one->layout.height - one->label.pixelHeight);
    EXPECT_FALSE(FieldIsMultiLine(one));
    EXPECT_TRUE(FieldIsMultiLine(item(page, "tall")));
    EXPECT_TRUE(FieldIsMultiLine(item(page, "always")));
    TFormObject *flat = item(page, "flat");
    const TControlGeometry f = ControlGeometry(flat);
    // Without a border the control is inset by 2 pixels on both sides, so a controlWidth of 100
    // gives 96.
    EXPECT_EQ(f.control.x, flat->layout.x + 2);
    EXPECT_EQ(f.control.width, flat->size.controlWidth - 4);
}

TEST_F(ControlTable, PopupsAndComboboxesDropDownByTheirCells) {
    PWSObject *form = page_form(
        "pp = new popup { group = \"c\"; }\n"
        "cb = new combobox { group = \"c\"; }\n"
        "c1 = new cell { group = \"c\"; value = \"one\"; }\n"
        "c2 = new cell { group = \"c\"; value = \"two\"; }",
        "4.0.1");
    TPageObjects &page = build(form);
    TFormObject *pp = item(page, "pp");
    // The dropped height below counts two rows, so the cells must have been found first.
    ASSERT_EQ(pp->cellCount, 2);
    const TControlGeometry g = ControlGeometry(pp);
    EXPECT_EQ(g.control.height, 6 + pp->size.charHeight);
    // The sum is the closed height, then 6, one charHeight per cell, and 2. With a charHeight of
    // 14 that is 20 + 6 + 28 + 2 = 56.
    EXPECT_EQ(g.droppedHeight, 6 + pp->size.charHeight + 6 + 2 * pp->size.charHeight + 2);
    TFormObject *cb = item(page, "cb");
    // The 16 passed in gives a button 18 wide, and the edit part gets the rest. For a controlWidth
    // of 100 the edit is 82 wide and the button ends flush with the control's right edge.
    const TControlGeometry c = ControlGeometry(cb, 16);
    EXPECT_EQ(c.control.width, 18);
    EXPECT_EQ(c.edit.width, cb->size.controlWidth - 18);
    EXPECT_EQ(c.control.x + c.control.width, cb->layout.x + cb->size.controlWidth);
}

}  // namespace

namespace {

class FieldRules : public rendertest::RenderTest {};

TEST_F(FieldRules, TheFieldTemplateComesFromTheFormat) {
    PWSObject *form = page_form(
        "phone = new field { value = \"\"; format = [\"string\", template = \"(###) ###-####\"]; }\n"
        "plain = new field { value = \"\"; }",
        "4.0.1");
    TPageObjects &page = build(form);
    EXPECT_TRUE(HasCheckRecord(item(page, "phone")));
    // Each # of the format's template becomes a question mark, and the brackets, space and hyphen
    // stay. The backslashes keep the compiler from reading trigraphs such as the one for a closing
    // square bracket.
    EXPECT_EQ(FieldTemplate(item(page, "phone")), "(?\?\?) ?\?\?-?\?\?\?");
    // A field without a format gives an empty template and has no check record.
    EXPECT_EQ(FieldTemplate(item(page, "plain")), "");
    EXPECT_FALSE(HasCheckRecord(item(page, "plain")));
}

}  // namespace
