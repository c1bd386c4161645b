// An error report against building the same line directly: the report formats
// the caller's text, fills the records, makes the line, keeps it in the history
// and runs a handler; the peer formats the line once with the C library.
#include <ctime>
#include <cstdio>
#include <string>

#include "pws_bench.h"
#include "tess_err.h"

using pwsbench::Measure;

namespace {

void quiet_handler(TEHandle, int32_t, const char *text) { benchmark::DoNotOptimize(text); }

const bool registered = [] {
    pwsbench::pair(
        "error_report", Measure::Time, 2.0,
        [](benchmark::State &state) {
            int32_t id = 0;
            TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, quiet_handler, TE_FILTER_ANY, 0, 0,
                                   0, &id);
            int i = 0;
            for (auto _ : state)
                TERegisterErrorEx(theGlobalSystem, __FILE__, __DATE__, __LINE__, TE_ERROR, 5, 2707,
                                  TE_MSG_CALL_FAILED, "%s: field %d", "/tmp/bench.frm", ++i);
            TEDeRegisterErrorHandler(theGlobalSystem, id);
            TEClearError(theGlobalSystem);
        },
        [](benchmark::State &state) {
            std::string history;
            int i = 0;
            for (auto _ : state) {
                time_t now = std::time(nullptr);
                struct tm tm;
                localtime_r(&now, &tm);
                char when[32];
                std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &tm);
                char line[512];
                int n = std::snprintf(line, sizeof line, "%s 0 %s : %s %s: field %d\n\tat %s(%s:%d %s) -> %d", when,
                                      "bench", "Call failed.", "/tmp/bench.frm", ++i, "TECSendEvent", __FILE__,
                                      __LINE__, __DATE__, 5);
                if (history.size() + size_t(n) > 32000) history.clear();
                history.append(line, size_t(n));
                quiet_handler(0, 0, line);
            }
        });
    return true;
}();

}  // namespace
