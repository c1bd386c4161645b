// Rows of lists and drop-downs: the cell array's growth, the texts of changed cells,
// the size a list needs, and the drop-down placement table.
#include <gtest/gtest.h>

#include "tessform/controls/tc_lists.h"
#include "tessform/render/tr_fonts.h"

using namespace tessform;

namespace {

// Checks the storage of list rows and the placing of drop-downs with plain numbers, so no window
// is needed. TCellList keeps the rows with their widest width and row height, and NeededHeight and
// NeededWidth add padding to those figures. PlaceDropDown is a separate calculation from the
// control's rectangle, the wanted size and the screen size.
TEST(CellList, GrowsToFourThenByDoublingFiveCellsGiveCapacityEight) {
    TCellList list;
    EXPECT_EQ(list.capacity(), 0);
    std::vector<int> capacities;
    // Nine rows cross both doublings: the first allocates 4, the fifth makes it 8 and the ninth
    // 16. The widths run from 10 to 18, so the last row is the widest.
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(list.AddCell(nullptr, 10 + i, 12, "row " + std::to_string(i)), 0);
        capacities.push_back(list.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(list.widest(), 18);
    EXPECT_EQ(list.text(4), "row 4");
    EXPECT_EQ(list.rowHeight(), 12);
}

TEST(CellList, AFailedGrowthRefusesTheRowAndKeepsTheOthers) {
    TCellList list;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(list.AddCell(nullptr, 5, 12, "r"), 0);
    // The four rows fill the capacity of 4, so the next one has to grow the array and meets the
    // failure. It strikes once: the row after that grows the array and takes index 4.
    list.FailNextGrowth();
    EXPECT_EQ(list.AddCell(nullptr, 5, 12, "lost"), -1);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_EQ(list.AddCell(nullptr, 5, 12, "next"), 0);
    EXPECT_EQ(list.text(4), "next");
}

TEST(CellList, UpdateAndClear) {
    TCellList list;
    // Made-up addresses that serve as keys for finding a cell. No object lies behind them, so the
    // list must not dereference them.
    auto *a = reinterpret_cast<TFormObject *>(0x10);
    auto *b = reinterpret_cast<TFormObject *>(0x20);
    list.AddCell(a, 30, 12, "Apple");
    list.AddCell(b, 40, 12, "Pear");
    EXPECT_EQ(list.UpdateCell(b, "Plum"), 0);
    EXPECT_EQ(list.text(1), "Plum");
    EXPECT_EQ(list.UpdateCell(reinterpret_cast<TFormObject *>(0x30), "x"), -1);
    EXPECT_EQ(NeededHeight(list, 8, 1, kVersion410), ListVerticalPadding(8, 1, kVersion410) + 24);
    EXPECT_EQ(NeededWidth(list, 8, 1, kVersion410), 40 + ListHorizontalPadding(8, 1, kVersion410));
    list.ClearList();
    EXPECT_EQ(list.count(), 0);
    // Clearing gives the storage back as well, so the next row would start again at a capacity of
    // 4.
    EXPECT_EQ(list.capacity(), 0);
    EXPECT_EQ(list.widest(), 0);
    EXPECT_EQ(list.FindCell(a), -1);
}

TEST(DropDown, PlacementTable) {
    const int SW = 1280, SH = 1024;
    struct Case {
        pwgui::Rect control;
        int edit, width, height;
        pwgui::Rect expected;
        const char *what;
    } cases[] = {
        {{100, 100, 120, 20}, 0, 80, 200, {100, 121, 120, 200}, "below, as wide as the control"},
        {{100, 100, 120, 20}, 0, 300, 200, {100, 121, 300, 200}, "wider than the control"},
        {{200, 100, 20, 20}, 150, 80, 200, {50, 121, 170, 200}, "a combobox's list starts under its edit part"},
        {{100, 900, 120, 20}, 0, 80, 200, {100, 700, 120, 200}, "near the bottom: above, it fits there"},
        {{100, 500, 120, 20}, 0, 80, 700, {100, 521, 120, 473}, "too tall: below has more room, 30 stay free"},
        {{100, 600, 120, 20}, 0, 80, 700, {100, 30, 120, 570}, "too tall: above has more room"},
        {{100, 1000, 120, 20}, 0, 80, 2000, {100, 30, 120, 970}, "taller than the screen"},
        {{100, 990, 120, 20}, 0, 80, 5, {100, 1011, 120, 5}, "a short list still fits below"},
        {{100, 1010, 120, 10}, 0, 80, 1500, {100, 30, 120, 980}, "control at the bottom edge"},
        {{1200, 100, 60, 20}, 0, 200, 100, {1080, 121, 200, 100}, "past the right edge: moved left"},
        {{100, 100, 60, 20}, 0, 1500, 100, {1, 121, 1280, 100}, "wider than the screen: from x = 1"},
    };
    // Below means one pixel under the control: 100 + 20 + 1 = 121. The combobox's list starts at
    // 200 - 150 = 50 and is 150 + 20 = 170 wide. A list too tall for either side is cut to the
    // roomier one less 30 pixels: 1024 - 30 - 521 = 473 below, or 600 - 30 = 570 above.
    for (const Case &c : cases) {
        const pwgui::Rect r = PlaceDropDown(c.control, c.edit, c.width, c.height, SW, SH);
        EXPECT_EQ(r.x, c.expected.x) << c.what;
        EXPECT_EQ(r.y, c.expected.y) << c.what;
        EXPECT_EQ(r.width, c.expected.width) << c.what;
        EXPECT_EQ(r.height, c.expected.height) << c.what;
    }
    // Never shorter than 30 pixels.
    const pwgui::Rect r = PlaceDropDown({100, 50, 120, 960}, 0, 80, 100, SW, SH);
    // Above the control there are 50 - 30 = 20 pixels and below it even fewer, so the minimum
    // takes over.
    EXPECT_EQ(r.height, 30);
}

}  // namespace
