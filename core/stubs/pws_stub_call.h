/*
 * pws_stub_call.h - the steps every interface stub shares.
 *
 * A stub checks its arguments, presets its outputs, finds its slot in the
 * object's table at the interface's level, calls it and turns the outcome into
 * its result and error records.  These helpers hold the parts that are the same
 * for every stub, so the generated and hand-written stubs stay a few lines each.
 * Every record carries the stub's own id as location and its source name.
 * The procedure binders, which fill an object's own table slot by slot, share
 * one function here as well.
 */
#ifndef PWS_STUB_CALL_H
#define PWS_STUB_CALL_H

#include "pwx_object.h"
#include "pwx_registry.h"
#include "tess_err.h"
#ifndef PWS_CLIENT
#include "pwx_stub_answers.h"
#include "stubs/pws_slots.h"
#endif

/* The few steps every call takes are written into each stub. */
#define PWS_STUB_INLINE inline __attribute__((always_inline))

/* The constants of one stub. */
struct PWSStubSite {
    const char *source;   /* the stub source's name, reported with every record */
    uint32_t id;          /* the stub's function id: the location of its records */
    int32_t level;        /* the level whose table the stub reads */
    uint32_t minVersion;  /* the lowest implementation version it accepts */
    int32_t slot;         /* the slot it calls */
    const char *iface;    /* global stubs: the interface name looked up; else NULL */
    int32_t number;       /* global stubs: that interface's number; else PWS_IFACE_NUMBER_NONE */
};

/* Report a missing object or required argument (8, 0, id, 107). */
void PWSStub_BadArgs(const PWSStubSite *site, int line);

/* The procedure in the stub's slot of the object's table, or NULL after a report:
 * 749 when the object has no table at the level, the table is older than the
 * minimum version or too short for the slot; 144 when the slot is empty. */
PWSProc PWSStub_SlotChecked(const PWSStubSite *site, const PWSObject *object, int line);
PWS_STUB_INLINE PWSProc PWSStub_Slot(const PWSStubSite *site, const PWSObject *object, int line) {
    // The usual case in line: a table that has the slot filled.
    const VEPV *vepv = object->vepv;
    if (vepv && site->level < vepv->levelCount) {
        const EPV *table = vepv->tables[site->level];
        if (table && table->version >= site->minVersion && site->slot < table->slotCount) {
            if (PWSProc proc = table->procs[site->slot]) return proc;
        }
    }
    return PWSStub_SlotChecked(site, object, line);
}

/* A status slot's answer: 0 stays 0; anything else is reported (32, r, id, 118)
 * and becomes -1. */
int16_t PWSStub_StatusChecked(const PWSStubSite *site, int16_t result, int line);
PWS_STUB_INLINE int16_t PWSStub_Status(const PWSStubSite *site, int16_t result, int line) {
    return result == 0 ? 0 : PWSStub_StatusChecked(site, result, line);
}

/* What a value stub reads before its call: the error seed, or PWS_STUB_NONE_PENDING
 * when no error is pending.  A record that makes an error pending moves the seed, so
 * while none is pending the seed itself need not be read (it is read under a lock). */
#define PWS_STUB_NONE_PENDING INT64_MIN
PWS_STUB_INLINE int64_t PWSStub_Seed(void) { return TEIsError() != 0 ? PWS_STUB_NONE_PENDING : TEGetErrorSeed(); }

/* True (after reporting (32, 0, id, 118)) when a value slot reported a failure
 * during its call: an error is pending and the seed moved since seed was read
 * (PWSStub_Seed, or TEGetErrorSeed).  In the core the pending error must be one the
 * calling thread reported: another thread's report is not this call's failure. */
bool PWSStub_ValueFailedChecked(const PWSStubSite *site, int64_t seed, int line);
PWS_STUB_INLINE bool PWSStub_ValueFailed(const PWSStubSite *site, int64_t seed, int line) {
    // Nothing pending after the call: nothing was reported during it.
    return TEIsError() != 0 ? false : PWSStub_ValueFailedChecked(site, seed, line);
}

/* Global stubs: the object registered under the site's interface name at its
 * minimum version, or NULL after a report (118 with the lookup's status, or 550
 * with the interface name when nothing is registered). */
PWSObject *PWSStub_Lookup(const PWSStubSite *site, int line);

/* PWSStub_Lookup, after which the registry keeps the answer for the site's interface
 * number when it vouches for it (PWXKeepAnswer). */
PWSObject *PWSStub_LookupKeeping(const PWSStubSite *site, int line);

/* Global stubs: what PWSStub_Lookup answers.  The answer the registry keeps for the
 * site's interface serves without a lookup while the registry has not changed since
 * (PWXKeptAnswer). */
PWS_STUB_INLINE PWSObject *PWSStub_Find(const PWSStubSite *site, int line) {
#ifndef PWS_CLIENT
    if (PWSObject *kept = PWXKeptAnswer(site->number)) return kept;
    return PWSStub_LookupKeeping(site, line);
#else
    return PWSStub_Lookup(site, line);
#endif
}

/* Close stubs: the status of calling the slot on *objectVar; 0 without calling
 * anything when it holds NULL; the variable is cleared only on success. */
int16_t PWSStub_Close(const PWSStubSite *site, PWSObject **objectVar, int line);

/* The constants of one procedure binder. */
typedef PWSStatus (*PWSBinderProc)(PWSObject *object, PWSProc procedure, uint32_t functionId);
struct PWSBinderSite {
    const char *source;   /* the stub source's name, reported with every record */
    uint32_t id;          /* the binder's own id: the location of its records */
    int32_t level;        /* the level whose table it fills */
    const uint32_t *ids;  /* ids[k] names slot k */
    int32_t count;        /* number of slots the binder maps */
    PWSBinderProc parent; /* where every other id goes */
};

/* A binder: store procedure (NULL allowed) into the slot that functionId names in
 * the object's table at the site's level and answer 0; pass any other id to the
 * parent, whose failure s is reported (32, s, id, 118) and answered unchanged.
 * -1 after 107 (NULL object or id 0) or 749 (no table at the level, or a table
 * too short for the slot: nothing is written outside the table). */
PWSStatus PWSStub_Bind(const PWSBinderSite *site, PWSObject *object, PWSProc procedure, uint32_t functionId,
                       int line);

#endif
