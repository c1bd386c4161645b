// What controls print: the printed scroll bars, the room the no-scroll preference
// leaves, the single-field line, a scrolled field from its first visible line, and a
// list from its first visible row with the chosen row in black.
#include <gtest/gtest.h>

#include "pw_text_layout.h"
#include "tessform/controls/tc_print.h"

using namespace tessform;

namespace {

constexpr uint32_t kPaper = 0xF0F0F0u;

TEST(PrintedControls, AHorizontalScrollBarHasATrackEndBoxesAndArrows) {
    TRasterCanvas c(100, 40, kPaper);
    TRect r{0, 0, 100, 40};
    DrawScrollBarH(c, &r, 17);  // rounded down to 16
    EXPECT_EQ(r.bottom, 24);
    EXPECT_EQ(c.Pixel(50, 32), kLightGrey);  // the track
    EXPECT_EQ(c.Pixel(50, 20), kPaper);      // above it nothing
    EXPECT_EQ(c.Pixel(2, 26), kWhite);       // the left box
    EXPECT_EQ(c.Pixel(0, 30), kBlack);       // its outline
    // The arrow's apex a third of the box from the outer end, pointing out.
    EXPECT_EQ(c.Pixel(6, 32), kBlack);
    EXPECT_EQ(c.Pixel(93, 32), kBlack);
    TRect v{0, 0, 100, 40};
    TRasterCanvas cv(100, 40, kPaper);
    DrawScrollBarV(cv, &v, 16);
    EXPECT_EQ(v.right, 84);
    EXPECT_EQ(cv.Pixel(92, 20), kLightGrey);
}

TEST(PrintedControls, FieldsByTheirScrollSettingsAndThePreferences) {
    TPrintedField f;
    f.text = "first\nsecond\nthird";
    f.multiLine = true;
    f.scrollVertAlways = true;
    f.firstLine = 1;
    {
        TRasterCanvas c(120, 60, kPaper);
        PrintField(c, TRect{0, 0, 120, 60}, f, TPrintPrefs{});
        EXPECT_EQ(c.Pixel(110, 30), kLightGrey);  // a vertical bar
        ASSERT_EQ(c.texts().size(), 1u);
        EXPECT_EQ(c.texts()[0].text, "second\nthird");  // from the first visible line
        EXPECT_EQ(c.texts()[0].box.right, 104);
    }
    {
        TRasterCanvas c(120, 60, kPaper);
        PrintField(c, TRect{0, 0, 120, 60}, f, TPrintPrefs{false, true});
        EXPECT_EQ(c.Pixel(110, 30), kPaper);  // no bar: only its room
        EXPECT_EQ(c.texts()[0].box.right, 104);
    }
    TPrintedField single;
    single.text = "one line";
    TRasterCanvas c(120, 20, kPaper);
    const unsigned flags = PrintField(c, TRect{0, 0, 120, 20}, single, TPrintPrefs{true, false});
    EXPECT_EQ(c.Pixel(60, 19), kBlack);  // the single-field line
    EXPECT_TRUE(flags & pwgui::kTextSingleLine);
    EXPECT_TRUE(flags & pwgui::kTextVCenter);
}

TEST(PrintedControls, AListPrintsFromItsFirstVisibleRowWithTheChosenRowInBlack) {
    TPrintedList l;
    for (const char *n : {"a", "b", "c", "d", "e"}) l.rows.push_back(TPrintedRow{n, std::string("row ") + n, true});
    l.rows[3].active = false;
    l.value = "c";
    l.rowHeight = 10;
    l.topIndex = 1;
    TRasterCanvas c(80, 32, kPaper);
    const int printed = PrintList(c, TRect{0, 0, 80, 32}, l);
    EXPECT_EQ(printed, 3);  // (32 + 2) / 10 rows fit
    ASSERT_EQ(c.texts().size(), 3u);
    EXPECT_EQ(c.texts()[0].text, "row b");
    EXPECT_EQ(c.texts()[1].text, "row c");
    EXPECT_EQ(c.texts()[1].colour, kWhite);
    EXPECT_EQ(c.Pixel(5, c.texts()[1].box.top + 2), kBlack);
    EXPECT_EQ(c.texts()[2].colour, kLightGrey);  // an inactive cell
    EXPECT_NE(c.Pixel(72, 10), kPaper);           // more rows than fit: a vertical bar
    // An inactive list: the chosen row on grey, the others light grey.
    l.active = false;
    TRasterCanvas g(80, 32, kPaper);
    PrintList(g, TRect{0, 0, 80, 32}, l);
    EXPECT_EQ(g.Pixel(5, g.texts()[1].box.top + 2), kDarkGrey);
    EXPECT_EQ(g.texts()[0].colour, kLightGrey);
    // No cells: nothing.
    TRasterCanvas e(80, 32, kPaper);
    EXPECT_EQ(PrintList(e, TRect{0, 0, 80, 32}, TPrintedList{}), 0);
}

}  // namespace
