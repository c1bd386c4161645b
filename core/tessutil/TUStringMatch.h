/*
 * TUStringMatch.h - the wildcard matcher behind TUCSMatchWildcards and
 * TUCIMatchWildcards, over a counted text so the search facility can match a
 * word inside a longer text without copying it.
 */
#ifndef TU_STRING_MATCH_H
#define TU_STRING_MATCH_H

#include <cstddef>
#include <cstdint>

namespace tu {

/* 0 for no match, else the number of text characters covered before the
 * pattern's final run of stars (length when it ends otherwise); -1 when memory
 * fails (108 reported). */
int32_t match_wildcards(const char *pattern, const char *text, size_t length, bool ignoreCase);

}  // namespace tu

#endif
