// Reference texts come from forms: the input is a byte that chooses the scope and
// the mode, then the reference, resolved from an option of a small form built
// afresh for each input.  Whatever the text, the answer is none or a node of that
// form; only create mode makes nodes, and only below an existing item.
#include <cstdint>
#include <set>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "formcore/nodes/fl_node.h"
#include "pwx_registry.h"

namespace {

PWSObject *add(PWSObject *parent, const char *name, uint16_t code, const char *value) {
    PWSObject *n = FNNew();
    fuzzcore::check(n != nullptr);
    FNSetName(n, cp_strdup(name));
    FNSetTypeCode(n, code);
    if (value) FNSetValue(n, cp_strdup(value), 0);
    if (parent) FNAppendChild(parent, n);
    return n;
}

void every_node(PWSObject *node, std::set<PWSObject *> *nodes) {
    for (; node; node = FNGetNext(node)) {
        nodes->insert(node);
        every_node(FNGetChildren(node), nodes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    static const bool objects = PWXInitialize() == 0;
    fuzzcore::check(objects);
    if (size == 0) return 0;
    uint32_t scope = (static_cast<uint32_t>(data[0] % 8) + 1) << 16;
    uint32_t flags = scope | ((data[0] >> 3) & 1u);
    uint16_t code = (data[0] & 0x40) ? 0x4036 : 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();

    PWSObject *form = add(nullptr, "form", 0, nullptr);
    PWSObject *page = add(form, "p1", 0, nullptr);
    PWSObject *item = add(page, "total", 0x2007, nullptr);
    PWSObject *start = add(item, "value", 0x4036, "10");
    add(item, "ptr", 0, "price");
    add(item, "loop", 0, "total.loop->x");
    PWSObject *choices = add(item, "choices", 0, nullptr);
    add(choices, "e0", 0, "a");
    add(choices, "e1", 0, "b");
    add(add(page, "price", 0x2007, nullptr), "value", 0x4036, "5");
    add(add(form, "p2", 0, nullptr), "b1", 0x2002, nullptr);

    std::set<PWSObject *> before;
    every_node(form, &before);
    PWSObject *found = PWS_formNodeP_UFLDereference(start, text.c_str(), code, flags);
    if (found) {
        fuzzcore::check(FNGetTopFormNode(found) == form);
        fuzzcore::check(FNGetDepth(found) >= 0);
        // Only create mode makes nodes, and only below an item that was there (a missing
        // last option, missing array elements): never a page or an item.
        PWSObject *old = found;
        while (!before.count(old)) old = FNGetParentForm(old);
        fuzzcore::check(old == found || (flags & 1u));
        if (old != found) fuzzcore::check(FNGetDepth(old) >= FN_DEPTH_ITEM);
    }
    FNDestroy(form);
    return 0;
}
