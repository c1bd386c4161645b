/*
 * ft_date.cpp - the date value type: a typed date read in several orders and
 * layouts, checked part by part with the calendar formatters, joined into the
 * output form the format flags or a presentation template ask for, and turned
 * into its compact number (yyyymmdd, "-" before Christ) or another layout.
 *
 * A date is never complete while it is being typed; the final check tries the
 * readings in a fixed order and keeps the first that passes every check.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "ftypes/ft_private.h"
#include "tu_calendar.h"

namespace {

enum Reading { kEnglish = 1, kCompact = 2, kPresentation = 3 };

struct Parts {
    std::string month, day, year;
};

// Asked of every character of a long text, so a switch rather than a search of the set.
bool is_separator(char c) {
    switch (c) {
    case '\t':
    case ',':
    case ' ':
    case '/':
    case '\\':
    case '\'':
    case '`':
    case '-':
        return true;
    default:
        return false;
    }
}

void read_english(const std::string &t, int32_t order, Parts &p) {
    if (t == "*") {
        p = {"*", "*", "*"};
        return;
    }
    size_t i = 0;
    bool bc = false;
    while (i < t.size() && (is_separator(t[i]) || t[i] == '(' || t[i] == '+' ||
                            ft_is_space(static_cast<unsigned char>(t[i])))) {
        if (t[i] == '-' || t[i] == '(') bc = !bc;
        ++i;
    }
    auto part = [&]() {
        size_t j = i;
        while (j < t.size() && !is_separator(t[j])) ++j;
        std::string s = t.substr(i, j - i);
        i = j;
        while (i < t.size() && is_separator(t[i])) ++i;
        return s;
    };
    std::string first = part();
    std::string second = part();
    std::string third = t.substr(i);
    ft_clean_tail(third, ") \t\r\n");
    if (third.size() == 1 && std::strchr(") \t\r\n", third[0])) third.clear();
    if (order & FT_ORDER_DMY)
        p = {second, first, third};
    else if (order & FT_ORDER_YMD)
        p = {second, third, first};
    else
        p = {first, second, third};
    if (bc) p.year = "-" + p.year;
}

void read_compact(const std::string &t, Parts &p) {
    if (t == "*") {
        p = {"*", "*", "*"};
        return;
    }
    size_t i = 0;
    bool bc = false;
    while (i < t.size() && (std::strchr("$(+-", t[i]) || ft_is_space(static_cast<unsigned char>(t[i]))) &&
           t[i] != '\0') {
        if (t[i] == '-' || t[i] == '(') bc = !bc;
        ++i;
    }
    auto digits = [&](size_t most) {
        size_t j = i;
        while (j < t.size() && j - i < most && ft_is_digit(static_cast<unsigned char>(t[j]))) ++j;
        std::string s = t.substr(i, j - i);
        i = j;
        return s;
    };
    p.year = (bc ? "-" : "") + digits(4);
    p.month = digits(2);
    p.day = digits(2);
}

// What a typed date's reading passes over before its first character.
constexpr const char *kLeadingBlanks = " \t\r\n\v\f";

// The presentation as letters and literals: D, M, Y or 0 for a literal character.
struct Token {
    char part;
    char literal;
};

std::vector<Token> tokens(const std::string &presentation) {
    std::vector<Token> out;
    for (size_t i = 0; i < presentation.size(); ++i) {
        char c = presentation[i];
        if (c == '\\' && i + 1 < presentation.size()) {
            out.push_back({0, presentation[++i]});
        } else if (c == 'D' || c == 'M' || c == 'Y') {
            out.push_back({c, c});
        } else {
            out.push_back({0, c});
        }
    }
    return out;
}

// A text written in the presentation back into a compact date.
int16_t revert(const std::string &text, const std::string &presentation, std::string &compact) {
    const std::vector<Token> toks = tokens(presentation);
    std::string day = "00", month = "00", year = "0000";
    size_t dayPlaces = 0, monthPlaces = 0, yearPlaces = 0;
    size_t t = text.size(), k = toks.size();
    while (t > 0 && k > 0) {
        const Token tok = toks[--k];
        const char c = text[--t];
        if (!tok.part) continue;  // a literal of the presentation takes the character as it is
        if (!ft_is_digit(static_cast<unsigned char>(c))) return kInvalid;
        std::string &part = tok.part == 'D' ? day : tok.part == 'M' ? month : year;
        size_t &placed = tok.part == 'D' ? dayPlaces : tok.part == 'M' ? monthPlaces : yearPlaces;
        if (placed >= part.size()) return kInvalid;
        part[part.size() - 1 - placed++] = c;
    }
    // The text's leading blanks were passed over before the reading, so blanks the
    // presentation begins with (and a date laid out in it begins with) take nothing.
    while (t == 0 && k > 0 && !toks[k - 1].part && toks[k - 1].literal &&
           std::strchr(kLeadingBlanks, toks[k - 1].literal))
        --k;
    if (t != 0 || k != 0) return kInvalid;
    if (yearPlaces < 4) {
        // Places not written take the century that the last two year digits select.
        std::string century;
        const size_t known = std::min<size_t>(yearPlaces, 2);
        if (ft_century(year.substr(4 - known), century, nullptr) != kValid) return kFailure;
        const std::string filled = century + (yearPlaces >= 2 ? "" : "0");
        for (size_t i = 0; i < 4 - yearPlaces; ++i) year[i] = filled[i];
    }
    compact = year + month + day;
    return kValid;
}

std::string pad(const std::string &s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), '0') + s;
}

int16_t format_date(const std::string &text, uint32_t flags, int32_t order, Reading kind, const char *presentation,
                    bool noPresentation, std::string &out);

// Whether a reading without a presentation could take the text as a date.  Every such
// reading needs a day part with a digit in it (or "*", now); the English reading also
// needs a separator after its first part, else its other two parts are empty, and the
// compact reading a digit where its year begins.  A text that offers neither is no
// date, and saying so in one pass spares the four readings, each of which copies and
// splits the text (which may be long: every value a compute types is asked).  A blank
// or empty text is left to the readings themselves.  The text's data must end with a
// NUL (a std::string's or a C string's).
bool may_be_date(std::string_view text) {
    const char *c = text.data(), *end = c + text.size();
    while (c < end && ft_is_space(static_cast<unsigned char>(*c))) ++c;
    if (c == end) return true;
    if (end - c == 1 && *c == '*') return true;
    // The compact reading: past "$", "(", "+", "-" and white space the year's digits.
    const char *year = c;
    while (year < end && *year != '\0' &&
           (std::strchr("$(+-", *year) || ft_is_space(static_cast<unsigned char>(*year))))
        ++year;
    if (year < end && ft_is_digit(static_cast<unsigned char>(*year))) return true;
    // The English reading: past its leading characters, a separator and a digit or "*"
    // (the leading characters hold neither a digit nor "*").
    while (c < end && (is_separator(*c) || *c == '(' || *c == '+' || ft_is_space(static_cast<unsigned char>(*c))))
        ++c;
    // The library's set searches are quick on long texts; they stop at a NUL byte, which
    // leaves the question to the readings.  (The text's data ends with a NUL.)
    const size_t rest = static_cast<size_t>(end - c);
    const size_t separator = std::strcspn(c, "\t, /\\'`-");
    if (separator < rest && c[separator] == '\0') return true;
    if (separator >= rest) return false;
    const size_t digit = std::strcspn(c, "0123456789*");
    return digit < rest;
}

// The compact date of a date text read with "numeric" in every order.
int16_t compact_of(const std::string &text, std::string &compact) {
    if (!may_be_date(text)) {
        compact.clear();
        return kInvalid;
    }
    for (int32_t order : {FT_ORDER_MDY, FT_ORDER_YMD, FT_ORDER_DMY}) {
        int16_t r = format_date(text, FT_FORMAT_NUMERIC, order, kEnglish, nullptr, true, compact);
        if (r == kValid) return r;
    }
    return format_date(text, FT_FORMAT_NUMERIC, 0, kCompact, nullptr, true, compact) == kValid ? kValid : kInvalid;
}

int16_t format_date(const std::string &text, uint32_t flags, int32_t order, Reading kind, const char *presentation,
                    bool noPresentation, std::string &out) {
    out.clear();
    if (text.empty()) return kValid;
    std::string t = text;
    ft_clean_head(t, kLeadingBlanks);
    Parts p;
    if (kind == kEnglish) {
        read_english(t, order, p);
    } else if (kind == kCompact) {
        read_compact(t, p);
    } else {
        if (!presentation) return kFailure;
        std::string compact;
        int16_t r = revert(t, presentation, compact);
        if (r != kValid) return r;
        read_compact(compact, p);
    }
    const uint32_t yearFlags = flags & ~FT_FORMAT_SHORT;
    std::string year;
    int32_t centuryAdded = kInvalid;
    int16_t r = ft_format_year(p.year, yearFlags, year, &centuryAdded, nullptr);
    if (r == kFailure || r == kInvalid) return r;
    if (r != kValid) return kInvalid;
    if (ft_year_complete(year, yearFlags) != kValid || year == "0") return kIncomplete;
    ft_clean_head(year, "'/");
    int32_t yearNumber = 0;
    if (ft_year_to_long(p.year, yearNumber) != kValid) return kFailure;
    // A month or day part of four digits or more is the year when the year part could be
    // a month or a day, or was written with one or two digits: the parts were taken in
    // the wrong order.  ("0005-02-26" read month first would be 2 May 2026, "26 Feb 0026"
    // read year first 26 February 2026.)
    const bool fewYearDigits = centuryAdded == kValid;

    if (p.month.size() >= 4 && ft_numeric(p.month) && (yearNumber <= 12 || fewYearDigits)) return kInvalid;
    int32_t monthNumber = 0;
    r = ft_name_number(FT_TYPE_MONTH, p.month, nullptr, monthNumber);
    if (r == kFailure || r == kInvalid) return r;
    if (r != kValid) return kInvalid;
    const std::string month = ft_name_of(FT_TYPE_MONTH, monthNumber, flags);

    if (p.day.size() >= 4 && ft_numeric(p.day) && (yearNumber <= 31 || fewYearDigits)) return kInvalid;
    std::string day;
    r = ft_format_day(p.day, flags, day);
    if (r == kFailure || r == kInvalid) return r;
    if (r != kValid || day.empty()) return kInvalid;

    int32_t dayNumber = 0;
    if (ft_day_to_long(day, dayNumber) != kValid) return kInvalid;
    if (monthNumber < 1 || monthNumber > 12 || year.empty() || month.empty()) return kInvalid;
    const int last = TUDaysInMonth(yearNumber, monthNumber);
    if (dayNumber < 1 || dayNumber > last) return kInvalid;

    auto two = [](const std::string &s) { return s.size() == 1 ? "0" + s : s; };
    if (flags & FT_FORMAT_SHORT) {
        // A year before Christ leads with "-", as in the numeric form: its " B.C." inside
        // the date would make a text that no reading takes back.
        std::string written;
        if (ft_format_year(p.year, FT_FORMAT_NUMERIC, written, nullptr, nullptr) != kValid) return kFailure;
        written = written[0] == '-' ? "-" + pad(written.substr(1), 4) : pad(year, 4);
        out = written + "-" + two(month) + "-" + two(day);
    } else if (flags & FT_FORMAT_NUMERIC) {
        const bool bc = year[0] == '-';
        out = (bc ? "-" : "") + pad(bc ? year.substr(1) : year, 4) + (month.empty() ? "00" : two(month)) + two(day);
    } else if (flags & FT_FORMAT_LONG) {
        out = month + " " + day + ", " + year;
    } else {
        out = day + " " + month + " " + year;
    }
    if (presentation && !noPresentation) {
        std::string compact, laid;
        if (compact_of(out, compact) == kValid) {
            if (compact.size() != 8 || !ft_numeric(compact)) return PWS_PASSED_UP(PWS_FN_FTCheckValue, 0), kFailure;
            if (ft_lay_out_date(compact, presentation, true, PWS_FN_FTCheckValue, laid) != kValid) return kFailure;
            out = laid;
        }
    }
    ft_apply_case(out, flags);
    return kValid;
}

int16_t date_templates(const FTRec *rec, const std::string &value, void *) {
    return ft_templates_check(rec, value, (rec->format->checkFlags & FT_CHECK_CASE_INSENSITIVE) != 0);
}

int16_t date_range(const FTRec *rec, const std::string &value, void *) {
    int32_t v = 0;
    if (ft_date_to_long(value, rec, v) != kValid) return kFailure;
    return v < rec->format->rangeLowLong || v > rec->format->rangeHighLong ? kInvalid : kValid;
}

// Exactly two day letters, exactly two month letters and at least two year letters.
bool presentation_fits(const std::string &presentation) {
    int d = 0, m = 0, y = 0;
    for (const Token &t : tokens(presentation)) {
        d += t.part == 'D';
        m += t.part == 'M';
        y += t.part == 'Y';
    }
    return d == 2 && m == 2 && y >= 2;
}

}  // namespace

std::string ft_date_first_reading(const FTRec *rec) {
    std::string out;
    const Reading kind = rec->format->presentation ? kPresentation : kEnglish;
    if (format_date(rec->inputString ? rec->inputString : "", rec->format->formatFlags, rec->userPrefs, kind,
                    rec->format->presentation, false, out) != kValid)
        out = "<not valid>";
    return out;
}

int16_t ft_lay_out_date(const std::string &compact, const std::string &format, bool escapes, uint32_t id,
                        std::string &out) {
    const std::string part[3] = {compact.substr(0, 4), compact.substr(4, 2), compact.substr(6, 2)};
    const char letters[3] = {'Y', 'M', 'D'};
    size_t next[3];
    for (int k = 0; k < 3; ++k) {
        size_t count = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            if (escapes && format[i] == '\\') {
                ++i;
            } else if (format[i] == letters[k]) {
                ++count;
            }
        }
        next[k] = count >= part[k].size() ? 0 : part[k].size() - count;
    }
    out.clear();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A backslash at the very end escapes nothing and is copied, as the reading back
        // with the presentation takes it: the text written must hold it.
        if (escapes && c == '\\' && i + 1 < format.size()) {
            out += format[++i];
            continue;
        }
        const char *letter = std::strchr("YMD", c);
        if (!letter || c == '\0') {
            out += c;
            continue;
        }
        const int k = static_cast<int>(letter - "YMD");
        if (next[k] >= part[k].size()) {
            out.clear();
            TE_REPORT(TE_ERROR, 0, id, PWS_MSG_INVALID_FORMAT_STRING);
            return kFailure;
        }
        out += part[k][next[k]++];
    }
    return kValid;
}

bool ft_may_be_date(const char *text, const FTRec *rec) {
    return (rec && rec->format->presentation) || may_be_date(text);
}

int16_t ft_date_to_long(const std::string &text, const FTRec *rec, int32_t &value) {
    std::string compact;
    int16_t r = kInvalid;
    if (rec && rec->format->presentation)
        r = format_date(text, FT_FORMAT_NUMERIC, 0, kPresentation, rec->format->presentation, true, compact);
    if (r != kValid) r = compact_of(text, compact);
    if (r != kValid) return kFailure;
    const int64_t v = ft_to_int64(compact);
    if (v < INT32_MIN || v > INT32_MAX) return kFailure;
    value = static_cast<int32_t>(v);
    return kValid;
}

int16_t ft_setup_date(FTRec *rec, PWSObject *record) {
    if (rec->format->presentation && !presentation_fits(rec->format->presentation)) return kFailure;
    if (!(rec->format->checkFlags & FT_CHECK_RANGE)) return kValid;
    const char *low = rec->format->rangeLowText, *high = rec->format->rangeHighText;
    if (!low || !*low || !high || !*high) return kFailure;
    if (ft_manager_date(low, record, rec->format->rangeLowLong) != kValid ||
        ft_manager_date(high, record, rec->format->rangeHighLong) != kValid)
        return kFailure;
    return rec->format->rangeLowLong > rec->format->rangeHighLong ? kFailure : kValid;
}

int16_t ft_check_date(FTRec *rec) {
    ft_release_text(rec, &rec->outputString);
    if (rec->running) return kIncomplete;
    const FTTypeChecks checks{date_templates, date_range, nullptr, false};
    // Most dates arrive as month/day/year in digits: the shortcut answers the first
    // reading at once, and only a value the shared checks refuse goes on to the others.
    std::string quick;
    if (ft_date_fast(rec, quick)) {
        assert(quick == ft_date_first_reading(rec));
        int16_t r = ft_shared_checks(rec, quick.c_str(), checks);
        if (r == kFailure) return kFailure;
        if (r == kValid) return ft_set_text(&rec->outputString, quick, PWS_FN_FTCheckValue) ? kValid : kFailure;
    }
    struct Attempt {
        Reading kind;
        int32_t order;
    };
    const Attempt all[] = {{kPresentation, rec->userPrefs}, {kEnglish, rec->userPrefs}, {kEnglish, FT_ORDER_MDY},
                           {kEnglish, FT_ORDER_YMD},        {kEnglish, FT_ORDER_DMY},   {kCompact, 0}};
    // The presentation's reading comes first, and only where there is a presentation.
    for (const Attempt *a = all + (rec->format->presentation ? 0 : 1); a != std::end(all); ++a) {
        std::string out;
        const FTFormat &f = *rec->format;
        int16_t r = format_date(rec->inputString, f.formatFlags, a->order, a->kind, f.presentation, false, out);
        if (r == kFailure) return kFailure;
        if (r != kValid) continue;
        r = ft_shared_checks(rec, out.c_str(), checks);
        if (r == kFailure) return kFailure;
        if (r == kValid) return ft_set_text(&rec->outputString, out, PWS_FN_FTCheckValue) ? kValid : kFailure;
    }
    return kIncomplete;
}
