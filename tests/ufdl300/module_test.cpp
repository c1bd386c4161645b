// The module ufdl3parse.pwx as linked: it reaches the core only through its client
// layer, takes the node functions from formcore.pwx, and exports nothing of its own
// machinery.
#include <gtest/gtest.h>
#include <string>

#include "../support/pws_test_run.h"

namespace {

using pwstest::run_command;

TEST(UfdlModule, LinksAgainstTheFormLibraryAndNotTheCore) {
    std::string dynamic = run_command(std::string("readelf -d '") + UFDL3PARSE_MODULE + "'");
    EXPECT_NE(std::string::npos, dynamic.find("Shared library: [formcore.pwx]")) << dynamic;
    EXPECT_NE(std::string::npos, dynamic.find("Library soname: [ufdl3parse.pwx]")) << dynamic;
    EXPECT_EQ(std::string::npos, dynamic.find("libpws41")) << dynamic;
    std::string exported = run_command(std::string("nm -D --defined-only '") + UFDL3PARSE_MODULE + "'");
    for (const char *inner : {"SLR_Parse", "Lex_GetToken", "S_getc", "ParserTokenTable", "UFDLReadData"})
        EXPECT_EQ(std::string::npos, exported.find(inner)) << inner;
    std::string undefined = run_command(std::string("nm -D --undefined-only '") + UFDL3PARSE_MODULE + "'");
    EXPECT_NE(std::string::npos, undefined.find("FNNew")) << undefined;
    EXPECT_EQ(std::string::npos, undefined.find("TERegisterStrErrorEx")) << "core functions come through the client layer";
}

}  // namespace
