/*
 * fl_system.h - the built-in function package "system": its generated tables, the
 * call record its function families share, and the helpers every family uses to
 * read arguments, convert numbers and print results.
 *
 * The package's functions dispatch on their numeric ids (FCISystem.cpp); the string
 * and mathematical functions live in FCISystemMath.cpp, the form, date and node
 * functions in FCISystemForm.cpp.  A function that meets bad input leaves the result
 * empty and succeeds, so a form shows nothing rather than an error.
 */
#ifndef FL_SYSTEM_H
#define FL_SYSTEM_H

#include <cstdint>
#include <string>

#include "pwx_object.h"
#include "ufl_core.h"

/* One parameter of a help record. */
struct FCIHelpParameter {
    const char *name;
    const char *description;
    int16_t flags;
};

/* The help of one function, looked up by id. */
struct FCIHelpRecord {
    uint32_t functionId;
    const char *description;
    const char *example;
    int16_t parameterCount;
    FCIHelpParameter parameters[8];
    const char *resultDescription;
    int16_t resultFlags;
};

/* The generated tables: the registration rows in order, and the help records. */
extern const FCIFunctionDescriptor fl_system_rows[];
extern const int32_t fl_system_row_count;
extern const FCIHelpRecord fl_system_help[];
extern const int32_t fl_system_help_count;

/* Register the package "system" with the registry and the function-call manager.
 * 0, or a failure status after a report. */
int16_t FCISystemExtensionInit(PWSObject *extension, PWSObject *registry);

/* Trim a printed decimal number in place: trailing zeros and white space after the
 * '.', then a final '.', and "-0" becomes "0".  0, or 107 for a NULL text. */
int16_t FCITruncateZeros(char *text);

/* Seed the package's own 15-bit random generator (rand draws from it). */
void fl_system_seed(uint32_t seed);
/* The generator's next value, 0 to 32767. */
int32_t fl_system_next_random(void);

namespace fcisys {

/* One evaluation: the calling node, the arguments and the result being built.  A
 * function writes its result into `result` (which grows as needed). */
struct Call {
    uint32_t id;
    const char *name;
    PWSObject *form;
    PWSObject *node;
    void **instance;
    PWSObject **arguments;
    int32_t count;
    std::string result;

    /* The value of argument i (the empty text when it has no value or, for an
     * optional argument, was not passed). */
    const char *arg(int32_t i) const;
    bool passed(int32_t i) const { return i < count; }
};

/* What a helper answers: done (go on), empty (stop with an empty result, success),
 * or a failure already reported (stop, failing). */
enum class Got { kDone, kEmpty, kFailed };

/* Convert text to a number / an integer as a compute value; kEmpty when it is not
 * one, kFailed (reported as 118) when the conversion itself failed.  format is the
 * node whose date format an integer conversion honours (NULL for none). */
Got to_double(const char *text, double &out);
Got to_long(const char *text, int32_t &out, PWSObject *format = nullptr);

/* Print a floating-point result in fixed notation with six decimals, trimmed; a
 * value that is not finite gives the empty text. */
void print_double(Call &call, double value);
/* Print with a printf format and one integer argument. */
void print_long(Call &call, int64_t value);
void print_unsigned(Call &call, uint64_t value);

/* Report message at the package's location (118 for a failing call), recorded at the
 * line that fails, and answer the failure status (-1). */
#define FCI_FAILED(message) PWS_FAIL(PWS_FN_FCISimpleFunctions, (message))

/* The families: 0 after writing the result (possibly empty), or a failure status
 * after a report.  Each answers -2 for an id it does not serve. */
constexpr int16_t kNotMine = -2;
int16_t eval_text_math(Call &call);
int16_t eval_form(Call &call);
int16_t eval_date(Call &call);
int16_t eval_nodes(Call &call);
/* toggle's commands 5 (create the saved value) and 2 (free it). */
int16_t toggle_create(Call &call);
int16_t toggle_release(Call &call);

}  // namespace fcisys

#endif
