// The staged module formcore.pwx: it exports exactly the names its tables mark
// exported, and its soname is the name the parser modules record as DT_NEEDED.
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_run.h"

namespace {

std::string run(const std::vector<std::string> &argv) { return pwstest::run_program(argv); }

TEST(FormcoreModule, ExportsExactlyItsTableAndNamesItselfByItsFileName) {
    std::set<std::string> wanted;
    std::ifstream in(FORMCORE_EXPORTS_FILE);
    // One name per line. The set folds duplicates, and a file that fails to open yields no lines,
    // leaving the set empty.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) wanted.insert(line);
    // Stops here when the list is missing or cut short: with an empty list the first loop below
    // would check nothing.
    ASSERT_GT(wanted.size(), 80u);
    EXPECT_TRUE(wanted.count("C_ExtensionInit") && wanted.count("FNNew") && wanted.count("CNGeneratePrintString") && wanted.count("UFLSetParserTokens"));

    std::set<std::string> actual;
    // The dynamic table is what a loader sees; --defined-only drops the symbols the module merely
    // imports.
    std::string symbols = run({"nm", "-D", "--defined-only", FORMCORE_MODULE});
    size_t start = 0;
    // Only text ended by a newline counts as a line, so a trailing fragment is ignored.
    for (size_t end; (end = symbols.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = symbols.substr(start, end - start);
        size_t space = line.rfind(' ');
        // nm prints address, type letter, name. In "0000000000001139 T FNNew" the last space
        // precedes FNNew and the character before it is T. Type A marks absolute symbols, which
        // are not functions or data of the module.
        if (space == std::string::npos || line[space - 1] == 'A') continue;
        actual.insert(line.substr(space + 1));
    }
    // Two passes, one in each direction, make the sets equal and name every difference instead of
    // stopping at the first.
    for (const auto &name : wanted) EXPECT_TRUE(actual.count(name)) << "listed but not exported: " << name;
    for (const auto &name : actual) EXPECT_TRUE(wanted.count(name)) << "exported but not listed: " << name;

    std::string dynamic = run({"readelf", "-d", FORMCORE_MODULE});
    EXPECT_NE(dynamic.find("Library soname: [formcore.pwx]"), std::string::npos) << dynamic;
    // The module reaches the core only through its client layer.
    EXPECT_EQ(dynamic.find("libpws41"), std::string::npos);
}

}  // namespace

namespace {

// A real process: the probe finds the staged core by PAGEWISE_SYSTEM_DIR and loads
// the staged module, which finds the same core through its own client layer.
TEST(FormcoreModule, LoadedLikeTheScanLoadsItItSharesTheCore) {
    pwstest::TempDir dir("pws_formcore_probe_");
    const std::string tmp = dir.path();
    ASSERT_FALSE(tmp.empty());
    // env removes the two inherited variables, so the caller's library search path cannot decide
    // which libraries the probe loads.
    std::string output = run({"env", "-u", "XDG_RUNTIME_DIR", "-u", "LD_LIBRARY_PATH",
                              "PAGEWISE_SYSTEM_DIR=" + std::string(PWS_STAGE_DIR) + "/lib", "TMPDIR=" + tmp,
                              FORMCORE_PROBE, FORMCORE_MODULE});
    // The added newline ties the match to the line's end: "depth=3" does not accept "depth=30".
    auto has = [&](const std::string &line) { return output.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("core=up")) << output;
    EXPECT_TRUE(has("createform=0 application/x-xfdl")) << output;
    EXPECT_TRUE(has("unique=global1 version=04010300")) << output;
    EXPECT_TRUE(has("library=formcore library v10")) << output;
    EXPECT_TRUE(has("gzipwrite=0 application/x-xfdl; content-encoding=\"gzip\"")) << output;
    EXPECT_TRUE(has("gzipread=0 application/x-xfdl; content-encoding=\"gzip\" page=P1 version=04010300")) << output;
    EXPECT_TRUE(has("depth=3")) << output;
    EXPECT_TRUE(has("compute=price.value + \"1\"")) << output;
    EXPECT_TRUE(has("dereference=price.value")) << output;
    EXPECT_TRUE(has("message=12307 A relative reference of the form 'option' was passed a page as the base, not an "
                    "item. This is invalid."))
        << output;
    // Only the directory is compared, without has(), because the rest of the path follows the
    // slash.
    EXPECT_NE(output.find("file=" + tmp + "/"), std::string::npos) << output;
    EXPECT_TRUE(has("done=1")) << output;
    // Empty output would pass this check too; the positive checks above rule that out.
    EXPECT_EQ(output.find("missing="), std::string::npos) << output;
}

}  // namespace
