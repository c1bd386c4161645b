/*
 * ft_numeric.cpp - the value types that are not calendar types: void, integer,
 * string, dollar and float, with their formatters, their set-up when a record is
 * loaded, their parts of the check, and the conversions FTIntToLong and
 * FTFloatToDouble.
 *
 * Compute integers are signed 32-bit; floats are never rounded and money is cut
 * (not rounded) to two decimals.  The integer formatter also reads every whole
 * number inside the calendar types.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "ftypes/ft_private.h"

namespace {

bool high_byte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Skip the leading characters of set (and bytes from 0x80 up); each '-' or '(' among
// them toggles *negative.  Answers the index of the first character kept.
size_t skip_sign(std::string_view text, const char *set, bool *negative) {
    // Each sign character toggles rather than sets, so pairs cancel: "(5" and "-5" are negative,
    // while "--5" and "(-5" come out positive. If nothing is kept, the answer is text.size(),
    // which is still a valid start for substr.
    size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (high_byte(c) || ft_is_space(static_cast<unsigned char>(c))) continue;
        if (!std::strchr(set, c)) break;
        if (c == '-' || c == '(') *negative = !*negative;
    }
    return i;
}

#ifndef NDEBUG
// Whether value is, bit for bit, what the general conversion makes of text.
bool same_double(double value, std::string_view text) {
    // Comparing bytes instead of values tells -0.0 from 0.0, so an answer with the wrong zero sign
    // is caught.
    double general = 0.0;
    return ft_float_to_double_general(text, general) == kValid && std::memcmp(&general, &value, sizeof value) == 0;
}
#endif

}  // namespace

int16_t ft_format_integer(std::string_view text, uint32_t flags, std::string &out) {
    // Commas win when both delimiter flags are set.
    const char separator = flags & FT_FORMAT_COMMA_DELIMIT ? ',' : flags & FT_FORMAT_SPACE_DELIMIT ? ' ' : '\0';
    bool negative = false;
    const size_t start = skip_sign(text, "(+-", &negative);
    std::string digits;  // built from the right, reversed at the end
    int taken = 0;
    // Working from the right lets the separators fall by counting from the units: "1234567" builds
    // "765,432,1", which reverses to "1,234,567". Commas, blanks and ")" in the input are dropped
    // wherever they stand, so the grouping of the typed text has no effect.
    for (size_t i = text.size(); i-- > start;) {
        char c = text[i];
        if (high_byte(c)) return kInvalid;
        if (ft_is_digit(static_cast<unsigned char>(c))) {
            if (taken > 0 && taken % 3 == 0 && separator) digits += separator;
            digits += c;
            ++taken;
        } else if (c != ',' && c != ')' && !ft_is_space(static_cast<unsigned char>(c))) {
            // A sign or "(" after the first kept character ends here, so "5-" is invalid although
            // "5)" passes.
            return kInvalid;
        }
    }
    std::reverse(digits.begin(), digits.end());
    // Separators are stripped along with the zeros because they were already inserted: "0001234"
    // stands here as "0,001,234" and becomes "1,234". The zeros flag remembers that a 0 was typed,
    // which the emptied text can no longer show.
    size_t lead = 0;
    bool zeros = false;
    while (lead < digits.size() && (digits[lead] == '0' || digits[lead] == ' ' || digits[lead] == ',')) {
        zeros = zeros || digits[lead] == '0';
        ++lead;
    }
    digits.erase(0, lead);
    const bool brackets = (flags & FT_FORMAT_BRACKET_NEGATIVE) != 0;
    std::string result = digits;
    if (negative) result = brackets ? "(" + digits + ")" : "-" + digits;
    // Without digits left, "-0" gives "0", while "-" or a blank text gives an empty output. Both
    // are valid results, so callers must be ready for an empty text.
    if (result.empty() || result == "-" || result == "()") result = zeros ? "0" : "";
    out = result;
    return kValid;
}

int16_t ft_format_float(std::string_view text, uint32_t flags, std::string &out) {
    bool negative = false;
    const size_t start = skip_sign(text, "$(+-", &negative);
    const size_t point = text.find('.', start);
    std::string whole;
    const size_t wholeEnd = point == std::string_view::npos ? text.size() : point;
    // The whole part is passed on without its sign, so the integer formatter adds no minus or
    // bracket of its own. The sign has to wait until the fraction is known: "-0.5" keeps it,
    // "-0.0" does not.
    int16_t r = ft_format_integer(text.substr(start, wholeEnd - start), flags, whole);
    if (r != kValid) return r;
    std::string fraction;
    if (point != std::string_view::npos) {
        // Fraction digits are kept as typed, trailing zeros included, and get no separators. A
        // second point is invalid here.
        for (size_t i = point + 1; i < text.size(); ++i) {
            char c = text[i];
            if (ft_is_digit(static_cast<unsigned char>(c)))
                fraction += c;
            else if (high_byte(c) || (c != ',' && c != ')' && !ft_is_space(static_cast<unsigned char>(c))))
                return kInvalid;
        }
    }
    const bool brackets = (flags & FT_FORMAT_BRACKET_NEGATIVE) != 0;
    const bool wholeZero = whole.find_first_not_of("0, ") == std::string::npos;
    // A point with nothing after it disappears: "12." gives "12" and "." gives an empty text.
    if (fraction.empty()) {
        out = whole;
        if (negative && !wholeZero) out = brackets ? "(" + whole + ")" : "-" + whole;
        return kValid;
    }
    // A fraction without a whole part gets a zero in front: ".5" becomes "0.5".
    const std::string number = (whole.empty() ? std::string("0") : whole) + "." + fraction;
    const bool fractionZero = fraction.find_first_not_of('0') == std::string::npos;
    out = number;
    if (negative && !(wholeZero && fractionZero)) out = brackets ? "(" + number + ")" : "-" + number;
    return kValid;
}

int16_t ft_format_dollar(const std::string &text, uint32_t flags, std::string &out) {
    bool negative = false;
    const size_t start = skip_sign(text, "-($+", &negative);
    std::string number;
    // The signs found are reduced to at most one "-", and the float formatter then decides between
    // minus and brackets from the flags.
    int16_t r = ft_format_float((negative ? "-" : "") + text.substr(start), flags, number);
    if (r != kValid) return r;
    // An empty amount stays empty, with neither "$" nor ".00" added.
    if (number.empty()) {
        out.clear();
        return kValid;
    }
    // The closing bracket comes off so that the cents are the last characters while they are
    // counted and cut. It goes back on when out is put together.
    bool bracket = number.back() == ')';
    if (bracket) number.pop_back();
    // The float formatter leaves at least one digit after a point, so a distance of 2 from point
    // to end means exactly one: "12.5" becomes "12.50". Longer fractions are cut, "12.349" to
    // "12.34".
    const size_t point = number.find('.');
    if (point == std::string::npos)
        number += ".00";
    else if (number.size() - point == 2)
        number += "0";
    else
        number.resize(point + 3);
    // A negative amount cut to no cents is zero, written without a sign as a zero is
    // everywhere else: "-0.00" would read back as 0.00.
    if (number.find_first_of("123456789") == std::string::npos && (number[0] == '-' || number[0] == '(')) {
        number.erase(0, 1);
        bracket = false;
    }
    // The "$" goes before the sign or bracket, as in "$-5.00" or "$(5.00)".
    out = (flags & FT_FORMAT_ADD_DS ? "$" : "") + number + (bracket ? ")" : "");
    return kValid;
}

int16_t ft_int_to_long(std::string_view text, int32_t &value) {
    std::string f;
    if (ft_format_integer(text, 0, f) != kValid) return kFailure;
    const int64_t v = ft_to_int64(f);
    // "-2147483648", the longest 32-bit number, has 11 characters. Leading zeros are gone by now,
    // so they do not count against the limit. An empty text passes as 0, and value is left alone
    // on failure.
    if (f.size() > 11 || v < INT32_MIN || v > INT32_MAX) return kFailure;
    value = static_cast<int32_t>(v);
    return kValid;
}

int16_t ft_float_to_double_general(std::string_view text, double &value) {
    std::string f;
    if (ft_format_float(text, FT_FORMAT_NUMERIC, f) != kValid) return kFailure;
    value = ft_to_double(f);
    return kValid;
}

int16_t ft_float_to_double(std::string_view text, double &value) {
    // A compute asks for every value it reads, and nearly all are plain numbers: those
    // are read at once, without the formatted copy.
    if (ft_float_fast(text, value)) {
        assert(same_double(value, text));
        return kValid;
    }
    // A refusal by the shortcut does not mean the text is bad: "+5", "1,234" and "(5)" are read
    // here.
    return ft_float_to_double_general(text, value);
}

int16_t ft_money_to_double(const std::string &text, double &value) {
    std::string f;
    if (ft_format_dollar(text, FT_FORMAT_NUMERIC, f) != kValid) return kFailure;
    // The value read is the cut one: "12.349" gives 12.34.
    value = ft_to_double(f);
    return kValid;
}

namespace {

// Number types: the output without blanks, commas and a trailing ")", matched case-
// sensitively; "0" that matches nothing is incomplete.
int16_t number_templates(const FTRec *rec, const std::string &value, void *) {
    // Templates had the same characters removed at set-up by clean_number_templates, so both sides
    // compare in one form: "(1,234)" is matched as "(1234".
    std::string copy = value;
    ft_clean_all(copy, " ,");
    if (!copy.empty() && copy.back() == ')') copy.pop_back();
    int16_t r = ft_templates_check(rec, copy, false);
    return r == kInvalid && value == "0" ? kIncomplete : r;
}

int16_t money_templates(const FTRec *rec, const std::string &value, void *) {
    std::string copy = value;
    // Two passes protect the zeros before the point: "100.00" becomes "100." and then "100", where
    // one pass over all three characters would leave "1". A copy that only begins a template is
    // tried again with its cents, so "5.00" still matches "#.##".
    ft_clean_tail(copy, "0)");
    ft_clean_tail(copy, ".");
    ft_clean_all(copy, " ,");
    int16_t r = ft_templates_check_with_full(rec, copy, value, true);
    return r == kInvalid && value == "0.00" ? kIncomplete : r;
}

// The formatted value is ignored: ft_whole_range formats the input itself, without the record's
// display flags.
int16_t whole_range(const FTRec *rec, const std::string &, void *) {
    const FTFormat &f = *rec->format;
    return ft_whole_range(rec->inputString, f.rangeLowLong, f.rangeHighLong, f.rangeLowWidth, f.rangeHighWidth);
}

int16_t real_range(const FTRec *rec, const std::string &, void *) {
    const FTFormat &f = *rec->format;
    return ft_real_range(rec->inputString, f.rangeLowReal, f.rangeHighReal, f.rangeLowWidth, f.rangeHighWidth);
}

int compare_text(const FTRec *rec, const std::string &a, const std::string &b) {
    if (rec->format->checkFlags & FT_CHECK_CASE_INSENSITIVE) {
        std::string x = a, y = b;
        ft_lower(x);
        ft_lower(y);
        return x.compare(y);
    }
    return a.compare(b);
}

int16_t text_templates(const FTRec *rec, const std::string &value, void *) {
    return ft_templates_check(rec, value, (rec->format->checkFlags & FT_CHECK_CASE_INSENSITIVE) != 0);
}

int16_t text_range(const FTRec *rec, const std::string &value, void *) {
    const std::string low = rec->format->rangeLowText ? rec->format->rangeLowText : "";
    const std::string high = rec->format->rangeHighText ? rec->format->rangeHighText : "";
    if (compare_text(rec, value, high) > 0) return kInvalid;
    if (compare_text(rec, value, low) >= 0) return kValid;
    // A value below the low bound may still grow while it has fewer characters: with low "cat",
    // "ca" is incomplete and "bat" is invalid.
    return ft_char_count(value) < ft_char_count(low) ? kIncomplete : kInvalid;
}

int16_t format_integer(FTRec *rec, std::string &out) {
    return ft_format_integer(rec->inputString, rec->format->formatFlags, out);
}
int16_t format_float(FTRec *rec, std::string &out) {
    return ft_format_float(rec->inputString, rec->format->formatFlags, out);
}
int16_t format_dollar(FTRec *rec, std::string &out) {
    return ft_format_dollar(rec->inputString, rec->format->formatFlags, out);
}
int16_t format_string(FTRec *rec, std::string &out) {
    out = rec->inputString;
    // When several case flags are set, upper goes before lower, and lower before title.
    if (rec->format->formatFlags & FT_FORMAT_UPPER_CASE)
        ft_upper(out);
    else if (rec->format->formatFlags & FT_FORMAT_LOWER_CASE)
        ft_lower(out);
    else if (rec->format->formatFlags & FT_FORMAT_TITLE_CASE)
        ft_title(out);
    return kValid;
}

// Number templates lose every blank and comma and a trailing ")".
int16_t clean_number_templates(FTRec *rec) {
    if (!(rec->format->checkFlags & FT_CHECK_TEMPLATE)) return kValid;
    // A template check without templates makes the set-up fail.
    if (!rec->format->templates || !rec->format->templates[0]) return kFailure;
    for (char **t = rec->format->templates; *t; ++t) {
        std::string clean = *t;
        ft_clean_all(clean, " ,");
        if (!clean.empty() && clean.back() == ')') clean.pop_back();
        // This writes into the format itself, so set-up must run before ft_share_format: the
        // shared table finds a format by a hash of its texts, and other records may use it from
        // then on.
        std::memcpy(*t, clean.c_str(), clean.size() + 1);  // cleaning only removes characters
    }
    return kValid;
}

}  // namespace

int16_t ft_setup_numeric(FTRec *rec) {
    FTFormat *f = rec->format;
    switch (f->checkType) {
    case FT_TYPE_INTEGER:
        // The cap of 8 limits the widths that ft_whole_range grows a typed number to: a bound "10"
        // gives 2 + 5 = 7, and "1000" gives 9, held to 8.
        if (ft_set_range(rec, 8, ft_manager_int, f->rangeLowLong, f->rangeHighLong) != kValid) return kFailure;
        return clean_number_templates(rec);
    case FT_TYPE_FLOAT:
        if (ft_set_range(rec, 14, ft_manager_float, f->rangeLowReal, f->rangeHighReal) != kValid) return kFailure;
        return clean_number_templates(rec);
    case FT_TYPE_DOLLAR:
        // Dollar bounds are converted directly, not through the manager as integer and float
        // bounds are, and are cut to cents.
        if (ft_set_range(rec, 14, ft_money_to_double, f->rangeLowReal, f->rangeHighReal) != kValid) return kFailure;
        return clean_number_templates(rec);
    case FT_TYPE_STRING: {
        const std::string low = rec->format->rangeLowText ? rec->format->rangeLowText : "";
        const std::string high = rec->format->rangeHighText ? rec->format->rangeHighText : "";
        // Two missing texts compare equal and pass; a low text without a high one fails. The case
        // flag must already be set, since it decides the order.
        return compare_text(rec, low, high) > 0 ? kFailure : kValid;
    }
    default:
        return kValid;
    }
}

// The input must not be NULL, because strings and views are built straight from it.
int16_t ft_check_numeric(FTRec *rec) {
    switch (rec->format->checkType) {
    case FT_TYPE_VOID:
        // A void value is copied unchecked, so it fails only when the copy cannot be made.
        return ft_set_text(&rec->outputString, rec->inputString, PWS_FN_FTCheckValue) ? kValid : kFailure;
    case FT_TYPE_INTEGER:
        return ft_format_and_check(rec, format_integer, {number_templates, whole_range, nullptr, false});
    case FT_TYPE_FLOAT:
        return ft_format_and_check(rec, format_float, {number_templates, real_range, nullptr, false});
    case FT_TYPE_DOLLAR:
        return ft_format_and_check(rec, format_dollar, {money_templates, real_range, nullptr, false});
    case FT_TYPE_STRING:
        return ft_format_and_check(rec, format_string, {text_templates, text_range, nullptr, false});
    default:
        return kFailure;
    }
}
