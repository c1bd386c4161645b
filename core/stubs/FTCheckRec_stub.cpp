/*
 * FTCheckRec_stub.cpp - FTDestroy, the check-record stub that takes the address
 * of the caller's check-record variable and clears it once the record is gone.
 * The other check-record stubs are generated from the catalogue.
 */
#include "stubs/pws_stub_call.h"
#include "pws_stubs.h"
#include "stubs/pws_stub_sites.h"

int16_t FTDestroy(PWSObject **checkRecVar) { return PWSStub_Close(&kStubSite_FTDestroy, checkRecVar, __LINE__); }
