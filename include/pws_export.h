/*
 * pws_export.h - how the core library marks its exported C interface.
 *
 * Every public function and variable of libpws41.so is declared with PWS_API
 * (functions) or PWS_DATA (variables).  Which of them are really exported by name
 * is decided by the generated linker version script; the rest stay reachable only
 * through the procedure interface.  Nothing declared here throws across the
 * interface.
 */
#ifndef PWS_EXPORT_H
#define PWS_EXPORT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PWS_EXTERN_C extern "C"
#define PWS_BEGIN_DECLS extern "C" {
#define PWS_END_DECLS }
#else
#define PWS_EXTERN_C extern
#define PWS_BEGIN_DECLS
#define PWS_END_DECLS
#endif

#ifdef PWS_CLIENT
/* Compiled into a client module: the same names are the module's own client
 * functions, which stay inside the module. */
#define PWS_API PWS_EXTERN_C __attribute__((visibility("hidden")))
#define PWS_DATA PWS_EXTERN_C __attribute__((visibility("hidden")))
#else
#define PWS_API PWS_EXTERN_C __attribute__((visibility("default")))
#define PWS_DATA PWS_EXTERN_C __attribute__((visibility("default")))
#endif

/* A 16-bit status: 0 success, -1 a failure already reported, else a message id. */
typedef int16_t PWSStatus;

/* The error-system handle every module passes first; the core never reads it. */
typedef uintptr_t TEHandle;

#endif
