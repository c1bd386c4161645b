/*
 * TUURL.cpp - URL encoding of the texts a form submits, and decoding of what a
 * server sends back.
 *
 * Decoding accepts hexadecimal digits in either case, since servers and browsers
 * write both.  A broken escape is dropped with the characters read for it, and so
 * is "%00": a zero byte would silently cut the decoded text short.
 */
#include <cerrno>
#include <cstring>

#include "tessutil/TUStringChars.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_url.h"

namespace {


bool kept_as_is(char c) { return tu::is_alnum(c) || (c && std::strchr("$-_.!*'(),", c)); }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char *new_text(size_t size, uint32_t location) {
    char *out = static_cast<char *>(cp_malloc(size));
    if (!out) PWS_REPORT(TE_ERROR, errno, location, TE_MSG_OUT_OF_MEMORY);
    return out;
}

}  // namespace

char *TUURLEncode(const char *text) {
    if (!text) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUURLEncode, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    size_t escaped = 0;
    for (const char *p = text; *p; ++p)
        if (!kept_as_is(*p) && *p != ' ') ++escaped;
    char *out = new_text(std::strlen(text) + 2 * escaped + 1, PWS_FN_TUURLEncode);
    if (!out) return nullptr;
    static const char kHex[] = "0123456789ABCDEF";
    char *w = out;
    for (const char *p = text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (kept_as_is(*p)) {
            *w++ = *p;
        } else if (*p == ' ') {
            *w++ = '+';
        } else {
            *w++ = '%';
            *w++ = kHex[byte >> 4];
            *w++ = kHex[byte & 0xF];
        }
    }
    *w = '\0';
    return out;
}

char *TUURLDecode(const char *text) {
    if (!text) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUURLDecode, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    char *out = new_text(std::strlen(text) + 1, PWS_FN_TUURLDecode);
    if (!out) return nullptr;
    char *w = out;
    for (const char *p = text; *p; ++p) {
        if (*p == '+') {
            *w++ = ' ';
        } else if (*p != '%') {
            *w++ = *p;
        } else {
            // The escape and what was read for it go when it is broken.
            int high = hex_value(*++p);
            if (high < 0) {
                if (!*p) break;
                continue;
            }
            int low = hex_value(*++p);
            if (low < 0) {
                if (!*p) break;
                continue;
            }
            if (high || low) *w++ = static_cast<char>(high * 16 + low);
        }
    }
    *w = '\0';
    return out;
}
