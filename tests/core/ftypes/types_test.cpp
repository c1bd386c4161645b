// The value types under a fixed clock (Wednesday 14 January 2026, UTC): numbers,
// money and text; day of month, month, day of week, year and time; and dates in
// their readings, output forms and presentations.
#include <cmath>

#include "ft_fixture.h"

using namespace fttest;

namespace {


class TypesTest : public FieldTest {
protected:
    void expect(const std::vector<CheckCase> &cases) {
        for (const CheckCase &c : cases) {
            Outcome o = check(c.format, c.input, c.mode);
            EXPECT_EQ(o.result, c.result) << c;
            EXPECT_EQ(o.output, c.output) << c;
        }
    }
};

TEST_F(TypesTest, Integers) {
    expect({
        {"integer\tcomma_delimit", "1234567", 0, "1,234,567"},
        {"integer\tcomma_delimit", "1,2,3,4", 0, "1,234"},
        {"integer\tspace_delimit", "1234", 0, "1 234"},
        {"integer", "1,234", 0, "1234"},
        {"integer", "-1234", 0, "-1234"},
        {"integer\tbracket_negative\tcomma_delimit", "-1234", 0, "(1,234)"},
        {"integer", "(5)", 0, "-5"},
        {"integer", "+5", 0, "5"},
        {"integer", "0007", 0, "7"},
        {"integer", "000", 0, "0"},
        {"integer", "-0", 0, "0"},
        {"integer", "", 0, ""},
        {"integer", "$5", -100, "<none>"},
        {"integer", "1.5", -100, "<none>"},
        {"integer", "12a", -100, "<none>"},
        {"integer", "1é", -100, "<none>"},
        {"integer\trange=10,99", "1", -10, "<none>", FT_MODE_RUNNING},
        {"integer\trange=10,99", "100", -100, "<none>"},
        {"integer\ttemplate=#\\,###", "1234", 0, "1234"},  // template blanks and commas go at load
        {"integer\ttemplate=###", "0", -10, "<none>", FT_MODE_RUNNING},
    });
}

TEST_F(TypesTest, FloatsMoneyAndText) {
    expect({
        {"float\tcomma_delimit", "1234.5", 0, "1,234.5"},
        {"float", ".5", 0, "0.5"},
        {"float", "5.", 0, "5"},
        {"float", "-0", 0, "0"},
        {"float", "-0.5", 0, "-0.5"},
        {"float\tbracket_negative", "-2.25", 0, "(2.25)"},
        {"float", "1.2.3", -100, "<none>"},
        {"float", "$3.10", 0, "3.10"},
        {"float", "0.333333333333333333333", 0, "0.333333333333333333333"},  // never rounded
        {"float\trange=1.5,1.9", "1", -10, "<none>", FT_MODE_RUNNING},
        {"float\trange=1.5,1.9", "2", -100, "<none>"},
        {"dollar", "5", 0, "5.00"},
        {"dollar", "5.5", 0, "5.50"},
        {"dollar", "5.555", 0, "5.55"},
        {"dollar", "5.559", 0, "5.55"},  // cut, not rounded
        {"dollar\tadd_ds\tcomma_delimit", "1234", 0, "$1,234.00"},
        {"dollar\tbracket_negative\tadd_ds", "-5", 0, "$(5.00)"},
        // A negative amount cut to no cents is a zero, kept without a sign.
        {"dollar", "-0.001", 0, "0.00"},
        {"dollar\tbracket_negative\tadd_ds", "(0.009)", 0, "$0.00"},
        {"dollar", "-0.01", 0, "-0.01"},
        {"dollar", "", 0, ""},
        {"dollar\ttemplate=#.##", "5.5", 0, "5.50"},
        {"dollar\ttemplate=#.##", "12", -100, "<none>"},
        {"dollar\trange=1,10", "20", -100, "<none>"},
        {"string\ttitle_case", "hello wORLD", 0, "Hello World"},
        {"string\ttitle_case", "o'neil", 0, "O'neil"},
        {"string\tupper_case", "straße", 0, "STRAßE"},  // ASCII letters only
        {"string\trange=bb,dd", "c", 0, "c"},
        {"string\trange=bb,dd", "a", -10, "<none>", FT_MODE_RUNNING},
        {"string\trange=bb,dd", "aa", -100, "<none>"},
        {"string\trange=bb,dd", "e", -100, "<none>"},
        {"string\trange=bb,dd\tcase_insensitive", "C", 0, "C"},
    });
    int16_t r = 0;
    load("string\trange=dd,bb", &r);
    EXPECT_EQ(r, -1000);
    load("integer\trange=x,5", &r);
    EXPECT_EQ(r, -1000);
}

// Numbers past a double's reach: one too small for a double is a zero of its sign to
// the conversions, yet lies on its own side of a bound of 0 in the range test; one too
// large stays beyond every bound.
TEST_F(TypesTest, NumbersPastADoublesReach) {
    const std::string zeros(400, '0');
    const std::string tiny = "0." + zeros + "1", negativeTiny = "-" + tiny, bracketed = "(" + tiny + ")";
    const std::string huge = "1" + zeros, negativeHuge = "-" + huge;
    const char *t = tiny.c_str(), *nt = negativeTiny.c_str(), *h = huge.c_str(), *nh = negativeHuge.c_str();
    expect({
        {"float\trange=0,1", t, 0, t},
        {"float\trange=0,1", t, 0, t, FT_MODE_RUNNING},
        {"float\trange=0,1", nt, -100, "<none>"},
        {"float\trange=-1,0", nt, 0, nt},
        {"float\trange=-1,0", t, -100, "<none>"},
        {"float\trange=0.5,1", t, -100, "<none>"},
        {"float\trange=-1,1\tcomma_delimit", t, 0, t},
        {"float\trange=-1,0\tbracket_negative", nt, 0, bracketed.c_str()},
        {"float\trange=0,1", h, -100, "<none>"},
        {"float\trange=-1,0", nh, -100, "<none>"},
        {"float\trange=0,1", "0.5", 0, "0.5"},
        {"float\trange=-1,0", "-0.5", 0, "-0.5"},
        {"float\trange=0,1", "1.5", -100, "<none>"},
        {"dollar\trange=0,1", t, 0, "0.00"},
        {"dollar\trange=-1,0\tadd_ds", nt, 0, "$0.00"},
        {"dollar\trange=0,1", nt, -100, "<none>"},
        {"dollar\trange=0,1", h, -100, "<none>"},
        {"dollar\trange=0,1", "0.75", 0, "0.75"},
    });
    // A bound too small for a double loads as a zero.
    const std::string tinyLow = "float\trange=" + tiny + ",1";
    EXPECT_EQ(check(tinyLow, t).result, 0);
    EXPECT_EQ(check(tinyLow, "2").result, -100);
    const std::string tinyHigh = "float\trange=-1," + negativeTiny;
    EXPECT_EQ(check(tinyHigh, "-0.5").result, 0);
    EXPECT_EQ(check(tinyHigh, "0.5").result, -100);

    // The conversion a compute reads numbers through: the nearest double, its sign kept;
    // past the largest, a stand-in of its sign that every bound lies within.
    struct Conversion {
        std::string text;
        double value;
    };
    const std::string denormal = "0." + std::string(309, '0') + "1";  // 1e-310: held, if coarsely
    for (const Conversion &c : std::vector<Conversion>{{tiny, 0.0},
                                                       {negativeTiny, -0.0},
                                                       {"+" + tiny, 0.0},
                                                       {"$" + tiny, 0.0},
                                                       {"(" + tiny + ")", -0.0},
                                                       {denormal, 1e-310},
                                                       {"-" + denormal, -1e-310},
                                                       {huge, 1e300},
                                                       {negativeHuge, -1e300},
                                                       {"0.25", 0.25},
                                                       {"-12.5", -12.5}}) {
        double d = 77.0;
        ASSERT_EQ(FTFloatToDouble(c.text.c_str(), &d), 0) << c.text.substr(0, 20);
        EXPECT_EQ(d, c.value) << c.text.substr(0, 20);
        EXPECT_EQ(std::signbit(d), std::signbit(c.value)) << c.text.substr(0, 20);
    }
}

// The reader under every conversion tells a number too small for a double from one too
// large by where its first digit stands, an exponent included.
TEST(NumberReading, TooSmallAndTooLargeApart) {
    const std::string zeros(400, '0');
    struct Reading {
        std::string text;
        double value;
    } readings[] = {
        // Too small, with and without an exponent: a zero of the number's sign.
        {"0." + zeros + "1", 0.0},
        {"-0." + zeros + "1", -0.0},
        {"+1e-400", 0.0},
        {"000." + zeros + "9", 0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.001e-330", 0.0},
        {"0.1e-330", 0.0},
        {"1000e-330", 0.0},
        {"10e-325", 0.0},
        {"1e-99999999999999999999", 0.0},
        // Too large: the stand-in of its sign.
        {"9" + zeros, 1e300},
        {"-9" + zeros, -1e300},
        {"0009" + zeros + ".5", 1e300},
        {"1E400", 1e300},
        {"-1e+400", -1e300},
        {"0.00001e320", 1e300},
        {"0.1e330", 1e300},
        {"0.9e309", 1e300},
        {"1e99999999999999999999", 1e300},
        // Within reach, the smallest doubles included.
        {"2.5e-324", 4.9406564584124654e-324},
        {"1e-310", 1e-310},
        {"00." + zeros, 0.0},
    };
    for (const Reading &r : readings) {
        const double d = ft_to_double(r.text);
        EXPECT_EQ(d, r.value) << r.text.substr(0, 24);
        EXPECT_EQ(std::signbit(d), std::signbit(r.value)) << r.text.substr(0, 24);
    }
}

TEST_F(TypesTest, DayMonthWeekday) {
    expect({
        {"day_of_month\tlong", "21", 0, "21st"},
        {"day_of_month\tlong", "12", 0, "12th"},
        {"day_of_month\tlong", "3", 0, "3rd"},
        {"day_of_month", "31st", 0, "31"},
        {"day_of_month", "32", -100, "<none>"},
        {"day_of_month", "0", 0, ""},
        {"day_of_month", "*", 0, "14"},
        {"day_of_month\trange=10,20", "3", -100, "<none>"},
        {"month", "1", 0, "Jan"},
        {"month", "jan.", 0, "Jan"},
        {"month", "Ju", 0, "Jun"},
        {"month", "13", -100, "<none>"},
        {"month", "0", -10, "<none>", FT_MODE_RUNNING},
        {"month\tlong", "1", 0, "January"},
        {"month\tshort", "Feb", 0, "2"},
        {"month\trange=10,12", "1", 0, "Oct"},
        {"month\trange=10,12", "3", -100, "<none>"},
        {"month", "*", 0, "Jan"},
        {"month\ttemplate=J*", "Mar", -100, "<none>"},
        {"day_of_week", "*", 0, "Wed"},
        {"day_of_week", "T", 0, "Tue"},
        {"day_of_week", "8", -100, "<none>"},
        {"day_of_week\toptional", "", 0, ""},
        {"day_of_week\tmandatory", "", -10, "<none>", FT_MODE_RUNNING},
        {"day_of_week\tlong\tupper_case", "fr", 0, "FRIDAY"},
    });
}

TEST_F(TypesTest, YearsInTheirWindow) {
    expect({
        {"year", "99", 0, "1999"},
        {"year", "55", 0, "2055"},
        {"year", "56", 0, "1956"},
        {"year", "5", -10, "<none>", FT_MODE_RUNNING},
        {"year", "1999 bc", 0, "1999 B.C."},
        {"year\tshort", "10", 0, "'10"},
        {"year", "12345", -100, "<none>"},
        {"year", "*", 0, "2026"},
        {"year\tnumeric", "44 BC", 0, "-0044"},
        {"year\trange=1990,2010", "99", 0, "1999"},
        {"year\trange=1990,2010", "2011", -100, "<none>"},
        {"year\ttemplate=19##", "99", 0, "1999"},
        // 5 reads as 205 in 2026, but may still become a year of the 1950s.
        {"year\ttemplate=19##", "5", -10, "<none>", FT_MODE_RUNNING},
        {"year\trange=1950,1959", "5", -10, "<none>", FT_MODE_RUNNING},
        {"year\trange=1950,1959", "7", -100, "<none>", FT_MODE_RUNNING},
        // A year kept with the century its two digits took passes the templates and the
        // range those digits passed, so the form that kept it reads it back.
        {"year\ttemplate=##", "21", 0, "2021"},
        {"year\ttemplate=##", "2021", 0, "2021"},
        {"year\ttemplate=##", "1921", -100, "<none>"},
        {"year\ttemplate=##", "21 bc", 0, "0021 B.C."},
        {"year\ttemplate=##", "0021 B.C.", 0, "0021 B.C."},
        {"year\trange=10,30", "21", 0, "2021"},
        {"year\trange=10,30", "2021", 0, "2021"},
        {"year\trange=10,30", "1921", -100, "<none>"},
        // A year is digits only: a byte of a character outside ASCII is none.
        {"year", "199\xff", -100, "<none>"},
        {"year", "1\xc3\xa9" "9", -100, "<none>"},
        {"year", "\xc3\xa9", -100, "<none>"},
    });
    int32_t year = 0;
    EXPECT_EQ(FTYearToLong("1999 B.C.", &year), 0);  // compiled into the core for its own use, not exported
    EXPECT_EQ(year, -1999);
}

TEST_F(TypesTest, Times) {
    expect({
        {"time", "1:3pm", 0, "1:30 P.M."},
        {"time", "13:05", 0, "1:05 P.M."},
        {"time", "12am", 0, "12:00 A.M."},
        {"time\tlower_case", "1:30pm", 0, "1:30 P.M."},
        {"time\tupper_case\tstrip_meridiem", "13:30", 0, "1:30"},
        {"time", "12", 0, "12:00 P.M."},
        {"time\tnumeric", "12", 0, "12.00"},
        {"time", "1:65", -100, "<none>"},
        {"time", "24:00", -100, "<none>"},
        {"time\tshort", "7.5", 0, "7:50"},
        {"time\tstrip_meridiem", "9:15", 0, "9:15"},
        {"time", "*", 0, "12:00 P.M."},
        {"time\trange=13:00,17:00", "3", -10, "<none>", FT_MODE_RUNNING},
        {"time\trange=13:00,17:00", "11", -100, "<none>"},
        {"time\trange=13:00,17:00", "3pm", 0, "3:00 P.M."},
        {"time\ttemplate=#:## *", "1:30pm", 0, "1:30 P.M."},
        {"time\ttemplate=#:##", "1:30pm", -10, "<none>", FT_MODE_RUNNING},
        // Hours and minutes are digits: a character outside ASCII is refused, not dropped.
        {"time", "1:3\xc3\xa9", -100, "<none>"},
        {"time", "\xc3\xa9" "1:30", -100, "<none>"},
        {"time\tnumeric", "\xc3\xa9", -100, "<none>"},
    });
}

TEST_F(TypesTest, Dates) {
    expect({
        {"date", "01/13/1999", 0, "13 Jan 1999"},
        {"date", "13/01/1999", 0, "13 Jan 1999"},
        {"date", "1999-01-13", 0, "13 Jan 1999"},
        {"date", "19990113", 0, "13 Jan 1999"},
        {"date", "Feb 29 1999", -100, "<none>"},
        {"date", "Feb 29 2000", 0, "29 Feb 2000"},
        {"date", "01/13/1999", -10, "<none>", FT_MODE_RUNNING},
        // Only the running mode leaves an ambiguous date incomplete: any other is taken
        // as final, whatever its low byte (156's is the running mode's).
        {"date", "01/13/1999", 0, "13 Jan 1999", 156},
        {"date\tnumeric", "January 13, 99", 0, "19990113"},
        {"date\tshort", "January 13, 99", 0, "1999-01-13"},
        {"date\tlong", "1/13/1999", 0, "January 13th, 1999"},
        {"date", "*", 0, "14 Jan 2026"},
        {"date\tpresentation=DD/MM/YYYY", "13 January 1999", 0, "13/01/1999"},
        {"date\tpresentation=DD/MM/YYYY", "13/01/1999", 0, "13/01/1999"},
        // A backslash that ends a presentation escapes nothing: it is written, and read back.
        {"date\tpresentation=DD/MM/YY\\\\", "01/02/03", 0, "02/01/03\\"},
        {"date\tpresentation=DD/MM/YY\\\\", "02/01/03\\", 0, "02/01/03\\"},
        // Blanks a presentation begins with are written, and passed over when read back
        // as a typed date's leading blanks are.
        {"date\tpresentation=\vDD/MM/YY", "01/02/03", 0, "\v01/02/03"},
        {"date\tpresentation=\vDD/MM/YY", "\v01/02/03", 0, "\v01/02/03"},
        {"date\trange=1/1/2000,12/31/2000", "Feb 29 2000", 0, "29 Feb 2000"},
        {"date\trange=1/1/2000,12/31/2000", "Jan 1 2001", -100, "<none>"},
        {"date\tupper_case\tlong", "3/4/2005", 0, "MARCH 4TH, 2005"},
        {"date\tmandatory", "", -100, "<none>"},
        {"date\toptional", "", 0, ""},
        // A date before the year 100 reads back as itself, not as one of this century.
        {"date", "00260226", 0, "26 Feb 0026"},
        {"date", "26 Feb 0026", 0, "26 Feb 0026"},
        {"date", "26/02/0026", 0, "26 Feb 0026"},
        {"date\tshort", "0026-02-26", 0, "0026-02-26"},
        {"date\tshort", "00050226", 0, "0005-02-26"},
        {"date\tshort", "0005-02-26", 0, "0005-02-26"},
        // Before Christ the short form leads with "-", as the numeric form does.
        {"date\tshort", "-19990113", 0, "-1999-01-13"},
        {"date\tshort", "-1999-01-13", 0, "-1999-01-13"},
        {"date\tshort", "-00001001", 0, "-0000-10-01"},
        {"date", "-19990113", 0, "13 Jan 1999 B.C."},
        {"date\tlong", "February 26th, 0026", 0, "February 26th, 0026"},
        {"date", "26 Feb 26", 0, "26 Feb 2026"},
        // A date whose year holds a byte of a character outside ASCII is no date.
        {"date\tnumeric", "13/01/199\xff", -100, "<none>"},
        {"date", "1/13/19\xc3\xa9", -100, "<none>"},
    });
    int16_t r = 0;
    load("date\tpresentation=D/MM/YYYY", &r);
    EXPECT_EQ(r, -1000);  // one day letter
    // A record read day first.
    PWSObject *dmy = load("date");
    ASSERT_EQ(FTSetUserPrefs(dmy, FT_ORDER_DMY), 0);
    EXPECT_EQ(check(dmy, "02/03/2004").output, "2 Mar 2004");
    PWSObject *mdy = load("date");
    EXPECT_EQ(check(mdy, "02/03/2004").output, "3 Feb 2004");
}

}  // namespace
