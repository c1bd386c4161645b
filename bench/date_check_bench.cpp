// A date field's final check, as the form library runs it on every value a user
// leaves (text in, checked and reformatted text out), against the C library reading
// the same texts with strptime and writing them again with strftime.
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "ftypes/ft_private.h"
#include "pws_bench.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

using pwsbench::Measure;

namespace {

// Month-first numeric dates, the shape most date fields receive.
const std::vector<std::string> &texts() {
    static std::vector<std::string> t;
    if (t.empty())
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 28; d += 9) t.push_back(std::to_string(m) + "/" + std::to_string(d) + "/1999");
    return t;
}

PWSObject *date_record() {
    static PWSObject *record = nullptr;
    if (!record) {
        if (PWXInitialize() != 0 || PWXInitializeHardWiredExtensions() != 0) return nullptr;
        record = FTNewRec();
        if (!record || ft_load_text(record, "date") != 0) return nullptr;
    }
    return record;
}

const bool registered = [] {
    pwsbench::pair(
        "date_check", Measure::Time, 2.0,
        [](benchmark::State &state) {
            PWSObject *record = date_record();
            if (!record) return state.SkipWithError("no date check record");
            const auto &t = texts();
            size_t i = 0;
            for (auto _ : state) {
                FTSetInputString(record, cp_strdup(t[i].c_str()));
                benchmark::DoNotOptimize(FTCheckFinalValue(record));
                benchmark::DoNotOptimize(FTGetOutputString(record));
                i = (i + 1) % t.size();
            }
        },
        [](benchmark::State &state) {
            const auto &t = texts();
            size_t i = 0;
            char out[64];
            for (auto _ : state) {
                struct tm tm;
                std::memset(&tm, 0, sizeof tm);
                benchmark::DoNotOptimize(strptime(t[i].c_str(), "%m/%d/%Y", &tm));
                benchmark::DoNotOptimize(strftime(out, sizeof out, "%d %b %Y", &tm));
                i = (i + 1) % t.size();
            }
        });
    return true;
}();

}  // namespace
