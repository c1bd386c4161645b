/*
 * TUFormat.cpp - sizing printf output and wrapping text at a column.
 *
 * Callers size buffers from TUCountVariableArgs, so it measures the real output
 * rather than estimating it from the format: a guess can fall short (a %f of a
 * huge number, pointer-sized arguments) and a short buffer is an overflow.
 *
 * TUWordWrap breaks a text for a message box or a log line: at white space where
 * it can, hard at the width where a word is longer than a line, and at every line
 * end of the text itself.  The width counts characters, not bytes: a UTF-8 sequence
 * takes one column and is never cut in two (a byte that starts no sequence is a
 * character of its own).
 */
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tessutil/TUStringChars.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_misc.h"
#include "tu_utf8.h"

namespace {


bool line_end(char c) { return c == '\r' || c == '\n'; }

// One wrapping walk; out NULL only counts.  Returns the number of lines.
int32_t wrap(const char *text, int32_t width, const char *lineBreak, std::string *out) {
    const size_t breakLength = std::strlen(lineBreak);
    const size_t size = std::strlen(text);
    int32_t lines = 1;
    int32_t column = 0;
    size_t lineStart = 0;  // where the current line starts in text
    size_t i = 0;
    auto put_break = [&] {
        if (out) out->append(lineBreak, breakLength);
        ++lines;
    };
    // The character at i to the output, whole; answers its length.
    auto put_char = [&] {
        const size_t length = TUUTF8CharLength(text + i, size - i);
        if (out) out->append(text + i, length);
        return length;
    };
    while (i < size) {
        const char c = text[i];
        ++column;
        if (line_end(c)) {
            if (c == '\r' && text[i + 1] == '\n') ++i;
            put_break();
            column = 1;  // the line after a line end holds one character less
            lineStart = ++i;
            continue;
        }
        if (column <= width) {
            i += put_char();
            continue;
        }
        // Past the width: break at the last white space of this line (not its first
        // character), else cut the word hard at the width.  White space is ASCII, never
        // a byte inside a sequence, so the look back may go byte by byte.
        size_t resume = i;
        for (size_t j = i; j > lineStart; --j) {
            if (tu::is_space(text[j])) {
                if (out) out->resize(out->size() - (i - j));  // drop the white space and what followed it
                resume = j + 1;
                break;
            }
        }
        put_break();
        // A line end right where the line breaks is that break, not another one.
        if (text[resume] == '\r' && text[resume + 1] == '\n')
            resume += 2;
        else if (line_end(text[resume]))
            ++resume;
        lineStart = resume;
        column = 0;
        i = resume;
        if (i < size) {
            i += put_char();
            column = 1;
        }
    }
    return lines;
}

}  // namespace

int32_t TUCountVariableArgs(const char *format, va_list args) {
    if (!format) return 0;
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0 || length == INT_MAX) return 0;
    return length + 1;
}

int16_t TUWordWrap(const char *text, int32_t width, const char *lineBreak, char **out, int32_t *lines,
                   int16_t mode) try {
    if (!text || width < 1 || (mode != 0 && mode != -1) || (mode == 0 && (!out || !lineBreak)))
        return PWS_BAD_ARGS(PWS_FN_TUWordWrap);
    if (out) *out = nullptr;
    if (lines) *lines = 0;
    if (mode == -1) {
        int32_t count = wrap(text, width, lineBreak ? lineBreak : "", nullptr);
        if (lines) *lines = count;
        return 0;
    }
    std::string wrapped;
    int32_t count = wrap(text, width, lineBreak, &wrapped);
    char *made = static_cast<char *>(cp_malloc(wrapped.size() + 1));
    if (!made) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUWordWrap, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    std::memcpy(made, wrapped.c_str(), wrapped.size() + 1);
    *out = made;
    if (lines) *lines = count;
    return 0;
} catch (const std::bad_alloc &) {
    PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_TUWordWrap, TE_MSG_OUT_OF_MEMORY);
    return -1;
}
