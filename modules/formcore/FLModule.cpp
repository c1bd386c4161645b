/*
 * FLModule.cpp - what the form library sets up for itself: the node class
 * "com.zyr.xfdl.formNodeP", its numbered texts in the core's string lookup, and
 * the token texts the compute printer writes.
 *
 * The class and the texts are registered on first need (the first node made) and
 * again whenever the core has been restarted meanwhile, which a lookup of the
 * class tells; the class is looked up again only when the core's class change
 * count has moved since it was last found.  The token texts are the UFDL parser's table once it hands it over,
 * and the library's own copy of the same texts until then, so a tree prints the
 * same with or without a parser loaded.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "tess_glbl.h"

extern const TGStaticRow formcore_strings[];
extern const int32_t formcore_string_count;

namespace {

constexpr const char *kNodeClass = PWS_IFACE_formNodeP;

// The library's own token texts, indexed by token id; the printer needs only the
// operators, the others are kept so the table reads like the parser's.
const char *const kDefaultTokens[UFL_TOKEN_COUNT] = {
    "",   "%Q", "version", "new", "page", "%[(A-Z|a-z)*(A-Z|a-z|0-9|_|$)]", "< %Q >", "{", "}", ";",
    "[",  "]",  ",",       "?",   ":",    "||", "&&", "!", "(", ")", "<=", ">=", "<", ">", "==", "!=",
    "->", "+.", "+",       "-",   "*",    "/",  "\\%", "-", "^", ".", "%[(0-9)*(0-9)]", "=", ""};

std::atomic<const char *const *> g_tokens{nullptr};

std::mutex g_registering;

// The core's class change count when the node class was last found registered (0:
// never).  Every node made asks whether the class is there; while the count reads the
// same, the registry has not changed (nor been shut down and started again) since.
std::atomic<uint64_t> g_nodeClassSeen{0};

// The class looked up, and registered when missing; changes is the count read before.
static_assert(kNodeLevels == PWS_LEVEL_formNodeP + 1, "the node record takes every instance word of the class");

[[gnu::noinline]] int16_t find_or_register_node_class(uint64_t changes) {
    uint32_t version = 0;
    if (PWSObject_LookupHighestClassVersion(kNodeClass, &version) != 0) {
        std::lock_guard<std::mutex> hold(g_registering);
        if (PWSObject_LookupHighestClassVersion(kNodeClass, &version) != 0) {
            int16_t s = fl_register_class(kNodeClass, PWS_VERSION_formNodeP, {PWS_SLOTS_formNodeP}, PWS_FN_FNNew);
            if (s != 0) return s;
            // The core was (re)started: its string lookup does not know the library's texts yet.
            fl_register_strings();
        }
    }
    g_nodeClassSeen.store(changes, std::memory_order_release);
    return 0;
}

}  // namespace

void fl_register_strings(void) {
    TGRegisterStaticTable(theGlobalSystem, formcore_strings, formcore_string_count);
}

int16_t fl_register_node_class(void) {
    // Read before the lookup: a change after it leaves the count kept behind.
    const uint64_t changes = PWSObject_ClassChangeCount();
    if (changes != 0 && g_nodeClassSeen.load(std::memory_order_acquire) == changes) return 0;
    return find_or_register_node_class(changes);
}

const char *fl_token_text(int16_t kind) {
    if (kind < 0 || kind >= UFL_TOKEN_COUNT) return nullptr;
    const char *const *table = g_tokens.load();
    return table ? table[kind] : kDefaultTokens[kind];
}

int16_t UFLSetParserTokens(const char *const *table) {
    g_tokens.store(table);
    return 0;
}
