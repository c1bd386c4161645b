/*
 * FLHooks.cpp - the calls a freshly read or written form makes into parts of the
 * library that are built separately: item behaviour (defaults, navigation options,
 * the format option's check record), signature verification and locks, the
 * transmit and sign filter, and the compute engine.
 *
 * Until a part exists its hook does nothing and succeeds, so a form reads and
 * writes without it.  When a part lands, its hook body becomes the one call into it;
 * nothing else changes.  Every part is there now: item behaviour (defaults,
 * navigation options, check records), the compute engine, the signatures (a read
 * form's are verified and locked) and the filters (a write marks what it leaves out).
 */
#include "formcore_names.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/sign/fl_sign.h"

int16_t fl_hook_add_object_defaults(PWSObject *node, FormLibData *data) { return CLAddObjectDefaults(node, data, 0); }

int16_t fl_hook_add_object_linkage(PWSObject *item, uint32_t version) { return CLAddObjectLinkage(item, 0, version); }

int16_t fl_hook_update_format_value(PWSObject *format) { return CLUpdateFormatValue(format); }

int16_t fl_hook_verify_all_signatures(PWSObject *form, int16_t *result) {
    return fl_verify_all_signatures(form, -1, 0, result, PWS_FN_UFLVerifyAllSignaturesAndLock);
}

int16_t fl_hook_mark_transmit_flags(PWSObject *form, PWSObject *source, uint32_t writeFlags) {
    return fl_mark_transmit_flags(form, source, writeFlags, nullptr, nullptr, 0, PWS_FN_UFLMarkTransmitFlags);
}

int16_t fl_hook_run_computes(PWSObject *form, PWSObject *changed) { return CNRunComputes(form, changed); }
