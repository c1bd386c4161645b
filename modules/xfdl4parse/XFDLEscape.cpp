/*
 * XFDLEscape.cpp - how text becomes XML that any parser reads back as the same
 * characters: markup characters become entity references and every character of
 * U+0080 and above a character reference of its code point, so the module writes
 * plain ASCII whatever the document's declared encoding.  Text in UTF-8 is decoded
 * as such; a byte that is not part of valid UTF-8 stands for the Latin-1 character
 * of its value, as older forms held it.  Characters that XML 1.0 cannot hold at all
 * (control characters, U+FFFE, U+FFFF) are refused rather than written.
 */
#include <cstdio>

#include "xfdl4parse/xfdl4parse.h"
#include "tu_misc.h"

uint32_t XFDLDecodeUTF8(const unsigned char *text, size_t n, size_t *used) {
    unsigned char b = text[0];
    *used = 1;
    if (b < 0x80) return b;
    size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0 || b > 0xF4 || length > n) return b;
    uint32_t c = b & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return b;
        c = (c << 6) | (text[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return b;
    *used = length;
    return c;
}

bool XFDLIsXMLChar(uint32_t c) {
    if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

int16_t XFDLAppendEscaped(XFDLBuffer *buffer, const char *text, size_t n, XFDLEscapeMode mode, uint32_t *bad) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t plain = 0;  // start of the run of bytes written as they are
    size_t i = 0;
    while (i < n) {
        size_t used = 1;
        uint32_t c = XFDLDecodeUTF8(bytes + i, n - i, &used);
        const char *entity = nullptr;
        switch (c) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = mode == kXFDLEscapeAttribute ? "&quot;" : nullptr; break;
            default: break;
        }
        bool reference = c >= 0x80 || c == '\r' || (mode == kXFDLEscapeAttribute && (c == '\t' || c == '\n'));
        if (!XFDLIsXMLChar(c)) {
            if (bad) *bad = c;
            return -2;
        }
        if (entity || reference) {
            if (XFDLBufferAppendN(buffer, text + plain, i - plain) != 0) return -1;
            char ref[16];
            if (!entity) {
                std::snprintf(ref, sizeof ref, "&#x%02X;", static_cast<unsigned>(c));
                entity = ref;
            }
            if (XFDLBufferAppend(buffer, entity) != 0) return -1;
            plain = i + used;
        }
        i += used;
    }
    return XFDLBufferAppendN(buffer, text + plain, n - plain);
}

int XFDLValidVersion(const char *text, uint32_t *number) {
    if (!text || !(*text >= '0' && *text <= '9')) return 0;
    for (const char *p = text; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '.'))
            return 0;
    uint32_t ignored = 0;
    return TUConvertVersionStringToNumber(text, number ? number : &ignored) == 0 ? 1 : -1;
}

bool XFDLValidSid(const char *sid) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!sid || !letter(*sid)) return false;
    for (const char *p = sid + 1; *p; ++p)
        if (!letter(*p) && !(*p >= '0' && *p <= '9') && *p != '_') return false;
    return true;
}
