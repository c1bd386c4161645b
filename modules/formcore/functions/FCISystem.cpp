/*
 * FCISystem.cpp - the frame of the built-in function package "system": its
 * registration at start-up, the evaluate method that checks a call and dispatches it
 * by function id to the families, the help method that answers from the generated
 * help records, and the argument reading and number printing every family shares.
 *
 * Results are built in a growing string, so a long printed number (exp of 580 has
 * over 250 digits) is delivered whole.  Numbers are computed in double and printed
 * in fixed notation with six decimals, then trimmed.
 */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "cp_mem.h"
#include "fl_system_ids.h"
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/fl_slots.h"
#include "formcore/functions/fl_system.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

namespace {

// The same string is checked against the incoming package name at evaluation and passed to the
// bulk registration at start-up, so the two have to stay equal.
constexpr const char *kPackage = "system";
constexpr const char *kFunctionCall = PWS_IFACE_FunctionCall;
constexpr uint32_t kInterfaceVersion = 0x01010300u;

// The package's own generator: the classic 15-bit linear congruential sequence, so a
// seed gives the same draws on every platform.
uint32_t g_random = 1;

}  // namespace

// Replaces the whole state of the generator, which is shared by the process; start-up calls this
// with the clock, and a later call restarts the sequence.
void fl_system_seed(uint32_t seed) { g_random = seed; }

// The state advances before a draw is taken, so the seed itself is never returned. Unsigned
// arithmetic wraps at 32 bits, and the result lies in 0 to 32767. With a seed of 1 the state
// becomes 1103527590, and dividing by 65536 gives a first draw of 16838.
int32_t fl_system_next_random(void) {
    g_random = g_random * 1103515245u + 12345u;
    return static_cast<int32_t>((g_random / 65536u) % 32768u);
}

// Trims in place and only after a decimal point: "2.500000" becomes "2.5", while "100" has no '.'
// and keeps its zeros.
int16_t FCITruncateZeros(char *text) {
    if (!text) return PWS_BAD_ARGS(PWS_FN_FCITruncateZeros);
    char *dot = std::strchr(text, '.');
    if (!dot) return 0;
    size_t end = std::strlen(text);
    // Index of the first character behind the '.', where the loop below stops so that zeros of the
    // whole part survive. In "10.000000" it is 3: end falls from 9 to 3, then drops the '.' as
    // well, leaving "10".
    const size_t after = static_cast<size_t>(dot - text) + 1;
    while (end > after && (text[end - 1] == '0' || std::isspace(static_cast<unsigned char>(text[end - 1])))) --end;
    if (end == after) --end;  // the '.' itself
    text[end] = '\0';
    // A tiny negative such as -0.0000001 prints as "-0.000000" and is trimmed to "-0"; the sign is
    // removed here. The ranges overlap, hence memmove.
    if (std::strcmp(text, "-0") == 0) std::memmove(text, text + 1, 2);  // "0" and its end
    return 0;
}

namespace fcisys {

// Gives "" for an index past the count, a missing argument or a missing value, so callers can
// dereference the result without a null check. Code that must tell an absent argument from an
// empty one asks passed() as well. The index must not be negative.
const char *Call::arg(int32_t i) const {
    if (i >= count || !arguments || !arguments[i]) return "";
    const char *value = FNGetValue(arguments[i], FN_ENCODING_PLAIN);
    return value ? value : "";
}

// Separates two kinds of failure: kFailed means the conversion call itself failed and has been
// reported, kEmpty means the text did not convert. Callers such as sum turn the first into -1 and
// the second into a successful call with an empty result.
Got to_double(const char *text, double &out) {
    out = 0.0;
    // Starts as "not converted", so a conversion that leaves it untouched counts as kEmpty and not
    // as a valid 0.
    int16_t converted = -1;
    if (PWS_XFDL_UFLConvertToDouble(fl_xfdl_object(), text, nullptr, &out, &converted) != 0) {
        FCI_FAILED(PWS_MSG_CALL_FAILED);
        return Got::kFailed;
    }
    return converted == 0 ? Got::kDone : Got::kEmpty;
}

// Same outcomes as to_double, but the result is limited to 32 bits; moment therefore tries its own
// 64-bit reading of seconds first. The format is handed on to the conversion, and date_to_seconds
// uses it for the form's format option.
Got to_long(const char *text, int32_t &out, PWSObject *format) {
    out = 0;
    int16_t converted = -1;
    if (PWS_XFDL_UFLConvertToLong(fl_xfdl_object(), text, format, &out, &converted) != 0) {
        FCI_FAILED(PWS_MSG_CALL_FAILED);
        return Got::kFailed;
    }
    return converted == 0 ? Got::kDone : Got::kEmpty;
}

namespace {

// printf into a string of whatever length the text needs.
std::string printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char *format, ...) {
    va_list args, again;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy, taken before the
    // first vsnprintf.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (length > 0) {
        // vsnprintf also writes a terminator, so the buffer is one longer than the text and is cut
        // back afterwards: "42" needs 3 bytes, then the string is set to 2.
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&out[0], out.size(), format, again);
        out.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return out;
}

}  // namespace

// Infinity and NaN give the empty result, not an error. Rounding to six decimals also hides small
// binary errors: 0.1 + 0.2 prints as "0.3".
void print_double(Call &call, double value) {
    if (!std::isfinite(value)) {
        call.result.clear();
        return;
    }
    call.result = printed("%f", value);
    FCITruncateZeros(&call.result[0]);
    // The trimming only moves the terminator inside the buffer, so the string's own length must
    // follow: 2.5 is printed with 8 characters and ends with 3.
    call.result.resize(std::strlen(call.result.c_str()));
}

void print_long(Call &call, int64_t value) { call.result = printed("%lld", static_cast<long long>(value)); }

void print_unsigned(Call &call, uint64_t value) {
    call.result = printed("%llu", static_cast<unsigned long long>(value));
}

}  // namespace fcisys

using namespace fcisys;

// Returns 0 also when a family could not use its arguments; the result node then receives whatever
// the family left in call.result, usually "". On a nonzero status the node is not written. The
// text passed to FNSetValue is a fresh cp_strdup copy that is not freed here.
int16_t FCISimpleFunctions(PWSObject *, const char *package, const char *function, uint32_t functionId, PWSObject *,
                           int32_t command, PWSObject *form, PWSObject *node, void **, void **instance,
                           PWSObject **arguments, int32_t count, PWSObject *resultNode) {
    if (!package || !function) return PWS_BAD_ARGS(PWS_FN_FCISimpleFunctions);
    if (std::strcmp(package, kPackage) != 0) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCISimpleFunctions, PWS_MSG_FL_WRONG_PACKAGE, "%s", package);
        return PWS_MSG_FL_WRONG_PACKAGE;
    }
    PWS_ENTRY_TRY {
    Call call{functionId, function, form, node, instance, arguments, count, std::string()};
    switch (command) {
    // Only evaluation goes on past the switch, so the result node is required after it and the
    // call-site commands work without one.
    case FCI_COMMAND_EVALUATE:
        break;
    // Toggle alone keeps something between evaluations: its create stores an object holding the
    // first argument's text in *instance, and its release deletes that object and clears the
    // pointer.
    case FCI_COMMAND_CREATE_CALL_SITE:
        return functionId == FCI_ID_TOGGLE ? toggle_create(call) : 0;
    case FCI_COMMAND_FREE_CALL_SITE:
        return functionId == FCI_ID_TOGGLE ? toggle_release(call) : 0;
    case FCI_COMMAND_FREE_GLOBAL:
    case FCI_COMMAND_CREATE_GLOBAL:
        return 0;
    default:
        PWS_FAIL(PWS_FN_FCISimpleFunctions, PWS_MSG_FL_UNKNOWN_COMMAND);
        return PWS_MSG_FL_UNKNOWN_COMMAND;
    }
    if (!resultNode) return PWS_BAD_ARGS(PWS_FN_FCISimpleFunctions);
    int16_t s = kNotMine;
    for (auto family : {eval_text_math, eval_form, eval_date, eval_nodes}) {
        // Any status but kNotMine ends the search, errors included, so a family must return
        // kNotMine only for ids it does not handle, and before it has changed anything.
        if ((s = family(call)) != kNotMine) break;
    }
    if (s == kNotMine) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCISimpleFunctions, PWS_MSG_FL_WRONG_FUNCTION, "%s", function);
        return PWS_MSG_FL_WRONG_FUNCTION;
    }
    if (s != 0) return s;
    char *text = cp_strdup(call.result.c_str());
    if (!text) return PWS_NO_MEMORY(PWS_FN_FCISimpleFunctions);
    FNSetValue(resultNode, text, FN_ENCODING_PLAIN);
    return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_FCISimpleFunctions)
}

namespace {

void free_texts(char **texts, int32_t count) {
    if (!texts) return;
    for (int32_t i = 0; i < count; ++i) cp_free(texts[i]);
    cp_free(texts);
}

// New copies of one text of each of count parameters; NULL when out of memory.
char **copy_parameter_texts(const FCIHelpRecord &record, bool names) {
    // Callers ask only when there is at least one parameter, so the allocation is never for zero
    // bytes.
    const auto count = static_cast<size_t>(record.parameterCount);
    auto **texts = static_cast<char **>(cp_malloc(count * sizeof(char *)));
    if (!texts) return nullptr;
    std::memset(texts, 0, count * sizeof(char *));
    for (size_t i = 0; i < count; ++i) {
        const FCIHelpParameter &p = record.parameters[i];
        if (!(texts[i] = cp_strdup(names ? p.name : p.description))) {
            // Only the entries before i were made: a failure at index 2 frees texts 0 and 1, then
            // the array.
            free_texts(texts, static_cast<int32_t>(i));
            return nullptr;
        }
    }
    return texts;
}

}  // namespace

int16_t FCISimpleFunctionsHelp(PWSObject *object, const char *, const char *, uint32_t functionId, void **,
                               char **summary, char **description, char **example, char ***names, int32_t *nameCount,
                               char ***texts, int32_t *textCount, int16_t **flags, int32_t *flagCount,
                               char **resultText, int16_t *resultFlags) {
    // The class's default clears every output.
    PWS_FunctionCall_FunctionCallHelp(nullptr, nullptr, nullptr, 0, nullptr, summary, description, example, names,
                                      nameCount, texts, textCount, flags, flagCount, resultText, resultFlags);
    // Checked after the outputs were cleared, so a caller that gets this error still finds them
    // empty.
    if (!object) return PWS_BAD_ARGS(PWS_FN_FCISimpleFunctionsHelp);
    const FCIHelpRecord *record = nullptr;
    for (int32_t i = 0; i < fl_system_help_count && !record; ++i)
        if (fl_system_help[i].functionId == functionId) record = &fl_system_help[i];
    // An id without a help record is not an error; the caller gets success and the cleared
    // outputs.
    if (!record) return 0;

    // Everything is made first, then handed out, so a failure leaves every output empty.
    const int32_t count = record->parameterCount;
    // Every output is optional: a copy is made only where the caller passed a pointer, and the
    // caller owns what it is given.
    char *madeDescription = description ? cp_strdup(record->description) : nullptr;
    char *madeExample = example ? cp_strdup(record->example) : nullptr;
    char *madeResult = resultText ? cp_strdup(record->resultDescription) : nullptr;
    char **madeNames = names && count > 0 ? copy_parameter_texts(*record, true) : nullptr;
    char **madeTexts = texts && count > 0 ? copy_parameter_texts(*record, false) : nullptr;
    int16_t *madeFlags = flags && count > 0 ? static_cast<int16_t *>(cp_malloc(count * sizeof(int16_t))) : nullptr;
    // A null copy counts as out of memory only if it was asked for and, for the arrays, if there
    // are parameters at all.
    const bool ok = (!description || madeDescription) && (!example || madeExample) && (!resultText || madeResult) &&
                    (!names || count == 0 || madeNames) && (!texts || count == 0 || madeTexts) &&
                    (!flags || count == 0 || madeFlags);
    if (!ok) {
        cp_free(madeDescription);
        cp_free(madeExample);
        cp_free(madeResult);
        // copy_parameter_texts yields a complete array or null, so the full count is right here.
        free_texts(madeNames, count);
        free_texts(madeTexts, count);
        cp_free(madeFlags);
        return PWS_NO_MEMORY(PWS_FN_FCISimpleFunctionsHelp);
    }
    for (int32_t i = 0; madeFlags && i < count; ++i) madeFlags[i] = record->parameters[i].flags;
    if (description) *description = madeDescription;
    if (example) *example = madeExample;
    if (resultText) *resultText = madeResult;
    if (names) *names = madeNames;
    if (texts) *texts = madeTexts;
    if (flags) *flags = madeFlags;
    for (int32_t *c : {nameCount, textCount, flagCount})
        if (c) *c = count;
    if (resultFlags) *resultFlags = record->resultFlags;
    return 0;
}

namespace {

// Withdraw the package again and let it go.
void withdraw(PWSObject *registry, PWSObject *package) {
    // Deregistering comes first so that the registry never refers to a deleted object. Use this
    // only once registration has succeeded; before that, deleting the package is enough.
    PWXDeregisterInterface(registry, package);
    PWSObject_DeleteObject(package);
}

}  // namespace

int16_t FCISystemExtensionInit(PWSObject *extension, PWSObject *registry) {
    if (!extension || !registry) return PWS_BAD_ARGS(PWS_FN_FCISystemExtensionInit);
    // A private table is requested because two of its slots are overwritten below.
    PWSObject *package = PWSObject_AllocateObject(kFunctionCall, kInterfaceVersion, PWS_VEPV_PRIVATE, 0);
    if (!package) {
        PWS_FAIL(PWS_FN_FCISystemExtensionInit, PWS_MSG_CALL_FAILED);
        return -1;
    }
    // The object's own table carries the package's two methods.
    package->vepv->tables[2]->procs[PWS_SLOT_FunctionCallEvaluate] = PWSSlot(FCISimpleFunctions);
    package->vepv->tables[2]->procs[PWS_SLOT_FunctionCallHelp] = PWSSlot(FCISimpleFunctionsHelp);
    int16_t s = PWXRegisterInterface(registry, package, kFunctionCall, kInterfaceVersion, kInterfaceVersion,
                                     PWS_VERSION_1_0, 0, nullptr, 0, nullptr);
    if (s != 0) {
        PWS_FAIL(PWS_FN_FCISystemExtensionInit, PWS_MSG_CALL_FAILED);
        PWSObject_DeleteObject(package);
        return -1;
    }
    // The clock counts whole seconds, so two starts within the same second draw the same sequence.
    fl_system_seed(static_cast<uint32_t>(std::time(nullptr)));

    int16_t quality = PWX_MATCH_NONE;
    PWSObject *manager = nullptr;
    s = PWXLookupInterface(registry, PWS_IFACE_FunctionCallManager, kInterfaceVersion, 0, nullptr, 0, &quality,
                           &manager);
    if (s != 0 || !manager) {
        PWS_FAIL(PWS_FN_FCISystemExtensionInit, PWS_MSG_CALL_FAILED);
        withdraw(registry, package);
        return -1;
    }
    // Unlike the other failures this one is reported but returns 0, so initialisation counts as
    // successful although none of the functions are registered.
    if (quality != PWX_MATCH_FULL) {
        // A manager that is not the one this library serves: start without the package.
        PWS_FAIL(PWS_FN_FCISystemExtensionInit, PWS_MSG_CALL_FAILED);
        withdraw(registry, package);
        return 0;
    }
    // Comes last, when both the package and a fully matching manager are in place. On success the
    // package object is left alive, since the registry and the manager go on using it.
    s = FCMBulkRegisterFunctionCalls(manager, package, kPackage, fl_system_rows, fl_system_row_count);
    if (s != 0) {
        PWS_FAIL(PWS_FN_FCISystemExtensionInit, PWS_MSG_CALL_FAILED);
        withdraw(registry, package);
        return -1;
    }
    return 0;
}
