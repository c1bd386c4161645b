/*
 * cp_mem.h - the one allocator and the NULL-tolerant text routines shared by
 * every module.
 *
 * Whatever a core function hands out is allocated with cp_malloc and freed by the
 * caller with cp_free, whichever module the caller lives in.  A NULL text counts
 * as the empty text; none of these routines reports an error.
 */
#ifndef CP_MEM_H
#define CP_MEM_H

#include "pws_export.h"

PWS_BEGIN_DECLS

/* New block of size bytes (size 0 gives a valid empty block), or NULL. */
PWS_API void *cp_malloc(size_t size);
/* Resize; NULL block allocates, new size 0 frees and answers NULL.  oldSize is ignored. */
PWS_API void *cp_realloc(void *block, size_t newSize, size_t oldSize);
/* Free a block from cp_malloc; NULL does nothing. */
PWS_API void cp_free(void *block);

/* Length of text; NULL is 0. */
PWS_API int32_t cp_strlen(const char *text);
/* Copy source into dest (NULL source empties dest); NULL dest answers NULL. */
PWS_API char *cp_strcpy(char *dest, const char *source);
/* Append source to dest; NULL dest answers NULL, NULL source leaves dest. */
PWS_API char *cp_strcat(char *dest, const char *source);
/* a minus b at the first difference; NULL equals the empty text. */
PWS_API int32_t cp_strcmp(const char *a, const char *b);
/* New copy of text; NULL gives a new empty text.  NULL only when memory fails. */
PWS_API char *cp_strdup(const char *text);
/* First occurrence of c (0 finds the terminator); NULL text answers NULL. */
PWS_API char *cp_strchr(const char *text, int c);
/* Copy count bytes front to back; NULL dest answers NULL, NULL source or count<=0 copies nothing. */
PWS_API void *cp_memcpy(void *dest, const void *source, int32_t count);
/* -1, 0 or 1 over at most count characters; NULL as for cp_strcmp. */
PWS_API int32_t cp_strncmp(const char *a, const char *b, int32_t count);
/* Last occurrence of c (0 finds the terminator); NULL text answers NULL. */
PWS_API char *cp_strrchr(const char *text, int c);
/* First occurrence of pattern; either NULL answers NULL; an empty pattern is text itself. */
PWS_API char *cp_strstr(const char *text, const char *pattern);
/* Free count texts of *list, then the array (a count of 0 frees it alone); clear *list. */
PWS_API void cp_freelist(char ***list, int32_t count);
/* Fill count bytes (count<=0 does nothing). */
PWS_API void *cp_memset(void *block, int value, int32_t count);
/* Upper-case / lower-case text in place. */
PWS_API char *cp_strupr(char *text);
PWS_API char *cp_strlwr(char *text);
/* Copy at most count characters and always a terminator (dest holds count+1 bytes). */
PWS_API char *cp_strncpy(char *dest, const char *source, int32_t count);
/* Append at most count characters and a terminator. */
PWS_API char *cp_strncat(char *dest, const char *source, int32_t count);
/* Case-insensitive cp_strcmp (difference of upper-cased characters). */
PWS_API int32_t cp_stricmp(const char *a, const char *b);
/* Case-insensitive cp_strncmp: -1, 0 or 1. */
PWS_API int32_t cp_strnicmp(const char *a, const char *b, int32_t count);
/* Case-insensitive cp_strstr. */
PWS_API char *cp_stristr(const char *text, const char *pattern);
/* First character of text that occurs in set; either NULL answers NULL. */
PWS_API char *cp_strpbrk(const char *text, const char *set);
/* *textp := old text + text + c (c 0 adds nothing visible); 0, or -1 leaving *textp unchanged. */
PWS_API int16_t cp_append(char **textp, const char *text, char c);

PWS_END_DECLS

#endif
