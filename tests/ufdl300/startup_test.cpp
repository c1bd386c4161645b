// The parser's start-up in a core started by the test: the class beneath the form
// library's Parser, the listener that registers the two parser objects only on
// event 24003, and reads through the interface's stubs, including the compute
// text the XFDL reader wraps in a small UFDL document.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../formcore/formcore_fixture.h"
#include "cp_mem.h"
#include "parsers/ufdl300/ufdl_parser.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "ufl_node.h"

namespace {

class ParserStartup : public fltest::FormcoreTest {
  public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        // The form library first (its abstract Parser class), then this module.
        ASSERT_EQ(0, C_ExtensionInit(nullptr, PWSGetGlobalPWX()));
        ASSERT_EQ(0, UFDLParserExtensionInit(PWSGetGlobalPWX()));
    }

  protected:
    static PWSObject *lookup(std::initializer_list<const char *> words) {
        char *criteria[3] = {};
        int32_t n = 0;
        for (const char *w : words) criteria[n++] = const_cast<char *>(w);
        int16_t quality = 0;
        PWSObject *parser = nullptr;
        PWXLookupInterface(PWSGetGlobalPWX(), UFDL_PARSER_INTERFACE, UFDL_PARSER_VERSION, 0, criteria, n, &quality,
                           &parser);
        return parser;
    }
    static int16_t send(uint32_t type) {
        PWSObject *event = PWSCreateEvent(PWSGetGlobalPWX(), nullptr, type);
        EXPECT_NE(nullptr, event);
        int16_t s = PWXNotifyListeners(PWSGetGlobalPWX(), event);
        PWSObject_DeleteObject(event);
        return s;
    }
    // Read text through parser's ReadData stub with read flags; the form or NULL.
    static PWSObject *read(PWSObject *parser, const std::string &text, uint32_t flags) {
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
        PWSObject *form = nullptr;
        int16_t s = ParserReadData(parser, pool, flags, &form);
        EXPECT_EQ(s == 0, form != nullptr);
        DPClose(&pool);
        cp_free(buffer);
        return form;
    }
    // The compute text of the wrapper's second global option, or "-".
    static std::string wrapped_compute(PWSObject *parser, const std::string &compute) {
        PWSObject *form = read(parser, "version=\"4.1.0\"; xfdl_compute=" + compute + "\n;\np1 = new page {}", 0);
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
    EXPECT_STREQ(UFDL_PARSER_CLASS, byVersion->vepv->className);
    EXPECT_EQ(nullptr, lookup({"UFDL_VERSION", "1.6.0"}));

    PWSObject *form = read(byMime, "version = \"3.0.0\"; p = new page { f = new field { value = \"1\"; } }", 1);
    ASSERT_NE(nullptr, form);
    PWSObject *f = FNGetChildren(FNGetNext(FNGetChildren(form)));
    EXPECT_STREQ("f", FNGetName(f));
    EXPECT_STREQ("1", FNGetValue(FNGetChildren(f), 0));
    FNDestroy(form);
    EXPECT_EQ(nullptr, read(byMime, "version = \"3.0.0\"; p = new page { f = }", 1));

    // Compute texts as the XFDL reader wraps them: a trailing line comment cannot take
    // the ';', and an include line is dropped, never opened, with read flags 0.
    EXPECT_EQ("a + b", wrapped_compute(byVersion, "a + b"));
    EXPECT_EQ("a + b", wrapped_compute(byVersion, "a + b // the sum"));
    EXPECT_EQ("pkg.fn(\"1\", c)", wrapped_compute(byVersion, "pkg.fn(\"1\", c) /* call */"));
    EXPECT_EQ("a", wrapped_compute(byVersion, "a\n#include \"../../etc/passwd\""));
    EXPECT_EQ("-", wrapped_compute(byVersion, "a +"));
}

}  // namespace
