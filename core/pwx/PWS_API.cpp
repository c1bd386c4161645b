/*
 * PWS_API.cpp - "com.zyr.PWS_API", the procedure interface: the one object through
 * which a module that never linked against the core fetches a core function's
 * address by its number.
 *
 * The numbers and addresses come from the generated table (pws_tables.h), sorted by
 * number; a lookup is a binary search over constants, so it is safe on any thread,
 * takes no lock and allocates nothing.
 */
#include <algorithm>

#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pwx_registry.h"
#include "pws_tables.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {


const char kClass[] = PWS_IFACE_PWS_API;

PWSClassOnce g_once;

}  // namespace

PWSStatus PWS_PWS_API_PWSCoreGetProcedure(PWSObject *object, uint32_t number, void **out) {
    if (!object || !out) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_PWS_API_PWSCoreGetProcedure, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *out = nullptr;
    const PWSProcRow *end = pws_proc_table + pws_proc_table_count;
    const PWSProcRow *row =
        std::lower_bound(pws_proc_table, end, number, [](const PWSProcRow &r, uint32_t n) { return r.number < n; });
    // Unknown numbers are the stub's to report.
    if (row == end || row->number != number) return -1;
    *out = row->address;
    return 0;
}

PWSStatus PWS_PWS_API_RegisterClass(void) {
    return PWSClass_RegisterStandard(g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PWSObject, 1,
                                     {PWS_SLOTS_PWS_API}, PWS_FN_PWS_PWS_API_RegisterClass, nullptr);
}

PWSObject *PWS_PWS_API_CreateObject(void) {
    return PWSClass_CreateStandard(PWS_PWS_API_RegisterClass, kClass, PWS_FN_PWS_PWS_API_CreateObject);
}
