/*
 * tess_err.h - error systems and error reports.
 *
 * A failure is reported where it is detected, as one record, into the error
 * system of the calling thread; each caller on the way back adds a record of its
 * own (ERRORINFO, message 118).  Reporting never fails in a way the reporter sees.
 * Core code reports with TE_REPORT / TE_REPORTF, which add the source file, line
 * and build date.  Each thread reports into the lowest-numbered error system it
 * is attached to, else into system 0; reports from different threads take turns.
 */
#ifndef TESS_ERR_H
#define TESS_ERR_H

#include <stdarg.h>

#include "pws_export.h"
#include "pws_ids.h"

/* Error types; handler filters also use 0 (any type) and 127 (all but DEBUG). */
#define TE_STATUS 1
#define TE_WARNING 2
#define TE_SECURITY 4
#define TE_ERROR 8
#define TE_FATAL 16
#define TE_ERRORINFO 32
#define TE_OSERROR 64
#define TE_DEBUG 4096

/* Messages every component uses. */
#define TE_MSG_INVALID_PARAMETERS PWS_MSG_INVALID_PARAMETERS
#define TE_MSG_OUT_OF_MEMORY PWS_MSG_OUT_OF_MEMORY
#define TE_MSG_CALL_FAILED PWS_MSG_CALL_FAILED
#define TE_MSG_UNIMPLEMENTED PWS_MSG_UNIMPLEMENTED
#define TE_MSG_NO_ENTRY PWS_MSG_NO_ENTRY
#define TE_MSG_BAD_HANDLER_CONFIG PWS_MSG_BAD_HANDLER_CONFIG
#define TE_MSG_NOT_INITIALIZED PWS_MSG_ERRORS_NOT_INITIALIZED
/* A record with no message of its own: only the extra text is shown (no table row). */
#define TE_MSG_NO_MESSAGE 1001

PWS_BEGIN_DECLS

/* The handle every module passes first; always 0, never used to choose anything. */
PWS_DATA TEHandle theGlobalSystem;
/* 0 while an error is pending in system 0, -1 otherwise (-1 at load). */
PWS_DATA int16_t TEIsErrorFlag;
/* The number of registered handlers whose type filter is DEBUG. */
PWS_DATA int16_t TEDebugFlag;

/* A handler function: the reporter's handle, the handler id and the report's line text. */
typedef void (*TEErrorHandlerFunc)(TEHandle handle, int32_t handlerId, const char *text);

/* Create the error-system table and system 0 (0 when it exists); needs the globals registry.
 * 0, 108 or the registry's status; nothing reported.  Called by start-up. */
PWS_API int16_t TEInitialize(TEHandle handle);
/* Destroy every system and the table.  0 or the registry's status.  Called by shut-down. */
PWS_API int16_t TEShutdown(TEHandle handle);
/* New text "tesselError library v45" (cp_free), or NULL after reporting 108. */
PWS_API char *TEGetLibVersion(void);

/* *system := index of a new error system (the first free slot): 0, or -1 / a status after reporting. */
PWS_API int16_t TECreateSystem(int32_t *system);
/* Destroy a system with its handlers, history and records: 0, or -1 / a status after reporting. */
PWS_API int16_t TEDestroySystem(int32_t system);
/* Accept / drop every report (the table's switch): 0, or 1021 without a table. */
PWS_API int16_t TEEnableSystem(TEHandle handle);
PWS_API int16_t TEDisableSystem(TEHandle handle);
/* Route the thread's reports to system (the lowest system listing a thread wins): 0, or -1 after reporting. */
PWS_API int16_t TEAttachThreadToSystem(int32_t system, uint32_t thread);
/* Remove the first listing of thread from system (none: nothing happens): 0, or -1 after reporting. */
PWS_API int16_t TEDetachThreadFromSystem(int32_t system, uint32_t thread);
/* *indexes := new array (cp_free) of the live systems' indexes, ascending; *count their number. */
PWS_API int16_t TEGetErrorSystemList(int32_t **indexes, int16_t *count);

/* Report with source file and build date.  The result carries no information. */
PWS_API int16_t TERegisterErrorEx(TEHandle handle, const char *file, const char *date, int32_t line,
                                  int32_t type, int32_t code, uint32_t location, uint32_t message,
                                  const char *format, ...) __attribute__((format(printf, 9, 10)));
PWS_API int16_t TEVRegisterErrorEx(TEHandle handle, const char *file, const char *date, int32_t line,
                                   int32_t type, int32_t code, uint32_t location, uint32_t message,
                                   const char *format, va_list args);
/* Report without source file or build date. */
PWS_API int16_t TERegisterError(TEHandle handle, int32_t line, int32_t type, int32_t code,
                                uint32_t location, uint32_t message, const char *format, ...)
    __attribute__((format(printf, 7, 8)));
PWS_API int16_t TEVRegisterError(TEHandle handle, int32_t line, int32_t type, int32_t code,
                                 uint32_t location, uint32_t message, const char *format, va_list args);
/* Report a fixed text (NULL for none). */
PWS_API int16_t TERegisterStrError(TEHandle handle, int32_t line, int32_t type, int32_t code,
                                   uint32_t location, uint32_t message, const char *text);
PWS_API int16_t TERegisterStrErrorEx(TEHandle handle, const char *file, const char *date, int32_t line,
                                     int32_t type, int32_t code, uint32_t location, uint32_t message,
                                     const char *text);

/* Read the last record of system 0 (or the record of *type when *type names one).
 * Every output may be NULL; *text receives a new copy (cp_free) or NULL.  Answers the type. */
PWS_API int32_t TERetrieveError(TEHandle handle, int32_t *line, int32_t *type, int32_t *code,
                                uint32_t *location, uint32_t *message, char **text);
/* The same for any system, with the report's time (seconds since 1970) and thread; 16 and
 * nothing written when the system does not exist. */
PWS_API int32_t TERetrieveErrorBySystem(int32_t system, int32_t *line, int32_t *type, int32_t *code,
                                        uint32_t *location, uint32_t *message, char **text, int64_t *time,
                                        uint32_t *thread);
/* Clear the records, history and pending flag of system 0 / of a system. */
PWS_API void TEClearError(TEHandle handle);
PWS_API void TEClearErrorBySystem(int32_t system);
/* 0 while an error is pending in system 0, -1 otherwise. */
PWS_API int16_t TEIsError(void);
/* The pending flag of a system (0 pending, -1 none); 0 when it cannot be read. */
PWS_API int16_t TEIsErrorBySystem(int32_t system);
/* Number of reports system 0 / a system has accepted; -1 without that system. */
PWS_API int32_t TEGetErrorSeed(void);
PWS_API int32_t TEGetErrorSeedBySystem(int32_t system);
/* New text (cp_free): the system's last record as one report line, or NULL. */
PWS_API char *TEConvertErrorToString(TEHandle handle, int32_t system);

/* Handler kinds. */
#define TE_HANDLER_FUNCTION 0
#define TE_HANDLER_SYSLOG 1
#define TE_HANDLER_LOGFILE 2
#define TE_HANDLER_CALLPROG 3
#define TE_HANDLER_SENDMAIL 4
#define TE_HANDLER_NOREPORT 5
/* Handler type filters beyond the single types. */
#define TE_FILTER_ANY 0
#define TE_FILTER_ALL_BUT_DEBUG 127

/* Handlers run on the reporting thread while reports of other threads wait their turn, so a
 * handler must not wait for a thread that reports.  A report a handler makes is dropped. */

/* Add a handler to system 0 with wildcard "*"; *id (may be NULL) := its id.  0, 107, 108 or 1021. */
PWS_API int16_t TERegisterErrorHandler(TEHandle handle, int32_t kind, const char *data,
                                       TEErrorHandlerFunc function, int32_t type, int32_t code,
                                       uint32_t location, uint32_t message, int32_t *id);
/* The same on any system, with a wildcard the whole line must match (NULL: "*"). */
PWS_API int16_t TERegisterErrorHandlerBySystem(int32_t system, int32_t kind, const char *data,
                                               TEErrorHandlerFunc function, int32_t type, int32_t code,
                                               uint32_t location, uint32_t message, const char *wildcard,
                                               int32_t *id);
/* A handler that shows every report but DEBUG with TEDefaultPrintFunc, on system 0 / a system. */
PWS_API int16_t TENewHandler(TEHandle handle, int32_t *id);
PWS_API int16_t TENewHandlerBySystem(int32_t system, int32_t *id);
/* One handler per type of a line "TYPES<tab>KIND[<tab>DATA[<tab>WILDCARD]]" on system 0:
 * 0, or -1 / a status after reporting (1004 for a bad line). */
PWS_API int16_t TERegisterErrorHandlerByConfig(TEHandle handle, const char *line, int32_t *id);
/* Remove a handler: 0; 107 for id 0, 1021 without a table, -1 when there is no such handler. */
PWS_API int16_t TEDeRegisterErrorHandler(TEHandle handle, int32_t id);
/* Remove every handler of system 0 / a system: 0, 107 or 1021. */
PWS_API int16_t TEDeRegisterAllErrorHandlers(TEHandle handle);
PWS_API int16_t TEDeRegisterAllErrorHandlersBySystem(int32_t system);
/* *ids := new array (cp_free; NULL when none; ids may be NULL) and *count := the handler count. */
PWS_API int16_t TEGetErrorHandlerList(TEHandle handle, int32_t **ids, int32_t *count);
PWS_API int16_t TEGetErrorHandlerListBySystem(int32_t system, int32_t **ids, int32_t *count);
/* *system := the index of the system holding handler id: 0, or -1 after reporting. */
PWS_API int16_t TEGetHandlerSystemID(int32_t id, int32_t *system);
/* Switch a handler off / on: 0, or -1 after reporting. */
PWS_API int16_t TEDisableHandler(TEHandle handle, int32_t id);
PWS_API int16_t TEEnableHandler(TEHandle handle, int32_t id);
/* 0 when the handler is enabled, -1 when disabled (or after reporting a failure). */
PWS_API int16_t TEIsHandlerEnabled(TEHandle handle, int32_t id);

/* Handler fields: getters hand out the stored value (texts are the handler's own, not copies);
 * a text given to a setter must come from cp_malloc and becomes the handler's.  0, or -1 after
 * reporting. */
PWS_API int16_t TEGetHandlerType(TEHandle handle, int32_t id, int32_t *kind);
PWS_API int16_t TEGetHandlerData(TEHandle handle, int32_t id, char **data);
PWS_API int16_t TEGetHandlerFunction(TEHandle handle, int32_t id, TEErrorHandlerFunc *function);
PWS_API int16_t TEGetHandlerErrorType(TEHandle handle, int32_t id, int32_t *type);
PWS_API int16_t TEGetHandlerErrorCode(TEHandle handle, int32_t id, int32_t *code);
PWS_API int16_t TEGetHandlerErrorLocation(TEHandle handle, int32_t id, uint32_t *location);
PWS_API int16_t TEGetHandlerErrorMessage(TEHandle handle, int32_t id, uint32_t *message);
PWS_API int16_t TEGetHandlerWildcardString(TEHandle handle, int32_t id, char **wildcard);
PWS_API int16_t TEGetHandlerThreadInfo(TEHandle handle, int32_t id, int16_t *mode, uint32_t *thread);
PWS_API int16_t TESetHandlerType(TEHandle handle, int32_t id, int32_t kind);
PWS_API int16_t TESetHandlerData(TEHandle handle, int32_t id, char *data);
PWS_API int16_t TESetHandlerFunction(TEHandle handle, int32_t id, TEErrorHandlerFunc function);
PWS_API int16_t TESetHandlerErrorType(TEHandle handle, int32_t id, int32_t type);
PWS_API int16_t TESetHandlerErrorCode(TEHandle handle, int32_t id, int32_t code);
PWS_API int16_t TESetHandlerErrorLocation(TEHandle handle, int32_t id, uint32_t location);
PWS_API int16_t TESetHandlerErrorMessage(TEHandle handle, int32_t id, uint32_t message);
PWS_API int16_t TESetHandlerWildcardString(TEHandle handle, int32_t id, char *wildcard);
/* mode -1: any thread; 0: only thread; any other value: no thread. */
PWS_API int16_t TESetHandlerThreadInfo(TEHandle handle, int32_t id, int16_t mode, uint32_t thread);

/* New copy (cp_free) of the history of system 0 / a system, lines ended by "\r\n", oldest first;
 * NULL when the system does not exist. */
PWS_API char *TEGetErrorStack(TEHandle handle);
PWS_API char *TEGetErrorStackBySystem(int32_t system);
/* Show text wrapped at 60 columns in an error message box (the display of pws_display.h). */
PWS_API void TEDefaultPrintFunc(TEHandle handle, int32_t handlerId, const char *text);

PWS_END_DECLS

/* Report from core code: the macros add the source file, build date and line. */
#define TE_REPORT(type, code, location, message) \
    TERegisterErrorEx(theGlobalSystem, __FILE__, __DATE__, __LINE__, (type), (code), (location), (message), NULL)
#define TE_REPORTF(type, code, location, message, ...)                                                    \
    TERegisterErrorEx(theGlobalSystem, __FILE__, __DATE__, __LINE__, (type), (code), (location), (message), \
                      __VA_ARGS__)

#endif
