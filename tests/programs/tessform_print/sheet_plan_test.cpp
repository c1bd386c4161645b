// The sheet plan of one page: the printable height under the header and footer, the
// tile steps and counts, the three layouts with their fit types and centring, sheet
// numbers down each column first, the items each sheet prints and the bands.
#include <gtest/gtest.h>

#include "tessform/print/tp_sheet_plan.h"

namespace tessform {
namespace {

// A printer of 300 dots per inch whose printable area is 1500 by 2000 dots: at 120
// form units per inch the tile is 600 by 800 form units.
SheetPlanInput printer(int32_t width, int32_t height, int32_t mode) {
    SheetPlanInput in;
    in.unitsPerInch = 120;
    in.dotsX = in.dotsY = 300;
    in.printableWidth = 1500;
    in.printableHeight = 2000;
    in.pageWidth = width;
    in.pageHeight = height;
    in.layoutMode = mode;
    return in;
}

TEST(SheetPlan, TwoWayTilesRunDownEachColumnFirst) {
    const SheetPlan plan = MakeSheetPlan(printer(1500, 960, 2));
    ASSERT_EQ(plan.status, 0);
    EXPECT_EQ(plan.tileWidth, 600);
    EXPECT_EQ(plan.tileHeight, 800);
    EXPECT_EQ(plan.stepX, 560);
    EXPECT_EQ(plan.stepY, 760);
    EXPECT_EQ(plan.columns, 3);
    EXPECT_EQ(plan.rows, 2);
    ASSERT_EQ(plan.sheets.size(), 6u);
    // Column 1 gives sheets 1 and 2.
    EXPECT_EQ(plan.sheets[0].column, 0);
    EXPECT_EQ(plan.sheets[0].row, 0);
    EXPECT_EQ(plan.sheets[0].number, 1);
    EXPECT_EQ(plan.sheets[1].column, 0);
    EXPECT_EQ(plan.sheets[1].row, 1);
    EXPECT_EQ(plan.sheets[1].number, 2);
    EXPECT_EQ(plan.sheets[2].column, 1);
    EXPECT_EQ(plan.sheets[2].number, 3);
    // What is left of the page from the last tile, and where the page sits on it.
    const PlannedSheet &last = plan.sheets[5];
    EXPECT_EQ(last.remainingWidth, 1500 - 2 * 560);
    EXPECT_EQ(last.remainingHeight, 960 - 760);
    EXPECT_EQ(last.originX, -1120);
    EXPECT_EQ(last.originY, -760);
    EXPECT_TRUE(last.rightEdge && last.bottomEdge && !last.topEdge && !last.leftEdge);
    // Natural size: 2.5 dots per form unit.
    EXPECT_DOUBLE_EQ(plan.Scale(), 2.5);
}

TEST(SheetPlan, SinglePageLayouts) {
    struct Case {
        int32_t width, height, fit, centring, offset;
    };
    const Case cases[] = {
        {400, 500, 1, 1, 100},   // fits: natural size, centred in the tile
        {1500, 500, 2, 0, 0},    // wider: fitted to the width
        {1500, 960, 4, 0, 0},    // wider and taller: fitted both ways
        {400, 1600, 3, 2, 0},    // only taller: fitted to the height, centred scaled
    };
    for (const Case &c : cases) {
        const SheetPlan plan = MakeSheetPlan(printer(c.width, c.height, 0));
        ASSERT_EQ(plan.status, 0);
        EXPECT_EQ(plan.fitType, c.fit) << c.width << "x" << c.height;
        EXPECT_EQ(plan.centring, c.centring) << c.width << "x" << c.height;
        EXPECT_EQ(plan.columns, 1);
        EXPECT_EQ(plan.rows, 1);
    }
    EXPECT_EQ(MakeSheetPlan(printer(400, 500, 0)).centreOffset, 100);
    // Fitted to the height, the offset is measured on the scaled tile: H / TH * TW.
    EXPECT_EQ(MakeSheetPlan(printer(400, 1600, 0)).centreOffset, (1600 * 600 / 800 - 400) / 2);
    EXPECT_EQ(MakeSheetPlan(printer(1500, 500, 0)).viewportWidth, 1500);
    EXPECT_EQ(MakeSheetPlan(printer(1500, 500, 0)).viewportHeight, 500 * 300 / 120);
}

TEST(SheetPlan, OneWayTilingFollowsTheLongerSide) {
    // Fits: one tile at natural size, centred.
    SheetPlan fits = MakeSheetPlan(printer(400, 500, 1));
    EXPECT_EQ(fits.fitType, 1);
    EXPECT_EQ(fits.centring, 1);
    EXPECT_EQ(fits.columns * fits.rows, 1);

    // Wide (1500/1500 > 960/2000): fitted to the height, tiles across; the tile is
    // stretched by PHd / PH = 2400 / 2000.
    SheetPlan across = MakeSheetPlan(printer(1500, 960, 1));
    EXPECT_EQ(across.fitType, 3);
    EXPECT_EQ(across.centring, 0);
    EXPECT_EQ(across.stepX, 672);
    EXPECT_EQ(across.tileWidth, 720);
    EXPECT_EQ(across.rows, 1);
    EXPECT_EQ(across.columns, 3);
    EXPECT_EQ(across.viewportWidth, across.pagePixelsX);
    EXPECT_EQ(across.viewportHeight, 2000);

    // Tall: fitted to the width (it fits the width already: centred), tiles down.
    SheetPlan down = MakeSheetPlan(printer(500, 3000, 1));
    EXPECT_EQ(down.fitType, 2);
    EXPECT_EQ(down.centring, 1);
    EXPECT_EQ(down.centreOffset, 50);
    EXPECT_EQ(down.columns, 1);
    EXPECT_EQ(down.rows, 4);

    // Tall and wider than the printer: the tile stretched by PW / HR, no centring.
    SheetPlan wideDown = MakeSheetPlan(printer(900, 6000, 1));
    EXPECT_EQ(wideDown.fitType, 2);
    EXPECT_EQ(wideDown.centring, 0);
    EXPECT_EQ(wideDown.stepY, static_cast<int32_t>(760 * (2250.0 / 1500)));
}

TEST(SheetPlan, WholeDotsPerUnitForceTheSinglePageAndWholeMultiples) {
    SheetPlanInput in = printer(1500, 960, 2);
    in.integralDotRatio = true;
    const SheetPlan plan = MakeSheetPlan(in);
    EXPECT_EQ(plan.layoutMode, 0);
    EXPECT_EQ(plan.fitType, 4);
    EXPECT_EQ(plan.columns * plan.rows, 1);
    // 1500 dots hold one whole multiple of 1500 units; 2000 dots two of 960.
    EXPECT_EQ(plan.viewportWidth, 1500);
    EXPECT_EQ(plan.viewportHeight, 1920);
    EXPECT_EQ(plan.viewportX, 0);
    EXPECT_EQ(plan.viewportY, 40);
}

// A page wider or taller than the sheet has dots has no whole ratio on that side:
// it is fitted onto the sheet as without the option, never mapped onto nothing; and a
// page smaller than a dot still maps onto one.
TEST(SheetPlan, WithoutAWholeRatioThePageIsFittedAndNeverMappedOntoNothing) {
    struct Case {
        int32_t width, height, unitsPerInch, dots;
        bool integral;
        int32_t viewportWidth, viewportHeight;
    };
    for (const Case &c : {
             Case{6000, 960, 120, 300, true, 1500, 1920},  // too wide: fitted across, two multiples down
             Case{1500, 9000, 120, 300, true, 1500, 2000},  // too tall: one multiple across, fitted down
             Case{6000, 9000, 120, 300, true, 1500, 2000},  // both
             Case{4, 5, 120, 1, false, 1, 1},               // a page smaller than a dot
             Case{4, 5, 120, 1, true, 1, 1},
         }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.integral ? " integral" : ""));
        SheetPlanInput in = printer(c.width, c.height, 0);
        in.unitsPerInch = c.unitsPerInch;
        in.dotsX = in.dotsY = c.dots;
        in.integralDotRatio = c.integral;
        const SheetPlan plan = MakeSheetPlan(in);
        ASSERT_EQ(plan.status, 0);
        EXPECT_EQ(plan.viewportWidth, c.viewportWidth);
        EXPECT_EQ(plan.viewportHeight, c.viewportHeight);
        EXPECT_GT(plan.Scale(), 0);
        EXPECT_GE(plan.viewportX, 0);
        EXPECT_GE(plan.viewportY, 0);
    }
}

TEST(SheetPlan, HeaderAndFooterTakeTheirShareOrRefuseThePrint) {
    SheetPlanInput in = printer(400, 500, 0);
    in.headerHeight = 24;
    in.footerHeight = 24;
    const SheetPlan plan = MakeSheetPlan(in);
    ASSERT_EQ(plan.status, 0);
    EXPECT_EQ(plan.printableHeightBelowHeader, 2000 - 48 * 300 / 120);
    EXPECT_EQ(plan.sheets[0].originY, 24);
    EXPECT_EQ(plan.sheets[0].header.bottom, 24);
    EXPECT_EQ(plan.sheets[0].footer.bottom - plan.sheets[0].footer.top, 24);
    // Negative heights count as none.
    in.headerHeight = -5;
    in.footerHeight = 0;
    EXPECT_EQ(MakeSheetPlan(in).printableHeightBelowHeader, 2000);

    // Header and footer as tall as the printable height: nothing left, refused.
    in.headerHeight = 400;
    in.footerHeight = 400;
    EXPECT_EQ(MakeSheetPlan(in).status, -1);
    in.footerHeight = 500;
    EXPECT_EQ(MakeSheetPlan(in).status, -1);
}

TEST(SheetPlan, AStepOfNothingGivesOneTileNeverALoop) {
    EXPECT_EQ(TileCount(960, 0), 1);
    EXPECT_EQ(TileCount(960, -30), 1);
    EXPECT_EQ(TileCount(800, 760), 1);
    EXPECT_EQ(TileCount(801, 760), 2);
    // A printer 40 form units wide: step 0.
    SheetPlanInput in = printer(1500, 960, 2);
    in.printableWidth = 100;  // 40 form units
    const SheetPlan plan = MakeSheetPlan(in);
    EXPECT_EQ(plan.stepX, 0);
    EXPECT_EQ(plan.columns, 1);
}

TEST(SheetPlan, ItemsPrintOnTheTilesTheyReach) {
    const SheetPlan plan = MakeSheetPlan(printer(1500, 960, 2));
    const PlannedSheet &first = plan.sheets[0], &third = plan.sheets[2];
    EXPECT_TRUE(ItemOnSheet(plan, first, 10, 10, 100, 20));
    EXPECT_FALSE(ItemOnSheet(plan, third, 10, 10, 100, 20));
    // Across the overlap, an item is on both columns.
    EXPECT_TRUE(ItemOnSheet(plan, first, 570, 10, 20, 20));
    EXPECT_TRUE(ItemOnSheet(plan, third, 570, 10, 20, 20));
    // The single page prints whatever is not left of or above the page.
    const SheetPlan single = MakeSheetPlan(printer(400, 500, 0));
    EXPECT_TRUE(ItemOnSheet(single, single.sheets[0], 3000, 3000, 1, 1));
    EXPECT_FALSE(ItemOnSheet(single, single.sheets[0], -1, 0, 10, 10));
}

}  // namespace
}  // namespace tessform

namespace tessform {
namespace {

// Sizes no page can show are refused, not wrapped: a page larger than the printed
// bound, a printable area so small that the page would need more sheets than anyone
// prints, and products of the largest numbers a form or a printer gives, which must
// neither wrap into a wrong "no room" nor into a negative plan.
TEST(SheetPlan, SizesBeyondAPageAreRefusedAndLargeProductsDoNotWrap) {
    struct Case {
        const char *what;
        SheetPlanInput in;
        int status;
    };
    auto with = [](SheetPlanInput in, auto change) {
        change(in);
        return in;
    };
    const SheetPlanInput letter = printer(1000, 1000, 2);
    const Case cases[] = {
        {"page wider than the bound", with(letter, [](SheetPlanInput &i) { i.pageWidth = kMaxPrintedExtent + 1; }), -2},
        {"page taller than the bound", with(letter, [](SheetPlanInput &i) { i.pageHeight = INT32_MAX; }), -2},
        {"page at the bound", with(letter, [](SheetPlanInput &i) { i.pageWidth = i.pageHeight = kMaxPrintedExtent; }),
         0},
        {"tiny printable area tiles too often",
         with(letter,
              [](SheetPlanInput &i) {
                  i.printableWidth = i.printableHeight = 103;  // tiles of 41 units: steps of 1
                  i.pageWidth = i.pageHeight = 20000;
              }),
         -2},
        {"huge header and footer leave no room",
         with(letter, [](SheetPlanInput &i) { i.headerHeight = i.footerHeight = INT32_MAX; }), -1},
        {"huge printer resolution",
         with(letter,
              [](SheetPlanInput &i) {
                  i.dotsX = i.dotsY = INT32_MAX;
                  i.printableWidth = i.printableHeight = INT32_MAX;
                  i.headerHeight = 10;
              }),
         0},
    };
    for (const Case &c : cases) {
        const SheetPlan plan = MakeSheetPlan(c.in);
        EXPECT_EQ(plan.status, c.status) << c.what;
        if (plan.status != 0) continue;
        EXPECT_LE(plan.sheets.size(), size_t(kMaxSheetsPerPage)) << c.what;
        EXPECT_GT(plan.Scale(), 0) << c.what;
        for (const PlannedSheet &s : plan.sheets) {
            EXPECT_GE(s.remainingWidth, -plan.stepX) << c.what;
            EXPECT_GT(s.number, 0) << c.what;
        }
    }
    EXPECT_EQ(TileCount(INT32_MAX, INT32_MAX - 1), 1);
    EXPECT_EQ(TileCount(INT32_MAX, 1), INT32_MAX);
}

}  // namespace
}  // namespace tessform
