// The float conversion's shortcut against the general conversion it stands in for:
// wherever it decides, the double is the general one bit for bit (the sign of zero,
// numbers past a double's range, leading zeros and long fractions included), it leaves
// every other shape to the general conversion, and the exported conversion answers the
// same through either.
#include <cstring>
#include <random>

#include "ft_fixture.h"

namespace fttest {
namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Texts at the shortcut's edges and the plain numbers a form's computes read.
std::vector<std::string> number_texts() {
    std::vector<std::string> out = {"0", "-0", "0.0", "-0.000", "00", "-00.00", "007", "-007.50", "1", "-1",
                                    "12.", "-12.", ".5", "-.5", "-", "", ".", "1.2.3", "1e5", "1E5", " 1", "1 ",
                                    "+1", "--1", "$1", "(1)", "1,234", "1,234.5", "0x10", "inf", "nan", "1.-2",
                                    "12a", "\xc2\xa0" "1", "4.9e-324", "179769313486231570000000000000000000000"};
    const std::string nines(400, '9'), zeros(400, '0');
    for (const std::string &sign : {std::string(), std::string("-")}) {
        out.push_back(sign + nines);                        // past a double's range
        out.push_back(sign + "0." + zeros + "1");           // below its smallest
        out.push_back(sign + "0." + zeros);                 // a long zero
        out.push_back(sign + "1." + std::string(60, '5'));  // more digits than a double holds
        out.push_back(sign + "9007199254740993");           // between two doubles
        out.push_back(sign + "0.1000000000000000055511151231257827");
    }
    std::mt19937 random(20261217);
    for (int i = 0; i < 5000; ++i) {
        std::string t = random() % 4 == 0 ? "-" : "";
        t += std::to_string(random() % (i % 2 ? 100000u : 100u));
        if (random() % 2) t += "." + std::to_string(random() % 1000);
        out.push_back(t);
    }
    return out;
}

TEST_F(FieldTest, FloatShortcutAgreesWithTheGeneralConversion) {
    size_t decided = 0;
    for (const std::string &text : number_texts()) {
        double general = 77.0;
        const int16_t generalResult = ft_float_to_double_general(text, general);
        double quick = 77.0;
        if (ft_float_fast(text, quick)) {
            ++decided;
            EXPECT_EQ(generalResult, 0) << '"' << text << '"';
            EXPECT_TRUE(same_bits(quick, general)) << '"' << text << "\": " << quick << " against " << general;
        }
        // The exported conversion answers as the general one, whichever way it went.
        double exported = 77.0;
        EXPECT_EQ(FTFloatToDouble(text.c_str(), &exported), generalResult) << '"' << text << '"';
        if (generalResult == 0) {
            EXPECT_TRUE(same_bits(exported, general)) << '"' << text << '"';
        }
    }
    EXPECT_GT(decided, 5000u);
}

TEST_F(FieldTest, FloatShortcutLeavesOtherShapesToTheGeneralConversion) {
    double d = 77.0;
    for (const char *text : {"", "-", ".5", "12.", "+1", " 1", "1 ", "$1", "(1)", "1,234", "1e5", "1.2.3", "--1"}) {
        EXPECT_FALSE(ft_float_fast(text, d)) << '"' << text << '"';
        EXPECT_EQ(d, 77.0) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace fttest
