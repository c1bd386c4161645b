/*
 * TULog.cpp - the log file path and the log entry.
 *
 * A log entry is an ordinary report on error system 0, so it goes wherever that
 * system's handlers send reports.  When the system has no handler at all and a
 * log file is set, a log-file handler is put in place for the one entry; the
 * log-file handler never follows a symbolic link at the log path.  A program may
 * log before it started the core; the entry then starts it, unnamed.
 */
#include <cerrno>
#include <mutex>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_startup.h"
#include "tess_glbl.h"
#include "tess_err.h"
#include "tu_stream.h"

namespace {

std::mutex g_logLock;
char *g_logFile = nullptr;

}  // namespace

int16_t TUSetLogFile(const char *path) {
    char *copy = nullptr;
    if (path) {
        copy = cp_strdup(path);
        if (!copy) PWS_REPORT(TE_ERROR, errno, PWS_FN_TUSetLogFile, TE_MSG_OUT_OF_MEMORY);
    }
    std::lock_guard<std::mutex> lock(g_logLock);
    cp_free(g_logFile);
    g_logFile = copy;
    return (path && !copy) ? -1 : 0;
}

const char *TUGetLogFile(void) {
    std::lock_guard<std::mutex> lock(g_logLock);
    return g_logFile;
}

void TULogEntry(const char *first, const char *second, const char *third) PWS_ENTRY_TRY {
    if (_TGNotInitialized() != 0) tesselInitialize(theGlobalSystem, "", nullptr);
    int32_t *ids = nullptr;
    int32_t count = 0;
    int32_t temporary = 0;
    if (TEGetErrorHandlerList(theGlobalSystem, &ids, &count) == 0 && count == 0) {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(g_logLock);
            if (g_logFile) path = g_logFile;
        }
        if (!path.empty() &&
            TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_LOGFILE, path.c_str(), nullptr,
                                   TE_FILTER_ALL_BUT_DEBUG, 0, 0, 0, &temporary) != 0) {
            cp_free(ids);
            return;  // without its handler the entry would only reach the default display
        }
    }
    cp_free(ids);
    PWS_REPORTF(TE_ERROR, 0, PWS_FN_TULogEntry, TE_MSG_NO_MESSAGE, "%s : %s %s", first ? first : "", second ? second : "",
               third ? third : "");
    if (temporary) TEDeRegisterErrorHandler(theGlobalSystem, temporary);
}
PWS_ENTRY_CATCH_VOID(PWS_FN_TULogEntry)
