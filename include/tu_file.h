/*
 * tu_file.h - files, paths and folders: reading a folder entry by entry, the
 * status of a path, the file and folder parts of a path, and whole-file
 * operations (copy, backup, save, load, erase by pattern, line ends, file date).
 *
 * Paths use '/' as their separator.  Texts handed out are allocated with
 * cp_malloc and freed by the caller with cp_free.  Statuses are 16-bit: 0 for
 * success, -1 (or the negative code named) after a report.
 */
#ifndef TU_FILE_H
#define TU_FILE_H

#include <stdio.h>
#include <sys/stat.h>

#include "pws_export.h"

/* An open folder search (from TUOpendir). */
typedef struct TUDirHandle TUDIR;

PWS_BEGIN_DECLS

/* Start reading the entries of folder; NULL (errno set, nothing reported) when it cannot be read.
 * The handle is ended with TUClosedir. */
PWS_API TUDIR *TUOpendir(const char *folder);
/* Name of the next entry (no folder part; "." and ".." included), kept in the handle: valid until
 * the next TUReaddir of the same handle or its TUClosedir; NULL at the end (errno untouched) or on
 * a system error (errno set). */
PWS_API char *TUReaddir(TUDIR *dir);
/* End the search and free the handle; always 0 (a handle that is not one sets errno to EBADF). */
PWS_API int16_t TUClosedir(TUDIR *dir);
/* Restart the search at the first entry. */
PWS_API void TURewinddir(TUDIR *dir);

/* Status of path into *info (stat); 0, or -1 when it cannot be read (107 for missing arguments). */
PWS_API int16_t TUStat(const char *path, struct stat *info);
/* 0 when the status of path can be read, else -1. */
PWS_API int16_t TUPathExists(const char *path);
/* 0 when path is a folder, else -1. */
PWS_API int16_t TUIsDir(const char *path);

/* New text with the current working folder, or NULL after a report (1855). */
PWS_API char *TUGetCWD(void);
/* New text: path unchanged when it starts with '/', else joined to the current folder.
 * Nothing else is normalised.  NULL after a report. */
PWS_API char *TUGetFullPath(const char *path);
/* New text with the last part of path (trailing '/' ignored); NULL when there is none. */
PWS_API char *TUExtrFileName(const char *path);
/* New text with the folder part of path (trailing '/' ignored); "/" when path has no folder
 * part, "" for "/name".  NULL after a report. */
PWS_API char *TUExtrDirName(const char *path);
/* Remove trailing '/' in place, never the first character; 0, or -1 (107) for NULL. */
PWS_API int16_t TURemoveTrailingDelimiters(char *text);
/* Collapse every run of '/' into one, in place; 0, or -1 (107) for NULL. */
PWS_API int16_t TUKillDoubleSlash(char *text);
/* Replace the text's delimiter (the first of '/', '\\', ':' it holds) by delimiter[0] in place;
 * 0, or -1 (107) for missing arguments. */
PWS_API int16_t TUConvertFileDelimiter(char **text, const char *delimiter);
/* *out := new copy of *path, *flag := -1; 0, or -1 after a report. */
PWS_API int16_t TUConvertConfigPathToFullPath(char **path, int32_t unused, char **out, int16_t *flag);

/* Copy in to out until the end of in; closeBoth non-zero closes both streams (also after a
 * failure).  0, -2 a write failed (121), -3 a close or flush failed (113, 116). */
PWS_API int16_t TUCopyFile(FILE *in, FILE *out, int16_t closeBoth);
/* Copy the file source to target; as TUCopyFile, -1 when a file cannot be opened (115). */
PWS_API int16_t TUCopyFileByName(const char *source, const char *target);
/* Copy path to its backup: the last part's suffix (from its last '.') replaced by ".bak", or ".bak"
 * appended.  1 written, 0 not written (reported), -1 for a missing or unreadable path. */
PWS_API int16_t TUMakeBackupFile(const char *path);
/* Write length bytes of data as the file path, through a temporary file in the same folder
 * renamed over it, so a failure leaves the old file whole.  *written (may be NULL) gets the count.
 * 0, -1 cannot open (115), -2 write failed (121), -3 close failed (113). */
PWS_API int16_t TUSaveFile(const char *path, const void *data, int32_t length, int32_t *written);
/* Read the file path from offset start (0 for all) into a new NUL-terminated block *data of
 * *length bytes.  0, -1 cannot open or nothing at start (123), -2 read failed (122),
 * -3 close failed (113), -4 out of memory (108). */
PWS_API int16_t TULoadFile(const char *path, char **data, int32_t *length, int32_t start);
/* Delete the writable regular files in folder whose names match the wildcard pattern
 * (case-sensitively when caseSensitive is non-zero); read-only files and folders are kept.
 * 0, or -1 when the folder cannot be read (124). */
PWS_API int16_t TUEraseFiles(const char *folder, const char *pattern, int16_t caseSensitive);
/* Insert a CR before every LF without one; block is a cp_malloc block that may move: the
 * result is the block to use, *length is updated.  107 and the block unchanged on bad input. */
PWS_API char *TUUnixToDos(char *block, int32_t *length);
/* Set the access and modification time of path to seconds since 1970; 0, or -1 (118). */
PWS_API int16_t TUSetFileDate(const char *path, int64_t seconds);

PWS_END_DECLS

#endif
