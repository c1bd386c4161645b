/*
 * TEHandlers.cpp - what happens to a report's line: the history of its error
 * system, the handlers whose filters it passes, and the default message box.
 *
 * Handlers belong to one error system and carry exact-value filters (type, code,
 * location, message), a thread rule and a wildcard the whole line must match.
 * They are registered one by one or from a configuration line, found by id in
 * every system, and changed field by field.  All of it runs under the error-
 * system lock; handler functions run on the reporting thread with the lock held.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_core_internal.h"
#include "pws_display.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tess_glbl.h"
#include "tess_err/te_internal.h"
#include "tu_misc.h"
#include "tu_string.h"
#include "tu_thread.h"

namespace {

constexpr int kWrapWidth = 60;

// The pieces of text between separators (TUBuildList); the count, or the splitter's failure.
int32_t split(const char *text, char separator, std::vector<std::string> &pieces) {
    char **list = nullptr;
    int32_t count = TUBuildList(text, separator, &list);
    if (count < 0) return count;
    int32_t made = count;
    try {
        for (int32_t i = 0; i < made; ++i) pieces.emplace_back(list[i]);
    } catch (const std::bad_alloc &) {
        count = -1;
    }
    TUFreeList(&list, made);
    return count;
}

std::string upper_word(const std::string &word) {
    size_t b = word.find_first_not_of(' '), e = word.find_last_not_of(' ');
    std::string w = b == std::string::npos ? std::string() : word.substr(b, e - b + 1);
    for (char &c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (w.size() > 2 && w.compare(0, 2, "TE") == 0) w.erase(0, 2);  // "TELOGFILE" is LOGFILE
    return w;
}

int32_t kind_of(const std::string &word) {
    static const struct { const char *name; int32_t kind; } kKinds[] = {
        {"SYSLOG", TE_HANDLER_SYSLOG},     {"LOGFILE", TE_HANDLER_LOGFILE},   {"CALLPROG", TE_HANDLER_CALLPROG},
        {"SENDMAIL", TE_HANDLER_SENDMAIL}, {"NOREPORT", TE_HANDLER_NOREPORT},
    };
    for (const auto &k : kKinds)
        if (word == k.name) return k.kind;
    return -1;
}

int32_t type_of(const std::string &word) {
    static const struct { const char *name; int32_t type; } kTypes[] = {
        {"STATUS", TE_STATUS},   {"WARNING", TE_WARNING}, {"ERROR", TE_ERROR},       {"ERRORINFO", TE_ERRORINFO},
        {"OSERROR", TE_OSERROR}, {"SECURITY", TE_SECURITY}, {"FATAL", TE_FATAL},      {"DEBUG", TE_DEBUG},
        {"ALL", TE_FILTER_ALL_BUT_DEBUG},
    };
    for (const auto &t : kTypes)
        if (word == t.name) return t.type;
    return 0;
}

// Append the line and "\r\n" to a private log file of the user.
// A bare file name lives in the user's state folder.
void write_log(te::Table &t, const char *name, const std::string &line) {
    std::string path = name;
    if (path.empty()) return;
    if (path.find('/') == std::string::npos) {
        std::string dir = pw::state_dir();
        if (dir.empty()) return;
        path = dir + "/" + path;
    }
    // This runs under the error lock: a FIFO planted at the path must not hold every
    // report up, and a file another user made must not receive our texts.
    int fd = -1;
    const pw::Result opened = pw::open_private_log(path, &fd);
    if (!opened && opened.code() != EPERM && t.reserve) {
        std::free(t.reserve);  // the reserve is there to be given up when memory is short
        t.reserve = nullptr;
        (void)pw::open_private_log(path, &fd);
    }
    if (fd < 0) return;
    std::string record = line + "\r\n";
    const char *p = record.data();
    size_t left = record.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

bool passes(const te::Handler &h, const te::Record &r, const std::string &line) {
    if (h.id == 0 || h.disabled != 0) return false;
    bool typeOk = h.typeFilter == TE_FILTER_ANY || h.typeFilter == r.type ||
                  (h.typeFilter == TE_FILTER_ALL_BUT_DEBUG && r.type != TE_DEBUG);
    if (!typeOk) return false;
    if (h.codeFilter != 0 && h.codeFilter != r.code) return false;
    if (h.locationFilter != 0 && h.locationFilter != r.location) return false;
    if (h.messageFilter != 0 && h.messageFilter != r.message) return false;
    if (h.threadMode != -1 && !(h.threadMode == 0 && TUCompareThreadIDs(h.thread, r.thread) == 0)) return false;
    return h.wildcard && TUCSMatchWildcards(h.wildcard, line.c_str()) > 0;
}

// The handler for a state or field change, with the failure to report when there is none.
te::Handler *handler_for(int32_t id, uint32_t location, te::Deferred &fail, int16_t &rc) {
    int16_t status;
    te::Table *t = te::table(&status);
    if (!t) {
        TE_DEFER(fail, TE_ERROR, status, location, te::kMsgNotInitialized);
        rc = status != 0 ? status : -1;
        return nullptr;
    }
    te::Handler *h = te::find_handler(*t, id);
    if (!h) {
        TE_DEFER(fail, TE_ERROR, 0, location, TE_MSG_INVALID_PARAMETERS);
        rc = -1;
    }
    return h;
}

template <typename Access>
int16_t handler_info(int32_t id, uint32_t location, bool outputGiven, Access access) {
    te::Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    if (id == 0 || !outputGiven) {
        TE_DEFER(fail, TE_ERROR, 0, location, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    int16_t rc = 0;
    te::Handler *h = handler_for(id, location, fail, rc);
    if (!h) return rc;
    access(*h);
    return 0;
}

// Every field getter and setter goes through these two.
template <typename Get>
int16_t _TEGetErrorHandlerInfo(int32_t id, bool outputGiven, Get get) {
    return handler_info(id, PWS_FN__TEGetErrorHandlerInfo, outputGiven, get);
}

template <typename Set>
int16_t _TESetErrorHandlerInfo(int32_t id, Set set) {
    return handler_info(id, PWS_FN__TESetErrorHandlerInfo, true, set);
}

// Register one handler; statuses are answered, never reported (the table may be missing).
int16_t _TEAddErrorHandler(TEHandle, int32_t system, int32_t kind, const char *data, TEErrorHandlerFunc function,
                           int32_t type, int32_t code, uint32_t location, uint32_t message, const char *wildcard,
                           int32_t *id) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    if (!t) return te::kMsgNotInitialized;
    te::System *s = te::system_at(*t, system);
    if (!s) return TE_MSG_INVALID_PARAMETERS;
    auto h = std::unique_ptr<te::Handler>(new (std::nothrow) te::Handler());
    if (!h) return TE_MSG_OUT_OF_MEMORY;
    if ((data && !(h->data = cp_strdup(data))) || (wildcard && !(h->wildcard = cp_strdup(wildcard))))
        return TE_MSG_OUT_OF_MEMORY;
    h->systemIndex = system;
    h->kind = kind;
    h->function = function;
    h->typeFilter = type;
    h->codeFilter = code;
    h->locationFilter = location;
    h->messageFilter = message;
    h->id = t->lastHandlerId + 1;
    try {
        s->handlers.push_back(std::move(h));
    } catch (const std::bad_alloc &) {
        return TE_MSG_OUT_OF_MEMORY;
    }
    t->lastHandlerId++;
    if (type == TE_DEBUG) te::add_debug_handlers(1);
    if (id) *id = t->lastHandlerId;
    return 0;
}

}  // namespace

namespace te {

void append_history(System &s, const std::string &line, uint32_t thread, bool error) {
    // The history keeps the line from the message on: past the time, the 0 and the program name.
    size_t start = message_start(line.c_str());
    size_t length = line.size() - start;
    if (length + 20 >= kHistorySize) {
        // No room for its text, but the report still stands as its thread's failure.
        s.historyLines.push_back({0, thread, s.seed, error});
        return;
    }
    // Drop whole lines, oldest first, until the new one fits.
    while (s.history.size() > s.historyStart && s.history.size() - s.historyStart + length + 5 >= kHistorySize) {
        if (s.historyLines.empty()) {
            clear_history(s);
            break;
        }
        s.historyStart += s.historyLines.front().length;
        s.historyLines.pop_front();
    }
    // Cutting the dropped text off moves the whole history: done once per limit's worth.
    if (s.historyStart >= kHistorySize) {
        s.history.erase(0, s.historyStart);
        s.historyStart = 0;
    }
    s.history.append(line, start, std::string::npos);
    s.history += "\r\n";
    s.historyLines.push_back({length + 2, thread, s.seed, error});
}

void run_handlers(Table &t, System &s, TEHandle handle, const Record &r, const std::string &line) {
    // Take what the matching handlers need first: a handler function may change the list.
    struct Run {
        int32_t id, kind;
        TEErrorHandlerFunc function;
        std::string data;
        bool hasData;
    };
    // Kept from report to report (they take turns on the lock; a handler's own report is
    // dropped before it gets here), so a report allocates nothing for it.
    static std::vector<Run> &runs = *new std::vector<Run>;
    runs.clear();
    for (const auto &h : s.handlers)
        if (passes(*h, r, line)) runs.push_back({h->id, h->kind, h->function, h->data ? h->data : "", h->data != nullptr});
    for (const Run &run : runs) {
        if (run.kind == TE_HANDLER_FUNCTION && run.function) run.function(handle, run.id, line.c_str());
        if (run.kind == TE_HANDLER_LOGFILE && run.hasData) write_log(t, run.data.c_str(), line);
    }
    if (runs.empty() && r.type != TE_DEBUG) TEDefaultPrintFunc(handle, 0, line.c_str());
}

void drop_handlers(System &s) {
    for (const auto &h : s.handlers)
        if (h->typeFilter == TE_DEBUG) add_debug_handlers(-1);
    s.handlers.clear();
}

}  // namespace te

int16_t TERegisterErrorHandler(TEHandle handle, int32_t kind, const char *data, TEErrorHandlerFunc function,
                               int32_t type, int32_t code, uint32_t location, uint32_t message, int32_t *id) {
    return _TEAddErrorHandler(handle, 0, kind, data, function, type, code, location, message, "*", id);
}

int16_t TERegisterErrorHandlerBySystem(int32_t system, int32_t kind, const char *data, TEErrorHandlerFunc function,
                                       int32_t type, int32_t code, uint32_t location, uint32_t message,
                                       const char *wildcard, int32_t *id) {
    return _TEAddErrorHandler(theGlobalSystem, system, kind, data, function, type, code, location, message,
                              wildcard ? wildcard : "*", id);
}

int16_t TENewHandlerBySystem(int32_t system, int32_t *id) {
    return _TEAddErrorHandler(theGlobalSystem, system, TE_HANDLER_FUNCTION, nullptr, TEDefaultPrintFunc,
                              TE_FILTER_ALL_BUT_DEBUG, 0, 0, 0, "*", id);
}

int16_t TENewHandler(TEHandle, int32_t *id) { return TENewHandlerBySystem(0, id); }

int16_t TERegisterErrorHandlerByConfig(TEHandle handle, const char *line, int32_t *id) {
    if (!line) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TERegisterErrorHandlerByConfig, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    std::vector<std::string> fields, types;
    int32_t count = split(line, '\t', fields);
    if (count < 0) {
        PWS_REPORTF(TE_ERROR, count, PWS_FN_TERegisterErrorHandlerByConfig, TE_MSG_CALL_FAILED, "%s", line);
        return static_cast<int16_t>(count);
    }
    if (count < 2 || count > 4) {
        PWS_REPORTF(TE_ERROR, count, PWS_FN_TERegisterErrorHandlerByConfig, TE_MSG_BAD_HANDLER_CONFIG, "%s", line);
        return -1;
    }
    int32_t typeCount = split(fields[0].c_str(), ',', types);
    if (typeCount < 0) {
        PWS_REPORTF(TE_ERROR, typeCount, PWS_FN_TERegisterErrorHandlerByConfig, TE_MSG_CALL_FAILED, "%s", fields[0].c_str());
        return static_cast<int16_t>(typeCount);
    }
    int32_t kind = kind_of(upper_word(fields[1]));
    if (kind < 0) {
        PWS_REPORTF(TE_ERROR, 5, PWS_FN_TERegisterErrorHandlerByConfig, TE_MSG_BAD_HANDLER_CONFIG, "%s", line);
        return -1;
    }
    const char *data = fields.size() >= 3 ? fields[2].c_str() : nullptr;
    const char *wildcard = fields.size() >= 4 ? fields[3].c_str() : "*";
    for (const std::string &word : types) {
        int32_t type = type_of(upper_word(word));
        if (type == 0) continue;  // words outside the list are skipped
        int16_t rc = _TEAddErrorHandler(handle, 0, kind, data, nullptr, type, 0, 0, 0, wildcard, id);
        if (rc != 0) {
            PWS_REPORT(TE_ERROR, rc, PWS_FN_TERegisterErrorHandlerByConfig, TE_MSG_CALL_FAILED);
            return rc;
        }
    }
    return 0;
}

int16_t TEDeRegisterErrorHandler(TEHandle, int32_t id) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    if (id == 0) return TE_MSG_INVALID_PARAMETERS;
    te::Table *t = te::table();
    if (!t) return te::kMsgNotInitialized;
    te::System *s = nullptr;
    if (!te::find_handler(*t, id, &s)) return -1;
    auto &list = s->handlers;
    auto it = std::find_if(list.begin(), list.end(), [id](const auto &h) { return h->id == id; });
    if ((*it)->typeFilter == TE_DEBUG) te::add_debug_handlers(-1);
    list.erase(it);
    return 0;
}

int16_t TEDeRegisterAllErrorHandlersBySystem(int32_t system) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    if (!t) return te::kMsgNotInitialized;
    te::System *s = te::system_at(*t, system);
    if (!s) return TE_MSG_INVALID_PARAMETERS;
    te::drop_handlers(*s);
    return 0;
}

int16_t TEDeRegisterAllErrorHandlers(TEHandle) { return TEDeRegisterAllErrorHandlersBySystem(0); }

int16_t TEGetErrorHandlerListBySystem(int32_t system, int32_t **ids, int32_t *count) {
    te::Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    if (ids) *ids = nullptr;
    if (!count) {
        TE_DEFER(fail, TE_ERROR, 0, PWS_FN_TEGetErrorHandlerListBySystem, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *count = 0;
    int16_t status;
    te::Table *t = te::table(&status);
    if (!t) {
        TE_DEFER(fail, TE_ERROR, status, PWS_FN_TEGetErrorHandlerListBySystem, te::kMsgNotInitialized);
        return status != 0 ? status : -1;
    }
    te::System *s = te::system_at(*t, system);
    if (!s) {
        TE_DEFER(fail, TE_ERROR, 0, PWS_FN_TEGetErrorHandlerListBySystem, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    int32_t n = static_cast<int32_t>(s->handlers.size());
    if (ids && n > 0) {
        int32_t *list = static_cast<int32_t *>(cp_malloc(sizeof(int32_t) * static_cast<size_t>(n)));
        if (!list) {
            TE_DEFER(fail, TE_ERROR, errno, PWS_FN_TEGetErrorHandlerListBySystem, TE_MSG_OUT_OF_MEMORY);
            return -1;
        }
        for (int32_t i = 0; i < n; ++i) list[i] = s->handlers[static_cast<size_t>(i)]->id;
        *ids = list;
    }
    *count = n;
    return 0;
}

int16_t TEGetErrorHandlerList(TEHandle, int32_t **ids, int32_t *count) {
    return TEGetErrorHandlerListBySystem(0, ids, count);
}

int16_t TEGetHandlerSystemID(int32_t id, int32_t *system) {
    return handler_info(id, PWS_FN_TEGetHandlerSystemID, system != nullptr, [&](te::Handler &h) { *system = h.systemIndex; });
}

static int16_t set_enabled(int32_t id, uint32_t location, int16_t disabled) {
    te::Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    int16_t rc = 0;
    te::Handler *h = handler_for(id, location, fail, rc);
    if (!h) return rc;
    h->disabled = disabled;
    return 0;
}

int16_t TEDisableHandler(TEHandle, int32_t id) { return set_enabled(id, PWS_FN_TEDisableHandler, -1); }

int16_t TEEnableHandler(TEHandle, int32_t id) { return set_enabled(id, PWS_FN_TEEnableHandler, 0); }

int16_t TEIsHandlerEnabled(TEHandle, int32_t id) {
    te::Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    int16_t rc = 0;
    te::Handler *h = handler_for(id, PWS_FN_TEIsHandlerEnabled, fail, rc);
    return h ? h->disabled : rc;
}

int16_t TEGetHandlerType(TEHandle, int32_t id, int32_t *kind) {
    return _TEGetErrorHandlerInfo(id, kind != nullptr, [&](te::Handler &h) { *kind = h.kind; });
}

int16_t TEGetHandlerData(TEHandle, int32_t id, char **data) {
    return _TEGetErrorHandlerInfo(id, data != nullptr, [&](te::Handler &h) { *data = h.data; });
}

int16_t TEGetHandlerFunction(TEHandle, int32_t id, TEErrorHandlerFunc *function) {
    return _TEGetErrorHandlerInfo(id, function != nullptr, [&](te::Handler &h) { *function = h.function; });
}

int16_t TEGetHandlerErrorType(TEHandle, int32_t id, int32_t *type) {
    return _TEGetErrorHandlerInfo(id, type != nullptr, [&](te::Handler &h) { *type = h.typeFilter; });
}

int16_t TEGetHandlerErrorCode(TEHandle, int32_t id, int32_t *code) {
    return _TEGetErrorHandlerInfo(id, code != nullptr, [&](te::Handler &h) { *code = h.codeFilter; });
}

int16_t TEGetHandlerErrorLocation(TEHandle, int32_t id, uint32_t *location) {
    return _TEGetErrorHandlerInfo(id, location != nullptr, [&](te::Handler &h) { *location = h.locationFilter; });
}

int16_t TEGetHandlerErrorMessage(TEHandle, int32_t id, uint32_t *message) {
    return _TEGetErrorHandlerInfo(id, message != nullptr, [&](te::Handler &h) { *message = h.messageFilter; });
}

int16_t TEGetHandlerWildcardString(TEHandle, int32_t id, char **wildcard) {
    return _TEGetErrorHandlerInfo(id, wildcard != nullptr, [&](te::Handler &h) { *wildcard = h.wildcard; });
}

int16_t TEGetHandlerThreadInfo(TEHandle, int32_t id, int16_t *mode, uint32_t *thread) {
    return _TEGetErrorHandlerInfo(id, mode != nullptr && thread != nullptr, [&](te::Handler &h) {
        *mode = h.threadMode;
        *thread = h.thread;
    });
}

int16_t TESetHandlerType(TEHandle, int32_t id, int32_t kind) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) { h.kind = kind; });
}

int16_t TESetHandlerData(TEHandle, int32_t id, char *data) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) {
        if (h.data != data) cp_free(h.data);
        h.data = data;
    });
}

int16_t TESetHandlerFunction(TEHandle, int32_t id, TEErrorHandlerFunc function) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) { h.function = function; });
}

int16_t TESetHandlerErrorType(TEHandle, int32_t id, int32_t type) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) { h.typeFilter = type; });
}

int16_t TESetHandlerErrorCode(TEHandle, int32_t id, int32_t code) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) { h.codeFilter = code; });
}

int16_t TESetHandlerErrorLocation(TEHandle, int32_t id, uint32_t location) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) { h.locationFilter = location; });
}

int16_t TESetHandlerErrorMessage(TEHandle, int32_t id, uint32_t message) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) { h.messageFilter = message; });
}

int16_t TESetHandlerWildcardString(TEHandle, int32_t id, char *wildcard) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) {
        if (h.wildcard != wildcard) cp_free(h.wildcard);
        h.wildcard = wildcard;
    });
}

int16_t TESetHandlerThreadInfo(TEHandle, int32_t id, int16_t mode, uint32_t thread) {
    return _TESetErrorHandlerInfo(id, [&](te::Handler &h) {
        h.threadMode = mode;
        h.thread = thread;
    });
}

char *TEGetErrorStackBySystem(int32_t system) {
    // A copy taken under the lock: the history changes with every report.
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    te::System *s = t ? te::system_at(*t, system) : nullptr;
    return s ? cp_strdup(te::history_text(*s)) : nullptr;
}

char *TEGetErrorStack(TEHandle) { return TEGetErrorStackBySystem(0); }

/* ---- a thread's own reports (pws_core_internal.h) ----
 *
 * Several threads may fail at once in the same system, each raising its failure to its own
 * caller: each then looks only at the lines it reported itself, so that one thread's raise
 * neither takes nor clears another's. */

namespace {

// Whether seed was counted after since (seeds wrap).
bool counted_after(int32_t seed, int32_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(seed) - static_cast<uint32_t>(since)) > 0;
}

// The system in slot index and the calling thread's id as reports record it (call with the
// error lock held); nullptr when either cannot be had.
te::System *system_of_thread(int32_t index, uint32_t *thread) {
    te::Table *t = TUGetCurrentThreadID(thread) == 0 ? te::table() : nullptr;
    return t ? te::system_at(*t, index) : nullptr;
}

}  // namespace

bool te_own_failure_since(int32_t system, int64_t seed) {
    // No error pending at all: nothing to look for (the common answer, without the lock).
    if (system == 0 && TEIsError() != 0) return false;
    // Nothing reported into system 0 since seed was read: nothing of this thread's either.
    if (system == 0 && seed != INT64_MIN && te::seed0() == static_cast<int32_t>(seed)) return false;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    uint32_t thread = 0;
    const te::System *s = system_of_thread(system, &thread);
    if (!s) return false;
    // Newest first: the lines counted after seed are the last ones.
    const bool any = seed == INT64_MIN;
    for (auto line = s->historyLines.rbegin(); line != s->historyLines.rend(); ++line) {
        if (!any && !counted_after(line->seed, static_cast<int32_t>(seed))) break;
        if (line->error && TUCompareThreadIDs(line->thread, thread) == 0) return true;
    }
    return false;
}

char *te_own_history(int32_t system, int32_t *last, int64_t since) {
    *last = 0;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    uint32_t thread = 0;
    const te::System *s = system_of_thread(system, &thread);
    if (!s) return nullptr;
    const bool any = since == INT64_MIN;
    try {
        std::string own;
        const char *text = te::history_text(*s);
        for (const te::HistoryLine &line : s->historyLines) {
            if (TUCompareThreadIDs(line.thread, thread) == 0 &&
                (any || counted_after(line.seed, static_cast<int32_t>(since))))
                own.append(text, line.length);
            text += line.length;
        }
        *last = s->seed;
        return cp_strdup(own.c_str());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void te_drop_own_history(int32_t system, int32_t last, int32_t keepAfter, int32_t keepUpTo) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    uint32_t thread = 0;
    te::System *s = system_of_thread(system, &thread);
    if (!s) return;
    auto taken = [&](const te::HistoryLine &line) {
        const bool kept = counted_after(line.seed, keepAfter) && !counted_after(line.seed, keepUpTo);
        return TUCompareThreadIDs(line.thread, thread) == 0 && !counted_after(line.seed, last) && !kept;
    };
    bool others = false, othersPending = false;
    for (const te::HistoryLine &line : s->historyLines)
        if (!taken(line)) {
            others = true;
            othersPending = othersPending || line.error;
        }
    if (!others) {
        // No line left: the system is cleared as a whole, records and all.
        TEClearErrorBySystem(system);
        return;
    }
    try {
        // The lines not taken (other threads', and those of this thread's enclosing
        // calls) stay, in their order; the records stay with them.
        std::string kept;
        std::deque<te::HistoryLine> keptLines;
        const char *text = te::history_text(*s);
        for (const te::HistoryLine &line : s->historyLines) {
            if (!taken(line)) {
                kept.append(text, line.length);
                keptLines.push_back(line);
            }
            text += line.length;
        }
        s->history.swap(kept);
        s->historyStart = 0;
        s->historyLines.swap(keptLines);
    } catch (const std::bad_alloc &) {
        return;  // the lines stay: shown once more rather than lost
    }
    s->pending = othersPending ? 0 : -1;
    if (system == 0) te::set_is_error_flag(s->pending);
}

void TEDefaultPrintFunc(TEHandle, int32_t, const char *text) {
    // The reader is told what failed, never where in our sources: a line that was all
    // place (a failure passed up, told where it was found) shows nothing.  The copy is
    // made with the C library: the display may be the last word when memory is short.
    const char *given = text ? text : "";
    char *plain = strdup(given);
    if (plain) {
        TEDropSourcePlaces(plain);
        size_t n = std::strlen(plain);
        while (n > 0 && std::strchr(" \t\r\n", plain[n - 1])) plain[--n] = '\0';
        const char *colon = n > 25 ? std::strchr(plain + 25, ':') : nullptr;
        if (n != std::strlen(given) && colon && colon[1] == '\0') {
            std::free(plain);
            return;
        }
        // The reader is told the message alone, without the record's time and program.
        given = plain + te::message_start(plain);
        while (*given == ' ') ++given;
    }
    // A box is wrapped to its width; standard error takes the lines as they are, so that
    // a long path stays whole where a reader can copy it.
    char *wrapped = nullptr;
    if (te::display_hooked() && TUWordWrap(given, kWrapWidth, "\r\n", &wrapped, nullptr, 0) != 0) wrapped = nullptr;
    PWSDisplayMessage(nullptr, wrapped ? wrapped : given, PWS_MB_OK | PWS_MB_TASKMODAL);
    cp_free(wrapped);
    std::free(plain);
}
