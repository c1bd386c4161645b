/*
 * img_jpeg.cpp - JPEG (JFIF) reading and writing over the IJG library interface.
 *
 * Decoding gives an 8-bit image over a palette of at most 256 colours made by the
 * library's two-pass quantiser; encoding writes baseline JFIF at quality 75.  Each
 * call keeps its whole state (library record, error and stream managers, row
 * cursor) in one heap record of its own, so any number of codings may run at once.
 * The library's working memory comes from the core's allocator (img_jpeg_memory.cpp).
 * Library errors are reported under their numbers in the core's message table and
 * long-jump back to the call; no C++ object with a destructor lives in a frame the
 * jump crosses.  The decoder's work is kept in proportion to the file: a file too
 * small for the picture it declares, one of too many scans and one whose scans repeat
 * their refinements are refused, since the library would spend seconds filling in or
 * going over a picture the file does not hold.
 */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "cp_mem.h"
#include "imagelib/img_internal.h"
#include "imagelib/img_jpeg_memory.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

using namespace img;

constexpr size_t kBlock = 4096;

// What a file must hold for the picture it declares.  A Huffman-coded picture spends at
// least a bit on every 8x8 block, so even a blank one holds a byte for each 512 pixels
// at most; past a megapixel, a file that declares more than eight times that is refused
// before anything is allocated.  The library would otherwise fill what such a file lacks
// (its data cut short, scans missing) and take seconds and hundreds of megabytes over a
// file of a few hundred bytes.
constexpr uint64_t kFreePixels = uint64_t(1) << 20;
constexpr uint64_t kMostPixelsPerByte = 4096;
// Scans a file may hold.  Each scan is a pass over every block of its components, and
// one of a few bytes can be repeated: a file of 91 KB that repeats a scan a thousand
// times took 3.6 seconds over 25 million pixels.  Encoders write a few dozen at most.
constexpr int kMostScans = 256;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool noMemory;  // the jump is for a failed allocation of ours, already reported as 108
};

struct SourceManager {
    jpeg_source_mgr pub;
    Stream *in;
    JOCTET buffer[kBlock];
};

struct DestinationManager {
    jpeg_destination_mgr pub;
    Stream *out;
    JOCTET buffer[kBlock];
};

// The core's number for a library message.
uint32_t messageNumber(int code) {
    switch (code) {
        case JERR_INPUT_EOF: return PWS_MSG_JPEG_EOF;
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW: return PWS_MSG_JPEG_TOO_WIDE;
        case JERR_FILE_WRITE: return PWS_MSG_IMAGE_WRITE_ERROR;
        case JERR_OUT_OF_MEMORY:
        case JERR_NO_BACKING_STORE: return PWS_MSG_OUT_OF_MEMORY;
        default: return PWS_MSG_JPEG_CORRUPT;
    }
}

void jpegErrorExit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    PWS_REPORTF(TE_ERROR, 0, PWS_MSG_JPEG_LIBRARY, messageNumber(cinfo->err->msg_code), "%s", text);
    longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Warnings and traces are not shown, but one warning ends the read as an error: a scan
// that repeats refinements already made (or makes them out of order) is never written
// by an encoder, and repeating one costs a pass over the picture each time.
void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_BOGUS_PROGRESSION) (*cinfo->err->error_exit)(cinfo);
}
void jpegOutputMessage(j_common_ptr) {}

void installErrors(ErrorManager &err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    err.pub.output_message = jpegOutputMessage;
}

void setMemoryLimit(j_common_ptr cinfo) {
    long limit = jpegMemoryLimit();
    if (limit > 0) cinfo->mem->max_memory_to_use = limit;
}

void sourceInit(j_decompress_ptr) {}

boolean sourceFill(j_decompress_ptr cinfo) {
    auto *src = reinterpret_cast<SourceManager *>(cinfo->src);
    size_t n = src->in->read(src->buffer, kBlock);
    if (n == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    return TRUE;
}

void sourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    auto *src = reinterpret_cast<SourceManager *>(cinfo->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        sourceFill(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void sourceTerm(j_decompress_ptr) {}

void destinationInit(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<DestinationManager *>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBlock;
}

boolean destinationEmpty(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<DestinationManager *>(cinfo->dest);
    if (!dest->out->writeAll(dest->buffer, kBlock)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kBlock;
    return TRUE;
}

void destinationTerm(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<DestinationManager *>(cinfo->dest);
    size_t n = kBlock - dest->pub.free_in_buffer;
    if (n && !dest->out->writeAll(dest->buffer, n)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// The library's progress hook, called between the rows and scans it reads: it stops a
// file that holds more than kMostScans scans.
struct ScanLimit {
    jpeg_progress_mgr pub;
    uint32_t where;
};

void limitScans(j_common_ptr cinfo) {
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan <= kMostScans) return;
    PWS_REPORTF(TE_ERROR, 0, reinterpret_cast<ScanLimit *>(cinfo->progress)->where, PWS_MSG_IMAGE_READ_ERROR,
                "a JPEG file of more than %d scans", kMostScans);
    longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

struct JpegRead {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    SourceManager src;
    ScanLimit scans;
    JpegMemory memory;
};

struct JpegWrite {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    DestinationManager dest;
    JpegMemory memory;
    JSAMPLE *row;
};

// Whether the library gave up for want of memory (already reported as 108).
bool outOfMemory(const ErrorManager &err) { return err.noMemory || err.pub.msg_code == JERR_OUT_OF_MEMORY; }

// The palette from the quantiser's colour map (grey maps give grey entries).
bool putColorMap(IMGImage *image, j_decompress_ptr cinfo, uint32_t where) {
    const int count = cinfo->actual_number_of_colors;
    if (!newBlackPalette(image, count, where)) return false;
    if (!cinfo->colormap) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_NO_COLOR_MAP);
        for (int i = 0; i < count; ++i) IMGSetPaletteNode(image, i, uint8_t(i), uint8_t(i), uint8_t(i));
        return true;
    }
    for (int i = 0; i < count; ++i) {
        if (cinfo->out_color_components >= 3)
            IMGSetPaletteNode(image, i, cinfo->colormap[0][i], cinfo->colormap[1][i], cinfo->colormap[2][i]);
        else
            IMGSetPaletteNode(image, i, cinfo->colormap[0][i], cinfo->colormap[0][i], cinfo->colormap[0][i]);
    }
    return true;
}

// One image row as red, green, blue samples.
void fillInputRow(const IMGImage *image, int32_t y, JSAMPLE *row) {
    const int32_t w = image->width;
    const uint8_t *src = image->pixels + uint64_t(y) * rowBytes(w, image->depth);
    auto put = [row](int32_t x, uint8_t r, uint8_t g, uint8_t b) {
        row[3 * x] = r;
        row[3 * x + 1] = g;
        row[3 * x + 2] = b;
    };
    auto entry = [image](int index, uint8_t &r, uint8_t &g, uint8_t &b) {
        if (index < image->paletteSize) {
            r = image->palette[index].red;
            g = image->palette[index].green;
            b = image->palette[index].blue;
        } else {
            r = g = b = 0;
        }
    };
    const bool palette = image->paletteFlag && image->palette;
    for (int32_t x = 0; x < w; ++x) {
        uint8_t r, g, b;
        if (image->depth == 24) {
            r = src[3 * x + 2], g = src[3 * x + 1], b = src[3 * x];
        } else if (image->depth == 8) {
            if (palette)
                entry(src[x], r, g, b);
            else
                r = g = b = src[x];
        } else {
            int bit = (src[x / 8] >> (7 - x % 8)) & 1;
            if (palette)
                entry(bit, r, g, b);
            else
                r = g = b = bit ? 255 : 0;
        }
        put(x, r, g, b);
    }
}

}  // namespace

namespace img {

long jpegMemoryLimit() {
    const char *env = std::getenv("JPEGMEM");
    if (!env) return 0;
    long value = 0;
    char unit = 'x';
    if (std::sscanf(env, "%ld%c", &value, &unit) < 1 || value <= 0) return 0;
    if (unit == 'm' || unit == 'M') value *= 1000L;
    return value * 1000L;
}

int16_t readJpeg(IMGImage *image, Stream &in, uint32_t where) {
    JpegRead *const j = new (std::nothrow) JpegRead;
    if (!j) return PWS_FAIL(where, PWS_MSG_OUT_OF_MEMORY);
    std::memset(j, 0, sizeof *j);
    j->cinfo.err = &j->err.pub;
    installErrors(j->err);
    if (setjmp(j->err.jump)) {
        // A read error closes the library's own message (its memory limit among
        // them), but a failed allocation of ours stays the last word: the caller
        // must see the 108.
        const bool noMemory = outOfMemory(j->err);
        jpeg_destroy_decompress(&j->cinfo);
        delete j;
        if (!noMemory) (void)PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR);
        return -1;
    }
    jpeg_create_decompress(&j->cinfo);
    useCoreMemory(reinterpret_cast<j_common_ptr>(&j->cinfo), j->memory);
    setMemoryLimit(reinterpret_cast<j_common_ptr>(&j->cinfo));
    j->src.in = &in;
    j->src.pub.init_source = sourceInit;
    j->src.pub.fill_input_buffer = sourceFill;
    j->src.pub.skip_input_data = sourceSkip;
    j->src.pub.resync_to_restart = jpeg_resync_to_restart;
    j->src.pub.term_source = sourceTerm;
    j->cinfo.src = &j->src.pub;
    j->scans.pub.progress_monitor = limitScans;
    j->scans.where = where;
    j->cinfo.progress = &j->scans.pub;

    jpeg_read_header(&j->cinfo, TRUE);
    // The quantiser holds the whole picture in colour: refuse what is too large first.
    if (!checkSize(j->cinfo.image_width, j->cinfo.image_height, 24, where)) longjmp(j->err.jump, 1);
    const uint64_t pixels = uint64_t(j->cinfo.image_width) * j->cinfo.image_height;
    if (pixels > kFreePixels && pixels / kMostPixelsPerByte >= in.size()) {
        PWS_REPORTF(TE_ERROR, 0, where, PWS_MSG_IMAGE_READ_ERROR,
                    "image of %u x %u pixels in a file of %llu bytes: the file cannot hold it", j->cinfo.image_width,
                    j->cinfo.image_height, static_cast<unsigned long long>(in.size()));
        longjmp(j->err.jump, 1);
    }
    if (j->cinfo.num_components != 1) j->cinfo.out_color_space = JCS_RGB;
    j->cinfo.quantize_colors = TRUE;
    j->cinfo.desired_number_of_colors = 256;
    j->cinfo.two_pass_quantize = TRUE;
    jpeg_start_decompress(&j->cinfo);

    const JDIMENSION w = j->cinfo.output_width, h = j->cinfo.output_height;
    image->width = static_cast<int32_t>(w);
    image->height = static_cast<int32_t>(h);
    // The size was checked above, so either failing here is a failed allocation.
    if (allocPixels(image, w, h, where) != 0 || !putColorMap(image, &j->cinfo, where)) {
        j->err.noMemory = true;
        longjmp(j->err.jump, 1);
    }
    while (j->cinfo.output_scanline < h) {
        JSAMPROW row = image->pixels + uint64_t(j->cinfo.output_scanline) * w;
        jpeg_read_scanlines(&j->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&j->cinfo);
    jpeg_destroy_decompress(&j->cinfo);
    delete j;
    image->depth = 8;
    image->paletteFlag = 1;
    IMGSetFileType(image, "JPEG");
    return 0;
}

int16_t writeJpeg(IMGImage *image, Stream &out) {
    const int depth = image->depth;
    if (!storedDepth(depth)) return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_BAD_DEPTH);
    if (image->width <= 0 || image->height <= 0 || !image->pixels)
        return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_INVALID_PARAMETERS);
    JpegWrite *const j = new (std::nothrow) JpegWrite;
    if (!j) return PWS_FAIL(PWS_FN_IMGWriteToMem, PWS_MSG_OUT_OF_MEMORY);
    std::memset(j, 0, sizeof *j);
    j->row = static_cast<JSAMPLE *>(cp_malloc(3 * size_t(image->width)));
    if (!j->row) {
        delete j;
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGWriteToMem, PWS_MSG_OUT_OF_MEMORY);
        return -1;
    }
    j->cinfo.err = &j->err.pub;
    installErrors(j->err);
    if (setjmp(j->err.jump)) {
        const bool noMemory = outOfMemory(j->err);
        jpeg_destroy_compress(&j->cinfo);
        cp_free(j->row);
        delete j;
        if (!noMemory) (void)PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGWriteToMem, PWS_MSG_IMAGE_WRITE_ERROR);
        return -1;
    }
    jpeg_create_compress(&j->cinfo);
    useCoreMemory(reinterpret_cast<j_common_ptr>(&j->cinfo), j->memory);
    setMemoryLimit(reinterpret_cast<j_common_ptr>(&j->cinfo));
    j->dest.out = &out;
    j->dest.pub.init_destination = destinationInit;
    j->dest.pub.empty_output_buffer = destinationEmpty;
    j->dest.pub.term_destination = destinationTerm;
    j->cinfo.dest = &j->dest.pub;
    j->cinfo.image_width = static_cast<JDIMENSION>(image->width);
    j->cinfo.image_height = static_cast<JDIMENSION>(image->height);
    j->cinfo.input_components = 3;
    j->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&j->cinfo);
    jpeg_set_quality(&j->cinfo, 75, TRUE);
    jpeg_start_compress(&j->cinfo, TRUE);
    while (j->cinfo.next_scanline < j->cinfo.image_height) {
        fillInputRow(image, static_cast<int32_t>(j->cinfo.next_scanline), j->row);
        JSAMPROW row = j->row;
        jpeg_write_scanlines(&j->cinfo, &row, 1);
    }
    jpeg_finish_compress(&j->cinfo);
    jpeg_destroy_compress(&j->cinfo);
    cp_free(j->row);
    delete j;
    return 0;
}

}  // namespace img
