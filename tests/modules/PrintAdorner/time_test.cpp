// The time and date texts of a print run: the hour without a leading zero and the C
// locale's designators and month names, from whatever time the run's clock gives.
#include <clocale>

#include <gtest/gtest.h>

#include "PrintAdorner/pa_private.h"

namespace patest {
namespace {

std::tm at(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
}

bool quarter_past_three(std::tm *out) {
    *out = at(2026, 12, 5, 15, 5);
    return true;
}

TEST(PrintAdornerTime, TextsOfAFixedClock) {
    printadorner::SetLocalTimeSource(&quarter_past_three);
    std::tm now{};
    ASSERT_TRUE(printadorner::ReadLocalTime(&now));
    printadorner::SetLocalTimeSource(nullptr);
    char time[printadorner::kStampSize], date[printadorner::kStampSize];
    printadorner::FormatTimeText(now, time, sizeof time);
    printadorner::FormatDateText(now, date, sizeof date);
    EXPECT_STREQ(time, "3:05 PM");
    EXPECT_STREQ(date, "Dec 05 2026");

    struct Case {
        int hour, minute;
        const char *text;
    };
    for (const Case &c : {Case{0, 7, "12:07 AM"}, Case{12, 0, "12:00 PM"}, Case{9, 59, "9:59 AM"},
                          Case{23, 30, "11:30 PM"}}) {
        printadorner::FormatTimeText(at(2027, 1, 31, c.hour, c.minute), time, sizeof time);
        EXPECT_STREQ(time, c.text);
    }
    printadorner::FormatDateText(at(2027, 1, 31, 0, 0), date, sizeof date);
    EXPECT_STREQ(date, "Jan 31 2027");
}

}  // namespace
}  // namespace patest
