// Item images: bitmaps of 1-, 8- and 24-bit images (with and without palettes),
// fitting into a rectangle, and one decoded image shared by the items that show it.
#include <cstring>

#include "../../support/pws_test_bmp.h"
#include "render_fixture.h"

using namespace tessform;

namespace {

// An image of width x height at depth, pixels given row by row, top row first.
struct Image {
    IMGImage *image = IMGNewImage();
    Image(int w, int h, int depth, const std::vector<uint8_t> &pixels) {
        IMGSetWidth(image, w);
        IMGSetHeight(image, h);
        IMGSetDepth(image, static_cast<int16_t>(depth));
        EXPECT_EQ(IMGAllocImageBuffer(image, static_cast<int32_t>(pixels.size())), 0);
        std::memcpy(IMGGetImageBuffer(image), pixels.data(), pixels.size());
    }
    ~Image() { IMGFreeImage(&image); }
    void palette(const std::vector<uint32_t> &rgb) {  // entries as 0xRRGGBB
        IMGPaletteNode *p = IMGNewPalette(static_cast<int32_t>(rgb.size()));
        ASSERT_EQ(IMGSetPalette(image, p), 0);
        IMGSetPaletteFlag(image, 1);
        IMGSetPaletteSize(image, static_cast<int32_t>(rgb.size()));
        for (size_t i = 0; i < rgb.size(); ++i)
            IMGSetPaletteNode(image, static_cast<int32_t>(i), rgb[i] >> 16 & 0xFF, rgb[i] >> 8 & 0xFF, rgb[i] & 0xFF);
    }
};

TEST(Bitmaps, OneBitWithoutPaletteIsWhiteThenBlack) {
    Image img(10, 2, 1, {0xA0, 0x40, 0x00, 0x80});  // row 0: 1010 0000 01..., row 1: 0000 0000 1...
    TBMP bmp(img.image);
    ASSERT_EQ(bmp.error(), 0);
    EXPECT_EQ(bmp.bitCount(), 1);
    EXPECT_EQ(bmp.stride(), 4);
    ASSERT_EQ(bmp.colorTable().size(), 2u);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x000000u);  // 1: black
    EXPECT_EQ(bmp.Pixel(1, 0), 0xFFFFFFu);  // 0: white
    EXPECT_EQ(bmp.Pixel(2, 0), 0x000000u);
    EXPECT_EQ(bmp.Pixel(9, 0), 0x000000u);
    EXPECT_EQ(bmp.Pixel(8, 1), 0x000000u);
    EXPECT_EQ(bmp.Pixel(9, 1), 0xFFFFFFu);
    // Rows are kept bottom-up: the image's last row is the bitmap's first.
    EXPECT_EQ(bmp.bits()[0], 0x00);
    EXPECT_EQ(bmp.bits()[1], 0x80);
    EXPECT_EQ(bmp.bits()[4], 0xA0);
}

TEST(Bitmaps, EightBitWithoutPaletteIsGrey) {
    Image img(3, 1, 8, {0, 128, 255});
    TBMP bmp(img.image);
    EXPECT_EQ(bmp.bitCount(), 8);
    EXPECT_EQ(bmp.colorTable().size(), 256u);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x000000u);
    EXPECT_EQ(bmp.Pixel(1, 0), 0x808080u);
    EXPECT_EQ(bmp.Pixel(2, 0), 0xFFFFFFu);
}

TEST(Bitmaps, PaletteAndTrueColour) {
    Image img(2, 1, 8, {1, 0});
    img.palette({0x102030, 0xFF0000});
    TBMP bmp(img.image);
    EXPECT_EQ(bmp.colorTable().size(), 2u);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x0000FFu);  // red as 0x00BBGGRR
    EXPECT_EQ(bmp.Pixel(1, 0), 0x302010u);
    Image rgb(2, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});  // blue, green, red per pixel
    TBMP bmp24(rgb.image);
    EXPECT_EQ(bmp24.bitCount(), 24);
    EXPECT_TRUE(bmp24.colorTable().empty());
    EXPECT_EQ(bmp24.stride(), 8);
    EXPECT_EQ(bmp24.Pixel(0, 0), 0x010203u);
    EXPECT_EQ(bmp24.Pixel(1, 1), 0x0A0B0Cu);
}

TEST(Bitmaps, FittingAnImageIntoARectangle) {
    const struct {
        FitMode mode;
        int x, y, w, h, iw, ih;
        int ex, ey, ew, eh;
    } rows[] = {
        // scale: twice as wide as high into a square: a centred band half as high
        {kFitScale, 0, 0, 100, 100, 200, 100, 0, 25, 100, 50},
        {kFitScale, 10, 10, 100, 100, 50, 100, 35, 10, 50, 100},
        {kFitScale, 0, 0, 40, 30, 40, 30, 0, 0, 40, 30},
        {kFitScale, 0, 0, 0, 30, 40, 30, 0, 0, 0, 30},  // an empty rectangle stays
        // clip: a larger image is cut at its top left, a smaller one centred
        {kFitClip, 5, 5, 50, 50, 200, 100, 5, 5, 50, 50},
        {kFitClip, 0, 0, 100, 100, 20, 41, 40, 29, 20, 41},
        {kFitResize, 1, 2, 3, 4, 500, 600, 1, 2, 3, 4},
    };
    for (const auto &r : rows) {
        int x = r.x, y = r.y, w = r.w, h = r.h;
        TBMP::Fit(&x, &y, &w, &h, r.mode, r.iw, r.ih);
        EXPECT_EQ(x, r.ex) << r.mode << " " << r.iw << "x" << r.ih;
        EXPECT_EQ(y, r.ey) << r.mode << " " << r.iw << "x" << r.ih;
        EXPECT_EQ(w, r.ew) << r.mode << " " << r.iw << "x" << r.ih;
        EXPECT_EQ(h, r.eh) << r.mode << " " << r.iw << "x" << r.ih;
    }
}

class ItemImages : public rendertest::RenderTest {
protected:
    // A form whose data item img holds a BMP of the image given, shown by two labels
    // and a button.
    PWSObject *form_with_image(IMGImage *image) {
        PWSObject *form = page_form(R"(
     img = new data { mimetype = "image/bmp"; mimedata = "x"; }
     a = new label { image = "img"; }
     b = new label { image = "img"; }
     c = new button { image = "img"; size = ["9", "1"]; })",
                                    "4.0.1");
        uint8_t *bytes = nullptr;
        int32_t length = 0;
        EXPECT_EQ(IMGWriteToMem(image, "image/bmp", &bytes, &length), 0);
        PWSObject *data = UFLDereference(form, "p1.img", 0, 0x20000u);
        EXPECT_NE(data, nullptr);
        EXPECT_EQ(UFLSetBinMemLiteralByRef(data, "mimedata", 0, bytes, length), 0);
        return form;
    }
};

TEST_F(ItemImages, ItemsShowingOneDataItemShareItsImage) {
    Image img(4, 2, 8, {0, 1, 1, 0, 1, 0, 0, 1});
    img.palette({0x00FF00, 0x0000FF});
    TPageObjects &page = build(form_with_image(img.image));
    TFormObject *a = item(page, "a");
    TFormObject *b = item(page, "b");
    TFormObject *c = item(page, "c");
    ASSERT_NE(a->GetImage(), nullptr);
    EXPECT_EQ(a->GetImage(), b->GetImage());
    EXPECT_EQ(a->GetImage(), c->GetImage());
    EXPECT_EQ(a->GetImage()->references, 3);
    EXPECT_EQ(a->imageWidth, 4);
    EXPECT_EQ(a->imageHeight, 2);
    // An image label is the image with 5 around; a button of given width keeps it.
    EXPECT_EQ(a->layout.width, 4 + 5);
    EXPECT_EQ(a->layout.height, 2 + 5);
    EXPECT_EQ(c->layout.width, 9 * avg(13) + 6);
    // The palette joins the colour list with the image weight, once per item (each
    // further negative weight moves the uses one toward 0).
    TColorList &colors = page.Colors();
    ASSERT_NE(colors.Find(0x00FF00u), -1);
    EXPECT_EQ(colors.at(colors.Find(0x00FF00u)).uses, kWeightImage + 2);
    EXPECT_EQ(colors.at(colors.Find(0xFF0000u)).uses, kWeightImage + 2);
    // The decoded pixels are given up; the bitmap keeps its own.
    EXPECT_EQ(IMGGetImageBuffer(a->GetImage()->image()), nullptr);
    EXPECT_EQ(a->GetImage()->bitmap()->Pixel(1, 0), 0xFF0000u);
    // Deleting one item leaves the image drawn in the others.
    TImageObject *shared = b->GetImage();
    page.Clear();
    (void)shared;
    TPageObjects &again = build(forms_.back());
    EXPECT_EQ(item(again, "a")->GetImage()->references, 3);
}

TEST_F(ItemImages, ReleasingTheLastUserDeletesTheImage) {
    Image img(2, 2, 8, {0, 1, 1, 0});
    PWSObject *form = form_with_image(img.image);
    TPageObjects &one = build(form);
    TPageObjects &two = build(form);  // another viewer: an image object of its own
    EXPECT_NE(item(one, "a")->GetImage(), item(two, "a")->GetImage());
    PWSObject *mimedata = item(one, "a")->imageDataNode;
    ASSERT_NE(mimedata, nullptr);
    one.Clear();
    EXPECT_EQ(ObjectOnNode(mimedata, one.ViewerId()), nullptr);  // the property was emptied
    EXPECT_EQ(item(two, "a")->GetImage()->references, 3);
}

TEST_F(ItemImages, UndecodableDataIsReportedAndEmptyDataIsNot) {
    PWSObject *form = page_form(R"(
     bad = new data { mimetype = "image/bmp"; mimedata = "bm"; }
     a = new label { image = "bad"; })",
                                "4.0.1");
    PWSObject *data = UFLDereference(form, "p1.bad", 0, 0x20000u);
    auto *junk = static_cast<char *>(cp_malloc(16));
    std::memset(junk, 'z', 16);
    ASSERT_EQ(UFLSetBinMemLiteralByRef(data, "mimedata", 0, junk, 16), 0);
    TEClearError(theGlobalSystem);
    TPageObjects &page = build(form);
    EXPECT_EQ(item(page, "a")->GetImage(), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_TF_IMAGE_NOT_CREATED);
    PWSObject *empty = page_form(R"(
     none = new data { mimetype = "image/bmp"; }
     a = new label { image = "none"; value = "text"; })",
                                 "4.0.1");
    TEClearError(theGlobalSystem);
    TPageObjects &plain = build(empty);
    EXPECT_EQ(item(plain, "a")->GetImage(), nullptr);
    EXPECT_NE(pwstest::last_record(TE_ERROR).message, PWS_MSG_TF_IMAGE_NOT_CREATED);
}

}  // namespace

namespace {

// Headers only: the sizes an image declares, read without decoding it.
std::vector<uint8_t> png_header(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
    return b;
}
std::vector<uint8_t> jpeg_header(uint16_t w, uint16_t h) {
    // SOI, an APP0 segment of 16 bytes, then a baseline frame.
    std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    b.resize(b.size() + 14, 0);
    const std::vector<uint8_t> sof = {0xFF, 0xC0, 0x00, 0x11, 0x08, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8),
                                      uint8_t(w)};
    b.insert(b.end(), sof.begin(), sof.end());
    return b;
}

}  // namespace

TEST(ImageLimits, HeadersGiveTheSizeWithoutDecoding) {
    int64_t w = 0, h = 0;
    std::vector<uint8_t> png = png_header(9000, 9000);
    ASSERT_TRUE(ImageHeaderSize(png.data(), int32_t(png.size()), &w, &h));
    EXPECT_EQ(w, 9000);
    EXPECT_EQ(h, 9000);
    std::vector<uint8_t> jpeg = jpeg_header(640, 480);
    ASSERT_TRUE(ImageHeaderSize(jpeg.data(), int32_t(jpeg.size()), &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    const std::vector<uint8_t> bmp = pwstest::make_bmp24(7, 3, [](int, int) { return 0u; });
    ASSERT_TRUE(ImageHeaderSize(bmp.data(), int32_t(bmp.size()), &w, &h));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    // Cut short or unknown: no size (and not decoded).
    EXPECT_FALSE(ImageHeaderSize(png.data(), 20, &w, &h));
    EXPECT_FALSE(ImageHeaderSize(jpeg.data(), 12, &w, &h));
    const char text[] = "not an image at all";
    EXPECT_FALSE(ImageHeaderSize(text, int32_t(sizeof text), &w, &h));
}

TEST(ImageLimits, AnImageBeyondItsOwnOrTheFormsBudgetIsRefused) {
    TImageLimits limits;
    limits.perImage = 1000000;
    limits.perForm = 2500000;
    int64_t used = 0;
    const std::vector<uint8_t> big = png_header(2000, 2000), ok = png_header(1000, 1000),
                               widest = png_header(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_FALSE(AdmitImage(big.data(), int32_t(big.size()), limits, &used));
    EXPECT_FALSE(AdmitImage(widest.data(), int32_t(widest.size()), limits, &used));
    EXPECT_EQ(used, 0);
    EXPECT_TRUE(AdmitImage(ok.data(), int32_t(ok.size()), limits, &used));
    EXPECT_TRUE(AdmitImage(ok.data(), int32_t(ok.size()), limits, &used));
    EXPECT_EQ(used, 2000000);
    // The third would pass the form's budget.
    EXPECT_FALSE(AdmitImage(ok.data(), int32_t(ok.size()), limits, &used));
    EXPECT_EQ(used, 2000000);
}

namespace {

// An image whose header declares more pixels than the viewer decodes (9000 by 9000,
// over the 25 million of the preferences' default): not decoded, and shown as a
// missing image is, without a report.
TEST_F(ItemImages, AnImageBeyondThePixelLimitShowsAsAMissingOne) {
    Image small(2, 2, 8, {0, 1, 1, 0});
    PWSObject *form = form_with_image(small.image);
    PWSObject *data = UFLDereference(form, "p1.img", 0, 0x20000u);
    void *bytes = nullptr;
    int32_t length = 0;
    ASSERT_EQ(UFLGetBinMemLiteralByRef(data, "mimedata", 0, &bytes, &length), 0);
    ASSERT_GE(length, 26);
    auto *huge = static_cast<uint8_t *>(cp_malloc(size_t(length)));
    std::memcpy(huge, bytes, size_t(length));
    for (int at : {18, 22}) {  // width and height of the information header
        huge[at] = 9000 & 0xFF;
        huge[at + 1] = 9000 >> 8;
        huge[at + 2] = huge[at + 3] = 0;
    }
    ASSERT_EQ(UFLSetBinMemLiteralByRef(data, "mimedata", 0, huge, length), 0);
    TEClearError(theGlobalSystem);
    TPageObjects &page = build(form);
    EXPECT_EQ(item(page, "a")->GetImage(), nullptr);
    EXPECT_EQ(item(page, "c")->GetImage(), nullptr);
    EXPECT_NE(pwstest::last_record(TE_ERROR).message, PWS_MSG_TF_IMAGE_NOT_CREATED);
}

// Bytes between a JPEG's segments that start no marker are passed over by the decoder
// with a warning: the header reading passes over them too, so the picture behind them
// is counted against the budget and refused, and not admitted uncounted.
TEST(ImageLimits, StrayBytesBeforeAJpegFrameDoNotHideItsSize) {
    const struct {
        const char *what;
        std::vector<uint8_t> stray;
    } cases[] = {
        {"one 0x00", {0x00}},
        {"several bytes", {0x00, 0x12, 0x34}},
        {"0xFF 0x00", {0xFF, 0x00}},
        {"fill bytes", {0xFF, 0xFF, 0xFF}},
    };
    TImageLimits limits;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> jpeg = jpeg_header(9000, 9000);
        jpeg.insert(jpeg.begin() + 20, c.stray.begin(), c.stray.end());  // after the APP0 segment
        int64_t w = 0, h = 0;
        ASSERT_TRUE(ImageHeaderSize(jpeg.data(), int32_t(jpeg.size()), &w, &h));
        EXPECT_EQ(w, 9000);
        EXPECT_EQ(h, 9000);
        int64_t used = 0;
        EXPECT_FALSE(AdmitImage(jpeg.data(), int32_t(jpeg.size()), limits, &used));
        EXPECT_EQ(used, 0);
    }
    // Bytes that declare no size at all are not admitted either.
    const std::vector<uint8_t> sizeless = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x00, 0x00};
    int64_t used = 0;
    EXPECT_FALSE(AdmitImage(sizeless.data(), int32_t(sizeless.size()), limits, &used));
}

}  // namespace
