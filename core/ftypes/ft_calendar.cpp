/*
 * ft_calendar.cpp - the value types for parts of the calendar and for the clock:
 * day of month, month, day of week, year (with its two-digit window) and time,
 * with their formatters, set-up, parts of the check and the conversions of such
 * texts to numbers.
 *
 * Names are English.  Month and weekday fields work from a table of allowed
 * numbers made when the record is loaded; the others run the shared sequence on
 * their formatted value.  "*" stands for now, read from the clock at each check.
 */
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "ftypes/ft_private.h"

namespace {

// Both tables are indexed by the calendar number itself, so entry 0 is a blank that stands for an
// empty field and Sunday is 1. Code that walks them runs from 0 to last_number(), which makes
// last_number() + 1 entries.
const char *const kShortWeekday[] = {"", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kLongWeekday[] = {"", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// January is 1, again with the blank at 0. The order of the names is the numbering, so an entry
// can't be moved without changing stored and converted values.
const char *const kShortMonth[] = {"", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kLongMonth[] = {"",     "January", "February",  "March",   "April",    "May",     "June",
                                  "July", "August",  "September", "October", "November", "December"};

// A set of single characters to trim from the end of a day, not a list of endings: the letters of
// st, nd, rd and th in both cases, with blanks and tabs.
constexpr char kDaySuffix[] = " \tsStTnNdDrRhH";

// The highest number of a named type; any type other than month is taken as a weekday.
int32_t last_number(int32_t type) { return type == FT_TYPE_MONTH ? 12 : 7; }

const char *long_name(int32_t type, int32_t i) { return type == FT_TYPE_MONTH ? kLongMonth[i] : kLongWeekday[i]; }

// The range 5 to 20 is settled before the last digit is looked at, so 11, 12 and 13 get "th" and
// not "st", "nd" and "rd". Past 20 the last digit decides: 21 gives "st", 30 gives "th". Day 0 is
// an empty field and gets no ending.
std::string suffix(int64_t day) {
    if (day == 0) return "";
    if (day >= 5 && day <= 20) return "th";
    switch (day % 10) {
    case 1:
        return "st";
    case 2:
        return "nd";
    case 3:
        return "rd";
    default:
        return "th";
    }
}

}  // namespace

/* ---- day of month ---- */

int16_t ft_format_day(const std::string &text, uint32_t flags, std::string &out) {
    // Blanks and line ends go first, so that the ordinal letters really are at the end when the
    // second trim runs: "3rd" followed by a line end comes down to "3".
    std::string t = text;
    ft_clean_ends(t, " \t\r\n");
    ft_clean_tail(t, kDaySuffix);
    int64_t day = 0;
    if (t == "*") {
        day = ft_now_part(FT_TYPE_DAY_OF_MONTH);
    } else {
        std::string number;
        int16_t r = ft_format_integer(t, 0, number);
        if (r != kValid) return r;
        day = ft_to_int64(number);
        // Only the span 0 to 31 is tested. The month isn't known here, so 31 passes for any month.
        if (day >= 32 || day < 0) return kInvalid;
    }
    // Day 0 becomes empty text, so later steps can't tell a typed 0 from a blank field.
    // day_templates allows for this.
    out = day == 0 ? "" : std::to_string(day);
    if (day != 0 && (flags & FT_FORMAT_LONG)) out += suffix(day);
    ft_apply_case(out, flags);
    return kValid;
}

// Formats without flags so that no ordinal ending gets into the number. Whatever code the
// formatter refuses with, the caller sees kFailure, and value is then left as it was.
int16_t ft_day_to_long(const std::string &text, int32_t &value) {
    std::string out;
    if (ft_format_day(text, 0, out) != kValid) return kFailure;
    value = static_cast<int32_t>(ft_to_int64(out));
    return kValid;
}

/* ---- month and day of week ---- */

std::string ft_name_of(int32_t type, int32_t number, uint32_t flags) {
    // The number must lie in 0 to last_number(type), as it indexes the tables unchecked. For named
    // types the short flag means the number, not the abbreviation, and it wins over the long flag.
    // Month 3 gives "3" with short or numeric, "March" with long and "Mar" with neither; number 0
    // gives empty text under every flag.
    std::string name;
    if ((flags & (FT_FORMAT_SHORT | FT_FORMAT_NUMERIC)) && number != 0)
        name = std::to_string(number);
    else if ((flags & FT_FORMAT_LONG) || number == 0)
        name = long_name(type, number);
    else
        name = type == FT_TYPE_MONTH ? kShortMonth[number] : kShortWeekday[number];
    ft_apply_case(name, flags);
    return name;
}

const char *ft_short_month(int32_t month) {
    // Unlike ft_name_of, this takes no 0 for an empty field. The assert vanishes in builds with
    // NDEBUG, so the caller has to keep the range.
    assert(month >= 1 && month <= 12);
    return kShortMonth[month];
}

// Finds the number for a typed name or number by trying the entries in rising order; the first one
// that fits wins. An entry of allowed that is 0 may be chosen and any other value bars it, while a
// null table allows all. A partial fit counts as a fit, since only kInvalid and kFailure are
// turned away below. The number is written only when the result is kValid.
int16_t ft_name_number(int32_t type, const std::string &text, const int32_t *allowed, int32_t &number) {
    std::string t = text;
    // The full stop is trimmed only at the end, so "Jan." is read as "Jan".
    ft_clean_tail(t, "\t \r\n.");
    ft_clean_head(t, "\t \r\n");
    // The star is replaced by the full name of the current month or weekday and then goes through
    // the same search, so a current month that the table bars is still refused.
    if (t == "*") {
        int32_t now = ft_now_part(type);
        if (now < 0) return kFailure;
        t = long_name(type, now);
    }
    int32_t ignored = 0;
    // Despite its name, ignored is used below: it sets where the search starts and spots a typed
    // zero.
    const bool numeric = !t.empty() && ft_int_to_long(t, ignored) == kValid;
    // A number v above 0 lies above every single-number range [i, i] with i < v, so
    // those are refused without trying them: the search starts at v itself.
    const int32_t first = numeric && ignored > 0 ? std::min(ignored, last_number(type) + 1) : 0;
    // For a month, "13" gives a start of 13, the loop doesn't run and the answer is kInvalid.
    // Names, zero and negative numbers start at 0.
    for (int32_t i = first; i <= last_number(type); ++i) {
        if (allowed && allowed[i] != 0) continue;
        int16_t r = numeric ? ft_whole_range(t, i, i, 1, 2) : ft_match(long_name(type, i), t, true);
        if (r == kInvalid) continue;
        if (r == kFailure) return kFailure;
        // A typed zero that fits is unfinished rather than wrong, as in the first key of "05".
        // Empty text is complete only at entry 0; if it fits a later one, the blank entry was
        // passed over and something must still be typed.
        if (numeric ? ignored == 0 : (t.empty() && i != 0)) return kIncomplete;
        number = i;
        return kValid;
    }
    return kInvalid;
}

namespace {

// Works out once, at load, which numbers the field accepts, so that each later check is a lookup
// in allowedTable. Range, templates, lengths and the optional and mandatory flags are all folded
// into that table.
int16_t setup_named(FTRec *rec) {
    FTFormat *format = rec->format;
    const int32_t type = format->checkType;
    int32_t low = 0, high = last_number(type);
    if (format->checkFlags & FT_CHECK_RANGE) {
        // A range needs both bounds; one that is missing or empty fails the load.
        if (!format->rangeLowText || !*format->rangeLowText || !format->rangeHighText || !*format->rangeHighText)
            return kFailure;
        // The bounds go through the same conversion as typed text, so they may be names or
        // numbers.
        auto manager = type == FT_TYPE_MONTH ? ft_manager_month : ft_manager_weekday;
        if (manager(format->rangeLowText, low) != kValid || manager(format->rangeHighText, high) != kValid ||
            low > high || low < 0 || high > last_number(type))
            return kFailure;
    }
    // One more than the highest number, for the blank entry at 0.
    const int32_t count = last_number(type) + 1;
    auto *table = static_cast<int32_t *>(cp_malloc(sizeof(int32_t) * static_cast<size_t>(count)));
    if (!table) return PWS_NO_MEMORY(PWS_FN_FTLoad), kFailure;
    const uint32_t f = format->checkFlags;
    // With the ignore flag every entry is allowed, even if the fail flag is set too. Otherwise all
    // start barred, and the fail flag leaves them so because the filling step is skipped.
    for (int32_t i = 0; i < count; ++i) table[i] = f & FT_CHECK_IGNORE_CHECKS ? kValid : kInvalid;
    if (!(f & (FT_CHECK_IGNORE_CHECKS | FT_CHECK_FAIL_CHECKS))) {
        for (int32_t i = low; i <= high; ++i) {
            // Templates and lengths are tried on the name in the field's own output form. A month
            // field without format flags is tested with "Mar", not "March".
            const std::string name = ft_name_of(type, i, format->formatFlags);
            bool pass = !(f & FT_CHECK_TEMPLATE) || ft_templates_check(rec, name, true) == kValid;
            pass = pass &&
                   (!(f & FT_CHECK_LENGTH) || ft_length_check(name, format->minLength, format->maxLength) == kValid);
            if (pass) table[i] = kValid;
        }
        if (f & FT_CHECK_OPTIONAL) table[0] = kValid;
        // Runs after the optional flag so that mandatory wins when both are set. Both override
        // what range, templates and lengths decided for the blank entry.
        if (f & FT_CHECK_MANDATORY) table[0] = kInvalid;
    }
    // The old table is freed only once the new one is complete, so a failure further up leaves the
    // record with its former table and count. The format owns the new table from here on.
    cp_free(format->allowedTable);
    format->allowedTable = table;
    format->allowedCount = count;
    return kValid;
}

// A format without a field template never matches, not even empty text.
bool equals_field_template(const FTRec *rec, const std::string &text) {
    return rec->format->fieldTemplate && text == rec->format->fieldTemplate;
}

// The old output is released before anything is checked, so a refused input leaves no output from
// an earlier check. On success the output is rebuilt from the number rather than copied from the
// input: month 3 with no format flags is written as "Mar".
int16_t check_named(FTRec *rec) {
    ft_release_text(rec, &rec->outputString);
    const std::string input = rec->inputString;
    // Text equal to the field template counts as empty input. This function only ever sets the
    // flag to 0; it doesn't put it back for other input.
    if (input.empty() || equals_field_template(rec, input)) rec->inputEmptyFlag = 0;
    int32_t number = 0;
    int16_t r = ft_name_number(rec->format->checkType, input, rec->format->allowedTable, number);
    if (r != kValid) return r;
    const std::string name = ft_name_of(rec->format->checkType, number, rec->format->formatFlags);
    return ft_set_text(&rec->outputString, name, PWS_FN_FTCheckValue) ? kValid : kFailure;
}

}  // namespace

/* ---- year ---- */

int16_t ft_century(const std::string &digits, std::string &century, std::string *other) {
    // Chooses the century by a window that moves with the clock and spans 70 years back to 29
    // ahead. With 2025 as the current year, p is 55: "54" gives 20 (2054) and "55" gives 19
    // (1955). Empty digits give 20, and more than two fail.
    if (other) other->clear();
    if (!ft_numeric(digits) || digits.size() > 2) return kFailure;
    const int64_t p = ft_now_part(FT_TYPE_YEAR) - 1970;
    if (digits.empty()) {
        century = "20";
    } else if (digits.size() == 2) {
        century = ft_to_int64(digits) < p ? "20" : "19";
    } else {
        // One digit stands for a whole decade, which the window's edge may split. With p at 55,
        // "5" covers 50 to 59: 50 to 54 belong to 20 and 55 to 59 to 19, so 20 is returned and 19
        // goes to other. "4" and "6" fall wholly on one side and leave other empty.
        const int64_t decade = ft_to_int64(digits) * 10;
        if (decade < p) {
            century = "20";
            if (p <= decade + 9 && other) *other = "19";
        } else {
            century = "19";
        }
    }
    return kValid;
}

int16_t ft_format_year(const std::string &text, uint32_t flags, std::string &out, int32_t *centuryAdded,
                       std::string *otherCentury) {
    // The optional results are reset before any return, so a caller never reads marks left from an
    // earlier text.
    if (centuryAdded) *centuryAdded = kInvalid;
    if (otherCentury) otherCentury->clear();
    static const char kLead[] = " \t\r\n\v\f/\\'`ADBCadbc-(+.";
    static const char kTrail[] = " \t\r\n\v\f ADBCadbc).";
    std::string t = text;
    bool bc = false;
    size_t lead = 0;
    // strchr also finds the terminating zero of the set, so a zero byte in the text has to be
    // excluded by hand; the trailing loop does the same.
    while (lead < t.size() && std::strchr(kLead, t[lead]) && t[lead] != '\0') {
        // A leading minus, bracket or B marks a year before Christ; the other characters of the
        // set are just dropped.
        if (std::strchr("Bb-(", t[lead])) bc = true;
        ++lead;
    }
    t.erase(0, lead);
    size_t end = t.size();
    while (end > 1 && std::strchr(kTrail, t[end - 1]) && t[end - 1] != '\0') {
        if (t[end - 1] == 'B' || t[end - 1] == 'b') bc = true;
        --end;
    }
    t.resize(end);
    // The star means the current year, so a mark for before Christ around it is cancelled.
    if (t == "*") {
        t = std::to_string(ft_now_part(FT_TYPE_YEAR));
        bc = false;
    } else if (t.empty()) {
        out.clear();
        return kValid;
    }
    // A year is digits only: a byte from 0x80 up, which the numeric test passes over,
    // would be kept in the year's place while its number stopped short of it.
    if (!ft_digits(t)) return kInvalid;
    // A year of one or two digits gets its century in front: "21" becomes "2021", "44 BC" becomes
    // "0044", and a lone "2" becomes the three-digit "202", which ft_year_complete reports as
    // unfinished.
    if (t.size() <= 2) {
        std::string century;
        std::string other;
        if (bc) {
            century = "00";
        } else if (ft_century(t, century, &other) != kValid) {
            return kFailure;
        }
        t = century + t;
        if (centuryAdded) *centuryAdded = kValid;
        if (otherCentury && !bc) *otherCentury = other;
    }
    if (t.size() > 4) return kInvalid;
    // The short form drops the first two digits, so "2021" gives "'21"; the min keeps substr
    // within a text of one character.
    if (flags & FT_FORMAT_SHORT)
        out = "'" + t.substr(std::min<size_t>(2, t.size()));
    else if ((flags & FT_FORMAT_NUMERIC) && bc)
        out = "-" + t;
    else
        out = t;
    // The numeric form shows the era by a sign and the others by this ending: "44 BC" gives
    // "-0044" or "0044 B.C.".
    if (bc && !(flags & FT_FORMAT_NUMERIC)) out += " B.C.";
    ft_apply_case(out, flags);
    return kValid;
}

// Counts only what stands before the first blank, so " B.C." doesn't make a short year look
// complete. The short form needs three characters because its apostrophe counts.
int16_t ft_year_complete(const std::string &out, uint32_t flags) {
    if (out.empty()) return kValid;
    const size_t blank = out.find(' ');
    const size_t before = blank == std::string::npos ? out.size() : blank;
    return before >= (flags & FT_FORMAT_SHORT ? 3u : 4u) ? kValid : kIncomplete;
}

int16_t ft_year_to_long(const std::string &text, int32_t &value) {
    std::string out;
    if (ft_format_year(text, FT_FORMAT_NUMERIC, out, nullptr, nullptr) != kValid) return kFailure;
    value = static_cast<int32_t>(ft_to_int64(out));
    return kValid;
}

namespace {

struct YearReading {
    // kValid means the first two digits may be left out when templates and range are tried.
    int32_t centuryAdded = kInvalid;
    // The second possible century of a single typed digit; empty when there is just one.
    std::string other;
};

// A year typed with one or two digits is kept with its century ("21" is kept as 2021),
// and a kept value is checked again when its form is opened.  A four-digit year whose
// first two digits are the century its last two select (00 before Christ) is read as
// one whose century was added, so the templates and the range that let the typed
// digits pass let the kept year pass too.  The year formatter's result.
int16_t read_year(const std::string &input, uint32_t flags, std::string &out, YearReading &reading) {
    const int16_t r = ft_format_year(input, flags, out, &reading.centuryAdded, &reading.other);
    if (r != kValid || reading.centuryAdded == kValid) return r;
    std::string numeric, century;
    // Read again in numeric form, since out may be in the short form, which has lost its century.
    if (ft_format_year(input, FT_FORMAT_NUMERIC, numeric, nullptr, nullptr) != kValid) return r;
    const bool bc = !numeric.empty() && numeric[0] == '-';
    const std::string digits = numeric.substr(bc ? 1 : 0);
    if (digits.size() != 4 || !ft_digits(digits)) return r;
    if (bc)
        century = "00";
    else if (ft_century(digits.substr(2), century, nullptr) != kValid)
        return r;
    // With 2025 as the current year, "2021" is marked, because "21" selects 20; "1921" isn't,
    // because its last digits select 20 and not 19.
    if (digits.compare(0, 2, century) == 0) reading.centuryAdded = kValid;
    return r;
}

int16_t format_year(FTRec *rec, std::string &out) {
    // The reading is thrown away here; year_templates and year_range each read the input again to
    // get the marks.
    YearReading reading;
    return ft_format_year(rec->inputString, rec->format->formatFlags, out, &reading.centuryAdded, &reading.other);
}

int16_t year_templates(const FTRec *rec, const std::string &value, void *) {
    YearReading reading;
    std::string ignored;
    (void)read_year(rec->inputString, rec->format->formatFlags, ignored, reading);
    std::string copy = value;
    ft_clean_tail(copy, " .BCbc");
    int16_t best = ft_templates_check_with_full(rec, copy, value, true);
    // Up to three readings are tried, and one that passes is enough. With 2025 as the current year
    // and no format flags, a typed "5" is tried as "205", "5" and "195". std::max keeps the better
    // result, so the numeric order of the result codes matters. The size test keeps substr(2) from
    // throwing.
    if (best != kValid && copy.size() > 1 && reading.centuryAdded == kValid) {
        best = std::max(best, ft_templates_check_with_full(rec, copy.substr(2),
                                                           value.size() > 2 ? value.substr(2) : "", true));
        if (best != kValid && !reading.other.empty())
            best = std::max(best, ft_templates_check(rec, reading.other + copy.substr(2), true));
    }
    // A lone zero that no template takes is reported as unfinished, since more digits may follow.
    return best == kInvalid && (value == "0" || value == "'0") ? kIncomplete : best;
}

int16_t year_range(const FTRec *rec, const std::string &, void *) {
    YearReading reading;
    std::string text;
    // Always the numeric form, whatever the field shows, so the range sees digits and a sign, not
    // an apostrophe or " B.C.".
    if (read_year(rec->inputString, FT_FORMAT_NUMERIC, text, reading) != kValid) return kFailure;
    const FTFormat &f = *rec->format;
    auto test = [&f](const std::string &t) {
        return ft_whole_range(t, f.rangeLowLong, f.rangeHighLong, f.rangeLowWidth, f.rangeHighWidth);
    };
    int16_t best = test(text);
    if (best != kValid && reading.centuryAdded == kValid && text.size() >= 2) {
        best = std::max(best, test(text.substr(2)));
        // The other century lets a single digit reach a range on the far side of the window: "5"
        // can also be weighed as "195" against a range in the 1950s.
        if (best != kValid && !reading.other.empty()) best = std::max(best, test(reading.other + text.substr(2)));
    }
    return best;
}

/* ---- time ---- */

int16_t format_time_check(FTRec *rec, std::string &out) {
    return ft_format_time(rec->inputString, rec->format->formatFlags, out, nullptr);
}

int16_t time_templates(const FTRec *rec, const std::string &value, void *) {
    std::string copy = value;
    // The order of the three trims matters. "10:00 A.M." becomes "10:00", then "10:", then "10";
    // the colon shields the hour's own zero from the second trim. The templates get this short
    // form and the full value.
    ft_clean_tail(copy, " .PMA");
    ft_clean_tail(copy, "0");
    ft_clean_tail(copy, ":");
    return ft_templates_check_with_full(rec, copy, value, false);
}

int16_t time_range(const FTRec *rec, const std::string &, void *) {
    double value = 0.0;
    if (ft_time_to_double(rec->inputString, value) != kValid) return kFailure;
    std::string numeric;
    int32_t midnight = kInvalid;
    if (ft_format_time(rec->inputString, FT_FORMAT_NUMERIC, numeric, &midnight) != kValid) return kFailure;
    // A midnight result always has the numeric form with its dot, so find succeeds: 12:30 A.M.
    // goes from "0.30" to "12.30".
    if (midnight == kValid) numeric = "12" + numeric.substr(numeric.find('.'));  // 12 A.M. is tested as 12
    const FTFormat &f = *rec->format;
    auto test = [&f, &numeric](double addend) {
        return ft_real_range(numeric, f.rangeLowReal, f.rangeHighReal, f.rangeLowWidth, f.rangeHighWidth, addend);
    };
    int16_t morning = test(0.0);
    // An hour before noon that misses the range may still be meant as afternoon. With a range of
    // 13 to 17, "2:00" fails as 2 but fits as 14, so it is reported as unfinished until P.M. is
    // added. Midnight gets no second try.
    if (morning == kInvalid && value < 12) {
        if (midnight == kValid) return kInvalid;
        return test(12.0) == kInvalid ? kInvalid : kIncomplete;
    }
    return morning;
}

/* ---- day of month checks ---- */

int16_t format_day(FTRec *rec, std::string &out) {
    return ft_format_day(rec->inputString, rec->format->formatFlags, out);
}

int16_t day_templates(const FTRec *rec, const std::string &value, void *) {
    std::string copy = value;
    ft_clean_tail(copy, kDaySuffix);
    int16_t best = ft_templates_check_with_full(rec, copy, value, true);
    // A typed 0 arrives here as empty text, so a refusal by the templates means unfinished: "05"
    // may still follow.
    return best == kInvalid && value.empty() ? kIncomplete : best;
}

int16_t day_range(const FTRec *rec, const std::string &, void *) {
    std::string day;
    // Formatted again without flags, because the field's value may carry an ordinal ending that
    // the range test can't use.
    if (ft_format_day(rec->inputString, 0, day) != kValid) return kFailure;
    const FTFormat &f = *rec->format;
    return ft_whole_range(day, f.rangeLowLong, f.rangeHighLong, f.rangeLowWidth, f.rangeHighWidth);
}

}  // namespace

// Strips the A.M. or P.M. letters from both ends, splits hours from minutes, converts to the
// 24-hour clock and writes the form the flags ask for. Text with neither hours nor minutes is
// valid and gives empty output. The midnight mark is set only for 12 with an A.M. mark, not for a
// typed 0.
int16_t ft_format_time(const std::string &text, uint32_t flags, std::string &out, int32_t *midnight) {
    if (midnight) *midnight = kInvalid;
    static const char kMeridiem[] = " \t\r\n\v\f.AMPamp";
    std::string t = text;
    bool afternoon = false, morning = false;
    auto mark = [&](char c) {
        if (c == 'P' || c == 'p') afternoon = true;
        if (c == 'A' || c == 'a') morning = true;
    };
    size_t lead = 0;
    while (lead < t.size() && t[lead] != '\0' && std::strchr(kMeridiem, t[lead])) mark(t[lead++]);
    t.erase(0, lead);
    size_t end = t.size();
    while (end > 1 && t[end - 1] != '\0' && std::strchr(kMeridiem, t[end - 1])) mark(t[--end]);
    t.resize(end);

    int64_t hours = 0, minutes = 0;
    bool separator = true, star = false;
    if (t == "*") {
        const int32_t now = ft_now_part(FT_TYPE_TIME);
        // The clock gives the time as one number, hours times 100 plus minutes: 1435 is 14 and 35.
        hours = now / 100;
        minutes = now % 100;
        star = true;
    } else {
        size_t cut = t.find(':');
        // A colon wins over a dot, so "1.30" is read as 1:30.
        if (cut == std::string::npos) cut = t.find('.');
        separator = cut != std::string::npos;
        const std::string h = t.substr(0, cut);
        const std::string m = separator ? t.substr(cut + 1) : "";
        if (h.empty() && m.empty()) {
            out.clear();
            return kValid;
        }
        // Hours and minutes are digits only: a byte from 0x80 up, which the numeric test
        // passes over, would be dropped and the number read around it (1:3 followed by an
        // accented letter would be 1:03).
        if (!ft_digits(h) || !ft_digits(m)) return kInvalid;
        // The first minute digit is the tens digit, so "1:6" can be refused before a second digit
        // is typed.
        if (!m.empty() && m[0] > '5') return kInvalid;
        // More than nine digits are replaced by 99, which the limits below refuse, so a long text
        // can't overflow the conversion.
        hours = h.size() > 9 ? 99 : ft_to_int64(h);
        minutes = m.size() > 9 ? 99 : ft_to_int64(m);
        if (m.size() == 1) minutes *= 10;  // one digit stands for tens: 1:3 is 1:30
        if (m.empty()) separator = false;
    }
    // 12 P.M. is already right and stays 12. If both an A and a P were seen, P decides, as the
    // midnight step requires that there be no P.
    if (afternoon && hours <= 11) hours += 12;
    if (hours == 12 && morning && !afternoon) {
        hours = 0;
        if (midnight) *midnight = kValid;
    }
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return kInvalid;
    char buffer[64];
    const int h = static_cast<int>(hours), m = static_cast<int>(minutes);
    if (flags & FT_FORMAT_SHORT) {
        std::snprintf(buffer, sizeof buffer, "%d:%.2d", h, m);
    } else if (flags & FT_FORMAT_NUMERIC) {
        // Hours and minutes with a dot between them, not a fraction of an hour: 13:05 gives
        // "13.05".
        std::snprintf(buffer, sizeof buffer, "%d.%.2d", h, !separator && !star ? 0 : m);
    } else {
        const char *meridiem = h >= 12 ? " P.M." : " A.M.";
        // The 12-hour clock shows 0 as 12 and 13 as 1. Without the meridiem, 1:05 and 13:05 come
        // out alike.
        const int shown = h > 12 ? h - 12 : h == 0 ? 12 : h;
        std::snprintf(buffer, sizeof buffer, "%d:%.2d%s", shown, m, flags & FT_FORMAT_STRIP_MERIDIEM ? "" : meridiem);
    }
    // A time has no case of its own: "upper_case" and "lower_case" leave " P.M." as it is.
    out = buffer;
    return kValid;
}

// The minutes become the two decimals, so 13:30 gives 13.30 and not 13.5. Such values compare in
// clock order, but their difference isn't a length of time.
int16_t ft_time_to_double(const std::string &text, double &value) {
    std::string out;
    if (ft_format_time(text, FT_FORMAT_NUMERIC, out, nullptr) != kValid) return kFailure;
    value = ft_to_double(out);
    return kValid;
}

// Bounds of days, years and times are converted by the manager's functions, so they are read by
// the same rules as typed text. Days and years share the whole-number bounds; times use the real
// ones.
int16_t ft_setup_calendar(FTRec *rec) {
    switch (rec->format->checkType) {
    case FT_TYPE_DAY_OF_MONTH:
        return ft_set_range(rec, 8, ft_manager_day, rec->format->rangeLowLong, rec->format->rangeHighLong);
    case FT_TYPE_YEAR:
        return ft_set_range(rec, 8, ft_manager_year, rec->format->rangeLowLong, rec->format->rangeHighLong);
    case FT_TYPE_TIME:
        return ft_set_range(rec, 14, ft_manager_time, rec->format->rangeLowReal, rec->format->rangeHighReal);
    case FT_TYPE_MONTH:
    case FT_TYPE_DAY_OF_WEEK:
        return setup_named(rec);
    default:
        return kFailure;
    }
}

// Needs ft_setup_calendar to have run for the record. Days, years and times go through the shared
// sequence with their own formatter, template and range steps. Months and weekdays skip it because
// their table already holds those answers; without a table, check_named would accept every month
// or weekday.
int16_t ft_check_calendar(FTRec *rec) {
    switch (rec->format->checkType) {
    case FT_TYPE_DAY_OF_MONTH:
        return ft_format_and_check(rec, format_day, {day_templates, day_range, nullptr, false});
    case FT_TYPE_YEAR:
        return ft_format_and_check(rec, format_year, {year_templates, year_range, nullptr, true});
    case FT_TYPE_TIME:
        return ft_format_and_check(rec, format_time_check, {time_templates, time_range, nullptr, false});
    case FT_TYPE_MONTH:
    case FT_TYPE_DAY_OF_WEEK:
        return check_named(rec);
    default:
        return kFailure;
    }
}
