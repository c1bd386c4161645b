/*
 * img_ops.cpp - changes made to an image in place: gamma and brightness, scaling
 * by 2, 4 or 8, packing and unpacking 1-bit pixels, reduction of 24-bit colour to
 * a fixed 216-colour palette, and the pixel count per palette entry.
 *
 * A 24-bit pixel holds blue, green, red; the operations that take red, green and
 * blue values apply each to its own byte, as they do to palette entries.  A failed
 * operation leaves the image as it was.
 */
#include <cerrno>
#include <cmath>
#include <cstring>

#include "cp_mem.h"
#include "imagelib/img_internal.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

using namespace img;


// Clamping keeps the exponent between 0.01 and 10, and a zero or negative gamma never reaches the
// division. A gamma of 2.0 gives 0.5, which brightens the midtones.
double InvertGamma(double gamma) {
    if (gamma < 0.1) gamma = 0.1;
    if (gamma > 100.0) gamma = 100.0;
    return 1.0 / gamma;
}

// The byte is scaled to 0..1, raised to the exponent and rounded to the nearest byte. With inverse
// 0.5, 64 becomes 128 (0.251 to 0.501 to 127.75), while 0 and 255 map to themselves.
uint8_t gammify(uint8_t value, double inverse) {
    double v = std::floor(std::pow(value / 255.0, inverse) * 255.0 + 0.5);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The sum is made in int so that it cannot wrap in a byte: 250 + 10 stops at 255 and 5 - 10 stops
// at 0.
uint8_t clampAdd(uint8_t value, int delta) {
    int v = value + delta;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The product is taken in 64 bits, since 50000 x 50000 already exceeds a 32-bit int. A zero or
// negative dimension counts as an empty image, so the pixel loops do nothing.
int64_t pixelCount(const IMGImage *image) {
    if (image->width <= 0 || image->height <= 0) return 0;
    return static_cast<int64_t>(image->width) * image->height;
}

// A new pixel buffer of size bytes, or NULL after reporting 108 at where.
uint8_t *newBuffer(uint64_t size, uint32_t where) {
    // The limit is tested on the 64-bit size before the cast, so a large request cannot be cut
    // down to a small one where size_t is narrower.
    void *block = size <= kMaxBufferBytes ? cp_malloc(static_cast<size_t>(size)) : nullptr;
    if (!block) PWS_REPORT(TE_ERROR, errno, where, PWS_MSG_OUT_OF_MEMORY);
    return static_cast<uint8_t *>(block);
}

// The image takes over the new buffer and the old one is gone, so callers must have finished
// reading the old pixels and have every other allocation in hand. Width, height and depth are left
// for the caller to bring into line.
void replacePixels(IMGImage *image, uint8_t *pixels) {
    cp_free(image->pixels);
    image->pixels = pixels;
}

// The checks reduce and expand share: 1 when the caller is done with status 0,
// -1 on failure, 0 to go on.
int scaleChecks(IMGImage *image, int32_t factor, uint32_t where) {
    if (!image) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // Factor 1 succeeds before depth and pixels are looked at, so even an image without pixels
    // passes.
    if (factor == 1) return 1;
    // An unsupported factor is reported, but the callers still return 0 and the image keeps its
    // size.
    if (factor != 2 && factor != 4 && factor != 8) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_BAD_SCALE);
        return 1;
    }
    if (!storedDepth(image->depth)) return PWS_FAIL(where, PWS_MSG_BAD_DEPTH);
    // 24-bit images are left at their size without a report, and the callers return 0.
    if (image->depth == 24) return 1;
    if (!image->pixels) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    return 0;
}

}  // namespace

// For 8-bit images only the palette entries change and the pixel indices stay; for 24-bit images
// every pixel byte is rewritten.
int16_t IMGGammaCorrect(IMGImage *image, double red, double green, double blue) {
    if (!image) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGGammaCorrect, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // All three gammas must lie within 0.003 of 1.0 for the shortcut: 1.002 for each is skipped,
    // but one channel at 1.01 sends all three through the correction.
    if (image->depth == 1 ||
        (std::fabs(red - 1.0) <= 0.003 && std::fabs(green - 1.0) <= 0.003 && std::fabs(blue - 1.0) <= 0.003))
        return 0;
    const double r = InvertGamma(red), g = InvertGamma(green), b = InvertGamma(blue);
    if (image->depth == 8) {
        if (!image->palette) return -1;
        for (int32_t i = 0; i < image->paletteSize; ++i) {
            IMGPaletteNode &node = image->palette[i];
            node.red = gammify(node.red, r);
            node.green = gammify(node.green, g);
            node.blue = gammify(node.blue, b);
        }
        return 0;
    }
    if (image->depth == 24) {
        if (!image->pixels) return -1;
        // The walk takes the pixels as one unbroken run of three-byte groups, so it relies on rows
        // having no padding between them.
        uint8_t *p = image->pixels;
        for (int64_t i = pixelCount(image); i > 0; --i, p += 3) {
            p[0] = gammify(p[0], b);
            p[1] = gammify(p[1], g);
            p[2] = gammify(p[2], r);
        }
        return 0;
    }
    PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGGammaCorrect, PWS_MSG_BAD_DEPTH);
    return -1;
}

int16_t IMGBrightnessAdjust(IMGImage *image, int16_t red, int16_t green, int16_t blue) {
    if (!image) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGBrightnessAdjust, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (image->depth == 1) return 0;
    if (image->depth == 8) {
        if (!image->palette) return -1;
        for (int32_t i = 0; i < image->paletteSize; ++i) {
            IMGPaletteNode &node = image->palette[i];
            // Only an entry that is pure white in all three channels is kept. 255, 255, 254 is
            // adjusted like any other: -20 makes it 235, 235, 234.
            if (node.red == 255 && node.green == 255 && node.blue == 255) continue;
            node.red = clampAdd(node.red, red);
            node.green = clampAdd(node.green, green);
            node.blue = clampAdd(node.blue, blue);
        }
        return 0;
    }
    if (image->depth == 24) {
        if (!image->pixels) return -1;
        // Near-white bytes stay, so highlights do not wash out.
        auto adjust = [](uint8_t v, int d) { return v >= 250 ? v : clampAdd(v, d); };
        // The test here is per byte, unlike the whole-entry test for palettes: blue 252, green
        // 100, red 100 with -20 each becomes 252, 80, 80, so a pixel's hue can shift.
        uint8_t *p = image->pixels;
        for (int64_t i = pixelCount(image); i > 0; --i, p += 3) {
            p[0] = adjust(p[0], blue);
            p[1] = adjust(p[1], green);
            p[2] = adjust(p[2], red);
        }
        return 0;
    }
    PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGBrightnessAdjust, PWS_MSG_BAD_DEPTH);
    return -1;
}

int16_t IMGReduce(IMGImage *image, int32_t factor) {
    int check = scaleChecks(image, factor, PWS_FN_IMGReduce);
    if (check) return check > 0 ? 0 : -1;
    const int64_t w = image->width > 0 ? image->width : 0, h = image->height > 0 ? image->height : 0;
    // Leftover rows at the bottom are dropped: 10 rows at factor 4 give 2.
    const int64_t newH = h / factor;
    if (image->depth == 8) {
        const int64_t newW = w / factor;
        uint8_t *out = newBuffer(static_cast<uint64_t>(newW * newH), PWS_FN_IMGReduce);
        if (!out) return -1;
        // The top left pixel of each factor x factor square is kept. The values are palette
        // indices, so averaging them would yield unrelated colours.
        for (int64_t y = 0; y < newH; ++y)
            for (int64_t x = 0; x < newW; ++x) out[y * newW + x] = image->pixels[(y * factor) * w + x * factor];
        replacePixels(image, out);
        image->width = static_cast<int32_t>(newW);
        image->height = static_cast<int32_t>(newH);
        return 0;
    }
    // 1 bit: of every group of factor pixels the last one is kept, so the padding
    // bits of a row's last byte count as pixels.
    const int64_t b = (w + 7) / 8;
    // Rounded up so that a partly filled last byte has room: 5 input bytes at factor 4 yield 10
    // bits, which need 2 bytes.
    const int64_t outRow = (b + factor - 1) / factor;
    // Output bits taken from each input byte: 4, 2 or 1 for factors 2, 4 and 8.
    const int keep = 8 / factor;
    uint8_t *out = newBuffer(static_cast<uint64_t>(outRow * newH), PWS_FN_IMGReduce);
    if (!out) return -1;
    // The loop below only sets one bits, so the zeros, including the padding at the end of a row,
    // come from here.
    std::memset(out, 0, static_cast<size_t>(outRow * newH));
    for (int64_t y = 0; y < newH; ++y) {
        // Vertically the first row of each group is used, although horizontally the last pixel is.
        const uint8_t *in = image->pixels + (y * factor) * b;
        uint8_t *o = out + y * outRow;
        int64_t bit = 0;
        for (int64_t i = 0; i < b; ++i)
            for (int k = 0; k < keep; ++k, ++bit) {
                int source = 8 - factor * (k + 1);  // factor 2: bits 6, 4, 2, 0
                if ((in[i] >> source) & 1) o[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
    }
    replacePixels(image, out);
    // The width follows from whole input bytes, not from the old width: 10 pixels occupy 2 bytes,
    // so factor 2 gives 8, not 5. The row size computed from this width must still equal outRow.
    image->width = static_cast<int32_t>(b * 8 / factor);
    image->height = static_cast<int32_t>(newH);
    return 0;
}

int16_t IMGExpand(IMGImage *image, int32_t factor) {
    int check = scaleChecks(image, factor, PWS_FN_IMGExpand);
    if (check) return check > 0 ? 0 : -1;
    const int64_t w = image->width > 0 ? image->width : 0, h = image->height > 0 ? image->height : 0;
    const int64_t newH = h * factor;
    if (image->depth == 8) {
        const int64_t newW = w * factor;
        // Both dimensions are stored as int32_t, so they are checked while still 64-bit. The check
        // also keeps their product within 64 bits for the allocation.
        if (newW > INT32_MAX || newH > INT32_MAX) {
            PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGExpand, PWS_MSG_OUT_OF_MEMORY);
            return -1;
        }
        uint8_t *out = newBuffer(static_cast<uint64_t>(newW) * static_cast<uint64_t>(newH), PWS_FN_IMGExpand);
        if (!out) return -1;
        // Integer division repeats each source pixel: at factor 2, output columns 0 and 1 read
        // column 0, and 2 and 3 read column 1. Rows repeat the same way.
        for (int64_t y = 0; y < newH; ++y)
            for (int64_t x = 0; x < newW; ++x) out[y * newW + x] = image->pixels[(y / factor) * w + x / factor];
        replacePixels(image, out);
        image->width = static_cast<int32_t>(newW);
        image->height = static_cast<int32_t>(newH);
        return 0;
    }
    const int64_t b = (w + 7) / 8;
    // Whole bytes are expanded, padding bits included, so the new width is a multiple of 8 x
    // factor: 10 pixels at factor 2 become 32, not 20.
    const int64_t outRow = b * factor;
    if (outRow * 8 > INT32_MAX || newH > INT32_MAX) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGExpand, PWS_MSG_OUT_OF_MEMORY);
        return -1;
    }
    uint8_t *out = newBuffer(static_cast<uint64_t>(outRow) * static_cast<uint64_t>(newH), PWS_FN_IMGExpand);
    if (!out) return -1;
    std::memset(out, 0, static_cast<size_t>(outRow * newH));
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t *in = image->pixels + y * b;
        uint8_t *o = out + y * factor * outRow;
        int64_t bit = 0;
        // Each bit is written factor times, leftmost first: 0xA0 at factor 2 becomes 0xCC 0x00.
        for (int64_t i = 0; i < b; ++i)
            for (int k = 7; k >= 0; --k) {
                bool set = (in[i] >> k) & 1;
                for (int r = 0; r < factor; ++r, ++bit)
                    if (set) o[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
            }
        // The first output row of the group is complete by now, so the other factor - 1 rows are
        // plain copies of it.
        for (int r = 1; r < factor; ++r) std::memcpy(o + r * outRow, o, static_cast<size_t>(outRow));
    }
    replacePixels(image, out);
    image->width = static_cast<int32_t>(outRow * 8);
    image->height = static_cast<int32_t>(newH);
    return 0;
}

int16_t IMGUnpackBuffer(IMGImage *image) {
    if (!image) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGUnpackBuffer, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (image->depth != 1) return 0;
    if (!image->pixels) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGUnpackBuffer, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    const int64_t w = image->width > 0 ? image->width : 0, h = image->height > 0 ? image->height : 0;
    const int64_t b = (w + 7) / 8;
    uint8_t *out = newBuffer(static_cast<uint64_t>(w * h), PWS_FN_IMGUnpackBuffer);
    if (!out) return -1;
    // Both allocations come before the image is touched, so a failure here needs only the pixel
    // buffer freed.
    IMGPaletteNode *palette = IMGNewPalette(256);
    if (!palette) {
        cp_free(out);
        return -1;
    }
    // Clearing makes every entry black with a zero count; entry 1 then becomes white, so set bits
    // show white and clear bits black.
    std::memset(palette, 0, sizeof(IMGPaletteNode) * 256);
    palette[1].red = palette[1].green = palette[1].blue = 255;
    // The leftmost pixel is the high bit: x = 10 reads byte 1, shifted right by 5.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) out[y * w + x] = (image->pixels[y * b + x / 8] >> (7 - x % 8)) & 1;
    replacePixels(image, out);
    IMGSetPalette(image, palette);
    image->depth = 8;
    image->paletteFlag = 1;
    image->paletteSize = 256;
    return 0;
}

int16_t IMGPackBuffer(IMGImage *image) {
    if (!image) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGPackBuffer, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (image->depth != 8) return 0;
    if (!image->pixels) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGPackBuffer, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    const int64_t w = image->width > 0 ? image->width : 0, h = image->height > 0 ? image->height : 0;
    const int64_t b = (w + 7) / 8;
    uint8_t *out = newBuffer(static_cast<uint64_t>(b * h), PWS_FN_IMGPackBuffer);
    if (!out) return -1;
    std::memset(out, 0, static_cast<size_t>(b * h));
    // Any nonzero index becomes a set bit, whatever colour its palette entry holds, so indices 1
    // and 200 end up alike.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            if (image->pixels[y * w + x]) out[y * b + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    replacePixels(image, out);
    // Width and height still count pixels and need no change; the palette fields are left as they
    // were.
    image->depth = 1;
    return 0;
}

int16_t IMGConvert24To8(IMGImage *image) {
    if (!image) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGConvert24To8, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (image->depth == 1 || image->depth == 8) return 0;  // already at most 8 bits
    if (image->depth != 24) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGConvert24To8, PWS_MSG_BAD_DEPTH);
        return -1;
    }
    if (!image->pixels) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGConvert24To8, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    const int64_t n = pixelCount(image);
    uint8_t *out = newBuffer(static_cast<uint64_t>(n), PWS_FN_IMGConvert24To8);
    if (!out) return -1;
    // Allocated before the pixels are replaced, so that failure leaves the 24-bit image intact.
    IMGPaletteNode *palette = IMGNewPalette(216);
    if (!palette) {
        cp_free(out);
        return -1;
    }
    // Six levels per channel, 0 to 255 in steps of 51, with red varying slowest. The order must
    // match the index formula in the pixel loop.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < 6; ++k) {
                IMGPaletteNode &node = palette[i * 36 + j * 6 + k];
                node.red = static_cast<uint8_t>(i * 51);
                node.green = static_cast<uint8_t>(j * 51);
                node.blue = static_cast<uint8_t>(k * 51);
                node.count = 0;
            }
    // Division by 51 rounds down to a level: red 200, green 100, blue 50 gives 3 * 36 + 1 * 6 + 0
    // = 114, shown as 153, 51, 0. Only 255 reaches level 5, and the highest index, 215, fits a
    // byte.
    const uint8_t *p = image->pixels;
    for (int64_t i = 0; i < n; ++i, p += 3) {
        // Bytes are blue, green, red.
        int index = (p[2] / 51) * 36 + (p[1] / 51) * 6 + p[0] / 51;
        out[i] = static_cast<uint8_t>(index);
        ++palette[index].count;
    }
    replacePixels(image, out);
    IMGSetPalette(image, palette);
    image->depth = 8;
    image->paletteFlag = 1;
    image->paletteSize = 216;
    return 0;
}

int16_t IMGGetPixelFrequencies(IMGImage *image) {
    if (!image) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGGetPixelFrequencies, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (image->depth != 8) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGGetPixelFrequencies, PWS_MSG_NOT_8BIT);
        return -1;
    }
    if (!image->palette) return 0;
    // Counts are cleared before the pixel check, so repeated calls do not add up and an image
    // without pixels ends with zeros.
    for (int32_t i = 0; i < image->paletteSize; ++i) image->palette[i].count = 0;
    if (!image->pixels) return 0;
    // Indices at or beyond paletteSize are skipped, since counting them would write past the
    // palette; the counts can therefore total less than the number of pixels.
    const int64_t n = pixelCount(image);
    for (int64_t i = 0; i < n; ++i)
        if (image->pixels[i] < image->paletteSize) ++image->palette[image->pixels[i]].count;
    return 0;
}
