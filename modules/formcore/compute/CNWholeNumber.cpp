/*
 * CNWholeNumber.cpp - a float value handed to a field that keeps whole numbers
 * (integer, month, day of week, day of month, year), rounded to its nearest whole
 * number in its own decimal digits.  A double holds about sixteen digits, and a
 * number a user typed or a field copied is data: "9007199254740993" must reach an
 * integer field as itself, and a number of 400 digits too.  Ties go to the even
 * neighbour, as printing the double with no decimals does, so every number a double
 * holds exactly is rounded as before.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "formcore/compute/fl_compute.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Adds one to a run of decimal digits ("" counts as 0).
void add_one(std::string &digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

}  // namespace

std::string fl_whole_number_text(const char *text, double converted) {
    // The float conversion accepted text: its digits before the first point are the
    // whole part and those after it the fraction; the signs, currency mark, brackets,
    // separators and blanks around them carry no digit, and the conversion's sign is
    // the text's.
    std::string whole;
    const char *p = text;
    for (; *p && *p != '.'; ++p)
        if (is_digit(*p) && !(whole.empty() && *p == '0')) whole += *p;
    char first = '0';      // the first fraction digit
    bool beyond = false;   // a digit other than 0 after the first
    bool seenFirst = false;
    if (*p == '.') {
        for (++p; *p; ++p) {
            if (!is_digit(*p)) continue;
            if (!seenFirst) {
                first = *p;
                seenFirst = true;
            } else if (*p != '0') {
                beyond = true;
            }
        }
    }
    const bool odd = !whole.empty() && (whole.back() - '0') % 2 == 1;
    if (first > '5' || (first == '5' && (beyond || odd))) add_one(whole);
    if (whole.empty()) whole = "0";
    return std::signbit(converted) ? "-" + whole : whole;
}
