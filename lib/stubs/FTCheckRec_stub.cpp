/*
 * FTCheckRec_stub.cpp - FTDestroy, the check-record stub that takes the address
 * of the caller's check-record variable and clears it once the record is gone.
 * The other check-record stubs are generated from the catalogue.
 */
#include "stubs/pws_stub_call.h"
#include "pws_stubs.h"

int16_t FTDestroy(PWSObject **objectVar) {
    static constexpr PWSStubSite s = {"FTCheckRec_stub", 2308, 2, PWS_VERSION_1_0, 0, nullptr};
    return PWSStub_Close(&s, objectVar, __LINE__);
}
