/*
 * tu_string.h - the core's text utilities: comparisons that tolerate missing
 * texts, case changes, growing concatenation, cutting and splitting, white-space
 * and separator clean-up, backslash escapes, wildcard matching, and the search
 * facility that turns a search text into words and finds the next hit.
 *
 * Texts are 8-bit and zero-terminated; a character with the high bit set is
 * neither white space nor a letter.  New texts and arrays come from cp_malloc and
 * are freed by the caller (cp_free, TUFreeList).  Functions that work "in place"
 * change the caller's text.
 */
#ifndef TU_STRING_H
#define TU_STRING_H

#include "pws_export.h"

PWS_BEGIN_DECLS

/* Compare two texts; NULL or empty sorts first (both: 0, only a: -1, only b: 1),
 * else the byte comparison. */
PWS_API int32_t TUStrcmp(const char *a, const char *b);
/* As TUStrcmp, but when both texts are given they compare ignoring case. */
PWS_API int32_t TUStricmp(const char *a, const char *b);
/* As TUStricmp over at most count characters. */
PWS_API int32_t TUStrnicmp(const char *a, const char *b, int32_t count);
/* Length of text; 0 for NULL. */
PWS_API int32_t TUStrlen(const char *text);
/* First occurrence of part in text; NULL when either is NULL or part does not occur. */
PWS_API char *TUStrstr(const char *text, const char *part);
/* Lower-case text in place and return it; NULL stays NULL. */
PWS_API char *TUStrToLower(char *text);
/* Upper-case text in place; NULL reports 107. */
PWS_API void TUStrToUpper(char *text);
/* *growing := *growing + text + c (c 0 adds nothing); the old text is freed.
 * 1 on success, 0 after reporting 107 (no address) or 108 (memory). */
PWS_API int16_t TUStrcat(char **growing, const char *text, char c);
/* End text at its first delimiter and return what follows it; NULL (text
 * unchanged) when no delimiter occurs. */
PWS_API char *TUStrtok(char *text, const char *delimiters);
/* Number of occurrences of c in text; 0 for NULL. */
PWS_API int32_t TUStrFreq(const char *text, char c);
/* The text after its leading characters that are in set. */
PWS_API char *TUStrSkip(const char *text, const char *set);
/* Turn every blank of text into '_', in place. */
PWS_API void TUSpacesToUnderscores(char *text);
/* 1 when text is an optional '-' and one or more decimal digits, else 0. */
PWS_API int32_t TUStrNumeric(const char *text);
/* Number of digits of number in base (2 or more); 1 for 0; 0 for a bad base. */
PWS_API int32_t TUNumDigits(uint32_t number, int32_t base);
/* 1 when text is NULL, empty or only white space, else 0. */
PWS_API int32_t TUBlankStr(const char *text);
/* In place: a doubled backslash becomes one, any other backslash is dropped and
 * the character after it kept. */
PWS_API void TURemoveEscapes(char *text);
/* New copy of text with a backslash before every character in set; NULL for a
 * NULL text or when memory fails. */
PWS_API char *TUAddEscapes(const char *text, const char *set);
/* 1 when pattern matches the whole text case-sensitively, else 0. */
PWS_API int32_t TUMatchWildcards(const char *pattern, const char *text);
/* Wildcard match ('*' any run, '?' one character, '\' escapes the next): 0 for no
 * match, else the number of text characters covered before a final run of stars;
 * -1 when memory fails (108 reported). */
PWS_API int32_t TUCSMatchWildcards(const char *pattern, const char *text);
/* TUCSMatchWildcards ignoring case. */
PWS_API int32_t TUCIMatchWildcards(const char *pattern, const char *text);
/* Remove leading white space of text, in place. */
PWS_API void TUKillLeadingWhitespace(char *text);
/* Remove trailing white space of text, in place. */
PWS_API void TUKillTrailingWhitespace(char *text);
/* Find the first character of set; save the character after it in *saved (may
 * be NULL), end the text there and return that position; NULL when not found. */
PWS_API char *TUFindTrailer(char *text, const char *set, char *saved);
/* In place: drop leading and trailing separators and reduce each run to one;
 * returns the new end of the text (its terminator). */
PWS_API char *TURemoveExtraSeparators(char *text, char separator);
/* Free count texts of *list and the array, and set *list to NULL. */
PWS_API void TUFreeList(char ***list, int32_t count);
/* Split text at separator (not 0) into *list (which must hold NULL): copies of the
 * pieces, empty ones included.  The count, or -1. */
PWS_API int32_t TUBuildList(const char *text, char separator, char ***list);
/* Split a command line in place into *vector (which must hold NULL) of pointers
 * into text; 1, 0 when memory fails (vector freed), -1 for bad arguments. */
PWS_API int16_t TUBuildArgs(char *text, int32_t *count, char ***vector);
/* Split a command line into *list (which must hold NULL) of copies; the count or -1. */
PWS_API int32_t TUBuildArgsList(const char *text, char ***list);
/* Turn a search text into lower-case search words in *list (which must hold NULL),
 * dropping "and", "or", "not" and the two excluded words; the count or -1. */
PWS_API int32_t TUConvertSearchToList(const char *search, char ***list, const char *excluded1,
                                      const char *excluded2);
/* Offset of the next hit of one of count search words in text after start (-1:
 * from the beginning), its length in *hitLength; -1 and -1 when none. */
PWS_API int32_t TUFindNextWord(const char *text, int32_t length, int32_t start, char **words, int32_t count,
                               int32_t *hitLength);

PWS_END_DECLS

#endif
