/*
 * rgb_internal.h - the colour table's entries and the steps of loading it, shared
 * by the colour-name sources and their tests.
 */
#ifndef RGB_INTERNAL_H
#define RGB_INTERNAL_H

#include <cstdint>

#include "pwx_object.h"

/* One colour: its lower-case name (owned) and its value. */
struct TURGBEntry {
    char *name;
    uint8_t red, green, blue;
};

/* Replace the entry's name with a copy of name; 0, or -1 after reporting 107 or 108. */
int16_t RGBSetName(TURGBEntry *entry, const char *name);
/* Compare the names of two entries ignoring case: the table's order. */
int32_t RGBCompare(const TURGBEntry *a, const TURGBEntry *b);
/* Read a table in the built-in layout (count, then name length, name, 0x00RRGGBB per
 * entry, little-endian) from a data pool, unless a table exists; 0, or -1 after a report. */
int16_t TURGBReadResources(PWSObject *pool);

#endif
