// The viewer holding forms of 1, 5 and 25 MB: what is resident once the first page is
// on the screen, above the viewer holding a form of a few lines (which itself should
// stay small), against the size of the file ("viewer_memory"); and the time each
// further megabyte adds to the first paint, against what it adds to the form library's
// own read of the same file with its first computes ("viewer_open_growth").  The
// viewer runs as a user's would, on an X server of the run's own; each figure is the
// median of five starts.  The library's read is timed twice: in this process, where
// the memory of the reads before it is at hand, and in a process of its own that has
// read nothing before, as the viewer's is, so the rows tell the viewer's own work from
// what a new process's first read costs.  Beside each form's figure, where the growth
// lies: in the C library's heap, in memory mapped on its own (the form library's large
// blocks, thread heaps and stacks) and in files (fonts, libraries).
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pws_bench.h"
#include "pws_bench_memory.h"
#include "pws_bench_read.h"
#include "pws_bench_screen.h"
#include "pws_stubs.h"
#include "realistic_form.h"
#include "xfdl_parsers_setup.h"

namespace {

constexpr int kStarts = 5;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The realistic form's first page alone (its fields are those the viewer shows of every
// size), written by write_form for this number.
constexpr int kFirstPageOnly = -1;

// A realistic form of about megabytes MB with the background the screen is read for;
// 0 MB is a form of a few lines.
std::string write_form(int megabytes) {
    std::string text;
    if (megabytes == kFirstPageOnly) {
        // Whole pages are written until the size is reached: any size under a page's is one.
        text = realform::make(realform::Language::Ufdl, 1000);
        text.insert(text.find('\n') + 1, "bgcolor = [\"255\", \"255\", \"240\"];\r\n");
    } else if (megabytes == 0) {
        text = "version = \"4.0.0\";\nbgcolor = [\"255\", \"255\", \"240\"];\n"
               "p1 = new page\n{\n     t = new label { value = \"A small form\"; }\n"
               "     f = new field { label = \"Name\"; value = \"Someone\"; size = [\"30\", \"1\"]; }\n}\n";
    } else {
        text = realform::make(realform::Language::Ufdl, size_t(megabytes) * 1000 * 1000);
        text.insert(text.find('\n') + 1, "bgcolor = [\"255\", \"255\", \"240\"];\r\n");
    }
    const std::string path = pwsbench::scratch_dir() + "/form" +
                             (megabytes == kFirstPageOnly ? std::string("page1") : std::to_string(megabytes)) + ".frm";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Where a program's resident memory lies, from /proc/PID/smaps: the heap, anonymous
// memory mapped on its own, and pages of files.
struct Parts {
    double heap = 0, mapped = 0, files = 0;
};

Parts resident_parts(pid_t pid) {
    Parts parts;
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    double *current = nullptr;
    while (std::getline(smaps, line)) {
        unsigned long begin = 0, end = 0;
        char perms[8] = {}, path[512] = {};
        unsigned long offset = 0, inode = 0;
        char device[16] = {};
        const int n = std::sscanf(line.c_str(), "%lx-%lx %7s %lx %15s %lu %511s", &begin, &end, perms, &offset, device,
                                  &inode, path);
        if (n >= 6) {
            // A mapping's first line: what comes after it counts toward this.
            if (n == 6) current = &parts.mapped;
            else if (std::strcmp(path, "[heap]") == 0) current = &parts.heap;
            else if (path[0] == '/') current = &parts.files;
            else current = nullptr;  // the stack, vdso and the like
        } else if (current && line.compare(0, 4, "Rss:") == 0) {
            *current += std::strtod(line.c_str() + 4, nullptr) * 1024.0;
        }
    }
    return parts;
}

struct Opened {
    double paint = 0, resident = 0;  // medians: seconds to the first paint, bytes resident then
    Parts parts;                     // the median of each part
};

bool open_in_viewer(pwsbench::PrivateScreen &screen, const std::vector<std::string> &env, const std::string &form,
                    Opened *out) {
    std::vector<double> paints, residents, heaps, mapped, files;
    for (int i = 0; i < kStarts; ++i) {
        screen.wait_clear();
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = pwsbench::start_program(TESSFORM_PROGRAM, {"--", form}, env);
        const double seconds = screen.wait_for(pid, start, pwsbench::page_colour, pwsbench::kPagePixels);
        const double resident = pwsbench::resident_bytes(pid);
        const Parts parts = resident_parts(pid);
        pwsbench::end_program(pid);
        if (seconds < 0 || resident <= 0) return false;
        paints.push_back(seconds);
        residents.push_back(resident);
        heaps.push_back(parts.heap);
        mapped.push_back(parts.mapped);
        files.push_back(parts.files);
    }
    out->paint = median(paints);
    out->resident = median(residents);
    out->parts = {median(heaps), median(mapped), median(files)};
    return true;
}

// The form library's read of the file's bytes with its first computes, in this process
// (the bytes taken from the file in the time counted, as the viewer's read does).
double library_read(const std::string &form) {
    std::vector<double> reads;
    for (int i = 0; i < kStarts; ++i) {
        const double seconds = pwsbench::timed_form_read(form);
        if (seconds < 0) return -1;
        reads.push_back(seconds);
    }
    return median(reads);
}

// The same read, each in a new process (read_form_once).
double library_read_new_process(const std::string &form) {
    const std::string out = pwsbench::scratch_dir() + "/read_once.out";
    std::vector<double> reads;
    for (int i = 0; i < kStarts; ++i) {
        const pid_t pid = pwsbench::start_program(READ_FORM_ONCE, {form}, {}, out);
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        double seconds = -1;
        std::ifstream(out) >> seconds;
        if (seconds < 0) return -1;
        reads.push_back(seconds);
    }
    return median(reads);
}

// What the form library holds with the file read (not counting the file's bytes), in
// this process.
double library_held(const std::string &form) {
    std::ifstream in(form, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PWSObject *read = nullptr;
    const pwsbench::StepMemory m = pwsbench::measure_step([&] { read = UFLReadFormFromString(text.c_str(), 2); });
    if (read) UFLDestroy(read);
    return m.held;
}

// Each part of opened above the same part of empty.
Parts above(const Parts &opened, const Parts &empty) {
    return {opened.heap - empty.heap, opened.mapped - empty.mapped, opened.files - empty.files};
}

// Where the growth above the viewer with a small form lies, each part against the file.
void parts_line(const std::string &name, const Parts &opened, const Parts &empty, double fileBytes) {
    const Parts grown = above(opened, empty);
    const double heap = grown.heap, mapped = grown.mapped, files = grown.files;
    std::printf("%s, where: heap %.1f MB, mapped on its own %.1f MB, files %.1f MB (%.2f, %.2f, %.2f times the file)\n",
                name.c_str(), heap / 1e6, mapped / 1e6, files / 1e6, heap / fileBytes, mapped / fileBytes,
                files / fileBytes);
    std::fflush(stdout);
}

// The realistic form's first page alone: what it adds above the small form, and where.
void first_page_line(const Opened &page, const Opened &empty) {
    const Parts grown = above(page.parts, empty.parts);
    std::printf("viewer_memory the realistic form's first page alone: %.1f MB (heap %.1f MB, mapped on its own "
                "%.1f MB, files %.1f MB)\n",
                (page.resident - empty.resident) / 1e6, grown.heap / 1e6, grown.mapped / 1e6, grown.files / 1e6);
    std::fflush(stdout);
}

void growth_line(const char *name, double oursPerMb, double peerPerMb) {
    std::printf("%s: %.1f ms/MB vs %.1f ms/MB = %.2f (goal <= 2.00)\n", name, oursPerMb * 1e3, peerPerMb * 1e3,
                peerPerMb > 0 ? oursPerMb / peerPerMb : 0);
    std::fflush(stdout);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("viewer_memory", [](benchmark::State &state) {
        for (auto _ : state) {
            pwsbench::PrivateScreen screen;
            if (!screen.ok()) return state.SkipWithError("no X server");
            if (!xfdlsetup::start_parsers()) return state.SkipWithError("the form library did not start");
            std::vector<std::string> env = pwsbench::user_folders(pwsbench::scratch_dir() + "/user");
            for (const std::string &v : screen.program_environment()) env.push_back(v);
            Opened empty;
            if (!open_in_viewer(screen, env, write_form(0), &empty))
                return state.SkipWithError("the viewer showed no page");
            pwsbench::memory_line("viewer_memory empty viewer (against 60 MB)", empty.resident, 60e6, 1.0);
            // What the viewer holds for the first page it shows (the same page at every
            // size): the part of each row above the form library's own.
            Opened firstPage;
            if (!open_in_viewer(screen, env, write_form(kFirstPageOnly), &firstPage))
                return state.SkipWithError("the viewer showed no page");
            first_page_line(firstPage, empty);
            Opened first;
            double firstRead = 0, firstNewRead = 0;
            for (int megabytes : {1, 5, 25}) {
                const std::string form = write_form(megabytes);
                struct stat st = {};
                stat(form.c_str(), &st);
                Opened opened;
                if (!open_in_viewer(screen, env, form, &opened))
                    return state.SkipWithError("the viewer showed no page");
                pwsbench::memory_line("viewer_memory " + std::to_string(megabytes) + "MB",
                                      opened.resident - empty.resident, double(st.st_size), 5.0);
                parts_line("viewer_memory " + std::to_string(megabytes) + "MB", opened.parts, empty.parts,
                           double(st.st_size));
                const double read = library_read(form);
                const double newRead = megabytes == 5 ? 0 : library_read_new_process(form);
                if (read < 0 || newRead < 0) return state.SkipWithError("the form library did not read the form");
                pwsbench::memory_line("viewer_memory " + std::to_string(megabytes) + "MB, the form library's own",
                                      library_held(form), double(st.st_size), 5.0);
                if (megabytes == 1) {
                    first = opened;
                    firstRead = read;
                    firstNewRead = newRead;
                } else if (megabytes == 25) {
                    const double ours = (opened.paint - first.paint) / 24;
                    growth_line("viewer_open_growth", ours, (read - firstRead) / 24);
                    growth_line("viewer_open_growth, against a new process's read", ours,
                                (newRead - firstNewRead) / 24);
                }
            }
        }
    })->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
