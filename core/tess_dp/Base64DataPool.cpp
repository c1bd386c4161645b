/*
 * Base64DataPool.cpp - the "asc-gzip" content-encoding filter: the block compression
 * format carried as base64 text.
 *
 * Opening it stacks two filter pools over the caller's pool: a
 * "com.zyr.io.Base64DataPool" directly on it, and the "gzip" filter's pool on that,
 * which is what the caller gets.  Reading decodes at open (base64 first, then the
 * blocks); writing spools, and closing the caller's pool compresses into the base64
 * pool and then closes that, which encodes into the caller's pool with CR LF after
 * every 76 characters.  The caller's pool stays open.
 */
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "tess_dp/dp_filter_procs.h"
#include "tess_dp/dp_internal.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tu_b64.h"

const char DP_BASE64_CLASS[] = PWS_IFACE_Base64DataPool;

namespace {

constexpr dpfilter::Ids kIds = {PWS_FN_DPB64FRead,      PWS_FN_DPB64FWrite,        PWS_FN_DPB64FTell,
                                PWS_FN_DPB64FSeek,      PWS_FN_DPB64FEOF,          PWS_FN_DPB64FClose,
                                PWS_FN_DPB64FGetc,      PWS_FN_DPB64FGetOption,    PWS_FN_DPB64FSetOption,
                                PWS_FN_DPB64OpenFilter, PWS_FN_DPB64DeleteListener};

constexpr char kLinkProperty[] = "DPB64DELETECOMPRESSLISTENER";

using Procs = dpfilter::Procs<kIds>;
PWSClassOnce g_once;

int16_t decode(PWSObject *underlying, int32_t length, PWSObject *inner) {
    return B64DecodeFromPoolToPool(underlying, length, inner, nullptr);
}

int16_t encode(PWSObject *inner, int32_t length, PWSObject *underlying, DPFilterState *st) {
    return B64EncodeFromPoolToPool(inner, length, underlying, 0, st->noBreak);
}

}  // namespace

PWS_BEGIN_DECLS

int16_t DPB64DeleteListener(PWSObject *pool) { return dpfilter::close_pool(pool, kIds.deleteListener, encode); }

int16_t DPB64FGetOption(PWSObject *pool, const char *name, uintptr_t *value) {
    if (!pool || !name || !value) return PWS_BAD_ARGS(kIds.getOption);
    *value = 0;
    if (std::strcmp(name, "breakline") != 0) return 0;
    DPFilterState *st = DPFilterStateOf(pool);
    char *text = cp_strdup(st && st->noBreak ? "NOTOK" : "OK");
    if (!text) {
        PWS_REPORT(TE_ERROR, ENOMEM, kIds.getOption, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    *value = reinterpret_cast<uintptr_t>(text);
    return 0;
}

int16_t DPB64FSetOption(PWSObject *pool, const char *name, uintptr_t value) {
    if (!pool || !name) return PWS_BAD_ARGS(kIds.setOption);
    if (std::strcmp(name, "breakline") != 0) return 0;
    const char *text = reinterpret_cast<const char *>(value);
    DPFilterState *st = DPFilterStateOf(pool);
    if (!st || !text) return PWS_BAD_ARGS(kIds.setOption);
    if (cp_stricmp(text, "OK") == 0)
        st->noBreak = 0;
    else if (cp_stricmp(text, "NOTOK") == 0)
        st->noBreak = -1;
    else
        return PWS_BAD_ARGS(kIds.setOption);
    return 0;
}

// Runs after the compression pool of an asc-gzip stack is gone: closes the base64
// pool beneath it, which encodes what the compression pool wrote.
int16_t DPB64DeleteCompressListener(PWSObject *compressPool) {
    PWSObject *holder = nullptr;
    PWSObject *base64Pool = nullptr;
    if (PWSObject_GetProperty(compressPool, kLinkProperty, &holder) != 0 || !holder ||
        PWUDGetInterface(holder, &base64Pool) != 0 || !base64Pool) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_DPB64DeleteCompressListener, TE_MSG_CALL_FAILED);
        return -1;
    }
    if (PWSObject_DeleteObject(base64Pool) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_DPB64DeleteCompressListener, TE_MSG_CALL_FAILED);
        // The base64 pool gave up its state and its temporary file; let the object go.
        PWSObject_DeleteObject(base64Pool);
        return -1;
    }
    return 0;
}

PWS_END_DECLS

PWSStatus PWS_Base64DataPool_RegisterClass(void) {
    PWSProc slots[PWS_SLOT_COUNT_DataPool];
    Procs::table(slots, PWSSlot(DPB64FGetOption), PWSSlot(DPB64FSetOption));
    return dpfilter::register_class(DP_BASE64_CLASS, slots, DPB64DeleteListener, PWS_FN_PWS_Base64DataPool_RegisterClass, g_once);
}

PWSObject *PWS_Base64DataPool_CreateObject(void) {
    return PWSClass_CreateStandard(PWS_Base64DataPool_RegisterClass, DP_BASE64_CLASS, PWS_FN_PWS_Base64DataPool_CreateObject);
}

int16_t DPB64OpenFilter(PWSObject *filter, PWSObject *underlying, const char *mode, PWSObject **newPool) {
    if (!filter || !underlying || !mode || !newPool) return PWS_BAD_ARGS(kIds.open);
    *newPool = nullptr;
    PWSObject *base64Pool = PWS_Base64DataPool_CreateObject();
    if (!base64Pool) {
        PWS_REPORT(TE_ERRORINFO, 0, kIds.open, TE_MSG_CALL_FAILED);
        return -1;
    }
    int16_t s = dpfilter::open_pool(base64Pool, underlying, mode, kIds.open, decode);
    if (s != 0) {
        PWSObject_DeleteObject(base64Pool);
        return s;
    }
    // Any failure from here on must not write into the caller's pool on the way out.
    auto fail = [&](int16_t status) {
        if (DPFilterState *st = DPFilterStateOf(base64Pool)) st->abandoned = -1;
        PWSObject_DeleteObject(base64Pool);
        return status;
    };
    char key[] = "content-encoding", name[] = "gzip";
    char *criteria[2] = {key, name};
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *gzip = nullptr;
    s = PWXLookupInterface(PWSGetGlobalPWX(), DP_FILTER_CLASS, PWS_VERSION_1_0, 0, criteria, 2, &quality, &gzip);
    if (s != 0) {
        PWS_REPORT(TE_ERRORINFO, s, kIds.open, TE_MSG_CALL_FAILED);
        return fail(s);
    }
    if (quality == PWX_MATCH_NONE || !gzip) {
        PWS_REPORTF(TE_ERROR, 0, kIds.open, PWS_MSG_NO_FILTER, "%s", "gzip");
        return fail(-1);
    }
    PWSObject *compressPool = nullptr;
    if ((s = DPOpenFilter(gzip, base64Pool, mode, &compressPool)) != 0) {
        PWS_REPORT(TE_ERRORINFO, s, kIds.open, TE_MSG_CALL_FAILED);
        return fail(s);
    }
    // The base64 pool lives exactly as long as the compression pool above it.
    PWSObject *holder = PWSUserData_New(kIds.open);
    if (!holder || PWUDSetInterface(holder, base64Pool) != 0 ||
        PWSObject_SetProperty(compressPool, kLinkProperty, holder) != 0) {
        if (holder) PWSObject_DeleteObject(holder);
        PWS_REPORT(TE_ERRORINFO, 0, kIds.open, TE_MSG_CALL_FAILED);
        if (DPFilterState *st = DPFilterStateOf(compressPool)) st->abandoned = -1;
        PWSObject_DeleteObject(compressPool);
        return fail(-1);
    }
    if (PWSObject_RegisterDeleteListener(compressPool, DPB64DeleteCompressListener, 1, 0) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, kIds.open, TE_MSG_CALL_FAILED);
        if (DPFilterState *st = DPFilterStateOf(compressPool)) st->abandoned = -1;
        PWSObject_DeleteObject(compressPool);
        return fail(-1);
    }
    *newPool = compressPool;
    return 0;
}

PWSObject *DPCreateBase64Filter(void) { return dpfilter::create_filter(PWSSlot(DPB64OpenFilter), PWS_FN_Base64FilterInit); }

int16_t Base64FilterInit(PWSObject *registry) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_Base64FilterInit);
    PWSObject *filter = DPCreateBase64Filter();
    if (!filter) return -1;
    return dpfilter::register_filter(registry, filter, "asc-gzip", PWS_FN_Base64FilterInit);
}
