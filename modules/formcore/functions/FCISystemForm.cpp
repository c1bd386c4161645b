/*
 * FCISystemForm.cpp - the functions of the package "system" that read and change
 * the form (set, get, toggle, the format checks, the running program's name and
 * version, decimal, sum), the date and time functions, and the node functions that
 * copy, name, find or remove parts of the form and ask what is installed.
 *
 * Dates are broken down into local time with localtime_r and built back with
 * mktime.  A reference that names nothing, a kind word that is not known or a value
 * out of range gives the empty result (or "0" where a function answers a flag).
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "fl_system_ids.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/fl_slots.h"
#include "formcore/functions/fl_system.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_glbl.h"
#include "tu_calendar.h"
#include "tu_misc.h"

namespace fcisys {

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2900;
// The latest moment the functions print has 12 digits (the end of the year 9999); a
// count of seconds is read up to 15 (leading zeros), so reading it never overflows.
constexpr int kMostSecondsDigits = 15;
// A moment is printed with a four-digit year.
constexpr int kLastPrintedYear = 9999;

std::string lower(const char *text) {
    std::string out = text ? text : "";
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// ---- form functions ----

int16_t toggle_evaluate(Call &call) {
    const std::string now = call.arg(0), from = call.arg(1), to = call.arg(2);
    auto *saved = call.instance ? static_cast<PWSObject *>(*call.instance) : nullptr;
    char *before = nullptr;  // the saved object's own text
    if (saved && PWUDGetString(saved, &before) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    const std::string previous = before ? before : "";
    bool changed = false;
    if (call.count == 1)
        changed = now != previous;
    else if (call.count == 3)
        changed = previous == from && now == to;
    call.result = changed ? "1" : "0";
    if (saved && PWUDSetString(saved, now.c_str()) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    return 0;
}

// isValidFormat and formatString: the text checked against a format found by reference.
int16_t format_check(Call &call) {
    const char *text = call.arg(0);
    PWSObject *format = PWS_formNodeP_UFLDereference(call.node, call.arg(1), 0, kScopeOption | kModeCreate);
    PWSObject *record = FTNewRec();
    if (!record) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    struct Release {
        PWSObject *&record;
        ~Release() { FTDestroy(&record); }
    } release{record};
    if (!format || FTLoadNode(record, format) != 0) return 0;
    if (FTSetUserPrefs(record, fl_check_rec_preferences()) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    char *input = cp_strdup(text);
    if (!input) return PWS_NO_MEMORY(PWS_FN_FCISimpleFunctions);
    if (FTSetInputString(record, input) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    const bool valid = FTCheckFinalValue(record) == 0;
    if (call.id == FCI_ID_ISVALIDFORMAT) {
        call.result = valid ? "1" : "0";
    } else {
        const char *output = valid ? FTGetOutputString(record) : nullptr;
        call.result = valid && output ? output : text;
    }
    return 0;
}

int16_t application(Call &call) {
    uintptr_t value = 0;
    if (call.id == FCI_ID_APPLICATIONNAME) {
        if (TGLookUpGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, &value) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
        const char *name = reinterpret_cast<const char *>(value);
        call.result = name ? name : "";
        return 0;
    }
    const int16_t s = TGLookUpGlobal(theGlobalSystem, TG_KEY_APP_VERSION, &value);
    if (s == PWS_MSG_NO_SUCH_GLOBAL) return 0;
    if (s != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    const char *version = reinterpret_cast<const char *>(value);
    if (!version || !*version) return 0;
    if (call.id == FCI_ID_APPLICATIONVERSION) {
        call.result = version;
        return 0;
    }
    uint32_t number = 0;
    if (TUConvertVersionStringToNumber(version, &number) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    print_unsigned(call, number);
    return 0;
}

int16_t decimal(Call &call) {
    int32_t base = 0;
    const Got got = to_long(call.arg(1), base);
    if (got != Got::kDone) return got == Got::kFailed ? -1 : 0;
    // strtol knows bases 2 to 36 only (a base of 1 has no digits).
    if (base < 2 || base > 36) return 0;
    const char *text = call.arg(0);
    char *end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, base);
    if (errno == ERANGE || !end || *end != '\0') return 0;
    print_long(call, value);
    return 0;
}

int16_t sum(Call &call) {
    double total = 0.0;
    for (int32_t i = 0; i < call.count; ++i) {
        double x = 0.0;
        const Got got = to_double(call.arg(i), x);
        if (got != Got::kDone) return got == Got::kFailed ? -1 : 0;
        total += x;
    }
    print_double(call, total);
    return 0;
}

int16_t set_value(Call &call) {
    const char *reference = call.arg(0);
    if (!*reference) {
        call.result = "0";
        return 0;
    }
    if (PWS_formNodeP_UFLSetLiteralByRef(call.node, reference, 0, call.arg(1)) != 0)
        return FCI_FAILED(PWS_MSG_CALL_FAILED);
    call.result = "1";
    return 0;
}

int16_t get_value(Call &call) {
    char *value = nullptr;  // the option's own text
    if (PWS_formNodeP_UFLGetLiteralByRef(call.node, call.arg(0), 0, &value) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    call.result = value ? value : "";
    return 0;
}

// ---- dates ----

// A count of seconds written as a plain whole number (blanks around it, a sign),
// read in 64 bits: the moments from 2038 on are past what a 32-bit integer holds.
// false when the text is not one (or has more digits than any moment needs).
bool plain_seconds(const char *text, int64_t &out) {
    const char *p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        if (digits == kMostSecondsDigits) return false;
        value = value * 10 + (*p - '0');
    }
    while (*p == ' ' || *p == '\t') ++p;
    if (digits == 0 || *p) return false;
    out = negative ? -value : value;
    return true;
}

// The moment an optional seconds argument names: absent, empty or 0 is now.
Got moment(Call &call, int32_t i, bool emptyIsNow, time_t &out) {
    out = std::time(nullptr);
    if (!call.passed(i) || (emptyIsNow && !*call.arg(i))) return Got::kDone;
    int64_t seconds = 0;
    if (!plain_seconds(call.arg(i), seconds)) {
        // Any other way of writing an integer the conversion knows.
        int32_t number = 0;
        const Got got = to_long(call.arg(i), number);
        if (got != Got::kDone) return got;
        seconds = number;
    }
    // Before 1970 is not a moment these functions know.
    if (seconds < 0) return Got::kEmpty;
    if (seconds > 0) out = static_cast<time_t>(seconds);
    return Got::kDone;
}

void print_time(Call &call, const struct tm &when, const char *format) {
    char text[64];
    const size_t n = std::strftime(text, sizeof text, format, &when);
    call.result.assign(text, n);
}

int16_t date_to_seconds(Call &call) {
    PWSObject *format = PWS_formNodeP_UFLDereference(call.node, nullptr, FL_OPTION_FORMAT, kScopeOption);
    int32_t yyyymmdd = 0;
    Got got = to_long(call.arg(0), yyyymmdd, format);
    if (got != Got::kDone) return got == Got::kFailed ? -1 : 0;
    double t = 0.0;
    // A missing time is midnight.
    const char *timeText = call.passed(1) ? call.arg(1) : "";
    if (*timeText && FTTimeToDouble(timeText, &t) != 0) return 0;
    struct tm when {};
    when.tm_isdst = -1;
    if (t != 0.0) {
        const double hour = std::floor(t);
        const double fraction = (t - hour) * 100.0;
        const double minute = fraction - std::floor(fraction) < 0.5 ? std::floor(fraction) : std::ceil(fraction);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return 0;
        when.tm_hour = static_cast<int>(hour);
        when.tm_min = static_cast<int>(minute);
    }
    if (yyyymmdd > 0) {
        const int year = yyyymmdd / 10000, month = (yyyymmdd / 100) % 100, day = yyyymmdd % 100;
        if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
            day > TUDaysInMonth(year, month))
            return 0;
        when.tm_year = year - 1900;
        when.tm_mon = month - 1;
        when.tm_mday = day;
    }
    time_t seconds = std::mktime(&when);
    if (seconds <= 0) return 0;
    print_unsigned(call, static_cast<uint64_t>(seconds));
    return 0;
}

int16_t date_function(Call &call) {
    switch (call.id) {
    case FCI_ID_NOW:
        print_unsigned(call, static_cast<uint64_t>(std::time(nullptr)));
        return 0;
    case FCI_ID_DATETOSECONDS:
        return date_to_seconds(call);
    case FCI_ID_COUNTLINES: {
        int32_t width = 0;
        const Got got = to_long(call.arg(1), width);
        if (got != Got::kDone) return got == Got::kFailed ? -1 : 0;
        if (width < 1) return 0;
        int32_t lines = 0;
        if (TUWordWrap(call.arg(0), width, nullptr, nullptr, &lines, -1) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
        print_long(call, lines);
        return 0;
    }
    case FCI_ID_TIME: case FCI_ID_DATE: case FCI_ID_DAY: case FCI_ID_MONTH: case FCI_ID_YEAR:
    case FCI_ID_HOUR: case FCI_ID_MINUTE: case FCI_ID_SECOND: case FCI_ID_DAYOFWEEK: case FCI_ID_ENDOFMONTH:
        break;
    default:
        return kNotMine;
    }
    time_t at = 0;
    const bool timeOrDate = call.id == FCI_ID_TIME || call.id == FCI_ID_DATE;
    const Got got = moment(call, 0, !timeOrDate, at);
    if (got != Got::kDone) return got == Got::kFailed ? -1 : 0;
    struct tm when {};
    if (!localtime_r(&at, &when) || when.tm_year > kLastPrintedYear - 1900) return 0;
    switch (call.id) {
    case FCI_ID_TIME: print_time(call, when, "%I:%M %p"); break;
    case FCI_ID_DATE: print_time(call, when, "%Y%m%d"); break;
    case FCI_ID_DAY: print_time(call, when, "%d"); break;
    case FCI_ID_MONTH: print_time(call, when, "%m"); break;
    case FCI_ID_YEAR: print_time(call, when, "%Y"); break;
    case FCI_ID_HOUR: print_time(call, when, "%H"); break;
    case FCI_ID_MINUTE: print_time(call, when, "%M"); break;
    case FCI_ID_SECOND: print_time(call, when, "%S"); break;
    case FCI_ID_DAYOFWEEK: print_long(call, when.tm_wday + 1); break;
    case FCI_ID_ENDOFMONTH: {
        when.tm_mday = TUDaysInMonth(when.tm_year + 1900, when.tm_mon + 1);
        when.tm_isdst = -1;
        const time_t end = std::mktime(&when);
        if (end > 0) print_unsigned(call, static_cast<uint64_t>(end));
        break;
    }
    default: break;
    }
    return 0;
}

// ---- node functions ----

// The node a reference and a kind word name from the calling node; NULL for nothing
// (also for a word that is not known).  withForm: "form" is one of the words.
PWSObject *by_kind(Call &call, const char *reference, const char *kind, bool withForm) {
    const std::string word = lower(kind);
    if (word == "form") return withForm ? PWS_formNodeP_UFLGetTopNode(call.node) : nullptr;
    uint32_t scope = 0;
    if (word == "page")
        scope = kScopePage;
    else if (word == "item")
        scope = kScopeItem;
    else if (word == "option")
        scope = kScopeOption;
    else
        return nullptr;
    return PWS_formNodeP_UFLDereference(call.node, reference, 0, scope);
}

int32_t level_of(const char *word) {
    const std::string w = lower(word);
    if (w == "page") return 1;
    if (w == "item") return 2;
    if (w == "option") return 3;
    return 0;
}

int16_t reference_of(Call &call, PWSObject *node) {
    char *reference = nullptr;
    if (PWS_formNodeP_UFLGetReference(node, &reference) != 0 || !reference) {
        cp_free(reference);
        return FCI_FAILED(PWS_MSG_CALL_FAILED);
    }
    call.result = reference;
    cp_free(reference);
    return 0;
}

// Make the lists and popups of a cell's group show the changed set of cells: each
// gets its group option set to another name and back, so what depends on it runs.
int16_t refresh_group(PWSObject *cell) {
    if (FNGetTypeCode(cell) != FL_ITEM_CELL) return 0;
    char *group = nullptr;  // the option's own text
    if (PWS_formNodeP_UFLGetLiteralByRef(cell, nullptr, FL_OPTION_GROUP, &group) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    const std::string name = group ? group : "";
    if (name.empty()) return 0;
    PWSObject *item = PWS_formNodeP_UFLDereference(cell, name.c_str(), 0, kScopeGroup | kModeWholePage);
    while (item) {
        const uint16_t code = FNGetTypeCode(item);
        if (code == FL_ITEM_LIST || code == FL_ITEM_POPUP) {
            if (PWS_formNodeP_UFLSetLiteralByRef(item, nullptr, FL_OPTION_GROUP, "a") != 0 ||
                PWS_formNodeP_UFLSetLiteralByRef(item, nullptr, FL_OPTION_GROUP, name.c_str()) != 0)
                return FCI_FAILED(PWS_MSG_CALL_FAILED);
        }
        item = PWS_formNodeP_UFLDereference(item, name.c_str(), 0, kScopeGroup);
    }
    return 0;
}

int16_t duplicate(Call &call) {
    PWSObject *source = by_kind(call, call.arg(0), call.arg(1), true);
    PWSObject *target = by_kind(call, call.arg(2), call.arg(3), true);
    if (!source || !target) return 0;
    const std::string placement = lower(call.arg(4));
    int32_t code = 0;
    if (placement == "append child" || placement == "append_child")
        code = 1;
    else if (placement == "after sibling" || placement == "after_sibling")
        code = 2;
    else if (placement == "before sibling" || placement == "before_sibling")
        code = 3;
    else if (placement == "prepend child" || placement == "prepend_child")
        code = 5;
    else
        return 0;
    const char *name = call.passed(5) && *call.arg(5) ? call.arg(5) : nullptr;
    // A copy carries the compute that makes it.  Made when every compute is evaluated (a
    // form just read, or one a program reshaped), each copy would copy again, without
    // end: there a compute copies nothing it is part of.  A compute that copies its own
    // item when something it reads changed (a button's press) copies once a change: the
    // copy's compute waits for the next change it reads.  What copies add to the form
    // counts against the bounds of what its computes may make it hold (for computes that
    // copy each other).
    if (fl_evaluating_every_compute(call.node))
        for (PWSObject *n = call.node; n; n = FNGetParentForm(n))
            if (n == source) return FCI_FAILED(PWS_MSG_FL_COPY_OF_ITSELF_REFUSED);
    if (!fl_room_to_make(target, source)) return -1;
    PWSObject *copy = PWS_formNodeP_UFLDuplicate(source, target, code, name);
    if (!copy) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    int16_t s = refresh_group(copy);
    if (s != 0) return s;
    return reference_of(call, copy);
}

int16_t destroy(Call &call) {
    const std::string word = lower(call.arg(1));
    if (word != "page" && word != "item" && word != "option") return 0;
    PWSObject *node = by_kind(call, call.arg(0), call.arg(1), false);
    if (!node) return 0;
    int16_t s = refresh_group(node);
    if (s != 0) return s;
    // The engine's rule for a running compute decides when the node is really let go.
    if (PWS_formNodeP_UFLDestroy(node) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    return 0;
}

int16_t get_reference(Call &call) {
    PWSObject *node = call.node;
    if (*call.arg(0)) {
        const std::string word = lower(call.arg(1));
        if (word != "page" && word != "item" && word != "option") return 0;
        node = by_kind(call, call.arg(0), call.arg(1), false);
        if (!node) return 0;
    }
    const int32_t level = level_of(call.arg(2));
    if (level == 0) return 0;
    if (PWS_formNodeP_UFLGetDepth(node) < level) return 0;
    while (node && PWS_formNodeP_UFLGetDepth(node) > level) node = PWS_formNodeP_UFLGetParent(node);
    return node ? reference_of(call, node) : 0;
}

// A version argument: a text with '.' is a version string (a rejected one fails),
// anything else an integer.
Got version_of(const char *text, uint32_t &out) {
    out = 0;
    if (std::strchr(text, '.')) {
        if (TUConvertVersionStringToNumber(text, &out) != 0) {
            FCI_FAILED(PWS_MSG_CALL_FAILED);
            return Got::kFailed;
        }
        return Got::kDone;
    }
    int32_t number = 0;
    const Got got = to_long(text, number);
    out = static_cast<uint32_t>(number);
    return got;
}

// Whether one registered instance answers the criteria given to isAvailable: 1 yes,
// 0 no, -1 when the registry or the handler failed.
int answers_criteria(PWSObject *registry, PWSObject *object, uint32_t version, char **values, int32_t count) {
    PWSObject *handler = nullptr;
    if (PWXGetInterfaceCriteriaHandler(registry, object, &handler) != 0) return -1;
    if (handler) {
        uint32_t score = 0;
        int16_t answer = PWX_MATCH_NONE;
        if (PWXInterfaceMatchCriteria(handler, object, version, 0, values, count, &score, &answer) != 0) return -1;
        return answer != PWX_MATCH_NONE ? 1 : 0;
    }
    char **registered = nullptr;
    int32_t registeredCount = 0;
    if (PWXGetInterfaceCriteriaList(registry, object, &registered, &registeredCount) != 0) return -1;
    bool same = registeredCount == count;
    for (int32_t i = 0; same && i < count; ++i)
        same = registered[i] && values[i] && std::strcmp(registered[i], values[i]) == 0;
    for (int32_t i = 0; i < registeredCount; ++i) cp_free(registered[i]);
    cp_free(registered);
    return same ? 1 : 0;
}

int16_t is_available(Call &call) {
    call.result = "0";
    uint32_t bounds[4] = {0, 0, 0, 0};
    for (int32_t i = 2; i < 6 && call.passed(i); ++i) {
        const Got got = version_of(call.arg(i), bounds[i - 2]);
        if (got != Got::kDone) return got == Got::kFailed ? -1 : 0;
    }
    const bool hasMinimum = call.passed(2), hasMaximum = call.passed(3);
    const uint32_t minimum = bounds[0], maximum = bounds[1];
    const std::string kind = lower(call.arg(0));
    if (kind == "function") {
        uint32_t version = 0;
        const int16_t s = FCMGetFunctionCallHelp(nullptr, call.arg(1), nullptr, &version, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
        if (s == PWS_MSG_FL_FUNCTION_NOT_AVAILABLE) return 0;
        if (s != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
        if (hasMinimum && minimum > version) return 0;
        if (hasMaximum && maximum != 0 && maximum <= version) return 0;
        print_unsigned(call, version);
        return 0;
    }
    if (kind != "object") return 0;
    PWSObject *registry = PWSGetGlobalPWX();
    PWSObject **objects = nullptr;
    int32_t count = 0;
    if (PWXGetInterfaceInstances(registry, call.arg(1), 0, &objects, &count) != 0)
        return FCI_FAILED(PWS_MSG_CALL_FAILED);
    std::vector<char *> values;
    for (int32_t i = 6; i < call.count; ++i) values.push_back(const_cast<char *>(call.arg(i)));
    uint32_t best = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t version = 0;
        if (PWXGetInterfaceVersion(registry, objects[i], &version) != 0) {
            cp_free(objects);
            return FCI_FAILED(PWS_MSG_CALL_FAILED);
        }
        if (hasMinimum && version < minimum) continue;
        if (hasMaximum && maximum != 0 && version >= maximum) continue;
        if (!values.empty()) {
            const int answers =
                answers_criteria(registry, objects[i], version, values.data(), static_cast<int32_t>(values.size()));
            if (answers < 0) {
                cp_free(objects);
                return FCI_FAILED(PWS_MSG_CALL_FAILED);
            }
            if (answers == 0) continue;
        }
        best = std::max(best, version);
    }
    cp_free(objects);
    print_unsigned(call, best);
    return 0;
}

int16_t versions(Call &call) {
    if (call.id == FCI_ID_VERSIONSTRINGTONUMBER) {
        uint32_t number = 0;
        if (TUConvertVersionStringToNumber(call.arg(0), &number) != 0) return FCI_FAILED(PWS_MSG_CALL_FAILED);
        print_unsigned(call, number);
        return 0;
    }
    int32_t number = 0;
    const Got got = to_long(call.arg(0), number);
    if (got != Got::kDone) return got == Got::kFailed ? -1 : 0;
    char *text = nullptr;
    if (TUConvertVersionNumberToString(static_cast<uint32_t>(number), &text) != 0 || !text) {
        cp_free(text);
        return FCI_FAILED(PWS_MSG_CALL_FAILED);
    }
    call.result = text;
    cp_free(text);
    return 0;
}

}  // namespace

int16_t toggle_create(Call &call) {
    if (call.count < 1 || !call.instance) return 0;
    PWSObject *saved = PWSObject_AllocateObject(kUserDataClass, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (!saved) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    if (PWUDSetString(saved, call.arg(0)) != 0) {
        PWSObject_DeleteObject(saved);
        return FCI_FAILED(PWS_MSG_CALL_FAILED);
    }
    *call.instance = saved;
    return 0;
}

int16_t toggle_release(Call &call) {
    if (!call.instance || !*call.instance) return 0;
    PWSObject_DeleteObject(static_cast<PWSObject *>(*call.instance));
    *call.instance = nullptr;
    return 0;
}

int16_t eval_form(Call &call) {
    switch (call.id) {
    case FCI_ID_SET: return set_value(call);
    case FCI_ID_GET: return get_value(call);
    case FCI_ID_TOGGLE: return toggle_evaluate(call);
    case FCI_ID_ISVALIDFORMAT:
    case FCI_ID_FORMATSTRING: return format_check(call);
    case FCI_ID_APPLICATIONNAME:
    case FCI_ID_APPLICATIONVERSIONNUM:
    case FCI_ID_APPLICATIONVERSION: return application(call);
    case FCI_ID_DECIMAL: return decimal(call);
    case FCI_ID_SUM: return sum(call);
    default: return kNotMine;
    }
}

int16_t eval_date(Call &call) { return date_function(call); }

int16_t eval_nodes(Call &call) {
    switch (call.id) {
    case FCI_ID_DUPLICATE: return duplicate(call);
    case FCI_ID_GENERATEUNIQUENAME: {
        PWSObject *node = by_kind(call, call.arg(0), call.arg(1), true);
        if (!node) return 0;
        char *name = PWS_formNodeP_UFLGenerateUniqueName(node, call.arg(2));
        if (!name) return FCI_FAILED(PWS_MSG_CALL_FAILED);
        call.result = name;
        cp_free(name);
        return 0;
    }
    case FCI_ID_DESTROY: return destroy(call);
    case FCI_ID_GETREFERENCE: return get_reference(call);
    case FCI_ID_ISAVAILABLE: return is_available(call);
    case FCI_ID_VERSIONSTRINGTONUMBER:
    case FCI_ID_VERSIONNUMBERTOSTRING: return versions(call);
    default: return kNotMine;
    }
}

}  // namespace fcisys
