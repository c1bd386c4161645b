/*
 * CompressDataPool.cpp - the "gzip" content-encoding filter: "com.zyr.io.CompressDataPool",
 * a pool that presents the plain bytes of a stream in the block compression format
 * to a reader, or collects a writer's plain bytes and stores them compressed when
 * it closes.  The name is only the criterion value: the bytes are the block format,
 * not the gzip file format.
 */
#include "tess_dp/dp_filter_procs.h"
#include "tess_dp/dp_internal.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "tess_err.h"

const char DP_COMPRESS_CLASS[] = PWS_IFACE_CompressDataPool;

namespace {

constexpr dpfilter::Ids kIds = {PWS_FN_DPCFRead,       PWS_FN_DPCFWrite,         PWS_FN_DPCFTell,
                                PWS_FN_DPCFSeek,       PWS_FN_DPCFEOF,           PWS_FN_DPCFClose,
                                PWS_FN_DPCFGetc,       PWS_FN_DPCFGetOption,     PWS_FN_DPCFSetOption,
                                PWS_FN_DPCFOpenFilter, PWS_FN_DPCFDeleteListener};

using Procs = dpfilter::Procs<kIds>;
PWSClassOnce g_once;

int16_t decode(PWSObject *underlying, int32_t length, PWSObject *inner) {
    return DPDecompressLimited(underlying, length, inner, nullptr, DP_FILTER_PLAIN_LIMIT);
}

int16_t encode(PWSObject *inner, int32_t length, PWSObject *underlying, DPFilterState *) {
    return PWS_DataPoolManager_DPCompress(nullptr, inner, length, underlying, nullptr);
}

}  // namespace

PWS_BEGIN_DECLS

int16_t DPCFDeleteListener(PWSObject *pool) { return dpfilter::close_pool(pool, kIds.deleteListener, encode); }

PWS_END_DECLS

PWSStatus PWS_CompressDataPool_RegisterClass(void) {
    PWSProc slots[PWS_SLOT_COUNT_DataPool];
    Procs::table(slots);
    return dpfilter::register_class(DP_COMPRESS_CLASS, slots, DPCFDeleteListener, PWS_FN_PWS_CompressDataPool_RegisterClass, g_once);
}

PWSObject *PWS_CompressDataPool_CreateObject(void) {
    return PWSClass_CreateStandard(PWS_CompressDataPool_RegisterClass, DP_COMPRESS_CLASS, PWS_FN_PWS_CompressDataPool_CreateObject);
}

int16_t DPCFOpenFilter(PWSObject *filter, PWSObject *underlying, const char *mode, PWSObject **newPool) {
    if (!filter || !underlying || !mode || !newPool) {
        PWS_REPORT(TE_ERROR, 0, kIds.open, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *newPool = nullptr;
    PWSObject *pool = PWS_CompressDataPool_CreateObject();
    if (!pool) {
        PWS_REPORT(TE_ERRORINFO, 0, kIds.open, TE_MSG_CALL_FAILED);
        return -1;
    }
    int16_t s = dpfilter::open_pool(pool, underlying, mode, kIds.open, decode);
    if (s != 0) {
        PWSObject_DeleteObject(pool);
        return s;
    }
    *newPool = pool;
    return 0;
}

PWSObject *DPCreateCompressionFilter(void) { return dpfilter::create_filter(PWSSlot(DPCFOpenFilter), PWS_FN_CompressionFilterInit); }

int16_t CompressionFilterInit(PWSObject *registry) {
    if (!registry) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_CompressionFilterInit, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    PWSObject *filter = DPCreateCompressionFilter();
    if (!filter) return -1;
    return dpfilter::register_filter(registry, filter, "gzip", PWS_FN_CompressionFilterInit);
}
