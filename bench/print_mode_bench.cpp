// Print mode end to end: `tessform -p FORM` printing a one-page and a fifty-page form
// to PDF files, its own wall time against the processor time it used (user and system,
// from the finished process), so that the row's ratio is the share of the run spent
// waiting.  The program runs as a user's would: on the display there is, or on its own
// private X server where there is none.
//
// Print mode's automatic page prints one second after the form is shown and closes the
// viewer after two, on whole seconds of the clock: those waits are the form's and not
// the program's.  The program says on a pipe (PAGEWISE_DELAY_TRACE_FD) when the page's
// delays began, when each action fell due and when it had run; the run's wall time less
// the waits that leaves (from the delays' start, or the end of the action before, to the
// next action's due time) is the program's own: its start, the print, the close and the
// end, and any moment its loop is late for a due action.  The start of the private X
// server is in that time and not in the processor time.
//
// print_mode_vs_first_paint sets that own time for the sample order form against the
// processor time the viewer takes to show the same form on a screen (its first paint,
// read from the running program when the page shows): printing it whole should cost at
// most twice what showing it does.
//
// print_mode_1MiB_field prints a page whose one-line field holds a megabyte in 16,384
// lines of 64 characters against the same page holding a kilobyte of them: a box shows
// what fits in it, so the processor time and the resident peak of the run should barely
// grow with what the field holds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pws_bench.h"
#include "pws_bench_memory.h"
#include "pws_bench_screen.h"

extern char **environ;

namespace {

using pwsbench::Measure;

// A form of pages pages, each with a few items to lay out and print.
std::string make_form(int pages) {
    const std::string path = pwsbench::scratch_dir() + "/pages" + std::to_string(pages) + ".frm";
    std::ofstream out(path);
    out << "version = \"4.1.0\";\n";
    for (int p = 1; p <= pages; ++p) {
        out << "P" << p << " = new page {\n"
            << "  t = new label { value = \"Page " << p << "\"; fontinfo = [\"Helvetica\", \"14\", \"bold\"]; }\n"
            << "  n = new field { label = \"Name\"; value = \"Someone\"; size = [\"30\", \"1\"]; }\n"
            << "  a = new field { label = \"Address\"; value = \"A street\\nA town\"; size = [\"30\", \"3\"]; }\n"
            << "  c = new check { label = \"Agreed\"; value = \"on\"; }\n"
            << "}\n";
    }
    return path;
}

// A page with one one-line field holding lines lines of 64 characters (with their line ends).
std::string make_field_form(int lines) {
    const std::string path = pwsbench::scratch_dir() + "/field" + std::to_string(lines) + ".frm";
    std::ofstream out(path);
    out << "version = \"4.1.0\";\nP1 = new page {\n"
        << "  f = new field { label = \"Notes\"; size = [\"30\", \"1\"]; value = \"";
    for (int i = 0; i < lines; ++i) {
        std::string line = "Line " + std::to_string(100000 + i) + " of the notes a user pasted into the field";
        line.resize(63, '.');
        out << line << "\\n";
    }
    out << "\"; }\n}\n";
    return path;
}

// The seconds of a run the form asked the program to wait, from its delay trace: from
// the delays' start (or the end of the action that ran before) to the next action's due
// time, when that is later.  -1 when the trace shows no action run.
double form_waits(const std::string &trace) {
    double waits = 0, freeSince = -1;
    bool ran = false;
    std::istringstream lines(trace);
    std::string mark;
    double ms = 0;
    std::string rest;
    while (lines >> mark >> ms) {
        std::getline(lines, rest);
        if (mark == "armed") {
            if (freeSince < 0) freeSince = ms;
        } else if (mark == "due") {
            if (freeSince >= 0 && ms > freeSince) waits += (ms - freeSince) / 1000.0;
            freeSince = -1;
        } else if (mark == "done") {
            freeSince = ms;
            ran = true;
        }
    }
    return ran ? waits : -1;
}

// Runs tessform -p on form once: the wall and processor seconds of the run, and the
// seconds of it the form's delays asked for.
bool print_once(const std::string &form, double *wall, double *cpu, double *waits, double *peak = nullptr) {
    const std::string data = pwsbench::scratch_dir() + "/data";
    int trace[2];
    if (pipe2(trace, O_CLOEXEC) != 0) return false;
    constexpr int kTraceFd = 3;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 && std::strncmp(*e, "PAGEWISE_DELAY_TRACE_FD=", 24) != 0)
            env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + data);
    env.push_back("PAGEWISE_DELAY_TRACE_FD=" + std::to_string(kTraceFd));
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = TESSFORM_PROGRAM, option = "-p", dashes = "--", file = form;
    char *argv[] = {&program[0], &option[0], &dashes[0], &file[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, trace[1], kTraceFd);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(trace[1]);
    if (spawned != 0) {
        close(trace[0]);
        return false;
    }
    // Read while it runs (a trace is a few lines, but a pipe is never left to fill).
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(trace[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(trace[0]);
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    *waits = form_waits(text);
    // The largest resident peak of the program and the processes it waited for.
    if (peak) *peak = double(usage.ru_maxrss) * 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && *waits >= 0;
}

void run(benchmark::State &state, const std::string &form, bool wallTime) {
    for (auto _ : state) {
        double wall = 0, cpu = 0, waits = 0;
        if (!print_once(form, &wall, &cpu, &waits)) {
            state.SkipWithError("tessform -p failed, or its delay trace showed no action run");
            return;
        }
        state.SetIterationTime(wallTime ? wall - waits : cpu);
    }
}

// The processor seconds the viewer has used when the order form's page first shows
// on a screen of the run's own (its first paint), read from the running program.
void first_paint_cpu(benchmark::State &state) {
    // Ended with the program (a screen made and never deleted outlived each run).
    static pwsbench::PrivateScreen screenOfRun;
    pwsbench::PrivateScreen *screen = &screenOfRun;
    if (!screen->ok()) {
        state.SkipWithError("no X server");
        return;
    }
    std::vector<std::string> env = pwsbench::user_folders(pwsbench::scratch_dir() + "/paint");
    for (const std::string &v : screen->program_environment()) env.push_back(v);
    for (auto _ : state) {
        screen->wait_clear();
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = pwsbench::start_program(TESSFORM_PROGRAM, {"--", BENCH_ORDER_FORM}, env);
        const bool shown = screen->wait_for(pid, start, pwsbench::page_colour, pwsbench::kPagePixels) >= 0;
        double cpu = -1;
        if (shown) {
            std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(statFile, line);
            // After the name (which may hold blanks): state, then utime and stime as
            // fields 12 and 13 of the rest, in clock ticks.
            std::istringstream rest(line.substr(line.rfind(')') + 2));
            std::string field;
            double utime = 0, stime = 0;
            for (int i = 1; i <= 13 && rest >> field; ++i) {
                if (i == 12) utime = std::stod(field);
                if (i == 13) stime = std::stod(field);
            }
            cpu = (utime + stime) / double(sysconf(_SC_CLK_TCK));
        }
        pwsbench::end_program(pid);
        if (cpu < 0) {
            state.SkipWithError("tessform showed no page");
            return;
        }
        state.SetIterationTime(cpu);
    }
}

const bool registered = [] {
    for (int pages : {1, 50}) {
        const std::string name = pages == 1 ? "print_mode_1page" : "print_mode_50pages";
        auto r = pwsbench::pair(
            name, Measure::Time, 1.3, [pages](benchmark::State &state) { run(state, make_form(pages), true); },
            [pages](benchmark::State &state) { run(state, make_form(pages), false); }, true);
        for (auto *b : {r.ours, r.peer}) b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    }
    // A megabyte in a one-line field against a kilobyte: processor time, then the peak.
    const int kMegabyteLines = 16384, kKilobyteLines = 16;
    auto field = pwsbench::pair(
        "print_mode_1MiB_field", Measure::Time, 1.5,
        [=](benchmark::State &state) { run(state, make_field_form(kMegabyteLines), false); },
        [=](benchmark::State &state) { run(state, make_field_form(kKilobyteLines), false); }, true);
    for (auto *b : {field.ours, field.peer}) b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    benchmark::RegisterBenchmark("print_mode_1MiB_field_peak", [=](benchmark::State &state) {
        for (auto _ : state) {
            double peaks[2] = {};
            const int lines[2] = {kMegabyteLines, kKilobyteLines};
            for (int i = 0; i < 2; ++i) {
                double wall = 0, cpu = 0, waits = 0;
                if (!print_once(make_field_form(lines[i]), &wall, &cpu, &waits, &peaks[i])) {
                    state.SkipWithError("tessform -p failed, or its delay trace showed no action run");
                    return;
                }
            }
            pwsbench::memory_line("print_mode_1MiB_field peak", peaks[0], peaks[1], 1.5);
        }
    })->Iterations(1)->Repetitions(1);
    // The whole print of the order form (its own time, as above) against the processor
    // time its first paint takes in the viewer.
    auto r = pwsbench::pair(
        "print_mode_vs_first_paint", Measure::Time, 2.0,
        [](benchmark::State &state) { run(state, BENCH_ORDER_FORM, true); }, &first_paint_cpu, true);
    for (auto *b : {r.ours, r.peer}) b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    return true;
}();

}  // namespace
