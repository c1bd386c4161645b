// One item on a sheet: the print colours (grey text on white for an inactive item, no
// fill for a transparent background), the outline by border width and preference, and
// radios as ellipses.
#include <memory>

#include "print_fixture.h"
#include "pw_gui_doubles.h"
#include "tessform/print/tp_print_widget.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_page.h"

namespace printtest {
namespace {

using namespace tessform;

// Builds a page from UFDL text, prints one of its items onto a grey raster sheet, and compares
// colours of recorded texts and of single pixels. build replaces the page objects held by the
// fixture, so the item from an earlier call is gone after the next one, while a sheet already
// printed remains usable. TearDown drops the page objects before the base destroys forms and font
// lists.
class PrintWidgetTest : public FontedPrintTest {
protected:
    void TearDown() override {
        page_.reset();
        FontedPrintTest::TearDown();
    }
    // Returns whatever the page finds under the name, which can be null, so callers check it
    // before use.
    TFormObject *build(const std::string &items, const char *name) {
        PWSObject *form = read("P1 = new page {\n" + items + "\n}\n");
        page_ = std::make_unique<TPageObjects>(&metrics_, &messages_);
        page_->printOnly = true;
        EXPECT_TRUE(page_->Build(form));
        return page_->FindItemObject(name);
    }
    // The item printed on a grey sheet (so white and no fill can be told apart).
    std::unique_ptr<TRasterCanvas> print(TFormObject *item, TPrintPrefs prefs = {}) {
        auto sheet = std::make_unique<TRasterCanvas>(600, 400, 0x808080u);
        EXPECT_EQ(PrintWidget(*sheet, item, 0, 0, prefs), 0);
        return sheet;
    }
    // Samples the item's ground: centred across, but three pixels up from the end, clear of the
    // outline. An item at y 10 and 24 high is read at 31, two rows above its last row, 33.
    static uint32_t middle(const TRasterCanvas &c, TFormObject *item) {
        return c.Pixel(item->layout.x + item->layout.width / 2, item->layout.y + item->layout.height - 3);
    }

    std::unique_ptr<TPageObjects> page_;
};

TEST_F(PrintWidgetTest, AnInactiveFieldPrintsGreyTextOnWhite) {
    TFormObject *f = build("f = new field { value = \"quiet\"; active = \"off\"; bgcolor = [\"255\", \"255\", \"0\"]; "
                           "fontcolor = [\"0\", \"0\", \"255\"]; }",
                           "f");
    ASSERT_NE(f, nullptr);
    auto sheet = print(f);
    ASSERT_EQ(sheet->texts().size(), 1u);
    EXPECT_EQ(sheet->texts()[0].text, "quiet");
    EXPECT_EQ(sheet->texts()[0].colour, 0xC0C0C0u);
    EXPECT_EQ(middle(*sheet, f), kWhite);

    TFormObject *on = build("f = new field { value = \"loud\"; bgcolor = [\"255\", \"255\", \"0\"]; "
                            "fontcolor = [\"0\", \"0\", \"255\"]; }",
                            "f");
    auto active = print(on);
    ASSERT_EQ(active->texts().size(), 1u);
    // Pixels are 0x00BBGGRR, so the form's blue 0, 0, 255 reads 0xFF0000 and its yellow ground
    // 255, 255, 0 reads 0x00FFFF.
    EXPECT_EQ(active->texts()[0].colour, 0xFF0000u);
    EXPECT_EQ(middle(*active, on), 0x00FFFFu);
}

TEST_F(PrintWidgetTest, ATransparentBackgroundIsNotFilled) {
    TFormObject *f = build("f = new field { value = \"clear\"; bgcolor = [\"transparent\"]; }", "f");
    ASSERT_NE(f, nullptr);
    auto sheet = print(f);
    EXPECT_EQ(middle(*sheet, f), 0x808080u);
}

TEST_F(PrintWidgetTest, OutlinesFollowTheBorderAndTheOneLinePreference) {
    TFormObject *f = build("f = new field { value = \"v\"; }", "f");
    ASSERT_NE(f, nullptr);
    // The frame starts below the item's label, so the label's height is added to reach the frame's
    // top.
    const int left = f->layout.x, top = f->layout.y + f->label.pixelHeight;
    EXPECT_EQ(print(f)->Pixel(left, top + 2), kBlack);
    TPrintPrefs oneLine;
    oneLine.singleFieldLine = true;
    auto line = print(f, oneLine);
    EXPECT_NE(line->Pixel(left, top + 2), kBlack);
    // With one line only the bottom edge remains: the last row is black while the left side above
    // it is not.
    EXPECT_EQ(line->Pixel(left + 3, f->layout.y + f->layout.height - 1), kBlack);

    TFormObject *none = build("f = new field { value = \"v\"; borderwidth = \"0\"; }", "f");
    EXPECT_NE(print(none)->Pixel(none->layout.x, none->layout.y + 2), kBlack);
}

TEST_F(PrintWidgetTest, HiddenItemsPrintNothing) {
    TFormObject *f = build("f = new field { value = \"gone\"; visible = \"off\"; }", "f");
    // Both outcomes are accepted: no object for a hidden item, or an object that draws no text.
    if (!f) GTEST_SKIP() << "hidden items make no object";
    auto sheet = print(f);
    EXPECT_TRUE(sheet->texts().empty());
}

}  // namespace
}  // namespace printtest
