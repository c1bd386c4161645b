// The main of every benchmark program: starts the parts of the core every
// measurement stands on (globals, error systems, a silent message box), runs the
// registered benchmarks as medians of three repetitions unless told otherwise, and
// prints each registered pair as one line.
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pw_base.h"
#include "pws_bench.h"
#include "pws_display.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace pwsbench {
namespace {

struct Pair {
    std::string name;
    Measure measure;
    double goal;
};

std::vector<Pair> &pairs() {
    static std::vector<Pair> all;
    return all;
}

struct Figure {
    double ns = 0;    // real time per iteration
    double rate = 0;  // bytes per second, 0 when not counted
};

// Keeps the figure of every run (the median when repetitions are asked for) and
// shows nothing: the pairs are printed once all ran.
class Collector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            std::string name = run.run_name.function_name;
            // Single runs stand until a median arrives for the same benchmark.
            if (!median && medians_.count(name)) continue;
            if (median) medians_[name] = true;
            Figure f;
            f.ns = run.GetAdjustedRealTime() * to_ns(run.time_unit);
            auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) f.rate = it->second.value;
            figures[name] = f;
        }
    }
    std::map<std::string, Figure> figures;

private:
    static double to_ns(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1e9;
        case benchmark::kMillisecond: return 1e6;
        case benchmark::kMicrosecond: return 1e3;
        default: return 1;
        }
    }
    std::map<std::string, bool> medians_;
};

std::string time_text(double ns) {
    char buf[64];
    if (ns >= 1e6) std::snprintf(buf, sizeof buf, "%.2f ms", ns / 1e6);
    else if (ns >= 1e4) std::snprintf(buf, sizeof buf, "%.1f us", ns / 1e3);
    else std::snprintf(buf, sizeof buf, "%.0f ns", ns);
    return buf;
}

std::string rate_text(double bytes_per_second) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f MB/s", bytes_per_second / 1e6);
    return buf;
}

void print(const Pair &p, const Collector &c) {
    auto ours = c.figures.find(p.name + "/ours");
    auto peer = c.figures.find(p.name + "/peer");
    if (ours == c.figures.end() || peer == c.figures.end()) return;  // filtered out
    const Figure &o = ours->second, &q = peer->second;
    char goal[64];
    if (p.goal == kInformation)
        std::snprintf(goal, sizeof goal, "information");
    else
        std::snprintf(goal, sizeof goal, "goal %s %.2f", p.measure == Measure::Rate ? ">=" : "<=", p.goal);
    if (p.measure == Measure::Rate) {
        double ratio = q.rate > 0 ? o.rate / q.rate : 0;
        std::printf("%s: %s vs %s = %.2f (%s)\n", p.name.c_str(), rate_text(o.rate).c_str(),
                    rate_text(q.rate).c_str(), ratio, goal);
    } else {
        double ratio = q.ns > 0 ? o.ns / q.ns : 0;
        std::printf("%s: %s vs %s = %.2f (%s)\n", p.name.c_str(), time_text(o.ns).c_str(),
                    time_text(q.ns).c_str(), ratio, goal);
    }
}

}  // namespace

Registered pair(const std::string &name, Measure measure, double goal, Body ours, Body peer, bool manualTime) {
    pairs().push_back(Pair{name, measure, goal});
    Registered r;
    r.ours = benchmark::RegisterBenchmark((name + "/ours").c_str(), ours);
    r.peer = benchmark::RegisterBenchmark((name + "/peer").c_str(), peer);
    for (auto *b : {r.ours, r.peer}) {
        if (manualTime)
            b->UseManualTime();
        else
            b->UseRealTime();
    }
    return r;
}

const std::string &scratch_dir() {
    // Kept for the whole run (never destroyed), so the removal at exit can still read it.
    static const std::string *dir = [] {
        std::string tmpl = pw::temp_dir() + "/pwbenchXXXXXX";
        if (!mkdtemp(&tmpl[0])) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*dir, ec);
            if (ec) std::fprintf(stderr, "could not remove %s\n", dir->c_str());
        });
        return new std::string(tmpl);
    }();
    return *dir;
}

}  // namespace pwsbench

int main(int argc, char **argv) {
    // Medians of three unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=3";
    bool given = false;
    for (int i = 1; i < argc; ++i) given = given || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!given) args.insert(args.begin() + 1, &reps[0]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    PWSSetDisplayHook([](void *, const char *, const char *, uint32_t) { return int32_t{PWS_IDOK}; }, nullptr);
    if (TGInitialize() != 0 || TEInitialize(theGlobalSystem) != 0) {
        std::fprintf(stderr, "the core did not start\n");
        return 2;
    }
    pwsbench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (const auto &p : pwsbench::pairs()) pwsbench::print(p, collector);
    std::fflush(stdout);
    benchmark::Shutdown();
    TEShutdown(theGlobalSystem);
    TGShutdown();
    return 0;
}
