/*
 * te_internal.h - what the error-system sources share: the table of error
 * systems, its lock, and the deferred report that management functions send once
 * they have let go of the lock.
 *
 * The table lives in the globals registry under key 1000.  One re-entrant lock
 * guards the table, every system, its records, history and handlers; a report
 * holds it from start to end, so reports from different threads take turns and
 * none is lost.  A handler runs with the lock held and may call the query and
 * management functions; a report it makes itself is dropped (TEReport.cpp).
 */
#ifndef TE_INTERNAL_H
#define TE_INTERNAL_H

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tess_err.h"

namespace te {

constexpr size_t kHistorySize = 32000;
constexpr size_t kReserveSize = 32000;
constexpr uint32_t kMsgNotInitialized = TE_MSG_NOT_INITIALIZED;

struct Record {
    int32_t type = 0;
    int32_t code = 0;
    uint32_t location = 0;
    uint32_t message = 0;
    std::optional<std::string> file;
    std::optional<std::string> date;
    int32_t line = 0;
    int64_t time = 0;
    std::optional<std::string> text;
    uint32_t thread = 0;
};

struct Handler {
    int32_t systemIndex = 0;
    int32_t id = 0;
    int32_t kind = TE_HANDLER_FUNCTION;
    char *data = nullptr;  // cp_malloc text, owned
    TEErrorHandlerFunc function = nullptr;
    int16_t disabled = 0;
    int32_t typeFilter = 0;
    int32_t codeFilter = 0;
    uint32_t locationFilter = 0;
    uint32_t messageFilter = 0;
    char *wildcard = nullptr;  // cp_malloc text, owned
    int16_t threadMode = -1;
    uint32_t thread = 0;

    Handler() = default;
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;
    ~Handler();
};

// A line of a system's history and the report it came from: a thread that raises its
// failures to its own caller takes its own lines, and another thread's stay for theirs.
struct HistoryLine {
    size_t length = 0;    // "\r\n" included; 0 for a report whose line was too long to keep
    uint32_t thread = 0;  // the reporting thread
    int32_t seed = 0;     // the system's seed once the report had counted
    bool error = false;   // the report made an error pending (a status report does not)
};

struct System {
    // "\r\n"-ended lines, oldest first, from historyStart on: dropping the oldest lines moves
    // the start, and the dropped text is cut off only once it is as long as the limit.
    std::string history;
    size_t historyStart = 0;
    std::deque<HistoryLine> historyLines;  // one per kept line, in the same order
    Record last;
    Record byType[8];
    std::vector<std::unique_ptr<Handler>> handlers;
    std::vector<uint32_t> threads;
    int16_t pending = -1;
    int32_t seed = 0;
};

struct Table {
    TEHandle handle = 0;
    bool disabled = false;
    void *reserve = nullptr;  // freed for good when a log file cannot be opened
    std::vector<std::unique_ptr<System>> systems;
    int32_t lastHandlerId = 0;
    ~Table();
};

/* The one lock of the error systems. */
std::recursive_mutex &lock();

/* The table registered as global 1000 (call with the lock held): the table, or nullptr with *status
 * 0 when it is simply not there, else the registry's failure status. */
Table *table(int16_t *status = nullptr);
/* The system in slot index, or nullptr. */
System *system_at(Table &t, int32_t index);
/* Find a handler by id in every system. */
Handler *find_handler(Table &t, int32_t id, System **owner = nullptr);

/* System 0's seed as its last report left it (-1 without systems), read without the
 * lock or a global look-up: a stub's success path compares it before and after its
 * call.  Written under the lock wherever that seed changes. */
void publish_seed0(int32_t seed);
int32_t seed0();

/* The exported flags, read and written atomically. */
void set_is_error_flag(int16_t value);
void add_debug_handlers(int delta);
void clear_debug_handlers();

/* Build the one-line text of a system's last record; false when the program name cannot be read. */
bool convert_to_string(const System &s, std::string &line);
/* Where the message of a record line begins, past its time, the 0 and the program name
 * ("<time> 0 <program> : <message>"); 0 for a text that is no record line. */
size_t message_start(const char *line);
/* Whether the program installed a message box of its own (PWSSetDisplayHook); without
 * one, messages go to standard error. */
bool display_hooked();
/* Add the line of the report the system last counted (made by thread; error: it made an
 * error pending) to the history, dropping the oldest whole lines to make room. */
void append_history(System &s, const std::string &line, uint32_t thread, bool error);
/* The history's text and its emptying. */
inline const char *history_text(const System &s) { return s.history.c_str() + s.historyStart; }
inline void clear_history(System &s) {
    s.history.clear();
    s.historyStart = 0;
    s.historyLines.clear();
}
/* Run the system's matching handlers, else the default display. */
void run_handlers(Table &t, System &s, TEHandle handle, const Record &r, const std::string &line);
/* Free a system's handlers, keeping TEDebugFlag right. */
void drop_handlers(System &s);

/* A report decided under the lock and sent once the lock is released. */
class Deferred {
public:
    void set(const char *file, int line, int32_t type, int32_t code, uint32_t location, uint32_t message,
             std::string text = std::string());
    void send();
    ~Deferred() { send(); }

private:
    bool set_ = false;
    const char *file_ = nullptr;
    int line_ = 0;
    int32_t type_ = 0, code_ = 0;
    uint32_t location_ = 0, message_ = 0;
    std::string text_;
};

}  // namespace te

#define TE_DEFER(deferred, type, code, location, message) \
    (deferred).set(__FILE__, __LINE__, (type), (code), (location), (message))
#define TE_DEFER_TEXT(deferred, type, code, location, message, text) \
    (deferred).set(__FILE__, __LINE__, (type), (code), (location), (message), (text))

#endif
