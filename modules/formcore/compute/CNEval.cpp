/*
 * CNEval.cpp - evaluating a compute expression: walking its tree into short-lived
 * result nodes, applying each operator to texts by their data types, and storing
 * the result in the form node (formatted by the item's check record when the node
 * is an item's value).
 *
 * Every value is a text.  Numbers, dates and times are converted on each operation
 * by the field-type conversions and printed back: integers with "%ld", floats with
 * six decimals, dates as yyyymmdd (added to and subtracted as day numbers), times as
 * hours.minutes (added to as seconds).  A subexpression's result is a fresh
 * ComputeNode owned by the evaluation; the expression tree itself changes only in
 * its cached reference targets.
 */
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <utility>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/fl_slots.h"
#include "ft_types.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tu_calendar.h"

namespace {


enum Kind : int16_t {
    kString = UFL_TOKEN_QSTRING,
    kReference = UFL_TOKEN_IDENT,
    kConditional = UFL_TOKEN_QUESTION,
    kBranches = UFL_TOKEN_COLON,
    kOr = UFL_TOKEN_OR,
    kAnd = UFL_TOKEN_AND,
    kNot = UFL_TOKEN_NOT,
    kLE = UFL_TOKEN_LE,
    kGE = UFL_TOKEN_GE,
    kLT = UFL_TOKEN_LT,
    kGT = UFL_TOKEN_GT,
    kEQ = UFL_TOKEN_EQ,
    kNE = UFL_TOKEN_NE,
    kConcat = UFL_TOKEN_CONCAT,
    kPlus = UFL_TOKEN_PLUS,
    kMinus = UFL_TOKEN_MINUS,
    kTimes = UFL_TOKEN_TIMES,
    kDivide = UFL_TOKEN_DIVIDE,
    kMod = UFL_TOKEN_MOD,
    kNegate = UFL_TOKEN_NEGATE,
    kPower = UFL_TOKEN_POWER,
    kCall = UFL_KIND_CALL,
    kArgList = UFL_KIND_ARGLIST,
};

// ---- result nodes ----

const char *text_of(const ComputeNode *n) { return n && n->value ? static_cast<const char *>(n->value) : ""; }

ComputeNode *new_result(const char *text, int16_t type) {
    ComputeNode *r = CNNew();
    if (!r) return nullptr;
    r->value = cp_strdup(text ? text : "");
    if (!r->value) {
        PWS_NO_MEMORY(PWS_FN_CNDoCompute);
        CNDestroy(r);
        return nullptr;
    }
    r->length = -1;
    r->dataType = type;
    return r;
}

// Give a result a new text of its own (taken over).
void adopt_text(ComputeNode *r, char *text, int16_t type) {
    cp_free(r->value);
    r->value = text;
    r->length = -1;
    r->dataType = type;
}

// Replace a result's text; false after 108.
bool set_text(ComputeNode *r, const char *text, int16_t type, uint32_t id) {
    char *copy = cp_strdup(text);
    if (!copy) {
        PWS_NO_MEMORY(id);
        return false;
    }
    adopt_text(r, copy, type);
    return true;
}

bool truth(const ComputeNode *n) { return text_of(n)[0] == '1'; }

// An operand's type: its own, else the type its text reads as (kept on the operand).
int16_t type_of(ComputeNode *n) {
    if (!n) return CN_TYPE_UNKNOWN;
    if (n->dataType == CN_TYPE_UNKNOWN) n->dataType = CNGetLiteralDataType(text_of(n));
    return n->dataType;
}

bool is_calendar_integer(int16_t t) {
    return t == CN_TYPE_DAY_OF_MONTH || t == CN_TYPE_MONTH || t == CN_TYPE_DAY_OF_WEEK || t == CN_TYPE_YEAR;
}

// ---- conversions ----

// Hours.minutes (13.45) to seconds; minutes are the fraction * 100, rounded.
int64_t time_seconds(double hoursMinutes) {
    const double whole = std::trunc(hoursMinutes);
    const double minutes = std::round((hoursMinutes - whole) * 100.0);
    return (static_cast<int64_t>(whole) * 60 + static_cast<int64_t>(minutes)) * 60;
}

// An integer form of text by its type; text that does not convert is 0.  false when
// the type has no integer form.
bool integer_by_type(const char *text, int16_t type, bool dayNumbers, int64_t &out) {
    int32_t v = 0;
    out = 0;
    switch (type) {
    case CN_TYPE_UNKNOWN:
    case CN_TYPE_INTEGER:
        if (FTIntToLong(text, &v) == 0) out = v;
        return true;
    case CN_TYPE_MONTH:
        if (FTMonthToLong(text, &v) == 0) out = v;
        return true;
    case CN_TYPE_DAY_OF_WEEK:
        if (FTDayOfWeekToLong(text, &v) == 0) out = v;
        return true;
    case CN_TYPE_DAY_OF_MONTH:
        if (FTDayOfMonthToLong(text, &v) == 0) out = v;
        return true;
    case CN_TYPE_YEAR:
        if (FTYearToLong(text, &v) == 0) out = v;
        return true;
    case CN_TYPE_DATE:
        if (FTDateToLong(text, nullptr, &v) == 0) {
            out = v;
            if (dayNumbers) {
                int32_t days = 0;
                CNConvertDateToDays(v, &days);
                out = days;
            }
        }
        return true;
    case CN_TYPE_TIME:
        if (dayNumbers) {
            double hm = 0.0;
            if (FTTimeToDouble(text, &hm) == 0) out = time_seconds(hm);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool float_by_type(const char *text, int16_t type, bool allowTime, double &out) {
    out = 0.0;
    switch (type) {
    case CN_TYPE_UNKNOWN:
    case CN_TYPE_INTEGER:
    case CN_TYPE_FLOAT: {
        double d = 0.0;
        if (FTFloatToDouble(text, &d) == 0) out = d;
        return true;
    }
    case CN_TYPE_TIME: {
        if (!allowTime) return false;
        double d = 0.0;
        if (FTTimeToDouble(text, &d) == 0) out = d;
        return true;
    }
    default:
        return false;
    }
}

int64_t days_before_year(int64_t year) {
    if (year <= 0) return 0;
    // Year 0 is a leap year, so the leap years before `year` are counted from 0.
    return 365 * year + (year + 3) / 4 - (year + 99) / 100 + (year + 399) / 400;
}

bool compare_result(int16_t op, int c) {
    switch (op) {
    case kLE: return c <= 0;
    case kGE: return c >= 0;
    case kLT: return c < 0;
    case kGT: return c > 0;
    case kEQ: return c == 0;
    default: return c != 0;
    }
}

template <class T>
int three_way(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- operators ----

ComputeNode *concat(ComputeNode *left, ComputeNode *right) {
    // The left text (the result's own block) grows to take the right one: values may be
    // long, and the block often grows where it lies.
    const char *b = text_of(right);
    const size_t la = std::strlen(text_of(left)), lb = std::strlen(b);
    if (la + lb > kLongestComputedText) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN__CNConcat, PWS_MSG_FL_COMPUTE_TOO_LONG, "%zu", kLongestComputedText);
        return nullptr;
    }
    auto *joined = static_cast<char *>(cp_realloc(left->value, la + lb + 1, left->value ? la + 1 : 0));
    if (!joined) {
        PWS_NO_MEMORY(PWS_FN__CNConcat);
        return nullptr;
    }
    if (!left->value) joined[0] = 0;
    std::memcpy(joined + la, b, lb + 1);
    left->value = joined;
    left->length = -1;
    left->dataType = CN_TYPE_STRING;
    return left;
}

ComputeNode *compare(int16_t op, ComputeNode *left, ComputeNode *right) {
    int16_t tl = type_of(left), tr = type_of(right);
    if (tl == CN_TYPE_UNKNOWN) tl = tr;
    if (tr == CN_TYPE_UNKNOWN) tr = tl;
    enum { kInt, kFloat, kText } how;
    const bool lInt = tl == CN_TYPE_INTEGER, rInt = tr == CN_TYPE_INTEGER;
    if (lInt && rInt)
        how = kInt;
    else if ((lInt && tr == CN_TYPE_FLOAT) || (rInt && tl == CN_TYPE_FLOAT))
        how = kFloat;
    else if (lInt || rInt)
        how = kText;
    else if (tl == tr && (tl == CN_TYPE_DATE || is_calendar_integer(tl)))
        how = kInt;
    else if (tl == tr && (tl == CN_TYPE_TIME || tl == CN_TYPE_FLOAT))
        how = kFloat;
    else
        how = kText;
    int c = 0;
    if (how == kInt) {
        int64_t a = 0, b = 0;
        if (!integer_by_type(text_of(left), tl, false, a) || !integer_by_type(text_of(right), tr, false, b)) {
            PWS_FAIL(PWS_FN__CNCompareIntegers, PWS_MSG_FL_BAD_OPERATOR_FOR_TYPE);
            return nullptr;
        }
        c = three_way(a, b);
    } else if (how == kFloat) {
        double a = 0, b = 0;
        if (!float_by_type(text_of(left), tl, true, a) || !float_by_type(text_of(right), tr, true, b)) {
            PWS_FAIL(PWS_FN__CNCompareFloats, PWS_MSG_FL_BAD_OPERATOR_FOR_TYPE);
            return nullptr;
        }
        c = three_way(a, b);
    } else {
        c = cp_strcmp(text_of(left), text_of(right));
    }
    if (!set_text(right, compare_result(op, c) ? "1" : "0", CN_TYPE_INTEGER, PWS_FN__CNCompare)) return nullptr;
    return right;
}

std::string print_long(int64_t v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v));
    return buffer;
}

std::string print_float(double v) {
    char buffer[400];
    size_t length = 0;
    if (fl_print_float_fixed(v, buffer, sizeof buffer, &length)) return std::string(buffer, length);
    std::snprintf(buffer, sizeof buffer, "%lf", v);
    return buffer;
}

int64_t wrap(int64_t v, int64_t top) { return ((v - 1) % top + top) % top + 1; }

ComputeNode *integer_math(int16_t op, ComputeNode *left, ComputeNode *right, int16_t tl, int16_t tr) {
    int64_t a = 0, b = 0;
    if ((left && !integer_by_type(text_of(left), tl, true, a)) || !integer_by_type(text_of(right), tr, true, b)) {
        PWS_FAIL(PWS_FN__CNGetInteger, PWS_MSG_FL_CONVERSION_FAILED);
        return nullptr;
    }
    const int16_t kind = tr == CN_TYPE_INTEGER ? tl : tr;
    const bool kindInteger = kind == CN_TYPE_INTEGER;
    bool refused = false, floatOutcome = false;
    int64_t result = 0;
    double real = 0.0;
    switch (op) {
    case kPlus:
        refused = tl == tr && tl != CN_TYPE_INTEGER;
        result = a + b;
        break;
    case kMinus:
        refused = tl == CN_TYPE_INTEGER && tr != CN_TYPE_INTEGER;
        result = a - b;
        break;
    case kTimes:
        refused = !kindInteger;
        result = a * b;
        break;
    case kDivide:
    case kMod:
        refused = !kindInteger;
        if (!refused && b == 0) {
            PWS_FAIL(PWS_FN__CNGetInteger, PWS_MSG_FL_DIVIDE_BY_ZERO);
            return nullptr;
        }
        if (refused) break;
        if (op == kMod) {
            result = a % b;
        } else if (a % b == 0) {
            result = a / b;
        } else {
            floatOutcome = true;
            real = static_cast<double>(a) / static_cast<double>(b);
        }
        break;
    case kNegate:
        refused = !kindInteger;
        result = -b;
        break;
    default:  // kPower
        refused = !kindInteger;
        if (refused) break;
        if (a < 0) {
            PWS_FAIL(PWS_FN__CNGetInteger, PWS_MSG_FL_NEGATIVE_BASE);
            return nullptr;
        }
        if (a > 0) {
            real = std::pow(static_cast<double>(a), static_cast<double>(b));
            if (real >= 2147483647.0)
                floatOutcome = true;
            else
                result = static_cast<int64_t>(real);
        }
        break;
    }
    if (refused) {
        PWS_FAIL(PWS_FN__CNGetInteger, PWS_MSG_FL_BAD_OPERATOR_FOR_TYPE);
        return nullptr;
    }
    std::string text;
    int16_t type = CN_TYPE_INTEGER;
    if (floatOutcome) {
        text = print_float(real);
        type = CN_TYPE_FLOAT;
    } else if (op == kNegate) {
        text = print_long(result);
        type = tr;
    } else if ((tl != CN_TYPE_INTEGER && tr != CN_TYPE_INTEGER) || kindInteger) {
        text = print_long(result);
    } else if (kind == CN_TYPE_MONTH) {
        text = print_long(wrap(result, 12));
        type = CN_TYPE_MONTH;
    } else if (kind == CN_TYPE_DAY_OF_WEEK) {
        text = print_long(wrap(result, 7));
        type = CN_TYPE_DAY_OF_WEEK;
    } else if (kind == CN_TYPE_DAY_OF_MONTH) {
        text = print_long(wrap(result, 31));
        type = CN_TYPE_DAY_OF_MONTH;
    } else if (kind == CN_TYPE_YEAR) {
        text = print_long(result);
        type = CN_TYPE_YEAR;
    } else if (kind == CN_TYPE_DATE) {
        int32_t date = 0;
        const int64_t days = std::max<int64_t>(std::min<int64_t>(result, INT32_MAX), INT32_MIN);
        CNConvertDaysToDate(static_cast<int32_t>(days), &date);
        text = print_long(date);
        type = CN_TYPE_DATE;
    } else {  // time
        const int64_t hours = result / 3600, minutes = (result % 3600) / 60;
        text = print_float(static_cast<double>(hours) + static_cast<double>(minutes) * 0.01);
        type = CN_TYPE_TIME;
    }
    if (!set_text(right, text.c_str(), type, PWS_FN__CNGetInteger)) return nullptr;
    return right;
}

ComputeNode *float_math(int16_t op, ComputeNode *left, ComputeNode *right, int16_t tl, int16_t tr) {
    auto convert = [](ComputeNode *n, int16_t t, double &out) {
        out = 0.0;
        if (!n) return true;
        if (t == CN_TYPE_FLOAT) {
            double d = 0;
            if (FTFloatToDouble(text_of(n), &d) == 0) out = d;
            return true;
        }
        if (t == CN_TYPE_INTEGER) {
            int32_t v = 0;
            if (FTIntToLong(text_of(n), &v) == 0) out = v;
            return true;
        }
        return false;
    };
    double a = 0, b = 0;
    if (!convert(left, tl, a) || !convert(right, tr, b)) {
        PWS_FAIL(PWS_FN__CNGetFloat, PWS_MSG_FL_CONVERSION_FAILED);
        return nullptr;
    }
    double result = 0.0;
    switch (op) {
    case kPlus: result = a + b; break;
    case kMinus: result = a - b; break;
    case kTimes: result = a * b; break;
    case kNegate: result = -b; break;
    case kDivide:
    case kMod:
        if (b == 0.0) {
            PWS_FAIL(PWS_FN__CNGetFloat, PWS_MSG_FL_DIVIDE_BY_ZERO);
            return nullptr;
        }
        result = op == kDivide ? a / b : std::fmod(a, b);
        break;
    default:  // kPower
        if (a < 0) {
            PWS_FAIL(PWS_FN__CNGetFloat, PWS_MSG_FL_NEGATIVE_BASE);
            return nullptr;
        }
        result = a > 0 ? std::pow(a, b) : 0.0;
        break;
    }
    if (!set_text(right, print_float(result).c_str(), CN_TYPE_FLOAT, PWS_FN__CNGetFloat)) return nullptr;
    return right;
}

ComputeNode *math(int16_t op, ComputeNode *left, ComputeNode *right) {
    int16_t tr = type_of(right);
    int16_t tl = left ? type_of(left) : tr;
    if (tl == CN_TYPE_UNKNOWN) tl = tr;
    if (tr == CN_TYPE_UNKNOWN) tr = tl;
    enum { kInt, kFloat, kText } how;
    const bool lInt = tl == CN_TYPE_INTEGER, rInt = tr == CN_TYPE_INTEGER;
    const bool lDate = tl == CN_TYPE_DATE, rDate = tr == CN_TYPE_DATE;
    if (lDate && rDate)
        how = kInt;
    else if ((lDate && rInt) || (rDate && lInt))
        how = kInt;
    else if (lDate || rDate)
        how = kText;
    else if ((lInt && rInt) || (tl == tr && (is_calendar_integer(tl) || tl == CN_TYPE_TIME)))
        how = kInt;
    else if ((lInt && tr == CN_TYPE_FLOAT) || (rInt && tl == CN_TYPE_FLOAT))
        how = kFloat;
    else if ((lInt && (is_calendar_integer(tr) || tr == CN_TYPE_TIME)) ||
             (rInt && (is_calendar_integer(tl) || tl == CN_TYPE_TIME)))
        how = kInt;
    else if (lInt || rInt)
        how = kText;
    else if (tl == CN_TYPE_FLOAT && tr == CN_TYPE_FLOAT)
        how = kFloat;
    else
        how = kText;
    if (how == kInt) return integer_math(op, left, right, tl, tr);
    if (how == kFloat) return float_math(op, left, right, tl, tr);
    if (op != kPlus || !left) {
        PWS_FAIL(PWS_FN__CNMath, PWS_MSG_FL_BAD_STRING_OPERATION);
        return nullptr;
    }
    return concat(left, right);
}

// ---- evaluation ----

// Where an evaluation's result goes: into a form node, appended to the changed list
// (kListed) or left for the engine to list (kUnlisted), or into a function call's
// argument, which the form does not hold past the call (kArgument).
enum class Store { kListed, kUnlisted, kArgument };

int16_t eval_node(FormLibData *data, PWSObject *node, ComputeNode *tree, Store store);

// How many evaluations are under way inside one another on this thread.  The readers
// refuse values nested deeper than FN_MAX_NESTING; a tree built through the node
// functions is refused at the same depth here, before the stack runs out.
thread_local int32_t t_nesting = 0;

// A refusal for depth goes up the evaluations it is inside without a report at each.
constexpr int16_t kTooDeep = -4;

bool passes_quietly(int16_t s) { return s == kComputeDrop || s == kTooDeep; }

struct NestingLevel {
    NestingLevel() { ++t_nesting; }
    ~NestingLevel() { --t_nesting; }
    NestingLevel(const NestingLevel &) = delete;
    NestingLevel &operator=(const NestingLevel &) = delete;
};

int16_t call_function(FormLibData *data, ComputeNode *call, PWSObject *node, ComputeNode **out) {
    ComputeNode *list = call->right;
    if (!list || list->kind != kArgList) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_CNDoCompute, PWS_MSG_CALL_FAILED);
        return -1;
    }
    std::vector<PWSObject *> arguments;
    // Arguments are evaluated in place but are not part of the form: their changes are
    // not the viewer's business.  What they read is kept for the next call while the
    // form's kept arguments stay small (an argument that did not change then costs a
    // comparison, not a copy), and let go when the call is over otherwise (strlen of a
    // field of many megabytes holds no second copy of it).
    struct Released {
        FormLibData *data;
        std::vector<std::pair<PWSObject *, size_t>> evaluated;  // with the bytes each held before
        ~Released() {
            for (const auto &[arg, before] : evaluated) {
                const char *now = FNGetValue(arg, FN_ENCODING_PLAIN);
                if (!fl_keep_argument(data, before, now ? std::strlen(now) : 0))
                    fl_store_computed_value(arg, nullptr);
            }
        }
    } released{data, {}};
    // An argument is a level of its own below its call, as the readers count them.
    const NestingLevel argumentLevel;
    for (auto *arg = static_cast<PWSObject *>(list->value); arg; arg = FNGetNext(arg)) {
        if (ComputeNode *tree = FNGetComputeNode(arg)) {
            const char *held = FNGetValue(arg, FN_ENCODING_PLAIN);
            released.evaluated.emplace_back(arg, held ? std::strlen(held) : 0);
            int16_t s = eval_node(data, arg, tree, Store::kArgument);
            if (passes_quietly(s)) return s;
            if (s != 0 && s != kComputeChanged) return PWS_PASSED_UP(PWS_FN_CNDoCompute, s);
        }
        arguments.push_back(arg);
    }
    PWSObject *result = FNNew();
    if (!result) return PWS_PASSED_UP(PWS_FN_CNDoCompute, -1);
    int16_t s = FCMEvaluateFunctionCall(nullptr, text_of(call), reinterpret_cast<PWSObject *>(call), 1,
                                        FNGetTopFormNode(node), node, arguments.empty() ? nullptr : arguments.data(),
                                        static_cast<int32_t>(arguments.size()), result);
    if (s == PWS_MSG_FL_FUNCTION_NOT_AVAILABLE || (s == 0 && FNGetChildren(result))) {
        FNDestroy(result);
        return kComputeDrop;
    }
    if (s != 0) {
        FNDestroy(result);
        return PWS_PASSED_UP(PWS_FN_CNDoCompute, s);
    }
    const char *value = FNGetValue(result, FN_ENCODING_PLAIN);
    if (value && std::strlen(value) > kLongestComputedText) {
        FNDestroy(result);
        return PWS_REPORTF(TE_ERROR, 0, PWS_FN_CNDoCompute, PWS_MSG_FL_COMPUTE_TOO_LONG, "%zu", kLongestComputedText);
    }
    *out = new_result(value, CN_TYPE_UNKNOWN);
    FNDestroy(result);
    return *out ? 0 : PWS_PASSED_UP(PWS_FN_CNDoCompute, -1);
}

int16_t do_compute(FormLibData *data, ComputeNode *c, PWSObject *node, ComputeNode **out) {
    *out = nullptr;
    const NestingLevel level;
    if (t_nesting > FN_MAX_NESTING) {
        const char *name = FNGetName(node);
        PWS_FAIL_TEXT(PWS_FN_CNDoCompute, PWS_MSG_FL_COMPUTE_TOO_DEEP, name ? name : "");
        return kTooDeep;
    }
    switch (c->kind) {
    case kString:
        *out = new_result(text_of(c), CN_TYPE_UNKNOWN);
        return *out ? 0 : PWS_PASSED_UP(PWS_FN_CNDoCompute, -1);
    case kReference: {
        PWSObject *target = fl_resolve_reference(c, node);
        *out = new_result(target ? FNGetValue(target, FN_ENCODING_PLAIN) : "",
                          target ? CNGetDataType(target) : CN_TYPE_UNKNOWN);
        return *out ? 0 : PWS_PASSED_UP(PWS_FN_CNDoCompute, -1);
    }
    case kCall:
        return call_function(data, c, node, out);
    default:
        break;
    }
    ComputeNode *left = nullptr, *right = nullptr;
    int16_t s = 0;
    if (c->left && (s = do_compute(data, c->left, node, &left)) != 0)
        return passes_quietly(s) ? s : PWS_PASSED_UP(PWS_FN_CNDoCompute, s);
    if (c->kind == kConditional) {
        ComputeNode *branches = c->right;
        ComputeNode *branch = branches && branches->kind == kBranches ? (truth(left) ? branches->left : branches->right)
                                                                       : nullptr;
        if (!branch) {
            CNDestroy(left);
            PWS_REPORT(TE_ERROR, 0, PWS_FN_CNDoCompute, PWS_MSG_CALL_FAILED);
            return -1;
        }
        s = do_compute(data, branch, node, &right);
    } else if (c->right) {
        s = do_compute(data, c->right, node, &right);
    }
    if (s != 0) {
        CNDestroy(left);
        return passes_quietly(s) ? s : PWS_PASSED_UP(PWS_FN_CNDoCompute, s);
    }
    ComputeNode *result = CNCalculate(node, c, left, right);
    if (!result) {
        CNDestroy(left);
        CNDestroy(right);
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_CNDoCompute, PWS_MSG_CALL_FAILED);
        return -1;
    }
    CNDestroy(result == left ? right : left);
    *out = result;
    return 0;
}

int16_t ft_check_type_to_cn(int16_t checkType) {
    switch (checkType) {
    case FT_TYPE_INTEGER: return CN_TYPE_INTEGER;
    case FT_TYPE_STRING: return CN_TYPE_STRING;
    case FT_TYPE_DOLLAR:
    case FT_TYPE_FLOAT: return CN_TYPE_FLOAT;
    case FT_TYPE_MONTH: return CN_TYPE_MONTH;
    case FT_TYPE_DAY_OF_WEEK: return CN_TYPE_DAY_OF_WEEK;
    case FT_TYPE_YEAR: return CN_TYPE_YEAR;
    case FT_TYPE_TIME: return CN_TYPE_TIME;
    case FT_TYPE_DAY_OF_MONTH: return CN_TYPE_DAY_OF_MONTH;
    case FT_TYPE_DATE: return CN_TYPE_DATE;
    default: return CN_TYPE_UNKNOWN;
    }
}

PWSObject *check_record_of_value(PWSObject *node) {
    if (FNGetDepth(node) != FN_DEPTH_OPTION || FNGetTypeCode(node) != FL_OPTION_VALUE) return nullptr;
    PWSObject *record = nullptr;
    if (PWS_formNodeP_UFLGetCheckRec(node, &record) != 0) return nullptr;
    return record;
}

// Pass a value option's result through its item's check record (see CNEval).
int16_t format_through_record(FormLibData *data, PWSObject *node, PWSObject *record, ComputeNode *r) {
    const int16_t checkType = FTGetCheckType(record);
    std::string input = text_of(r);
    const bool wholeNumberType = checkType == FT_TYPE_INTEGER || checkType == FT_TYPE_MONTH ||
                                 checkType == FT_TYPE_DAY_OF_WEEK || checkType == FT_TYPE_YEAR ||
                                 checkType == FT_TYPE_DAY_OF_MONTH;
    if (wholeNumberType && type_of(r) == CN_TYPE_FLOAT) {
        // Rounded in its own digits: a double would change the digits of a long number.
        double d = 0.0;
        input = FTFloatToDouble(input.c_str(), &d) == 0 ? fl_whole_number_text(input.c_str(), d) : "0";
    }
    // A text longer than a check record takes fails its check, stored as it came, as
    // the same text does when the form holds it.
    const bool tooLong = input.size() > kLongestCheckedText;
    int16_t check = -1, empty = -1;
    if (!tooLong) {
        char *copy = cp_strdup(input.c_str());
        if (!copy) return PWS_NO_MEMORY(PWS_FN_CNEval);
        if (FTSetInputString(record, copy) != 0) return PWS_PASSED_UP(PWS_FN_CNEval, -1);
        check = FTCheckFinalValue(record);
        empty = FTGetInputEmptyFlag(record);
    }
    const uintptr_t state = (check != 0 ? 1u : 0u) | (empty == 0 ? 2u : 0u);
    PWSObject *item = FNGetParentForm(node);
    void *stored = nullptr;
    int16_t s = FNGetProperty(item, 0, FN_PROP_CHECKSTATE, &stored);
    if (s == TE_MSG_NO_ENTRY) {
        // An item never checked counts as changed.
        stored = reinterpret_cast<void *>(~state);
    } else if (s != 0) {
        return PWS_PASSED_UP(PWS_FN_CNEval, s);
    }
    if (reinterpret_cast<uintptr_t>(stored) != state) {
        if ((s = FNAppendNodeToList(data->formatChanged, item)) != 0) return PWS_PASSED_UP(PWS_FN_CNEval, s);
        if ((s = FNSetProperty(item, 0, FN_PROP_CHECKSTATE, reinterpret_cast<void *>(state))) != 0)
            return PWS_PASSED_UP(PWS_FN_CNEval, s);
    }
    if (check == 0) {
        const char *output = FTGetOutputString(record);
        if (output) {
            if (!set_text(r, output, r->dataType, PWS_FN_CNEval)) return -1;
        } else {
            cp_free(r->value);
            r->value = nullptr;
        }
    }
    return 0;
}

int16_t eval_node(FormLibData *data, PWSObject *node, ComputeNode *tree, Store store) {
    if (!tree) return 0;
    if (!data || !node) return PWS_BAD_ARGS(PWS_FN_CNEval);
    ComputeNode *r = nullptr;
    int16_t s = do_compute(data, tree, node, &r);
    if (s == kComputeDrop) return kComputeDrop;
    // The outermost evaluation answers a refusal for depth as the failure it reported.
    if (s == kTooDeep) return t_nesting > 0 ? kTooDeep : -1;
    if (s != 0) return PWS_PASSED_UP(PWS_FN_CNEval, s);
    if (!r->value) {
        CNDestroy(r);
        return 0;
    }
    if (PWSObject *checkRecord = check_record_of_value(node)) {
        if ((s = format_through_record(data, node, checkRecord, r)) != 0) {
            CNDestroy(r);
            return s;
        }
    }
    const char *now = FNGetValue(node, FN_ENCODING_PLAIN);
    if (std::strcmp(text_of(r), now ? now : "") == 0) {
        CNDestroy(r);
        return 0;
    }
    if (store != Store::kArgument &&
        !fl_room_for_computed(data, now ? std::strlen(now) : 0, std::strlen(text_of(r)))) {
        CNDestroy(r);
        return -1;
    }
    char *text = static_cast<char *>(r->value);
    r->value = nullptr;
    CNDestroy(r);
    fl_store_computed_value(node, text);
    if (store != Store::kListed) return kComputeChanged;
    return FNAppendNodeToList(data->changed, node) == 0 ? kComputeChanged : -1;
}

}  // namespace

PWSObject *fl_resolve_reference(ComputeNode *reference, PWSObject *node) {
    if (reference->cachedTarget) return reference->cachedTarget;
    // A reference that found nothing from this node finds nothing again until a node is
    // linked, unlinked, freed, renamed or moved: the dependency tests and evaluations of
    // a run ask again and again.
    const uint64_t shape = fl_shape();
    if (reference->missedShape == shape && reference->missedFrom == node) return nullptr;
    const char *text = text_of(reference);
    bool plainMiss = false;
    PWSObject *target = fl_dereference(node, text, 0, kScopeOption | kModeCreate, &plainMiss);
    // A dynamic or indirect reference may name another node next time.
    const bool fixed = !(reference->flags & CN_FLAG_DYNAMIC_REF) && !std::strstr(text, "->");
    // A node of another form is found afresh each time: that form may be read again or
    // destroyed without this one's knowing (the preferences form is reloaded when its
    // file changes), and its handler decides which form answers.
    if (target && fixed && FNGetTopFormNode(target) == FNGetTopFormNode(node)) reference->cachedTarget = target;
    // Remembered only when the search itself changed nothing.
    if (plainMiss && fixed && fl_shape() == shape) {
        reference->missedFrom = node;
        reference->missedShape = shape;
    }
    return target;
}

void fl_store_computed_value(PWSObject *node, char *text) {
    if (!text) {
        FNSetValue(node, nullptr, FN_ENCODING_PLAIN);
        return;
    }
    FNSetValue(node, text, FN_ENCODING_PLAIN);
}

int16_t CNConvertDateToDays(int32_t date, int32_t *days) {
    if (!days) return PWS_BAD_ARGS(PWS_FN_CNConvertDateToDays);
    const int64_t year = date / 10000;
    const int32_t month = (date / 100) % 100, day = date % 100;
    int64_t total = days_before_year(year);
    for (int32_t m = 1; m < month && m <= 12; ++m) total += TUDaysInMonth(year, m);
    total += day - 1;
    *days = static_cast<int32_t>(total);
    return 0;
}

int16_t CNConvertDaysToDate(int32_t days, int32_t *date) {
    if (!date) return PWS_BAD_ARGS(PWS_FN_CNConvertDaysToDate);
    int64_t left = days < 0 ? 0 : days;
    int64_t year = left / 366;
    while (days_before_year(year + 1) <= left) ++year;
    left -= days_before_year(year);
    int32_t month = 1;
    while (month < 12 && left >= TUDaysInMonth(year, month)) left -= TUDaysInMonth(year, month++);
    *date = static_cast<int32_t>(year * 10000 + month * 100 + left + 1);
    return 0;
}

int16_t CNGetDataType(PWSObject *node) {
    if (!node) return CN_TYPE_UNKNOWN;
    if (PWSObject *record = check_record_of_value(node)) {
        const int16_t checkType = FTGetCheckType(record);
        if (checkType == FT_FAILURE) {
            PWS_PASSED_UP(PWS_FN_CNGetDataType, -1);
            return CN_TYPE_STRING;
        }
        const int16_t type = ft_check_type_to_cn(checkType);
        if (type != CN_TYPE_UNKNOWN) return type;
    }
    return CNGetLiteralDataType(FNGetValue(node, FN_ENCODING_PLAIN));
}

ComputeNode *CNCalculate(PWSObject *, ComputeNode *op, ComputeNode *left, ComputeNode *right) {
    if (!op) return nullptr;
    ComputeNode *result = nullptr;
    switch (op->kind) {
    case kConditional:
        return right;
    case kOr:
        return truth(left) ? left : (truth(right) ? right : left);
    case kAnd:
        return text_of(left)[0] == '0' ? left : (text_of(right)[0] == '0' ? right : left);
    case kNot: {
        if (!right) break;
        std::string text = text_of(right);
        if (text.empty())
            text = "1";
        else
            text[0] = text[0] == '1' ? '0' : '1';
        if (set_text(right, text.c_str(), CN_TYPE_UNKNOWN, PWS_FN_CNCalculate)) result = right;
        break;
    }
    case kLE:
    case kGE:
    case kLT:
    case kGT:
    case kEQ:
    case kNE:
        if (right && left) result = compare(op->kind, left, right);
        break;
    case kConcat:
        if (right && left) result = concat(left, right);
        break;
    case kPlus:
    case kMinus:
    case kTimes:
    case kDivide:
    case kMod:
    case kNegate:
    case kPower:
        if (right) result = math(op->kind, op->kind == kNegate ? nullptr : left, right);
        break;
    default:
        return nullptr;  // not an operator
    }
    if (!result) PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_CNCalculate, PWS_MSG_CALL_FAILED);
    return result;
}

int16_t CNDoCompute(FormLibData *data, ComputeNode *compute, PWSObject *node, ComputeNode **result) {
    if (result) *result = nullptr;
    if (!compute || !node || !result) return PWS_BAD_ARGS(PWS_FN_CNDoCompute);
    PWS_ENTRY_TRY {
    const int16_t s = do_compute(data, compute, node, result);
    return s == kTooDeep ? -1 : s;
    }
    PWS_ENTRY_CATCH(PWS_FN_CNDoCompute)
}

int16_t CNEval(FormLibData *data, PWSObject *node, ComputeNode *tree) {
    PWS_ENTRY_TRY {
    return eval_node(data, node, tree, Store::kListed);
    }
    PWS_ENTRY_CATCH(PWS_FN_CNEval)
}

int16_t fl_eval_unlisted(FormLibData *data, PWSObject *node, ComputeNode *tree) {
    PWS_ENTRY_TRY {
    return eval_node(data, node, tree, Store::kUnlisted);
    }
    PWS_ENTRY_CATCH(PWS_FN_CNEval)
}
