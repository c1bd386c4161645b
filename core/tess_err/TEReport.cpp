/*
 * TEReport.cpp - the single path every report takes, and the one-line text of a
 * record.
 *
 * A report picks the error system of the calling thread, fills its last record
 * and the record of its type, turns the record into its line, adds the line to
 * the history and hands it to the handlers.  Reports from different threads take
 * turns on the error-system lock, so none is lost; a report that a handler makes
 * while its own report runs on the same thread is dropped, as is every report
 * while the table is switched off.
 */
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "cp_mem.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_err/te_internal.h"
#include "tu_misc.h"
#include "tu_thread.h"

namespace {

// Set while this thread runs a report: a report it makes meanwhile comes from a handler.
thread_local bool t_in_report = false;

// Reports made before the core is started are shown, at most this many times.
int g_unstarted_shows = 3;
std::mutex g_unstarted_lock;

struct InReport {
    InReport() { t_in_report = true; }
    ~InReport() { t_in_report = false; }
};

int type_slot(int32_t type) {
    switch (type) {
        case TE_STATUS: return 0;
        case TE_WARNING: return 1;
        case TE_ERROR: return 2;
        case TE_SECURITY: return 3;
        case TE_FATAL: return 4;
        case TE_ERRORINFO: return 5;
        case TE_OSERROR: return 6;
        case TE_DEBUG: return 7;
        default: return 2;  // unknown types count as errors
    }
}

// The report's time in the C library's asctime form, without its newline.  Reports come
// in bursts within one second, so the last second's text is kept (under the error lock).
const std::string &format_time(int64_t when) {
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static int64_t cachedWhen = INT64_MIN;
    static std::string cached;
    if (when == cachedWhen) return cached;
    time_t t = static_cast<time_t>(when);
    struct tm tm;
    if (!localtime_r(&t, &tm)) std::memset(&tm, 0, sizeof tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[(tm.tm_wday % 7 + 7) % 7],
                  kMonths[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    cached = buf;
    cachedWhen = when;
    return cached;
}

// Set a record's text, writing over the one it holds so that its room is kept; none: empty.
void set_text(std::optional<std::string> &field, const char *text, size_t length) {
    if (!text) field.reset();
    else if (field) field->assign(text, length);
    else field.emplace(text, length);
}

// Append a number in decimal.
template <class T>
void append_number(std::string &line, T value) {
    char buf[24];
    line.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf));
}

// The string-table text of id, else "<fallback>=<id>"; the table's copy is handed back
// to the caller, who appends it where it belongs.
struct TableText {
    std::unique_ptr<char, void (*)(void *)> text{nullptr, cp_free};
    const char *fallback = nullptr;
    uint32_t id = 0;

    void look_up(uint32_t textId, const char *fallbackName) {
        char *found = nullptr;
        if (TGLookUpString(0, textId, &found) == 0 && found) text.reset(found);
        id = textId;
        fallback = fallbackName;
    }
    size_t size() const { return text ? std::strlen(text.get()) : 24; }
    void append_to(std::string &line) const {
        if (text) {
            line += text.get();
            return;
        }
        line += fallback;
        line += '=';
        append_number(line, static_cast<unsigned long>(id));
    }
};

// The system's own text for an errno value.
std::string os_text(int32_t code) {
    if (!strerrorname_np(code)) return "Unrecognized Operating System error";
    char buf[256];
    return strerror_r(code, buf, sizeof buf);
}

// A source path under the old build tree root ("d:\zyr\lib\...") is shown relative to it.
const char *shown_file(const std::string &file) {
    if (file.size() > 11 && file.compare(1, 10, ":\\zyr\\lib\\") == 0) return file.c_str() + 11;
    return file.c_str();
}

}  // namespace

namespace te {

size_t message_start(const char *line) {
    // The time is the C library's asctime form: "Fri Dec 18 05:56:47 2026".
    const size_t n = std::strlen(line);
    const bool record = n > 25 && line[3] == ' ' && line[7] == ' ' && line[13] == ':' && line[16] == ':';
    const char *colon = record ? std::strchr(line + 25, ':') : nullptr;
    return colon ? std::min(size_t(colon - line) + 2, n) : 0;
}

bool convert_to_string(const System &s, std::string &line) {
    const Record &r = s.last;
    uintptr_t name = 0;
    int16_t rc = TGLookUpGlobal(0, TG_KEY_PROGRAM_NAME, &name);
    if (rc != 0 && rc != TG_MSG_NO_SUCH_GLOBAL) return false;
    const char *program = name ? reinterpret_cast<const char *>(name) : "";
    TableText function, message;
    function.look_up(r.location, "Location");
    const bool hasMessage = r.message != TE_MSG_NO_MESSAGE;
    if (hasMessage) message.look_up(r.message, "Message");
    const bool osText = r.type == TE_OSERROR && r.code != 0;
    bool showCode = r.code != 0 && r.code != -1;
    // Built by appending into one string: every report makes a line.
    static const std::string kNone;
    const std::string &text = r.text ? *r.text : kNone;
    const std::string &file = r.file ? *r.file : kNone;
    const std::string &date = r.date ? *r.date : kNone;
    line.clear();
    line.reserve(96 + (hasMessage ? message.size() : 0) + (osText ? 64 : 0) + text.size() + function.size() +
                 file.size() + date.size());
    line += format_time(r.time);
    line += " 0 ";
    line += program;
    line += " : ";
    if (r.type != TE_ERRORINFO || r.message != TE_MSG_CALL_FAILED) {
        const size_t before = line.size();
        if (hasMessage) message.append_to(line);
        if (osText) {
            if (line.size() != before) line += ' ';
            line += os_text(r.code);
        }
        line += ' ';
        line += text;
        line += '\n';
    }
    line += "\tat ";
    function.append_to(line);
    line += '(';
    line += shown_file(file);
    line += ':';
    append_number(line, static_cast<int>(r.line));
    line += ' ';
    line += date;
    line += ')';
    if (showCode) {
        line += " -> ";
        if (r.type == TE_OSERROR) {
            char code[16];
            char *end = std::to_chars(code, code + sizeof code, static_cast<unsigned>(r.code), 16).ptr;
            for (char *c = code; c != end; ++c)
                if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
            line.append(code, static_cast<size_t>(end - code));
        } else {
            append_number(line, static_cast<int>(r.code));
        }
    }
    return true;
}

}  // namespace te

char *TEConvertErrorToString(TEHandle, int32_t system) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    te::System *s = t ? te::system_at(*t, system) : nullptr;
    if (!s) return nullptr;
    try {
        std::string line;
        if (!te::convert_to_string(*s, line)) return nullptr;
        return cp_strdup(line.c_str());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

int16_t TEVRegisterErrorEx(TEHandle handle, const char *file, const char *date, int32_t line, int32_t type,
                           int32_t code, uint32_t location, uint32_t message, const char *format, va_list args) {
    if (_TGNotInitialized()) {
        bool show;
        {
            std::lock_guard<std::mutex> lock(g_unstarted_lock);
            show = g_unstarted_shows > 0;
            if (show) --g_unstarted_shows;
        }
        if (show)
            TEDefaultPrintFunc(handle,
                               0, "Unable to display an error because the Tessel API has not been properly initialized.");
        return 0;
    }
    if (t_in_report) return 0;  // made by a handler of this thread's running report

    // Format before taking the lock, once when the text is short (as nearly all are); a
    // text that cannot be made drops the report below.
    char shortText[256];
    std::string longText;
    const char *text = nullptr;
    size_t textLength = 0;
    bool textFailed = false;
    if (format) {
        va_list copy;
        va_copy(copy, args);
        const int length = std::vsnprintf(shortText, sizeof shortText, format, copy);
        va_end(copy);
        if (length > 0 && length < INT_MAX) {
            textLength = static_cast<size_t>(length);
            if (textLength < sizeof shortText) {
                text = shortText;
            } else {
                try {
                    longText.resize(textLength);
                    std::vsnprintf(&longText[0], textLength + 1, format, args);
                    text = longText.c_str();
                } catch (const std::bad_alloc &) {
                    textFailed = true;
                }
            }
        }
    }

    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    if (!t || t->disabled) return 0;
    InReport inReport;
    uint32_t thread = 0;
    if (TUGetCurrentThreadID(&thread) != 0) return 0;

    // The lowest-numbered system that lists this thread, else system 0.
    int32_t chosen = 0;
    for (size_t i = 0; i < t->systems.size(); ++i) {
        te::System *s = t->systems[i].get();
        bool listed = false;
        if (s)
            for (uint32_t id : s->threads) listed = listed || TUCompareThreadIDs(id, thread) == 0;
        if (listed) {
            chosen = static_cast<int32_t>(i);
            break;
        }
    }
    te::System *s = te::system_at(*t, chosen);
    if (!s) return 0;
    s->seed = static_cast<int32_t>(static_cast<uint32_t>(s->seed) + 1u);  // wraps, never overflows
    if (chosen == 0) te::publish_seed0(s->seed);

    try {
        te::Record &last = s->last;
        te::Record &typed = s->byType[type_slot(type)];
        int64_t now = static_cast<int64_t>(std::time(nullptr));
        for (te::Record *r : {&last, &typed}) {
            r->type = type;
            r->code = code;
            r->location = location;
            r->message = message;
            r->line = line;
            r->thread = thread;
            r->time = now;
        }
        for (te::Record *r : {&last, &typed}) {
            if (textFailed) {
                r->file.reset();
                r->date.reset();
                r->text.reset();
                continue;
            }
            set_text(r->file, file, file ? std::strlen(file) : 0);
            set_text(r->date, date, date ? std::strlen(date) : 0);
            set_text(r->text, text, textLength);
        }
        if (textFailed) return 0;

        // The line is built in the same room each time: reports take turns on the lock, and
        // one made while a handler runs is dropped before it gets here.  The room is never
        // freed, so a report made while the program ends still finds it.
        static std::string &lineText = *new std::string;
        if (!te::convert_to_string(*s, lineText)) return 0;
        if (type != TE_DEBUG) te::append_history(*s, lineText, thread, type != TE_STATUS);
        if (type != TE_DEBUG && type != TE_STATUS) {
            s->pending = 0;
            if (chosen == 0) te::set_is_error_flag(0);
        }
        te::run_handlers(*t, *s, handle, last, lineText);
    } catch (const std::bad_alloc &) {
        // A report that cannot be kept is dropped; the records' numbers stay.
    }
    return 0;
}

int16_t TERegisterErrorEx(TEHandle handle, const char *file, const char *date, int32_t line, int32_t type,
                          int32_t code, uint32_t location, uint32_t message, const char *format, ...) {
    va_list args;
    va_start(args, format);
    TEVRegisterErrorEx(handle, file, date, line, type, code, location, message, format, args);
    va_end(args);
    return 0;
}

int16_t TEVRegisterError(TEHandle handle, int32_t line, int32_t type, int32_t code, uint32_t location,
                         uint32_t message, const char *format, va_list args) {
    return TEVRegisterErrorEx(handle, nullptr, nullptr, line, type, code, location, message, format, args);
}

int16_t TERegisterError(TEHandle handle, int32_t line, int32_t type, int32_t code, uint32_t location,
                        uint32_t message, const char *format, ...) {
    va_list args;
    va_start(args, format);
    TEVRegisterErrorEx(handle, nullptr, nullptr, line, type, code, location, message, format, args);
    va_end(args);
    return 0;
}

int16_t TERegisterStrErrorEx(TEHandle handle, const char *file, const char *date, int32_t line, int32_t type,
                             int32_t code, uint32_t location, uint32_t message, const char *text) {
    if (text) return TERegisterErrorEx(handle, file, date, line, type, code, location, message, "%s", text);
    return TERegisterErrorEx(handle, file, date, line, type, code, location, message, nullptr);
}

int16_t TERegisterStrError(TEHandle handle, int32_t line, int32_t type, int32_t code, uint32_t location,
                           uint32_t message, const char *text) {
    return TERegisterStrErrorEx(handle, nullptr, nullptr, line, type, code, location, message, text);
}
