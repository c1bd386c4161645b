// Block decompression into a fresh memory pool against zlib writing the same
// blocks into one buffer: the pool's growth and flushes are what is measured
// beyond zlib's own work.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "tess_dp/dp_internal.h"
#include "pws_bench.h"
#include "pws_stubs.h"
#include "tess_dp.h"

using pwsbench::Measure;

namespace {

constexpr size_t kPlain = 50u << 20;

// Form-like text: lines of XML with changing numbers, so zlib has real work to do.
std::string plain_text() {
    std::string s;
    s.reserve(kPlain);
    for (size_t i = 0; s.size() < kPlain; ++i)
        s += "<field sid=\"FIELD" + std::to_string(i) + "\"><value>" + std::to_string(i * 2654435761u % 1000003) +
             "</value><itemlocation><x>" + std::to_string(i % 612) + "</x></itemlocation></field>\n";
    s.resize(kPlain);
    return s;
}

// The plain text cut into blocks by the pools' own compressor (cp_malloc'ed, for a
// reading pool).
struct Blocks {
    void *bytes = nullptr;
    int32_t size = 0;
};

const Blocks &blocks() {
    static Blocks b = [] {
        std::string text = plain_text();
        void *in = cp_malloc(text.size());
        std::memcpy(in, text.data(), text.size());
        PWSObject *source = DPOpenMem(&in, static_cast<int32_t>(text.size()), "rb");
        Blocks made;
        PWSObject *out = DPOpenMem(&made.bytes, 0, "wb");
        PWS_DataPoolManager_DPCompress(nullptr, source, static_cast<int32_t>(text.size()), out, &made.size);
        DPClose(&source);
        DPClose(&out);
        cp_free(in);
        return made;
    }();
    return b;
}

const bool registered = [] {
    auto r = pwsbench::pair(
        "pool_decompress_50MiB", Measure::Time, 1.1,
        [](benchmark::State &state) {
            const Blocks &b = blocks();
            void *in = b.bytes;
            for (auto _ : state) {
                PWSObject *source = DPOpenMem(&in, b.size, "rb");
                void *out = nullptr;
                PWSObject *sink = DPOpenMem(&out, 0, "wb");
                int32_t produced = 0;
                PWS_DataPoolManager_DPDecompress(nullptr, source, b.size, sink, &produced);
                DPClose(&source);
                DPClose(&sink);
                benchmark::DoNotOptimize(out);
                cp_free(out);
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlain));
        },
        [](benchmark::State &state) {
            const Blocks &b = blocks();
            const auto *in = static_cast<const unsigned char *>(b.bytes);
            for (auto _ : state) {
                auto *out = static_cast<unsigned char *>(cp_malloc(kPlain + 16));
                size_t made = 0;
                for (int32_t at = 0; at < b.size;) {
                    uLong c = (uLong(in[at]) << 8) | in[at + 1];
                    uLongf u = (uLong(in[at + 2]) << 8) | in[at + 3];
                    uncompress(out + made, &u, in + at + 4, c);
                    made += u;
                    at += 4 + int32_t(c);
                }
                benchmark::DoNotOptimize(out);
                cp_free(out);
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlain));
        });
    r.ours->Unit(benchmark::kMillisecond);
    r.peer->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
