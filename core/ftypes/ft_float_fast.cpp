/*
 * ft_float_fast.cpp - the float conversion's shortcut for the shape nearly every number
 * a compute reads has: an optional minus, digits, and optionally a point with digits
 * after it ("12", "-3.50", "0012.5").  It gives the double the general conversion gives
 * (ft_numeric.cpp: the text formatted as a plain number, that number read) without
 * building the formatted text, or says it cannot decide and leaves the text to the
 * general conversion, which stays the rule (debug builds compare the two on every
 * answer, and a test compares them over generated texts).
 */
#include <charconv>

#include "ftypes/ft_private.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ft_float_fast(std::string_view text, double &value) {
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = p != end && *p == '-';
    const char *const number = p + (negative ? 1 : 0);
    bool zero = true;  // every digit a 0: the general conversion drops the minus of a zero
    for (p = number; p != end && is_digit(*p); ++p) zero = zero && *p == '0';
    if (p == number) return false;
    if (p != end && *p == '.') {
        const char *const fraction = ++p;
        for (; p != end && is_digit(*p); ++p) zero = zero && *p == '0';
        if (p == fraction) return false;
    }
    if (p != end) return false;
    // Leading zeros, which the general conversion drops first, change no digit's weight.
    double magnitude = 0.0;
    const std::from_chars_result r = std::from_chars(number, end, magnitude);
    if (r.ec == std::errc::result_out_of_range)
        magnitude = ft_beyond_double(number, end);  // too large, or too small: a zero
    else if (r.ec != std::errc() || r.ptr != end)
        return false;
    value = negative && !zero ? -magnitude : magnitude;
    return true;
}
