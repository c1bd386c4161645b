/*
 * tu_calendar.h - the calendar rules every date of the system follows (compute
 * evaluation, the "system" package's date functions, the date field type): the
 * Gregorian leap years and month lengths, extended to every year.
 */
#ifndef TU_CALENDAR_H
#define TU_CALENDAR_H

#include <stdint.h>

/* Whether year (of any sign) is a leap year: every fourth, but not every hundredth
 * unless it is every four hundredth. */
static inline int TUIsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

/* The days of month (1 to 12) in year; 0 for any other month. */
static inline int32_t TUDaysInMonth(int64_t year, int32_t month) {
    static const int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kLengths[month - 1] + (month == 2 && TUIsLeapYear(year) ? 1 : 0);
}

#endif
