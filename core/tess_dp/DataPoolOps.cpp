/*
 * DataPoolOps.cpp - the pool operations written over the public stubs: line reads,
 * copies, large reads and writes, and formatted writes.
 *
 * Because they only call DPRead, DPWrite, DPGetc and the like, they work on every
 * pool class, and the filter classes inherit them by leaving their slots empty.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cp_mem.h"
#include "tess_dp/dp_internal.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tu_misc.h"

namespace {


// Moves data between callers and pools in bounded steps, so one transfer never asks a pool for
// more than kChunk bytes at a time. Copies, large reads and large writes pass each step as a
// single item of that many bytes, which makes a result of 1 mean complete and anything else a
// failure. A file copy measures the rest of its source and then uses the byte copy, and formatted
// output is built in memory before it is written. Everything depends on the pool's current
// position, which these operations advance.
constexpr int32_t kChunk = 32768;
// Texts longer than this go out as a large write.
constexpr int32_t kPrintfBig = 32000;

// Memory from cp_malloc has to go back through cp_free; the default deleter of unique_ptr would
// use delete instead.
struct CpFree {
    void operator()(void *p) const { cp_free(p); }
};

}  // namespace

PWS_BEGIN_DECLS

char *PWS_DataPool_DPGetS(PWSObject *pool, char **buffer, int32_t n) {
    // The size is used as an int16_t, so callers should keep n between 2 and 32767: room for at
    // least one character and the terminator.
    int16_t count = static_cast<int16_t>(n);
    if (!pool || !buffer || !*buffer || count < 2) {
        PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPGetS);
        return nullptr;
    }
    char *out = *buffer;
    int32_t stored = 0;
    bool any = false;
    // One place is kept for the terminator: with n = 5 at most 4 characters are stored, and the
    // rest of a longer line is left for the next call.
    while (stored < count - 1) {
        int16_t c = DPGetc(pool);
        if (c == -1) break;
        any = true;
        if (c == '\n') {
            out[stored++] = '\n';
            break;
        }
        if (c == '\r') {
            // CR LF and a lone CR both end the line as one line feed.
            int16_t next = DPGetc(pool);
            // The byte after a lone CR belongs to the next line, so it is pushed back: "a\rb"
            // gives "a\n" and the next read starts at b. At the end of the pool there is nothing
            // to return.
            if (next != -1 && next != '\n') DPUnGetc(next, pool);
            out[stored++] = '\n';
            break;
        }
        out[stored++] = static_cast<char>(c);
    }
    out[stored] = '\0';
    // Null means that the end came before any byte was read; the buffer then holds an empty
    // string.
    return any ? out : nullptr;
}

int16_t PWS_DataPool_DPCopyBytes(PWSObject *destination, PWSObject *source, int32_t n) {
    if (!destination || !source) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPCopyBytes);
    if (n <= 0) return 0;
    std::unique_ptr<char, CpFree> chunk(static_cast<char *>(cp_malloc(kChunk + 1)));
    if (!chunk) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_PWS_DataPool_DPCopyBytes, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    // For n = 70000 the steps are 32768, 32768 and 4464 bytes. A source that ends before n bytes
    // fails the copy, but steps already written stay in the destination.
    for (int32_t left = n; left > 0;) {
        int32_t step = left < kChunk ? left : kChunk;
        if (DPRead(chunk.get(), step, 1, source) != 1 || DPWrite(chunk.get(), step, 1, destination) != 1) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_PWS_DataPool_DPCopyBytes, TE_MSG_CALL_FAILED);
            return -1;
        }
        left -= step;
    }
    return 0;
}

// Copies from the source's current position to its end, so the source must support seeking. A
// result of -2 means that measuring or copying failed, -3 that the final flush or close did.
int16_t PWS_DataPool_DPCopyFile(PWSObject *source, PWSObject *destination, int16_t close) {
    if (!source || !destination) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPCopyFile);
    int32_t here = DPTell(source);
    if (here < 0 || DPSeek(source, 0, 2) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_DataPool_DPCopyFile, TE_MSG_CALL_FAILED);
        return -2;
    }
    int32_t end = DPTell(source);
    // Measuring moved the source to its end, so it goes back before the copy. With here = 100 and
    // end = 700, 600 bytes are copied.
    if (end < 0 || DPSeek(source, here, 0) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_DataPool_DPCopyFile, TE_MSG_CALL_FAILED);
        return -2;
    }
    if (end - here > 0 && DPCopyBytes(destination, source, end - here) != 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPool_DPCopyFile, TE_MSG_CALL_FAILED);
        return -2;
    }
    if (close == 0) {
        if (DPFlush(destination) != 0) {
            PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_DataPool_DPCopyFile, TE_MSG_CALL_FAILED);
            return -3;
        }
        return 0;
    }
    // The caller's own variables stay as they are: these are copies.
    PWSObject *s = source, *d = destination;
    // Closing can still fail after a good copy: a writing filter pool encodes its data only when
    // it closes, so that result has to be checked.
    if (DPClose(&s) != 0 || DPClose(&d) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_DataPool_DPCopyFile, TE_MSG_CALL_FAILED);
        return -3;
    }
    return 0;
}

int16_t PWS_DataPool_DPBigRead(PWSObject *pool, void **buffer, int32_t *length) {
    if (!pool || !buffer || !length || *length < 0 || (*length > 0 && !*buffer)) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPBigRead);
    // Exactly *length bytes or a failure: a source that ends early must not leave
    // the caller with a buffer that is partly stale.
    char *out = static_cast<char *>(*buffer);
    for (int32_t done = 0; done < *length;) {
        int32_t step = *length - done < kChunk ? *length - done : kChunk;
        if (DPRead(out + done, step, 1, pool) != 1) {
            PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_DataPool_DPBigRead, TE_MSG_CALL_FAILED);
            return -1;
        }
        done += step;
    }
    return 0;
}

int16_t PWS_DataPool_DPBigWrite(PWSObject *pool, const void *buffer, int32_t length) {
    if (!pool || length < 0 || (length > 0 && !buffer)) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPBigWrite);
    const char *in = static_cast<const char *>(buffer);
    // A length of 0 skips the loop and succeeds, which is why a null buffer is accepted in that
    // case.
    for (int32_t done = 0; done < length;) {
        int32_t step = length - done < kChunk ? length - done : kChunk;
        if (DPWrite(in + done, step, 1, pool) != 1) {
            PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_PWS_DataPool_DPBigWrite, TE_MSG_CALL_FAILED);
            return -1;
        }
        done += step;
    }
    return 0;
}

int32_t DPVPrintf(PWSObject *pool, const char *format, va_list args) {
    if (!pool || !format) return PWS_BAD_ARGS(PWS_FN_DPVPrintf);
    va_list counting;
    va_copy(counting, args);
    // Counting consumes its argument list, so it works on a copy, and the printing below takes a
    // fresh one from args.
    int32_t bound = TUCountVariableArgs(format, counting);
    va_end(counting);
    if (bound <= 0) return 0;
    std::unique_ptr<char, CpFree> text(static_cast<char *>(cp_malloc(static_cast<size_t>(bound) + 10)));
    if (!text) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_DPVPrintf, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    va_list printing;
    va_copy(printing, args);
    // The limit passed here matches the allocation, so the formatted text cannot run past the
    // buffer.
    int length = std::vsnprintf(text.get(), static_cast<size_t>(bound) + 10, format, printing);
    va_end(printing);
    if (length <= 0) return 0;
    // The two writers signal success differently: DPBigWrite returns 0, DPWrite the number of
    // items written, here 1. The caller gets the text's length instead.
    bool ok = length > kPrintfBig ? DPBigWrite(text.get(), length, pool) == 0
                                  : DPWrite(text.get(), length, 1, pool) == 1;
    if (!ok) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_DPVPrintf, TE_MSG_CALL_FAILED);
        return -1;
    }
    return length;
}

int32_t DPPrintf(PWSObject *pool, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = DPVPrintf(pool, format, args);
    va_end(args);
    return result;
}

PWS_END_DECLS
