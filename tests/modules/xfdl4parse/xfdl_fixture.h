// What the XFDL module's tests share: a started core with the form library and a
// UFDL parser registered, the module's parser object, and reads, writes and tree
// printouts through the real parser methods over memory pools.
#ifndef XFDL_FIXTURE_H
#define XFDL_FIXTURE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <expat.h>
#include <gtest/gtest.h>

#include "../formcore/formcore_fixture.h"
#include "../../support/pws_test_run.h"
#include "cp_mem.h"
#include "ufdl3parse/ufdl_read.h"
#include "xfdl4parse/xfdl4parse.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"
#include "xfdl_print.h"

namespace xfdltest {

// The line expat gives each element's start, in document order (cval and compute
// parts make no node of their own).
inline std::vector<int32_t> expat_lines(const std::string &text) {
    struct Data {
        XML_Parser xml;
        std::vector<int32_t> lines;
    } d{XML_ParserCreate(nullptr), {}};
    XML_SetUserData(d.xml, &d);
    XML_SetElementHandler(
        d.xml,
        [](void *data, const XML_Char *name, const XML_Char **) {
            auto *dd = static_cast<Data *>(data);
            if (std::strcmp(name, "cval") != 0 && std::strcmp(name, "compute") != 0)
                dd->lines.push_back(static_cast<int32_t>(XML_GetCurrentLineNumber(dd->xml)));
        },
        nullptr);
    EXPECT_EQ(XML_Parse(d.xml, text.data(), static_cast<int>(text.size()), 1), XML_STATUS_OK)
        << XML_ErrorString(XML_GetErrorCode(d.xml));
    XML_ParserFree(d.xml);
    return d.lines;
}

// The tree the UFDL parser reads from text, or NULL.
inline PWSObject *read_ufdl(const std::string &text) {
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
    PWSObject *form = nullptr;
    EXPECT_EQ(UFDLReadData(pool, pool, 0, &form), 0) << pwstest::last_record(TE_ERROR).text;
    DPClose(&pool);
    cp_free(buffer);
    return form;
}

// The form as UFDL text, or "error <message>: <text>" with the last error.
inline std::string as_ufdl(PWSObject *form) {
    PWSObject *ufdl = PWS_UFDLParser_CreateObject();
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    TEClearError(theGlobalSystem);
    int16_t s = UFDLWriteData(ufdl, form, pool, 0, nullptr);
    std::string text(static_cast<char *>(buffer), buffer ? static_cast<size_t>(DPTell(pool)) : 0);
    DPClose(&pool);
    cp_free(buffer);
    PWSObject_DeleteObject(ufdl);
    if (s == 0) return text;
    pwstest::Record r = pwstest::last_record(TE_ERROR);
    return "error " + std::to_string(r.message) + ": " + r.text;
}

// What a read of a pool gave: its answer, the printed tree (or the error's text) and
// every node's start line, in tree order, none left out.
struct ReadOutcome {
    int16_t status = -1;
    std::string tree;
    std::vector<int32_t> lines;
};

class XfdlTest : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        // Both parsers registered as the module scan leaves them: the UFDL parser compiles
        // the computes.
        parser() = xfdlsetup::start_parsers(PWSGetGlobalPWX());
        ASSERT_NE(parser(), nullptr);
    }
    static void TearDownTestSuite() {
        parser() = nullptr;
        fltest::FormcoreTest::TearDownTestSuite();
    }
    static PWSObject *&parser() {
        static PWSObject *object = nullptr;
        return object;
    }

protected:
    // Read text: the form (the caller destroys it), or NULL; *status the read's answer.
    static PWSObject *read(const std::string &text, int16_t *status = nullptr) {
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        EXPECT_NE(pool, nullptr);
        PWSObject *form = reinterpret_cast<PWSObject *>(1);
        int16_t s = _UFLReadXMLFormFromPool(parser(), pool, 0, &form);
        if (status) *status = s;
        EXPECT_EQ(s == 0, form != nullptr) << "a read answers 0 exactly when it gives a form";
        DPClose(&pool);
        cp_free(buffer);
        return form;
    }
    // Read pool to its end: what the read gave.
    static ReadOutcome outcome_of(PWSObject *pool) {
        TEClearError(theGlobalSystem);
        ReadOutcome o;
        PWSObject *form = nullptr;
        o.status = _UFLReadXMLFormFromPool(parser(), pool, 0, &form);
        if (!form) {
            o.tree = "error " + pwstest::last_record(TE_ERROR).text;
            return o;
        }
        o.tree = print(form);
        start_lines(form, &o.lines);
        FNDestroy(form);
        return o;
    }
    // Read text written to the file path from a file pool; the path in an error's text
    // reads as a memory pool's name.
    static ReadOutcome outcome_from_file(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        PWSObject *pool = DPOpenFile(path.c_str(), "rb");
        EXPECT_NE(pool, nullptr);
        ReadOutcome o = outcome_of(pool);
        DPClose(&pool);
        size_t at = 0;
        while ((at = o.tree.find(path)) != std::string::npos) o.tree.replace(at, path.size(), "MEMORY");
        return o;
    }
    // The printed tree of text, or "error <message>" with the last error's message.
    static std::string tree(const std::string &text) {
        TEClearError(theGlobalSystem);
        int16_t s = 0;
        PWSObject *form = read(text, &s);
        if (!form) return "error " + std::to_string(pwstest::last_record(TE_ERROR).message);
        std::string out = print(form);
        FNDestroy(form);
        return out;
    }
    // The page P's item F's options of a form holding body in that item.
    static std::string item(const std::string &body) {
        std::string t = tree("<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"F\">" + body + "</field></page></XFDL>");
        size_t at = t.find("{F field#2007");
        return at == std::string::npos ? t : t.substr(at + 14, t.size() - at - 14 - 3);
    }
    // Write form (or, with option, that option at level) into text; *status the answer.
    static std::string write(PWSObject *form, int16_t *status = nullptr, PWSObject *option = nullptr,
                             uintptr_t level = 0) {
        void *buffer = nullptr;
        PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
        EXPECT_NE(pool, nullptr);
        uintptr_t out1 = 7, out2 = 7;
        int16_t s = option ? XMLWriteOption(parser(), option, pool, 0, level, 0, &out1, &out2)
                           : _UFLWriteXMLFormOutput(parser(), form, pool, 0, nullptr);
        if (option) {
            EXPECT_TRUE(out1 == 0 && out2 == 0);
        }
        if (status) *status = s;
        int32_t size = DPTell(pool);
        std::string text = buffer && size > 0 ? std::string(static_cast<char *>(buffer), static_cast<size_t>(size)) : "";
        DPClose(&pool);
        cp_free(buffer);
        return text;
    }
    // Whether an independent XML parser (Python's) takes text as well-formed; the parser's
    // complaint otherwise.
    static std::string xml_check(const std::string &text) {
        pwstest::TempDir dir("pws_xfdl_check_");
        std::string path = dir.path() + "/doc.xml";
        std::ofstream(path, std::ios::binary) << text;
        int status = -1;
        std::string out = pwstest::run_program(
            {PWS_PYTHON, "-c", "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1]); print(\"well-formed\")",
             path},
            &status);
        return status == 0 ? "well-formed" : out;
    }
};

}  // namespace xfdltest

#endif
