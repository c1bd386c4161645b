// Opening a large XFDL form: our read (expat's parse, the form tree built, every
// compute compiled by the UFDL parser) and the form's first compute run, against
// expat's bare parse of the same bytes.
// The form is made here: 5,000 items on 50 pages, 2,000 of them computed, and values
// filling it to about 5 MB.  Besides the times it reports the memory the read form
// holds (live heap after the read, against the file's size) and the process's peak.
#include <malloc.h>
#include <sys/resource.h>

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_bench.h"
#include "tess_dp.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

const std::string &form_text() {
    static std::string text = [] {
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
    }();
    return text;
}

// The memory figures of the last run, printed once at exit beside the time line.
struct Memory {
    double held = 0, file = 0, peak = 0;
};
Memory &memory() {
    static Memory m;
    return m;
}
void print_memory() {
    const Memory &m = memory();
    if (m.file == 0) return;
    std::printf("open-form memory: the form holds %.1f MB = %.2f x the file's %.1f MB (goal <= 5.00); "
                "peak resident %.1f MB\n",
                m.held / 1e6, m.held / m.file, m.file / 1e6, m.peak / 1e6);
}

PWSObject *parser() {
    static PWSObject *object = xfdlsetup::start_parsers();
    return object;
}

// The form's bytes in a block of the allocator's own, made once: a caller opening a
// form has its bytes already, as expat's side has its text.
void *form_bytes(const std::string &text) {
    static void *bytes = [&] {
        void *block = cp_malloc(text.size());
        if (block) std::memcpy(block, text.data(), text.size());
        return block;
    }();
    return bytes;
}

PWSObject *read_form(const std::string &text) {
    void *buffer = form_bytes(text);
    if (!buffer) return nullptr;
    PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
    PWSObject *form = nullptr;
    _UFLReadXMLFormFromPool(parser(), pool, 0, &form);
    DPClose(&pool);
    return form;
}

const bool registered = [] {
    auto ours = [](benchmark::State &state) {
        const std::string &text = form_text();
        if (!parser() || !form_bytes(text)) {  // the bytes are made before the timing
            state.SkipWithError(parser() ? "no memory for the form's bytes" : "the parsers did not start");
            return;
        }
        double held = 0;
        for (auto _ : state) {
            size_t before = mallinfo2().uordblks;
            PWSObject *form = read_form(text);
            if (!form || CNRunComputes(form, nullptr) != 0) {
                FNDestroy(form);
                state.SkipWithError("the form did not read or compute");
                return;
            }
            state.PauseTiming();  // freeing the form is not part of opening it
            held = static_cast<double>(mallinfo2().uordblks - before);
            FNDestroy(form);
            state.ResumeTiming();
        }
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        static const bool printed = std::atexit(print_memory) == 0;
        (void)printed;
        memory() = Memory{held, static_cast<double>(text.size()), static_cast<double>(usage.ru_maxrss) * 1024.0};
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    };
    auto peer = [](benchmark::State &state) {
        const std::string &text = form_text();
        for (auto _ : state) {
            XML_Parser xml = XML_ParserCreate(nullptr);
            XML_Status status = XML_Parse(xml, text.data(), static_cast<int>(text.size()), 1);
            benchmark::DoNotOptimize(status);
            XML_ParserFree(xml);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    };
    pwsbench::pair("open-form", Measure::Time, 3.0, ours, peer);
    return true;
}();

}  // namespace
