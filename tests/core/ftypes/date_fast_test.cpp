// The date check's shortcuts against the general rules they stand in for: the
// month/day/year shortcut gives exactly the general first reading's output wherever it
// decides, and a month given as a number is found as the full search finds it.
#include "ft_fixture.h"

namespace fttest {
namespace {

// Texts around the shortcut's edges: months and days out of range, leading zeros,
// short and long years, other separators, leap days, spaces.
std::vector<std::string> date_texts() {
    std::vector<std::string> out;
    const char *years[] = {"1999", "2000", "1900", "2024", "0999", "99", "12345", "1"};
    for (int m = 0; m <= 13; ++m)
        for (int d = 0; d <= 32; d += (d < 3 || d > 26 ? 1 : 7))
            for (const char *y : years) {
                const std::string ms = std::to_string(m), ds = std::to_string(d);
                out.push_back(ms + "/" + ds + "/" + y);
                out.push_back("0" + ms + "/" + ds + "/" + y);
                out.push_back(ms + "/0" + ds + "/" + y);
            }
    for (const char *t : {"2/29/2023", "2/29/2024", "2/29/1900", "2/29/2000", " 1/2/1999", "1/2/1999 ", "1-2-1999",
                          "1/2/1999x", "1//1999", "/1/1999", "1/2/", "", "*", "001/2/1999", "1/002/1999"})
        out.push_back(t);
    return out;
}

TEST_F(FieldTest, DateShortcutAgreesWithTheGeneralReading) {
    // The record shapes the shortcut takes and some it must leave alone.
    const char *formats[] = {"date", "date\tlong", "date\tnumeric", "date\tshort", "date\tupper_case",
                             "date\tpresentation=DD/MM/YYYY"};
    size_t decided = 0;
    for (const char *format : formats) {
        PWSObject *record = load(format);
        FTRec *rec = ft_rec(record);
        ASSERT_NE(rec, nullptr);
        for (int32_t prefs : {0, FT_ORDER_MDY, FT_ORDER_DMY, FT_ORDER_YMD}) {
            rec->userPrefs = prefs;
            for (const std::string &text : date_texts()) {
                ASSERT_EQ(FTSetInputString(record, cp_strdup(text.c_str())), 0);
                rec->running = false;
                std::string quick;
                if (!ft_date_fast(rec, quick)) continue;
                ++decided;
                EXPECT_EQ(quick, ft_date_first_reading(rec)) << format << " prefs " << prefs << " \"" << text << "\"";
                // And the exported check answers it.
                EXPECT_EQ(FTCheckFinalValue(record), 0) << text;
                EXPECT_STREQ(FTGetOutputString(record), quick.c_str()) << text;
            }
        }
    }
    // The shortcut takes the plain shape on the plain record, and nothing else.
    EXPECT_GT(decided, 500u);
}

TEST_F(FieldTest, DateShortcutLeavesRefusedReadingsToTheOthers) {
    // 2/1/1999 read month first lies outside the range; read day first it is 2 Jan.
    PWSObject *record = load("date\trange=1/1/1999,1/31/1999");
    for (const char *text : {"2/1/1999", "1/2/1999"}) {
        Outcome o = check(record, text);
        EXPECT_EQ(o.result, 0) << text;
        EXPECT_EQ(o.output, "2 Jan 1999") << text;
    }
    EXPECT_EQ(check(record, "2/2/1998").result, -100);
}

// The full search over every month number, as it was before the search began at the
// number given.
int16_t month_by_full_search(const std::string &text, const int32_t *allowed, int32_t &number) {
    std::string t = text;
    ft_clean_tail(t, "\t \r\n.");
    ft_clean_head(t, "\t \r\n");
    int32_t value = 0;
    const bool numeric = !t.empty() && ft_int_to_long(t, value) == kValid;
    for (int32_t i = 0; i <= 12; ++i) {
        if (allowed && allowed[i] != 0) continue;
        int16_t r = numeric ? ft_whole_range(t, i, i, 1, 2)
                            : ft_match(ft_name_of(FT_TYPE_MONTH, i, FT_FORMAT_LONG), t, true);
        if (r == kInvalid) continue;
        if (r == kFailure) return kFailure;
        if (numeric ? value == 0 : (t.empty() && i != 0)) return kIncomplete;
        number = i;
        return kValid;
    }
    return kInvalid;
}

TEST_F(FieldTest, MonthNumberFoundAsTheFullSearchFindsIt) {
    int32_t none[13] = {0};
    int32_t noJanuary[13] = {0};
    noJanuary[1] = 1;
    int32_t onlyOctober[13];
    for (int32_t &a : onlyOctober) a = 1;
    onlyOctober[10] = 0;
    std::vector<std::string> texts = {"", "0", "00", "-1", "+3", " 7 ", "7.", "13", "99", "100", "Jan", "ja", "dec"};
    for (int i = 1; i <= 12; ++i) texts.push_back(std::to_string(i)), texts.push_back("0" + std::to_string(i));
    for (const int32_t *allowed : {static_cast<const int32_t *>(nullptr), static_cast<const int32_t *>(none),
                                   static_cast<const int32_t *>(noJanuary), static_cast<const int32_t *>(onlyOctober)})
        for (const std::string &t : texts) {
            int32_t fast = -7, full = -7;
            EXPECT_EQ(ft_name_number(FT_TYPE_MONTH, t, allowed, fast), month_by_full_search(t, allowed, full))
                << "\"" << t << "\"";
            EXPECT_EQ(fast, full) << "\"" << t << "\"";
        }
}

}  // namespace
}  // namespace fttest
