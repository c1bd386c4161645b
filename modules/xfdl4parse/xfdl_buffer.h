/*
 * xfdl_buffer.h - the growable text buffer that the XFDL reader collects character
 * data in and the writer assembles its lines in.
 *
 * The text is cp_malloc memory, always NUL-terminated; the capacity doubles until
 * it exceeds the new length, so appending n bytes one piece at a time costs O(n).
 */
#ifndef XFDL4PARSE_BUFFER_H
#define XFDL4PARSE_BUFFER_H

#include <cstddef>
#include <cstdint>

struct XFDLBuffer {
    char *text;
    size_t length;
    size_t capacity;
};

/* A new empty buffer (capacity 1); NULL (out of memory). */
XFDLBuffer *XFDLBufferCreate(void);
/* Free the buffer and its text; NULL ignored. */
void XFDLBufferFree(XFDLBuffer *buffer);
/* Empty the text, keeping the memory. */
void XFDLBufferClear(XFDLBuffer *buffer);
/* The text (never NULL for a buffer) and its length. */
const char *XFDLBufferText(const XFDLBuffer *buffer);
size_t XFDLBufferLength(const XFDLBuffer *buffer);
/* Hand the text to the caller (cp_free) and leave the buffer empty; NULL (out of memory). */
char *XFDLBufferDetach(XFDLBuffer *buffer);
/* Append a NUL-terminated text / n bytes / n tabs (n from 1 to 32767; less appends
 * nothing); 0, or -1 (out of memory) with the buffer unchanged. */
int16_t XFDLBufferAppend(XFDLBuffer *buffer, const char *text);
int16_t XFDLBufferAppendN(XFDLBuffer *buffer, const char *bytes, size_t n);
int16_t XFDLBufferAppendTabs(XFDLBuffer *buffer, int32_t n);
/* A new cp_malloc copy of the text; NULL (out of memory). */
char *XFDLBufferDuplicate(const XFDLBuffer *buffer);

#endif
