/*
 * img_png.cpp - PNG reading and writing over libpng.
 *
 * libpng reads from and writes to our byte streams, allocates with the core
 * allocator and long-jumps back here on any error.  Everything that must survive
 * such a jump lives in a heap record whose address never changes after setjmp,
 * and no C++ object with a destructor is alive in a frame the jump crosses.
 * Readers refuse sizes beyond the library's limits before allocating; 24-bit
 * images are held blue, green, red and written to the file red first.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "cp_mem.h"
#include "imagelib/img_internal.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

using namespace img;

void IMGPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IMGPngWarning(png_structp, png_const_charp) {}

void IMGPngReadData(png_structp png, png_bytep buffer, size_t length) {
    auto *in = static_cast<Stream *>(png_get_io_ptr(png));
    if (!in->readAll(buffer, length)) png_error(png, "short read");
}

void IMGPngWriteData(png_structp png, png_bytep buffer, size_t length) {
    auto *out = static_cast<Stream *>(png_get_io_ptr(png));
    if (!out->writeAll(buffer, length)) png_error(png, "short write");
}

void IMGPngFlush(png_structp) {}

png_voidp IMGPngMalloc(png_structp png, png_alloc_size_t size) {
    // libpng turns a NULL answer into its own error; the flag the caller may pass
    // as the memory pointer lets that error be reported as the 108 it is.
    if (!png || size == 0) return nullptr;
    void *block = cp_malloc(size);
    if (!block) {
        if (auto *noMemory = static_cast<bool *>(png_get_mem_ptr(png))) *noMemory = true;
    }
    return block;
}

void IMGPngFree(png_structp png, png_voidp block) {
    if (png && block) cp_free(block);
}

// What the reader owns while libpng may jump.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t *rows = nullptr;  // one PNG row, or every row of an interlaced image
    bool noMemory = false;    // an allocation libpng asked for failed
};

void releaseRead(PngRead *r) {
    if (r->png) png_destroy_read_struct(&r->png, r->info ? &r->info : nullptr, nullptr);
    cp_free(r->rows);
    delete r;
}

struct PngWrite {
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint8_t *row = nullptr;
    png_colorp palette = nullptr;
};

void releaseWrite(PngWrite *w) {
    if (w->png) png_destroy_write_struct(&w->png, w->info ? &w->info : nullptr);
    cp_free(w->row);
    cp_free(w->palette);
    delete w;
}

// Store one row as libpng hands it over into the image row.
void storeRow(const uint8_t *src, uint64_t srcBytes, int bitDepth, int colorType, int64_t width, uint8_t *dest) {
    if (bitDepth == 2 || bitDepth == 4) {
        unpackRow(src, srcBytes, width, bitDepth, dest);
    } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        for (int64_t x = 0; x < width; ++x) dest[x] = src[2 * x];
    } else if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        const int step = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
        // Red first in the file, blue first in the record.
        for (int64_t x = 0; x < width; ++x) {
            dest[3 * x] = src[step * x + 2];
            dest[3 * x + 1] = src[step * x + 1];
            dest[3 * x + 2] = src[step * x];
        }
    } else {
        std::memcpy(dest, src, srcBytes);
    }
}

}  // namespace

namespace img {

int16_t readPng(IMGImage *image, Stream &in, uint32_t where) {
    PngRead *const r = new (std::nothrow) PngRead;
    if (!r) return PWS_FAIL(where, PWS_MSG_OUT_OF_MEMORY);
    r->png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, IMGPngError, IMGPngWarning, &r->noMemory,
                                      IMGPngMalloc, IMGPngFree);
    if (r->png) r->info = png_create_info_struct(r->png);
    if (!r->png || !r->info) {
        releaseRead(r);
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (setjmp(png_jmpbuf(r->png))) {
        // A decoding fault: the caller sees -1 without a report; a failed
        // allocation is reported.
        const bool noMemory = r->noMemory;
        releaseRead(r);
        if (noMemory) (void)PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_OUT_OF_MEMORY);
        return -1;
    }
    png_set_read_fn(r->png, &in, IMGPngReadData);
    png_set_user_limits(r->png, kMaxSide, kMaxSide);
    png_read_info(r->png, r->info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(r->png, r->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (bitDepth == 16) {
        png_set_strip_16(r->png);
        bitDepth = 8;
    }
    const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(r->png) : 1;
    png_read_update_info(r->png, r->info);

    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    IMGSetFileType(image, "PNG");
    const bool rgb = colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA;
    image->depth = static_cast<int16_t>(rgb ? 24 : bitDepth == 1 ? 1 : 8);
    if (!checkSize(width, height, image->depth, where)) {
        releaseRead(r);
        return -1;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int count = 0;
        if (!png_get_PLTE(r->png, r->info, &plte, &count)) count = 0;
        if (!newBlackPalette(image, count, where)) {
            releaseRead(r);
            return -1;
        }
        for (int i = 0; i < count; ++i) IMGSetPaletteNode(image, i, plte[i].red, plte[i].green, plte[i].blue);
    } else if (!rgb) {
        // Grey: levels spread evenly over 0..255.
        const int levels = 1 << bitDepth;
        if (!newBlackPalette(image, levels, where)) {
            releaseRead(r);
            return -1;
        }
        for (int i = 0; i < levels; ++i) {
            uint8_t v = static_cast<uint8_t>(i * 255 / (levels - 1));
            IMGSetPaletteNode(image, i, v, v, v);
        }
    } else {
        image->paletteFlag = 0;
        image->paletteSize = 0;
    }

    const uint64_t pngRow = png_get_rowbytes(r->png, r->info);
    const uint64_t imageRow = rowBytes(width, image->depth);
    const uint64_t held = passes > 1 ? uint64_t(height) : 1;
    if (pngRow > kMaxBufferBytes || pngRow * held > kMaxBufferBytes) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR);
        releaseRead(r);
        return -1;
    }
    if (allocPixels(image, imageRow, height, where) != 0) {
        releaseRead(r);
        return -1;
    }
    r->rows = static_cast<uint8_t *>(cp_malloc(static_cast<size_t>(pngRow * held)));
    if (!r->rows) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_OUT_OF_MEMORY);
        releaseRead(r);
        return -1;
    }
    if (passes > 1) {
        // Each pass adds pixels to rows the earlier passes began, so every row
        // keeps its own buffer until the last pass.
        std::memset(r->rows, 0, static_cast<size_t>(pngRow * held));
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(r->png, r->rows + y * pngRow, nullptr);
        for (png_uint_32 y = 0; y < height; ++y)
            storeRow(r->rows + y * pngRow, pngRow, bitDepth, colorType, width, image->pixels + y * imageRow);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(r->png, r->rows, nullptr);
            storeRow(r->rows, pngRow, bitDepth, colorType, width, image->pixels + y * imageRow);
        }
    }
    releaseRead(r);
    return checkPaletteIndexes(image, where) ? 0 : -1;
}

int16_t writePng(IMGImage *image, Stream &out) {
    const int depth = image->depth;
    if (!storedDepth(depth)) return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_BAD_DEPTH);
    if (image->width <= 0 || image->height <= 0 || !image->pixels)
        return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_INVALID_PARAMETERS);
    // As many palette entries as the image has, up to what the depth can index;
    // an image without a palette is grey (for 1 bit: set bits white).
    int entries = 0;
    if (depth != 24 && image->paletteFlag && image->palette && image->paletteSize > 0)
        entries = image->paletteSize < (1 << depth) ? image->paletteSize : (1 << depth);
    const int colorType = depth == 24 ? PNG_COLOR_TYPE_RGB : entries ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
    const int bitDepth = depth == 1 ? 1 : 8;
    const uint64_t row = rowBytes(image->width, depth);

    PngWrite *const w = new (std::nothrow) PngWrite;
    if (!w) return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_OUT_OF_MEMORY);
    w->png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, IMGPngError, IMGPngWarning, nullptr,
                                       IMGPngMalloc, IMGPngFree);
    if (w->png) w->info = png_create_info_struct(w->png);
    w->row = static_cast<uint8_t *>(cp_malloc(static_cast<size_t>(row)));
    if (entries) w->palette = static_cast<png_colorp>(cp_malloc(sizeof(png_color) * size_t(entries)));
    if (!w->png || !w->info || !w->row || (entries && !w->palette)) {
        releaseWrite(w);
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGWriteToMem, PWS_MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (setjmp(png_jmpbuf(w->png))) {
        releaseWrite(w);
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGWriteToMem, PWS_MSG_IMAGE_WRITE_ERROR);
        return -1;
    }
    png_set_write_fn(w->png, &out, IMGPngWriteData, IMGPngFlush);
    png_set_IHDR(w->png, w->info, uint32_t(image->width), uint32_t(image->height), bitDepth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (entries) {
        for (int i = 0; i < entries; ++i) {
            w->palette[i].red = image->palette[i].red;
            w->palette[i].green = image->palette[i].green;
            w->palette[i].blue = image->palette[i].blue;
        }
        png_set_PLTE(w->png, w->info, w->palette, entries);
    }
    png_write_info(w->png, w->info);
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t *src = image->pixels + uint64_t(y) * row;
        if (depth == 24) {
            for (int32_t x = 0; x < image->width; ++x) {
                w->row[3 * x] = src[3 * x + 2];
                w->row[3 * x + 1] = src[3 * x + 1];
                w->row[3 * x + 2] = src[3 * x];
            }
        } else {
            std::memcpy(w->row, src, static_cast<size_t>(row));
        }
        png_write_row(w->png, w->row);
    }
    png_write_end(w->png, w->info);
    releaseWrite(w);
    return 0;
}

}  // namespace img
