/*
 * fl_sign.h - what the transmit and sign filters and the signature machinery share
 * inside the form library: the filter lists of one source node, the two filter
 * predicates, the marking of the omit bits, the signed text, and the locks.
 *
 * Predicates answer 0 when the node passes, -1 when it is left out and -10 when the
 * filter could not decide (reported); callers treat -10 as a failure.
 */
#ifndef FL_SIGN_H
#define FL_SIGN_H

#include "pwx_object.h"

/* Filter modes (also write flags). */
#define FL_FILTER_TRANSMIT 0x2u
#define FL_FILTER_SAVE 0x4u
#define FL_FILTER_SIGN 0x20u
#define FL_FILTER_MODES (FL_FILTER_TRANSMIT | FL_FILTER_SAVE | FL_FILTER_SIGN)

/* Predicate answers. */
#define FL_PASS 0
#define FL_OMIT (-1)
#define FL_UNDECIDED (-10)

/* The eight filter lists of a source node, one per slot (NULL where absent):
 * item references, groups, data groups, item types, option references, option
 * names, the written format, page references. */
#define FL_FILTER_SLOTS 8
struct FLFilter {
    PWSObject *slot[FL_FILTER_SLOTS] = {};
};

/* Collect into *filter the lists of source for mode (2, 4 or 32), or, in mode 0, the
 * options codes[i] (-1: none) or references refs[i] name (count slots, 0 meaning 8):
 * 0, or -1 after a report (118 for a failed lookup, 107 for no source or filter). */
int16_t UFLGetFilterOptions(PWSObject *form, uint32_t mode, const int32_t *codes, const char *const *refs,
                            int16_t count, PWSObject *source, FLFilter *filter);

/* Whether the sign or transmit filter of source lets node through, for locks (the
 * filter collected from source): 0, -1 or -10. */
int16_t UFLFilterPermitsNode(uint32_t mode, PWSObject *source, PWSObject *node);
/* The same with a filter already collected (NULL: collected from source). */
int16_t fl_filter_permits_node(uint32_t mode, PWSObject *source, const FLFilter *filter, PWSObject *node);
/* Whether node is written through the filter of source: 0, -1 or -10. */
int16_t UFLWriteFilterPermitsNode(uint32_t mode, PWSObject *source, const FLFilter *filter, PWSObject *node);

/* Mark every node of form kept or omitted (bit 0 of its flag word) for the filter of
 * source that flags select (codes, refs and count as for UFLGetFilterOptions, for mode
 * 0): 0, or the failure after a report at id. */
int16_t fl_mark_transmit_flags(PWSObject *form, PWSObject *source, uint32_t flags, const int32_t *codes,
                               const char *const *refs, int16_t count, uint32_t id);

/* The text a signature item covers: the form written through its sign filter, with
 * the same flags whenever it is written (signing and verifying share it).  0 with a
 * new text (cp_free), or -1 after a report at id. */
int16_t fl_signed_text(PWSObject *form, PWSObject *signature, char **text, uint32_t id);

/* Raise (UFLSetSigLocks) or lower (UFLClearSigLocks) by one the lock count of every
 * node the signature item covers: 0, or -1 after a report. */
int16_t UFLSetSigLocks(PWSObject *form, PWSObject *signature);
int16_t UFLClearSigLocks(PWSObject *form, PWSObject *signature);

/* Verify every signature of form and lock what the valid ones cover (the form's
 * reading does this): 0 with *result (0, -1 or -2), or -1 after a report. */
int16_t fl_verify_all_signatures(PWSObject *form, int16_t quiet, int16_t noLock, int16_t *result, uint32_t id);

#endif
