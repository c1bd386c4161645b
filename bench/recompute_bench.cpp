// Recomputation: a form of 10,000 computes in which one field has 10 dependents.
// One edit of that field as a program makes it (UFLSetLiteral sets the value and runs
// the computes that depend on it; the change lists are taken with UFLGetChangeList and
// UFLGetFormatChangeList) is measured against a full recompute of the same form; the
// edit must cost what depends on it, not what the form holds (goal: at most 1% of the
// full run).
#include <string>
#include <vector>

#include "cp_mem.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_nodeops.h"
#include "change_lists.h"
#include "form_library.h"
#include "pws_bench.h"
#include "pwx_registry.h"
#include "ufl_node.h"

using pwsbench::Measure;
using pwsforms::take_changes;

namespace {

constexpr int kComputes = 10000;
constexpr int kSources = 1000;
constexpr int kDependents = 10;

PWSObject *named(PWSObject *parent, const std::string &name, uint16_t code) {
    PWSObject *n = FNNew();
    FNSetName(n, cp_strdup(name.c_str()));
    FNSetTypeCode(n, code);
    if (parent) FNAppendChild(parent, n);
    return n;
}

ComputeNode *node(int16_t kind, const char *value, ComputeNode *left = nullptr, ComputeNode *right = nullptr) {
    ComputeNode *n = CNNew();
    CNSetTypeCode(n, kind);
    CNSetValue(n, cp_strdup(value));
    CNSetLeft(n, left);
    CNSetRight(n, right);
    return n;
}

struct Form {
    PWSObject *form = nullptr;
    PWSObject *edited = nullptr;
};

// Sources s0..s999 and computes c_i = s_k.value + "1": s0 feeds the first ten
// computes, every other compute reads one of s1..s999.
Form &form() {
    static Form f;
    if (f.form) return f;
    pwsforms::start_form_library();
    f.form = named(nullptr, "form", 0);
    PWSObject *page = named(f.form, "p", 0);
    for (int i = 0; i < kSources; ++i) {
        PWSObject *v = named(named(page, "s" + std::to_string(i), 0x2009), "value", 0x4036);
        FNSetValue(v, cp_strdup("1"), 0);
        if (i == 0) f.edited = v;
    }
    for (int i = 0; i < kComputes; ++i) {
        const int source = i < kDependents ? 0 : 1 + i % (kSources - 1);
        const std::string reference = "s" + std::to_string(source) + ".value";
        PWSObject *v = named(named(page, "c" + std::to_string(i), 0x2009), "value", 0x4036);
        FNSetComputeNode(v, node(UFL_TOKEN_PLUS, nullptr, node(UFL_TOKEN_IDENT, reference.c_str()),
                                 node(UFL_TOKEN_QSTRING, "1")));
    }
    CNRunComputes(f.form, nullptr);
    return f;
}

// A backward chain: f_i = f_(i+1).value + "1", the last field plain, every compute
// reading the one after it in the document.  An edit of the last field comes through
// to the first in one run, each compute evaluated at most twice: the cost of the edit
// grows with the chain's length, not with its square (goal: the chain ten times as long
// costs at most 20 times as much: linear, with a logarithm for the computes waiting in
// order and the caches the longer chain outgrows).
//
// A circle: the same, the last field reading the first.  An edit of its first field
// goes round the circle until the computes were evaluated 25 times each in the run,
// each evaluation changing a value: the run must cost what those evaluations cost, not
// the circle's square (goals: a circle of 100,000 settles within 15 times what an edit
// at the far end of a chain of 100,000 costs - each compute of the circle is evaluated
// up to 25 times, each of the chain's once or twice, so about 12 is the floor - and
// within 20 times what a circle of 10,000 costs, as the chains).
struct Backward {
    PWSObject *form = nullptr;
    PWSObject *edited = nullptr;  // the chain's last field, the circle's first
    int flip = 0;  // kept across the benchmark's batches: every edit changes the value
};

Backward &backward(int length, bool circle) {
    static Backward made[4];
    Backward &b = made[(circle ? 2 : 0) + (length > 10000 ? 1 : 0)];
    if (b.form) return b;
    form();  // the registry and the field types
    b.form = named(nullptr, "form", 0);
    PWSObject *page = named(b.form, "p", 0);
    for (int i = 0; i < length; ++i) {
        PWSObject *v = named(named(page, "f" + std::to_string(i), 0x2009), "value", 0x4036);
        if (i == (circle ? 0 : length - 1)) b.edited = v;
        if (i + 1 == length && !circle) {
            FNSetValue(v, cp_strdup("1"), 0);
            break;
        }
        const std::string reference = "f" + std::to_string((i + 1) % length) + ".value";
        FNSetComputeNode(v, node(UFL_TOKEN_PLUS, nullptr, node(UFL_TOKEN_IDENT, reference.c_str()),
                                 node(UFL_TOKEN_QSTRING, "1")));
    }
    CNRunComputes(b.form, nullptr);
    take_changes(b.form);
    return b;
}

void edit(benchmark::State &state, int length, bool circle) {
    Backward &b = backward(length, circle);
    for (auto _ : state) {
        FNSetValue(b.edited, cp_strdup((b.flip ^= 1) ? "2" : "3"), 0);
        benchmark::DoNotOptimize(CNRunComputes(b.form, b.edited));
        take_changes(b.form);
    }
}

const bool registered = [] {
    pwsbench::pair(
        "recompute", Measure::Time, 0.01,
        [](benchmark::State &state) {
            Form &f = form();
            int flip = 0;
            for (auto _ : state) {
                benchmark::DoNotOptimize(PWS_formNodeP_UFLSetLiteral(f.edited, (flip ^= 1) ? "2" : "3"));
                take_changes(f.form);
            }
        },
        [](benchmark::State &state) {
            Form &f = form();
            for (auto _ : state) {
                benchmark::DoNotOptimize(CNRunComputes(f.form, nullptr));
                take_changes(f.form);
            }
        });
    pwsbench::pair(
        "backward chain 100000 vs 10000", Measure::Time, 20.0,
        [](benchmark::State &state) { edit(state, 100000, false); },
        [](benchmark::State &state) { edit(state, 10000, false); });
    pwsbench::pair(
        "circle 100000 vs chain 100000", Measure::Time, 15.0,
        [](benchmark::State &state) { edit(state, 100000, true); },
        [](benchmark::State &state) { edit(state, 100000, false); });
    pwsbench::pair(
        "circle 100000 vs 10000", Measure::Time, 20.0,
        [](benchmark::State &state) { edit(state, 100000, true); },
        [](benchmark::State &state) { edit(state, 10000, true); });
    return true;
}();

}  // namespace
