/*
 * formNodeP_stub.cpp - the two node stubs that pass their count to the slot
 * through a 16-bit temporary of their own and copy it to the caller only after a
 * call that did not fail.  The other node stubs are generated from the catalogue.
 */
#include "stubs/pws_stub_call.h"
#include "pws_stubs.h"
#include "stubs/pws_stub_sites.h"
#include "tess_err.h"

namespace {

uintptr_t change_list(const PWSStubSite &s, PWSObject *object, int16_t *count) {
    if (!object || !count) {
        PWSStub_BadArgs(&s, __LINE__);
        return 0;
    }
    *count = 0;
    auto proc = reinterpret_cast<uintptr_t (*)(PWSObject *, int16_t *)>(PWSStub_Slot(&s, object, __LINE__));
    if (!proc) return 0;
    int16_t temporary = 0;
    const int64_t seed = PWSStub_Seed();
    uintptr_t list = proc(object, &temporary);
    if (PWSStub_ValueFailed(&s, seed, __LINE__)) return 0;
    *count = temporary;
    return list;
}

}  // namespace

uintptr_t UFLGetChangeList(PWSObject *node, int16_t *count) { return change_list(kStubSite_UFLGetChangeList, node, count); }

uintptr_t UFLGetFormatChangeList(PWSObject *node, int16_t *count) {
    return change_list(kStubSite_UFLGetFormatChangeList, node, count);
}
