/*
 * DataPool.cpp - "com.zyr.io.DataPool": the pool class and its two plain kinds, the
 * file pool (a C stream) and the memory pool (a buffer owned by the caller's
 * variable that grows on write).
 *
 * Every slot takes the pool first.  The line, copy and large-block slots (9 to 13)
 * are written only in terms of the public stubs (DataPoolOps.cpp), so a filter
 * class that leaves them empty inherits them unchanged.  Memory-pool offsets and
 * sizes are size_t and every sum is checked before it is used.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cp_mem.h"
#include "tess_dp/dp_internal.h"
#include "pws_class.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "stubs/pws_slots.h"
#include "tess_dp.h"
#include "tess_err.h"

const char DP_POOL_CLASS[] = PWS_IFACE_DataPool;

namespace {

// The allocation behind a memory pool is always 16 bytes more than its room.
constexpr size_t kSlack = 16;

PWSClassOnce g_once;

bool is_standard(FILE *stream) { return stream == stdin || stream == stdout || stream == stderr; }

// Reallocate the buffer to hold capacity data bytes; false (108 reported) leaves it as it was.
bool resize_buffer(DPPoolState *st, size_t capacity, uint32_t id) {
    if (capacity > std::numeric_limits<size_t>::max() - kSlack) {
        PWS_REPORT(TE_ERROR, ENOMEM, id, TE_MSG_OUT_OF_MEMORY);
        return false;
    }
    void *grown = cp_realloc(*st->buffer, capacity + kSlack, st->room + kSlack);
    if (!grown) {
        PWS_REPORT(TE_ERROR, ENOMEM, id, TE_MSG_OUT_OF_MEMORY);
        return false;
    }
    *st->buffer = grown;
    st->capacity = st->room = capacity;
    return true;
}

// A flush ends the capacity at the data.  The allocation keeps its room until the pool
// closes: a pool flushed between writes (a decompression flushes after every block)
// would otherwise give its memory back and take it again on the next write.
void trim(DPPoolState *st) {
    if (st->size < st->capacity) st->capacity = st->size;
}

// A closing memory pool gives back the room it does not use.
int16_t trim_allocation(DPPoolState *st, uint32_t id) {
    if (st->size >= st->room) return 0;
    return resize_buffer(st, st->size, id) ? 0 : -1;
}

int32_t mem_write(DPPoolState *st, const void *buffer, size_t n, int32_t count) {
    if (std::strcmp(st->mode, "ab") == 0) st->position = st->size;
    if (n == 0) return count;
    if (n > std::numeric_limits<size_t>::max() - st->position) {
        PWS_REPORT(TE_ERROR, EOVERFLOW, PWS_FN_PWS_DataPool_DPWrite, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    size_t end = st->position + n;
    if (end >= st->size) {
        if (end >= st->capacity && end < st->room) {
            st->capacity = st->room;  // the room a flush kept
        } else if (end >= st->capacity) {
            // Doubling (or the write's size when larger): appending stays amortised linear
            // and a pool of n bytes is reallocated about log2(n) times.
            size_t increment = std::max(st->room, n);
            if (increment > std::numeric_limits<size_t>::max() - st->room ||
                !resize_buffer(st, st->room + increment, PWS_FN_PWS_DataPool_DPWrite))
                return -1;
        }
        st->size = end;
    }
    if (n) std::memcpy(static_cast<char *>(*st->buffer) + st->position, buffer, n);
    st->position = end;
    return count;
}

int32_t mem_read(DPPoolState *st, char *out, size_t size, int32_t count) {
    int32_t items = 0;
    if (count <= 0) return 0;
    // A pushed-back byte opens the first item; the rest of it comes from the buffer.
    if (st->pushedBack >= 0) {
        size_t need = size - 1;
        if (st->position > st->size || st->size - st->position < need) return 0;
        out[0] = static_cast<char>(st->pushedBack);
        st->pushedBack = -1;
        std::memcpy(out + 1, static_cast<char *>(*st->buffer) + st->position, need);
        st->position += need;
        items = 1;
    }
    // Every whole item left, in one copy.
    size_t left = st->position < st->size ? st->size - st->position : 0;
    size_t whole = std::min(left / size, static_cast<size_t>(count - items));
    if (whole) {
        std::memcpy(out + static_cast<size_t>(items) * size, static_cast<char *>(*st->buffer) + st->position,
                    whole * size);
        st->position += whole * size;
    }
    return items + static_cast<int32_t>(whole);
}

}  // namespace

DPPoolState *DPPoolStateOf(PWSObject *pool) {
    if (!pool || !pool->vepv || pool->vepv->levelCount <= DP_POOL_LEVEL) return nullptr;
    return reinterpret_cast<DPPoolState *>(pool->instance[DP_POOL_LEVEL]);
}

DPFilterState *DPFilterStateOf(PWSObject *pool) {
    if (!pool || !pool->vepv || pool->vepv->levelCount <= DP_FILTER_LEVEL) return nullptr;
    return reinterpret_cast<DPFilterState *>(pool->instance[DP_FILTER_LEVEL]);
}

PWS_BEGIN_DECLS

int32_t PWS_DataPool_DPRead(PWSObject *pool, void **buffer, int32_t, int32_t size, int32_t count) {
    if (!pool || !buffer || !*buffer) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPRead);
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPRead);
    if (size <= 0 || count <= 0) return 0;
    if (st->kind == PWS_MSG_DATAPOOL_FILE)
        return static_cast<int32_t>(std::fread(*buffer, static_cast<size_t>(size), static_cast<size_t>(count),
                                                st->stream));
    return mem_read(st, static_cast<char *>(*buffer), static_cast<size_t>(size), count);
}

int32_t PWS_DataPool_DPWrite(PWSObject *pool, const void *buffer, int32_t, int32_t size, int32_t count) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st || (!buffer && size > 0 && count > 0) || size < 0 || count < 0) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPWrite);
    if (st->kind == PWS_MSG_DATAPOOL_FILE) {
        if (size == 0 || count == 0) return 0;
        size_t written = std::fwrite(buffer, static_cast<size_t>(size), static_cast<size_t>(count), st->stream);
        if (st->stream == stdout || st->stream == stderr) std::fflush(st->stream);
        return static_cast<int32_t>(written);
    }
    return mem_write(st, buffer, static_cast<size_t>(size) * static_cast<size_t>(count), count);
}

int32_t PWS_DataPool_DPTell(PWSObject *pool) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPTell);
    if (st->kind == PWS_MSG_DATAPOOL_FILE) {
        long at = std::ftell(st->stream);
        return at > INT32_MAX ? -1 : static_cast<int32_t>(at);
    }
    if (st->position > static_cast<size_t>(INT32_MAX)) {
        PWS_REPORT(TE_ERROR, EOVERFLOW, PWS_FN_PWS_DataPool_DPTell, TE_MSG_CALL_FAILED);
        return -1;
    }
    return static_cast<int32_t>(st->position);
}

int16_t PWS_DataPool_DPSeek(PWSObject *pool, int32_t offset, int16_t whence) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPSeek);
    if (st->kind == PWS_MSG_DATAPOOL_FILE) {
        int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
        if (how < 0) return -1;
        return std::fseek(st->stream, offset, how) == 0 ? 0 : -1;
    }
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(st->position); break;
    case 2: base = static_cast<int64_t>(st->size); break;
    default: return -1;
    }
    int64_t target = base + offset;
    if (target < 0 || static_cast<uint64_t>(target) > st->size) return -1;
    st->position = static_cast<size_t>(target);
    return 0;
}

int16_t PWS_DataPool_DPEOF(PWSObject *pool) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPEOF);
    if (st->kind == PWS_MSG_DATAPOOL_FILE) return std::feof(st->stream) ? -1 : 0;
    if (st->pushedBack >= 0) return 0;
    return st->position >= st->size ? -1 : 0;
}

int16_t PWS_DataPool_DPClose(PWSObject *pool) {
    if (!pool) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPClose);
    return PWSObject_DeleteObject(pool);
}

int16_t PWS_DataPool_DPGetC(PWSObject *pool) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPGetC);
    if (st->kind == PWS_MSG_DATAPOOL_FILE) return static_cast<int16_t>(std::getc(st->stream));
    if (st->pushedBack >= 0) {
        int16_t c = static_cast<int16_t>(st->pushedBack);
        st->pushedBack = -1;
        return c;
    }
    if (st->position >= st->size) return -1;
    return static_cast<unsigned char>(static_cast<char *>(*st->buffer)[st->position++]);
}

int16_t PWS_Datapool_DPPutC(PWSObject *pool, int16_t ch) {
    if (!pool) return PWS_BAD_ARGS(PWS_FN_PWS_Datapool_DPPutC);
    unsigned char byte = static_cast<unsigned char>(ch);
    return DPWrite(&byte, 1, 1, pool) == 1 ? ch : -1;
}

int16_t PWS_Datapool_DPungetC(PWSObject *pool, int16_t ch) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return PWS_BAD_ARGS(PWS_FN_PWS_Datapool_DPungetC);
    if (st->kind == PWS_MSG_DATAPOOL_FILE) return static_cast<int16_t>(std::ungetc(ch, st->stream));
    // Only a byte can come back; -1 clears what was pushed back.
    st->pushedBack = ch < 0 ? -1 : static_cast<unsigned char>(ch);
    return ch;
}

int16_t PWS_DataPool_DPFlush(PWSObject *pool) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPFlush);
    if (st->kind == PWS_MSG_DATAPOOL_FILE) return std::fflush(st->stream) == 0 ? 0 : -1;
    trim(st);
    return 0;
}

int16_t PWS_DataPool_DPGetOption(PWSObject *pool, const char *name, uintptr_t *value) {
    if (!pool || !name || !value) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPGetOption);
    *value = 0;
    // What a pool is and, for a file, the name it was opened by (readers name the form
    // they report on); the texts stay the pool's.  Other options have no value.
    static const char kFile[] = "File", kMemory[] = "Memory";
    const DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return 0;
    const bool file = st->kind == PWS_MSG_DATAPOOL_FILE;
    if (std::strcmp(name, "DPOption Type") == 0)
        *value = reinterpret_cast<uintptr_t>(file ? kFile : kMemory);
    else if (std::strcmp(name, "DPOption File Name") == 0 && file && st->name)
        *value = reinterpret_cast<uintptr_t>(st->name);
    return 0;
}

int16_t PWS_DataPool_DPSetOption(PWSObject *pool, const char *name, uintptr_t) {
    if (!pool || !name) return PWS_BAD_ARGS(PWS_FN_PWS_DataPool_DPSetOption);
    return 0;
}

// Slots 9 to 13, written over the public stubs (DataPoolOps.cpp).
char *PWS_DataPool_DPGetS(PWSObject *pool, char **buffer, int32_t n);
int16_t PWS_DataPool_DPCopyFile(PWSObject *source, PWSObject *destination, int16_t close);
int16_t PWS_DataPool_DPCopyBytes(PWSObject *destination, PWSObject *source, int32_t n);
int16_t PWS_DataPool_DPBigRead(PWSObject *pool, void **buffer, int32_t *length);
int16_t PWS_DataPool_DPBigWrite(PWSObject *pool, const void *buffer, int32_t length);

// The class delete listener: gives up what the plain state holds.  A filter pool has
// no plain state and passes through.
int16_t PWS_DataPool_Cleanup(PWSObject *pool) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st) return 0;
    pool->instance[DP_POOL_LEVEL] = 0;
    int16_t status = 0;
    if (st->kind == PWS_MSG_DATAPOOL_FILE) {
        if (st->stream && !is_standard(st->stream) && std::fclose(st->stream) != 0) {
            PWS_REPORTF(TE_ERROR, errno, PWS_FN_PWS_DataPool_Cleanup, PWS_MSG_CLOSE_FAILED, "%s", st->name ? st->name : "");
            status = -1;
        }
        cp_free(st->name);
    } else {
        if (st->buffer && *st->buffer) status = trim_allocation(st, PWS_FN_PWS_DataPool_Cleanup);
        cp_free(st->mode);
    }
    cp_free(st);
    return status;
}

PWS_END_DECLS

PWSStatus PWS_DataPool_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) {
        PWS_REPORT(TE_ERRORINFO, s, PWS_FN_PWS_DataPool_RegisterClass, TE_MSG_CALL_FAILED);
        return s;
    }
    return PWSClass_RegisterStandard(
        g_once, DP_POOL_CLASS, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_GenericInterface, DP_POOL_LEVEL,
        {PWS_SLOTS_DataPool},
        PWS_FN_PWS_DataPool_RegisterClass, [] {
            return PWSObject_RegisterClassDeleteListener(DP_POOL_CLASS, PWS_VERSION_1_0, PWS_DataPool_Cleanup, 0);
        });
}

PWSObject *PWS_DataPool_CreateObject(void) {
    PWSObject *pool = PWSClass_CreateStandard(PWS_DataPool_RegisterClass, DP_POOL_CLASS, PWS_FN_PWS_DataPool_CreateObject);
    if (!pool) return nullptr;
    auto *st = static_cast<DPPoolState *>(cp_malloc(sizeof(DPPoolState)));
    if (!st) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_PWS_DataPool_CreateObject, TE_MSG_OUT_OF_MEMORY);
        PWSObject_DeleteObject(pool);
        return nullptr;
    }
    std::memset(st, 0, sizeof *st);
    st->pushedBack = -1;
    pool->instance[DP_POOL_LEVEL] = reinterpret_cast<uintptr_t>(st);
    return pool;
}

PWSObject *DPOpenMem(void **buffer, int32_t size, const char *mode) {
    if (!buffer || !mode || size < 0) {
        PWS_BAD_ARGS(PWS_FN_DPOpenMem);
        return nullptr;
    }
    static const char *const kModes[] = {"wb", "wt", "wb+", "wt+", "ab", "at", "ab+", "at+",
                                         "rb", "rt", "rb+", "rt+"};
    int which = -1;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(mode, kModes[i]) == 0) which = i;
    if (which < 0) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_DPOpenMem, PWS_MSG_BAD_MODE, "%s", mode);
        return nullptr;
    }
    PWSObject *pool = PWS_DataPool_CreateObject();
    if (!pool) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_DPOpenMem, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    DPPoolState *st = DPPoolStateOf(pool);
    st->kind = PWS_MSG_DATAPOOL_MEMORY;
    st->buffer = buffer;
    if (!(st->mode = cp_strdup(mode))) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_DPOpenMem, TE_MSG_OUT_OF_MEMORY);
        PWSObject_DeleteObject(pool);
        return nullptr;
    }
    st->size = static_cast<size_t>(size);
    if (which < 4) {
        cp_free(*buffer);
        *buffer = nullptr;
        st->size = st->capacity = st->room = 0;
    } else {
        st->capacity = st->room = st->size;
        st->position = which < 8 ? st->size : 0;
    }
    return pool;
}

int16_t DPResetMem(PWSObject *pool, void **buffer, int32_t size) {
    DPPoolState *st = DPPoolStateOf(pool);
    // Only a pool that never writes: its buffer is never reallocated, so it holds no
    // room of its own that a new buffer would lose.
    if (!st || st->kind != PWS_MSG_DATAPOOL_MEMORY || !st->mode || st->mode[0] != 'r' ||
        std::strchr(st->mode, '+') || !buffer || size < 0)
        return PWS_BAD_ARGS(PWS_FN_DPResetMem);
    st->buffer = buffer;
    st->size = st->capacity = st->room = static_cast<size_t>(size);
    st->position = 0;
    st->pushedBack = -1;
    return 0;
}

int16_t DPTakeMemBytes(PWSObject *pool, const char **bytes, size_t *length) {
    if (!pool || !bytes || !length) return PWS_BAD_ARGS(PWS_FN_DPTakeMemBytes);
    DPPoolState *st = DPPoolStateOf(pool);
    // A pool that may be written could move its buffer under the caller; a pushed-back
    // byte stands outside the buffer, so the unread bytes are not one run.
    if (!st || st->kind != PWS_MSG_DATAPOOL_MEMORY || !st->mode || st->mode[0] != 'r' ||
        std::strchr(st->mode, '+') || st->pushedBack >= 0 || !st->buffer || (!*st->buffer && st->size))
        return 1;
    size_t at = std::min(st->position, st->size);
    *bytes = *st->buffer ? static_cast<const char *>(*st->buffer) + at : "";
    *length = st->size - at;
    st->position = std::max(st->position, st->size);
    return 0;
}

// A file pool over an open stream (standard streams are never closed by the pool).
PWSObject *DPOpenFileStream(const char *name, FILE *stream, uint32_t id) {
    PWSObject *pool = PWS_DataPool_CreateObject();
    if (!pool) {
        PWS_REPORT(TE_ERROR, ENOMEM, id, TE_MSG_OUT_OF_MEMORY);
        if (!is_standard(stream)) std::fclose(stream);
        return nullptr;
    }
    DPPoolState *st = DPPoolStateOf(pool);
    st->kind = PWS_MSG_DATAPOOL_FILE;
    st->stream = stream;
    if (!(st->name = cp_strdup(name))) {
        PWS_REPORT(TE_ERROR, ENOMEM, id, TE_MSG_OUT_OF_MEMORY);
        PWSObject_DeleteObject(pool);
        return nullptr;
    }
    return pool;
}
