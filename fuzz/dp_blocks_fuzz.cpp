// The block decoder over arbitrary bytes: it either fails cleanly or produces data
// that, compressed again, decodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "tess_dp/dp_internal.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace {

using fuzzcore::check;

// Decode (or encode) bytes through memory pools; false when the operation failed.
bool run(const std::string &in, bool compress, std::string *out) {
    void *inBuffer = cp_malloc(in.size() + 1);
    std::copy(in.begin(), in.end(), static_cast<char *>(inBuffer));
    void *outBuffer = nullptr;
    PWSObject *source = DPOpenMem(&inBuffer, static_cast<int32_t>(in.size()), "rb");
    PWSObject *sink = DPOpenMem(&outBuffer, 0, "wb");
    check(source && sink);
    int32_t count = 0;
    int16_t s = compress ? PWS_DataPoolManager_DPCompress(nullptr, source, int32_t(in.size()), sink, &count)
                         : PWS_DataPoolManager_DPDecompress(nullptr, source, int32_t(in.size()), sink, &count);
    int32_t length = DPTell(sink);
    if (s == 0) out->assign(static_cast<char *>(outBuffer), static_cast<size_t>(length));
    check(DPClose(&source) == 0 && DPClose(&sink) == 0);
    cp_free(inBuffer);
    cp_free(outBuffer);
    return s == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    std::string input(reinterpret_cast<const char *>(data), size);
    std::string plain, blocks, again;
    if (!run(input, false, &plain)) return 0;
    check(run(plain, true, &blocks));
    check(run(blocks, false, &again));
    check(again == plain);
    return 0;
}
