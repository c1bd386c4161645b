// Text searches of computes: strstr of a needle of 512 KiB (blanks and a "b") in a text
// of 1 MiB of blanks, the needle nearly matching at every place, evaluated by a form's
// compute as an edit of the needle makes it evaluate, against the C library's memmem
// over the same texts (goal: at most three times as long: the search reads each text
// once, not once a place).
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/fl_slots.h"
#include "form_library.h"
#include "pws_bench.h"
#include "ufl_node.h"

using pwsbench::Measure;

namespace {

const std::string &haystack() {
    static const std::string text(1 << 20, ' ');
    return text;
}

const std::string &needle() {
    static const std::string text = std::string(512 << 10, ' ') + "b";
    return text;
}

PWSObject *value_option(PWSObject *page, const char *name, const char *value) {
    PWSObject *item = FNNew();
    FNSetName(item, cp_strdup(name));
    FNSetTypeCode(item, FL_ITEM_FIELD);
    FNAppendChild(page, item);
    PWSObject *v = FNNew();
    FNSetName(v, cp_strdup("value"));
    FNSetTypeCode(v, FL_OPTION_VALUE);
    FNSetValue(v, cp_strdup(value), 0);
    FNAppendChild(item, v);
    return v;
}

ComputeNode *node(int16_t kind, const char *value, ComputeNode *right = nullptr) {
    ComputeNode *n = CNNew();
    CNSetTypeCode(n, kind);
    CNSetValue(n, value ? cp_strdup(value) : nullptr);
    CNSetRight(n, right);
    return n;
}

// A form of T (the text), N (the needle) and found = strstr(T.value, N.value).
struct Form {
    PWSObject *form = nullptr, *needle = nullptr, *found = nullptr;
};

Form &form() {
    static Form f;
    if (f.form) return f;
    pwsforms::start_form_library();
    f.form = FNNew();
    FNSetName(f.form, cp_strdup("form"));
    PWSObject *page = FNNew();
    FNSetName(page, cp_strdup("p"));
    FNAppendChild(f.form, page);
    value_option(page, "T", haystack().c_str());
    f.needle = value_option(page, "N", needle().c_str());
    f.found = value_option(page, "found", "");
    PWSObject *first = FNNew(), *second = FNNew();
    FNSetComputeNode(first, node(UFL_TOKEN_IDENT, "T.value"));
    FNSetComputeNode(second, node(UFL_TOKEN_IDENT, "N.value"));
    FNAppend(first, second);
    ComputeNode *arguments = CNNew();
    CNSetTypeCode(arguments, UFL_KIND_ARGLIST);
    CNSetValue(arguments, first);
    FNSetComputeNode(f.found, node(UFL_KIND_CALL, "strstr", arguments));
    CNRunComputes(f.form, nullptr);
    const char *found = FNGetValue(f.found, 0);
    if (!found || std::strcmp(found, "-1") != 0) std::abort();  // the search must have run
    return f;
}

const bool registered = [] {
    pwsbench::pair(
        "strstr 512 KiB in 1 MiB vs memmem", Measure::Time, 3.0,
        [](benchmark::State &state) {
            Form &f = form();
            for (auto _ : state) {
                FNSetValue(f.needle, cp_strdup(needle().c_str()), 0);
                benchmark::DoNotOptimize(CNRunComputes(f.form, f.needle));
            }
        },
        [](benchmark::State &state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(
                    memmem(haystack().data(), haystack().size(), needle().data(), needle().size()));
        });
    return true;
}();

}  // namespace
