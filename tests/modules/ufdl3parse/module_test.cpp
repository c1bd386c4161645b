// The module ufdl3parse.pwx as linked: it reaches the core only through its client
// layer, takes the node functions from formcore.pwx, and exports nothing of its own
// machinery.
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_run.h"

namespace {

using pwstest::run_program;

TEST(UfdlModule, LinksAgainstTheFormLibraryAndNotTheCore) {
    std::string dynamic = run_program({"readelf", "-d", UFDL3PARSE_MODULE});
    EXPECT_NE(std::string::npos, dynamic.find("Shared library: [formcore.pwx]")) << dynamic;
    EXPECT_NE(std::string::npos, dynamic.find("Library soname: [ufdl3parse.pwx]")) << dynamic;
    EXPECT_EQ(std::string::npos, dynamic.find("libpws41")) << dynamic;
    std::string exported = run_program({"nm", "-D", "--defined-only", UFDL3PARSE_MODULE});
    for (const char *inner : {"SLR_Parse", "Lex_GetToken", "S_getc", "ParserTokenTable", "UFDLReadData"})
        EXPECT_EQ(std::string::npos, exported.find(inner)) << inner;
    std::string undefined = run_program({"nm", "-D", "--undefined-only", UFDL3PARSE_MODULE});
    EXPECT_NE(std::string::npos, undefined.find("FNNew")) << undefined;
    EXPECT_EQ(std::string::npos, undefined.find("TERegisterStrErrorEx")) << "core functions come through the client layer";
    // The module's own code symbols (type T).
    std::string defined;
    std::istringstream lines(exported);
    for (std::string line; std::getline(lines, line);)
        if (line.find(" T ") != std::string::npos) defined += line + "\n";
    EXPECT_NE(std::string::npos, defined.find(" C_ExtensionInit\n")) << defined;
}

// A real process whose core loads both staged modules by its extension scan: the
// parsers exist after event 24003 and read (and write) through the Parser stubs.
TEST(UfdlModule, TheScanLoadsItAndItsParsersReadThroughTheInterface) {
    pwstest::TempDir dir("pws_ufdl_probe_");
    ASSERT_FALSE(dir.path().empty());
    std::string output = run_program({"env", "-u", "XDG_RUNTIME_DIR", "-u", "LD_LIBRARY_PATH",
                                      "PAGEWISE_SYSTEM_DIR=" + std::string(PWS_STAGE_DIR) + "/lib",
                                      "TMPDIR=" + dir.path(), UFDL_PROBE, FORMCORE_MODULE});
    auto has = [&](const std::string &line) { return output.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("core=up")) << output;
    EXPECT_TRUE(has("formcore=loaded")) << output;
    EXPECT_TRUE(has("version-parser=found mime-parser=found distinct=1")) << output;
    EXPECT_TRUE(has("read=0 [global(page)[global(global)[version=4.0.0]] page1(page)[global(global)[title=Hello] "
                    "f1(field)[value=4{a + b}]]]"))
        << output;
    EXPECT_TRUE(has("compute=0 a + b")) << output;
    EXPECT_TRUE(has("broken=-1 none")) << output;
    EXPECT_TRUE(has("write=0 version = \"4.0.0\";\\r\\npage1 = new page\\r\\n{\\r\\n     title = \"Hello\";\\r\\n"
                    "     f1 = new field\\r\\n     {\\r\\n          value<\"4\"> = a + b;\\r\\n     }\\r\\n}\\r\\n"))
        << output;
    EXPECT_TRUE(has("reread=1 same")) << output;
    EXPECT_TRUE(has("done=1")) << output;
    EXPECT_EQ(std::string::npos, output.find("missing=")) << output;
}

}  // namespace
