// The base64 decoders over arbitrary text: the pool decoder never makes more bytes
// than its text holds, and data the memory decoder accepts encodes and decodes back to
// the same bytes through either decoder.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_b64.h"

namespace {

using fuzzcore::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    const char *text = reinterpret_cast<const char *>(data);
    const int32_t length = static_cast<int32_t>(size);

    void *decoded = nullptr;
    int32_t decodedLength = 0;
    int16_t s = B64DecodeFromMemory(text, length, &decoded, &decodedLength);
    check(s == 0 || decoded == nullptr);

    // The pool decoder over the same text never crashes and never makes more bytes.
    void *buffer = cp_malloc(size + 1);
    std::copy(text, text + size, static_cast<char *>(buffer));
    PWSObject *pool = DPOpenMem(&buffer, length, "rb");
    check(pool != nullptr);
    void *fromPool = nullptr;
    int32_t fromPoolLength = 0;
    int32_t consumed = -1;
    if (B64DecodeFromPool(pool, &consumed, &fromPool, &fromPoolLength, -1) == 0)
        check(consumed <= length && fromPoolLength <= length / 4 * 3 + 3);
    cp_free(fromPool);
    check(DPClose(&pool) == 0);
    cp_free(buffer);

    if (s == 0) {
        char *encoded = nullptr;
        int32_t encodedLength = 0;
        check(B64EncodeFromMemory(decoded ? decoded : "", decodedLength, &encoded, &encodedLength) == 0);
        void *back = nullptr;
        int32_t backLength = 0;
        check(B64DecodeFromMemory(encoded, encodedLength, &back, &backLength) == 0);
        check(backLength == decodedLength && std::equal(static_cast<char *>(back),
                                                         static_cast<char *>(back) + backLength,
                                                         static_cast<char *>(decoded)));
        cp_free(back);
        // What the encoder writes, line ends and all, the pool decoder reads back too.
        PWSObject *written = DPOpenMem(reinterpret_cast<void **>(&encoded), encodedLength, "rb");
        check(written != nullptr);
        back = nullptr;
        backLength = 0;
        check(B64DecodeFromPool(written, nullptr, &back, &backLength, -1) == 0);
        check(backLength == decodedLength && std::equal(static_cast<char *>(back),
                                                         static_cast<char *>(back) + backLength,
                                                         static_cast<char *>(decoded)));
        check(DPClose(&written) == 0);
        cp_free(back);
        cp_free(encoded);
    }
    cp_free(decoded);
    return 0;
}
