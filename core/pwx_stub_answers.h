/*
 * pwx_stub_answers.h - what the registry keeps for the global stubs: for each interface,
 * by its number (PWS_IFACE_NUMBER_...), the object a lookup of it at its version last
 * answered, with the change count under which the registry vouched for that answer.
 * Every global stub's call reads it without a lock (PWXStubAnswers.cpp); the registry
 * makes it with its tables and drops it with them.
 */
#ifndef PWX_STUB_ANSWERS_H
#define PWX_STUB_ANSWERS_H

#include <cstdint>

#include "pwx_object.h"

/* The answer kept for interface number while the registry has not changed since it
 * was kept and its lookup procedure is still its own; else NULL (look it up). */
PWSObject *PWXKeptAnswer(int32_t number);
/* After a lookup of name at version (interface number's name and version) answered
 * object: kept for number when the registry vouches for that very answer under its
 * current change count (PWXRecallLookup), else nothing is kept. */
void PWXKeepAnswer(int32_t number, const char *name, uint32_t version, PWSObject *object);

#endif
