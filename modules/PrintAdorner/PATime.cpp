/*
 * PATime.cpp - the time and date texts of a print run, and where the run's local time
 * comes from (the clock, or a fixed time a test puts in its place).
 *
 * The texts keep the C locale's month names and day designators whatever the user's
 * locale, so a printed header reads the same everywhere.
 */
#include <cstdio>
#include <ctime>

#include "PrintAdorner/pa_private.h"

namespace printadorner {

namespace {

LocalTimeSource g_timeSource = nullptr;

const char *const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool clock_time(std::tm *out) {
    const time_t now = time(nullptr);
    return now != static_cast<time_t>(-1) && localtime_r(&now, out) != nullptr;
}

}  // namespace

void SetLocalTimeSource(LocalTimeSource source) { g_timeSource = source; }

bool ReadLocalTime(std::tm *out) { return g_timeSource ? g_timeSource(out) : clock_time(out); }

void FormatTimeText(const std::tm &time, char *out, size_t size) {
    // The hour without a leading zero, as "%#I" asks; the designator is the C locale's.
    const int hour = time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
    std::snprintf(out, size, "%d:%02d %s", hour, time.tm_min, time.tm_hour < 12 ? "AM" : "PM");
}

void FormatDateText(const std::tm &time, char *out, size_t size) {
    const int month = time.tm_mon >= 0 && time.tm_mon < 12 ? time.tm_mon : 0;
    std::snprintf(out, size, "%s %02d %04d", kMonths[month], time.tm_mday, time.tm_year + 1900);
}

}  // namespace printadorner
