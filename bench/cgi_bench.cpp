// Translating a URL-encoded request body into a form of the form library: every field name is
// looked up among the names before it, so the translation must cost what the body
// holds, not its square (goal: a body of ten times as many distinct names costs at
// most 25 times as much: a linear cost, with the caches the larger form outgrows; a
// search of every name before would make it a hundred times).  The same goal holds for
// reading the file-based CGI environment's data file of as many keys.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "cp_mem.h"
#include "pws_bench.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_url/tm_environments.h"
#include "tess_url/tm_profile.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

const std::string &body(int names) {
    static std::string bodies[2];
    std::string &b = bodies[names > 10000 ? 1 : 0];
    if (b.empty())
        for (int i = 0; i < names; ++i) b += "field" + std::to_string(i) + "=value+" + std::to_string(i) + "&";
    return b;
}

// One translation of the body; false when it failed.
bool translate_once(const std::string &text) {
    static const bool started = xfdlsetup::start_parsers() != nullptr;
    if (!started) return false;
    TMInitRecord init;
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
    PWSObject *form = nullptr;
    const bool done = TMCGITranslateHTMLEncodedToForm(&init, pool, "application/x-www-form-urlencoded", &form) == 0;
    if (form) UFLDestroy(form);
    DPClose(&pool);
    cp_free(buffer);
    return done;
}

void translate(benchmark::State &state, int names) {
    const std::string &text = body(names);
    // Once before the timing: the heap grows to the size the translation needs.
    if (!translate_once(text)) {
        state.SkipWithError("the body did not translate");
        return;
    }
    for (auto _ : state) {
        if (!translate_once(text)) {
            state.SkipWithError("the body did not translate");
            return;
        }
    }
}

// The file-based CGI environment's data file with keys many names in one section (as a
// server lists a request's form fields), in a private temporary folder.
struct DataFiles {
    std::string folder, paths[2];
    ~DataFiles() {
        for (const std::string &path : paths) std::remove(path.c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

const std::string &data_file(int keys) {
    static DataFiles files;
    std::string &path = files.paths[keys > 10000 ? 1 : 0];
    if (files.folder.empty()) {
        char folder[] = "/tmp/pws_cgi_bench_XXXXXX";
        if (!mkdtemp(folder)) return path;
        files.folder = folder;
    }
    if (path.empty()) {
        path = files.folder + "/request" + std::to_string(keys) + ".ini";
        std::ofstream out(path);
        out << "[CGI]\nCGI Version=CGI/1.3a WIN\n[Form Literal]\n";
        for (int i = 0; i < keys; ++i) out << "field" << i << "=value " << i << "\n";
    }
    return path;
}

// Reading the data file: each key is looked for among the keys before it, so the read
// must cost what the file holds, not its square.
void read_data_file(benchmark::State &state, int keys) {
    const std::string &path = data_file(keys);
    for (auto _ : state) {
        TMProfile profile;
        if (path.empty() || !profile.load(path) || profile.keys("Form Literal").size() != size_t(keys)) {
            state.SkipWithError("the data file did not read");
            return;
        }
    }
}

const bool registered = [] {
    pwsbench::pair(
        "cgi names 100000 vs 10000", Measure::Time, 25.0, [](benchmark::State &state) { translate(state, 100000); },
        [](benchmark::State &state) { translate(state, 10000); });
    pwsbench::pair(
        "cgi data file keys 100000 vs 10000", Measure::Time, 25.0,
        [](benchmark::State &state) { read_data_file(state, 100000); },
        [](benchmark::State &state) { read_data_file(state, 10000); });
    return true;
}();

}  // namespace
