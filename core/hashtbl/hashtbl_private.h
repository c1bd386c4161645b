/*
 * hashtbl_private.h - what the two containers share inside the core and what the
 * keyed lists and the tests reach beyond the exported interface.
 */
#ifndef HASHTBL_PRIVATE_H
#define HASHTBL_PRIVATE_H

#include <cstdint>

#include "pws_core_internal.h"

/* True when exactly one of a key text and a non-zero integer key is given. */
bool ea_valid_key(const char *keyText, uintptr_t intKey);

/* The sizing rule both containers share: size is the room, used what is stored.  The new
 * room when it must change (doubling from first when full; halving at a quarter full unless
 * that goes below minimum or nothing is stored), or 0 when it stays. */
uint32_t ht_next_size(uint32_t used, uint32_t size, uint32_t first, uint32_t minimum, bool growing);

struct EAArray;
struct HTTable;

/* Delete the element at position pos of an array (the last one moves into its place). */
int16_t ea_delete_at(EAArray *array, uint32_t pos);

#endif
