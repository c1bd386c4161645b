/*
 * FLHooks.cpp - the calls a freshly read or written form makes into parts of the
 * library that are built separately: item behaviour (defaults, navigation options,
 * the format option's check record), signature verification and locks, the
 * transmit and sign filter, and the compute engine.
 *
 * Until a part exists its hook does nothing and succeeds, so a form reads and
 * writes without it: no defaults or navigation options are added and no check
 * records made.  When a part lands, its hook body becomes the one call into it;
 * nothing else changes.  The compute engine, the signatures and the filters are
 * there: their hooks run the form's computes, verify and lock a read form's
 * signatures, and mark the nodes a write leaves out.
 */
#include "formcore_names.h"
#include "formlibs/fl_readwrite.h"
#include "formlibs/fl_sign.h"

int16_t fl_hook_add_object_defaults(PWSObject *, FormLibData *) { return 0; }

int16_t fl_hook_add_object_linkage(PWSObject *, uint32_t) { return 0; }

int16_t fl_hook_update_format_value(PWSObject *) { return 0; }

int16_t fl_hook_verify_all_signatures(PWSObject *form, int16_t *result) {
    return fl_verify_all_signatures(form, -1, 0, result, PWS_FN_UFLVerifyAllSignaturesAndLock);
}

int16_t fl_hook_mark_transmit_flags(PWSObject *form, PWSObject *source, uint32_t writeFlags) {
    return fl_mark_transmit_flags(form, source, writeFlags, nullptr, nullptr, 0, PWS_FN_UFLMarkTransmitFlags);
}

int16_t fl_hook_run_computes(PWSObject *form, PWSObject *changed) { return CNRunComputes(form, changed); }
