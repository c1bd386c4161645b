// Arbitrary bytes read as UFDL: into a real form tree through the grammar's actions
// and the form library, and again with the engine tests' stand-in actions, which
// must accept exactly the same texts.  Every input is accepted or refused with a
// status, never a crash or a leak, and a stand-in action made to fail part-way
// frees all it was given.  The first byte picks the read flags (includes dropped or
// kept as comments, comments dropped or kept; includes are never opened here) and
// the second the stand-in action that fails, if any.  Each input is also read the long
// way (SLICC_GENERAL_LEXING) through a small buffer and a large one: the lexer's
// in-place matches must give the same status and tree as the general path, and so
// must the real read's statements read whole (UFDLReadForm's fast path); and the text
// read in small pieces must give what it gives read in large ones.
#include <cstdint>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "ufdl3parse/ufdl_read.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "ufdl_dump_actions.h"
#include "ufl_node.h"

namespace {

// The nodes of a tree as text: names, values, codes, depths and lines.
void print(PWSObject *node, std::string *out) {
    for (; node; node = FNGetNext(node)) {
        const char *name = FNGetName(node);
        const char *value = FNGetValue(node, FNGetValueEncoding(node));
        *out += std::string("{") + (name ? name : "") + "=" + (value ? value : "") + " " +
                std::to_string(FNGetTypeCode(node)) + " " + std::to_string(FNGetDepth(node)) + " " +
                std::to_string(FNGetStartLine(node));
        print(FNGetChildren(node), out);
        *out += "}";
    }
}

// 0 and the tree's presence, or the read's status; the tree printed into *printed.
int16_t read_form(const std::string &text, uint32_t flags, bool fast = true, std::string *printed = nullptr) {
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(text.size()), "rb");
    fuzzcore::check(pool != nullptr);
    PWSObject *tree = nullptr;
    int16_t status = UFDLReadForm(pool, pool, flags, fast, &tree);
    fuzzcore::check((status == 0) == (tree != nullptr));
    if (printed) print(tree, printed);
    FNDestroy(tree);
    DPClose(&pool);
    cp_free(buffer);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    static const bool registry = PWXInitialize() == 0;  // form nodes are objects
    fuzzcore::check(registry);
    if (size < 2) return 0;
    uint32_t flags = data[0] & (1 | UFDL_READ_DROP_COMMENTS);
    std::string text(reinterpret_cast<const char *>(data) + 2, size - 2);
    std::string fastTree, generalTree;
    int16_t real = read_form(text, flags, true, &fastTree);
    // Statements read whole from the buffer and token by token give the same form.
    fuzzcore::check(read_form(text, flags, false, &generalTree) == real && generalTree == fastTree);
    ufdldump::Result whole;
    int16_t status = ufdldump::parse(text, &whole, UFDLSourceFlags(flags));
    fuzzcore::check(status == 0 || status == -1 || status == -3);
    fuzzcore::check((status == 0) == !whole.tree.empty());
    fuzzcore::check((status == 0) == (real == 0));
    for (int32_t buffer : {11, 32000}) {
        ufdldump::Result fast, general;
        const int16_t fastStatus = ufdldump::parse(text, &fast, UFDLSourceFlags(flags), nullptr, buffer);
        const int16_t generalStatus =
            ufdldump::parse(text, &general, UFDLSourceFlags(flags) | SLICC_GENERAL_LEXING, nullptr, buffer);
        fuzzcore::check(fastStatus == generalStatus && fast.tree == general.tree);
        // Where the pieces end does not change what the text reads as.
        fuzzcore::check(fastStatus == status && fast.tree == whole.tree);
    }
    if (status == 0 && data[1] < 70) {
        ufdldump::Result failing;
        failing.failAt = data[1];
        int16_t again = ufdldump::parse(text, &failing, UFDLSourceFlags(flags));
        // the same reductions run up to the one that fails
        fuzzcore::check(again == 0 ? failing.tree == whole.tree : again == -1 && failing.tree.empty());
    }
    return 0;
}
