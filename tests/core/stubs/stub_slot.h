/* The recording slot of the stub tests (recording_slot.c) and what it does. */
#ifndef STUB_SLOT_H
#define STUB_SLOT_H

#include "pwx_object.h"

PWS_BEGIN_DECLS

struct StubSlotBehaviour {
    uintptr_t answer; /* returned (status and 16-bit slots read its low bits) */
    int report;       /* report an error of its own before answering */
    int calls;
    PWSObject *lastObject;
};

extern struct StubSlotBehaviour stub_slot_behaviour;

uintptr_t stub_recording_slot(PWSObject *object);

PWS_END_DECLS

#endif
