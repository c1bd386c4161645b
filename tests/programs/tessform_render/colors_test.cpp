// Colours: parsing option texts, the weight arithmetic of the lists, palette order,
// brushes and the program's background list.
#include "render_fixture.h"

using namespace tessform;

namespace {

class Colors : public rendertest::RenderTest {};

TEST_F(Colors, ParsingOptionTexts) {
    const struct {
        uint32_t current;
        const char *text;
        uint32_t expected;
    } rows[] = {
        {0xFFFFFFu, nullptr, 0xFFFFFFu},
        {0xFFFFFFu, "", 0xFFFFFFu},
        {0xFFFFFFu, "transparent", 0xFEFFFFFFu},
        {0xFFFFFFu, "transparent\tmore", 0xFEFFFFFFu},
        {0x123456u, "transparentx", 0x123456u},  // looked up as a colour name: none
        {0xC0C0C0u, "transparent", 0xFEC0C0C0u},
        {0u, "red", 0x0000FFu},
        {0u, "blue", 0xFF0000u},
        {0u, "10\t20\t30", 0x1E140Au},
        {0x00AA00u, "no such colour", 0x00AA00u},
    };
    for (const auto &r : rows)
        EXPECT_EQ(ParseColor(r.current, r.text), r.expected) << (r.text ? r.text : "(none)");
}

TEST_F(Colors, WeightArithmetic) {
    TColorList list;
    list.Add(0x0000FFu, kWeightFont);
    list.Add(0x0000FFu, kWeightFont);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.at(0).uses, -999);
    list.Add(0x0000FFu, 1);
    EXPECT_EQ(list.at(0).uses, 1);
    list.Add(0x0000FFu, kWeightFont);  // a negative weight leaves positive uses alone
    EXPECT_EQ(list.at(0).uses, 1);
    list.Add(0x00FF00u, 10000);
    list.Add(0x00FF00u, 10000);
    EXPECT_EQ(list.at(list.Find(0x00FF00u)).uses, 16000);
    list.Add(0x00FF00u, 0);  // weight 0 on positive uses: unchanged
    EXPECT_EQ(list.at(list.Find(0x00FF00u)).uses, 16000);
    list.Add(0xFF0000u, -5);
    list.Add(0xFF0000u, 0);  // uses 0 or below become the weight
    EXPECT_EQ(list.at(list.Find(0xFF0000u)).uses, 0);
}

TEST_F(Colors, TransparentColoursAreOneEntry) {
    TColorList list;
    list.Add(0xFE123456u, 1);
    list.Add(0xFEFFFFFFu, 1);
    list.Add(0xF0000000u | 0x42u, 1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).colour, 0xFE000000u);
    EXPECT_EQ(list.at(0).uses, 2);
    EXPECT_EQ(list.at(1).colour, 0xF0000000u);
    EXPECT_EQ(list.Find(0xFEABCDEFu), 0);
}

TEST_F(Colors, PaletteOrderAndBrushes) {
    SetGlobalBGColorList(nullptr);  // only this list's colours
    TColorList list;
    list.Add(0x000001u, kWeightFont);
    list.Add(0x000002u, 1);
    list.Add(0x000003u, kWeightGlobal);
    list.Add(0xFE000000u, 1);
    int realised = -1;
    EXPECT_TRUE(list.RealizePalette(false, true, &realised));
    ASSERT_EQ(list.palette().size(), 4u);
    EXPECT_EQ(list.palette()[0], 0x000003u);
    EXPECT_EQ(list.palette()[3], 0x000001u);
    EXPECT_EQ(realised, 4);
    EXPECT_EQ(list.order(), TBasicColorList::kByColor);
    EXPECT_FALSE(list.BuildPalette());  // the same count: no new palette
    // Brushes: solid for weights 0 and up, none for font colours, hollow for transparent.
    const TBrush *solid = list.at(list.Find(0x000002u)).brush;
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->colour, 0x000002u);
    EXPECT_FALSE(solid->hollow);
    EXPECT_EQ(list.at(list.Find(0x000001u)).brush, nullptr);
    EXPECT_TRUE(list.at(list.Find(0xFE000000u)).brush->hollow);
    EXPECT_EQ(list.GetBrush(0x000002u), solid);
    // A colour without entry gets the stock brush standing for a missing one.
    EXPECT_EQ(list.GetBrush(0x777777u), StockMissingBrush());
    EXPECT_TRUE(StockMissingBrush()->stock);
    list.Add(0x000004u, 1);
    EXPECT_TRUE(list.BuildPalette());
    EXPECT_EQ(list.palette().size(), 5u);
}

TEST_F(Colors, GlobalBackgroundsJoinEveryPaletteOnce) {
    ASSERT_EQ(global_->count(), 3);
    EXPECT_EQ(global_->at(global_->Find(0xC0C0C0u)).uses, 1);
    TColorList list;
    list.Add(0x112233u, 1);
    ASSERT_TRUE(list.BuildPalette());
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.at(list.Find(0x808080u)).uses, kWeightGlobal);
    global_->Add(0x445566u, 1);
    list.Add(0x112244u, 1);
    ASSERT_TRUE(list.BuildPalette());
    EXPECT_EQ(list.count(), 6);
    // Removing: less one use, the entry goes below 2; an unknown colour is told.
    global_->Add(0x445566u, 1);
    EXPECT_TRUE(global_->Remove(0x445566u, &messages_));
    EXPECT_NE(global_->Find(0x445566u), -1);
    EXPECT_TRUE(global_->Remove(0x445566u, &messages_));
    EXPECT_EQ(global_->Find(0x445566u), -1);
    EXPECT_FALSE(global_->Remove(0x445566u, &messages_));
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown()[0].text, "Could not find color to delete");
    EXPECT_EQ(messages_.shown()[0].caption, "Error");
}

TEST_F(Colors, AFullListTakesNoMoreColours) {
    TColorList list;
    for (uint32_t c = 0; c < 5001; ++c) list.Add(c, 1);
    EXPECT_EQ(list.count(), 5001);  // taken while it held 5000
    list.Add(0x00ABCDEFu, 1);
    EXPECT_EQ(list.count(), 5001);
    EXPECT_EQ(list.Find(0x00ABCDEFu), -1);
    EXPECT_EQ(list.GetBrush(0x00ABCDEFu), StockMissingBrush());
}

}  // namespace
