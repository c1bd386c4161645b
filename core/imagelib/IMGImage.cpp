/*
 * IMGImage.cpp - the image record: creation and release, field accessors, the
 * palette and the pixel buffer, and the checked helpers the readers share.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "imagelib/img_internal.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

// Keeps an image record whose pixels, palette and file type text are separate heap blocks owned by
// the record. A reader sets the dimensions and depth, has checkSize refuse bad ones, then uses
// newBlackPalette and allocPixels, which go through the public IMGSetPalette and
// IMGAllocImageBuffer so that a replaced block is freed. The scalar setters store a value and
// touch no block, so code that changes a dimension, depth or palette size must keep it in step
// with the buffers. IMGFreeImage releases the record with its blocks.
constexpr unsigned long kLibVersion = 26;

}  // namespace

namespace img {

// One-bit rows round up to whole bytes: 10 pixels take (10 + 7) / 8 = 2. Depths other than 1 and
// 24 count as one byte per pixel, so a packed 4-bit file row must be sized by the caller.
uint64_t rowBytes(int64_t width, int depth) {
    if (width <= 0) return 0;
    uint64_t w = static_cast<uint64_t>(width);
    switch (depth) {
        case 1: return (w + 7) / 8;
        case 24: return 3 * w;
        default: return w;
    }
}

bool checkSize(int64_t width, int64_t height, int depth, uint32_t where) {
    if (width <= 0 || height <= 0) {
        PWS_REPORTF(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR, "image of %lld x %lld pixels", static_cast<long long>(width),
                   static_cast<long long>(height));
        return false;
    }
    // The side limits come first and keep the product small enough for 64 bits. The buffer limit
    // then depends on depth: 20000 x 20000 pixels need 400,000,000 bytes at 8 bits and are
    // refused, but 2500 * 20000 = 50,000,000 at 1 bit and pass.
    if (width > kMaxSide || height > kMaxSide ||
        rowBytes(width, depth) * static_cast<uint64_t>(height) > kMaxBufferBytes) {
        PWS_REPORTF(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR, "image of %lld x %lld pixels is too large",
                   static_cast<long long>(width), static_cast<long long>(height));
        return false;
    }
    return true;
}

int16_t allocPixels(IMGImage *image, uint64_t bytesPerRow, uint64_t rows, uint32_t where) {
    // Testing both factors alone first keeps the product from wrapping: two values of at most 2^28
    // multiply to at most 2^56. The accepted product also fits the int32_t cast below.
    if (bytesPerRow > kMaxBufferBytes || rows > kMaxBufferBytes || bytesPerRow * rows > kMaxBufferBytes) {
        PWS_REPORTF(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR, "pixel data of %llu rows of %llu bytes is too large",
                   static_cast<unsigned long long>(rows), static_cast<unsigned long long>(bytesPerRow));
        return -1;
    }
    return IMGAllocImageBuffer(image, static_cast<int32_t>(bytesPerRow * rows));
}

bool newBlackPalette(IMGImage *image, int32_t count, uint32_t where) {
    IMGPaletteNode *palette = IMGNewPalette(count);
    if (!palette) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_OUT_OF_MEMORY);
        return false;
    }
    // Entries that a file does not supply stay black because of this clearing; IMGNewPalette
    // leaves them unset.
    std::memset(palette, 0, sizeof(IMGPaletteNode) * static_cast<size_t>(count > 0 ? count : 0));
    IMGSetPalette(image, palette);
    image->paletteFlag = 1;
    // IMGSetPaletteNode checks its index against paletteSize, so the size must be set before a
    // reader fills in colours.
    image->paletteSize = count;
    return true;
}

bool checkPaletteIndexes(const IMGImage *image, uint32_t where) {
    if (!image->paletteFlag || !image->pixels) return true;
    const int64_t w = image->width, h = image->height;
    const uint8_t *p = image->pixels;
    // A 256-entry palette covers every byte value, so the scan is needed just for shorter ones.
    if (image->depth == 8 && image->paletteSize < 256) {
        for (int64_t i = 0; i < w * h; ++i) {
            if (p[i] >= image->paletteSize) {
                PWS_REPORTF(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR, "pixel value %u outside a palette of %d entries",
                           unsigned(p[i]), int(image->paletteSize));
                return false;
            }
        }
    } else if (image->depth == 1 && image->paletteSize < 2) {
        // With one entry a set bit is out of range; with none, the first pixel already fails.
        // Pixel x = 10 is bit 7 - 2 = 5 of byte 1, the leftmost pixel being the high bit.
        const uint64_t row = rowBytes(w, 1);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                if ((p[y * row + x / 8] >> (7 - x % 8)) & 1 || image->paletteSize < 1) {
                    PWS_REPORTF(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR, "pixel outside a palette of %d entries",
                               int(image->paletteSize));
                    return false;
                }
    }
    return true;
}

void unpackRow(const uint8_t *source, uint64_t sourceBytes, int64_t pixels, int bits, uint8_t *dest) {
    // The copy ignores pixels and moves sourceBytes, so dest needs room for that many.
    if (bits != 2 && bits != 4) {
        std::memcpy(dest, source, sourceBytes);
        return;
    }
    // At 4 bits the byte 0xA3 gives 10 then 3; at 2 bits 0xB4 gives 2, 3, 1, 0. The pixel limit
    // drops the unused low bits of a last byte, as for a row of 3 pixels in 2 bytes at 4 bits.
    const int perByte = 8 / bits;
    const uint8_t mask = static_cast<uint8_t>((1u << bits) - 1);
    int64_t out = 0;
    for (uint64_t i = 0; i < sourceBytes && out < pixels; ++i)
        for (int k = perByte - 1; k >= 0 && out < pixels; --k) dest[out++] = (source[i] >> (k * bits)) & mask;
}

}  // namespace img

using namespace img;

char *IMGGetLibVersion(void) {
    // The 40 bytes hold the 19 characters before the number, up to 20 digits of a 64-bit value and
    // the terminator. The block passes to the caller.
    char *text = static_cast<char *>(cp_malloc(40));
    if (!text) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_IMGGetLibVersion, PWS_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    std::snprintf(text, 40, "imageLibs library v%lu", kLibVersion);
    return text;
}

IMGImage *IMGNewImage(void) {
    auto *image = static_cast<IMGImage *>(cp_malloc(sizeof(IMGImage)));
    if (!image) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_IMGNewImage, PWS_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    // Zeroing gives the null pointers that the other functions test for before they use a palette
    // or pixels.
    std::memset(image, 0, sizeof *image);
    return image;
}

// Takes the address of the caller's pointer to clear it, so a second call through the same
// variable does nothing. Other copies of the pointer are left dangling.
void IMGFreeImage(IMGImage **image) {
    if (!image || !*image) return;
    cp_free((*image)->pixels);
    cp_free((*image)->palette);
    cp_free((*image)->fileType);
    cp_free(*image);
    *image = nullptr;
}

int32_t IMGGetHeight(IMGImage *image) { return image ? image->height : -1; }
void IMGSetHeight(IMGImage *image, int32_t height) {
    if (image) image->height = height;
}
int32_t IMGGetWidth(IMGImage *image) { return image ? image->width : -1; }
void IMGSetWidth(IMGImage *image, int32_t width) {
    if (image) image->width = width;
}
int16_t IMGGetDepth(IMGImage *image) { return image ? image->depth : int16_t(-1); }
void IMGSetDepth(IMGImage *image, int16_t depth) {
    if (image) image->depth = depth;
}
int16_t IMGGetPaletteFlag(IMGImage *image) { return image ? image->paletteFlag : int16_t(-1); }
void IMGSetPaletteFlag(IMGImage *image, int16_t flag) {
    if (image) image->paletteFlag = flag;
}
int32_t IMGGetPaletteSize(IMGImage *image) { return image ? image->paletteSize : -1; }
// The size is the bound for the palette node functions, so it must not exceed the entries actually
// allocated.
void IMGSetPaletteSize(IMGImage *image, int32_t size) {
    if (image) image->paletteSize = size;
}

// The text still belongs to the record and lasts until the next IMGSetFileType or IMGFreeImage.
char *IMGGetFileType(IMGImage *image) { return image ? image->fileType : nullptr; }

char *IMGSetFileType(IMGImage *image, const char *text) {
    if (!image) return nullptr;
    char *copy = text ? cp_strdup(text) : nullptr;
    // The old text is freed after the copy is made, so the record's own string may be passed in. A
    // null text clears the type.
    cp_free(image->fileType);
    image->fileType = copy;
    return copy;
}

IMGPaletteNode *IMGGetPalette(IMGImage *image) { return image ? image->palette : nullptr; }

// On success the record takes ownership of the palette and will release it with cp_free; on
// failure it stays with the caller. paletteFlag and paletteSize are left for the caller to set.
int16_t IMGSetPalette(IMGImage *image, IMGPaletteNode *palette) {
    if (!image || !palette) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGSetPalette, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // Handing back the palette already held must not free it, or the record would keep a dangling
    // pointer.
    if (image->palette != palette) cp_free(image->palette);
    image->palette = palette;
    return 0;
}

IMGPaletteNode *IMGNewPalette(int32_t count) {
    auto *palette =
        static_cast<IMGPaletteNode *>(cp_malloc(sizeof(IMGPaletteNode) * static_cast<size_t>(count > 0 ? count : 0)));
    if (!palette) PWS_REPORT(TE_ERROR, errno, PWS_FN_IMGNewPalette, PWS_MSG_OUT_OF_MEMORY);
    return palette;
}

void IMGSetPaletteNode(IMGImage *image, int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
    // A bad index is ignored without a report here, unlike in IMGGetPaletteNode, which reports it
    // and returns -1.
    if (!image || !image->palette || index < 0 || index >= image->paletteSize) return;
    IMGPaletteNode &node = image->palette[index];
    node.red = red;
    node.green = green;
    node.blue = blue;
    node.count = 0;
}

int16_t IMGGetPaletteNode(IMGImage *image, int32_t index, uint8_t *red, uint8_t *green, uint8_t *blue) {
    if (!image || !image->palette || index < 0 || index >= image->paletteSize) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGGetPaletteNode, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    const IMGPaletteNode &node = image->palette[index];
    if (red) *red = node.red;
    if (green) *green = node.green;
    if (blue) *blue = node.blue;
    return 0;
}

// Returns the stored count without looking at the pixels; newBlackPalette and IMGSetPaletteNode
// both set it to zero.
int32_t IMGGetPixelCount(IMGImage *image, int16_t index) {
    if (!image || !image->palette || index < 0 || index >= image->paletteSize) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGGetPixelCount, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    return image->palette[index].count;
}

int16_t IMGAllocImageBuffer(IMGImage *image, int32_t size) {
    if (!image || size < 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGAllocImageBuffer, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // The new block is obtained before the old one is freed, so a failed allocation leaves the
    // image with its former pixels.
    void *block = cp_malloc(static_cast<size_t>(size));
    if (!block) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_IMGAllocImageBuffer, PWS_MSG_OUT_OF_MEMORY);
        return -1;
    }
    cp_free(image->pixels);
    image->pixels = static_cast<uint8_t *>(block);
    PWS_REPORT(TE_DEBUG, 0, PWS_FN_IMGAllocImageBuffer, PWS_MSG_END_FUNCTION);
    return 0;
}

void IMGFreeImageBuffer(IMGImage *image) {
    if (!image) return;
    cp_free(image->pixels);
    image->pixels = nullptr;
}

uint8_t *IMGGetImageBuffer(IMGImage *image) { return image ? image->pixels : nullptr; }

void IMGRevRBVals(IMGImage *image, int32_t count) {
    if (!image || image->depth != 24 || !image->pixels) return;
    // Never beyond the image, whatever count says.
    int64_t n = static_cast<int64_t>(image->width) * image->height;
    // Two negative sides would multiply to a positive count, -2 * -3 = 6, so the signs are tested
    // separately.
    if (image->width <= 0 || image->height <= 0) n = 0;
    // count is in pixels, not bytes; a negative one makes the loop run zero times.
    if (count < n) n = count;
    uint8_t *p = image->pixels;
    for (int64_t i = 0; i < n; ++i, p += 3) {
        uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
}
