// The image readers over arbitrary bytes: a read either fails cleanly or gives a
// well-formed image (a known depth, a pixel buffer, palette indexes inside the
// palette), which every writer can encode and which reads back the same size, every
// pixel of the same colour through the lossless formats.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "imagelib.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace {

using fuzzcore::check;

void checkImage(const IMGImage *image) {
    check(image->depth == 1 || image->depth == 8 || image->depth == 24);
    check(image->width > 0 && image->height > 0 && image->pixels);
    check(image->fileType);
    if (image->depth == 8 && image->paletteFlag) {
        const int64_t n = int64_t(image->width) * image->height;
        for (int64_t i = 0; i < n; ++i) check(image->pixels[i] < image->paletteSize);
    }
}

// The colour of a pixel as red, green and blue: a palette entry, a grey level, or the
// pixel's own bytes.
uint32_t colour(const IMGImage *image, int32_t x, int32_t y) {
    auto entry = [&](uint32_t index) -> uint32_t {
        if (!image->paletteFlag || !image->palette) return index * 0x010101u;
        check(int64_t(index) < image->paletteSize);
        const IMGPaletteNode &n = image->palette[index];
        return uint32_t(n.red) << 16 | uint32_t(n.green) << 8 | n.blue;
    };
    if (image->depth == 1) {
        const uint8_t byte = image->pixels[int64_t(y) * ((image->width + 7) / 8) + x / 8];
        return entry((byte >> (7 - x % 8)) & 1u);
    }
    if (image->depth == 8) return entry(image->pixels[int64_t(y) * image->width + x]);
    const uint8_t *p = image->pixels + (int64_t(y) * image->width + x) * 3;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    IMGImage *image = IMGNewImage();
    if (IMGReadFromMem(image, data, int32_t(size)) == 0) {
        checkImage(image);
        // Small images only: the writers are checked, not the allocator.
        if (int64_t(image->width) * image->height <= 1 << 16) {
            for (const char *mime : {"image/bmp", "image/rast", "image/png", "image/jpeg"}) {
                uint8_t *out = nullptr;
                int32_t length = 0;
                check(IMGWriteToMem(image, mime, &out, &length) == 0);
                IMGImage *again = IMGNewImage();
                check(IMGReadFromMem(again, out, length) == 0);
                check(again->width == image->width && again->height == image->height);
                // The lossless formats keep every pixel's colour.
                if (std::strcmp(mime, "image/jpeg") != 0) {
                    checkImage(again);
                    for (int32_t y = 0; y < image->height; ++y)
                        for (int32_t x = 0; x < image->width; ++x) check(colour(again, x, y) == colour(image, x, y));
                }
                IMGFreeImage(&again);
                cp_free(out);
            }
        }
    }
    IMGFreeImage(&image);
    return 0;
}
