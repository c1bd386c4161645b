// Building a form node by node: a hundred nodes appended as last children of a page
// that already holds 1e5 siblings, against the same on a page of 1e3.  Appending must
// not walk the siblings already there, so building a page of n nodes costs in
// proportion to n (goal: an append on the large page at most 1.5 times one on the
// small page).  Two ways a form is built: the node functions the readers use
// (FNAppendChild), and a program's UFLCreate of a new field at the end of a page
// (computes suspended, as a program building a form has them).
// Each batch takes its nodes out again (from the end), so every batch meets the same
// page.
#include <string>

#include "pws_bench.h"
#include "pws_stubs.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

constexpr int kBatch = 100;

PWSObject *named(const char *name) {
    PWSObject *n = FNNew();
    if (n) FNSetNameCopy(n, name);
    return n;
}

// A detached page of siblings children, made once per size.
PWSObject *node_page(int siblings) {
    static PWSObject *pages[2];
    PWSObject *&page = pages[siblings >= 100000 ? 1 : 0];
    if (page) return page;
    static const bool started = xfdlsetup::start_parsers() != nullptr;  // the node class with the library
    if (!started) return nullptr;
    page = named("PAGE1");
    for (int i = 0; page && i < siblings; ++i) FNAppendChild(page, named(("f" + std::to_string(i)).c_str()));
    return page;
}

void append_nodes(benchmark::State &state, int siblings) {
    PWSObject *page = node_page(siblings);
    if (!page) return state.SkipWithError("no page");
    PWSObject *made[kBatch];
    for (auto _ : state) {
        for (PWSObject *&n : made) {
            n = FNNew();
            FNAppendChild(page, n);
        }
        for (int i = kBatch - 1; i >= 0; --i) FNDestroy(made[i]);
    }
}

// A form read from UFDL text with one page of siblings fields, made once per size.
PWSObject *form_page(int siblings) {
    static PWSObject *pages[2];
    PWSObject *&page = pages[siblings >= 100000 ? 1 : 0];
    if (page) return page;
    static const bool started = xfdlsetup::start_parsers() != nullptr;
    if (!started) return nullptr;
    std::string text = "version = \"4.0.0\";\nPAGE1 = new page\n{\n";
    for (int i = 0; i < siblings; ++i) text += "     f" + std::to_string(i) + " = new field { value = \"1\"; }\n";
    PWSObject *form = UFLReadFormFromString((text + "}\n").c_str(), 0);
    // Built as a program builds a form, with its computes suspended until it is whole
    // (each change of shape would otherwise compute the whole form again).
    if (!form || UFLSetActiveForComputationalSystem(form, -1) != 0) return nullptr;
    page = UFLDereference(form, "PAGE1", 0, UFL_SCOPE_PAGE);
    return page;
}

void create_fields(benchmark::State &state, int siblings) {
    PWSObject *page = form_page(siblings);
    if (!page) return state.SkipWithError("the form did not read");
    PWSObject *made[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            made[i] = UFLCreate(page, UFL_CREATE_LAST_CHILD, "field", nullptr, nullptr, ("n" + std::to_string(i)).c_str());
        for (int i = kBatch - 1; i >= 0; --i) UFLDestroy(made[i]);
    }
}

const bool registered = [] {
    pwsbench::pair(
        "append_growth 1e5 vs 1e3 siblings", Measure::Time, 1.5,
        [](benchmark::State &state) { append_nodes(state, 100000); },
        [](benchmark::State &state) { append_nodes(state, 1000); });
    pwsbench::pair(
        "append_growth UFLCreate 1e5 vs 1e3 fields, computes suspended", Measure::Time, 1.5,
        [](benchmark::State &state) { create_fields(state, 100000); },
        [](benchmark::State &state) { create_fields(state, 1000); });
    return true;
}();

}  // namespace
