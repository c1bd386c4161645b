/*
 * img_srf.cpp - Sun raster files: a header of eight big-endian words, an
 * optional RGB colour map (all reds, then greens, then blues) and plain rows,
 * top row first, each padded to an even byte count.  Standard files hold 24-bit
 * pixels as blue, green, red, the record's own order; files of the RGB type hold
 * red first and are turned round on reading.
 */
#include <cstring>
#include <vector>

#include "imagelib/img_internal.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

using namespace img;

constexpr uint32_t kMagic = 0x59A66A95;
constexpr uint32_t kTypeByteEncoded = 2;
constexpr uint32_t kTypeRgb = 3;
constexpr uint32_t kMapRgb = 1;

uint64_t evenRow(uint64_t bytes) { return bytes + (bytes & 1); }

int16_t readSrfColormap(IMGImage *image, Stream &in, uint32_t mapBytes, uint32_t where) {
    const uint64_t n = mapBytes / 3;
    if (n > 256) return PWS_FAIL(where, PWS_MSG_SUN_COLOR_MAP);
    uint8_t map[3 * 256];
    if (!in.readAll(map, 3 * n)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    // A length that is not a multiple of three leaves bytes before the rows.
    if (!in.skip(mapBytes - 3 * n)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    if (!newBlackPalette(image, int32_t(n), where)) return -1;
    for (uint64_t i = 0; i < n; ++i) IMGSetPaletteNode(image, int32_t(i), map[i], map[n + i], map[2 * n + i]);
    return 0;
}

}  // namespace

namespace img {

int16_t readSrf(IMGImage *image, Stream &in, uint32_t where) {
    uint8_t raw[32];
    if (!in.readAll(raw, sizeof raw)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    uint32_t word[8];
    for (int i = 0; i < 8; ++i) word[i] = be32(raw + 4 * i);
    if (word[0] != kMagic) return PWS_FAIL(where, PWS_MSG_NOT_SUN_RASTER);
    if (word[5] == kTypeByteEncoded) return PWS_FAIL(where, PWS_MSG_ENCODED_SUN_RASTER);
    const int64_t w = word[1], h = word[2];
    const uint32_t depth = word[3], mapType = word[6], mapBytes = word[7];
    image->width = static_cast<int32_t>(word[1]);
    image->height = static_cast<int32_t>(word[2]);
    image->depth = static_cast<int16_t>(depth);
    const bool hasMap = mapType == kMapRgb && mapBytes > 0;
    image->paletteFlag = hasMap ? 1 : 0;
    image->paletteSize = hasMap ? int32_t(mapBytes / 3) : 0;
    IMGSetFileType(image, "Sun Raster");
    if (!storedDepth(depth)) return PWS_FAIL(where, PWS_MSG_BAD_DEPTH);
    if (!checkSize(w, h, int(depth), where)) return -1;
    if (hasMap) {
        if (readSrfColormap(image, in, mapBytes, where) != 0) return -1;
    } else {
        // A map of another kind is not used, but its bytes stand before the rows.
        if (mapBytes && !in.skip(mapBytes)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
        if (depth == 1) {
            if (!newBlackPalette(image, 2, where)) return -1;
            IMGSetPaletteNode(image, 0, 255, 255, 255);
            IMGSetPaletteNode(image, 1, 0, 0, 0);
        }
    }
    const uint64_t row = rowBytes(w, int(depth));
    const uint64_t stride = evenRow(row);
    if (stride * uint64_t(h) > in.remaining()) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    if (allocPixels(image, row, uint64_t(h), where) != 0) return -1;
    for (int64_t y = 0; y < h; ++y) {
        if (!in.readAll(image->pixels + uint64_t(y) * row, row) || !in.skip(stride - row))
            return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    }
    if (depth == 24 && word[5] == kTypeRgb) IMGRevRBVals(image, static_cast<int32_t>(w * h));
    if (!checkPaletteIndexes(image, where)) return -1;
    return 0;
}

int16_t writeSrf(IMGImage *image, Stream &out) {
    const int depth = image->depth;
    if (!storedDepth(depth)) return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_BAD_DEPTH);
    if (image->width < 0 || image->height < 0 || (!image->pixels && image->width && image->height))
        return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_INVALID_PARAMETERS);
    // Readers take at most 256 map entries.
    uint32_t n = 0;
    if (image->paletteFlag && image->palette && image->paletteSize > 0)
        n = image->paletteSize > 256 ? 256 : uint32_t(image->paletteSize);
    const int64_t w = image->width, h = image->height;
    const uint64_t row = rowBytes(w, depth);
    const uint64_t stride = evenRow(row);
    if (32 + 3 * uint64_t(n) + stride * uint64_t(h) > uint64_t(INT32_MAX)) return -1;

    uint8_t header[32] = {};
    putBe32(header, kMagic);
    putBe32(header + 4, uint32_t(w));
    putBe32(header + 8, uint32_t(h));
    putBe32(header + 12, uint32_t(depth));
    putBe32(header + 24, n ? kMapRgb : 0);
    putBe32(header + 28, 3 * n);
    if (!out.writeAll(header, sizeof header)) return -1;
    if (n) {
        std::vector<uint8_t> map(3 * n);
        for (uint32_t i = 0; i < n; ++i) {
            map[i] = image->palette[i].red;
            map[n + i] = image->palette[i].green;
            map[2 * n + i] = image->palette[i].blue;
        }
        if (!out.writeAll(map.data(), map.size())) return -1;
    }
    std::vector<uint8_t> buffer(stride, 0);
    for (int64_t y = 0; y < h; ++y) {
        // A row is never longer than its padded stride; saying so keeps the copy's
        // bound visible to the compiler.
        if (row && row <= buffer.size()) std::memcpy(buffer.data(), image->pixels + uint64_t(y) * row, row);
        if (stride && !out.writeAll(buffer.data(), stride)) return -1;
    }
    return 0;
}

}  // namespace img
