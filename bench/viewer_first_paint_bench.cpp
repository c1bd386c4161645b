// The viewer's first paint: `tessform FORM` started on an X server of the run's own
// until the form's page is on the screen, against the least a wx program shows (a bare
// frame with one text control on a panel of the page's colour, bench/support), started
// the same way until its panel is on the screen.  For information, the same against a
// PDF viewer (mupdf) started on the viewer's own print of the form.  All are read off
// the screen the same way: the page's colour, the sample order form's background,
// covering a good part of a page.
#include <dirent.h>

#include <chrono>
#include <string>
#include <vector>

#include "pws_bench.h"
#include "pws_bench_screen.h"

using pwsbench::Measure;

namespace {

struct Setup {
    pwsbench::PrivateScreen screen;
    std::vector<std::string> env;
    std::string pdf;
    bool ok = false;
};

// The screen, the folders, and the form printed to a PDF by the viewer itself; ended
// with the program (a screen made and never deleted outlived each run).
Setup &setup() {
    static Setup setupOfRun;
    static Setup *s = [] {
        Setup *made = &setupOfRun;
        if (!made->screen.ok()) return made;
        made->env = pwsbench::user_folders(pwsbench::scratch_dir() + "/user");
        for (const std::string &v : made->screen.program_environment()) made->env.push_back(v);
        const pid_t pid = pwsbench::start_program(TESSFORM_PROGRAM, {"-p", "--", BENCH_ORDER_FORM}, made->env);
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return made;
        const std::string printed = pwsbench::scratch_dir() + "/user/XDG_DATA_HOME/pagewise/printed";
        if (DIR *d = opendir(printed.c_str())) {
            while (struct dirent *e = readdir(d)) {
                const std::string name = e->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) made->pdf = printed + "/" + name;
            }
            closedir(d);
        }
        made->ok = !made->pdf.empty();
        return made;
    }();
    return *s;
}

// Starts program on args and sets the iteration's time to its first paint.
void first_paint(benchmark::State &state, const std::string &program, const std::vector<std::string> &args) {
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("no X server, or the form did not print");
        return;
    }
    for (auto _ : state) {
        s.screen.wait_clear();
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = pwsbench::start_program(program, args, s.env);
        const double seconds =
            s.screen.wait_for(pid, start, pwsbench::page_colour, pwsbench::kPagePixels);
        pwsbench::end_program(pid);
        if (seconds < 0) {
            state.SkipWithError((program + " showed no page").c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

const bool registered = [] {
    const auto viewer = [](benchmark::State &state) { first_paint(state, TESSFORM_PROGRAM, {"--", BENCH_ORDER_FORM}); };
    auto bare = pwsbench::pair(
        "viewer_first_paint", Measure::Time, 1.5, viewer,
        [](benchmark::State &state) { first_paint(state, BARE_FRAME_PROGRAM, {}); }, true);
    auto pdf = pwsbench::pair(
        "viewer_first_paint_vs_pdf_viewer", Measure::Time, pwsbench::kInformation, viewer,
        [](benchmark::State &state) { first_paint(state, "mupdf", {"-r", "96", setup().pdf}); }, true);
    for (auto *b : {bare.ours, bare.peer, pdf.ours, pdf.peer})
        b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    return true;
}();

}  // namespace
