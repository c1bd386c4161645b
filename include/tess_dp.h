/*
 * tess_dp.h - data pools: the byte streams every file and memory input and output
 * of the system goes through.
 *
 * A pool is an object of a class that implements "com.zyr.io.DataPool"; callers
 * reach its operations through the stubs in pws_stubs.h (DPRead, DPWrite, DPSeek,
 * DPClose ...), which take the pool last as the C stream functions do.  File pools
 * are opened through the manager (DPOpenFile), memory pools here, filter pools by
 * DPOpenFilter on a filter found in the registry under ("content-encoding", name).
 */
#ifndef TESS_DP_H
#define TESS_DP_H

#include <stdarg.h>

#include "pws_export.h"
#include "pwx_object.h"

PWS_BEGIN_DECLS

/* New memory pool over the caller's buffer variable *buffer holding size bytes, in one
 * of the modes "rb" "rt" "wb" "wt" "ab" "at", each also with "+"; the "w" modes free the
 * buffer.  Every reallocation is stored in *buffer; the caller frees the final buffer
 * with cp_free.  NULL after reporting 107, 108 or 117 (unknown mode). */
PWS_API PWSObject *DPOpenMem(void **buffer, int32_t size, const char *mode);
/* Set a memory pool opened for reading only ("rb" or "rt") over the caller's buffer
 * variable *buffer holding size bytes, from its first byte, as DPOpenMem would open
 * it: one pool serves a run of small reads.  0, or -1 after reporting 107 (not such a
 * pool, no buffer, negative size). */
PWS_API int16_t DPResetMem(PWSObject *pool, void **buffer, int32_t size);
/* The unread bytes of a memory pool opened for reading only ("rb" or "rt"), in place:
 * *bytes and *length get them (valid while the caller's buffer is), and the pool is
 * left at its end, as reading them all would leave it.  0; 1 without a report, the
 * pool untouched, for any other pool or one holding a pushed-back byte (read it
 * through DPRead then); -1 after reporting 107 (no pool, bytes or length). */
PWS_API int16_t DPTakeMemBytes(PWSObject *pool, const char **bytes, size_t *length);
/* Print format with args into pool.  The number of characters written, 0 for an
 * empty text, -1 after a report (107, 108, 118). */
PWS_API int32_t DPVPrintf(PWSObject *pool, const char *format, va_list args);
/* DPVPrintf with the arguments given in place. */
PWS_API int32_t DPPrintf(PWSObject *pool, const char *format, ...);

PWS_END_DECLS

#endif
