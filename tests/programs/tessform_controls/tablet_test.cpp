// The tablet's drawing: the blank working image in the background colour, ink in the
// fontcolor's colour, strokes clipped to the drawing area, erasing, and the image
// written in the MIME type (PNG with only the background and ink indices, BMP when
// none is given), over a source image centred or cut to its middle.
#include <gtest/gtest.h>

#include <set>

#include "cp_mem.h"
#include "imagelib.h"
#include "tessform/controls/tc_tablet.h"

using namespace tessform;

namespace {

constexpr uint32_t kBg = 0xEEDDCCu;
constexpr uint32_t kInkRed = 0x0000FFu;

IMGImage *decode(const std::vector<uint8_t> &bytes) {
    IMGImage *image = IMGNewImage();
    EXPECT_EQ(IMGReadFromMem(image, bytes.data(), static_cast<int32_t>(bytes.size())), 0);
    return image;
}

TEST(Tablet, ABlankTabletShowsTheBackgroundColour) {
    TTabletModel t(50, 40, 1, kBg, kInkRed, "image/png", nullptr);
    ASSERT_EQ(t.status(), 0);
    EXPECT_EQ(t.areaWidth(), 46);
    EXPECT_EQ(t.areaHeight(), 36);
    const std::vector<uint32_t> pixels = t.Composite();
    ASSERT_EQ(pixels.size(), 46u * 36u);
    for (uint32_t p : pixels) ASSERT_EQ(p, kBg);
}

TEST(Tablet, StrokesInkInTheFontColourAndThePngHoldsOnlyIndicesZeroAndOne) {
    TTabletModel t(50, 40, 1, kBg, kInkRed, "image/png", nullptr);
    ASSERT_TRUE(t.LeftDown(10, 10, true));
    t.MouseMove(30, 10);
    t.LeftUp();
    EXPECT_TRUE(t.inkChanged());
    const std::vector<uint32_t> shown = t.Composite();
    EXPECT_EQ(shown[static_cast<size_t>(10 - 1) * 46 + (20 - 1)], kInkRed);
    std::vector<uint8_t> png;
    ASSERT_EQ(t.WriteImage(&png), 0);
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    IMGImage *back = decode(png);
    ASSERT_EQ(IMGGetDepth(back), 8);
    std::set<int> used;
    const uint8_t *px = IMGGetImageBuffer(back);
    for (int i = 0; i < IMGGetWidth(back) * IMGGetHeight(back); ++i) used.insert(px[i]);
    EXPECT_EQ(used, (std::set<int>{0, 1}));
    uint8_t r, g, b;
    ASSERT_EQ(IMGGetPaletteNode(back, 1, &r, &g, &b), 0);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 0);
    EXPECT_EQ(b, 0);
    IMGFreeImage(&back);
}

TEST(Tablet, WithoutAMimeTypeTheImageIsABmp) {
    TTabletModel t(20, 20, 0, kBg, 0, TabletMimeType(""), nullptr);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(t.WriteImage(&bytes), 0);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
}

TEST(Tablet, ADragOutsideDrawsNothingThereAndContinuesFromTheBorder) {
    TTabletModel t(50, 40, 1, kBg, kInkRed, "image/png", nullptr);
    ASSERT_TRUE(t.LeftDown(20, 20, true));
    t.MouseMove(80, 20);   // out through the right edge
    t.MouseMove(90, 30);   // outside all the way
    t.MouseMove(20, 30);   // back in through the right edge
    t.LeftUp();
    // The points: start, the crossing out (x = 48), an end mark, the crossing in, the end.
    const std::vector<TPoint> &p = t.points();
    ASSERT_GE(p.size(), 6u);
    EXPECT_EQ(p[2].x, 48);
    EXPECT_EQ(p[3].x, -1);
    EXPECT_EQ(p[4].x, 48);
    EXPECT_EQ(p[4].y, 30);
    for (const TPoint &q : p) EXPECT_TRUE(q.x < 0 || q.x <= 48) << q.x;
    // Nothing between the two crossings was drawn: the right part between rows 21 and 29.
    const std::vector<uint32_t> shown = t.Composite();
    for (int y = 23; y <= 27; ++y) EXPECT_EQ(shown[static_cast<size_t>(y - 1) * 46 + 44], kBg) << y;
}

TEST(Tablet, ALockedOrUnchangeableTabletTakesNoPress) {
    TTabletModel t(50, 40, 1, kBg, kInkRed, "image/png", nullptr);
    EXPECT_FALSE(t.LeftDown(10, 10, false));
    t.MouseMove(30, 30);
    EXPECT_TRUE(t.points().empty());
    EXPECT_FALSE(t.inkChanged());
}

TEST(Tablet, ErasingRemovesTheStrokesNotWrittenBack) {
    TTabletModel t(50, 40, 0, kBg, kInkRed, "image/bmp", nullptr);
    t.LeftDown(5, 5, true);
    t.MouseMove(15, 5);
    t.LeftUp();
    std::vector<uint8_t> first;
    ASSERT_EQ(t.WriteImage(&first), 0);  // written back: stays
    t.LeftDown(5, 20, true);
    t.MouseMove(15, 20);
    t.LeftUp();
    t.Erase();
    EXPECT_TRUE(t.points().empty());
    EXPECT_FALSE(t.inkChanged());
    const std::vector<uint32_t> shown = t.Composite();
    EXPECT_EQ(shown[static_cast<size_t>(5 - 1) * 48 + 9], kInkRed);
    EXPECT_EQ(shown[static_cast<size_t>(20 - 1) * 48 + 9], kBg);
}

TEST(Tablet, ASourceImageIsCentredOrCutToItsMiddle) {
    // A 4 x 2 8-bit source with a palette of 2 colours: left half blue, right half green.
    auto source = [](int w, int h) {
        IMGImage *s = IMGNewImage();
        IMGSetWidth(s, w);
        IMGSetHeight(s, h);
        IMGSetDepth(s, 8);
        IMGPaletteNode *p = IMGNewPalette(2);
        p[0] = IMGPaletteNode{0, 0, 255, 0};
        p[1] = IMGPaletteNode{0, 255, 0, 0};
        IMGSetPalette(s, p);
        IMGSetPaletteFlag(s, 1);
        IMGSetPaletteSize(s, 2);
        IMGSetFileType(s, "PNG");
        IMGAllocImageBuffer(s, w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) IMGGetImageBuffer(s)[y * w + x] = x < w / 2 ? 0 : 1;
        return s;
    };
    // Smaller: centred on the background.
    TTabletModel small(12, 12, 0, kBg, kInkRed, "", source(4, 2));
    ASSERT_EQ(small.status(), 0);
    EXPECT_EQ(small.mimeType(), "image/png");  // from the source's file type
    EXPECT_EQ(small.backgroundIndex(), 2);
    EXPECT_EQ(small.inkIndex(), 3);
    std::vector<uint32_t> s = small.Composite();
    // Area 10 x 10: the source at x 3..6, y 4..5.
    EXPECT_EQ(s[0], kBg);
    EXPECT_EQ(s[4 * 10 + 3], 0xFF0000u);
    EXPECT_EQ(s[4 * 10 + 6], 0x00FF00u);
    EXPECT_EQ(s[3 * 10 + 3], kBg);
    // Larger: its middle part.
    TTabletModel large(6, 4, 0, kBg, kInkRed, "image/png", source(40, 2));
    std::vector<uint32_t> l = large.Composite();
    ASSERT_EQ(l.size(), 4u * 2u);
    EXPECT_EQ(l[0], 0xFF0000u);  // columns 18..21 of 40: the colour changes at 20
    EXPECT_EQ(l[3], 0x00FF00u);
}

TEST(Tablet, AOneBitSourceWithoutPaletteShowsZeroBlackAndOneWhite) {
    IMGImage *s = IMGNewImage();
    IMGSetWidth(s, 8);
    IMGSetHeight(s, 1);
    IMGSetDepth(s, 1);
    IMGAllocImageBuffer(s, 1);
    IMGGetImageBuffer(s)[0] = 0x0F;  // four 0 pixels, then four 1 pixels
    TTabletModel t(10, 3, 0, kBg, kInkRed, "image/bmp", s);
    ASSERT_EQ(t.status(), 0);
    std::vector<uint32_t> p = t.Composite();
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0], 0x000000u);
    EXPECT_EQ(p[7], 0xFFFFFFu);
}

}  // namespace
