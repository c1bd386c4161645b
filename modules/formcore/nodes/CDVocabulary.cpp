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
#include <vector>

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
// Every node a reader makes asks for its name here, so the names are found through a
// hash table made once (one comparison for most names) rather than the letter index.
namespace {

constexpr const char *kPageName = "page";
constexpr size_t kSharedSlots = 512;  // a power of two, over four times the names

uint32_t name_hash(const char *name) {
    uint32_t h = 2166136261u;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

struct SharedNames {
    uint8_t slots[kSharedSlots] = {};  // 0: empty, else a shared name id
    SharedNames() {
        const int32_t count = 2 + kItemCount + kOptionCount;
        for (int32_t id = 1; id < count && id < kTypeOwned; ++id) {
            size_t at = name_hash(fl_shared_text(static_cast<uint8_t>(id))) & (kSharedSlots - 1);
            while (slots[at]) at = (at + 1) & (kSharedSlots - 1);
            slots[at] = static_cast<uint8_t>(id);
        }
    }
};

}  // namespace

const char *fl_shared_text(uint8_t id) {
    if (id == 0) return nullptr;
    if (id == 1) return kPageName;
    if (id < 2 + kItemCount) return kItemNames[id - 2];
    return kOptionNames[id - 2 - kItemCount];
}

uint8_t fl_shared_name(const char *name) {
    static const SharedNames table;
    for (size_t at = name_hash(name) & (kSharedSlots - 1);; at = (at + 1) & (kSharedSlots - 1)) {
        const uint8_t id = table.slots[at];
        if (id == 0) return 0;
        if (std::strcmp(fl_shared_text(id), name) == 0) return id;
    }
}

namespace {

// Whether text is word, compared in line: option names are a few bytes long.
bool same_text(const char *text, const char *word) {
    for (;; ++text, ++word) {
        if (*text != *word) return false;
        if (!*word) return true;
    }
}

}  // namespace

// A reader has the vocabulary's code of every option name it reads: the option's shared
// id is then found by the code, where fl_shared_name would hash the name again.
uint8_t fl_shared_name_coded(const char *name, uint16_t code) {
    static const std::vector<uint8_t> byPosition = [] {
        std::vector<uint8_t> ids(static_cast<size_t>(kOptionCount));
        for (int32_t at = 0; at < kOptionCount; ++at) ids[static_cast<size_t>(at)] = fl_shared_name(kOptionNames[at]);
        return ids;
    }();
    if (code >= CD_OPTION_FIRST && code < CD_OPTION_FIRST + static_cast<uint32_t>(kOptionCount)) {
        const int16_t at = kOptionPositionByCode[code - CD_OPTION_FIRST];
        if (at >= 0 && same_text(name, kOptionNames[at])) return byPosition[static_cast<size_t>(at)];
    }
    return fl_shared_name(name);
}

int32_t CDGetItemTypeCount(void) { return kItemCount; }

int32_t CDGetOptionTypeCount(void) { return kOptionCount; }
