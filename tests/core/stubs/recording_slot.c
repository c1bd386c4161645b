/* The slot every table of the stub tests points at.  Each stub calls it with its
 * own signature (the object first, then whatever the operation passes); it reads
 * only the object, counts the call, may report an error, and answers a word whose
 * low half serves the 16-bit results.  Written in C so that a sanitizer checking
 * the callee's C++ signature leaves these deliberate calls alone. */
#include <stdint.h>

#include "stub_slot.h"
#include "tess_err.h"

struct StubSlotBehaviour stub_slot_behaviour;

uintptr_t stub_recording_slot(PWSObject *object) {
    ++stub_slot_behaviour.calls;
    stub_slot_behaviour.lastObject = object;
    if (stub_slot_behaviour.report) TE_REPORT(TE_ERROR, 0, 9999, TE_MSG_INVALID_PARAMETERS);
    return stub_slot_behaviour.answer;
}
