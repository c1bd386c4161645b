/*
 * fl_vocabulary.h - the item and option tables that tools/gen_vocabulary.py makes
 * from vocabulary.tbl: names in ascending byte order, the code of each name, the
 * name position of each code, the first-letter index and the validity table.
 */
#ifndef FL_VOCABULARY_H
#define FL_VOCABULARY_H

#include <cstdint>

extern const char *const kItemNames[];
extern const uint16_t kItemCodes[];
extern const int16_t kItemPositionByCode[];
extern const int16_t kItemLetterIndex[27];
extern const char *const kOptionNames[];
extern const uint16_t kOptionCodes[];
extern const int16_t kOptionPositionByCode[];
extern const int16_t kOptionLetterIndex[27];
extern const int32_t kItemCount;
extern const int32_t kOptionCount;
/* Rows in option name order, columns in item name order. */
extern const uint32_t kValidity[][21];

#endif
