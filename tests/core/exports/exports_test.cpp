// The exported C interface of libpws41.so is exactly what the function tables
// mark exported: nothing missing, nothing extra.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../../support/pws_test_run.h"

namespace {

std::set<std::string> read_lines(const std::string &path) {
    std::set<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.insert(line);
    return out;
}

std::set<std::string> dynamic_symbols(const std::string &library) {
    std::set<std::string> out;
    std::istringstream lines(pwstest::run_program({"nm", "-D", "--defined-only", library}));
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // "<address> <kind> <name>"; the version node itself is not a symbol of ours.
        auto pos = line.rfind(' ');
        if (pos == std::string::npos) continue;
        std::string name = line.substr(pos + 1);
        if (name.empty() || line[pos - 1] == 'A') continue;
        out.insert(name);
    }
    return out;
}

}  // namespace

TEST(Exports, LibraryExportsExactlyTheTable) {
    std::set<std::string> wanted = read_lines(PWS_CORE_EXPORTS_FILE);
    ASSERT_FALSE(wanted.empty());
    std::set<std::string> actual = dynamic_symbols(PWS_CORE_LIBRARY);
    ASSERT_FALSE(actual.empty()) << "could not read the symbols of " << PWS_CORE_LIBRARY;
    for (const auto &name : wanted) EXPECT_TRUE(actual.count(name)) << "listed but not exported: " << name;
    for (const auto &name : actual) EXPECT_TRUE(wanted.count(name)) << "exported but not listed: " << name;
}
