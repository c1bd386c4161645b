/*
 * CDVocabulary.cpp - item type and option names to codes and back, and which
 * option may stand on which item type in which form version.
 *
 * Inside the library every item and option node carries a 16-bit code instead of
 * its name; these lookups run over the generated tables of fl_vocabulary.h.  A
 * name is found through its first letter (case-insensitive) and the rest compared
 * exactly, so "Field" is field but "FIELD" is nothing.
 */
#include <cstring>

#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_vocabulary.h"
#include "pws_report.h"

namespace {

// Position of name among names (through the letter index), or -1.
int32_t find_name(const char *name, const char *const *names, const int16_t *letters) {
    char first = name[0];
    if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
    if (first < 'a' || first > 'z') return -1;
    int32_t start = letters[first - 'a'];
    if (start < 0) return -1;
    int32_t end = letters[first - 'a' + 1];
    if (end < 0) end = -end;
    for (int32_t i = start; i < end; ++i)
        if (std::strcmp(name + 1, names[i] + 1) == 0) return i;
    return -1;
}

uint16_t find_code(const char *name, const char *const *names, const uint16_t *codes, const int16_t *letters,
                   uint16_t unknown) {
    if (!name) {
        // Both lookups report under one id.
        PWS_BAD_ARGS(PWS_FN_CDFindOptionTypeCode);
        return unknown;
    }
    int32_t at = find_name(name, names, letters);
    return at < 0 ? unknown : codes[at];
}

}  // namespace

uint16_t CDFindItemTypeCode(const char *name) {
    return find_code(name, kItemNames, kItemCodes, kItemLetterIndex, CD_ITEM_UNKNOWN);
}

uint16_t CDFindOptionTypeCode(const char *name) {
    return find_code(name, kOptionNames, kOptionCodes, kOptionLetterIndex, CD_OPTION_UNKNOWN);
}

const char *CDFindItemTypeName(uint16_t code) {
    if (code < CD_ITEM_FIRST || code >= CD_ITEM_FIRST + static_cast<uint32_t>(kItemCount)) {
        PWS_BAD_ARGS(PWS_FN_CDFindItemTypeName);
        return nullptr;
    }
    return kItemNames[kItemPositionByCode[code - CD_ITEM_FIRST]];
}

const char *CDFindOptionTypeName(uint16_t code) {
    if (code < CD_OPTION_FIRST || code >= CD_OPTION_FIRST + static_cast<uint32_t>(kOptionCount)) {
        PWS_BAD_ARGS(PWS_FN_CDFindOptionTypeName);
        return nullptr;
    }
    return kOptionNames[kOptionPositionByCode[code - CD_OPTION_FIRST]];
}

int16_t CDOptionOKByTypeCode(uint32_t version, uint16_t itemCode, uint16_t optionCode) {
    if (itemCode < CD_ITEM_FIRST || itemCode >= CD_ITEM_FIRST + static_cast<uint32_t>(kItemCount) ||
        optionCode < CD_OPTION_FIRST || optionCode >= CD_OPTION_FIRST + static_cast<uint32_t>(kOptionCount))
        return -1;
    uint32_t entry = kValidity[kOptionPositionByCode[optionCode - CD_OPTION_FIRST]]
                              [kItemPositionByCode[itemCode - CD_ITEM_FIRST]];
    if (entry == 0) return -1;
    uint32_t from = entry & 0xFFFF0000u;
    uint32_t until = (entry & 0xFFFFu) << 16;
    if (version < from) return -1;
    return (until == 0 || version < until) ? 0 : -1;
}

// The shared names: 1 "page", then the item types, then the options, in table order.
namespace {

constexpr const char *kPageName = "page";

// Position of name among names, compared exactly (first letter too), or -1.
int32_t find_exact(const char *name, const char *const *names, const int16_t *letters) {
    const int32_t at = find_name(name, names, letters);
    return at >= 0 && names[at][0] == name[0] ? at : -1;
}

}  // namespace

uint8_t fl_shared_name(const char *name) {
    if (!name[0]) return 0;
    if (std::strcmp(name, kPageName) == 0) return 1;
    int32_t at = find_exact(name, kItemNames, kItemLetterIndex);
    if (at >= 0) return static_cast<uint8_t>(2 + at);
    at = find_exact(name, kOptionNames, kOptionLetterIndex);
    // Ids stop below kTypeOwned (a type id of its own); names past it are not shared.
    const int32_t id = at < 0 ? 0 : 2 + kItemCount + at;
    return id < kTypeOwned ? static_cast<uint8_t>(id) : 0;
}

const char *fl_shared_text(uint8_t id) {
    if (id == 0) return nullptr;
    if (id == 1) return kPageName;
    if (id < 2 + kItemCount) return kItemNames[id - 2];
    return kOptionNames[id - 2 - kItemCount];
}

int32_t CDGetItemTypeCount(void) { return kItemCount; }

int32_t CDGetOptionTypeCount(void) { return kOptionCount; }
