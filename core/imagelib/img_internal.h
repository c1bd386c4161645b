/*
 * img_internal.h - what the image library's sources share: the message and
 * function numbers, the size limits every reader checks before it allocates,
 * and the format coders behind the format recognition and IMGWriteToMem.
 */
#ifndef IMG_INTERNAL_H
#define IMG_INTERNAL_H

#include <cstdint>

#include "imagelib.h"
#include "imagelib/img_stream.h"

namespace img {

// Sizes taken from a file are refused beyond these before anything is allocated:
// no side longer than 65535 pixels and no pixel buffer (ours or a decoder's
// whole-image buffer) above 256 MiB.
constexpr int64_t kMaxSide = 65535;
constexpr uint64_t kMaxBufferBytes = uint64_t(256) << 20;

/* The depths an image record holds and every writer takes. */
inline bool storedDepth(int depth) { return depth == 1 || depth == 8 || depth == 24; }

/* The two byte orders of the formats' header fields, read and written in place. */
inline uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void putLe16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t *p, uint32_t v) {
    putLe16(p, uint16_t(v));
    putLe16(p + 2, uint16_t(v >> 16));
}
inline void putBe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

/* Bytes of one unpadded record row for a width and depth (64-bit, no overflow). */
uint64_t rowBytes(int64_t width, int depth);

/* Check width x height at depth against the limits; reports PWS_MSG_IMAGE_READ_ERROR with a
 * reason at location where and answers false when they are out of bounds. */
bool checkSize(int64_t width, int64_t height, int depth, uint32_t where);

/* Give the image a pixel buffer of rows x bytesPerRow (limits checked); 0 or -1
 * after a report. */
int16_t allocPixels(IMGImage *image, uint64_t bytesPerRow, uint64_t rows, uint32_t where);

/* A new palette of count nodes set to black with zero counts, handed to the image
 * with paletteFlag 1 and paletteSize count; false after reporting 108. */
bool newBlackPalette(IMGImage *image, int32_t count, uint32_t where);

/* True when every pixel of a 1- or 8-bit image with a palette indexes an entry;
 * otherwise reports PWS_MSG_IMAGE_READ_ERROR at where. */
bool checkPaletteIndexes(const IMGImage *image, uint32_t where);

/* Spread 2- or 4-bit pixels to one byte each (high bits first); other depths copy. */
void unpackRow(const uint8_t *source, uint64_t sourceBytes, int64_t pixels, int bits, uint8_t *dest);

/* Readers: the stream is at offset 0; 0 or -1. */
int16_t readBmp(IMGImage *image, Stream &in, uint32_t where);
int16_t readSrf(IMGImage *image, Stream &in, uint32_t where);
int16_t readPng(IMGImage *image, Stream &in, uint32_t where);
int16_t readJpeg(IMGImage *image, Stream &in, uint32_t where);

/* Writers: append the encoded image to out; 0 or -1 (after a report, except a
 * failed allocation of the BMP or Sun raster output). */
int16_t writeBmp(IMGImage *image, Stream &out);
int16_t writeSrf(IMGImage *image, Stream &out);
int16_t writePng(IMGImage *image, Stream &out);
int16_t writeJpeg(IMGImage *image, Stream &out);

/* The JPEG library's memory limit from JPEGMEM ("%ld%c", thousands of bytes,
 * millions with m or M); 0 when unset or unreadable. */
long jpegMemoryLimit();

}  // namespace img

#endif
