/*
 * img_bmp.cpp - Windows BMP files: uncompressed, with the 40-byte information
 * header, 1, 4, 8 or 24 bits per pixel, rows stored bottom-up and padded to four
 * bytes.  4-bit files are held as 8-bit images; 24-bit pixels keep the file's
 * blue, green, red order, which is the record's own.
 */
#include <cstring>
#include <vector>

#include "imagelib/img_internal.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

using namespace img;

// Converts between BMP streams and image records. Reading goes strictly forward: readBmp checks
// the headers and sets the record's fields, readBmpColormap fills the palette, and readBmpImage
// takes the pixels as following the colour table directly. Writing builds the colour table first,
// since its length decides both the file's depth and the offset of the pixels, then emits header,
// table and rows. Both directions round file rows up to four bytes here, so 5 bytes become 8,
// while record rows stay unpadded.
uint64_t padded4(uint64_t bytes) { return (bytes + 3) / 4 * 4; }

int16_t readBmpColormap(IMGImage *image, Stream &in, uint32_t colorsUsed, uint32_t where) {
    PWS_REPORT(TE_DEBUG, 0, where, PWS_MSG_START_FUNCTION);
    const int32_t size = image->paletteSize;
    // Zero colours used means the full table for the depth.
    uint64_t n = colorsUsed ? colorsUsed : uint64_t(size);
    // The 64-bit product cannot wrap, and a huge count in the header is refused before the loop
    // starts.
    if (n * 4 > in.remaining()) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    // The palette gets the full size for the depth whatever n is. A 4-bit file with 3 colours
    // leaves entries 3 to 15 black, so its pixel values still index an entry.
    if (!newBlackPalette(image, size, where)) return -1;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t quad[4];
        if (!in.readAll(quad, 4)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
        // Entries beyond the palette are read and dropped.
        if (i < uint64_t(size)) IMGSetPaletteNode(image, int32_t(i), quad[2], quad[1], quad[0]);
    }
    PWS_REPORT(TE_DEBUG, 0, where, PWS_MSG_END_FUNCTION);
    return 0;
}

int16_t readBmpImage(IMGImage *image, Stream &in, int fileDepth, uint32_t where) {
    PWS_REPORT(TE_DEBUG, 0, where, PWS_MSG_START_FUNCTION);
    const int64_t w = image->width, h = image->height;
    // Two pixels share a byte at 4 bits, so 5 pixels take 3 bytes and 4 with padding; rowBytes
    // would count one byte per pixel.
    const uint64_t fileRow = fileDepth == 4 ? uint64_t(w + 1) / 2 : rowBytes(w, fileDepth);
    const uint64_t stride = padded4(fileRow);
    const uint64_t recordRow = rowBytes(w, image->depth);
    // A file too short for its declared rows is refused before the pixel buffer is allocated. The
    // last row must be padded too.
    if (stride * uint64_t(h) > in.remaining()) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    if (allocPixels(image, recordRow, uint64_t(h), where) != 0) return -1;
    std::vector<uint8_t> row(stride);
    // The file's first row is the bottom row.
    for (int64_t y = h - 1; y >= 0; --y) {
        if (!in.readAll(row.data(), stride)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
        uint8_t *dest = image->pixels + uint64_t(y) * recordRow;
        if (fileDepth == 4)
            unpackRow(row.data(), fileRow, w, 4, dest);
        else
            std::memcpy(dest, row.data(), recordRow);
    }
    PWS_REPORT(TE_DEBUG, 0, where, PWS_MSG_END_FUNCTION);
    return 0;
}

}  // namespace

namespace img {

int16_t readBmp(IMGImage *image, Stream &in, uint32_t where) {
    uint8_t fileHeader[14];
    if (!in.readAll(fileHeader, sizeof fileHeader)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return PWS_FAIL(where, PWS_MSG_NOT_BMP);
    uint8_t info[40];
    // The size field is read alone so that a 12-byte header gets its own message, even where fewer
    // than 40 bytes follow.
    if (!in.readAll(info, 4)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    const uint32_t headerSize = le32(info);
    if (headerSize == 12) return PWS_FAIL(where, PWS_MSG_OS2_BMP);
    if (headerSize != 40) return PWS_FAIL(where, PWS_MSG_NOT_BMP);
    if (!in.readAll(info + 4, 36)) return PWS_FAIL(where, PWS_MSG_IMAGE_READ_ERROR);
    const int32_t width = static_cast<int32_t>(le32(info + 4));
    // The signed conversion turns a top-down file's height negative, which checkSize then rejects.
    const int32_t height = static_cast<int32_t>(le32(info + 8));
    const int depth = le16(info + 14);
    const uint32_t compression = le32(info + 16);
    const uint32_t colorsUsed = le32(info + 32);
    // The fields are stored before the remaining checks, so a failed read can leave the record
    // partly filled.
    image->width = width;
    image->height = height;
    image->depth = static_cast<int16_t>(depth);
    switch (depth) {
        case 1: image->paletteFlag = 1, image->paletteSize = 2; break;
        case 4: image->paletteFlag = 1, image->paletteSize = 16; break;
        case 8: image->paletteFlag = 1, image->paletteSize = 256; break;
        case 24: image->paletteFlag = 0, image->paletteSize = 0; break;
        default: PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_BAD_DEPTH); return -1;
    }
    if (compression != 0) return PWS_FAIL(where, PWS_MSG_ENCODED_BMP);
    IMGSetFileType(image, "BMP");
    // Top-down files (negative height) are not read.
    if (!checkSize(width, height, depth == 4 ? 8 : depth, where)) return -1;
    // From here the record's depth and the file's differ: readBmpImage sizes its rows in memory
    // from image->depth and those in the file from the depth passed to it.
    if (depth == 4) image->depth = 8;
    if (image->paletteFlag && readBmpColormap(image, in, colorsUsed, where) != 0) return -1;
    return readBmpImage(image, in, depth, where);
}

int16_t writeBmp(IMGImage *image, Stream &out) {
    const int depth = image->depth;
    if (!storedDepth(depth)) return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_BAD_DEPTH);
    // An image with a zero side may lack pixels; it is written as header and colour table alone.
    if (image->width < 0 || image->height < 0 || (!image->pixels && image->width && image->height))
        return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_INVALID_PARAMETERS);
    // The colour table: the palette (at most what the depth can index), or for an
    // image without one the colours its pixels stand for (1 white, grey levels).
    std::vector<IMGPaletteNode> table;
    if (depth != 24) {
        const int32_t most = depth == 1 ? 2 : 256;
        if (image->paletteFlag == 1 && image->palette) {
            // Caps the table at what the depth can index: a palette of 300 entries at 8 bits is
            // written as 256.
            int32_t n = image->paletteSize < most ? image->paletteSize : most;
            table.assign(image->palette, image->palette + (n > 0 ? n : 0));
        } else {
            for (int32_t i = 0; i < most; ++i) {
                uint8_t v = static_cast<uint8_t>(depth == 1 ? i * 255 : i);
                table.push_back(IMGPaletteNode{v, v, v, 0});
            }
        }
    }
    const uint32_t n = static_cast<uint32_t>(table.size());
    // An 8-bit image with at most 16 colours is packed to 4 bits per pixel, which readBmp widens
    // again. The packing keeps the low four bits, so pixel values must be below 16.
    const int fileDepth = depth == 8 && n <= 16 ? 4 : depth;
    const int64_t w = image->width, h = image->height;
    const uint64_t recordRow = rowBytes(w, depth);
    const uint64_t fileRow = fileDepth == 4 ? uint64_t(w + 1) / 2 : recordRow;
    const uint64_t stride = padded4(fileRow);
    // Keeps the file within an int32_t length and fails without a report. The sum cannot wrap: the
    // largest 24-bit image needs about 3 * 2^62 bytes, below 2^64.
    if (54 + 4 * uint64_t(n) + stride * uint64_t(h) > uint64_t(INT32_MAX)) return -1;

    // Fields not set below stay zero, among them the compression at offset 30, which readBmp
    // requires to be zero.
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    // Pixels start after 14 + 40 header bytes and the table: 54 + 4 * 256 = 1078 with 256 colours.
    putLe32(header + 10, 54 + 4 * n);
    putLe32(header + 14, 40);
    putLe32(header + 18, static_cast<uint32_t>(w));
    putLe32(header + 22, static_cast<uint32_t>(h));
    putLe16(header + 26, 1);
    putLe16(header + 28, static_cast<uint16_t>(fileDepth));
    putLe32(header + 46, n);
    if (!out.writeAll(header, sizeof header)) return -1;
    for (const IMGPaletteNode &node : table) {
        uint8_t quad[4] = {node.blue, node.green, node.red, 0};
        if (!out.writeAll(quad, 4)) return -1;
    }
    std::vector<uint8_t> row(stride);
    for (int64_t y = h - 1; y >= 0; --y) {
        // The 4-bit packing ORs into the row, so values left from the previous row would mix in.
        // Clearing also zeroes the padding.
        std::fill(row.begin(), row.end(), 0);
        const uint8_t *src = image->pixels + uint64_t(y) * recordRow;
        if (fileDepth == 4) {
            // Even x goes to the high half of the byte: pixels 3 and 10 become 0x3A.
            for (int64_t x = 0; x < w; ++x)
                row[x / 2] |= static_cast<uint8_t>((src[x] & 0x0F) << (x % 2 ? 0 : 4));
        } else if (recordRow) {
            std::memcpy(row.data(), src, recordRow);
        }
        if (stride && !out.writeAll(row.data(), stride)) return -1;
    }
    return 0;
}

}  // namespace img
