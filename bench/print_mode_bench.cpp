// Print mode end to end: `tessform -p FORM` printing a one-page and a fifty-page form
// to PDF files, its wall time against the processor time it used (user and system,
// from the finished process), so that the row's ratio is the share of the run spent
// waiting.  The program runs as a user's would: on the display there is, or on its own
// private X server where there is none.
//
// Print mode's automatic page prints one second after the form is shown and closes the
// viewer after two (whole seconds of the clock, so the print comes 0 to 1 s and the
// close 1 to 2 s after the page is armed): those waits are the page's own and are
// kept.  The wall time counted is the run's less those 2 s (both forms print in well
// under a second, so the close waits for its own time), so the row shows the waits of
// the program itself or less: the whole seconds of the clock make the page's waits 1 to
// 2 s, so a run can read up to 1 s low (the medians of five only smooth that).  The
// start of the private X server is in the wall time and not in the processor time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pws_bench.h"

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

// Runs tessform -p on form once; wall and processor seconds of the run.
bool print_once(const std::string &form, double *wall, double *cpu) {
    const std::string data = pwsbench::scratch_dir() + "/data";
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0) env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + data);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = TESSFORM_PROGRAM, option = "-p", dashes = "--", file = form;
    char *argv[] = {&program[0], &option[0], &dashes[0], &file[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The longest the automatic page waits for its close.
constexpr double kPageDelaySeconds = 2.0;

void run(benchmark::State &state, const std::string &form, bool wallTime) {
    for (auto _ : state) {
        double wall = 0, cpu = 0;
        if (!print_once(form, &wall, &cpu)) {
            state.SkipWithError("tessform -p failed");
            return;
        }
        state.SetIterationTime(wallTime ? std::max(wall - kPageDelaySeconds, 0.0) : cpu);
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
    return true;
}();

}  // namespace
