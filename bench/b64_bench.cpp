// Base64 between memory buffers against OpenSSL's EVP coder: decoding text broken
// into CR LF lines, and encoding (ours breaks lines, EVP_EncodeBlock does not).
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pws_bench.h"
#include "tu_b64.h"

using pwsbench::Measure;

namespace {

// Measures base64 in both directions over one fixed megabyte of generated bytes. The bytes are
// made once and encoded once into the text that both decoders read, so the two sides of a pair
// work on identical input. Registration runs during static initialisation, and the buffers are
// built on first use.
constexpr int kBytes = 1 << 20;

const std::vector<unsigned char> &plain() {
    static std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> b(kBytes);
        // A xorshift generator with a fixed seed gives the same bytes on every run. The seed must
        // not be zero, since shifts and xors would then yield only zeros.
        uint32_t x = 2463534242u;
        for (auto &c : b) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<unsigned char>(x);
        }
        return b;
    }();
    return bytes;
}

// The text both decoders read: our encoder's own output, 61 characters and CR LF a line.
const std::string &text() {
    static std::string t = [] {
        char *out = nullptr;
        int32_t length = 0;
        B64EncodeFromMemory(plain().data(), kBytes, &out, &length);
        std::string s(out, static_cast<size_t>(length));
        // The string holds its own copy, so the encoder's buffer can go back through cp_free.
        cp_free(out);
        return s;
    }();
    return t;
}

const bool registered = [] {
    pwsbench::pair(
        "b64_decode_crlf", Measure::Rate, 1.0,
        [](benchmark::State &state) {
            // Fetched before the loop, so that building the text is not timed.
            const std::string &t = text();
            for (auto _ : state) {
                void *out = nullptr;
                int32_t length = 0;
                B64DecodeFromMemory(t.data(), static_cast<int32_t>(t.size()), &out, &length);
                benchmark::DoNotOptimize(out);
                cp_free(out);
            }
            // Both decoders count encoded characters, line breaks included, so their rates share
            // one basis.
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
        },
        [](benchmark::State &state) {
            const std::string &t = text();
            EVP_ENCODE_CTX *ctx = EVP_ENCODE_CTX_new();
            for (auto _ : state) {
                // Allocated and freed inside the loop, as our decoder hands over a new buffer on
                // each call.
                auto *out = static_cast<unsigned char *>(cp_malloc(t.size() / 4 * 3 + 3));
                int n = 0, end = 0;
                // The context is reused, so each pass must reset it before decoding.
                EVP_DecodeInit(ctx);
                EVP_DecodeUpdate(ctx, out, &n, reinterpret_cast<const unsigned char *>(t.data()), int(t.size()));
                EVP_DecodeFinal(ctx, out + n, &end);
                benchmark::DoNotOptimize(out);
                cp_free(out);
            }
            EVP_ENCODE_CTX_free(ctx);
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
        });
    pwsbench::pair(
        "b64_encode", Measure::Rate, 2.0 / 3.0,
        [](benchmark::State &state) {
            for (auto _ : state) {
                char *out = nullptr;
                int32_t length = 0;
                B64EncodeFromMemory(plain().data(), kBytes, &out, &length);
                benchmark::DoNotOptimize(out);
                cp_free(out);
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
        },
        [](benchmark::State &state) {
            for (auto _ : state) {
                // Four characters for each started group of three bytes, plus the terminating NUL:
                // 1048576 bytes make 349526 groups, so 1398105 bytes.
                auto *out = static_cast<unsigned char *>(cp_malloc((kBytes + 2) / 3 * 4 + 1));
                EVP_EncodeBlock(out, plain().data(), kBytes);
                benchmark::DoNotOptimize(out);
                cp_free(out);
            }
            state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
        });
    return true;
}();

}  // namespace
