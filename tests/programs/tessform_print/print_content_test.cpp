// What each control prints inside its frame: text through DrawItemText (asterisks for
// a write-only value, nothing where the text colour is the background, centred in
// height), a popup's chosen cell, a list's rows with the chosen one white on black,
// an image label's image and a tablet's stored image.
#include <memory>

#include "../../support/pws_test_bmp.h"
#include "cp_mem.h"
#include "print_fixture.h"
#include "pw_gui_doubles.h"
#include "tessform/controls/tc_print.h"
#include "tessform/print/tp_print_widget.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_page.h"
#include "../../support/pws_counting_new.h"
#include "tu_b64.h"
#include "../../support/pws_test_records.h"

namespace printtest {
namespace {

using namespace tessform;

// Reads short UFDL pages, prints one item at a time with PrintWidget onto a raster sheet, and
// checks the texts and pixels the sheet kept. The fixture's build makes the page objects and its
// print makes the sheet, so a test goes from form text to item to sheet. The page objects belong
// to the fixture and are replaced by the next build, so an item pointer holds only until then. The
// sheet starts mid-grey, which keeps untouched ground apart from white fill and black ink. The
// last test instead makes allocations fail one after another while a tablet prints.
constexpr uint32_t kSheet = 0x808080u;

// Left half red, right half blue (0xRRGGBB).
uint32_t halves(int x, int, int width) { return x < width / 2 ? 0xFF0000u : 0x0000FFu; }

// The encoder hands back a buffer it allocated. The text is copied out by its returned length, the
// buffer is released with cp_free, and a null buffer becomes an empty string.
std::string base64_of(const std::vector<uint8_t> &bytes) {
    char *text = nullptr;
    int32_t length = 0;
    EXPECT_EQ(B64EncodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &text, &length), 0);
    std::string out(text ? text : "", text ? static_cast<size_t>(length) : 0);
    cp_free(text);
    std::string clean;
    // Line breaks are dropped because the result is pasted between the quotes of a mimedata value
    // in the form text.
    for (char c : out)
        if (c != '\n' && c != '\r') clean += c;
    return clean;
}

class PrintContentTest : public FontedPrintTest {
protected:
    // The page objects were built from a form and the font metrics, so they go first; the base
    // then destroys the forms and takes down the font and colour lists.
    void TearDown() override {
        page_.reset();
        FontedPrintTest::TearDown();
    }
    // Wraps the items in page P1 and returns a reference into page_. A second build destroys the
    // earlier TPageObjects, so references and items from it must not be used afterwards; the forms
    // themselves stay until TearDown.
    TPageObjects &build(const std::string &items, const char *version = "4.1.0") {
        PWSObject *form = read("P1 = new page {\n" + items + "\n}\n", version);
        page_ = std::make_unique<TPageObjects>(&metrics_, &messages_);
        page_->printOnly = true;
        EXPECT_TRUE(page_->Build(form));
        return *page_;
    }
    // Prints with offsets 0, 0, so an item's layout coordinates are also its pixel coordinates on
    // the sheet; the tests below rely on that when they read pixels.
    std::unique_ptr<TRasterCanvas> print(TFormObject *item, TPrintPrefs prefs = {}) {
        auto sheet = std::make_unique<TRasterCanvas>(700, 500, kSheet);
        EXPECT_EQ(PrintWidget(*sheet, item, 0, 0, prefs), 0);
        return sheet;
    }

    std::unique_ptr<TPageObjects> page_;
};

// The write-only value counts characters, not bytes: "abé" gives three asterisks although é takes
// two bytes in UTF-8. The popup's value names the cell c2, and what prints is that cell's own
// value, Berry, not its label Choose.
TEST_F(PrintContentTest, TextPrintsThroughDrawItemText) {
    struct Case {
        const char *item;
        std::string printed;  // empty: nothing printed
    } cases[] = {
        {"f = new field { value = \"abé\"; editstate = \"writeonly\"; }", "***"},
        {"f = new field { value = \"same\"; fontcolor = [\"white\"]; bgcolor = [\"white\"]; }", ""},
        {"f = new button { value = \"Go\"; }", "Go"},
        {"f = new label { value = \"Heading\"; }", "Heading"},
        {"f = new field { value = \"\"; }", ""},
        {"c1 = new cell { value = \"Apple\"; group = \"g\"; type = \"select\"; }\n"
         "c2 = new cell { value = \"Berry\"; group = \"g\"; type = \"select\"; }\n"
         "f = new popup { group = \"g\"; value = \"c2\"; label = \"Choose\"; }",
         "Berry"},
    };
    // Each pass builds a new page, so f is looked up again every time. A failed ASSERT leaves the
    // whole test, not just the case.
    for (const Case &c : cases) {
        TPageObjects &page = build(c.item);
        TFormObject *f = page.FindItemObject("f");
        ASSERT_NE(f, nullptr) << c.item;
        auto sheet = print(f);
        // An empty expectation means no text was drawn at all, not that an empty one was. The
        // continue also keeps texts()[0] from being read on an empty list.
        if (c.printed.empty()) {
            EXPECT_TRUE(sheet->texts().empty()) << c.item;
            continue;
        }
        ASSERT_EQ(sheet->texts().size(), 1u) << c.item;
        EXPECT_EQ(sheet->texts()[0].text, c.printed) << c.item;
    }
}

TEST_F(PrintContentTest, AButtonsTextIsCentredInItsHeight) {
    TFormObject *b = build("b = new button { value = \"Go\"; size = [\"8\", \"4\"]; }").FindItemObject("b");
    ASSERT_NE(b, nullptr);
    auto sheet = print(b);
    ASSERT_EQ(sheet->texts().size(), 1u);
    const TRect box = sheet->texts()[0].box;
    const int textHeight = sheet->MeasureTextHeight(box, "Go", b->GetFont()->desc, 0);
    // The gaps run from the item's top to the text and from the text's end to the item's bottom.
    // In an item 40 high, a text 16 high drawn at 12 gives 12 above and 40 - (12 + 16) = 12 below.
    const int above = box.top - b->layout.y, below = b->layout.y + b->layout.height - (box.top + textHeight);
    // Equal gaps alone would also fit a text that fills the button, so some real space above is
    // required. The tolerance below allows for a remainder that does not halve evenly.
    EXPECT_GT(above, 4);
    EXPECT_LE(std::abs(above - below), 3) << above << " " << below;
}

TEST_F(PrintContentTest, AListPrintsItsRowsWithTheChosenOneWhiteOnBlack) {
    // The list's value names a cell of its group, c2, not a text. Cherry is switched off but stays
    // in the list, so three rows are expected.
    TPageObjects &page = build("c1 = new cell { value = \"Apple\"; group = \"g\"; type = \"select\"; }\n"
                               "c2 = new cell { value = \"Berry\"; group = \"g\"; type = \"select\"; }\n"
                               "c3 = new cell { value = \"Cherry\"; group = \"g\"; type = \"select\"; "
                               "active = \"off\"; }\n"
                               "l = new list { group = \"g\"; value = \"c2\"; size = [\"12\", \"4\"]; }");
    TFormObject *l = page.FindItemObject("l");
    ASSERT_NE(l, nullptr);
    auto sheet = print(l);
    ASSERT_EQ(sheet->texts().size(), 3u);
    EXPECT_EQ(sheet->texts()[0].text, "Apple");
    EXPECT_EQ(sheet->texts()[0].colour, kBlack);
    EXPECT_EQ(sheet->texts()[1].text, "Berry");
    EXPECT_EQ(sheet->texts()[1].colour, kWhite);
    // Samples the row's ground near its left end, one pixel below the top of the text box: white
    // text is readable only if the black bar was really filled behind it.
    EXPECT_EQ(sheet->Pixel(l->layout.x + 4, sheet->texts()[1].box.top + 1), kBlack);
    EXPECT_EQ(sheet->texts()[2].text, "Cherry");
    EXPECT_EQ(sheet->texts()[2].colour, kLightGrey);
}

TEST_F(PrintContentTest, ImagesAndTabletsPrintTheirPixels) {
    // The picture is 8 pixels wide, so columns 0 to 3 are red and 4 to 7 blue.
    const std::string red_blue = base64_of(pwstest::make_bmp24(8, 4, [](int x, int y) { return halves(x, y, 8); }));
    const std::string green = base64_of(pwstest::make_bmp24(6, 6, [](int, int) { return 0x00FF00u; }));
    TPageObjects &page = build("img = new data { mimetype = \"image/bmp\"; mimedata = \"" + red_blue + "\"; }\n"
                               "dot = new data { mimetype = \"image/bmp\"; mimedata = \"" + green + "\"; }\n"
                               "pic = new label { image = \"img\"; size = [\"10\", \"3\"]; imagemode = \"resize\"; }\n"
                               "pad = new tablet { image = \"dot\"; size = [\"20\", \"5\"]; bgcolor = [\"white\"]; }");
    TFormObject *pic = page.FindItemObject("pic"), *pad = page.FindItemObject("pad");
    ASSERT_NE(pic, nullptr);
    ASSERT_NE(pad, nullptr);
    auto one = print(pic);
    // The samples sit at a quarter and three quarters of the width, well away from the seam
    // between the colours. On a label 80 wide they would be at 20 and 60, with the seam at 40.
    const int midY = pic->layout.y + pic->layout.height / 2;
    EXPECT_EQ(one->Pixel(pic->layout.x + pic->layout.width / 4, midY), 0x0000FFu);  // red, 0x00BBGGRR
    EXPECT_EQ(one->Pixel(pic->layout.x + 3 * pic->layout.width / 4, midY), 0xFF0000u);  // blue

    auto two = print(pad);
    // Green reads the same in 0xRRGGBB and 0x00BBGGRR, so this value needs no swapping as red and
    // blue did.
    const int cx = pad->layout.x + pad->layout.width / 2, cy = pad->layout.y + pad->layout.height / 2;
    EXPECT_EQ(two->Pixel(cx, cy), 0x00FF00u);  // the stored image, centred
    EXPECT_EQ(two->Pixel(pad->layout.x + 4, pad->layout.y + 4), kWhite);  // around it the background
}

TEST_F(PrintContentTest, ATabletThatCannotBePrintedIsReportedAndTheSheetGoesOn) {
    const std::string green = base64_of(pwstest::make_bmp24(6, 6, [](int, int) { return 0x00FF00u; }));
    TPageObjects &page = build("dot = new data { mimetype = \"image/bmp\"; mimedata = \"" + green + "\"; }\n"
                               "pad = new tablet { image = \"dot\"; size = [\"20\", \"5\"]; }");
    TFormObject *pad = page.FindItemObject("pad");
    ASSERT_NE(pad, nullptr);
    // Every allocation of the tablet's printing in turn fails (the core's and the
    // standard containers'): the item either fails whole, reported with its step and
    // nothing of it drawn, or prints whole (a failure the core answered on its own,
    // such as a trace record it dropped); never half, never a crash.
    int failures = 0;
    const int cx = pad->layout.x + pad->layout.width / 2, cy = pad->layout.y + pad->layout.height / 2;
    // Pass n makes the n-th allocation fail. If printing made 40 allocations, passes 1 to 40 would
    // each lose one and pass 41 would run clean and end the loop; the bound keeps the loop finite.
    for (uint32_t n = 1; n < 500; ++n) {
        // Emptied on each pass so that the error record read further down belongs to this pass.
        TEClearError(theGlobalSystem);
        // Made before the failure is armed, so the canvas's own construction is not among the
        // counted allocations.
        TRasterCanvas sheet(700, 500, kSheet);
        cp_mem_fail_nth(n);
        const int result = PrintWidget(sheet, pad, 0, 0, TPrintPrefs{});
        const bool failed = cp_mem_failed();
        // Switched off before the checks, which may allocate too; the flag was read first.
        cp_mem_fail_nth(0);
        if (!failed) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(sheet.Pixel(cx, cy), 0x00FF00u);
            break;
        }
        // An allocation failed but the print still reported success, so the image must be there in
        // full. Such a pass does not count as a failure.
        if (result == 0) {
            EXPECT_EQ(sheet.Pixel(cx, cy), 0x00FF00u) << n;
            continue;
        }
        ++failures;
        EXPECT_EQ(result, -1) << n;
        const pwstest::Record r = pwstest::last_record(TE_ERROR);
        EXPECT_EQ(r.text, "Line 6 PrintWidget() Failed") << n;
        EXPECT_NE(sheet.Pixel(cx, cy), 0x00FF00u) << n;
    }
    // Without this the test would pass even if the failure hook never fired, since the first pass
    // would then print clean and break out.
    EXPECT_GT(failures, 0);
    TEClearError(theGlobalSystem);
}

}  // namespace
}  // namespace printtest
