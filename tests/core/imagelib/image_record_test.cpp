// The image record and the changes made to it in place, and the BMP and Sun
// raster headers the readers must refuse, built byte by byte.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "img_test_support.h"

using namespace imgtest;

namespace {

// An 8-bit image of width x height over a palette of paletteSize grey entries.
IMGImage *grey8(int width, int height, int paletteSize = 256) {
    // The buffer holds one byte a pixel and no row padding, and the index runs on from row to row:
    // pixel (x, y) is (y * width + x) % paletteSize. At 5 x 3 with 256 entries the rows are 0-4,
    // 5-9 and 10-14.
    IMGImage *image = IMGNewImage();
    image->width = width;
    image->height = height;
    image->depth = 8;
    image->paletteFlag = 1;
    image->paletteSize = paletteSize;
    IMGSetPalette(image, IMGNewPalette(paletteSize));
    for (int i = 0; i < paletteSize; ++i) IMGSetPaletteNode(image, i, uint8_t(i), uint8_t(i), uint8_t(i));
    IMGAllocImageBuffer(image, width * height);
    for (int i = 0; i < width * height; ++i) image->pixels[i] = uint8_t(i % paletteSize);
    return image;
}

// The rows come already packed, eight pixels a byte with the leftmost in the high bit, so a row of
// 10 pixels takes 2 bytes. The caller must pass height times that many bytes, as nothing here
// compares the two. No palette is set.
IMGImage *bits1(int width, int height, const Bytes &rows) {
    IMGImage *image = IMGNewImage();
    image->width = width;
    image->height = height;
    image->depth = 1;
    IMGAllocImageBuffer(image, int32_t(rows.size()));
    std::memcpy(image->pixels, rows.data(), rows.size());
    return image;
}

// One 24-bit pixel given as red, green, blue.
IMGImage *rgbPixel(uint8_t r, uint8_t g, uint8_t b) {
    IMGImage *image = IMGNewImage();
    image->width = image->height = 1;
    image->depth = 24;
    IMGAllocImageBuffer(image, 3);
    // The record keeps blue first, so the arguments go in backwards; recordPixels() gives them
    // back red first.
    image->pixels[0] = b;
    image->pixels[1] = g;
    image->pixels[2] = r;
    return image;
}

// Writes in place, lowest byte first, so b must already reach at + 4 bytes.
void put32le(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void put32be(Bytes &b, size_t at, uint32_t v) {
    // The shifts run 24, 16, 8, 0, which puts 0x59A66A95 down as 59 A6 6A 95.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

Bytes bmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0, uint32_t colours = 0,
                uint32_t infoSize = 40) {
    // 14 bytes of file header and 40 of info header. What is not set below stays 0, the pixel data
    // offset at byte 10 among it.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32le(b, 14, infoSize);
    put32le(b, 18, uint32_t(width));
    // The cast keeps the bits of a negative height: -2 is stored as 0xFFFFFFFE, which BMP takes as
    // rows running from the top down.
    put32le(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    put32le(b, 30, compression);
    put32le(b, 46, colours);
    return b;
}

Bytes srfHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t type = 1, uint32_t mapType = 0,
                uint32_t mapLength = 0) {
    // Eight big-endian words. The fifth, the data length at byte 16, stays 0.
    Bytes b(32, 0);
    put32be(b, 0, 0x59A66A95);
    put32be(b, 4, width);
    put32be(b, 8, height);
    put32be(b, 12, depth);
    put32be(b, 20, type);
    put32be(b, 24, mapType);
    put32be(b, 28, mapLength);
    return b;
}

int16_t readBytes(IMGImage *image, const Bytes &data) {
    // Cleared first, so that a message pending afterwards can only come from this read.
    TEClearError(theGlobalSystem);
    return IMGReadFromMem(image, data.data(), int32_t(data.size()));
}

Bytes encode(IMGImage *image, const char *mime) {
    Encoded out;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return.
    EXPECT_EQ(IMGWriteToMem(image, mime, &out.data, &out.length), 0) << mime;
    return out.bytes();
}

class ImageRecord : public ::testing::Test {
protected:
    // A message left by one test would otherwise still be pending when the next one looks.
    void SetUp() override { TEClearError(theGlobalSystem); }
};

}  // namespace

TEST_F(ImageRecord, FieldsAndPalette) {
    char *version = IMGGetLibVersion();
    EXPECT_STREQ(version, "imageLibs library v26");
    cp_free(version);

    // A null image is answered, not followed: -1 from the numeric getters, a null pointer for the
    // file type, and freeing null does nothing.
    EXPECT_EQ(IMGGetWidth(nullptr), -1);
    EXPECT_EQ(IMGGetDepth(nullptr), -1);
    EXPECT_EQ(IMGGetFileType(nullptr), nullptr);
    IMGFreeImage(nullptr);

    Image image;
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->pixels, nullptr);
    // The setter returns the string the image now holds, the same pointer the getter hands out
    // below.
    char *type = IMGSetFileType(image.p, "PNG");
    EXPECT_STREQ(type, "PNG");
    EXPECT_EQ(IMGGetFileType(image.p), type);

    EXPECT_EQ(IMGSetPalette(image.p, nullptr), -1);
    EXPECT_EQ(pendingMessage(), 107u);
    IMGSetPalette(image.p, IMGNewPalette(4));
    // Allocating the palette and stating its size are separate calls. With size 4 the valid
    // entries are 0 to 3, so 4 is the first one outside.
    IMGSetPaletteSize(image.p, 4);
    IMGSetPaletteNode(image.p, 3, 1, 2, 3);
    IMGSetPaletteNode(image.p, 4, 9, 9, 9);  // outside: ignored
    uint8_t r = 0, g = 0, b = 0;
    EXPECT_EQ(IMGGetPaletteNode(image.p, 3, &r, &g, &b), 0);
    // Packs the three channels into one number: 1 * 10000 + 2 * 100 + 3 = 10203.
    EXPECT_EQ(r * 10000 + g * 100 + b, 10203);
    // Message 107 is already pending from the null palette above; without this the check after the
    // next call could pass on the old one.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(IMGGetPaletteNode(image.p, 4, &r, &g, &b), -1);
    EXPECT_EQ(pendingMessage(), 107u);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(IMGGetPixelCount(image.p, 4), -1);
    EXPECT_EQ(pendingMessage(), 107u);

    IMGImage *gone = IMGNewImage();
    // Takes the pointer's address so that it can set the caller's pointer to null.
    IMGFreeImage(&gone);
    EXPECT_EQ(gone, nullptr);
}

TEST_F(ImageRecord, GammaAndBrightness) {
    Image flat;
    // An Image already owns a fresh record when constructed. It has to be freed before the
    // helper's image takes its place, or it would leak; the same pair of steps recurs in the tests
    // below.
    IMGFreeImage(&flat.p);
    flat.p = grey8(2, 1);
    IMGSetPaletteNode(flat.p, 128, 128, 128, 128);
    // Gammas this close to 1 leave the entry alone; even worked out, 255 * (128 / 255)^(1 / 1.002)
    // is about 128.2 and rounds to 128.
    EXPECT_EQ(IMGGammaCorrect(flat.p, 1.002, 1.0, 0.999), 0);
    EXPECT_EQ(flat->palette[128].red, 128);
    // gamma 2 inverts to 0.5: 128 becomes 181.
    EXPECT_EQ(IMGGammaCorrect(flat.p, 2.0, 1.0, 1.0), 0);
    // 255 * (128 / 255)^0.5 is 180.7, rounded to 181. Green has gamma 1 and keeps its 128.
    EXPECT_EQ(flat->palette[128].red, 181);
    EXPECT_EQ(flat->palette[128].green, 128);
    // Gammas below 0.1 count as 0.1 (inverse 10).
    IMGSetPaletteNode(flat.p, 200, 200, 200, 200);
    EXPECT_EQ(IMGGammaCorrect(flat.p, 0.05, 0.05, 0.05), 0);
    // (200 / 255)^10 * 255 is about 22.5 and gives 22. Had 0.05 been used as it stands, the
    // exponent would be 20 and the result 2.
    EXPECT_EQ(flat->palette[200].red, uint8_t(std::floor(std::pow(200 / 255.0, 10.0) * 255 + 0.5)));

    // Red gamma changes red, whatever the byte order of the pixels.
    Image pixel;
    IMGFreeImage(&pixel.p);
    pixel.p = rgbPixel(128, 128, 128);
    EXPECT_EQ(IMGGammaCorrect(pixel.p, 2.0, 1.0, 1.0), 0);
    EXPECT_EQ(recordPixels(pixel.p).rgb, (Bytes{181, 128, 128}));

    // Brightness: white palette entries stay, others clamp.
    Image palette;
    IMGFreeImage(&palette.p);
    palette.p = grey8(2, 1, 2);
    IMGSetPaletteNode(palette.p, 0, 255, 255, 255);
    IMGSetPaletteNode(palette.p, 1, 250, 0, 0);
    EXPECT_EQ(IMGBrightnessAdjust(palette.p, 10, 10, 10), 0);
    // The sum reaches 3 * 255 only if all three bytes are 255, so one check covers the whole
    // entry.
    EXPECT_EQ(palette->palette[0].red + palette->palette[0].green + palette->palette[0].blue, 3 * 255);
    // 250 + 10 is held at 255 instead of wrapping round to 4.
    EXPECT_EQ(palette->palette[1].red, 255);
    EXPECT_EQ(palette->palette[1].green, 10);
    // 24-bit bytes of 250 and more stay.
    Image bright;
    IMGFreeImage(&bright.p);
    bright.p = rgbPixel(250, 0, 200);
    EXPECT_EQ(IMGBrightnessAdjust(bright.p, 10, 10, 10), 0);
    // Unlike the palette entry above, where 250 rose to 255, a pixel byte of 250 is not touched; 0
    // and 200 become 10 and 210.
    EXPECT_EQ(recordPixels(bright.p).rgb, (Bytes{250, 10, 210}));

    Image odd;
    odd->depth = 4;
    EXPECT_EQ(IMGGammaCorrect(odd.p, 2, 2, 2), -1);
    EXPECT_EQ(pendingMessage(), 2942u);
}

TEST_F(ImageRecord, ReduceAndExpand) {
    Image eight;
    IMGFreeImage(&eight.p);
    eight.p = grey8(5, 3);
    // The return value is 0 even here, so a caller learns of the refusal only from the pending
    // message.
    EXPECT_EQ(IMGReduce(eight.p, 3), 0);  // unsupported factor: reported, unchanged
    EXPECT_EQ(pendingMessage(), 2943u);
    EXPECT_EQ(eight->width, 5);
    // Both sides are halved rounding down, 5 x 3 to 2 x 1, so the odd last column and row drop
    // out. Of each 2 x 2 block the top left pixel remains: 0 and 2 from the first row.
    EXPECT_EQ(IMGReduce(eight.p, 2), 0);
    EXPECT_EQ(eight->width, 2);
    EXPECT_EQ(eight->height, 1);
    EXPECT_EQ(eight->pixels[0], 0);
    EXPECT_EQ(eight->pixels[1], 2);
    EXPECT_EQ(IMGExpand(eight.p, 2), 0);
    EXPECT_EQ(eight->width, 4);
    EXPECT_EQ(eight->height, 2);
    EXPECT_EQ(Bytes(eight->pixels, eight->pixels + 8), (Bytes{0, 0, 2, 2, 0, 0, 2, 2}));

    // 1 bit, 10 pixels wide (2 bytes a row): reduce keeps the last of each pair.
    Image one;
    IMGFreeImage(&one.p);
    one.p = bits1(10, 2, {0x55, 0xC0, 0x00, 0x00});
    EXPECT_EQ(IMGReduce(one.p, 2), 0);
    // Packed rows are reduced by whole bytes: 2 bytes become 1, so the width is 8 and not 10 / 2 =
    // 5.
    EXPECT_EQ(one->width, 8);
    EXPECT_EQ(one->height, 1);
    // 0x55 is the pairs 01 01 01 01, whose last bits give 1111; 0xC0 is 11 00 00 00 and gives
    // 1000. Together that is 0xF8.
    EXPECT_EQ(one->pixels[0], 0xF8);
    Image wide;
    IMGFreeImage(&wide.p);
    wide.p = bits1(10, 1, {0x80, 0x40});
    EXPECT_EQ(IMGExpand(wide.p, 2), 0);
    // The padding is widened too: 2 bytes a row are 16 pixels, doubled to 32. Each bit is doubled,
    // 0x80 to C0 00 and 0x40 to 30 00, and the row is then repeated.
    EXPECT_EQ(wide->width, 32);
    EXPECT_EQ(wide->height, 2);
    EXPECT_EQ(Bytes(wide->pixels, wide->pixels + 8), (Bytes{0xC0, 0, 0x30, 0, 0xC0, 0, 0x30, 0}));

    Image colour;
    IMGFreeImage(&colour.p);
    colour.p = rgbPixel(1, 2, 3);
    EXPECT_EQ(IMGReduce(colour.p, 2), 0);  // 24-bit images are left as they are
    EXPECT_EQ(colour->width, 1);
}

TEST_F(ImageRecord, UnpackPackConvertAndCount) {
    Image one;
    IMGFreeImage(&one.p);
    one.p = bits1(10, 2, {0xA5, 0xFF, 0x01, 0x40});
    ASSERT_EQ(IMGUnpackBuffer(one.p), 0);
    EXPECT_EQ(one->depth, 8);
    EXPECT_EQ(one->paletteSize, 256);
    EXPECT_EQ(one->palette[1].red, 255);
    EXPECT_EQ(one->palette[0].red, 0);
    // 0xA5 is 10100101, and the two high bits of 0xFF supply pixels 9 and 10. The other six bits
    // are padding and give no pixels.
    EXPECT_EQ(Bytes(one->pixels, one->pixels + 10), (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 1, 1}));
    // Needs the 0 and 1 pixels that unpacking left. The second byte, 0xFF before, returns as 0xC0
    // because just two of its bits belong to the picture.
    ASSERT_EQ(IMGPackBuffer(one.p), 0);
    EXPECT_EQ(one->depth, 1);
    // The padding bits come back as 0.
    EXPECT_EQ(Bytes(one->pixels, one->pixels + 4), (Bytes{0xA5, 0xC0, 0x01, 0x40}));

    // Colours keep their meaning: red 50, green 51, blue 102 lands on entry 8.
    Image colour;
    IMGFreeImage(&colour.p);
    colour.p = rgbPixel(50, 51, 102);
    ASSERT_EQ(IMGConvert24To8(colour.p), 0);
    EXPECT_EQ(colour->depth, 8);
    // Six levels a channel, 51 apart, make 6 * 6 * 6 = 216 entries.
    EXPECT_EQ(colour->paletteSize, 216);
    // Levels are cut down, not rounded: 50 / 51 is 0, 51 / 51 is 1, 102 / 51 is 2, so the entry is
    // 0 * 36 + 1 * 6 + 2 = 8. Rounding red up would give 44.
    EXPECT_EQ(colour->pixels[0], 8);
    EXPECT_EQ(colour->palette[8].blue, 102);
    EXPECT_EQ(colour->palette[8].count, 1);
    Image white;
    IMGFreeImage(&white.p);
    white.p = rgbPixel(255, 255, 255);
    ASSERT_EQ(IMGConvert24To8(white.p), 0);
    // 5 * 36 + 5 * 6 + 5 = 215, the last entry.
    EXPECT_EQ(white->pixels[0], 215);

    Image counted;
    IMGFreeImage(&counted.p);
    counted.p = grey8(4, 2, 3);  // pixels 0 1 2 0 1 2 0 1
    ASSERT_EQ(IMGGetPixelFrequencies(counted.p), 0);
    EXPECT_EQ(IMGGetPixelCount(counted.p, 0), 3);
    EXPECT_EQ(IMGGetPixelCount(counted.p, 2), 2);
    // Accepted because the conversion above turned this image into an 8-bit one; the 24-bit image
    // below is refused.
    EXPECT_EQ(IMGGetPixelFrequencies(colour.p), 0);
    Image notEight;
    IMGFreeImage(&notEight.p);
    notEight.p = rgbPixel(1, 1, 1);
    EXPECT_EQ(IMGGetPixelFrequencies(notEight.p), -1);
    EXPECT_EQ(pendingMessage(), 2946u);

    // Exchanging red and blue stops at the image's end.
    IMGRevRBVals(notEight.p, 1000);
    EXPECT_EQ(notEight->pixels[0], 1);
}

TEST_F(ImageRecord, WriterChoicesAndRefusals) {
    Image image;
    IMGFreeImage(&image.p);
    image.p = grey8(3, 2, 16);
    Bytes bmp = encode(image.p, "image/bmp");
    EXPECT_EQ(bmp[28], 4);                       // 16 colours: 4 bits per pixel
    EXPECT_EQ(bmp[10] | bmp[11] << 8, 54 + 64);  // pixel data offset
    IMGFreeImage(&image.p);
    image.p = grey8(3, 2, 17);
    bmp = encode(image.p, "image/bmp");
    EXPECT_EQ(bmp[28], 8);
    // One colour past 16 forces 8 bits a pixel, yet the table still holds just the 17 entries in
    // use, 4 bytes each.
    EXPECT_EQ(bmp[10] | bmp[11] << 8, 54 + 68);

    // PNG: as many palette entries as the image has.
    IMGFreeImage(&image.p);
    image.p = grey8(3, 2, 5);
    Bytes png = encode(image.p, "image/png");
    const char plte[] = "PLTE";
    // Searches for four characters, leaving out the terminating zero of the array. The chunk's
    // length stands in the four bytes before its name, high byte first, so the byte just before
    // the name is its lowest.
    auto at = std::search(png.begin(), png.end(), plte, plte + 4);
    ASSERT_NE(at, png.end());
    EXPECT_EQ(*(at - 1), 15);  // chunk length 3 x 5

    Image colour;
    IMGFreeImage(&colour.p);
    colour.p = rgbPixel(1, 2, 3);
    Bytes bmp24 = encode(colour.p, "image/bmp");
    EXPECT_EQ(bmp24[10], 54);
    EXPECT_EQ(bmp24[46], 0);
    EXPECT_EQ(bmp24.size(), 54u + 4u);  // one row of 3 bytes and 1 of padding

    Encoded out;
    EXPECT_EQ(IMGWriteToMem(colour.p, "text/plain", &out.data, &out.length), -1);
    EXPECT_EQ(pendingMessage(), 1620u);
    EXPECT_EQ(IMGWriteToMem(colour.p, "image/gif", &out.data, &out.length), -1);
    EXPECT_EQ(pendingMessage(), 2941u);
    EXPECT_EQ(IMGWriteToMem(colour.p, nullptr, &out.data, &out.length), -1);
    EXPECT_EQ(pendingMessage(), 107u);
    ASSERT_EQ(IMGWriteToMem(colour.p, "image/jpg", &out.data, &out.length), 0);
    EXPECT_EQ(out.data[0], 0xFF);
    EXPECT_EQ(out.data[1], 0xD8);
    // Only the record's depth is changed, to reach the writer's refusal. Fresh output variables
    // are used since out still holds the JPEG.
    colour->depth = 4;
    TEClearError(theGlobalSystem);
    uint8_t *none = nullptr;
    int32_t length = 0;
    EXPECT_EQ(IMGWriteToMem(colour.p, "image/png", &none, &length), -1);
    EXPECT_EQ(pendingMessage(), 2942u);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ImageRecord, BmpHeadersReadersRefuse) {
    struct Case {
        const char *what;
        Bytes data;
        uint32_t message;
    };
    Bytes rows(8, 0);
    // The head is taken by value, so the tail is added to a copy.
    auto with = [](Bytes head, const Bytes &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // The run-length case carries a full table of 256 * 4 bytes and two rows of 4, so only its
    // compression field is at odds. At 65535 x 65535 a row is 196608 bytes and the whole about
    // 12.9 GB, more than 32 bits can count.
    const Case cases[] = {
        {"OS/2 header", bmpHeader(2, 2, 24, 0, 0, 12), 2991},
        {"other header size", bmpHeader(2, 2, 24, 0, 0, 108), 2989},
        {"run-length coded", with(bmpHeader(2, 2, 8, 1), Bytes(1024 + 8)), 2990},
        {"16 bits", with(bmpHeader(2, 2, 16), rows), 2942},
        {"32 bits", with(bmpHeader(2, 2, 32), rows), 2942},
        {"top-down rows", with(bmpHeader(2, -2, 24), rows), 2950},
        {"huge sides, few bytes", with(bmpHeader(65535, 65535, 24), rows), 2950},
        {"more rows than bytes", with(bmpHeader(1000, 1000, 24), rows), 2950},
        {"colour table beyond the file", with(bmpHeader(2, 2, 8, 0, 0xFFFFFFFF), rows), 2950},
        {"too wide", with(bmpHeader(100000, 1, 8), rows), 2950},
    };
    for (const Case &c : cases) {
        Image image;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(readBytes(image.p, c.data), -1) << c.what;
        EXPECT_EQ(pendingMessage(), c.message) << c.what;
        // Refused from the header alone, not after a huge allocation.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    }

    // Colours used 20: a palette of 256 entries, the rest black.
    Bytes twenty = bmpHeader(1, 1, 8, 0, 20);
    // Table entries are stored blue, green, red and a spare byte, hence red 200 and blue i below.
    for (int i = 0; i < 20; ++i) twenty.insert(twenty.end(), {uint8_t(i), 9, 200, 0});
    // The single pixel, index 19, and three bytes that pad its row to 4. The row follows the 20
    // entries directly, at byte 54 + 80 = 134.
    twenty.insert(twenty.end(), {19, 0, 0, 0});
    Image image;
    ASSERT_EQ(readBytes(image.p, twenty), 0);
    EXPECT_EQ(image->paletteSize, 256);
    EXPECT_EQ(image->palette[19].red, 200);
    EXPECT_EQ(image->palette[19].blue, 19);
    EXPECT_EQ(image->palette[20].red + image->palette[255].green, 0);
    EXPECT_EQ(image->pixels[0], 19);
}

TEST_F(ImageRecord, SunRasterHeaders) {
    struct Case {
        const char *what;
        Bytes data;
        uint32_t message;
    };
    auto with = [](Bytes head, const Bytes &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // A map of 771 bytes is 257 entries of 3, one more than 8 bits can index. The 6-byte map has
    // two entries, so pixel 0 is valid and pixel 7 is not.
    const Case cases[] = {
        {"byte-encoded", with(srfHeader(2, 2, 8, 2), Bytes(8)), 2980},
        {"771-byte map", with(srfHeader(2, 2, 8, 1, 1, 771), Bytes(771 + 8)), 2981},
        {"32 bits", with(srfHeader(2, 2, 32), Bytes(32)), 2942},
        {"huge sides", with(srfHeader(0xFFFFFFFF, 0xFFFFFFFF, 8), Bytes(8)), 2950},
        {"rows beyond the file", with(srfHeader(300, 300, 8), Bytes(8)), 2950},
        {"pixel outside the map", with(srfHeader(2, 1, 8, 1, 1, 6), Bytes{1, 2, 3, 4, 5, 6, 0, 7}), 2950},
        {"bad magic", Bytes{0x59, 0xA6, 0x6A, 0x95, 0, 0}, 2950},
    };
    for (const Case &c : cases) {
        Image image;
        EXPECT_EQ(readBytes(image.p, c.data), -1) << c.what;
        EXPECT_EQ(pendingMessage(), c.message) << c.what;
    }

    // A 768-byte map gives 256 entries.
    Bytes full = srfHeader(2, 1, 8, 1, 1, 768);
    for (int i = 0; i < 768; ++i) full.push_back(uint8_t(i / 3));
    // Index 255 is the last that a full map allows. Two one-byte pixels fill an even row, so no
    // pad byte follows.
    full.insert(full.end(), {255, 7});
    Image mapped;
    ASSERT_EQ(readBytes(mapped.p, full), 0);
    EXPECT_EQ(mapped->paletteSize, 256);
    EXPECT_STREQ(mapped->fileType, "Sun Raster");

    // 1 bit without a map: 0 white, 1 black; 9 pixels take 2 bytes, 17 take 3 and a pad byte.
    Bytes nine = with(srfHeader(9, 1, 1), Bytes{0x80, 0x80});
    Image small;
    ASSERT_EQ(readBytes(small.p, nine), 0);
    EXPECT_EQ(small->palette[0].red, 255);
    EXPECT_EQ(small->palette[1].red, 0);
    Bytes seventeen = with(srfHeader(17, 2, 1), Bytes{1, 2, 3, 0, 4, 5, 6, 0});
    Image padded;
    ASSERT_EQ(readBytes(padded.p, seventeen), 0);
    // The pad byte ending each 4-byte row of the file is dropped: the record holds 2 rows of 3
    // bytes.
    EXPECT_EQ(Bytes(padded->pixels, padded->pixels + 6), (Bytes{1, 2, 3, 4, 5, 6}));

    // Files of the RGB type hold red first; standard files blue first.
    for (uint32_t type : {1u, 3u}) {
        Image pixel;
        ASSERT_EQ(readBytes(pixel.p, with(srfHeader(1, 1, 24, type), Bytes{10, 20, 30, 0})), 0);
        // The same three bytes 10, 20, 30 are read both ways: type 3 makes red 10, type 1 makes
        // red 30. The fourth byte only pads the row to an even length.
        EXPECT_EQ(recordPixels(pixel.p).rgb, type == 3 ? (Bytes{10, 20, 30}) : (Bytes{30, 20, 10}));
    }

    // The image written stays as it was.
    Image colour;
    IMGFreeImage(&colour.p);
    colour.p = rgbPixel(1, 2, 3);
    // The bytes written do not matter here, only that writing leaves the caller's pixels in their
    // order.
    encode(colour.p, "image/rast");
    EXPECT_EQ(recordPixels(colour.p).rgb, (Bytes{1, 2, 3}));
}
