/*
 * pws_tables.h - the constant tables the build generates from the functions.tbl
 * and strings.tbl files of every core component (tools/gen_core_tables.py).
 */
#ifndef PWS_TABLES_H
#define PWS_TABLES_H

#include <cstddef>
#include <cstdint>

/* One procedure number and the core function that bears it; sorted by number. */
struct PWSProcRow {
    uint32_t number;
    void *address;
};

/* One numbered text of the core (function names and messages); sorted by number. */
struct PWSStringRow {
    uint32_t number;
    const char *text;
};

extern const PWSProcRow pws_proc_table[];
extern const size_t pws_proc_table_count;
extern const PWSStringRow pws_core_strings[];
extern const size_t pws_core_string_count;

#endif
