// Opening a large XFDL form: our read (expat's parse, the form tree built, every
// compute compiled by the UFDL parser) and the form's first compute run, against
// expat's bare parse of the same bytes, expat fed in the reader's pieces, and libxml2
// building its tree of the same bytes.
// "open-form" opens a form like the ones users fill in (realistic_form.h) of about
// 5 MB; "open-form filler" the older generated form, 5,000 items on 50 pages, 2,000 of
// them computed, filled to about 5 MB with 1,400-byte values (the best case for the
// memory a form holds against its file).  Besides the times, each reports the memory
// the read form holds (live heap after the read) and the resident peak of the read,
// both against the file's size; "tree_memory_realistic" does the same once for
// realistic forms of 1, 5 and 25 MB.  "open-form nodes from an arena" opens the same
// form with the reader's nodes cut from an arena of its own against the same read with
// every node taken from the heap: the arena stays only while it pays.
#include <expat.h>
#include <libxml/parser.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pws_bench.h"
#include "pws_bench_memory.h"
#include "realistic_form.h"
#include "tess_dp.h"
#include "xfdl_parsers_setup.h"
#include "xfdl4parse/xfdl4parse.h"

using pwsbench::Measure;

namespace {

constexpr double kMemoryGoal = 5.0;
// Trees libxml2 builds and keeps in one run of its row (each some ten times the file).
constexpr int kLibxml2Reads = 5;

std::string filler_form() {
    std::string t = "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.0.0\">\r\n";
    std::string filler(1400, 'x');
    for (int item = 0; item < 5000; ++item) {
        if (item % 100 == 0) {
            if (item) t += "\t</page>\r\n";
            t += "\t<page sid=\"P" + std::to_string(item / 100) + "\">\r\n";
        }
        std::string sid = "F" + std::to_string(item);
        t += "\t\t<field sid=\"" + sid + "\">\r\n";
        if (item % 5 < 2) {
            std::string previous = "F" + std::to_string(item - 1 + (item == 0));
            t += "\t\t\t<value content=\"compute\">\r\n\t\t\t\t<cval>1</cval>\r\n\t\t\t\t<compute>\r\n\t\t\t\t\t" +
                 previous + ".value + \"1\"\r\n\t\t\t\t</compute>\r\n\t\t\t</value>\r\n";
        } else {
            t += "\t\t\t<value>" + filler + "</value>\r\n";
        }
        t += "\t\t\t<label>Field " + sid + "</label>\r\n\t\t\t<size content=\"array\">\r\n\t\t\t\t<ae>20</ae>\r\n"
             "\t\t\t\t<ae>1</ae>\r\n\t\t\t</size>\r\n\t\t</field>\r\n";
    }
    return t + "\t</page>\r\n</XFDL>\r\n";
}

// The form texts, each made once: the realistic ones by size in MB, 0 the filler form.
const std::string &form_text(int megabytes) {
    static std::map<int, std::string> texts;
    auto found = texts.find(megabytes);
    if (found != texts.end()) return found->second;
    std::string text = megabytes == 0 ? filler_form()
                                      : realform::make(realform::Language::Xfdl, size_t(megabytes) * 1000000);
    return texts.emplace(megabytes, std::move(text)).first->second;
}

PWSObject *parser() {
    static PWSObject *object = xfdlsetup::start_parsers();
    return object;
}

// The form's bytes in a block of the allocator's own, made once before any timing: a
// caller opening a form has its bytes already, as expat's side has its text.
void *form_bytes(const std::string &text) {
    static std::map<const std::string *, void *> blocks;
    auto found = blocks.find(&text);
    if (found != blocks.end()) return found->second;
    void *block = cp_malloc(text.size());
    if (block) std::memcpy(block, text.data(), text.size());
    blocks.emplace(&text, block);
    return block;
}

// Reads a form as a caller does, or (inArena false) with every node from the heap.
PWSObject *read_form(const std::string &text, bool inArena = true) {
    void *buffer = form_bytes(text);
    if (!buffer) return nullptr;
    PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
    PWSObject *form = nullptr;
    if (inArena)
        _UFLReadXMLFormFromPool(parser(), pool, 0, &form);
    else
        XFDLReadForm(parser(), pool, false, &form);
    DPClose(&pool);
    return form;
}

// Opens a form (read and first compute run); NULL when it did not read or compute.
PWSObject *open_form(const std::string &text, bool inArena = true) {
    PWSObject *form = read_form(text, inArena);
    if (form && CNRunComputes(form, nullptr) != 0) {
        FNDestroy(form);
        return nullptr;
    }
    return form;
}

// Opens and frees a small realistic form once per program, so that what the first
// read of any form costs once (the reader's and the compute compiler's code paged in,
// tables made on first use) is not counted against the first form measured.
bool warm_up() {
    static const bool warm = [] {
        static const std::string text = realform::make(realform::Language::Xfdl, 100000);
        if (!form_bytes(text)) return false;
        PWSObject *form = open_form(text);
        FNDestroy(form);
        return form != nullptr;
    }();
    return warm;
}

// Prints a form's memory lines: held and peak against the file.
bool report_memory(const std::string &name, const std::string &text) {
    if (!warm_up()) return false;
    PWSObject *form = nullptr;
    const pwsbench::StepMemory m = pwsbench::measure_step([&] { form = open_form(text); });
    if (!form) return false;
    FNDestroy(form);
    const double file = static_cast<double>(text.size());
    pwsbench::memory_line(name + " held", m.held, file, kMemoryGoal);
    if (m.peak > 0) pwsbench::memory_line(name + " peak", m.peak, file, kMemoryGoal);
    return true;
}

// Opening the form of megabytes, freeing it untimed; inArena as for read_form.
void open_each(benchmark::State &state, int megabytes, bool inArena) {
    const std::string &text = form_text(megabytes);
    for (auto _ : state) {
        PWSObject *form = open_form(text, inArena);
        if (!form) return state.SkipWithError("the form did not read or compute");
        state.PauseTiming();  // freeing the form is not part of opening it
        FNDestroy(form);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void register_open(const std::string &name, int megabytes) {
    auto ours = [name, megabytes](benchmark::State &state) {
        const std::string &text = form_text(megabytes);
        if (!parser() || !form_bytes(text)) {
            state.SkipWithError(parser() ? "no memory for the form's bytes" : "the parsers did not start");
            return;
        }
        static std::map<std::string, bool> reported;
        if (!reported[name]) {  // once per program, before the timing
            reported[name] = true;
            if (!report_memory(name + " memory", text)) return state.SkipWithError("the form did not open");
        }
        open_each(state, megabytes, true);
    };
    auto peer = [megabytes](benchmark::State &state) {
        const std::string &text = form_text(megabytes);
        for (auto _ : state) {
            XML_Parser xml = XML_ParserCreate(nullptr);
            XML_Status status = XML_Parse(xml, text.data(), static_cast<int>(text.size()), 1);
            benchmark::DoNotOptimize(status);
            XML_ParserFree(xml);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    };
    pwsbench::pair(name, Measure::Time, 3.0, ours, peer);
    if (megabytes == 0) return;
    // expat fed as our reader feeds it: in pieces of the reader's size into its own buffer.
    auto pieces = [megabytes](benchmark::State &state) {
        const std::string &text = form_text(megabytes);
        for (auto _ : state) {
            XML_Parser xml = XML_ParserCreate(nullptr);
            XML_Status status = XML_STATUS_OK;
            for (size_t at = 0; status == XML_STATUS_OK && at < text.size();) {
                const size_t n = std::min(kXFDLReadPiece, text.size() - at);
                void *buffer = XML_GetBuffer(xml, static_cast<int>(n));
                if (!buffer) break;
                std::memcpy(buffer, text.data() + at, n);
                at += n;
                status = XML_ParseBuffer(xml, static_cast<int>(n), at == text.size());
            }
            benchmark::DoNotOptimize(status);
            XML_ParserFree(xml);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    };
    pwsbench::pair(name + " vs expat in pieces", Measure::Time, 1.5, ours, pieces);
    // libxml2 reading the whole document into its tree, every tree kept until the run
    // ends: a heap that grows only, as a program holding its documents has (freeing one
    // between reads leaves glibc's heap in pieces that the next read pays for many times
    // over, which would flatter us).
    auto dom = [megabytes](benchmark::State &state) {
        const std::string &text = form_text(megabytes);
        std::vector<xmlDocPtr> kept;
        for (auto _ : state) {
            xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_HUGE);
            if (!doc) return state.SkipWithError("libxml2 refused the text");
            kept.push_back(doc);
        }
        for (xmlDocPtr doc : kept) xmlFreeDoc(doc);
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    };
    pwsbench::pair(name + " vs libxml2 tree", Measure::Time, 0.5, ours, dom).peer->Iterations(kLibxml2Reads);
    // The same open with every node from the heap: the general path the arena stands for.
    pwsbench::pair(name + " nodes from an arena vs the heap", Measure::Time, 1.0, ours,
                   [megabytes](benchmark::State &state) { open_each(state, megabytes, false); });
}

const bool registered = [] {
    register_open("open-form", 5);
    register_open("open-form filler", 0);
    // Memory only: each size opened once, the lines printed as measured.
    benchmark::RegisterBenchmark("tree_memory_realistic", [](benchmark::State &state) {
        for (auto _ : state) {
            if (!parser()) return state.SkipWithError("the parsers did not start");
            for (int megabytes : {1, 5, 25}) {
                const std::string &text = form_text(megabytes);
                if (!form_bytes(text)) return state.SkipWithError("no memory for the form's bytes");
                if (!report_memory("tree_memory_realistic " + std::to_string(megabytes) + "MB", text))
                    return state.SkipWithError("the form did not open");
            }
        }
    })->Iterations(1)->Repetitions(1);
    return true;
}();

}  // namespace
