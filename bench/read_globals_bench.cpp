// A read giving the pages of a 5 MB form (about 330 pages, none with a global item as
// written) their global items: knowing the pages beside each one from one look at the
// form, against making them page by page the general way, which walks the later pages
// still without one for each page.  The same parsed tree is given to both; the parse
// itself is not counted.
#include <string>

#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "pws_bench.h"
#include "realistic_form.h"
#include "tess_dp.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

const std::string &form_text() {
    static const std::string text = realform::make(realform::Language::Ufdl, 5u * 1000 * 1000);
    return text;
}

// The tree the UFDL parser builds of the form, before the read's own steps; NULL when
// the parsers did not start or the parse failed.
PWSObject *parse() {
    static PWSObject *parser = xfdlsetup::start_parsers()
                                   ? fl_find_parser_by_version(fl_xfdl_object(), "3.0.0", 0)
                                   : nullptr;
    if (!parser) return nullptr;
    void *buffer = const_cast<char *>(form_text().data());
    PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(form_text().size()), "rb");
    PWSObject *made = nullptr;
    if (ParserReadData(parser, pool, 0, &made) != 0) made = nullptr;
    DPClose(&pool);
    FormLibData *data = made ? FNGetGlobal(made) : nullptr;
    if (data) data->computesOff = -1;  // as the read holds them back at this step
    return data ? made : nullptr;
}

void run(benchmark::State &state, int16_t (*add)(PWSObject *, PWSObject *, uint32_t)) {
    for (auto _ : state) {
        state.PauseTiming();
        PWSObject *form = parse();
        state.ResumeTiming();
        if (!form || add(fl_xfdl_object(), form, 0) != 0) {
            state.SkipWithError("the form did not read");
            if (form) FNDestroy(form);
            return;
        }
        state.PauseTiming();
        FNDestroy(form);
        state.ResumeTiming();
    }
}

const bool registered = [] {
    auto pairs = pwsbench::pair(
        "read_page_globals_5MB", Measure::Time, 0.5,
        [](benchmark::State &state) { run(state, fl_add_page_globals_in_order); },
        [](benchmark::State &state) { run(state, fl_add_page_globals); });
    pairs.ours->Iterations(5)->Unit(benchmark::kMillisecond);
    pairs.peer->Iterations(5)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
