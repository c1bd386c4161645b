// Records loaded with the same format share one loaded format, and each still keeps
// its own last check; an output that is its input as typed is kept once.  Run under
// AddressSanitizer these also show that no text or format is freed twice or kept.
#include <thread>
#include <vector>

#include "ft_fixture.h"
#include "tessutil/cp_mem_hook.h"

namespace fttest {
namespace {

TEST_F(FieldTest, FormatsAreSharedOnlyWhenTheyCheckAlike) {
    const struct {
        const char *a, *b;
        bool shared;
    } cases[] = {
        {"string\toptional", "string\toptional", true},
        {"string\toptional", "string\tmandatory", false},
        {"dollar\toptional", "string\toptional", false},
        {"integer\trange=1,9", "integer\trange=1,9", true},
        {"integer\trange=1,9", "integer\trange=1,10", false},
        {"string\ttemplate=a,b", "string\ttemplate=a,b", true},
        {"string\ttemplate=a,b", "string\ttemplate=a", false},
        {"string\ttemplate=ab", "string\ttemplate=a,b", false},
        {"month\trange=January,March", "month\trange=January,April", false},
        {"month\trange=January,March", "month\trange=January,March", true},
        {"string\tmessage=one", "string\tmessage=two", false},
        {"string\tmessage=", "string", false},
        {"date\tpresentation=DD/MM/YYYY", "date", false},
        {"date\tlength=1,20\tupper_case", "date\tupper_case\tlength=1,20", true},
        {"float\trange=1.5,2.5", "float\trange=1.5,2.5", true},
        {"float\trange=1.5,2.5", "float\trange=1.5,2.75", false},
        {"float\trange=1.5,2.5", "float\trange=-1.5,2.5", false},
        {"string\trange=bb,dd", "string\t range = bb , dd ", true},
        {"string\trange=bb,dd", "string\trange=bb,de", false},
        {"string\trange=bb,dd", "string\trange=ba,dd", false},
        {"string\ttemplate=##/##/####", "string\ttemplate=##/##/####", true},
        {"string\ttemplate=##/##/####", "string\ttemplate=##-##-####", false},
        {"date\tpresentation=DD/MM/YYYY", "date\tpresentation=MM/DD/YYYY", false},
        {"month\tlength=1,5", "month\tlength=1,6", false},
    };
    for (const auto &c : cases) {
        PWSObject *a = load(c.a), *b = load(c.b);
        EXPECT_EQ(ft_rec(a)->format == ft_rec(b)->format, c.shared) << c.a << " / " << c.b;
    }
}

TEST_F(FieldTest, ADateOrderStaysTheRecordsOwn) {
    // "01/02/2026" is the second of January month first, the first of February day first.
    const char *format = "date\tnumeric";
    PWSObject *monthFirst = load(format), *dayFirst = load(format);
    ASSERT_EQ(ft_rec(monthFirst)->format, ft_rec(dayFirst)->format);
    ASSERT_EQ(FTSetUserPrefs(dayFirst, FT_ORDER_DMY), 0);
    EXPECT_EQ(check(monthFirst, "01/02/2026").output, "20260102");
    EXPECT_EQ(check(dayFirst, "01/02/2026").output, "20260201");
    EXPECT_EQ(check(monthFirst, "01/02/2026").output, "20260102");
}

TEST_F(FieldTest, RecordsSharingAFormatKeepTheirOwnChecks) {
    PWSObject *a = load("integer\tmandatory\trange=1,99"), *b = load("integer\tmandatory\trange=1,99");
    ASSERT_EQ(ft_rec(a)->format, ft_rec(b)->format);
    EXPECT_EQ(check(a, "42").result, 0);
    EXPECT_EQ(check(b, "").result, FT_INVALID);
    EXPECT_STREQ(FTGetOutputString(a), "42");
    EXPECT_EQ(FTGetInputEmptyFlag(a), FT_INVALID);
    EXPECT_EQ(FTGetInputEmptyFlag(b), 0);
    // The format outlives the record that made it.
    ft_destroy(a);
    records.erase(records.begin());
    EXPECT_EQ(check(b, "7").result, 0);
    EXPECT_EQ(check(b, "100").result, FT_INVALID);
    PWSObject *c = load("integer\tmandatory\trange=1,99");
    EXPECT_EQ(ft_rec(c)->format, ft_rec(b)->format);
}

TEST_F(FieldTest, AnOutputLikeItsInputIsKeptOnce) {
    PWSObject *r = load("string\toptional");
    // Checked again and again, with new texts and the same one: the changed flag
    // still compares with the output before.
    const struct {
        const char *text;
        int16_t changed;
    } steps[] = {{"same", 0}, {"same", FT_INVALID}, {"other", 0}, {"other", FT_INVALID}, {"", 0}, {"x", 0}};
    for (const auto &s : steps) {
        EXPECT_EQ(check(r, s.text).output, s.text);
        EXPECT_EQ(FTGetOutputString(r), ft_rec(r)->inputString) << s.text;
        EXPECT_EQ(FTGetChangedFlag(r), s.changed) << s.text;
    }
    // A formatting check still gets an output of its own.
    PWSObject *upper = load("string\tupper_case");
    EXPECT_EQ(check(upper, "abc").output, "ABC");
    EXPECT_NE(FTGetOutputString(upper), ft_rec(upper)->inputString);
    EXPECT_STREQ(ft_rec(upper)->inputString, "abc");
}

// The output before a check is wanted only while the check runs (to tell whether the
// output changed): the record keeps the latest output alone, and a check of the same
// input again (no new text set), of a new text whose output is the old one, or one
// whose output goes (a failure) still compares with the output before, whether that
// output was the input's own block, a formatted copy, or none.
TEST_F(FieldTest, AChangeIsToldFromTheOutputBeforeWhichTheRecordDoesNotKeep) {
    const struct {
        const char *format;
        const char *text;  // nullptr: check the input already set again
        int16_t mode;
        int16_t result;
        const char *output;  // nullptr: none
        int16_t changed;
    } steps[] = {
        {"string\tupper_case", "abc", FT_MODE_FINAL, 0, "ABC", 0},
        {"string\tupper_case", nullptr, FT_MODE_FINAL, 0, "ABC", FT_INVALID},
        {"string\tupper_case", "ABC", FT_MODE_FINAL, 0, "ABC", FT_INVALID},  // now the input's own block
        {"string\tupper_case", nullptr, FT_MODE_RUNNING, 0, "ABC", FT_INVALID},
        {"string\tupper_case", "abd", FT_MODE_FINAL, 0, "ABD", 0},
        {"integer\trange=1,9", "5", FT_MODE_FINAL, 0, "5", 0},
        {"integer\trange=1,9", nullptr, FT_MODE_FINAL, 0, "5", FT_INVALID},
        {"integer\trange=1,9", "50", FT_MODE_FINAL, FT_INVALID, nullptr, 0},
        {"integer\trange=1,9", nullptr, FT_MODE_FINAL, FT_INVALID, nullptr, FT_INVALID},
        {"integer\trange=1,9", "7", FT_MODE_FINAL, 0, "7", 0},
        {"integer\trange=1,9", "7", FT_MODE_FINAL, 0, "7", FT_INVALID},
        {"integer\trange=1,9", nullptr, FT_MODE_RUNNING, 0, "7", FT_INVALID},
    };
    std::string format;
    PWSObject *r = nullptr;
    for (const auto &s : steps) {
        SCOPED_TRACE(std::string(s.format) + " / " + (s.text ? s.text : "(again)"));
        if (format != s.format) r = load(format = s.format);
        if (s.text) {
            ASSERT_EQ(FTSetInputString(r, cp_strdup(s.text)), 0);
        }
        EXPECT_EQ(FTCheckValue(r, s.mode), s.result);
        const char *out = FTGetOutputString(r);
        EXPECT_EQ(out ? std::string(out) : "<none>", s.output ? s.output : "<none>");
        EXPECT_EQ(FTGetChangedFlag(r), s.changed);
    }
    // A check that meets a failed allocation answers -1000 with 108, keeps its input,
    // and the next check still tells the change from the output before the failed one.
    PWSObject *upper = load("string\tupper_case");
    ASSERT_EQ(check(upper, "abc").output, "ABC");
    bool failed = true;
    for (uint32_t n = 1; failed && n < 50; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(FTSetInputString(upper, cp_strdup(n % 2 ? "xyz" : "abc")), 0);
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(n);
        const int16_t result = ft_check_value(upper, FT_MODE_FINAL);
        failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (failed) {
            EXPECT_EQ(result, FT_FAILURE);
            EXPECT_EQ(last_record(TE_ERROR).message, 108u);
        } else {
            EXPECT_EQ(result, 0);
        }
        EXPECT_STREQ(ft_rec(upper)->inputString, n % 2 ? "xyz" : "abc");
        EXPECT_EQ(check(upper, "abc").output, "ABC");
        EXPECT_EQ(check(upper, "abc").output, "ABC");
        EXPECT_EQ(FTGetChangedFlag(upper), FT_INVALID);
    }
    EXPECT_FALSE(failed);
}

TEST_F(FieldTest, LoadsMeetingAllocationFailuresShareNothingHalfMade) {
    const char *format = "string\ttemplate=a?,b*\tmessage=m";
    PWSObject *kept = load(format);
    bool failed = true;
    for (uint32_t n = 1; failed && n < 200; ++n) {
        PWSObject *r = FTNewRec();
        ASSERT_NE(r, nullptr);
        cp_mem_fail_nth(n);
        const int16_t loaded = ft_load_text(r, format);
        failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (loaded == 0) {
            EXPECT_EQ(ft_rec(r)->format, ft_rec(kept)->format) << n;
            EXPECT_EQ(check(r, "ab").result, 0) << n;
        } else {
            EXPECT_TRUE(failed) << n;
        }
        ft_destroy(r);
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(check(kept, "a1").result, 0);
}

TEST_F(FieldTest, RecordsOfManyThreadsShareFormats) {
    const char *formats[] = {"string\toptional", "dollar\toptional", "integer\trange=1,99"};
    std::vector<std::thread> threads;
    std::vector<std::vector<PWSObject *>> made(4);
    for (size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                PWSObject *r = FTNewRec();
                if (!r || ft_load_text(r, formats[i % 3]) != 0) continue;
                char *text = cp_strdup("12");
                if (FTSetInputString(r, text) != 0 || FTCheckFinalValue(r) != 0) continue;
                // Every other record goes at once, so formats come and go while others load.
                if (i % 2) ft_destroy(r);
                else made[t].push_back(r);
            }
        });
    for (std::thread &t : threads) t.join();
    for (size_t f = 0; f < 3; ++f) {
        const FTFormat *first = nullptr;
        for (auto &list : made)
            for (size_t i = 0; i < list.size(); ++i) {
                if (FTGetCheckType(list[i]) != FTGetCheckType(made[0][f])) continue;
                if (!first) first = ft_rec(list[i])->format;
                EXPECT_EQ(ft_rec(list[i])->format, first);
            }
    }
    size_t total = 0;
    for (auto &list : made) {
        total += list.size();
        records.insert(records.end(), list.begin(), list.end());
    }
    EXPECT_EQ(total, 4u * 150u);
}

}  // namespace
}  // namespace fttest
