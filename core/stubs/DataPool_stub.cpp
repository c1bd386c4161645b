/*
 * DataPool_stub.cpp - the data-pool stubs whose shape differs from the rest.
 *
 * The stream operations follow the C library's stream functions: the pool comes
 * last (DPRead(buffer, size, count, pool)), and the slot still receives it first.
 * DPRead, DPGets and DPBigRead hand the slot the address of their own copy of the
 * caller's buffer pointer (and length), so what the slot does to those copies
 * never reaches the caller.  DPClose clears the caller's pool variable once the
 * pool has closed.  The regular data-pool stubs are generated from the catalogue.
 */
#include "stubs/pws_stub_call.h"
#include "pws_stubs.h"
#include "stubs/pws_stub_sites.h"
#include "tess_err.h"

namespace {

// Calls a value slot and applies the value rule: the slot's answer, or fail after
// it reported during the call.
template <class R, class... Args>
R call_value(const PWSStubSite &s, PWSObject *pool, R fail, Args... args) {
    if (!pool) {
        PWSStub_BadArgs(&s, __LINE__);
        return fail;
    }
    auto proc = reinterpret_cast<R (*)(PWSObject *, Args...)>(PWSStub_Slot(&s, pool, __LINE__));
    if (!proc) return fail;
    const int64_t seed = PWSStub_Seed();
    R result = proc(pool, args...);
    if (PWSStub_ValueFailed(&s, seed, __LINE__)) return fail;
    return result;
}

template <class... Args>
int16_t call_status(const PWSStubSite &s, PWSObject *pool, Args... args) {
    if (!pool) {
        PWSStub_BadArgs(&s, __LINE__);
        return -1;
    }
    auto proc = reinterpret_cast<int16_t (*)(PWSObject *, Args...)>(PWSStub_Slot(&s, pool, __LINE__));
    if (!proc) return -1;
    return PWSStub_Status(&s, proc(pool, args...), __LINE__);
}

}  // namespace

int32_t DPRead(void *buffer, int32_t size, int32_t count, PWSObject *pool) {
    void *copy = buffer;
    return call_value<int32_t, void **, int32_t, int32_t, int32_t>(kStubSite_DPRead, pool, 0, &copy, 0, size, count);
}

int32_t DPWrite(const void *buffer, int32_t size, int32_t count, PWSObject *pool) {
    return call_value<int32_t, const void *, int32_t, int32_t, int32_t>(kStubSite_DPWrite, pool, 0, buffer, 0, size,
                                                                         count);
}

int16_t DPClose(PWSObject **poolVar) { return PWSStub_Close(&kStubSite_DPClose, poolVar, __LINE__); }

int16_t DPPutc(int16_t c, PWSObject *pool) { return call_value<int16_t, int16_t>(kStubSite_DPPutc, pool, -1, c); }

int16_t DPUnGetc(int16_t c, PWSObject *pool) { return call_value<int16_t, int16_t>(kStubSite_DPUnGetc, pool, -1, c); }

char *DPGets(char *buffer, int32_t size, PWSObject *pool) {
    char *copy = buffer;
    return call_value<char *, char **, int32_t>(kStubSite_DPGets, pool, nullptr, &copy, size);
}

int16_t DPBigRead(void *buffer, int32_t length, PWSObject *pool) {
    void *bufferCopy = buffer;
    int32_t lengthCopy = length;
    return call_status<void **, int32_t *>(kStubSite_DPBigRead, pool, &bufferCopy, &lengthCopy);
}

int16_t DPBigWrite(const void *buffer, int32_t length, PWSObject *pool) {
    return call_status<const void *, int32_t>(kStubSite_DPBigWrite, pool, buffer, length);
}
