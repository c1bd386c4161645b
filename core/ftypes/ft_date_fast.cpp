/*
 * ft_date_fast.cpp - the date check's shortcut for the shape most date fields
 * receive: month/day/year in digits ("1/13/1999", "01/13/1999") with a four-digit
 * year, on a record that asks for no format flags, no presentation and reads the
 * month first.  It gives the output the general reading gives ("13 Jan 1999") without
 * the general reading's trials, or says it cannot decide and leaves the text to the
 * general reading in ft_date.cpp, which stays the rule (debug builds compare the two
 * on every answer, and a test compares them over generated texts).
 */
#include "ftypes/ft_private.h"
#include "tu_calendar.h"

namespace {

// Reads one to `most` digits at *p; -1 when there are none.
int digits(const char *&p, int most) {
    int value = 0, n = 0;
    while (n < most && *p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0'), ++n;
    return n == 0 ? -1 : value;
}

}  // namespace

bool ft_date_fast(const FTRec *rec, std::string &out) {
    if (rec->format->presentation || rec->format->formatFlags != 0 ||
        (rec->userPrefs & (FT_ORDER_DMY | FT_ORDER_YMD)) || !rec->inputString)
        return false;
    const char *p = rec->inputString;
    const int month = digits(p, 2);
    if (month < 1 || month > 12 || *p++ != '/') return false;
    const int day = digits(p, 2);
    if (day < 1 || *p++ != '/') return false;
    // Exactly four digits, the first not 0: shorter years are widened by the general
    // reading's century rules.
    if (*p < '1' || *p > '9') return false;
    const char *yearText = p;
    const int year = digits(p, 4);
    if (p - yearText != 4 || *p != '\0') return false;
    if (day > TUDaysInMonth(year, month)) return false;
    // Built in place: the answer fits the string's own room, so the shortcut asks the
    // allocator for nothing ("13 Jan 1999" is at most 11 characters).
    char text[16];
    char *q = text;
    if (day >= 10) *q++ = static_cast<char>('0' + day / 10);
    *q++ = static_cast<char>('0' + day % 10);
    *q++ = ' ';
    const char *name = ft_short_month(month);
    for (int i = 0; i < 3; ++i) *q++ = name[i];
    *q++ = ' ';
    for (int i = 0; i < 4; ++i) *q++ = yearText[i];
    out.assign(text, static_cast<size_t>(q - text));
    return true;
}
