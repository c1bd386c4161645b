/*
 * tg_globals.h - what the registry's general lookup of a global shares with the
 * remembered lookup beside it.
 */
#ifndef TG_GLOBALS_H
#define TG_GLOBALS_H

#include <cstdint>

/* The general lookup, under the registry's lock: TGLookUpGlobal's status and value for
 * key (which is not 0), and in *changes the registry's change count the answer belongs
 * to: the answer stands while the count is the same. */
int16_t tg_look_up_global_locked(uint32_t key, uintptr_t *value, uint64_t *changes);

/* The registry's change count: moved, under the writer's lock, by every change of a
 * global and by the registry's start and end; never 0. */
uint64_t tg_global_changes();

#endif
