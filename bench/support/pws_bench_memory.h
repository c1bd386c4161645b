// Memory figures for the benchmarks that hold a form: what the allocator holds after a
// step (against a size such as the form file's), and the resident peak the step
// reached, both printed as the benchmark lines are:
//
//   <name>: <ours> vs <peer> = <ratio> (goal <= <goal>)
#ifndef PWS_BENCH_MEMORY_H
#define PWS_BENCH_MEMORY_H

#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessutil/cp_mem_hook.h"

namespace pwsbench {

// Bytes the allocator has handed out and not had back (small blocks and mapped ones),
// with the blocks the arenas of large reads map on their own.
inline double heap_held() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd + cp_arena_mapped_bytes());
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline double status_bytes(const char *key) {
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
            kb = std::strtod(line + length + 1, nullptr);
            break;
        }
    std::fclose(f);
    return kb * 1024.0;
}

// Starts a new resident peak (the kernel's high-water mark set to what is resident
// now); false where the kernel does not offer it.
inline bool restart_peak() {
    std::FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// Measures a step: the heap it leaves held and the resident peak it adds above what was
// resident before it.  The arena blocks a form let go are kept resident for the next
// large read (cp_arena_parked_bytes): those the step takes are new memory to it, and
// count in its peak as if they had not been resident before.
struct StepMemory {
    double held = 0, peak = 0;
};

template <typename Step>
StepMemory measure_step(Step step) {
    malloc_trim(0);
    const bool peakKnown = restart_peak();
    const double residentBefore = status_bytes("VmRSS");
    const size_t parkedBefore = cp_arena_parked_bytes();
    const double heldBefore = heap_held();
    step();
    StepMemory m;
    m.held = heap_held() - heldBefore;
    const size_t parkedAfter = cp_arena_parked_bytes();
    const double taken = parkedBefore > parkedAfter ? static_cast<double>(parkedBefore - parkedAfter) : 0;
    m.peak = peakKnown ? status_bytes("VmHWM") - residentBefore + taken : 0;
    return m;
}

inline void memory_line(const std::string &name, double ours, double peer, double goal) {
    std::printf("%s: %.1f MB vs %.1f MB = %.2f (goal <= %.2f)\n", name.c_str(), ours / 1e6, peer / 1e6,
                peer > 0 ? ours / peer : 0, goal);
    std::fflush(stdout);
}

}  // namespace pwsbench

#endif
