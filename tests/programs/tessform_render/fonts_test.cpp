// Fonts: pixel heights, face mapping, the shared cache with its use counts and the
// sizing cache, measuring, the printer variant and the paddings.
#include "render_fixture.h"

using namespace tessform;

namespace {

// Each test starts with an empty shared cache in fonts_, so the entry counts checked below are
// exact. metrics_ plays the display device and decides which faces can be made and how wide
// letters run.
class Fonts : public rendertest::RenderTest {};

// From 3.2 on the height is size * 5 / 3 rounded to the nearest pixel: 8 gives 13.33, so 13, and
// 10 gives 16.67, so 17. Before that the size is taken as pixels unchanged, so 14 stays 14 at
// 0x03010000.
TEST_F(Fonts, PixelHeightsFromThreeTwoAreFiveThirdsRounded) {
    const struct {
        int size;
        uint32_t version;
        int pixels;
    } rows[] = {
        {8, kVersion320, 13}, {9, kVersion320, 15}, {10, kVersion320, 17}, {12, kVersion320, 20},
        {7, kVersion320, 12}, {8, 0x03000000u, 8},  {14, 0x03010000u, 14}, {8, kVersion410, 13},
    };
    for (const auto &r : rows)
        EXPECT_EQ(FontPixelHeight(r.size, r.version), r.pixels) << r.size << " at " << std::hex << r.version;
}

// The limit for Small Fonts is a size below 6, as Garamond shows: 5 is replaced and 6 is kept.
// Courier and the symbol faces are exempt from it, so "courier" at 4 still becomes Courier New and
// Wingdings at 3 keeps its name.
TEST_F(Fonts, FaceMapping) {
    const struct {
        const char *face;
        int size;
        const char *mapped;
    } rows[] = {
        {"courier", 10, "Courier New"},     {"Courier-Bold", 12, "Courier New"}, {"helvetica", 8, "Arial"},
        {"Times-Roman", 10, "Times New Roman"}, {"Times-Roman", 4, "Small Fonts"}, {"roman", 9, "Times New Roman"},
        {"Palatino", 11, "Times New Roman"}, {"Symbol", 4, "Symbol"},         {"Wingdings", 3, "Wingdings"},
        {"ZapfDingbats", 5, "ZapfDingbats"}, {"courier", 4, "Courier New"},    {"Garamond", 5, "Small Fonts"},
        {"Garamond", 6, "Garamond"},
    };
    for (const auto &r : rows) EXPECT_EQ(MapFontFace(r.face, r.size), r.mapped) << r.face << " " << r.size;
    // No face at all counts as fixed pitch, so callers may pass null here.
    EXPECT_TRUE(IsFixedPitchFace(nullptr));
    EXPECT_TRUE(IsFixedPitchFace("Monaco"));
    EXPECT_TRUE(IsFixedPitchFace("elite"));
    EXPECT_FALSE(IsFixedPitchFace("Arial"));
}

TEST_F(Fonts, SymbolKeepsItsFaceAndSymbolCharset) {
    TFontHandle f = AcquireFont(false, MapFontFace("Symbol", 4).c_str(), 4, 400, 0, 0, nullptr, kVersion320);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->desc.face, "Symbol");
    EXPECT_TRUE(f->desc.symbolCharset);
    // 4 * 5 / 3 is 6.67, rounded to 7: symbol faces are scaled like the others even though their
    // name is left alone.
    EXPECT_EQ(f->desc.pixelHeight, 7);
    TFontHandle c = AcquireFont(false, "Courier New", 10, 400, 0, 0, nullptr, kVersion320);
    EXPECT_TRUE(c->desc.fixedPitch);
    EXPECT_FALSE(c->desc.symbolCharset);
    ReleaseFont(f);
    ReleaseFont(c);
}

// The cache is keyed by the whole description, not by the resulting pixels. A second request for
// the same one returns the same handle and only raises the use count, so each AcquireFont needs
// its own ReleaseFont.
TEST_F(Fonts, EqualDescriptionsShareOneFontWithUseCounts) {
    TFontHandle a = AcquireFont(false, "Arial", 8, 400, 0, 0, nullptr, kVersion320);
    TFontHandle b = AcquireFont(false, "Arial", 8, 400, 0, 0, nullptr, kVersion320);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    TFontManager *entry = fonts_->FindByHandle(a);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->uses, 2);
    EXPECT_EQ(fonts_->count(), 1);
    // Any difference in the description is another font: the version too.
    TFontHandle older = AcquireFont(false, "Arial", 8, 400, 0, 0, nullptr, 0x03000000u);
    TFontHandle bold = AcquireFont(false, "Arial", 8, 700, 0, 0, nullptr, kVersion320);
    // Face names are compared with their case, so "arial" gets an entry beside "Arial". Callers
    // that want sharing have to pass the name in one spelling.
    TFontHandle otherCase = AcquireFont(false, "arial", 8, 400, 0, 0, nullptr, kVersion320);
    EXPECT_NE(older, a);
    EXPECT_NE(bold, a);
    EXPECT_NE(otherCase, a);
    EXPECT_EQ(older->desc.pixelHeight, 8);
    EXPECT_EQ(fonts_->count(), 4);
    // a and b are the same handle and are released twice on purpose, once for each acquire. The
    // five handles stand for four entries.
    for (TFontHandle f : {a, b, older, bold, otherCase}) ReleaseFont(f);
}

TEST_F(Fonts, TwoItemsWithTheSameFontinfoShareOneFont) {
    PWSObject *form = page_form(R"(
     a = new label { value = "A"; fontinfo = ["Helvetica", "8", "plain"]; }
     b = new label { value = "B"; fontinfo = ["Helvetica", "8", "plain"]; })",
                                "4.0.0");
    TPageObjects &page = build(form);
    TFormObject *a = item(page, "a");
    TFormObject *b = item(page, "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetFont(), b->GetFont());
    EXPECT_EQ(a->GetFont()->desc.face, "Arial");
    // Exactly 2 means that each label took one use of its own and nothing else on the page holds
    // this description.
    EXPECT_EQ(fonts_->FindByHandle(a->GetFont())->uses, 2);
}

// A released font has two possible fates. With the sizing cache off its entry stays at 0 uses,
// ready to be handed out again; with it on, the entry goes at the last release. Ending the sizing
// cache also sweeps out the entries left at 0 uses.
TEST_F(Fonts, ReleasedFontsStayCachedUntilTheSizingCacheEnds) {
    int viewer = 0, other = 0;
    TFontHandle kept = AcquireFont(false, "Arial", 10, 400, 0, 0, nullptr, kVersion320);
    TFontHandle dropped = AcquireFont(false, "Arial", 12, 400, 0, 0, nullptr, kVersion320);
    ReleaseFont(dropped);
    EXPECT_EQ(fonts_->count(), 2);  // off: unused entries stay
    // Asking again finds the unused entry and returns the very same handle, without making a new
    // font.
    EXPECT_EQ(AcquireFont(false, "Arial", 12, 400, 0, 0, nullptr, kVersion320), dropped);
    ReleaseFont(dropped);
    EXPECT_EQ(fonts_->Find("Arial", 12, 400, 0, 0, kVersion320)->uses, 0);

    ASSERT_TRUE(EnableFontSizingCache(&viewer));
    EXPECT_FALSE(EnableFontSizingCache(&other));  // one owner at a time
    int w = 0, h = 0;
    MeasureFontCell(2, 3, kept, &w, &h, nullptr);
    // 10 points are 17 pixels (16.67 rounded). The measured average width is kept on the entry
    // while the sizing cache is on, and -1 marks a cell that is not measured.
    EXPECT_EQ(fonts_->FindByHandle(kept)->charWidth, avg(17));
    DisableFontSizingCache(&other);  // not the owner: nothing
    EXPECT_TRUE(fonts_->SizingCacheOn());
    DisableFontSizingCache(&viewer);
    EXPECT_FALSE(fonts_->SizingCacheOn());
    EXPECT_EQ(fonts_->count(), 1);  // the unused entry went, the used one forgot its cell
    EXPECT_EQ(fonts_->FindByHandle(kept)->charWidth, -1);

    // While the cache is on, a font goes at its last release.
    ASSERT_TRUE(EnableFontSizingCache(&other));
    TFontHandle brief = AcquireFont(false, "Arial", 9, 400, 0, 0, nullptr, kVersion320);
    EXPECT_EQ(fonts_->count(), 2);
    // With the cache on, this release takes the count from 2 back to 1 at once; with it off, the
    // same call would leave 2.
    ReleaseFont(brief);
    EXPECT_EQ(fonts_->count(), 1);
    DisableFontSizingCache(&other);
    ReleaseFont(kept);
}

TEST_F(Fonts, AFontTheDeviceCannotMakeIsCachedWithoutHandle) {
    metrics_.Refuse("Nowhere");
    EXPECT_EQ(AcquireFont(false, "Nowhere", 10, 400, 0, 0, nullptr, kVersion320), nullptr);
    // The failed font keeps an entry, but with no handle to look it up by, so it can be found only
    // through its description.
    ASSERT_NE(fonts_->Find("Nowhere", 10, 400, 0, 0, kVersion320), nullptr);
    // Measuring by such a description reports and measures nothing.
    int w = -1, h = -1;
    // w and h start at -1, so the zeros below prove that MeasureText writes both results even when
    // it has no font to measure with.
    MeasureText("abc", false, "Nowhere", 10, 400, 0, 0, false, &w, &h, nullptr, nullptr, kVersion320);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_TF_FONT_NOT_CREATED);
}

TEST_F(Fonts, FixedModeMakesEveryFontTheFixedOne) {
    // With the first argument of AcquireFont true, this size replaces the one asked for: 24 is
    // ignored and 10 gives 17 pixels. Face, weight and styles are replaced as well, so the 700
    // asked for comes out as 600.
    fonts_->fixedSize = 10;
    TFontHandle f = AcquireFont(true, "Times New Roman", 24, 700, 1, 1, nullptr, kVersion320);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->desc.face, "Courier New");
    EXPECT_EQ(f->desc.pixelHeight, 17);
    EXPECT_EQ(f->desc.weight, 600);
    EXPECT_FALSE(f->desc.italic);
    EXPECT_FALSE(f->desc.underline);
    ReleaseFont(f);
}

TEST_F(Fonts, MeasuringLinesCellsAndTexts) {
    metrics_.SetLeading(2);
    TFontHandle f = AcquireFont(false, "Arial", 8, 400, 0, 0, nullptr, kVersion320);  // 13 pixels
    int w = 0, h = 0;
    // A line is the 13 pixel font plus the leading of 2, so 15, which is also the return value.
    // "\r\n" counts as one break, which makes three lines, and the widest is "WWW" at 13 pixels a
    // letter, so 39 by 45.
    EXPECT_EQ(MeasureLines("ab\r\nWWW\nc", f, &w, &h, nullptr), 15);
    EXPECT_EQ(w, 3 * 13);
    EXPECT_EQ(h, 3 * 15);
    // Null text has no lines and measures 0 by 0, but the line height is still returned.
    EXPECT_EQ(MeasureLines(nullptr, f, &w, &h, nullptr), 15);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // The average character is (W + i) / 2.
    EXPECT_EQ(MeasureFontCell(10, 2, f, &w, &h, nullptr), 15);
    // (13 + 4) >> 1 drops the half and gives 8, so ten columns are 80 pixels wide.
    EXPECT_EQ(w, 10 * ((13 + 4) >> 1));
    EXPECT_EQ(h, 30);
    MeasureText("ab", false, nullptr, 0, 0, 0, 0, false, &w, &h, nullptr, f, kVersion320);
    // a and b are 6 pixels wide each (13 / 2 rounded down). MeasureText adds a margin of 2 to
    // width and height, giving 14 by 17; with the flag set in the next call the width margin is 4,
    // giving 16.
    EXPECT_EQ(w, 2 * 6 + 2);
    EXPECT_EQ(h, 15 + 2);
    MeasureText("ab", false, nullptr, 0, 0, 0, 0, true, &w, &h, nullptr, f, kVersion320);
    EXPECT_EQ(w, 2 * 6 + 4);
    MeasureText(nullptr, false, nullptr, 0, 0, 0, 0, true, &w, &h, nullptr, f, kVersion320);
    EXPECT_EQ(w, 0);
    // By description: a font is made for the measure and given back.
    MeasureText("ab", false, "Arial", 12, 700, 0, 0, false, &w, &h, nullptr, nullptr, kVersion320);
    // 12 points are 20 pixels and bold letters run one pixel wider: 2 * (10 + 1) + 2 = 24.
    EXPECT_EQ(w, 2 * (20 / 2 + 1) + 2);
    EXPECT_EQ(fonts_->Find("Arial", 12, 700, 0, 0, kVersion320)->uses, 0);
    ReleaseFont(f);
}

TEST_F(Fonts, PrinterVariantIsOnePixelLowerWhereTheScreenIsNarrower) {
    pwgui::FixedPrintTarget printer;
    TFontHandle f = AcquireFont(false, "Arial", 10, 400, 0, 0, nullptr, kVersion320);
    TFontHandle same = GetPrintFont(&printer.Fonts(), nullptr, f);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->desc.pixelHeight, 17);
    // With the sizing cache off the caller owns the printer font and has to delete it. With it on
    // the cache entry owns the font, so the later part of this test never deletes kept.
    DeletePrintFont(same);
    printer.rule_fonts().Scale("Arial", 110);  // the printer's letters run wider
    TFontHandle lower = GetPrintFont(&printer.Fonts(), nullptr, f);
    EXPECT_EQ(lower->desc.pixelHeight, 16);
    DeletePrintFont(lower);
    // While the sizing cache is on the entry keeps its printer font.
    int viewer = 0;
    ASSERT_TRUE(EnableFontSizingCache(&viewer));
    TFontHandle kept = GetPrintFont(&printer.Fonts(), nullptr, f);
    EXPECT_EQ(GetPrintFont(&printer.Fonts(), nullptr, f), kept);
    DisableFontSizingCache(&viewer);
    EXPECT_EQ(fonts_->FindByHandle(f)->printFont, nullptr);
    int unknown = 0;
    // The address of an int stands for a handle the cache does not hold. GetPrintFont has to look
    // the handle up by comparing it and must not read through it first; it answers null.
    EXPECT_EQ(GetPrintFont(&printer.Fonts(), nullptr, reinterpret_cast<TFontHandle>(&unknown)), nullptr);
    ReleaseFont(f);
}

TEST_F(Fonts, PaddingsOfOldFormsAndNew) {
    // Before 3.2 the paddings follow font size, border and the multi-line flag: at 14 a border
    // raises the control padding from 7 to 11, while a multi-line control with a border has 6.
    // From 3.2 on each of the four is a flat 6, which the loop checks with the same inputs.
    const uint32_t old = 0x03000000u;
    const struct {
        int fontSize, border;
        bool multi, wrap;
        int control, horizontal, listV, listH;
    } rows[] = {
        {14, 1, false, false, 11, 8, 4, 4},  {14, 0, false, false, 7, 4, 0, 0}, {18, 1, false, false, 13, 10, 6, 4},
        {24, 0, false, false, 9, 8, 2, 2},   {14, 1, true, false, 6, 6, 4, 4},  {14, 1, true, true, 6, 8, 4, 4},
        {36, 0, true, false, 2, 2, 4, 2},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(ControlPadding(r.fontSize, r.border, r.multi, old), r.control) << r.fontSize;
        EXPECT_EQ(HorizontalPadding(r.fontSize, r.border, r.multi, r.wrap, old), r.horizontal) << r.fontSize;
        EXPECT_EQ(ListVerticalPadding(r.fontSize, r.border, old), r.listV) << r.fontSize;
        EXPECT_EQ(ListHorizontalPadding(r.fontSize, r.border, old), r.listH) << r.fontSize;
        EXPECT_EQ(ControlPadding(r.fontSize, r.border, r.multi, kVersion320), 6);
        EXPECT_EQ(HorizontalPadding(r.fontSize, r.border, r.multi, r.wrap, kVersion320), 6);
        EXPECT_EQ(ListVerticalPadding(r.fontSize, r.border, kVersion320), 6);
        EXPECT_EQ(ListHorizontalPadding(r.fontSize, r.border, kVersion320), 6);
    }
    // Large fonts of old forms on a screen narrower than 800 pixels get 2 less.
    fonts_->screenWidth = 640;
    // The same arguments gave 10 in the table above, before the screen width was set to 640.
    EXPECT_EQ(HorizontalPadding(18, 1, false, false, old), 8);
}

}  // namespace
