/*
 * pws_report.h - the one way code of the system reports a failure: a macro at the
 * failing check, so the record names that check's source file and line (never a
 * helper's).  Each macro is an expression that evaluates to the status to answer,
 * so a failure path stays one line:
 *
 *     if (!list) return PWS_BAD_ARGS(PWS_FN_TULGetSize);
 *     if (status != 0) return PWS_PASSED_UP(PWS_FN_TULGetSize, status);
 *     PWS_REPORTF(TE_WARNING, errno, PWS_FN_TUFileCopy, PWS_MSG_OPEN_FAILED, "%s", path);
 *
 * Ids and messages are the generated names of pws_ids.h.  Uses only exported
 * functions, so modules and the client layer report the same way.
 */
#ifndef PWS_REPORT_H
#define PWS_REPORT_H

#include <errno.h>
#include <stdarg.h>

#include "pws_export.h"
#include "pws_ids.h"
#include "tess_err.h"

#ifdef __cplusplus
#define PWS_REPORT_INLINE inline
#else
#define PWS_REPORT_INLINE static inline
#endif

/* Record (type, code, id, message) under file and line, then answer answer. */
PWS_REPORT_INLINE PWSStatus pws_report(const char *file, int line, int32_t type, int32_t code, uint32_t id,
                                       uint32_t message, PWSStatus answer) {
    TERegisterErrorEx(theGlobalSystem, file, __DATE__, line, type, code, id, message, NULL);
    return answer;
}

/* The same with extra text from a printf format, answering -1. */
PWS_REPORT_INLINE PWSStatus pws_reportf(const char *file, int line, int32_t type, int32_t code, uint32_t id,
                                        uint32_t message, const char *format, ...)
    __attribute__((format(printf, 7, 8)));
PWS_REPORT_INLINE PWSStatus pws_reportf(const char *file, int line, int32_t type, int32_t code, uint32_t id,
                                        uint32_t message, const char *format, ...) {
    va_list args;
    va_start(args, format);
    TEVRegisterErrorEx(theGlobalSystem, file, __DATE__, line, type, code, id, message, format, args);
    va_end(args);
    return -1;
}

/* (ERROR, 0, id, message) with text kept on the record (NULL for none), answering -1. */
PWS_REPORT_INLINE PWSStatus pws_report_text(const char *file, int line, uint32_t id, uint32_t message,
                                            const char *text) {
    TERegisterStrErrorEx(theGlobalSystem, file, __DATE__, line, TE_ERROR, 0, id, message, text);
    return -1;
}

/* A callee's failure passed up: (ERRORINFO, status, id, 118), answering status. */
PWS_REPORT_INLINE PWSStatus pws_passed_up(const char *file, int line, uint32_t id, PWSStatus status) {
    return pws_report(file, line, TE_ERRORINFO, status, id, PWS_MSG_CALL_FAILED, status);
}

/* (type, code, id, message), answering -1. */
#define PWS_REPORT(type, code, id, message) pws_report(__FILE__, __LINE__, (type), (code), (id), (message), -1)
/* The same with extra text: a printf format and its arguments, answering -1. */
#define PWS_REPORTF(type, code, id, message, ...) \
    pws_reportf(__FILE__, __LINE__, (type), (code), (id), (message), __VA_ARGS__)
/* (ERROR, 0, id, message), answering -1. */
#define PWS_FAIL(id, message) PWS_REPORT(TE_ERROR, 0, (id), (message))
/* (ERROR, 0, id, message) with text kept on the record (NULL for none), answering -1. */
#define PWS_FAIL_TEXT(id, message, text) pws_report_text(__FILE__, __LINE__, (id), (message), (text))
/* 107 "invalid parameters", answering -1. */
#define PWS_BAD_ARGS(id) PWS_FAIL((id), PWS_MSG_INVALID_PARAMETERS)
/* 144 "unimplemented", answering -1. */
#define PWS_UNIMPLEMENTED(id) PWS_FAIL((id), PWS_MSG_UNIMPLEMENTED)
/* 108 "out of memory" with the C library's error code, answering -1. */
#define PWS_NO_MEMORY(id) PWS_REPORT(TE_ERROR, errno, (id), PWS_MSG_OUT_OF_MEMORY)
/* A callee's failure passed up: (ERRORINFO, status, id, 118), answering the status. */
#define PWS_PASSED_UP(id, status) pws_passed_up(__FILE__, __LINE__, (id), (status))
/* In a function answering a status: unless expr holds, report 107 at id and answer -1. */
#define PWS_CHECK_ARGS(id, expr)                   \
    do {                                           \
        if (!(expr)) return PWS_BAD_ARGS(id);      \
    } while (0)

#ifdef __cplusplus
/* The one rule for C++ exceptions at the C boundary: an exported entry that can throw
 * (standard containers, strings, new) wraps its body once, and whatever is thrown is
 * reported as 108 at id and answered as -1 (NULL for an entry answering a pointer,
 * nothing or a value of the entry's choosing with the _VOID and _VALUE forms):
 *     int16_t Entry(...) PWS_ENTRY_TRY { ...body... } PWS_ENTRY_CATCH(id) */
#define PWS_ENTRY_TRY try
#define PWS_ENTRY_CATCH(id) \
    catch (...) { return PWS_REPORT(TE_ERROR, ENOMEM, (id), PWS_MSG_OUT_OF_MEMORY); }
#define PWS_ENTRY_CATCH_NULL(id)                                  \
    catch (...) {                                                 \
        (void)PWS_REPORT(TE_ERROR, ENOMEM, (id), PWS_MSG_OUT_OF_MEMORY); \
        return nullptr;                                           \
    }
/* The same for an entry that answers nothing, and for one that answers a value of
 * its own type (the value answered on failure is given). */
#define PWS_ENTRY_CATCH_VOID(id) \
    catch (...) { (void)PWS_REPORT(TE_ERROR, ENOMEM, (id), PWS_MSG_OUT_OF_MEMORY); }
#define PWS_ENTRY_CATCH_VALUE(id, failed)                          \
    catch (...) {                                                 \
        (void)PWS_REPORT(TE_ERROR, ENOMEM, (id), PWS_MSG_OUT_OF_MEMORY); \
        return (failed);                                          \
    }
#endif

#endif
