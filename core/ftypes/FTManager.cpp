/*
 * FTManager.cpp - "com.zyr.editchecking.FTManager", the field type manager: the
 * one object that makes check records, converts typed texts (times, dates,
 * numbers, months, days, years) to numbers for the compute engine, and offers
 * the record methods by form node (the node's item holds its record).  Also the
 * start-up of the built-in field-type extension, which registers the record
 * class and the manager.
 *
 * The conversions call the type code of this component directly rather than
 * going back through the registry for every part of a date.
 */
#include <cstring>

#include "cp_mem.h"
#include "ftypes/ft_private.h"
#include "pws_stubs.h"
#include "stubs/pws_slots.h"
#include "pwx_registry.h"

namespace {

constexpr uint32_t kManagerVersion = PWS_VERSION_1_1;

PWSObject *PWS_FTManager_FTNewRec(PWSObject *) { return ft_new_record(); }

// A conversion's common shape: both arguments present (else 107 and bad), then
// convert, whose failure answers bad without a report of its own.  The text goes as it
// is: a body that reads a std::string makes its copy inside the guard.
template <class T, class Convert>
int16_t convert(uint32_t id, const char *text, T *out, int16_t bad, Convert body) {
    if (!text || !out) return PWS_BAD_ARGS(id), bad;
    return ft_guard<int16_t>(id, bad, [&]() -> int16_t { return body(text, *out); });
}

int16_t PWS_FTManager_FTTimeToDouble(PWSObject *, const char *text, double *out) {
    return convert(PWS_FN_FTTimeToDouble, text, out, kFailure, ft_time_to_double);
}

int16_t PWS_FTManager_FTIntToLong(PWSObject *, const char *text, int32_t *out) {
    return convert(PWS_FN_FTIntToLong, text, out, kFailure, ft_int_to_long);
}

int16_t PWS_FTManager_FTFloatToDouble(PWSObject *, const char *text, double *out) {
    return convert(PWS_FN_FTFloatToDouble, text, out, kFailure, ft_float_to_double);
}

int16_t PWS_FTManager_FTDateToLong(PWSObject *, const char *text, PWSObject *record, int32_t *out) {
    return convert(PWS_FN_FTDateToLong, text, out, kFailure, [record](const char *t, int32_t &v) {
        // Most texts a compute asks about are no dates: those fail before the copy.
        const FTRec *rec = ft_rec(record);
        if (!ft_may_be_date(t, rec)) return kFailure;
        return ft_date_to_long(t, rec, v);
    });
}

int16_t PWS_FTManager_FTDayOfMonthToLong(PWSObject *, const char *text, int32_t *out) {
    return convert(PWS_FN_FTDayOfMonthToLong, text, out, kFailure, ft_day_to_long);
}

int16_t PWS_FTManager_FTYearToLong(PWSObject *, const char *text, int32_t *out) {
    return convert(PWS_FN_FTYearToLong, text, out, kFailure, ft_year_to_long);
}

// Month and weekday numbers: 0 and the number, or -1 after a report.
int16_t name_to_long(int32_t type, uint32_t id, const char *text, int32_t *out) {
    return convert(id, text, out, int16_t{-1}, [type, id](const std::string &t, int32_t &v) -> int16_t {
        v = 0;
        int32_t n = 0;
        if (ft_name_number(type, t, nullptr, n) != kValid) return PWS_PASSED_UP(id, -1), int16_t{-1};
        v = n;
        return kValid;
    });
}

int16_t PWS_FTManager_FTMonthToLong(PWSObject *, const char *text, int32_t *out) {
    return name_to_long(FT_TYPE_MONTH, PWS_FN_FTMonthToLong, text, out);
}

int16_t PWS_FTManager_FTDayOfWeekToLong(PWSObject *, const char *text, int32_t *out) {
    return name_to_long(FT_TYPE_DAY_OF_WEEK, PWS_FN_FTDayOfWeekToLong, text, out);
}

int16_t PWS_FTManager_FTConvertDate(PWSObject *, const char *text, char **out, const char *target) {
    if (!text || !out || !target) return PWS_BAD_ARGS(PWS_FN_FTConvertDate), -1;
    *out = nullptr;
    return ft_guard<int16_t>(PWS_FN_FTConvertDate, -1, [&]() -> int16_t {
        // A temporary record reads the date in every order it knows.
        PWSObject *record = ft_new_record();
        FTRec *rec = ft_rec(record);
        std::string compact;
        bool ok = rec && ft_load_text(record, "date\tnumeric") == kValid &&
                  ft_set_text(&rec->inputString, text, PWS_FN_FTConvertDate) &&
                  ft_check_value(record, FT_MODE_FINAL) == kValid && rec->outputString;
        if (ok) compact = rec->outputString;
        if (record) ft_destroy(record);
        if (!ok) return PWS_BAD_ARGS(PWS_FN_FTConvertDate);
        if (compact.size() != 8 || !ft_numeric(compact)) return PWS_PASSED_UP(PWS_FN_FTConvertDate, 0), -1;
        std::string laid;
        if (ft_lay_out_date(compact, target, false, PWS_FN_FTConvertDate, laid) != kValid) return -1;
        char *copy = cp_strdup(laid.c_str());
        if (!copy) return PWS_NO_MEMORY(PWS_FN_FTConvertDate);
        *out = copy;
        return 0;
    });
}

// The check record of a node's item, or NULL after 107.
PWSObject *record_of(PWSObject *node, uint32_t id) {
    PWSObject *record = nullptr;
    if (!node || UFLGetCheckRec(node, &record) != 0) {
        (void)PWS_BAD_ARGS(id);
        return nullptr;
    }
    return record;
}

// A record method called on the record of the node's item; fail after 107 when the
// node has none.
template <class R, class... A>
R by_node(uint32_t id, PWSObject *node, R fail, R (*method)(PWSObject *, A...), A... args) {
    PWSObject *record = record_of(node, id);
    return record ? method(record, args...) : fail;
}

int16_t PWS_FTManager_FTCheckRunningValueByNode(PWSObject *, PWSObject *node) {
    return by_node(PWS_FN_FTCheckRunningValueByNode, node, kFailure, FTCheckRunningValue);
}

int16_t PWS_FTManager_FTCheckFinalValueByNode(PWSObject *, PWSObject *node) {
    return by_node(PWS_FN_FTCheckFinalValueByNode, node, kFailure, FTCheckFinalValue);
}

int16_t PWS_FTManager_FTCheckValueByNode(PWSObject *, PWSObject *node, int16_t mode) {
    return by_node(PWS_FN_FTCheckValueByNode, node, kFailure, FTCheckValue, mode);
}

int16_t PWS_FTManager_FTSetInputStringByNode(PWSObject *, PWSObject *node, char *text) {
    if (!text) return PWS_BAD_ARGS(PWS_FN_FTSetInputStringByNode), kFailure;
    return by_node(PWS_FN_FTSetInputStringByNode, node, kFailure, FTSetInputString, text);
}

int16_t PWS_FTManager_FTSetUserPrefsByNode(PWSObject *, PWSObject *node, int16_t prefs) {
    if (prefs == 0) return PWS_BAD_ARGS(PWS_FN_FTSetUserPrefsByNode), kFailure;
    return by_node(PWS_FN_FTSetUserPrefsByNode, node, kFailure, FTSetUserPrefs, prefs);
}

const char *PWS_FTManager_FTGetFieldTemplateByNode(PWSObject *, PWSObject *node) {
    return by_node<const char *>(PWS_FN_FTGetFieldTemplateByNode, node, nullptr, FTGetFieldTemplate);
}

int16_t PWS_FTManager_FTGetCheckTypeByNode(PWSObject *, PWSObject *node) {
    return by_node(PWS_FN_FTGetCheckTypeByNode, node, kFailure, FTGetCheckType);
}

int16_t PWS_FTManager_FTGetChangedFlagByNode(PWSObject *, PWSObject *node) {
    return by_node(PWS_FN_FTGetChangedFlagByNode, node, kFailure, FTGetChangedFlag);
}

int16_t PWS_FTManager_FTGetInputEmptyFlagByNode(PWSObject *, PWSObject *node) {
    return by_node(PWS_FN_FTGetInputEmptyFlagByNode, node, kFailure, FTGetInputEmptyFlag);
}

const char *PWS_FTManager_FTGetMessageByNode(PWSObject *, PWSObject *node) {
    return by_node<const char *>(PWS_FN_FTGetMessageByNode, node, nullptr, FTGetMessage);
}

const char *PWS_FTManager_FTGetOutputStringByNode(PWSObject *, PWSObject *node) {
    return by_node<const char *>(PWS_FN_FTGetOutputStringByNode, node, nullptr, FTGetOutputString);
}

// The class's procedure table, in slot order, from the catalogue's implementation column.
#define PWSSlot(procedure) reinterpret_cast<PWSProc>(procedure)
const PWSProc kManagerProcs[] = {PWS_SLOTS_FTManager};
#undef PWSSlot

}  // namespace

PWSStatus FTExtensionInit(PWSObject *registry) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_ExtensionInit);
    PWSStatus s = ft_register_record_class();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_ExtensionInit, s);
    s = ft_register_class(FT_MANAGER_INTERFACE, kManagerVersion, kManagerProcs,
                          static_cast<int32_t>(sizeof kManagerProcs / sizeof kManagerProcs[0]), nullptr,
                          PWS_FN_ExtensionInit);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_ExtensionInit, s);
    PWSObject *manager = PWSObject_AllocateObject(FT_MANAGER_INTERFACE, kManagerVersion, PWS_VEPV_SHARED, 0);
    if (!manager) return PWS_PASSED_UP(PWS_FN_ExtensionInit, -1);
    s = PWXRegisterInterface(registry, manager, FT_MANAGER_INTERFACE, kManagerVersion, PWS_VERSION_1_0,
                             PWS_VERSION_1_0, 0, nullptr, 0, nullptr);
    if (s != 0) {
        PWS_PASSED_UP(PWS_FN_ExtensionInit, s);
        PWSObject_DeleteObject(manager);
        return s;
    }
    return 0;
}

int16_t ft_manager_int(const char *text, int32_t &value) { return FTIntToLong(text, &value) == 0 ? kValid : kFailure; }
int16_t ft_manager_float(const char *text, double &value) {
    return FTFloatToDouble(text, &value) == 0 ? kValid : kFailure;
}
int16_t ft_manager_day(const char *text, int32_t &value) {
    return FTDayOfMonthToLong(text, &value) == 0 ? kValid : kFailure;
}
int16_t ft_manager_year(const char *text, int32_t &value) { return FTYearToLong(text, &value) == 0 ? kValid : kFailure; }
int16_t ft_manager_time(const char *text, double &value) { return FTTimeToDouble(text, &value) == 0 ? kValid : kFailure; }
int16_t ft_manager_month(const char *text, int32_t &value) {
    return FTMonthToLong(text, &value) == 0 ? kValid : kFailure;
}
int16_t ft_manager_weekday(const char *text, int32_t &value) {
    return FTDayOfWeekToLong(text, &value) == 0 ? kValid : kFailure;
}
int16_t ft_manager_date(const char *text, PWSObject *record, int32_t &value) {
    return FTDateToLong(text, record, &value) == 0 ? kValid : kFailure;
}
