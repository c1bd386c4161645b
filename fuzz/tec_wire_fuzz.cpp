// Fuzz target for the event decoder: any bytes a peer may poke are read as an
// event; what is read must write back and read again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cp_mem.h"
#include "tec.h"
#include "external/tec_internal.h"

namespace {

TECEventRecord *blank() {
    auto *r = static_cast<TECEventRecord *>(cp_malloc(sizeof(TECEventRecord)));
    std::memset(r, 0, sizeof *r);
    r->type = TEC_EVENT_NEW;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TECEventRecord *r = blank();
    if (tec_decode_event(data, size, r, 2711) == 0) {
        // Writing may drop what reading tolerated (trailing bytes, an empty optional
        // text), but from then on the bytes are a fixed point.
        std::vector<uint8_t> once, twice;
        if (!tec_encode_event(r, &once)) std::abort();
        TECEventRecord *again = blank();
        if (tec_decode_event(once.data(), once.size(), again, 2711) != 0) std::abort();
        if (!tec_encode_event(again, &twice) || once != twice) std::abort();
        TECFreeEventRecord(0, &again);
    }
    TECFreeEventRecord(0, &r);
    return 0;
}
