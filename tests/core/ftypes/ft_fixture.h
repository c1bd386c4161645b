// Shared by the field check tests: the registry started with the built-in field
// type extension for each test, a clock fixed at noon on Wednesday 14 January 2026
// in UTC, and short ways to load a record and check a text.
#ifndef FT_FIXTURE_H
#define FT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "../../support/pws_test_records.h"
#include "cp_mem.h"
#include "ft_types.h"
#include "ftypes/ft_private.h"
#include "pws_display.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"

PWS_BEGIN_DECLS
PWSObject *PWSGetGlobalPWX(void);
PWS_END_DECLS

namespace fttest {

using pwstest::last_record;
using pwstest::Record;

// 2026-01-14 12:00:00 UTC, a Wednesday.
inline time_t fixed_clock() { return 1768392000; }

class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        ft_set_clock(fixed_clock);
        PWSSetDisplayHook([](void *, const char *, const char *, uint32_t) { return int32_t{PWS_IDOK}; }, nullptr);
        ASSERT_EQ(PWXInitialize(), 0);
        registry = PWSGetGlobalPWX();
        ASSERT_NE(registry, nullptr);
        ASSERT_EQ(PWXInitializeHardWiredExtensions(), 0);
        TEClearError(theGlobalSystem);
    }
    void TearDown() override {
        for (PWSObject *r : records) ft_destroy(r);
        EXPECT_EQ(PWXShutdown(), 0);
        ft_set_clock(nullptr);
    }

    // A record loaded from the keyword form; the load's result in *result.
    PWSObject *load(const std::string &format, int16_t *result = nullptr) {
        PWSObject *r = FTNewRec();
        EXPECT_NE(r, nullptr);
        records.push_back(r);
        int16_t s = ft_load_text(r, format.c_str());
        if (result)
            *result = s;
        else
            EXPECT_EQ(s, 0) << format;
        return r;
    }

    // The result of checking text in mode, and the output left (or "<none>").
    struct Outcome {
        int16_t result;
        std::string output;
    };
    static Outcome check(PWSObject *record, const std::string &text, int16_t mode = FT_MODE_FINAL) {
        EXPECT_EQ(FTSetInputString(record, cp_strdup(text.c_str())), 0);
        int16_t r = mode == FT_MODE_FINAL ? FTCheckFinalValue(record) : FTCheckValue(record, mode);
        const char *out = FTGetOutputString(record);
        return {r, out ? out : "<none>"};
    }
    Outcome check(const std::string &format, const std::string &text, int16_t mode = FT_MODE_FINAL) {
        return check(load(format), text, mode);
    }

    PWSObject *registry = nullptr;
    std::vector<PWSObject *> records;
};

// One row of a table of checks: format, input, mode, expected result and output.
struct CheckCase {
    const char *format;
    const char *input;
    int16_t result;
    const char *output;  // "<none>" when no output is left
    int16_t mode = FT_MODE_FINAL;
};

inline std::ostream &operator<<(std::ostream &os, const CheckCase &c) {
    return os << "format \"" << c.format << "\" input \"" << c.input << "\" mode " << c.mode;
}

}  // namespace fttest

#endif
