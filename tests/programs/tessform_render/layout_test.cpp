// Item size and placement: the itemlocation keywords on rectangles, references
// between items of a page, default sizes by type and version, and the list
// allowances.
#include "render_fixture.h"

using namespace tessform;

namespace {

class Layout : public rendertest::RenderTest {};

std::string flags(const LayoutRect &r) {
    std::string s;
    if (r.widthFixed) s += "W";
    if (r.heightFixed) s += "H";
    if (r.leftFixed) s += "l";
    if (r.rightFixed) s += "r";
    if (r.topFixed) s += "t";
    if (r.bottomFixed) s += "b";
    return s;
}

TEST(LayoutArithmetic, EveryKeywordOnOneRectangle) {
    // The item at (50, 60) sized 20 x 10 against R at (100, 200) sized 41 x 31.
    const LayoutRect R{100, 200, 41, 31};
    const struct {
        const char *entry;
        int result, x, y, w, h;
        const char *flags;
    } rows[] = {
        {"absolute\t0\t0", 0, 4, 5, 20, 10, ""},
        {"absolute\t-3\t7", 0, 1, 12, 20, 10, ""},
        {"offset\t5\t-5", 0, 55, 55, 20, 10, ""},
        {"extent\t70\t30", 0, 50, 60, 70, 30, "WHlrtb"},
        {"absolute\t7", -1, 50, 60, 20, 10, ""},
        {"absolute", -1, 50, 60, 20, 10, ""},
        {"below\tR", 0, 100, 236, 20, 10, "lt"},
        {"after\tR", 0, 145, 200, 20, 10, "lt"},
        {"before\tR", 0, 76, 200, 20, 10, "rt"},
        {"above\tR", 0, 100, 185, 20, 10, "lb"},
        {"alignl2l\tR", 0, 100, 60, 20, 10, "l"},
        {"alignl2c\tR", 0, 120, 60, 20, 10, "l"},
        {"alignl2r\tR", 0, 142, 60, 20, 10, "l"},
        {"alignl2t\tR", 0, 50, 60, 20, 10, "l"},
        {"alignr2l\tR", 0, 79, 60, 20, 10, "r"},
        {"alignr2c\tR", 0, 100, 60, 20, 10, "r"},
        {"alignr2r\tR", 0, 121, 60, 20, 10, "r"},
        {"alignt2t\tR", 0, 50, 200, 20, 10, "t"},
        {"alignt2c\tR", 0, 50, 215, 20, 10, "t"},
        {"alignt2b\tR", 0, 50, 232, 20, 10, "t"},
        {"alignb2t\tR", 0, 50, 189, 20, 10, "b"},
        {"alignb2c\tR", 0, 50, 205, 20, 10, "b"},
        {"alignb2b\tR", 0, 50, 221, 20, 10, "b"},
        {"alignc2l\tR", 0, 90, 60, 20, 10, "lr"},
        {"alignc2r\tR", 0, 130, 60, 20, 10, "lr"},
        {"alignc2t\tR", 0, 50, 195, 20, 10, "tb"},
        {"alignc2b\tR", 0, 50, 225, 20, 10, "tb"},
        {"alignc2c\tR", 0, 50, 60, 20, 10, "tb"},
        {"alignh2t\tR", 0, 110, 60, 20, 10, "lr"},
        {"alignhorizc2c\tR", 0, 110, 60, 20, 10, "lr"},
        {"alignv2l\tR", 0, 50, 210, 20, 10, "tb"},
        {"alignvertc2c\tR", 0, 50, 210, 20, 10, "tb"},
        {"alignx2l\tR", -1, 50, 60, 20, 10, ""},
        {"alignl2x\tR", -1, 50, 60, 20, 10, ""},
        {"alignl2ll\tR", -1, 50, 60, 20, 10, ""},
        {"expandl2l\tR", 0, 100, 60, -30, 10, "Wl"},
        {"expandl2c\tR", 0, 120, 60, -50, 10, "Wl"},
        {"expandl2r\tR", 0, 142, 60, -72, 10, "Wl"},
        {"expandr2l\tR", 0, 50, 60, 50, 10, "Wr"},
        {"expandr2c\tR", 0, 50, 60, 71, 10, "Wr"},
        {"expandr2r\tR", 0, 50, 60, 91, 10, "Wr"},
        {"expandt2t\tR", 0, 50, 200, 20, -130, "Ht"},
        {"expandt2c\tR", 0, 50, 215, 20, -145, "Ht"},
        {"expandt2b\tR", 0, 50, 232, 20, -162, "Ht"},
        {"expandb2t\tR", 0, 50, 60, 20, 140, "Hb"},
        {"expandb2c\tR", 0, 50, 60, 20, 156, "Hb"},
        {"expandb2b\tR", 0, 50, 60, 20, 171, "Hb"},
        {"expandr2x\tR", -1, 50, 60, 20, 10, ""},
        {"expandr2t\tR", -1, 50, 60, 20, 10, ""},
        {"expandc2c\tR", -1, 50, 60, 20, 10, ""},
        {"sideways\tR", -1, 50, 60, 20, 10, ""},
    };
    for (const auto &row : rows) {
        LayoutRect r{50, 60, 20, 10};
        EXPECT_EQ(ApplyLocationModifier(r, row.entry, &R), row.result) << row.entry;
        EXPECT_EQ(r.x, row.x) << row.entry;
        EXPECT_EQ(r.y, row.y) << row.entry;
        EXPECT_EQ(r.width, row.w) << row.entry;
        EXPECT_EQ(r.height, row.h) << row.entry;
        EXPECT_EQ(flags(r), row.flags) << row.entry;
    }
}

TEST(LayoutArithmetic, HalfRoundsDownAlsoBelowZero) {
    EXPECT_EQ(Half(7), 3);
    EXPECT_EQ(Half(-7), -4);
    EXPECT_EQ(Half(-1), -1);
    // alignc2l of a 21-wide item at R.x = -10: x = -10 - 10.
    LayoutRect r{0, 0, 21, 5};
    const LayoutRect R{-10, 0, -3, 0};
    ASSERT_EQ(ApplyAlign(r, "c2l", R), 0);
    EXPECT_EQ(r.x, -20);
    ASSERT_EQ(ApplyAlign(r, "h2c", R), 0);
    EXPECT_EQ(r.x, -10 + Half(-3) - 10);
    LayoutRect between{0, 0, 9, 3};
    ASSERT_EQ(ApplyBetweenModifier(between, "alignhorizbetween", LayoutRect{10, 0, 20, 5}, LayoutRect{70, 0, 5, 5}), 0);
    EXPECT_EQ(between.x, Half(10 + 20 + 70 - 1) - 4);
    EXPECT_EQ(flags(between), "lr");
    ASSERT_EQ(ApplyBetweenModifier(between, "alignvertbetween", LayoutRect{0, 10, 5, 20}, LayoutRect{0, 51, 5, 5}), 0);
    EXPECT_EQ(between.y, Half(10 + 20 + 51 - 1) - 1);
}

// A page of items whose rectangles come from itemlocation entries.
TEST_F(Layout, ReferencesBetweenItemsOfAPage) {
    TPageObjects &page = build(page_form(R"(
     a = new box { itemlocation = [["absolute", "0", "0"], ["extent", "100", "20"]]; }
     b = new box { itemlocation = [["below", "a"], ["extent", "30", "10"]]; }
     c = new box { itemlocation = [["extent", "30", "10"], ["alignl2t", "a"]]; }
     d = new box { itemlocation = [["extent", "30", "10"], ["alignc2c", "a"]]; }
     e = new box { itemlocation = [["extent", "30", "10"], ["expandr2x", "a"]]; }
     f = new box { itemlocation = [["extent", "30", "10"], ["alignhorizbetween", "a"]]; }
     g = new box { itemlocation = [["extent", "30", "10"], ["absolute", "0", "200"], ["alignhorizbetween", "a", "b"]]; }
     h = new box { itemlocation = [["extent", "30", "10"], ["below", "z"]]; }
     i = new box { itemlocation = [["extent", "30", "10"], ["below", "i"]]; }
     j = new box { itemlocation = [["extent", "30", "10"], ["below", "nothing"]]; }
     z = new box { itemlocation = [["extent", "30", "10"]]; }
     w = new box { itemlocation = [["within", "toolbar1"], ["extent", "30", "10"], ["after", "a"]]; })",
                                         "4.0.1"));
    auto at = [&](const char *name) { return item(page, name)->layout; };
    EXPECT_EQ(at("a").x, 4);
    EXPECT_EQ(at("a").y, 5);
    EXPECT_EQ(at("b").x, 4);
    EXPECT_EQ(at("b").y, 30);
    // alignl2t keeps x (the default position) and marks the left edge fixed.
    EXPECT_EQ(at("c").x, 4);
    EXPECT_TRUE(at("c").leftFixed);
    EXPECT_EQ(at("c").y, at("b").y + at("b").height + 5);
    // alignc2c changes nothing but ties top and bottom.
    EXPECT_EQ(at("d").y, at("c").y + 10 + 5);
    EXPECT_TRUE(at("d").topFixed && at("d").bottomFixed);
    // expandr2x is refused: the item keeps its default place and its extent.
    EXPECT_EQ(at("e").width, 30);
    EXPECT_EQ(at("e").x, 4);
    // alignhorizbetween with one reference is refused; with two it centres.
    EXPECT_EQ(at("f").x, 4);
    EXPECT_EQ(at("g").x, Half(4 + 100 + 4 - 1) - 15);
    EXPECT_EQ(at("g").y, 205);
    // A forward reference, the item itself and an unknown item are refused.
    EXPECT_EQ(at("h").x, 4);
    EXPECT_EQ(at("h").y, at("g").y + 10 + 5);
    EXPECT_EQ(at("i").y, at("h").y + 10 + 5);
    EXPECT_EQ(at("j").y, at("i").y + 10 + 5);
    // "within" is passed over and the later entries apply (no toolbar here).
    EXPECT_EQ(at("w").x, 4 + 100 + 4);
    EXPECT_EQ(at("w").y, 5);
}

TEST_F(Layout, AToolbarItemIsNotAReferenceForThePage) {
    TPageObjects &page = build(page_form(R"(
     tb = new toolbar { bgcolor = "gray"; }
     t1 = new button { value = "T"; itemlocation = [["within", "tb"], ["extent", "50", "20"]]; }
     p1x = new box { itemlocation = [["extent", "30", "10"], ["after", "t1"]]; }
     t2 = new button { value = "U"; itemlocation = [["within", "tb"], ["extent", "10", "10"], ["after", "t1"]]; })",
                                         "4.0.1"));
    ASSERT_EQ(page.toolbarItems().size(), 2u);
    ASSERT_EQ(page.pageItems().size(), 1u);
    EXPECT_EQ(item(page, "p1x")->layout.x, 4);  // refused: the other pane
    EXPECT_EQ(item(page, "p1x")->layout.y, 5);  // the page pane's first item
    EXPECT_EQ(item(page, "t2")->layout.x, 4 + 50 + 4);
    EXPECT_EQ(page.PaneBackground(true), ParseColor(0xFFFFFFu, "gray"));
    EXPECT_NE(page.PaneBackground(true), page.PaneBackground(false));
}

TEST_F(Layout, AFieldWithoutSize) {
    // From 3.2.0: 30 average characters + 6; one line of 13 pixels + 6.
    TPageObjects &newer = build(page_form(R"(f = new field { value = "x"; })", "3.2.0"));
    EXPECT_EQ(item(newer, "f")->layout.width, 30 * avg(13) + 6);
    EXPECT_EQ(item(newer, "f")->layout.height, 13 + 6);
    EXPECT_EQ(item(newer, "f")->layout.x, 4);
    EXPECT_EQ(item(newer, "f")->layout.y, 5);
    // Before: 60 average characters of the 14-point bold default and the old paddings
    // (border 1: horizontal 0 + 4 + 4, control 0 + 4 + 7).
    TPageObjects &older = build(page_form(R"(f = new field { value = "x"; })", "3.0.0"));
    EXPECT_EQ(item(older, "f")->layout.width, 60 * avg(14, true) + 8);
    EXPECT_EQ(item(older, "f")->layout.height, 14 + 11);
}

TEST_F(Layout, DefaultSizesByType) {
    TPageObjects &page = build(page_form(R"(
     l = new label { value = "Hello"; }
     b = new button { value = "OK"; }
     bx = new box { size = ["10", "2"]; }
     ln = new line { thickness = "1"; }
     vl = new line { size = ["0", "3"]; thickness = "5"; }
     sp = new spacer { }
     c = new check { label = "Yes"; }
     f = new field { label = "Name"; size = ["2", "1"]; })",
                                         "4.0.1"));
    const int h = 13, a = avg(13);
    // Text with 6 around: the label's content is its value.
    EXPECT_EQ(item(page, "l")->layout.width, width("Hello", h) + 6);
    EXPECT_EQ(item(page, "l")->layout.height, h + 6);
    EXPECT_EQ(item(page, "b")->layout.width, width("OK", h) + 6);
    EXPECT_EQ(item(page, "bx")->layout.width, 10 * a + 6);
    EXPECT_EQ(item(page, "bx")->layout.height, 2 * h + 6);
    // A horizontal line: 30 characters + 2, as high as it is thick.
    EXPECT_EQ(item(page, "ln")->layout.width, 30 * a + 2);
    EXPECT_EQ(item(page, "ln")->layout.height, 1);
    // A vertical line: as wide as it is thick, 3 lines + 6 (thicker than 3).
    EXPECT_EQ(item(page, "vl")->layout.width, 5);
    EXPECT_EQ(item(page, "vl")->layout.height, 3 * h + 6);
    // An empty spacer is one by one.
    EXPECT_EQ(item(page, "sp")->layout.width, a + 6);
    EXPECT_EQ(item(page, "sp")->layout.height, h + 6);
    // A check is its label (+ 2 each way) beside one line, with the box insets.
    EXPECT_EQ(item(page, "c")->layout.width, width("Yes", h) + 2 + 6);
    EXPECT_EQ(item(page, "c")->layout.height, h + (h + 2) + 6);
    // A field narrower than its label: the control keeps its width.
    TFormObject *f = item(page, "f");
    EXPECT_EQ(f->label.pixelWidth, width("Name", h) + 2);
    EXPECT_EQ(f->layout.width, f->label.pixelWidth);
    EXPECT_EQ(f->size.controlWidth, 2 * a + 6);
    EXPECT_EQ(f->layout.height, h + f->label.pixelHeight + 6);
    // Items without itemlocation stand 5 below the one before.
    EXPECT_EQ(item(page, "b")->layout.y, item(page, "l")->layout.y + item(page, "l")->layout.height + 5);
}

TEST_F(Layout, ListsGetScrollBarAllowancesUnlessPlaced) {
    std::string cells;
    for (int i = 0; i < 10; ++i)
        cells += "     c" + std::to_string(i) + " = new cell { group = \"g\"; value = \"Cell number " +
                 std::to_string(i) + "\"; }\n";
    TPageObjects &page = build(page_form(cells + R"(
     free = new list { group = "g"; size = ["5", "3"]; }
     placed = new list { group = "g"; itemlocation = [["extent", "40", "30"]]; })",
                                         "4.0.1"));
    TFormObject *free = item(page, "free");
    TFormObject *placed = item(page, "placed");
    ASSERT_EQ(free->cellCount, 10);
    const int h = 13, a = avg(13);
    EXPECT_EQ(free->widestCell, width("Cell number 0", h) + 6);
    // Narrower than its widest cell and lower than its cells: 16 more each way.
    EXPECT_EQ(free->layout.width, 5 * a + 6 + 16);
    EXPECT_EQ(free->layout.height, 3 * h + 6 + 16);
    EXPECT_TRUE(free->layout.widthFixed && free->layout.heightFixed);
    EXPECT_EQ(placed->layout.width, 40);
    EXPECT_EQ(placed->layout.height, 30);
    EXPECT_EQ(placed->size.controlWidth, 40);
}

TEST_F(Layout, RelayoutFollowsAMovedItem) {
    TPageObjects &page = build(page_form(R"(
     a = new box { itemlocation = [["extent", "100", "20"]]; }
     b = new box { itemlocation = [["extent", "10", "10"], ["below", "a"]]; })",
                                         "4.0.1"));
    item(page, "a")->size.width = 0;
    page.Relayout();
    EXPECT_FALSE(item(page, "a")->state.moved);
    EXPECT_FALSE(item(page, "b")->state.moved);
    EXPECT_EQ(item(page, "b")->layout.y, 30);
}

}  // namespace

namespace {

TEST_F(Layout, PopupsAndComboboxesAreSizedByTheirCells) {
    TPageObjects &page = build(page_form(R"(
     a = new cell { group = "g"; value = "Alpha"; }
     b = new cell { group = "g"; label = "Be"; value = "ignored"; }
     p = new popup { group = "g"; }
     c = new combobox { group = "g"; })",
                                         "4.0.1"));
    TFormObject *p = item(page, "p");
    TFormObject *c = item(page, "c");
    ASSERT_EQ(p->cellCount, 2);
    EXPECT_EQ(p->firstCell->GetDisplayText(), "Alpha");
    EXPECT_EQ(p->firstCell->nextInGroup->GetDisplayText(), "Be");  // a cell's label before its value
    EXPECT_EQ(p->firstCell->actionKind, 9);  // cells select from 3.2.0
    const int widest = width("Alpha", 13);
    EXPECT_EQ(p->widestCell, widest + 6);
    EXPECT_EQ(p->totalCellHeight, 2 * 13 + 6);
    // The widest text + padding + arrow + 2; one line + padding.
    EXPECT_EQ(p->layout.width, widest + 6 + 16 + 2);
    EXPECT_EQ(p->layout.height, 13 + 6);
    EXPECT_EQ(c->layout.width, widest + 6 + 16 + 2);
    EXPECT_EQ(c->layout.height, 13 + 6);
    // Cells take their owner's colours.
    EXPECT_EQ(p->firstCell->GetBgColor(), p->GetBgColor());
}

}  // namespace
