// JPEG files made in the tests by the JPEG library itself: a picture of the given
// size, baseline or progressive (a progressive file makes the decoder keep the whole
// image's coefficients in virtual arrays) in the library's scans or two of each
// component, in colour or grey, patterned or blank, with
// the library's standard Huffman tables or tables made for the picture (the smallest
// file a picture can have).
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

struct JpegMade {
    bool progressive = false;
    bool grey = false;       // one component, else red, green and blue
    bool blank = false;      // every sample 255, else a pattern
    bool optimized = false;  // Huffman tables made for the picture
    // Progressive in two scans of each component at full precision, its DC and then all
    // of its AC coefficients, in place of the library's ten scans of refinements.
    bool twoScans = false;
};

inline std::vector<uint8_t> make_jpeg(JDIMENSION width, JDIMENSION height, const JpegMade &how) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    const int components = how.grey ? 1 : 3;
    cinfo.input_components = components;
    cinfo.in_color_space = how.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (how.progressive) jpeg_simple_progression(&cinfo);
    std::vector<jpeg_scan_info> scans;
    for (int c = 0; c < components && how.twoScans; ++c) {
        for (int band = 0; band < 2; ++band) {
            jpeg_scan_info scan = {};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = band ? 1 : 0;
            scan.Se = band ? 63 : 0;
            scans.push_back(scan);
        }
    }
    if (how.twoScans) {
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    cinfo.optimize_coding = how.optimized ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(components) * width, 255);
    while (cinfo.next_scanline < height) {
        const JDIMENSION y = cinfo.next_scanline;
        for (JDIMENSION x = 0; x < width && !how.blank; ++x) {
            const JSAMPLE pattern[3] = {JSAMPLE(x * 7 % 256), JSAMPLE(y * 11 % 256), JSAMPLE((x + y) * 5 % 256)};
            for (int c = 0; c < components; ++c) row[size_t(components) * x + size_t(c)] = pattern[c];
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

inline std::vector<uint8_t> make_jpeg(JDIMENSION width, JDIMENSION height, bool progressive) {
    JpegMade how;
    how.progressive = progressive;
    return make_jpeg(width, height, how);
}

}  // namespace pwstest

#endif
