/*
 * FLNodeText.cpp - two texts made from nodes: the tab-separated values of a node and
 * its following siblings (a list's elements as one line), and a one-line description
 * of a node for debugging output.
 */
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"

namespace {

constexpr size_t kShownCharacters = 20;
constexpr int32_t kTooBig = 30000;

// The first count characters of text (whole UTF-8 sequences), between bars.
void append_part(std::string &line, const char *label, const char *text, int32_t size) {
    line += label;
    if (!text) {
        line += "NULL";
        return;
    }
    size_t end = 0, characters = 0;
    const size_t length = size < 0 ? std::strlen(text) : static_cast<size_t>(size);
    while (end < length && characters < kShownCharacters) {
        ++end;
        while (end < length && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) ++end;
        ++characters;
    }
    line += '|';
    line.append(text, end);
    line += '|';
}

}  // namespace

char *PWS_formNodeP_UFLBuildTabbedList(PWSObject *node) PWS_ENTRY_TRY {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLBuildTabbedList), nullptr;
    std::string list;
    bool any = false;
    for (PWSObject *n = node; n; n = FNGetNext(n)) {
        int32_t size = 0;
        const char *value = FNGetBinValue(n, FN_ENCODING_PLAIN, &size);
        if (!value) continue;
        if (any) list += '\t';
        list.append(value, static_cast<size_t>(size));
        any = true;
    }
    if (!any) return nullptr;
    char *text = static_cast<char *>(cp_malloc(list.size() + 1));
    if (!text) return PWS_NO_MEMORY(PWS_FN_UFLBuildTabbedList), nullptr;
    std::memcpy(text, list.c_str(), list.size() + 1);
    return text;
}
PWS_ENTRY_CATCH_NULL(PWS_FN_UFLBuildTabbedList)

char *PWS_formNodeP_UFLNodeDebug(PWSObject *node, uintptr_t) PWS_ENTRY_TRY {
    // One line per thread, overwritten by that thread's next call.
    static thread_local std::string line;
    if (!node) {
        line = "The passed NODE was NULL.";
        return &line[0];
    }
    line.clear();
    append_part(line, "type: ", FNGetType(node), -1);
    append_part(line, " name: ", FNGetName(node), -1);
    int32_t size = 0;
    const char *value = FNGetBinValue(node, FNGetValueEncoding(node), &size);
    if (value && size >= kTooBig)
        line += " value: The LITERAL was TOO BIG";
    else
        append_part(line, " value: ", value, size);
    return &line[0];
}
PWS_ENTRY_CATCH_NULL(PWS_FN_UFLNodeDebug)
