// A form whose computes build its rows when it opens: 10,000 fields, each copying a
// row item of 10 options after the row while it is empty, read from its text, against
// the same form with the 10,000 rows and the fields' values written in it (goal: at
// most 3 times the time).  Both must read whole: a read that gives fewer items is an
// error, not a figure.
#include <string>

#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_nodeops.h"
#include "pws_bench.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

constexpr int kRows = 10000;

// The row's options: its value and nine more.
std::string row_options() {
    std::string options = "value = \"row\"; label = \"Row\"; help = \"h\";";
    for (char c = 'a'; c < 'a' + 7; ++c) options += std::string(" x_") + c + " = \"" + c + "\";";
    return options;
}

// The form: the row, then kRows fields; built: each field copies the row while empty,
// written: the copies stand after the row and each field holds the value its compute
// gave it.
std::string form_text(bool built) {
    std::string text = "version = \"4.1.0\";\np = new page {\n tmpl = new field { " + row_options() + " }\n";
    if (!built)
        for (int k = kRows; k-- > 0;) text += " row" + std::to_string(k) + " = new field { " + row_options() + " }\n";
    for (int k = 0; k < kRows; ++k) {
        const std::string b = "b" + std::to_string(k);
        text += " " + b + " = new field { value = " +
                (built ? "(" + b + ".value == \"\") ? duplicate(\"tmpl\", \"item\", \"tmpl\", \"item\", "
                                   "\"after_sibling\") : " + b + ".value"
                       : "\"p.row" + std::to_string(k) + "\"") +
                "; }\n";
    }
    return text + "}\n";
}

size_t items_of(PWSObject *form) {
    size_t items = 0;
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page))
        for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item)) ++items;
    return items;
}

PWSObject *read_text(const std::string &text) {
    static const bool started = xfdlsetup::start_parsers() != nullptr;
    return started ? PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0) : nullptr;
}

// The items of the written form: what the built one must hold once read.
size_t whole() {
    static const size_t items = [] {
        PWSObject *form = read_text(form_text(false));
        const size_t n = form ? items_of(form) : 0;
        if (form) FNDestroy(form);
        return n;
    }();
    return items;
}

void read(benchmark::State &state, bool built) {
    const std::string text = form_text(built);
    const size_t expected = whole();
    for (auto _ : state) {
        PWSObject *form = read_text(text);
        state.PauseTiming();
        const size_t items = form ? items_of(form) : 0;
        if (items < size_t{2} * kRows || items != expected) {
            state.SkipWithError("the form did not read whole");
            if (form) FNDestroy(form);
            return;
        }
        FNDestroy(form);
        state.ResumeTiming();
    }
}

const bool registered = [] {
    // The written form first: its items are the measure of a whole read.
    auto pairs = pwsbench::pair(
        "rows_built_by_computes_10000", Measure::Time, 3.0, [](benchmark::State &state) { read(state, true); },
        [](benchmark::State &state) { read(state, false); });
    pairs.ours->Iterations(10)->Unit(benchmark::kMillisecond);
    pairs.peer->Iterations(10)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
