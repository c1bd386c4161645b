// Shared helpers of the file utility tests: a private temporary folder per test
// and small file readers and writers.
#ifndef TESSUTIL_FILES_TEST_SUPPORT_H
#define TESSUTIL_FILES_TEST_SUPPORT_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "tess_err.h"

using pwstest::TempDir;

inline void write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The message and location of the last report, or 0 when nothing was reported since the clear.
struct LastReport {
    uint32_t message = 0, location = 0;
    int32_t type = 0, code = 0;
    std::string text;
};

inline void clear_reports() { TEClearError(0); }

inline LastReport last_report() {
    LastReport r;
    char *text = nullptr;
    TERetrieveError(0, nullptr, &r.type, &r.code, &r.location, &r.message, &text);
    if (text) r.text = text;
    cp_free(text);
    return r;
}

// Owns a cp_malloc text.
struct Text {
    char *p = nullptr;
    explicit Text(char *text) : p(text) {}
    ~Text() { cp_free(p); }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    bool null() const { return p == nullptr; }
    std::string str() const { return p ? p : "<null>"; }
};

#endif
