/*
 * dp_filter_procs.h - the pool procedures of a filter class: each forwards to the
 * filter's inner pool through the public stub of the same slot.  The two filter
 * classes differ only in the ids they report under, so one template serves both.
 */
#ifndef DP_FILTER_PROCS_H
#define DP_FILTER_PROCS_H

#include "tess_dp/dp_internal.h"
#include "pws_class.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace dpfilter {

// Supplies the functions a filter pool class puts in its pool-level table. The calls that move or
// query data first go through one lookup, which yields the filter's record only when it also has
// an inner pool and otherwise reports under an id from I; the slot then answers its own failure
// value. Close deletes the pool object itself, and the default option slots need no inner pool.
// The table builder fills an array the caller provides, and the functions keep no state of their
// own.
template <const Ids &I>
struct Procs {
    // A non-null answer guarantees st->inner is set, so callers test one pointer and add no second
    // report.
    static DPFilterState *state(PWSObject *pool, uint32_t id) {
        DPFilterState *st = DPFilterStateOf(pool);
        if (!st || !st->inner) PWS_REPORT(TE_ERROR, 0, id, TE_MSG_INVALID_PARAMETERS);
        return st && st->inner ? st : nullptr;
    }
    static int32_t read(PWSObject *pool, void **buffer, int32_t, int32_t size, int32_t count) {
        // The comma makes the report first and then returns 0, so to the caller a bad argument
        // looks like a read of no items.
        if (!buffer) return PWS_BAD_ARGS(I.read), 0;
        DPFilterState *st = state(pool, I.read);
        return st ? DPRead(*buffer, size, count, st->inner) : 0;
    }
    static int32_t write(PWSObject *pool, const void *buffer, int32_t, int32_t size, int32_t count) {
        if (!buffer) return PWS_BAD_ARGS(I.write), 0;
        DPFilterState *st = state(pool, I.write);
        return st ? DPWrite(buffer, size, count, st->inner) : 0;
    }
    static int32_t tell(PWSObject *pool) {
        DPFilterState *st = state(pool, I.tell);
        return st ? DPTell(st->inner) : -1;
    }
    static int16_t seek(PWSObject *pool, int32_t offset, int16_t whence) {
        DPFilterState *st = state(pool, I.seek);
        return st ? DPSeek(st->inner, offset, whence) : -1;
    }
    static int16_t eof(PWSObject *pool) {
        DPFilterState *st = state(pool, I.eof);
        return st ? DPEof(st->inner) : -1;
    }
    static int16_t close(PWSObject *pool) {
        if (!pool) {
            PWS_REPORT(TE_ERROR, 0, I.close, TE_MSG_INVALID_PARAMETERS);
            return -1;
        }
        // The filter state is not looked up here, so a pool that has no inner pool can still be
        // deleted.
        return PWSObject_DeleteObject(pool);
    }
    // This and the next three slots share I.misc, so a report's id does not tell which of the four
    // failed.
    static int16_t getc(PWSObject *pool) {
        DPFilterState *st = state(pool, I.misc);
        return st ? DPGetc(st->inner) : -1;
    }
    static int16_t putc(PWSObject *pool, int16_t ch) {
        DPFilterState *st = state(pool, I.misc);
        // The slot takes the pool first, the stub takes it last.
        return st ? DPPutc(ch, st->inner) : -1;
    }
    static int16_t ungetc(PWSObject *pool, int16_t ch) {
        DPFilterState *st = state(pool, I.misc);
        return st ? DPUnGetc(ch, st->inner) : -1;
    }
    static int16_t flush(PWSObject *pool) {
        DPFilterState *st = state(pool, I.misc);
        return st ? DPFlush(st->inner) : -1;
    }
    static int16_t get_option(PWSObject *pool, const char *name, uintptr_t *value) {
        if (!pool || !name || !value) {
            PWS_REPORT(TE_ERROR, 0, I.getOption, TE_MSG_INVALID_PARAMETERS);
            return -1;
        }
        *value = 0;
        // Any name succeeds with value 0, so a caller cannot tell an unknown option from one that
        // is zero.
        return 0;
    }
    static int16_t set_option(PWSObject *pool, const char *name, uintptr_t) {
        if (!pool || !name) {
            PWS_REPORT(TE_ERROR, 0, I.setOption, TE_MSG_INVALID_PARAMETERS);
            return -1;
        }
        return 0;
    }
    /* The slots at the pool level; DPGets, DPCopyFile, DPCopyBytes, DPBigRead and
     * DPBigWrite stay NULL (inherited).  getOption and setOption may be replaced
     * by the class's own. */
    static void table(PWSProc slots[PWS_SLOT_COUNT_DataPool], PWSProc getOption = nullptr,
                      PWSProc setOption = nullptr) {
        // Clearing comes first because the caller's array may hold anything, and a leftover
        // pointer would pass for a procedure.
        for (int i = 0; i < PWS_SLOT_COUNT_DataPool; ++i) slots[i] = nullptr;
        slots[PWS_SLOT_DPRead] = PWSSlot(read);
        slots[PWS_SLOT_DPWrite] = PWSSlot(write);
        slots[PWS_SLOT_DPTell] = PWSSlot(tell);
        slots[PWS_SLOT_DPSeek] = PWSSlot(seek);
        slots[PWS_SLOT_DPEof] = PWSSlot(eof);
        slots[PWS_SLOT_DPClose] = PWSSlot(close);
        slots[PWS_SLOT_DPGetc] = PWSSlot(getc);
        slots[PWS_SLOT_DPPutc] = PWSSlot(putc);
        slots[PWS_SLOT_DPUnGetc] = PWSSlot(ungetc);
        slots[PWS_SLOT_DPFlush] = PWSSlot(flush);
        // Each override stands alone: table(slots, f) installs f here and keeps the default
        // set_option.
        slots[PWS_SLOT_DPGetOption] = getOption ? getOption : PWSSlot(get_option);
        slots[PWS_SLOT_DPSetOption] = setOption ? setOption : PWSSlot(set_option);
    }
};

}  // namespace dpfilter

#endif
