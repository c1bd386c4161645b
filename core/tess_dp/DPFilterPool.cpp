/*
 * DPFilterPool.cpp - what the two filter pool classes share: their registration,
 * the filter objects found in the registry, and the open and close of a filter pool.
 *
 * A reading filter pool decodes the whole rest of its underlying pool at open into
 * an inner pool (memory below 100000 encoded bytes, else a temporary file) and then
 * reads from it; a writing filter pool spools plain bytes into a temporary file and
 * encodes them into the underlying pool when it closes.  The temporary file goes
 * away on close whether the encoding worked or not.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "pws_core_internal.h"
#include "tess_dp/dp_internal.h"
#include "pws_class.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "stubs/pws_slots.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tu_misc.h"

namespace dpfilter {

namespace {

// Encoded inputs below this many bytes are decoded into memory.
constexpr int32_t kMemoryLimit = 100000;

bool one_of(const char *mode, std::initializer_list<const char *> modes) {
    for (const char *m : modes)
        if (std::strcmp(mode, m) == 0) return true;
    return false;
}

// A new temporary file and a file pool on it; NULL after a report at functionId.
PWSObject *open_temp(DPFilterState *st, const char *mode, uint32_t functionId) {
    st->tempPath = TUCreateTempFileWithSuffix(theGlobalSystem, "tmp");
    if (!st->tempPath) {
        PWS_REPORT(TE_ERRORINFO, 0, functionId, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    PWSObject *pool = PWS_DataPoolManager_DPOpenFile(nullptr, st->tempPath, mode);
    if (!pool) PWS_REPORT(TE_ERRORINFO, 0, functionId, TE_MSG_CALL_FAILED);
    return pool;
}

// Close the inner pool and remove the temporary file; the status of the inner close
// (-1 after a report) or 0.  The state itself stays.
int16_t discard(DPFilterState *st, uint32_t functionId) {
    int16_t status = 0;
    if (st->inner && DPClose(&st->inner) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, functionId, TE_MSG_CALL_FAILED);
        status = -1;
        // A close that failed still gave up its state: let the object go.
        PWSObject_DeleteObject(st->inner);
        st->inner = nullptr;
    }
    cp_free(st->buffer);
    st->buffer = nullptr;
    if (st->tempPath) {
        std::remove(st->tempPath);
        cp_free(st->tempPath);
        st->tempPath = nullptr;
    }
    return status;
}

int16_t release(DPFilterState *st, uint32_t functionId) {
    int16_t status = discard(st, functionId);
    cp_free(st);
    return status;
}

}  // namespace

PWSStatus register_class(const char *name, const PWSProc *s, PWSListenerProc deleteListener, uint32_t functionId,
                         PWSClassOnce &once) {
    if (once.done()) return 0;
    PWSStatus status = PWS_DataPool_RegisterClass();
    if (status == 0) {
        PWSTableSet set(DP_FILTER_LEVEL + 1);
        if (!set.table(DP_POOL_LEVEL, PWS_VERSION_1_0, s, PWS_SLOT_COUNT_DataPool) ||
            !set.table(DP_FILTER_LEVEL, PWS_VERSION_1_0, {})) {
            PWS_REPORT(TE_ERROR, ENOMEM, functionId, TE_MSG_OUT_OF_MEMORY);
            return -1;
        }
        status = PWSObject_RegisterClass(name, PWS_VERSION_1_0, PWS_VERSION_1_0, DP_POOL_CLASS, PWS_VERSION_1_0, 0,
                                         set.get());
        if (status == PWS_MSG_CLASS_REGISTERED) return 0;  // registered meanwhile
        if (status == 0) status = PWSObject_RegisterClassDeleteListener(name, PWS_VERSION_1_0, deleteListener, 0);
    }
    if (status != 0) {
        PWS_REPORT(TE_ERRORINFO, status, functionId, TE_MSG_CALL_FAILED);
        return status;
    }
    once.set();
    return 0;
}

int16_t open_pool(PWSObject *pool, PWSObject *underlying, const char *mode, uint32_t functionId,
                  int16_t (*decode)(PWSObject *underlying, int32_t length, PWSObject *inner)) {
    auto *st = static_cast<DPFilterState *>(cp_malloc(sizeof(DPFilterState)));
    if (!st) {
        PWS_REPORT(TE_ERROR, ENOMEM, functionId, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    std::memset(st, 0, sizeof *st);
    st->underlying = underlying;
    st->reading = one_of(mode, {"wt", "at", "wb", "ab"}) ? 0 : -1;
    const char *innerMode = one_of(mode, {"rb", "wb", "ab", "rb+", "wb+", "ab+"}) ? "wb+" : "wt+";
    if (!st->reading) {
        if (!(st->inner = open_temp(st, innerMode, functionId))) {
            release(st, functionId);
            return -1;
        }
    } else {
        int32_t length = pws_pool_rest_length(underlying, functionId);
        if (length < 0) {
            release(st, functionId);
            return -1;
        }
        st->inner = length > 0 && length < kMemoryLimit ? DPOpenMem(&st->buffer, 0, innerMode)
                                                        : open_temp(st, innerMode, functionId);
        if (!st->inner || decode(underlying, length, st->inner) != 0 || DPSeek(st->inner, 0, 0) != 0) {
            PWS_REPORT(TE_ERRORINFO, 0, functionId, TE_MSG_CALL_FAILED);
            release(st, functionId);
            return -1;
        }
    }
    pool->instance[DP_FILTER_LEVEL] = reinterpret_cast<uintptr_t>(st);
    return 0;
}

int16_t close_pool(PWSObject *pool, uint32_t functionId,
                   int16_t (*encode)(PWSObject *inner, int32_t length, PWSObject *underlying, DPFilterState *state)) {
    DPFilterState *st = DPFilterStateOf(pool);
    if (!st) return 0;
    pool->instance[DP_FILTER_LEVEL] = 0;
    int16_t status = 0;
    if (!st->reading && !st->abandoned) {
        // Everything written since the open is encoded, from the start of the file,
        // whatever seeks the writer made.
        int32_t length = -1;
        if (DPSeek(st->inner, 0, 2) == 0) length = DPTell(st->inner);
        if (length < 0 || DPClose(&st->inner) != 0 ||
            !(st->inner = PWS_DataPoolManager_DPOpenFile(nullptr, st->tempPath, "rb")) ||
            encode(st->inner, length, st->underlying, st) != 0) {
            PWS_REPORT(TE_ERRORINFO, 0, functionId, TE_MSG_CALL_FAILED);
            status = -1;
            // A filter below this one must not encode the part it received, and its
            // temporary file goes now too.
            if (DPFilterState *below = DPFilterStateOf(st->underlying)) {
                below->abandoned = -1;
                discard(below, functionId);
            }
        }
    }
    if (release(st, functionId) != 0) status = -1;
    return status;
}

PWSObject *create_filter(PWSProc open, uint32_t functionId) {
    PWSStatus s = PWS_DataPoolFilter_RegisterClass();
    PWSObject *filter = s == 0 ? PWSObject_AllocateObject(DP_FILTER_CLASS, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0)
                               : nullptr;
    if (!filter) {
        PWS_REPORT(TE_ERRORINFO, s, functionId, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    // The open is bound into this object's private table; the class's stays as it was.
    if ((s = DataPoolFilter_SetObjectProc(filter, open, PWS_FN_DPOpenFilter)) != 0) {
        PWS_REPORT(TE_ERRORINFO, s, functionId, TE_MSG_CALL_FAILED);
        PWSObject_DeleteObject(filter);
        return nullptr;
    }
    return filter;
}

int16_t register_filter(PWSObject *registry, PWSObject *filter, const char *encoding, uint32_t functionId) {
    char key[] = "content-encoding";
    char *criteria[2] = {key, const_cast<char *>(encoding)};
    int16_t s = PWXRegisterInterface(registry, filter, DP_FILTER_CLASS, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_VERSION_1_0, 0, criteria, 2, nullptr);
    if (s != 0) {
        PWS_REPORT(TE_ERRORINFO, s, functionId, TE_MSG_CALL_FAILED);
        PWSObject_DeleteObject(filter);
    }
    return s;
}

}  // namespace dpfilter
