/*
 * ft_private.h - the check record's fields and the steps the value types share,
 * for the sources of core/ftypes.
 *
 * A record is an object of class com.zyr.editchecking.FTCheckRec whose own bytes
 * hold an FTRec.  Inside the component texts are std::string and results int16_t
 * (0, -10, -100, -1000); the record's own texts come from cp_malloc because other
 * modules read them.  A std::bad_alloc thrown below a class procedure is caught
 * once by that procedure and reported as 108.
 */
#ifndef FT_PRIVATE_H
#define FT_PRIVATE_H

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "cp_mem.h"
#include "ft_types.h"
#include "pws_ids.h"
#include "pws_report.h"
#include "pwx_object.h"

/* A loaded format: what the keywords of a check say and what set-up derives from them.
 * Once loaded it never changes, so records loaded with the same format share one (a
 * form's fields repeat a handful of formats); it goes with the last record that uses it. */
struct FTFormat {
    int32_t checkType;
    uint32_t checkFlags;
    uint32_t formatFlags;
    char *rangeHighText;
    char *rangeLowText;
    double rangeHighReal;
    double rangeLowReal;
    int32_t rangeHighLong;
    int32_t rangeLowLong;
    int32_t rangeLowWidth;
    int32_t rangeHighWidth;
    int32_t *allowedTable;
    int32_t allowedCount; /* entries of allowedTable */
    int32_t maxLength;
    int32_t minLength;
    char **templates; /* NULL-terminated */
    char *fieldTemplate;
    char *message;
    char *presentation;
    int32_t uses; /* records that hold it (changed only under the table's lock) */
    bool shared;  /* in the table for others: set once, before any other record sees it */
};

/* The instance data of a check record: its format (a shared empty one until loaded)
 * and what the last check left.  inputString and outputString may be one block (an
 * output the same as its input is not copied): free them only through ft_release_text.
 * The output before the latest check is kept only while that check runs (it tells
 * whether the output changed), and the record is found from its object, never the
 * other way: a form holds one record per field with a format, so each word here costs
 * a form its fields' worth of them.  The record fills its object's instance words (the
 * class's levels keep nothing of their own) and the few bytes after them: with the
 * object's header, 56 bytes, one 64-byte block of the C library's heap.  The flags hold
 * only the results they can take (FT_VALID and FT_INVALID), the mode only whether the
 * last check was a running one (the one thing a check asks of it). */
struct FTRec {
    FTFormat *format;
    char *inputString;
    char *outputString;
    int16_t userPrefs;
    int8_t state; /* -100 not loaded, 0 loaded */
    int8_t changedFlag;
    int8_t inputEmptyFlag;
    bool running; /* the last check's mode was FT_MODE_RUNNING */
};
static_assert(sizeof(FTRec) == 32, "a form holds a check record for every field with a format");
static_assert(FT_VALID >= INT8_MIN && FT_VALID <= INT8_MAX && FT_INVALID >= INT8_MIN && FT_INVALID <= INT8_MAX,
              "the flags' results fit their bytes");
/* The levels of the check record class (the root's, GenericInterface's and its own),
 * whose instance words the record takes. */
constexpr int32_t kRecordLevels = 3;

/* The format of records not loaded yet (shared, never written). */
FTFormat *ft_unloaded_format(void);
/* Gives rec a format of its own to load into, unless it has one; false after 108. */
bool ft_own_format(FTRec *rec, uint32_t id);
/* A loaded record's own format traded for an identical one in use, or entered for
 * others to share; false after 108 (the record keeps its own). */
bool ft_share_format(FTRec *rec, uint32_t id);
/* The record gives up its format (freed with its last user); it is unloaded after. */
void ft_release_format(FTRec *rec);
/* Frees the text of slot unless another text of the record is the same block; the slot
 * is NULL after. */
void ft_release_text(FTRec *rec, char **slot);
constexpr int16_t kValid = FT_VALID;
constexpr int16_t kIncomplete = FT_INCOMPLETE;
constexpr int16_t kInvalid = FT_INVALID;
constexpr int16_t kFailure = FT_FAILURE;

/* The record inside a check-record object; NULL for NULL (or an object of a class that
 * leaves it no room). */
FTRec *ft_rec(PWSObject *record);

/* ---- text routines (ft_text.cpp) ---- */

bool ft_is_space(unsigned char c);
bool ft_is_digit(unsigned char c);
bool ft_is_letter(unsigned char c);
/* Bytes of the UTF-8 character that starts with c (1 for a stray byte). */
size_t ft_char_length(const std::string &text, size_t at);
/* Characters of a UTF-8 text. */
int32_t ft_char_count(const std::string &text);

/* Remove characters of set from the end (never the first character) / start / both. */
void ft_clean_tail(std::string &text, const char *set);
void ft_clean_head(std::string &text, const char *set);
void ft_clean_ends(std::string &text, const char *set);
/* Remove every character of set. */
void ft_clean_all(std::string &text, const char *set);
/* Every character below 0x80 an ASCII digit, bytes from 0x80 up passed over (the
 * empty text counts). */
bool ft_numeric(const std::string &text);
/* Every character an ASCII digit (the empty text counts). */
bool ft_digits(const std::string &text);
/* The character at position is preceded by an odd number of backslashes. */
bool ft_escaped(const std::string &text, size_t position);
void ft_upper(std::string &text);
void ft_lower(std::string &text);
void ft_title(std::string &text);
/* upper_case or lower_case of the format flags applied to text. */
void ft_apply_case(std::string &text, uint32_t formatFlags);
/* The leading whole number of text (sign allowed), clamped to int64; 0 when none. */
int64_t ft_to_int64(const std::string &text);
/* text read as a double in the C locale (0.0 when it is not a number); a number too
 * large for a double reads as kBeyondDouble of its sign, one too small as a zero of its sign. */
double ft_to_double(const std::string &text);
/* What a number too large for a double stands for: only its sign matters to the range
 * tests, and it stays finite for their sums. */
constexpr double kBeyondDouble = 1e300;
/* The magnitude of an unsigned decimal number (digits, an optional point and digits, an
 * optional exponent) that from_chars refused as out of range: 0.0 when it is too small
 * for a double, kBeyondDouble when too large. */
double ft_beyond_double(const char *begin, const char *end);

/* The clock the checks read "now" from: time(NULL) unless a test set another (NULL
 * restores it).  Local time follows TZ. */
void ft_set_clock(time_t (*now)(void));
/* The current local time. */
struct tm ft_now(void);
/* A part of now by the type that asks: 5 month, 6 weekday 1-7, 7 year, 8 hours*100+minutes,
 * 9 day of month; -1000 after 107 for any other. */
int32_t ft_now_part(int32_t type);

/* ---- templates, lengths and ranges (ft_match.cpp) ---- */

/* Match text against template: 0, -10 a beginning of a match, -100. */
int16_t ft_match(const std::string &tmpl, const std::string &text, bool caseInsensitive);
/* The best match over the record's templates; -100 without any. */
int16_t ft_templates_check(const FTRec *rec, const std::string &text, bool caseInsensitive);
/* The best over templates of: match of copy, where -10 is replaced by the match of full
 * (0 when that matches completely, else -10). */
int16_t ft_templates_check_with_full(const FTRec *rec, const std::string &copy, const std::string &full,
                                     bool caseInsensitive);
/* -10 shorter than minimum, -100 longer than maximum, else 0 (characters). */
int16_t ft_length_check(const std::string &text, int32_t minimum, int32_t maximum);
/* The range tests of whole and real numbers on a typed text. */
int16_t ft_whole_range(const std::string &text, int64_t low, int64_t high, int32_t lowWidth, int32_t highWidth);
int16_t ft_real_range(const std::string &text, double low, double high, int32_t lowWidth, int32_t highWidth,
                      double addend = 0.0);

/* ---- value types ---- */

/* Formatters: 0 and out, or -100 / -1000.  The number formatters read the text where
 * it lies (the compute engine asks them of every value it types). */
int16_t ft_format_integer(std::string_view text, uint32_t flags, std::string &out);
int16_t ft_format_float(std::string_view text, uint32_t flags, std::string &out);
int16_t ft_format_dollar(const std::string &text, uint32_t flags, std::string &out);
int16_t ft_format_day(const std::string &text, uint32_t flags, std::string &out);
int16_t ft_format_year(const std::string &text, uint32_t flags, std::string &out, int32_t *centuryAdded,
                       std::string *otherCentury);
int16_t ft_format_time(const std::string &text, uint32_t flags, std::string &out, int32_t *midnight);
/* Year completion: an empty output passes; else at least 4 characters (3 with short)
 * before the first blank, else -10. */
int16_t ft_year_complete(const std::string &out, uint32_t flags);
/* The century ("19" or "20") of a one- or two-digit year; other receives the other
 * possible century or stays empty; -1000 for a text not numeric or too long. */
int16_t ft_century(const std::string &digits, std::string &century, std::string *other);
/* Month (type 5) or weekday (type 6) number of a text, allowed table or NULL: 0 and
 * the number, -10, -100 or -1000. */
int16_t ft_name_number(int32_t type, const std::string &text, const int32_t *allowed, int32_t &number);
/* The name of a month or weekday number under the format flags. */
std::string ft_name_of(int32_t type, int32_t number, uint32_t flags);
/* The three-letter English name of month 1..12 (what ft_name_of gives with no flags). */
const char *ft_short_month(int32_t month);

/* Conversions behind the manager's methods: 0 and the value, or -1000 (no report). */
int16_t ft_int_to_long(std::string_view text, int32_t &value);
int16_t ft_float_to_double(std::string_view text, double &value);
/* The float conversion's shortcut for [-]digits[.digits]: true with the general
 * conversion's value, false when it cannot decide (ft_float_fast.cpp). */
bool ft_float_fast(std::string_view text, double &value);
/* The float conversion done the general way (formatted, then read): what the shortcut
 * is compared with. */
int16_t ft_float_to_double_general(std::string_view text, double &value);
int16_t ft_money_to_double(const std::string &text, double &value);
int16_t ft_day_to_long(const std::string &text, int32_t &value);
int16_t ft_year_to_long(const std::string &text, int32_t &value);
int16_t ft_time_to_double(const std::string &text, double &value);
/* Date text to its compact number, trying the record's presentation first. */
int16_t ft_date_to_long(const std::string &text, const FTRec *rec, int32_t &value);
/* Whether ft_date_to_long could take text (a C string) as a date: false only when it
 * surely fails, so a caller may answer failure without copying the text. */
bool ft_may_be_date(const char *text, const FTRec *rec);
/* The compact date of text re-laid through a target format (FTConvertDate's step 4);
 * -1000 after 2511 when a letter finds no digit. */
int16_t ft_lay_out_date(const std::string &compact, const std::string &format, bool escapes, uint32_t id,
                        std::string &out);

/* Set-up of each type at load time (record: the object that holds rec, which a date
 * range is read with): 0, or -1000. */
int16_t ft_setup(FTRec *rec, PWSObject *record);
/* The check of each type on rec->inputString into rec->outputString. */
int16_t ft_check_type(FTRec *rec);
/* The same for the types of each source file. */
int16_t ft_setup_numeric(FTRec *rec);
int16_t ft_check_numeric(FTRec *rec);
int16_t ft_setup_calendar(FTRec *rec);
int16_t ft_check_calendar(FTRec *rec);
int16_t ft_setup_date(FTRec *rec, PWSObject *record);
int16_t ft_check_date(FTRec *rec);

/* The shared sequence of checks on a formatted value; the type's own templates check
 * and range test come as callables (nullptr for the plain ones). */
struct FTTypeChecks {
    int16_t (*templates)(const FTRec *rec, const std::string &value, void *context);
    int16_t (*range)(const FTRec *rec, const std::string &value, void *context);
    void *context;
    bool yearCompletion;
};
/* The final check's shortcut for a date in digits, month/day/four-digit year, on a
 * record with no format flags, no presentation and a month-first reading: true with
 * the first reading's output, false when it cannot decide (ft_date_fast.cpp). */
bool ft_date_fast(const FTRec *rec, std::string &out);
/* The first reading of the final check done the general way: its output, or
 * "<not valid>"; what the shortcut is compared with. */
std::string ft_date_first_reading(const FTRec *rec);
int16_t ft_shared_checks(FTRec *rec, const char *value, const FTTypeChecks &checks);
/* Format the input, run the shared sequence, keep the output only on success. */
int16_t ft_format_and_check(FTRec *rec, int16_t (*format)(FTRec *rec, std::string &out), const FTTypeChecks &checks);
/* Replace *slot by a cp_malloc copy of text; false after 108. */
bool ft_set_text(char **slot, const std::string &text, uint32_t id);

/* Loading a record from the keyword form (used by FTConvertDate's temporary record). */
int16_t ft_load_text(PWSObject *record, const char *format);
/* A new unloaded record, or NULL after 118. */
PWSObject *ft_new_record(void);
/* Register the check-record class once per class registry. */
PWSStatus ft_register_record_class(void);
/* The check of a record in a mode (FTCheckValue's implementation). */
int16_t ft_check_value(PWSObject *record, int16_t mode);
/* Free a record object with everything it owns. */
int16_t ft_destroy(PWSObject *record);

/* Register a class below com.zyr.GenericInterface with procs as its level-2 table
 * (once per class registry), and deleted as its class delete listener (or NULL). */
PWSStatus ft_register_class(const char *name, uint32_t version, const PWSProc *procs, int32_t count,
                            PWSListenerProc deleted, uint32_t id);

/* With "range", both range texts non-empty and converted once into low and high;
 * the widths are the texts' lengths plus 5, at most cap; low above high fails.  0 or
 * -1000. */
template <class T, class Convert>
int16_t ft_set_range(FTRec *rec, int32_t cap, Convert convert, T &low, T &high) {
    FTFormat *f = rec->format;
    if (!(f->checkFlags & FT_CHECK_RANGE)) return kValid;
    if (!f->rangeLowText || !*f->rangeLowText || !f->rangeHighText || !*f->rangeHighText) return kFailure;
    if (convert(f->rangeLowText, low) != kValid || convert(f->rangeHighText, high) != kValid) return kFailure;
    f->rangeLowWidth = ft_char_count(f->rangeLowText) + 5;
    f->rangeHighWidth = ft_char_count(f->rangeHighText) + 5;
    if (f->rangeLowWidth > cap) f->rangeLowWidth = cap;
    if (f->rangeHighWidth > cap) f->rangeHighWidth = cap;
    return low > high ? kFailure : kValid;
}

/* Range texts at set-up are converted through the field type manager interface, so a
 * manager an extension registers in the built-in one's place is the one asked: each of
 * these calls the manager's conversion and answers 0 or -1000. */
int16_t ft_manager_int(const char *text, int32_t &value);
int16_t ft_manager_float(const char *text, double &value);
int16_t ft_manager_day(const char *text, int32_t &value);
int16_t ft_manager_year(const char *text, int32_t &value);
int16_t ft_manager_time(const char *text, double &value);
int16_t ft_manager_month(const char *text, int32_t &value);
int16_t ft_manager_weekday(const char *text, int32_t &value);
/* A date range text, read with the presentation of the record it belongs to. */
int16_t ft_manager_date(const char *text, PWSObject *record, int32_t &value);

/* Run body; a std::bad_alloc (or anything else) it throws becomes 108 and fail, so
 * no exception leaves a class procedure. */
template <class R, class F>
R ft_guard(uint32_t id, R fail, F body) {
    try {
        return body();
    } catch (...) {
        (void)PWS_NO_MEMORY(id);
        return fail;
    }
}

#endif
