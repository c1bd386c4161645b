/*
 * xfdl_text.h - the XFDL reader's byte-level helpers (XFDLText.cpp): line breaks as
 * expat counts them, UTF-16 detection and conversion.  Private to the reader.
 */
#ifndef XFDL_TEXT_H
#define XFDL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

enum { kUtf16None = 0, kUtf16LE = 1, kUtf16BE = 2 };

/* Line breaks in text[from, to) of a text of total bytes, as expat counts them: LF,
 * CR LF and a lone CR are one each (a CR's LF may stand at to or past it).  Needs
 * from <= to <= total.  The wide way where the processor has it. */
int32_t count_breaks(const char *text, size_t total, size_t from, size_t to);
/* The same a byte at a time. */
int32_t count_breaks_general(const char *text, size_t total, size_t from, size_t to);
#if defined(__SSE2__)
/* The same sixteen bytes at a time (XFDLLineBreaks.cpp). */
int32_t count_breaks_wide(const char *text, size_t total, size_t from, size_t to);
#endif
/* The byte order of a document that starts with bytes, as expat finds it. */
int utf16_order(const char *bytes, size_t length);
/* UTF-16 text of order as UTF-8, without a byte order mark. */
std::string utf8_of_utf16(const char *bytes, size_t n, int order);
/* An XML declaration naming a 16-bit encoding is made to name UTF-8. */
void declare_utf8(std::string &text);
/* Whether the reader may count lines in bytes as expat does (not UTF-16). */
bool lines_by_byte(const char *bytes, size_t length);

#endif
