/*
 * XFDLPacked.cpp - an array's plain elements collected while it is read, then kept
 * packed by the form library (see xfdl_packed.h).
 */
#include "xfdl4parse/xfdl_packed.h"

#include <cassert>

#include "ufl_node.h"
#include "xfdl4parse/xfdl4parse.h"

namespace {

// Off only in the tests that compare both ways.
bool g_packArrays = true;

// Where element i's text starts in texts (past the NUL that ends the one before).
size_t begin_of(const XFDLPackedArray *array, int32_t i) { return i == 0 ? 0 : array->ends[i - 1]; }

// The lines between one element's start and the next's (one element yet: none).
int32_t step_of(const XFDLPackedArray *array) { return array->step < 0 ? 0 : array->step; }

}  // namespace

void XFDLSetPackArrays(bool allowed) { g_packArrays = allowed; }
bool XFDLPackArrays(void) { return g_packArrays; }

XFDLPackedAnswer XFDLPackedOpen(XFDLPackedArray *array) {
    assert(!array->open && "one array is collected at a time");
    if (!array->texts && !(array->texts = XFDLBufferCreate())) return XFDLPackedAnswer::kNoMemory;
    XFDLBufferClear(array->texts);
    array->open = true;
    array->inElement = false;
    array->count = 0;
    array->step = -1;
    return XFDLPackedAnswer::kTaken;
}

XFDLPackedAnswer XFDLPackedStart(XFDLPackedArray *array, int32_t line) {
    assert(array->open && !array->inElement);
    if (array->count == kXFDLPackedMost) return XFDLPackedAnswer::kDoesNotFit;
    if (array->count == 0) {
        array->line = line;
    } else if (array->step < 0) {  // the second element sets the pattern
        const int64_t after = int64_t{line} - array->line;
        if (after != 0 && after != 1) return XFDLPackedAnswer::kDoesNotFit;
        array->step = static_cast<int32_t>(after);
    } else if (int64_t{line} != int64_t{array->line} + int64_t{array->count} * array->step) {
        return XFDLPackedAnswer::kDoesNotFit;
    }
    array->elementLine = line;
    array->inElement = true;
    return XFDLPackedAnswer::kTaken;
}

XFDLPackedAnswer XFDLPackedText(XFDLPackedArray *array, const char *text, size_t n) {
    assert(array->open && array->inElement);
    const size_t length = XFDLBufferLength(array->texts) - begin_of(array, array->count);
    if (n > kXFDLPackedLongest - length) return XFDLPackedAnswer::kDoesNotFit;
    return XFDLBufferAppendN(array->texts, text, n) == 0 ? XFDLPackedAnswer::kTaken : XFDLPackedAnswer::kNoMemory;
}

XFDLPackedAnswer XFDLPackedEnd(XFDLPackedArray *array) {
    assert(array->open && array->inElement && array->count < kXFDLPackedMost);
    // Each text ends with its NUL, as the form library keeps them: the texts go over in
    // one copy.  The buffer's text is ended by a NUL already, which is kept when there is
    // room for the next one after it.
    XFDLBuffer *texts = array->texts;
    if (texts->length + 1 < texts->capacity) {
        texts->text[++texts->length] = 0;
    } else if (XFDLBufferAppendN(texts, "", 1) != 0) {
        return XFDLPackedAnswer::kNoMemory;
    }
    array->ends[array->count++] = XFDLBufferLength(array->texts);
    array->inElement = false;
    return XFDLPackedAnswer::kTaken;
}

const char *XFDLPackedElement(const XFDLPackedArray *array, int32_t i, size_t *n) {
    assert(i >= 0 && (i < array->count || (i == array->count && array->inElement)));
    const size_t from = begin_of(array, i);
    *n = (i < array->count ? array->ends[i] - 1 : XFDLBufferLength(array->texts)) - from;
    return XFDLBufferText(array->texts) + from;
}

int32_t XFDLPackedLine(const XFDLPackedArray *array, int32_t i) {
    return i == array->count ? array->elementLine : array->line + i * step_of(array);
}

int16_t XFDLPackedKeep(const XFDLPackedArray *array, CPArena *arena, PWSObject *option) {
    assert(array->open && !array->inElement && array->count > 0);
    // XML text holds no NUL: each text's own NUL ends it.
    return FNSetPackedTexts(arena, option, XFDLBufferText(array->texts), array->ends[array->count - 1], array->count,
                            array->line, step_of(array));
}

void XFDLPackedClose(XFDLPackedArray *array) {
    array->open = false;
    array->inElement = false;
    array->count = 0;
}

void XFDLPackedFree(XFDLPackedArray *array) {
    XFDLBufferFree(array->texts);
    array->texts = nullptr;
}
