// JPEG files made in the tests by the JPEG library itself: a colour picture of the
// given size, baseline or progressive (a progressive file makes the decoder keep the
// whole image's coefficients in virtual arrays).
#ifndef PWS_TEST_JPEG_H
#define PWS_TEST_JPEG_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace pwstest {

inline std::vector<uint8_t> make_jpeg(JDIMENSION width, JDIMENSION height, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(3 * size_t(width));
    while (cinfo.next_scanline < height) {
        const JDIMENSION y = cinfo.next_scanline;
        for (JDIMENSION x = 0; x < width; ++x) {
            row[3 * x] = JSAMPLE(x * 7 % 256);
            row[3 * x + 1] = JSAMPLE(y * 11 % 256);
            row[3 * x + 2] = JSAMPLE((x + y) * 5 % 256);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

}  // namespace pwstest

#endif
