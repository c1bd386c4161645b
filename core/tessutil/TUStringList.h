/*
 * TUStringList.h - building the cp_malloc'd text arrays the list functions hand
 * out, shared by the splitting and the search-word functions.
 */
#ifndef TU_STRING_LIST_H
#define TU_STRING_LIST_H

#include <string>
#include <vector>

namespace tu {

/* New array of copies of pieces (NULL for none, or when memory fails; then
 * nothing is left allocated).  Free with TUFreeList. */
char **list_from(const std::vector<std::string> &pieces);

}  // namespace tu

#endif
