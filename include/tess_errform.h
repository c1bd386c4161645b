/*
 * tess_errform.h - the error form: the errors of an error system as a form that a
 * program can show instead of a message box.
 *
 * The form is read from a form resource (a 32-bit little-endian length, then an
 * XFDL document): the program's resource whose number global 1062 holds, else the
 * core's built-in one.  Its item ERROR_LABEL receives the most severe last error
 * (with the option size: 50 columns and the number of lines), ERROR_HISTORY_FIELD
 * the error history and PROGRAM_NAME, when the form has one, the program's name.
 * A program may take over any step with a hook function kept in global 1060.
 */
#ifndef TESS_ERRFORM_H
#define TESS_ERRFORM_H

#include "pws_export.h"
#include "pws_ids.h"
#include "pwx_object.h"

/* The steps a hook may take over: the whole form, the program name, the error text, the history. */
#define FE_BUILD_FORM_STRUCTURE PWS_MSG_FE_BUILD_FORM_STRUCTURE
#define FE_BUILD_PROGRAM_NAME PWS_MSG_FE_BUILD_PROGRAM_NAME
#define FE_BUILD_ERROR_MESSAGE PWS_MSG_FE_BUILD_ERROR_MESSAGE
#define FE_BUILD_ERROR_HISTORY PWS_MSG_FE_BUILD_ERROR_HISTORY
/* The core's built-in error form resource, used while global 1062 names none. */
#define FE_TESSEL_DEFAULT_FORM_ID PWS_MSG_FE_TESSEL_DEFAULT_FORM_ID

PWS_BEGIN_DECLS

/* A hook (the value of global 1060): answer 0 when it has done the step.  For
 * FE_BUILD_FORM_STRUCTURE it puts a new form into *form; any other answer there
 * means it is not called again for the later steps. */
typedef int16_t (*FEErrorFormFunc)(TEHandle handle, int32_t system, uint32_t step, PWSObject **form);

/* FEGetErrorFormBySystem for error system 0. */
PWS_API int16_t FEGetErrorForm(TEHandle handle, PWSObject **form);
/* *form := a new form tree (the caller destroys it with UFLDestroy) showing system's errors: 0;
 * nothing is reported: 107, 108, 200 (no resource data), 213, 223 or a callee's status, *form NULL. */
PWS_API int16_t FEGetErrorFormBySystem(TEHandle handle, int32_t system, PWSObject **form);

PWS_END_DECLS

#endif
