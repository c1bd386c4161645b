/*
 * XFDLBuffer.cpp - the growable text buffer of the XFDL reader and writer: a
 * NUL-terminated cp_malloc text whose capacity doubles as it fills.  It reports
 * nothing: its callers report 108 under their own ids when it runs out of memory.
 */
#include <cstring>

#include "cp_mem.h"
#include "xfdl4parse/xfdl_buffer.h"

namespace {

// Room for length + n bytes and the closing NUL: the capacity doubles until it
// exceeds the new length, into a new block.
bool reserve(XFDLBuffer *buffer, size_t n) {
    size_t wanted = buffer->length + n;
    if (wanted < buffer->capacity) return true;
    size_t capacity = buffer->capacity;
    while (capacity <= wanted) {
        if (capacity > SIZE_MAX / 2) return false;
        capacity *= 2;
    }
    char *bigger = static_cast<char *>(cp_realloc(buffer->text, capacity, buffer->capacity));
    if (!bigger) return false;
    buffer->text = bigger;
    buffer->capacity = capacity;
    return true;
}

}  // namespace

XFDLBuffer *XFDLBufferCreate(void) {
    auto *buffer = static_cast<XFDLBuffer *>(cp_malloc(sizeof(XFDLBuffer)));
    char *text = static_cast<char *>(cp_malloc(1));
    if (!buffer || !text) {
        cp_free(buffer);
        cp_free(text);
        return nullptr;
    }
    text[0] = 0;
    buffer->text = text;
    buffer->length = 0;
    buffer->capacity = 1;
    return buffer;
}

void XFDLBufferFree(XFDLBuffer *buffer) {
    if (!buffer) return;
    cp_free(buffer->text);
    cp_free(buffer);
}

void XFDLBufferClear(XFDLBuffer *buffer) {
    buffer->length = 0;
    buffer->text[0] = 0;
}

const char *XFDLBufferText(const XFDLBuffer *buffer) { return buffer->text; }

size_t XFDLBufferLength(const XFDLBuffer *buffer) { return buffer->length; }

char *XFDLBufferDetach(XFDLBuffer *buffer) {
    char *fresh = static_cast<char *>(cp_malloc(1));
    if (!fresh) {
        return nullptr;
    }
    fresh[0] = 0;
    char *text = buffer->text;
    buffer->text = fresh;
    buffer->length = 0;
    buffer->capacity = 1;
    return text;
}

int16_t XFDLBufferAppendN(XFDLBuffer *buffer, const char *bytes, size_t n) {
    if (n == 0) return 0;
    if (!reserve(buffer, n)) return -1;
    std::memcpy(buffer->text + buffer->length, bytes, n);
    buffer->length += n;
    buffer->text[buffer->length] = 0;
    return 0;
}

int16_t XFDLBufferAppend(XFDLBuffer *buffer, const char *text) {
    return XFDLBufferAppendN(buffer, text, std::strlen(text));
}

int16_t XFDLBufferAppendTabs(XFDLBuffer *buffer, int32_t n) {
    if (n <= 0) return 0;
    if (n > 32767) n = 32767;
    if (!reserve(buffer, size_t(n))) return -1;
    std::memset(buffer->text + buffer->length, '\t', size_t(n));
    buffer->length += size_t(n);
    buffer->text[buffer->length] = 0;
    return 0;
}

char *XFDLBufferDuplicate(const XFDLBuffer *buffer) {
    char *copy = static_cast<char *>(cp_malloc(buffer->length + 1));
    if (!copy) {
        return nullptr;
    }
    std::memcpy(copy, buffer->text, buffer->length + 1);
    return copy;
}
