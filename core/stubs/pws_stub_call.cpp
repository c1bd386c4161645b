/*
 * pws_stub_call.cpp - the steps every interface stub shares: the table and slot
 * checks, the result rules of the three result kinds, the registry lookup of the
 * global stubs and the close shape; and the one body of every procedure binder.
 *
 * A stub never calls through a table it has not checked: an object whose class
 * lacks the interface's level, whose table is older than the stub needs or too
 * short for the slot answers 749, an empty slot answers 144.  A binder never
 * writes outside the object's table either: 749 again.
 *
 * The same file is compiled into the client copies (with PWS_CLIENT), where the
 * error functions and the registry are the client layer's.
 */
#include "stubs/pws_stub_call.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"
#ifndef PWS_CLIENT
#include "pws_core_internal.h"
#endif

namespace {

#ifndef PWS_CLIENT
const char kStubDate[] = __DATE__;
#endif

void report(const char *source, uint32_t id, int line, int32_t type, int32_t code, uint32_t message,
            const char *text = nullptr) {
#ifdef PWS_CLIENT
    // A client copy names its source the way the module's own build saw the stub
    // file, in lower case, and carries no build date.
    char file[96] = "../stubs/";
    size_t n = std::strlen(file);
    for (; *source && n + 1 < sizeof file; ++source, ++n)
        file[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(*source)));
    file[n] = '\0';
    TERegisterStrErrorEx(theGlobalSystem, file, nullptr, line, type, code, id, message, text);
#else
    TERegisterStrErrorEx(theGlobalSystem, source, kStubDate, line, type, code, id, message, text);
#endif
}

void report(const PWSStubSite *site, int line, int32_t type, int32_t code, uint32_t message,
            const char *text = nullptr) {
    report(site->source, site->id, line, type, code, message, text);
}

// The object's table at level, or NULL when its vector has none there.
EPV *table_at(const PWSObject *object, int32_t level) {
    const VEPV *vepv = object->vepv;
    return (vepv && level < vepv->levelCount) ? vepv->tables[level] : nullptr;
}

}  // namespace

void PWSStub_BadArgs(const PWSStubSite *site, int line) {
    report(site, line, TE_ERROR, 0, TE_MSG_INVALID_PARAMETERS);
}

PWSProc PWSStub_SlotChecked(const PWSStubSite *site, const PWSObject *object, int line) {
    const EPV *table = table_at(object, site->level);
    if (!table || table->version < site->minVersion || site->slot >= table->slotCount) {
        report(site, line, TE_ERROR, 0, PWS_MSG_OBJECT_TOO_OLD);
        return nullptr;
    }
    PWSProc proc = table->procs[site->slot];
    if (!proc) report(site, line, TE_ERROR, 0, TE_MSG_UNIMPLEMENTED);
    return proc;
}

int16_t PWSStub_StatusChecked(const PWSStubSite *site, int16_t result, int line) {
    if (result == 0) return 0;
    report(site, line, TE_ERRORINFO, result, TE_MSG_CALL_FAILED);
    return -1;
}

bool PWSStub_ValueFailedChecked(const PWSStubSite *site, int64_t seed, int line) {
    // A value slot signals failure only by reporting: an error pending that is
    // older than the call does not count.  One pending now that was not before
    // the call was reported during it.
#ifndef PWS_CLIENT
    // By this thread: another thread's report meanwhile is not this call's failure, and
    // another thread's raise taking its own lines leaves this one's.
    static_assert(PWS_STUB_NONE_PENDING == INT64_MIN, "no seed read: any report of this thread counts");
    if (!te_own_failure_since(0, seed)) return false;
#else
    if (TEIsError() != 0) return false;
    if (seed != PWS_STUB_NONE_PENDING && TEGetErrorSeed() == seed) return false;
#endif
    report(site, line, TE_ERRORINFO, 0, TE_MSG_CALL_FAILED);
    return true;
}

namespace {

PWSObject *look_up(PWSObject *registry, const PWSStubSite *site, int line) {
    int16_t quality = -1;
    PWSObject *object = nullptr;
    int16_t status = PWXLookupInterface(registry, site->iface, site->minVersion, 0, nullptr, 0, &quality, &object);
    if (status != 0) {
        report(site, line, TE_ERRORINFO, status, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    if (quality == PWX_MATCH_NONE || !object) {
        report(site, line, TE_ERROR, 0, PWS_MSG_NO_INTERFACE, site->iface);
        return nullptr;
    }
    return object;  // a partial match serves like a full one
}

}  // namespace

PWSObject *PWSStub_Lookup(const PWSStubSite *site, int line) { return look_up(PWSGetGlobalPWX(), site, line); }

#ifndef PWS_CLIENT
PWSObject *PWSStub_LookupKeeping(const PWSStubSite *site, int line) {
    PWSObject *object = look_up(PWSGetGlobalPWX(), site, line);
    if (object) PWXKeepAnswer(site->number, site->iface, site->minVersion, object);
    return object;
}
#endif

int16_t PWSStub_Close(const PWSStubSite *site, PWSObject **objectVar, int line) {
    if (!objectVar) {
        PWSStub_BadArgs(site, line);
        return -1;
    }
    PWSObject *object = *objectVar;
    if (!object) return 0;
    auto proc = reinterpret_cast<int16_t (*)(PWSObject *)>(PWSStub_Slot(site, object, line));
    if (!proc) return -1;
    if (PWSStub_Status(site, proc(object), line) != 0) return -1;
    *objectVar = nullptr;
    return 0;
}

PWSStatus PWSStub_Bind(const PWSBinderSite *site, PWSObject *object, PWSProc procedure, uint32_t functionId,
                       int line) {
    if (!object || functionId == 0) {
        report(site->source, site->id, line, TE_ERROR, 0, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    const uint32_t *end = site->ids + site->count;
    const uint32_t *hit = std::find(site->ids, end, functionId);
    if (hit == end) {
        PWSStatus s = site->parent(object, procedure, functionId);
        if (s != 0) report(site->source, site->id, line, TE_ERRORINFO, s, TE_MSG_CALL_FAILED);
        return s;
    }
    const int32_t slot = static_cast<int32_t>(hit - site->ids);
    EPV *table = table_at(object, site->level);
    if (!table || slot >= table->slotCount) {
        report(site->source, site->id, line, TE_ERROR, 0, PWS_MSG_OBJECT_TOO_OLD);
        return -1;
    }
    table->procs[slot] = procedure;
    return 0;
}
