// What every benchmark program shares: a measurement of our code is registered
// together with the same work done by a peer (a standard container, zlib, OpenSSL,
// a raw socket), both run in the same process, and the program ends by printing one
// line per pair:
//
//   <name>: <ours> vs <peer> = <ratio> (goal <goal>)
//
// or "(information)" in place of a goal.  The goal is only printed: a benchmark never
// fails on a figure.
#ifndef PWS_BENCH_H
#define PWS_BENCH_H

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace pwsbench {

// How a pair is compared: time per iteration (ratio ours / peer, the goal an upper
// bound) or bytes per second (ratio ours / peer, the goal a lower bound).
enum class Measure { Time, Rate };

using Body = std::function<void(benchmark::State &)>;

// The goal of a pair shown for information: its line says so instead of a goal.
constexpr double kInformation = 0;

// Registers "<name>/ours" and "<name>/peer" and the line that compares them, timed by
// the clock, or by the bodies themselves (SetIterationTime) when manualTime is set.
// Returns the two benchmarks so a caller may tune them (iterations, units).
struct Registered {
    benchmark::internal::Benchmark *ours;
    benchmark::internal::Benchmark *peer;
};
Registered pair(const std::string &name, Measure measure, double goal, Body ours, Body peer,
                bool manualTime = false);

// A folder of this user's own for the run (made once, removed at exit).
const std::string &scratch_dir();

}  // namespace pwsbench

#endif
