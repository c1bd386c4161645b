/*
 * LegacyApi.cpp - the old interface object: its two tables of slots, filled once from
 * the module's slot table (api-slots.tbl, made into LEGACY_API_SLOTS by
 * tools/gen_legacy_api.py), and the three adapters whose old entry differs from the
 * function of today.
 *
 * A slot never holds the address of a function of another module: each holds an
 * adapter of this module with the old entry's parameter list, which passes the call on
 * to the client function of the same name (one extra call level, nothing allocated), or
 * one of the module's own functions.
 */
#include <cstring>

#include "cp_mem.h"
#include "legacy/legacy_private.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_errform.h"
#include "tess_glbl.h"
#include "tu_file.h"
#include "tu_idle.h"
#include "tu_list.h"
#include "tu_misc.h"
#include "tu_platform.h"
#include "tu_stream.h"
#include "tu_string.h"
#include "tu_thread.h"
#include "tu_url.h"
#include "ufl_core.h"

namespace legacy {

namespace {

// The adapter of a slot whose old entry is today's function: the same parameters, passed
// on unchanged, and the same result.
template <auto F>
struct Pass;
template <typename R, typename... A, R (*F)(A...)>
struct Pass<F> {
    static R call(A... a) { return F(a...); }
};

// The argument count of the old entry is 16 bits: widened with its sign.
int16_t adapter_widen_count(const char *package, const char *function, PWSObject *callSite, int32_t command,
                            PWSObject *form, PWSObject *node, PWSObject **arguments, int16_t argumentCount,
                            PWSObject *result) {
    return FCMEvaluateFunctionCall(package, function, callSite, command, form, node, arguments,
                                   static_cast<int32_t>(argumentCount), result);
}

// The old entry has no verification-result output: NULL goes in its place.
int16_t adapter_null_sixth(PWSObject *node, PWSObject *signature, char **text, int16_t quiet, int16_t noLock,
                           int16_t *message) {
    return UFLVerifySignatureAndLock(node, signature, text, quiet, noLock, nullptr, message);
}

// The old entry answers the verification status, or -1 when today's function fails
// (whatever that left in the status).
int16_t adapter_status_out(PWSObject *node, PWSObject *signature, int16_t quiet, char **text) {
    int16_t status = 0;
    if (UFLGetSignatureDemographics(node, signature, quiet, &status, text) != 0) return -1;
    return status;
}

}  // namespace

int16_t Legacy_FillApi(LegacyApi *api, LegacyApiExtTable *ext) {
    // Every slot is written: those of functions this system no longer has stay NULL.
    LegacyProc *tables[2] = {api->slots, ext->slots};
    std::memset(api->slots, 0, sizeof api->slots);
    std::memset(ext->slots, 0, sizeof ext->slots);
    enum { A, B };
#define LEGACY_FILL_PASS(t, n, f) tables[t][n] = reinterpret_cast<LegacyProc>(&Pass<&::f>::call);
#define LEGACY_FILL_OWN(t, n, f) tables[t][n] = reinterpret_cast<LegacyProc>(&legacy::f);
#define LEGACY_FILL_SPECIAL(t, n, f, kind) tables[t][n] = reinterpret_cast<LegacyProc>(&adapter_##kind);
    LEGACY_API_SLOTS(LEGACY_FILL_PASS, LEGACY_FILL_OWN, LEGACY_FILL_SPECIAL)
#undef LEGACY_FILL_PASS
#undef LEGACY_FILL_OWN
#undef LEGACY_FILL_SPECIAL
    return 0;
}

}  // namespace legacy
