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
#include "tess_err.h"

namespace {

const char kSource[] = "DataPool_stub";
constexpr uint32_t kLevel = 2;

constexpr PWSStubSite site(uint32_t id, int32_t slot) { return {kSource, id, kLevel, PWS_VERSION_1_0, slot, nullptr}; }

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
    const int32_t seed = TEGetErrorSeed();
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

int32_t DPRead(void *a1, int32_t a2, int32_t a3, PWSObject *object) {
    static constexpr PWSStubSite s = site(1304, 0);
    void *copy = a1;
    return call_value<int32_t, void **, int32_t, int32_t, int32_t>(s, object, 0, &copy, 0, a2, a3);
}

int32_t DPWrite(const void *a1, int32_t a2, int32_t a3, PWSObject *object) {
    static constexpr PWSStubSite s = site(1305, 1);
    return call_value<int32_t, const void *, int32_t, int32_t, int32_t>(s, object, 0, a1, 0, a2, a3);
}

int16_t DPClose(PWSObject **objectVar) {
    static constexpr PWSStubSite s = site(1302, 5);
    return PWSStub_Close(&s, objectVar, __LINE__);
}

int16_t DPPutc(int16_t a1, PWSObject *object) {
    static constexpr PWSStubSite s = site(1373, 7);
    return call_value<int16_t, int16_t>(s, object, -1, a1);
}

int16_t DPUnGetc(int16_t a1, PWSObject *object) {
    static constexpr PWSStubSite s = site(1309, 8);
    return call_value<int16_t, int16_t>(s, object, -1, a1);
}

char *DPGets(char *a1, int32_t a2, PWSObject *object) {
    static constexpr PWSStubSite s = site(1310, 9);
    char *copy = a1;
    return call_value<char *, char **, int32_t>(s, object, nullptr, &copy, a2);
}

int16_t DPBigRead(void *a1, int32_t a2, PWSObject *object) {
    static constexpr PWSStubSite s = site(1377, 12);
    void *copy = a1;
    int32_t length = a2;
    return call_status<void **, int32_t *>(s, object, &copy, &length);
}

int16_t DPBigWrite(const void *a1, int32_t a2, PWSObject *object) {
    static constexpr PWSStubSite s = site(1378, 13);
    return call_status<const void *, int32_t>(s, object, a1, a2);
}
