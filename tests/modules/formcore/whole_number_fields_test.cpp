// A number copied by a compute into a field that keeps whole numbers arrives with every
// digit: an integer field reached by `value = S.value` shows the 17, 310 or 400 digits
// that S holds, not the nearest double.  Fractions are rounded to the nearest whole
// number (ties to the even one), and the integer format's own work stays: separators,
// brackets for negatives, ranges, templates; month and year fields round the same way.
// Each form is read through the read stub and changed through the literal setter, as a
// program does.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "formcore/compute/fl_compute.h"
#include "parsed_forms_fixture.h"

namespace {

class WholeNumberFields : public fltest::ParsedFormsTest {
protected:
    // A form whose field I computes S's value, formatted by format (the elements of
    // the format option, quoted and separated as the form writes them).
    PWSObject *read(const std::string &source, const std::string &format) {
        const std::string text = "version = \"4.1.0\";\n"
                                 "P1 = new page {\n"
                                 "  S = new field { value = \"" + source + "\"; }\n"
                                 "  I = new field { value = S.value; format = [" + format + "]; }\n"
                                 "}\n";
        PWSObject *form = keep(UFLReadFormFromString(text.c_str(), 0));
        EXPECT_NE(form, nullptr) << text;
        return form;
    }
    static std::string value(PWSObject *form, const char *reference) {
        char *text = nullptr;
        EXPECT_EQ(UFLGetLiteralByRef(form, reference, 0, &text), 0) << reference;
        return text ? text : "<none>";  // the form's own text
    }
};

const std::string k310(310, '7');
const std::string k400 = "1" + std::string(399, '0');

struct Case {
    const char *what;
    std::string source, format, shown;
};

const Case kCases[] = {
    {"2^53 + 1", "9007199254740993", "\"integer\"", "9007199254740993"},
    {"17 digits", "12345678901234567", "\"integer\"", "12345678901234567"},
    {"negative", "-9007199254740993", "\"integer\"", "-9007199254740993"},
    {"310 digits", k310, "\"integer\"", k310},
    {"400 digits", k400, "\"integer\"", k400},
    {"leading zeros", "00009007199254740993", "\"integer\"", "9007199254740993"},
    {"commas", "9007199254740993", "\"integer\", \"comma_delimit\"", "9,007,199,254,740,993"},
    {"blanks", "12345678901234567", "\"integer\", \"space_delimit\"", "12 345 678 901 234 567"},
    {"brackets", "-12345678901234567", "\"integer\", \"bracket_negative\"", "(12345678901234567)"},
    {"typed with commas", "9,007,199,254,740,993.0", "\"integer\"", "9007199254740993"},
    {"long fraction rounded up", "12345678901234567.6", "\"integer\"", "12345678901234568"},
    {"long tie to even, up", "12345678901234567.5", "\"integer\"", "12345678901234568"},
    {"long tie to even, stays", "12345678901234568.5", "\"integer\"", "12345678901234568"},
    {"nines carried", "99999999999999999.9", "\"integer\"", "100000000000000000"},
    {"tie below the even", "2.5", "\"integer\"", "2"},
    {"tie above the odd", "3.5", "\"integer\"", "4"},
    {"just over a tie", "2.500001", "\"integer\"", "3"},
    {"negative tie", "-2.5", "\"integer\"", "-2"},
    {"negative fraction to zero", "-0.4", "\"integer\"", "0"},
    {"money", "$12.75", "\"integer\"", "13"},
    {"bracketed negative", "(7.6)", "\"integer\", \"comma_delimit\"", "-8"},
    {"bracketed long", "(1234567890123456789.2)", "\"integer\", \"bracket_negative\", \"comma_delimit\"",
     "(1,234,567,890,123,456,789)"},
    {"within a range", "41.5", "\"integer\", range = [\"1\", \"100\"]", "42"},
    {"a long number outside a range keeps its text", "12345678901234567",
     "\"integer\", range = [\"1\", \"100\"]", "12345678901234567"},
    {"a template", "12345678901234567.2", "\"integer\", template = [\"#################\"]", "12345678901234567"},
    {"a month", "11.6", "\"month\"", "Dec"},
    {"a year", "1999.5", "\"year\"", "2000"},
};

TEST_F(WholeNumberFields, ComputedNumbersKeepTheirDigitsAtReadAndAfterAnEdit) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        PWSObject *form = read(c.source, c.format);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(value(form, "P1.I.value"), c.shown);
        // The same number set again after an empty value: the compute runs on the edit.
        ASSERT_EQ(UFLSetLiteralByRef(form, "P1.S.value", 0, ""), 0);
        EXPECT_EQ(value(form, "P1.I.value"), "");
        ASSERT_EQ(UFLSetLiteralByRef(form, "P1.S.value", 0, c.source.c_str()), 0);
        EXPECT_EQ(value(form, "P1.I.value"), c.shown);
    }
}

// Every number of up to 15 digits, which a double holds closely enough to round alike,
// rounds as printing its double with no decimals does: ties to the even neighbour.
TEST(WholeNumberText, RoundsShortNumbersAsTheirDoublesPrint) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 20000; ++round) {
        const int wholeDigits = static_cast<int>(random() % 9), fractionDigits = static_cast<int>(random() % 7);
        std::string text = random() % 3 == 0 ? "-" : "";
        for (int i = 0; i < wholeDigits; ++i) text += static_cast<char>('0' + random() % 10);
        if (fractionDigits > 0 || wholeDigits == 0) text += '.';
        for (int i = 0; i < fractionDigits; ++i) text += static_cast<char>(random() % 4 == 0 ? '5' : '0' + random() % 10);
        if (text == "-" || text == "." || text == "-.") text += '0';
        const double converted = std::strtod(text.c_str(), nullptr);
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.0f", converted);
        ASSERT_EQ(fl_whole_number_text(text.c_str(), converted), printed) << text;
    }
}

}  // namespace
