// One edit of a field that ten computes depend on, the way a program makes it: the
// value set with UFLSetLiteral (which runs the computes) and both change lists taken
// with UFLGetChangeList and UFLGetFormatChangeList.  The same edit on forms of 1e3,
// 1e4 and 1e5 computes: what an edit costs must follow what it reaches, not the size
// of the form (goal: the edit on the largest form at most 1.5 times the edit on the
// smallest).
// The forms are read from UFDL text: pages of 50 fields, half of them plain values and
// half computes reading a value of their own page; the first page also holds the edited
// field and its ten dependents.
#include <string>

#include "cp_mem.h"
#include "pws_bench.h"
#include "pws_stubs.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

std::string form_text(int computes) {
    std::string t = "version = \"4.0.0\";\nPAGE1 = new page\n{\n     k = new field { value = \"1\"; }\n";
    for (int i = 0; i < 10; ++i)
        t += "     d" + std::to_string(i) + " = new field { value = k.value * \"" + std::to_string(i + 2) + "\"; }\n";
    int made = 10, page = 1, onPage = 11;
    while (made < computes) {
        if (onPage >= 50) {
            t += "}\nPAGE" + std::to_string(++page) + " = new page\n{\n";
            onPage = 0;
        }
        const std::string n = std::to_string(made);
        t += "     v" + n + " = new field { value = \"" + n + "\"; }\n";
        t += "     c" + n + " = new field { value = v" + n + ".value + \"1\"; }\n";
        onPage += 2;
        ++made;
    }
    return t + "}\n";
}

struct Form {
    PWSObject *form = nullptr;
    PWSObject *edited = nullptr;
    int flip = 0;  // kept across the benchmark's batches: every edit changes the value
};

void take_changes(PWSObject *form) {
    for (bool format : {false, true}) {
        for (;;) {
            int16_t count = 0;
            const uintptr_t list = format ? UFLGetFormatChangeList(form, &count) : UFLGetChangeList(form, &count);
            if (!list) break;
            cp_free(reinterpret_cast<void *>(list));
        }
    }
}

Form *form(int computes) {
    static Form forms[3];
    Form &f = forms[computes >= 100000 ? 2 : computes >= 10000 ? 1 : 0];
    if (f.form) return &f;
    static const bool started = xfdlsetup::start_parsers() != nullptr;
    if (!started) return nullptr;
    f.form = UFLReadFormFromString(form_text(computes).c_str(), 0);
    if (!f.form) return nullptr;
    f.edited = UFLDereference(f.form, "PAGE1.k.value", 0, UFL_SCOPE_OPTION);
    take_changes(f.form);
    return f.edited ? &f : nullptr;
}

void edit(benchmark::State &state, int computes) {
    Form *f = form(computes);
    if (!f) return state.SkipWithError("the form did not read");
    for (auto _ : state) {
        benchmark::DoNotOptimize(UFLSetLiteral(f->edited, (f->flip ^= 1) ? "2" : "3"));
        take_changes(f->form);
    }
}

const bool registered = [] {
    pwsbench::pair(
        "edit_growth", Measure::Time, 1.5, [](benchmark::State &state) { edit(state, 100000); },
        [](benchmark::State &state) { edit(state, 1000); });
    pwsbench::pair(
        "edit_growth 1e4 vs 1e3", Measure::Time, 1.5, [](benchmark::State &state) { edit(state, 10000); },
        [](benchmark::State &state) { edit(state, 1000); });
    return true;
}();

}  // namespace
