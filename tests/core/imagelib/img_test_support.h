// Shared helpers of the image library tests: a private temporary folder, the
// Pillow reference script, PPM reading and an image record seen as RGB pixels.
#ifndef IMG_TEST_SUPPORT_H
#define IMG_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_run.h"
#include "cp_mem.h"
#include "imagelib.h"
#include "pw_base.h"
#include "tess_err.h"

namespace imgtest {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string &path, const Bytes &data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

using pwstest::TempDir;

// A Python interpreter that has Pillow, or "" when none has.
inline std::string pillowPython() {
    static std::string found = [] {
        for (const char *candidate : {"/usr/bin/python3", "python3"}) {
            int status = -1;
            pwstest::run_program({candidate, "-c", "import PIL"}, &status);
            if (status == 0) return std::string(candidate);
        }
        return std::string();
    }();
    return found;
}

inline std::string script() { return std::string(PWS_TEST_SOURCE_DIR) + "/make_images.py"; }

// Run the reference script with arguments; true on success.
inline bool runScript(const std::vector<std::string> &args) {
    std::string python = pillowPython();
    if (python.empty()) return false;
    std::vector<std::string> argv{python, script()};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = -1;
    pwstest::run_program(argv, &status);
    return status == 0;
}

struct Pixels {
    int width = 0, height = 0;
    Bytes rgb;  // red, green, blue per pixel, rows top-down
};

// A binary PPM (P6, maxval 255) as Pillow writes it.
inline bool readPpm(const std::string &path, Pixels &out) {
    Bytes data = readFile(path);
    size_t pos = 0;
    auto token = [&]() {
        std::string t;
        while (pos < data.size() && std::isspace(data[pos])) ++pos;
        while (pos < data.size() && !std::isspace(data[pos])) t += char(data[pos++]);
        return t;
    };
    if (token() != "P6") return false;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    if (token() != "255") return false;
    ++pos;
    out.rgb.assign(data.begin() + long(pos), data.end());
    return out.rgb.size() == size_t(out.width) * size_t(out.height) * 3;
}

// The record's pixels as red, green, blue (24-bit records hold blue first; images
// without a palette are grey, 1-bit ones with set bits white).
inline Pixels recordPixels(const IMGImage *image) {
    Pixels p;
    p.width = image->width;
    p.height = image->height;
    const size_t w = size_t(image->width);
    for (int y = 0; y < image->height; ++y) {
        for (size_t x = 0; x < w; ++x) {
            uint8_t r, g, b;
            if (image->depth == 24) {
                const uint8_t *px = image->pixels + (y * w + x) * 3;
                r = px[2], g = px[1], b = px[0];
            } else {
                int v = image->depth == 8 ? image->pixels[y * w + x]
                                          : (image->pixels[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
                if (image->paletteFlag) {
                    const IMGPaletteNode &n = image->palette[v];
                    r = n.red, g = n.green, b = n.blue;
                } else {
                    r = g = b = uint8_t(image->depth == 1 ? v * 255 : v);
                }
            }
            p.rgb.insert(p.rgb.end(), {r, g, b});
        }
    }
    return p;
}

// The message of the pending error, 0 when none is pending.
inline uint32_t pendingMessage() {
    if (TEIsError() != 0) return 0;
    uint32_t message = 0;
    int32_t type = TE_ERROR;
    TERetrieveError(theGlobalSystem, nullptr, &type, nullptr, nullptr, &message, nullptr);
    return message;
}

// An image record freed with the object.
struct Image {
    IMGImage *p = IMGNewImage();
    ~Image() { IMGFreeImage(&p); }
    IMGImage *operator->() { return p; }
};

// A buffer from IMGWriteToMem, freed with the object.
struct Encoded {
    uint8_t *data = nullptr;
    int32_t length = 0;
    ~Encoded() { cp_free(data); }
    Bytes bytes() const { return Bytes(data, data + length); }
};

}  // namespace imgtest

#endif
