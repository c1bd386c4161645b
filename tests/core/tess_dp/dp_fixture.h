// Shared by the data-pool tests: a quiet error display, a reader of error records,
// a private temporary folder per test (also registered as the core's temporary
// folder, so filters spool there) and small helpers over memory pools.
#ifndef DP_FIXTURE_H
#define DP_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_records.h"
#include "cp_mem.h"
#include "tess_dp/dp_internal.h"
#include "pw_base.h"
#include "pws_display.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace dptest {

using pwstest::last_record;
using pwstest::Record;

// True when some record of the history carries message (read from the history text).
inline bool history_has(uint32_t message, uint32_t location) {
    Record r = last_record(TE_ERROR);
    if (r.message == message && (location == 0 || r.location == location)) return true;
    r = last_record(TE_ERRORINFO);
    return r.message == message && (location == 0 || r.location == location);
}

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        PWSSetDisplayHook([](void *, const char *, const char *, uint32_t) { return int32_t{PWS_IDOK}; }, nullptr);
        ASSERT_FALSE(temp_.path().empty());
        dir_ = temp_.path();
        TGDeRegisterGlobal(0, TG_KEY_TEMP_FOLDER);
        ASSERT_EQ(TGRegisterGlobal(0, TG_KEY_TEMP_FOLDER, reinterpret_cast<uintptr_t>(dir_.c_str())), 0);
        TEClearError(theGlobalSystem);
    }
    void TearDown() override {
        TGDeRegisterGlobal(0, TG_KEY_TEMP_FOLDER);
        temp_.remove();
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // The names in the temporary folder.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        if (DIR *d = opendir(dir_.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
    static std::string read_file(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_file(const std::string &p, const std::string &bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
    pwstest::TempDir temp_{"dp_test_"};
    std::string dir_;
};

// A memory pool's data: its buffer's first bytes up to the pool's size.
inline std::string contents(PWSObject *pool) {
    DPPoolState *st = DPPoolStateOf(pool);
    if (!st || !*st->buffer) return {};
    return std::string(static_cast<const char *>(*st->buffer), st->size);
}

// A memory pool in mode "rb" over a copy of bytes; the copy is freed with the holder.
struct Source {
    explicit Source(const std::string &bytes) {
        buffer = cp_malloc(bytes.size() + 1);
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        pool = DPOpenMem(&buffer, static_cast<int32_t>(bytes.size()), "rb");
    }
    ~Source() {
        DPClose(&pool);
        cp_free(buffer);
    }
    void *buffer = nullptr;
    PWSObject *pool = nullptr;
};

// An empty memory pool in mode "wb" collecting what is written to it.
struct Sink {
    Sink() { pool = DPOpenMem(&buffer, 0, "wb"); }
    ~Sink() {
        DPClose(&pool);
        cp_free(buffer);
    }
    std::string data() const { return contents(pool); }
    void *buffer = nullptr;
    PWSObject *pool = nullptr;
};

// Bytes that compress poorly but not randomly: the same every run.
inline std::string pattern(size_t n, uint32_t seed = 1) {
    std::string out(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>((i % 7 == 0) ? 'a' + (x >> 24) % 26 : (x >> 16) & 0xFF);
    }
    return out;
}

}  // namespace dptest

#endif
