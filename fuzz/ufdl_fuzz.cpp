// Arbitrary bytes read as UFDL by the parse engine with the tests' stand-in actions:
// every input is accepted or refused with a status, never a crash or a leak, and an
// action made to fail part-way frees all it was given.  The first byte picks the
// source flags (comments kept or dropped, includes stored or dropped; includes are
// never opened here) and the second the action that fails, if any.
#include <cstdint>
#include <string>

#include "driver/fuzz_core.h"
#include "ufdl_dump_actions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    if (size < 2) return 0;
    int32_t flags = data[0] & (SLICC_DROP_COMMENTS | SLICC_DROP_INCLUDES);
    std::string text(reinterpret_cast<const char *>(data) + 2, size - 2);
    ufdldump::Result whole;
    int16_t status = ufdldump::parse(text, &whole, flags);
    fuzzcore::check(status == 0 || status == -1 || status == -3);
    fuzzcore::check((status == 0) == !whole.tree.empty());
    if (status == 0 && data[1] < 70) {
        ufdldump::Result failing;
        failing.failAt = data[1];
        int16_t again = ufdldump::parse(text, &failing, flags);
        // the same reductions run up to the one that fails
        fuzzcore::check(again == 0 ? failing.tree == whole.tree : again == -1 && failing.tree.empty());
    }
    return 0;
}
