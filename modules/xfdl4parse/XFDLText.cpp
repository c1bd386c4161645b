/*
 * XFDLText.cpp - what the XFDL reader does with a document's bytes apart from its
 * markup: telling whether it is UTF-16, and turning UTF-16 text kept around the root
 * element into UTF-8.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "xfdl4parse/xfdl_text.h"

// The byte order of a document that starts with bytes, as expat finds it: a byte
// order mark, or a zero byte in one of the first two.
int utf16_order(const char *bytes, size_t length) {
    if (length < 2) return kUtf16None;
    const unsigned char a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
    if ((a == 0xFF && b == 0xFE) || (a != 0 && b == 0)) return kUtf16LE;
    if ((a == 0xFE && b == 0xFF) || (a == 0 && b != 0)) return kUtf16BE;
    return kUtf16None;
}

void put_utf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 text of order as UTF-8, without a byte order mark; a broken surrogate
// becomes U+FFFD, an odd last byte is dropped.
std::string utf8_of_utf16(const char *bytes, size_t n, int order) {
    std::string out;
    auto unit = [&](size_t i) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return order == kUtf16LE ? uint32_t(a | (b << 8)) : uint32_t((a << 8) | b);
    };
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < n && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c == 0xFEFF && out.empty() && i == 0) continue;
        put_utf8(out, c);
    }
    return out;
}

// An XML declaration naming a 16-bit encoding names UTF-8 instead: the writer writes
// the text it is kept with in UTF-8 (ASCII and character references).
void declare_utf8(std::string &text) {
    if (text.compare(0, 5, "<?xml") != 0) return;
    const size_t end = text.find("?>");
    const size_t at = text.find("encoding", 5);
    if (end == std::string::npos || at == std::string::npos || at > end) return;
    size_t quote = text.find_first_of("\"'", at);
    if (quote == std::string::npos || quote > end) return;
    const size_t close = text.find(text[quote], quote + 1);
    if (close == std::string::npos || close > end) return;
    std::string name = text.substr(quote + 1, close - quote - 1);
    for (char &c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name.compare(0, 6, "UTF-16") == 0 || name.compare(0, 5, "UCS-2") == 0 || name == "ISO-10646-UCS-2")
        text.replace(quote + 1, close - quote - 1, "UTF-8");
}
