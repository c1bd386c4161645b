// The module xfdl4parse.pwx as built, and its start-up: the parser class registered
// below the form library's abstract parser, and on event 24003 one parser object in
// the registry for application/x-xfdl that the stubs reach.
#include "pwx_events.h"
#include "xfdl_fixture.h"

namespace {

TEST(XfdlModule, ExportsOnlyItsEntryPointAndNeedsTheFormLibrary) {
    std::string symbols = pwstest::run_program({"nm", "-D", "--defined-only", XFDL4PARSE_MODULE});
    std::vector<std::string> names;
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);) {
        size_t space = line.rfind(' ');
        if (space != std::string::npos && line[space - 1] != 'A') names.push_back(line.substr(space + 1));
    }
    EXPECT_EQ(names, std::vector<std::string>{"C_ExtensionInit"}) << symbols;
    EXPECT_EQ(xfdltest::file_text(XFDL4PARSE_EXPORTS_FILE), "C_ExtensionInit\n");
    std::string dynamic = pwstest::run_program({"readelf", "-d", XFDL4PARSE_MODULE});
    EXPECT_NE(dynamic.find("Shared library: [formcore.pwx]"), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("libexpat"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libpws41"), std::string::npos) << dynamic;
}

// The form library alone: the module's start-up runs in the test.
class XfdlStartup : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
    }
};

TEST_F(XfdlStartup, Event24003RegistersOneParserForXfdl) {
    PWSObject *registry = PWSGetGlobalPWX();
    EXPECT_EQ(XFDLParserStartup(nullptr), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 107u);
    ASSERT_EQ(XFDLParserStartup(registry), 0);
    char *criteria[] = {const_cast<char *>("MIME"), const_cast<char *>("application"), const_cast<char *>("x-xfdl")};
    int16_t quality = 0;
    PWSObject *found = nullptr;
    PWXLookupInterface(registry, "com.zyr.xfdl.Parser", PWS_VERSION_1_0, 0, criteria, 3, &quality, &found);
    EXPECT_EQ(found, nullptr) << "nothing is registered before the event";

    // Another event changes nothing; 24003 registers the parser.
    for (uint32_t type : {24000u, 24003u}) {
        PWSObject *event = PWSCreateEvent(registry, nullptr, type);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(PWXNotifyListeners(registry, event), 0);
        PWSObject_DeleteObject(event);
    }
    ASSERT_EQ(PWXLookupInterface(registry, "com.zyr.xfdl.Parser", PWS_VERSION_1_0, 0, criteria, 3, &quality, &found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(quality, 2);

    // Through the interface's stubs: read, write a form, write an option.
    const std::string text = "<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"F\"><value>v</value></field></page></XFDL>";
    void *in = cp_malloc(text.size());
    std::memcpy(in, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&in, static_cast<int32_t>(text.size()), "rb");
    PWSObject *form = nullptr;
    ASSERT_EQ(ParserReadData(found, pool, 0, &form), 0);
    DPClose(&pool);
    cp_free(in);
    void *out = nullptr;
    pool = DPOpenMem(&out, 0, "wb");
    EXPECT_EQ(ParserWriteData(found, form, pool, 0, nullptr), 0);
    uintptr_t out1 = 1, out2 = 1;
    PWSObject *value = FNGetChildren(FNGetLast(FNGetChildren(FNGetLast(FNGetChildren(form)))));
    EXPECT_EQ(ParserWriteOption(found, value, pool, 0, 0, 0, &out1, &out2), 0);
    std::string written(static_cast<char *>(out), static_cast<size_t>(DPTell(pool)));
    DPClose(&pool);
    cp_free(out);
    const std::string tail = "</XFDL><value>v</value>\r\n";
    EXPECT_EQ(written.rfind(tail), written.size() - tail.size()) << written;
    FNDestroy(form);
}

}  // namespace

namespace {

// A real process: the core's scan loads formcore.pwx, ufdl3parse.pwx and xfdl4parse.pwx
// from the stage, and after event 24003 the program finds the parser for
// application/x-xfdl, which compiles computes through the UFDL parser.
TEST(XfdlModule, TheCoresScanStartsItInARealProcess) {
    pwstest::TempDir dir("pws_xfdl_probe_");
    ASSERT_FALSE(dir.path().empty());
    std::string output = pwstest::run_program({"env", "-u", "XDG_RUNTIME_DIR", "-u", "LD_LIBRARY_PATH",
                                               "PAGEWISE_SYSTEM_DIR=" + std::string(PWS_STAGE_DIR) + "/lib",
                                               "TMPDIR=" + dir.path(), XFDL_PROBE, FORMCORE_MODULE});
    auto has = [&](const std::string &line) { return output.find(line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("formcore=loaded")) << output;
    EXPECT_TRUE(has("core=up")) << output;
    EXPECT_TRUE(has("lookup=0 quality=2")) << output;
    EXPECT_TRUE(has("read=0")) << output;
    EXPECT_TRUE(has("write=0")) << output;
    EXPECT_TRUE(has("written=<?xml version=\"1.0\"?>\n<XFDL version=\"4.1.0\">|\t<page sid=\"P1\">|"
                    "\t\t<field sid=\"F1\">|\t\t\t<value>caf&#xE9; &amp; co</value>|\t\t</field>|"
                    "\t\t<field sid=\"F2\">|\t\t\t<value content=\"compute\">|\t\t\t\t<cval>1</cval>|"
                    "\t\t\t\t<compute>|\t\t\t\t\tF1.value +. \"!\"|\t\t\t\t</compute>|\t\t\t</value>|\t\t</field>|\t</page>|"
                    "</XFDL>\n"))
        << output;
    EXPECT_TRUE(has("done=1")) << output;
}

}  // namespace
