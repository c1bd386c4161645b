/*
 * FLModule.cpp - what the form library sets up for itself: the node class
 * "com.zyr.xfdl.formNodeP", its numbered texts in the core's string lookup, and
 * the token texts the compute printer writes.
 *
 * The class and the texts are registered on first need (the first node made) and
 * again whenever the core has been restarted meanwhile, which a lookup of the
 * class tells.  The token texts are the UFDL parser's table once it hands it over,
 * and the library's own copy of the same texts until then, so a tree prints the
 * same with or without a parser loaded.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "formcore_names.h"
#include "formlibs/fl_node.h"
#include "pws_stubs.h"
#include "pwx/pws_report.h"
#include "tess_glbl.h"

extern const TGStaticRow formcore_strings[];
extern const int32_t formcore_string_count;

namespace {

constexpr const char *kNodeClass = "com.zyr.xfdl.formNodeP";
constexpr uint32_t kNodeVersion = 0x01000300u;
constexpr int32_t kNodeSlots = 78;
constexpr int32_t kSlotDereference = 11;

// The library's own token texts, indexed by token id; the printer needs only the
// operators, the others are kept so the table reads like the parser's.
const char *const kDefaultTokens[UFL_TOKEN_COUNT] = {
    "",   "%Q", "version", "new", "page", "%[(A-Z|a-z)*(A-Z|a-z|0-9|_|$)]", "< %Q >", "{", "}", ";",
    "[",  "]",  ",",       "?",   ":",    "||", "&&", "!", "(", ")", "<=", ">=", "<", ">", "==", "!=",
    "->", "+.", "+",       "-",   "*",    "/",  "\\%", "-", "^", ".", "%[(0-9)*(0-9)]", "=", ""};

std::atomic<const char *const *> g_tokens{nullptr};

// The method slot of the node class, with the arguments its stub passes.
PWSObject *node_dereference(PWSObject *node, const char *reference, uint32_t typeCode, uint32_t flags) {
    return PWS_formNodeP_UFLDereference(node, reference, static_cast<uint16_t>(typeCode), flags);
}
std::mutex g_registering;


}  // namespace

FLNode *fl_node(PWSObject *node) {
    if (!node) return nullptr;
    // The record follows the object's instance words, one per class level.
    return reinterpret_cast<FLNode *>(&node->instance[node->vepv->levelCount]);
}

void fl_register_strings(void) {
    TGRegisterStaticTable(theGlobalSystem, formcore_strings, formcore_string_count);
}

int16_t fl_register_node_class(void) {
    uint32_t version = 0;
    if (PWSObject_LookupHighestClassVersion(kNodeClass, &version) == 0) return 0;
    std::lock_guard<std::mutex> hold(g_registering);
    if (PWSObject_LookupHighestClassVersion(kNodeClass, &version) == 0) return 0;
    // A table set of three levels: the root's and GenericInterface's are inherited.
    std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(3), 0);
    std::vector<unsigned char> tableBytes(PWS_EPV_SIZE(kNodeSlots), 0);
    auto *set = reinterpret_cast<VEPV *>(setBytes.data());
    auto *table = reinterpret_cast<EPV *>(tableBytes.data());
    set->levelCount = 3;
    set->tables[2] = table;
    table->slotCount = kNodeSlots;
    table->version = kNodeVersion;
    // The methods of the interface come with the module's start-up; resolving references is
    // already needed by the form library's own callers.
    table->procs[kSlotDereference] = reinterpret_cast<PWSProc>(&node_dereference);
    PWSStatus s = PWSObject_RegisterClass(kNodeClass, kNodeVersion, kNodeVersion, "com.zyr.GenericInterface",
                                          PWS_VERSION_1_0, 0, set);
    if (s != 0 && s != PWS_MSG_CLASS_REGISTERED) return s;
    // The core was (re)started: its string lookup does not know the library's texts yet.
    fl_register_strings();
    return 0;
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
