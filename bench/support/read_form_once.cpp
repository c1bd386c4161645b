// One read of a form file by the form library in a process of its own, which has read
// nothing before, as the viewer's read is: prints the seconds it took (the form
// library's and the parsers' code linked in, as the benchmarks' own reads are).
//
//   read_form_once FILE
#include <cstdio>

#include "pw_base.h"
#include "pws_bench_read.h"
#include "pws_display.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "xfdl_parsers_setup.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_form_once FILE\n");
        return 2;
    }
    // The core as the benchmark programs start it (a message box answers at once).
    PWSSetDisplayHook([](void *, const char *, const char *, uint32_t) { return int32_t{PWS_IDOK}; }, nullptr);
    if (TGInitialize() != 0 || TEInitialize(theGlobalSystem) != 0 || !xfdlsetup::start_parsers()) return 1;
    const double seconds = pwsbench::timed_form_read(argv[1]);
    if (seconds < 0) return 1;
    std::printf("%.6f\n", seconds);
    return 0;
}
