/*
 * xfdl_packed.h - the plain elements of an array option collected while it is read,
 * for the form library to keep packed (FNSetPackedElementLines) instead of a node each.
 *
 * The reader collects an array's elements here while each is an <ae> without
 * attributes holding only text, the elements start a line each or all on one line,
 * and nothing else comes between them but layout and processing instructions.  When
 * the array ends the form library keeps them if it takes the option's elements so;
 * otherwise, or as soon as anything else comes, the reader makes the collected
 * elements as the nodes it would have made at once (XFDLRead.cpp), and reads the rest
 * of the array as ever.
 */
#ifndef XFDL4PARSE_PACKED_H
#define XFDL4PARSE_PACKED_H

#include <cstddef>
#include <cstdint>

#include "xfdl4parse/xfdl_buffer.h"

struct CPArena;
typedef struct PWSObject PWSObject;

/* Arrays of more elements, or an element of a longer text, are read as nodes: the
 * arrays kept packed are the short ones nearly every item has. */
constexpr int32_t kXFDLPackedMost = 16;
constexpr size_t kXFDLPackedLongest = 256;

struct XFDLPackedArray {
    bool open;          // collecting the elements of the option on top of the reader's stack
    bool inElement;     // an element's text is being collected (the last in texts)
    int32_t count;      // the elements collected whole
    int32_t line;       // the first element's start line
    int32_t step;       // each element's line after the one before: 0 or 1 (-1: one element yet)
    int32_t elementLine;  // the start line of the element being collected
    XFDLBuffer *texts;  // the elements' texts end to end, each whole one ended by its NUL
    size_t ends[kXFDLPackedMost];  // where each whole element's text ends in texts, its NUL included
};

enum class XFDLPackedAnswer { kTaken, kDoesNotFit, kNoMemory };

/* Start collecting the elements of an array option just opened (texts kept for the
 * next array): kNoMemory when there is no buffer for them. */
XFDLPackedAnswer XFDLPackedOpen(XFDLPackedArray *array);
/* An element starts on line: kDoesNotFit when the array has as many as it may hold or
 * the line breaks the pattern of the elements before. */
XFDLPackedAnswer XFDLPackedStart(XFDLPackedArray *array, int32_t line);
/* Text of the element being collected: kDoesNotFit when it grows too long. */
XFDLPackedAnswer XFDLPackedText(XFDLPackedArray *array, const char *text, size_t n);
/* The element being collected ends: kNoMemory when there is no room to end its text. */
XFDLPackedAnswer XFDLPackedEnd(XFDLPackedArray *array);
/* Element i's text (n bytes, not ended by a NUL) and start line; the element being
 * collected is the one at count. */
const char *XFDLPackedElement(const XFDLPackedArray *array, int32_t i, size_t *n);
int32_t XFDLPackedLine(const XFDLPackedArray *array, int32_t i);
/* Hand the whole elements to the form library for option (cut from arena, as option
 * was): 0 kept, 1 not (the reader makes them), -1 out of memory (reported). */
int16_t XFDLPackedKeep(const XFDLPackedArray *array, CPArena *arena, PWSObject *option);
/* Stop collecting: what was collected is forgotten. */
void XFDLPackedClose(XFDLPackedArray *array);
/* Give up the texts' buffer. */
void XFDLPackedFree(XFDLPackedArray *array);

/* Whether reads collect arrays so (XFDLSetPackArrays, xfdl4parse.h). */
bool XFDLPackArrays(void);

#endif
