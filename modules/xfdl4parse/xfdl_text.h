/*
 * xfdl_text.h - the XFDL reader's byte-level helpers (XFDLText.cpp): UTF-16 detection
 * and conversion.  Private to the reader.
 */
#ifndef XFDL_TEXT_H
#define XFDL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

enum { kUtf16None = 0, kUtf16LE = 1, kUtf16BE = 2 };

/* The byte order of a document that starts with bytes, as expat finds it. */
int utf16_order(const char *bytes, size_t length);
/* UTF-16 text of order as UTF-8, without a byte order mark. */
std::string utf8_of_utf16(const char *bytes, size_t n, int order);
/* An XML declaration naming a 16-bit encoding is made to name UTF-8. */
void declare_utf8(std::string &text);

#endif
