// A core started for the suite with the form library and this parser registered as
// their modules register themselves, and the parsers found in the registry: forms
// are read and written through the Parser interface's stubs, and printed whole so
// that two trees compare as texts.
#ifndef UFDL_FORM_FIXTURE_H
#define UFDL_FORM_FIXTURE_H

#include <cstring>
#include <string>

#include "../formcore/formcore_fixture.h"
#include "cp_mem.h"
#include "ufdl3parse/ufdl_parser.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tessutil/cp_mem_hook.h"
#include "ufl_node.h"

namespace ufdltest {

class ParserTest : public fltest::FormcoreTest {
  public:
    static void SetUpTestSuite() { start(true); }

  protected:
    // The form library's start-up, then this module's; with announce, event 24003 too.
    static void start(bool announce) {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_EQ(0, C_ExtensionInit(nullptr, PWSGetGlobalPWX()));
        ASSERT_EQ(0, UFDLParserExtensionInit(PWSGetGlobalPWX()));
        if (announce) {
            ASSERT_EQ(0, send(PWX_EVENT_SYSTEM_EXTENSIONS_LOADED));
        }
    }
    static int16_t send(uint32_t type) {
        PWSObject *event = PWSCreateEvent(PWSGetGlobalPWX(), nullptr, type);
        EXPECT_NE(nullptr, event);
        int16_t s = PWXNotifyListeners(PWSGetGlobalPWX(), event);
        PWSObject_DeleteObject(event);
        return s;
    }
    static PWSObject *lookup(std::initializer_list<const char *> words) {
        char *criteria[3] = {};
        int32_t n = 0;
        for (const char *w : words) criteria[n++] = const_cast<char *>(w);
        int16_t quality = 0;
        PWSObject *parser = nullptr;
        PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_Parser, PWS_VERSION_UFDLParser, 0, criteria, n, &quality,
                           &parser);
        return parser;
    }
    static PWSObject *parser() { return lookup({"MIME", "application", "zyr_form"}); }

    // Read text through parser's ReadData stub with read flags; the form or NULL.
    static PWSObject *read(const std::string &text, uint32_t flags = 1, PWSObject *with = nullptr) {
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
        PWSObject *form = nullptr;
        int16_t s = ParserReadData(with ? with : parser(), pool, flags, &form);
        EXPECT_EQ(s == 0, form != nullptr);
        DPClose(&pool);
        cp_free(buffer);
        return form;
    }
    // Read text again and again, each time with the next of the read's own allocations
    // failing (the text and its pool are made first), until one read meets no failure:
    // each read answers 0 exactly when it gives a form, and that form prints as expected.
    // The number of reads.
    static uint32_t read_failing_each_allocation(const std::string &text, const std::string &expected) {
        uint32_t n = 1;
        for (; n < 20000; ++n) {
            void *buffer = cp_malloc(text.size() + 1);
            EXPECT_NE(nullptr, buffer);
            if (!buffer) break;
            std::memcpy(buffer, text.data(), text.size());
            PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
            EXPECT_NE(nullptr, pool);
            PWSObject *form = nullptr;
            cp_mem_fail_nth(n);
            const bool opened = pool != nullptr;
            int16_t status = opened ? ParserReadData(parser(), pool, 1, &form) : -1;
            const bool failed = cp_mem_failed();
            cp_mem_fail_nth(0);
            DPClose(&pool);
            cp_free(buffer);
            EXPECT_EQ(status == 0, form != nullptr) << "allocation " << n;
            if (form) {
                EXPECT_EQ(expected, print(form)) << "allocation " << n;
            }
            FNDestroy(form);
            if (!failed || !opened) break;
        }
        return n;
    }
    // The form written through the WriteData stub; *status (optional) its answer.
    static std::string write(PWSObject *form, int16_t *status = nullptr) {
        void *out = nullptr;
        PWSObject *pool = DPOpenMem(&out, 0, "wb");
        int16_t s = ParserWriteData(parser(), form, pool, 0, nullptr);
        if (status) *status = s;
        int32_t size = DPTell(pool);
        DPClose(&pool);
        std::string text = out && size > 0 ? std::string(static_cast<char *>(out), size_t(size)) : "";
        cp_free(out);
        return text;
    }
    // The whole tree as text: name, type, value (decoded), compute, comments, children.
    static std::string print(PWSObject *node) {
        if (!node) return "<none>";
        std::string s = "{";
        s += FNGetName(node) ? FNGetName(node) : "";
        if (FNGetType(node)) s += std::string(" ") + FNGetType(node);
        int32_t size = 0;
        // no value and an empty one read alike (a computed option's cached value)
        const char *value = FNGetBinValue(node, FN_ENCODING_PLAIN, &size);
        if (value && size > 0) s += "=" + std::string(value, size_t(size));
        if (const char *compute = FNGetComputeString(node)) s += std::string(" (") + compute + ")";
        for (size_t i = 1; FNGetComment(node, i, FN_COMMENT_BEFORE); ++i)
            s += std::string(" c1:") + FNGetComment(node, i, FN_COMMENT_BEFORE);
        for (size_t i = 1; FNGetComment(node, i, FN_COMMENT_AFTER); ++i)
            s += std::string(" c2:") + FNGetComment(node, i, FN_COMMENT_AFTER);
        for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) s += " " + print(k);
        return s + "}";
    }
    // The first node below node (depth first) named name, or NULL.
    static PWSObject *find(PWSObject *node, const char *name) {
        for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) {
            if (FNGetName(k) && std::strcmp(FNGetName(k), name) == 0) return k;
            if (PWSObject *deeper = find(k, name)) return deeper;
        }
        return nullptr;
    }
};

}  // namespace ufdltest

#endif
