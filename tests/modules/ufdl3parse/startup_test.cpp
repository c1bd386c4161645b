// The parser's start-up in a core started by the test: the class beneath the form
// library's Parser, the listener that registers the two parser objects only on
// event 24003, and reads through the interface's stubs, including the compute
// text the XFDL reader wraps in a small UFDL document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ufdl_form_fixture.h"

namespace {

class ParserStartup : public ufdltest::ParserTest {
  public:
    static void SetUpTestSuite() { start(false); }

  protected:
    // The compute text of the wrapper's second global option, or "-".
    static std::string wrapped_compute(PWSObject *parser, const std::string &compute) {
        PWSObject *form = read("version=\"4.1.0\"; xfdl_compute=" + compute + "\n;\np1 = new page {}", 0, parser);
        PWSObject *option = form ? FNGetNext(FNGetChildren(FNGetChildren(FNGetChildren(form)))) : nullptr;
        std::string text = option && FNGetComputeString(option) ? FNGetComputeString(option) : "-";
        FNDestroy(form);
        return text;
    }
};

TEST_F(ParserStartup, ParsersAppearOnlyOnceEveryModuleIsLoaded) {
    EXPECT_EQ(nullptr, lookup({"UFDL_VERSION", "3.0.0"}));
    EXPECT_EQ(0, send(PWX_EVENT_STARTED));  // another event: nothing registered
    EXPECT_EQ(nullptr, lookup({"UFDL_VERSION", "3.0.0"}));
    EXPECT_EQ(-1, UFDLParser_ListenerOnStartup(nullptr, nullptr));

    ASSERT_EQ(0, send(PWX_EVENT_SYSTEM_EXTENSIONS_LOADED));
    PWSObject *byVersion = lookup({"UFDL_VERSION", "3.0.0"}), *byMime = lookup({"MIME", "application", "zyr_form"});
    ASSERT_NE(nullptr, byVersion);
    ASSERT_NE(nullptr, byMime);
    EXPECT_NE(byVersion, byMime);
    EXPECT_STREQ(PWS_IFACE_UFDLParser, byVersion->vepv->className);
    EXPECT_EQ(nullptr, lookup({"UFDL_VERSION", "1.6.0"}));

    PWSObject *form = read("version = \"3.0.0\"; p = new page { f = new field { value = \"1\"; } }", 1, byMime);
    ASSERT_NE(nullptr, form);
    PWSObject *f = FNGetChildren(FNGetNext(FNGetChildren(form)));
    EXPECT_STREQ("f", FNGetName(f));
    EXPECT_STREQ("1", FNGetValue(FNGetChildren(f), 0));
    FNDestroy(form);
    EXPECT_EQ(nullptr, read("version = \"3.0.0\"; p = new page { f = }", 1, byMime));

    // Compute texts as the XFDL reader wraps them: a trailing line comment cannot take
    // the ';', and an include line is dropped, never opened, with read flags 0.
    EXPECT_EQ("a + b", wrapped_compute(byVersion, "a + b"));
    EXPECT_EQ("a + b", wrapped_compute(byVersion, "a + b // the sum"));
    EXPECT_EQ("pkg.fn(\"1\", c)", wrapped_compute(byVersion, "pkg.fn(\"1\", c) /* call */"));
    EXPECT_EQ("a", wrapped_compute(byVersion, "a\n#include \"../../etc/passwd\""));
    EXPECT_EQ("-", wrapped_compute(byVersion, "a +"));
}

}  // namespace
