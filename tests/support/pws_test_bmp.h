// Uncompressed 24-bit BMP files made in the tests, byte by byte, so every pixel has
// exactly the colour asked for (colours 0xRRGGBB, rows top first in the callback).
#ifndef PWS_TEST_BMP_H
#define PWS_TEST_BMP_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "tu_b64.h"

namespace pwstest {

inline std::vector<uint8_t> make_bmp24(int width, int height, const std::function<uint32_t(int x, int y)> &rgb) {
    const uint32_t stride = (3u * uint32_t(width) + 3u) & ~3u;
    const uint32_t pixels = stride * uint32_t(height);
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(54 + pixels);
    put32(0);
    put32(54);
    put32(40);  // the information header
    put32(uint32_t(width));
    put32(uint32_t(height));  // positive: rows bottom-up
    put16(1);
    put16(24);
    put32(0);
    put32(pixels);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x) {
            const uint32_t c = rgb(x, y);
            out.push_back(uint8_t(c));        // blue
            out.push_back(uint8_t(c >> 8));   // green
            out.push_back(uint8_t(c >> 16));  // red
        }
        while (out.size() - start < stride) out.push_back(0);
    }
    return out;
}

// The bytes as base64 on one line, as a form's mimedata holds them ("" when the
// encoder fails).
inline std::string base64_text(const std::vector<uint8_t> &bytes) {
    char *text = nullptr;
    int32_t length = 0;
    if (B64EncodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &text, &length) != 0) return "";
    std::string out;
    for (int32_t i = 0; i < length; ++i)
        if (text[i] != '\n' && text[i] != '\r') out += text[i];
    cp_free(text);
    return out;
}

}  // namespace pwstest

#endif
