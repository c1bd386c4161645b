// What offering the signature engine costs every program's start: the core started in
// a program of its own (start_core_once) with the staged system modules, the signature
// engine's module among them binding its certificate layer, against the same start
// with that module left out.  A figure is the processor time the program took from its
// start to its end (user and system, as its parent learns it when it ends): what the
// start costs, and steadier than the wall clock on a machine busy with other work.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pws_bench.h"
#include "pws_bench_screen.h"

using pwsbench::Measure;
namespace fs = std::filesystem;

namespace {

struct Setup {
    std::string with, without;  // the two system folders
    std::vector<std::string> env;
    bool ok = false;
};

// Runs the start once in system; its exit status (-1 when it did not end normally) and
// in *seconds the processor time it took.
int start_once(const Setup &s, const std::string &system, double *seconds = nullptr) {
    std::vector<std::string> env = s.env;
    env.push_back("PAGEWISE_SYSTEM_DIR=" + system);
    const pid_t pid = pwsbench::start_program(START_CORE_ONCE, {}, env);
    int status = 0;
    struct rusage used {};
    if (pid <= 0 || wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status)) return -1;
    if (seconds) {
        *seconds = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                   double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
    }
    return WEXITSTATUS(status);
}

// The stage's system folder as it is, and a copy without the signature engine's module;
// each checked to start as expected (engine offered, engine absent).
Setup &setup() {
    static Setup made = [] {
        Setup s;
        s.with = fs::path(CAPISIG_MODULE).parent_path().parent_path().parent_path().parent_path().string();
        s.without = pwsbench::scratch_dir() + "/without";
        std::error_code e;
        fs::copy(s.with, s.without, fs::copy_options::recursive, e);
        if (e) return s;
        fs::remove(fs::path(s.without) / "pws" / "system" / "41" / fs::path(CAPISIG_MODULE).filename(), e);
        s.env = pwsbench::user_folders(pwsbench::scratch_dir() + "/user");
        s.ok = !e && start_once(s, s.with) == 0 && start_once(s, s.without) == 3;
        return s;
    }();
    return made;
}

void start(benchmark::State &state, bool withEngine) {
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("the staged core did not start as expected");
        return;
    }
    for (auto _ : state) {
        double took = 0;
        if (start_once(s, withEngine ? s.with : s.without, &took) != (withEngine ? 0 : 3)) {
            state.SkipWithError("a start went otherwise than the first");
            return;
        }
        state.SetIterationTime(took);
    }
}

const bool registered = [] {
    auto r = pwsbench::pair(
        "start_with_signature_engine", Measure::Time, 1.25, [](benchmark::State &state) { start(state, true); },
        [](benchmark::State &state) { start(state, false); }, true);
    for (auto *b : {r.ours, r.peer}) b->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);
    return true;
}();

}  // namespace
