// Reading UFDL: a form of about 1 MB like the forms users fill in (pages of 50 fields
// with labels, sizes, formats, fonts, values partly outside ASCII, a compute every
// 2.5 KB; realistic_form.h) read into a form tree by the UFDL parser, against expat's
// bare parse (no handlers) of the same content written as XFDL.  Both are bytes per
// second of their own text; the goal is 0.8 of expat's rate.  Freeing the tree is not
// timed.  The memory the read form holds and the read's resident peak are printed
// once, against the file's size.
#include <expat.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cp_mem.h"
#include "ufdl3parse/ufdl_parser.h"
#include "ufdl3parse/ufdl_read.h"
#include "pws_bench.h"
#include "pws_bench_memory.h"
#include "realistic_form.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "ufl_node.h"

using pwsbench::Measure;

namespace {

// The same form in both languages: one like the forms users fill in (realistic_form.h).
struct Texts {
    std::string ufdl, xfdl;
};

const Texts &texts() {
    static Texts t{realform::make(realform::Language::Ufdl, 1000000),
                   realform::make(realform::Language::Xfdl, 1000000)};
    return t;
}

// A core with the form library and the UFDL parser registered as their modules do it,
// in folders of the run's own; the parser found by MIME type.
PWSObject *parser() {
    static PWSObject *found = [] {
        const std::string root = pwsbench::scratch_dir() + "/ufdl";
        std::filesystem::create_directories(root + "/system");
        std::filesystem::create_directories(root + "/tmp");
        setenv("PAGEWISE_SYSTEM_DIR", (root + "/system").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        PWSObject *object = nullptr;
        if (PWSQuickInit() != 0 || C_ExtensionInit(nullptr, PWSGetGlobalPWX()) != 0 ||
            UFDLParserExtensionInit(PWSGetGlobalPWX()) != 0)
            return object;
        PWSObject *event = PWSCreateEvent(PWSGetGlobalPWX(), nullptr, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED);
        PWXNotifyListeners(PWSGetGlobalPWX(), event);
        PWSObject_DeleteObject(event);
        char *criteria[] = {const_cast<char *>("MIME"), const_cast<char *>("application"),
                            const_cast<char *>("zyr_form")};
        int16_t quality = 0;
        PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_Parser, PWS_VERSION_UFDLParser, 0, criteria, 3, &quality,
                           &object);
        return object;
    }();
    return found;
}

// The form's bytes in a block of the allocator's own, made once: a caller reading a
// form has its bytes already, as expat's side has its text.
void *form_bytes(const std::string &text) {
    static void *bytes = [&] {
        void *block = cp_malloc(text.size() + 1);
        if (block) std::memcpy(block, text.data(), text.size());
        return block;
    }();
    return bytes;
}

PWSObject *read_form(const std::string &text) {
    void *buffer = form_bytes(text);
    if (!buffer) return nullptr;
    PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
    PWSObject *form = nullptr;
    ParserReadData(parser(), pool, 1, &form);
    DPClose(&pool);
    return form;
}

// A form whose one value is calls nested levels deep: strlen(strlen(... "x" ...)).
std::string nested_calls(int levels) {
    std::string text = "version = \"4.0.0\";\r\nP = new page\r\n{\r\n     F = new field\r\n     {\r\n          value = ";
    for (int i = 0; i < levels; ++i) text += "strlen(";
    text += "\"x\"";
    text.append(size_t(levels), ')');
    return text + ";\r\n     }\r\n}\r\n";
}

// Reading a form of nested calls: each call's arguments are made before the call, so
// a parser that numbered every argument's tree as it came would pay the square of the
// nesting.  The deeper form has ten times the levels (goal: at most 20 times the time).
void read_nested_calls(benchmark::State &state, int levels) {
    const std::string text = nested_calls(levels);
    if (!parser()) {
        state.SkipWithError("the UFDL parser did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        void *buffer = cp_malloc(text.size() + 1);
        if (buffer) std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = buffer ? DPOpenMem(&buffer, int32_t(text.size()), "rb") : nullptr;
        state.ResumeTiming();
        PWSObject *form = nullptr;
        if (!pool || ParserReadData(parser(), pool, 1, &form) != 0 || !form) {
            DPClose(&pool);
            cp_free(buffer);
            state.SkipWithError("the form did not read");
            return;
        }
        state.PauseTiming();
        DPClose(&pool);
        cp_free(buffer);
        FNDestroy(form);
        state.ResumeTiming();
    }
}

const bool registered = [] {
    pwsbench::pair("nested calls 2000 vs 200 levels", Measure::Time, 20.0,
                   [](benchmark::State &state) { read_nested_calls(state, 2000); },
                   [](benchmark::State &state) { read_nested_calls(state, 200); });
    pwsbench::pair(
        "ufdl_read_1MB", Measure::Rate, 0.8,
        [](benchmark::State &state) {
            const std::string &text = texts().ufdl;
            if (!parser() || !form_bytes(text)) {  // the bytes are made before the timing
                state.SkipWithError(parser() ? "no memory for the form's bytes" : "the UFDL parser did not start");
                return;
            }
            static bool reported = false;
            if (!reported) {  // once per program, before the timing
                reported = true;
                PWSObject *held = nullptr;
                const pwsbench::StepMemory m = pwsbench::measure_step([&] { held = read_form(text); });
                if (!held) return state.SkipWithError("the form did not read");
                FNDestroy(held);
                pwsbench::memory_line("ufdl_read_1MB memory held", m.held, double(text.size()), 5.0);
                if (m.peak > 0) pwsbench::memory_line("ufdl_read_1MB memory peak", m.peak, double(text.size()), 5.0);
            }
            for (auto _ : state) {
                PWSObject *form = read_form(text);
                if (!form) {
                    state.SkipWithError("the form did not read");
                    return;
                }
                state.PauseTiming();
                FNDestroy(form);
                state.ResumeTiming();
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
        },
        [](benchmark::State &state) {
            const std::string &text = texts().xfdl;
            for (auto _ : state) {
                XML_Parser p = XML_ParserCreate(nullptr);
                if (XML_Parse(p, text.data(), int(text.size()), 1) != XML_STATUS_OK) {
                    XML_ParserFree(p);
                    state.SkipWithError("expat refused the text");
                    return;
                }
                XML_ParserFree(p);
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
        });
    return true;
}();

}  // namespace
