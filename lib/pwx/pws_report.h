/*
 * pws_report.h - the few reports every object-model function makes, each a call
 * that answers the status to return, so a failure path stays one line.  The
 * records carry the reporting function's source file and line.
 */
#ifndef PWS_REPORT_H
#define PWS_REPORT_H

#include <cerrno>

#include "pws_export.h"
#include "tess_err.h"

inline PWSStatus pws_report(const char *file, int line, int32_t type, int32_t code, uint32_t id, uint32_t message,
                            PWSStatus answer) {
    TERegisterErrorEx(theGlobalSystem, file, __DATE__, line, type, code, id, message, nullptr);
    return answer;
}

/* (8, 0, id, message), answering -1. */
#define PWS_FAIL(id, message) pws_report(__FILE__, __LINE__, TE_ERROR, 0, (id), (message), -1)
/* 107 "Invalid Parameters.", answering -1. */
#define PWS_BAD_ARGS(id) PWS_FAIL((id), TE_MSG_INVALID_PARAMETERS)
/* 144 "The function is currently unimplemented.", answering -1. */
#define PWS_UNIMPLEMENTED(id) PWS_FAIL((id), TE_MSG_UNIMPLEMENTED)
/* 108 "Out of memory." with the C library's error code, answering -1. */
#define PWS_NO_MEMORY(id) pws_report(__FILE__, __LINE__, TE_ERROR, errno, (id), TE_MSG_OUT_OF_MEMORY, -1)
/* (8, 0, id, message) with text kept on the record (NULL for none), answering -1. */
#define PWS_FAIL_TEXT(id, message, text) pws_report_text(__FILE__, __LINE__, (id), (message), (text))
/* A callee's failure passed up: (32, status, id, 118), answering the status. */
#define PWS_PASSED_UP(id, status) pws_passed_up(__FILE__, __LINE__, (id), (status))

/* The one rule for C++ exceptions at the C boundary: an exported entry that can throw
 * (standard containers, strings, new) wraps its body once, and whatever is thrown is
 * reported as 108 at id and answered as -1 (NULL for an entry answering a pointer):
 *     int16_t Entry(...) PWS_ENTRY_TRY { ...body... } PWS_ENTRY_CATCH(id) */
#define PWS_ENTRY_TRY try
#define PWS_ENTRY_CATCH(id) \
    catch (...) { return pws_report(__FILE__, __LINE__, TE_ERROR, ENOMEM, (id), TE_MSG_OUT_OF_MEMORY, -1); }
#define PWS_ENTRY_CATCH_NULL(id)                                                            \
    catch (...) {                                                                           \
        pws_report(__FILE__, __LINE__, TE_ERROR, ENOMEM, (id), TE_MSG_OUT_OF_MEMORY, -1); \
        return nullptr;                                                                     \
    }

inline PWSStatus pws_passed_up(const char *file, int line, uint32_t id, PWSStatus status) {
    return pws_report(file, line, TE_ERRORINFO, status, id, TE_MSG_CALL_FAILED, status);
}

inline PWSStatus pws_report_text(const char *file, int line, uint32_t id, uint32_t message, const char *text) {
    TERegisterStrErrorEx(theGlobalSystem, file, __DATE__, line, TE_ERROR, 0, id, message, text);
    return -1;
}

#endif
