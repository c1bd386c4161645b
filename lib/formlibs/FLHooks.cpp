/*
 * FLHooks.cpp - the calls a freshly read or written form makes into parts of the
 * library that are built separately: item behaviour (defaults, navigation options,
 * the format option's check record), signature verification and locks, the
 * transmit and sign filter, and the compute engine.
 *
 * Until a part exists its hook does nothing and succeeds, so a form reads and
 * writes without it: signatures count as "no signatures" (result 0), and no node is
 * marked for a filter.  When a part lands, its hook body becomes the one call into
 * it; nothing else changes.  Item behaviour (defaults, navigation options, check
 * records) and the compute engine are there.
 */
#include "formlibs/fl_nodeops.h"
#include "formlibs/fl_readwrite.h"

int16_t fl_hook_add_object_defaults(PWSObject *node, FormLibData *data) { return CLAddObjectDefaults(node, data, 0); }

int16_t fl_hook_add_object_linkage(PWSObject *item, uint32_t version) { return CLAddObjectLinkage(item, 0, version); }

int16_t fl_hook_update_format_value(PWSObject *format) { return CLUpdateFormatValue(format); }

int16_t fl_hook_verify_all_signatures(PWSObject *, int16_t *result) {
    *result = 0;
    return 0;
}

int16_t fl_hook_mark_transmit_flags(PWSObject *, uint32_t) { return 0; }

int16_t fl_hook_run_computes(PWSObject *form, PWSObject *changed) { return CNRunComputes(form, changed); }
