/*
 * FLFilter.cpp - the transmit and sign filters: which nodes of a form are sent,
 * saved or signed.
 *
 * A filter is up to eight lists found on a source node (the item that transmits, or
 * a signature item).  Each list is an array option whose first element is a keyword:
 * "omit" names what is left out, anything else ("keep") names what passes.  Two
 * predicates judge one node: UFLFilterPermitsNode, which decides what a signature
 * locks, and UFLWriteFilterPermitsNode, which decides what is written.  Marking
 * (UFLMarkTransmitFlags) runs the write predicate over a whole form and records the
 * answer in bit 0 of every node's flag word, which the writers of both form languages
 * read (UFLOKToTransmit).  The marks stay until the next marking.
 */
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/sign/fl_sign.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"

namespace {

constexpr uint32_t kNoMarking = 0x80u;
constexpr uint32_t kFirstNavigationVersion = 0x03020000u;

enum Slot { kItemRefs, kGroups, kDatagroups, kItemTypes, kOptionRefs, kOptionNames, kFormat, kPageRefs };

// The option codes of each slot, per mode (0: none).
constexpr uint16_t kTransmitCodes[FL_FILTER_SLOTS] = {
    FL_OPTION_TRANSMITITEMREFS,   FL_OPTION_TRANSMITGROUPS,  FL_OPTION_TRANSMITDATAGROUPS, FL_OPTION_TRANSMITITEMS,
    FL_OPTION_TRANSMITOPTIONREFS, FL_OPTION_TRANSMITOPTIONS, FL_OPTION_TRANSMITFORMAT,     FL_OPTION_TRANSMITPAGEREFS};
constexpr uint16_t kSignCodes[FL_FILTER_SLOTS] = {FL_OPTION_SIGNITEMREFS,
                                                  FL_OPTION_SIGNGROUPS,
                                                  FL_OPTION_SIGNDATAGROUPS,
                                                  FL_OPTION_SIGNITEMS,
                                                  FL_OPTION_SIGNOPTIONREFS,
                                                  FL_OPTION_SIGNOPTIONS,
                                                  0,
                                                  FL_OPTION_SIGNPAGEREFS};
constexpr uint16_t kSaveCodes[FL_FILTER_SLOTS] = {0, 0, 0, 0, 0, 0, FL_OPTION_SAVEFORMAT, 0};

constexpr const char *kUrlEncoded = "application/x-www-form-urlencoded";
constexpr size_t kUrlEncodedLength = 33;

// Level words of the transmit option.
constexpr int16_t kLevelFilter = 16, kLevelNone = 32, kLevelAll = 48, kLevelUnknown = 0;

const char *value_of(PWSObject *node) { return node ? FNGetValue(node, FN_ENCODING_PLAIN) : nullptr; }

PWSObject *coded_child(PWSObject *node, uint16_t code) {
    for (PWSObject *c = FNGetChildren(node); c; c = FNGetNext(c))
        if (FNGetTypeCode(c) == code) return c;
    return nullptr;
}

bool is_global_item(PWSObject *item) {
    const char *type = FNGetType(item);
    return FNGetTypeCode(item) == FL_ITEM_GLOBAL || (type && std::strcmp(type, "global") == 0);
}

PWSObject *page_of(PWSObject *node) {
    while (node && FNGetDepth(node) > FN_DEPTH_PAGE) node = FNGetParentForm(node);
    return node && FNGetDepth(node) == FN_DEPTH_PAGE ? node : nullptr;
}

// Whether text is one of the list's elements after its keyword, nested arrays searched
// too (in document order, the leaves only).
bool in_list(PWSObject *list, const char *text) {
    PWSObject *first = FNGetChildren(list);
    if (!text || !first) return false;
    for (PWSObject *e = FNGetNext(first); e; e = fl_next_within(e, list)) {
        if (FNGetChildren(e)) continue;
        const char *v = value_of(e);
        if (v && std::strcmp(v, text) == 0) return true;
    }
    return false;
}

bool keeps(PWSObject *list) {
    const char *keyword = value_of(FNGetChildren(list));
    return !(keyword && std::strcmp(keyword, "omit") == 0);
}

// The answer of a list for a name found in it or not.
int16_t answer(PWSObject *list, bool found) { return (found == keeps(list)) ? FL_PASS : FL_OMIT; }

// The text after the first '.', or NULL when there is none.
const char *after_dot(const char *text) {
    const char *dot = text ? std::strchr(text, '.') : nullptr;
    return dot ? dot + 1 : nullptr;
}

// A new reference text of node; empty after a report at id when it cannot be made.
bool reference_of(PWSObject *node, std::string &out, uint32_t id) {
    char *text = nullptr;
    if (PWS_formNodeP_UFLGetReference(node, &text) != 0) return PWS_PASSED_UP(id, -1), false;
    out = text;
    cp_free(text);
    return true;
}

// Whether the reference text, or its form without the page part when near, is in list.
bool reference_listed(PWSObject *list, const std::string &reference, bool near) {
    if (in_list(list, reference.c_str())) return true;
    const char *shortForm = near ? after_dot(reference.c_str()) : nullptr;
    return shortForm && in_list(list, shortForm);
}

int16_t permits_page(const FLFilter &filter, PWSObject *page) {
    PWSObject *list = filter.slot[kPageRefs];
    if (!list) return FL_PASS;
    std::string reference;
    if (!reference_of(page, reference, PWS_FN__UFLFilterPermitsItemRef)) return FL_UNDECIDED;
    return answer(list, in_list(list, reference.c_str()));
}

int16_t permits_item(const FLFilter &filter, PWSObject *source, PWSObject *item) {
    const uint32_t id = PWS_FN__UFLFilterPermitsItem;
    int16_t pending[3] = {FL_UNDECIDED, FL_UNDECIDED, FL_UNDECIDED};
    if (PWSObject *list = filter.slot[kItemRefs]) {
        std::string reference;
        if (!reference_of(item, reference, id)) return FL_UNDECIDED;
        const bool found = reference_listed(list, reference, page_of(source) == page_of(item));
        if (found) return answer(list, true);
        pending[0] = answer(list, false);
    }
    if (PWSObject *list = filter.slot[kGroups]) {
        if (const char *group = value_of(coded_child(item, FL_OPTION_GROUP))) {
            if (in_list(list, group) || (after_dot(group) && in_list(list, after_dot(group)))) return answer(list, true);
            pending[1] = answer(list, false);
        }
    }
    if (PWSObject *list = filter.slot[kDatagroups]) {
        PWSObject *groups = coded_child(item, FL_OPTION_DATAGROUP);
        bool any = false;
        for (PWSObject *e = FNGetChildren(groups); e; e = FNGetNext(e)) {
            const char *name = value_of(e);
            if (!name) continue;
            any = true;
            if (in_list(list, name) || (after_dot(name) && in_list(list, after_dot(name)))) return answer(list, true);
        }
        if (any) pending[2] = answer(list, false);
    }
    const int16_t page = permits_page(filter, page_of(item));
    if (page == FL_UNDECIDED) return PWS_PASSED_UP(id, -1), FL_UNDECIDED;
    if (page != FL_PASS) return FL_OMIT;
    if (PWSObject *list = filter.slot[kItemTypes]) {
        const char *type = FNGetType(item);
        return answer(list, type && in_list(list, type));
    }
    for (int i = 2; i >= 0; --i)
        if (pending[i] != FL_UNDECIDED) return pending[i];
    return FL_PASS;
}

// How an option without a decision of its own lists is judged by its item.
enum class ItemRule { Consult, OmitUnlessListed, Ignore };

int16_t permits_option(const FLFilter &filter, PWSObject *source, PWSObject *option, ItemRule rule) {
    const uint32_t id = PWS_FN__UFLFilterPermitsOption;
    PWSObject *item = FNGetParentForm(option);
    if (FNGetTypeCode(option) == FL_OPTION_VERSION && is_global_item(item)) return FL_PASS;
    PWSObject *refs = filter.slot[kOptionRefs], *names = filter.slot[kOptionNames];
    int16_t byReference = FL_UNDECIDED;
    if (refs) {
        std::string reference;
        if (!reference_of(option, reference, id)) return FL_UNDECIDED;
        bool found = reference_listed(refs, reference, page_of(source) == page_of(option));
        if (!found && item == source && FNGetName(option)) found = in_list(refs, FNGetName(option));
        if (found) return answer(refs, true);
        if (!names) byReference = answer(refs, false);
    }
    if (rule == ItemRule::Consult) {
        const int16_t decided = permits_item(filter, source, item);
        if (decided == FL_UNDECIDED) return PWS_PASSED_UP(id, -1), FL_UNDECIDED;
        if (decided != FL_PASS) return decided;
    } else if (rule == ItemRule::OmitUnlessListed) {
        return FL_OMIT;
    }
    if (names) {
        const char *name = FNGetName(option);
        return answer(names, name && in_list(names, name));
    }
    return byReference == FL_UNDECIDED ? FL_PASS : byReference;
}

// The data item the signature item's signatureimage option names, or NULL.
PWSObject *image_item(PWSObject *source) {
    const char *name = value_of(coded_child(source, FL_OPTION_SIGNATUREIMAGE));
    if (!name || !*name) return nullptr;
    return PWS_formNodeP_UFLDereference(source, name, 0, kScopeItem);
}

// The sign-mode answers that do not depend on the lists: the source's own options and
// the picture of the signature; FL_UNDECIDED when the lists decide.
int16_t sign_rules(PWSObject *source, PWSObject *node) {
    if (FNGetDepth(node) != FN_DEPTH_OPTION) return FL_UNDECIDED;
    PWSObject *item = FNGetParentForm(node);
    const uint16_t code = FNGetTypeCode(node);
    if (item == source) return code == FL_OPTION_MIMEDATA ? FL_OMIT : FL_PASS;
    if ((code == FL_OPTION_MIMEDATA || code == FL_OPTION_MIMETYPE) && item == image_item(source)) return FL_OMIT;
    return FL_UNDECIDED;
}

PWSObject *as_option(PWSObject *node) {
    while (node && FNGetDepth(node) > FN_DEPTH_OPTION) node = FNGetParentForm(node);
    return node;
}

// Mark node and everything below it as the first pass says.  An option the library
// maintains is left out, unless the form computes it: then the compute is the form's
// own, and leaving it out would lose it.
void first_pass(PWSObject *top, bool navigationOmitted) {
    for (PWSObject *node = top; node; node = fl_next_within(node, top)) {
        uint32_t flags = FNGetFlags(node);
        const uint16_t code = FNGetTypeCode(node);
        if (flags & FN_FLAG_CALLER_OMITTED)
            flags |= FN_FLAG_OMITTED;
        else if (navigationOmitted && code != 0 && code != 0x7FFF && PWS_formNodeP_UFLIsControlled(node) == 0 &&
                 FNHasComputation(node) != 0)
            flags |= FN_FLAG_OMITTED;
        else
            flags &= ~FN_FLAG_OMITTED;
        FNSetFlags(node, flags);
    }
}

void omit(PWSObject *node) { FNSetFlags(node, FNGetFlags(node) | FN_FLAG_OMITTED); }
bool omitted(PWSObject *node) { return (FNGetFlags(node) & FN_FLAG_OMITTED) != 0; }

// The level a transmit option sets; otherwise when it is missing or empty.
int16_t level_word(PWSObject *transmit, int16_t otherwise) {
    const char *word = value_of(transmit);
    if (!word || !*word) return otherwise;
    if (std::strcmp(word, "filter") == 0) return kLevelFilter;
    if (std::strcmp(word, "none") == 0) return kLevelNone;
    if (std::strcmp(word, "all") == 0) return kLevelAll;
    return kLevelUnknown;
}

bool url_field_type(PWSObject *item) {
    static const char *const kTypes[] = {"check", "combobox", "field", "list", "popup", "radio"};
    if (FNGetTypeCode(item) == CD_ITEM_UNKNOWN) return true;
    const char *type = FNGetType(item);
    for (const char *t : kTypes)
        if (type && std::strcmp(type, t) == 0) return true;
    return false;
}

struct Marking {
    uint32_t mode;
    PWSObject *source;
    const FLFilter *filter;
    bool url;
    uint32_t id;
};

// Mark the options of a kept item: false after a report.
bool mark_options(const Marking &m, PWSObject *page, PWSObject *item) {
    const bool onGlobalPage = FNGetName(page) && std::strcmp(FNGetName(page), "global") == 0;
    for (PWSObject *option = FNGetChildren(item); option; option = FNGetNext(option)) {
        if (onGlobalPage && FNGetTypeCode(option) == FL_OPTION_VERSION) continue;
        const int16_t s = UFLWriteFilterPermitsNode(m.mode, m.source, m.filter, option);
        if (s == FL_UNDECIDED) return PWS_PASSED_UP(m.id, -1), false;
        if (s != FL_PASS) omit(option);
        if (!m.url) continue;
        if (FNGetTypeCode(option) != FL_OPTION_VALUE) {
            omit(option);
        } else if (FNGetTypeCode(item) == FL_ITEM_CHECK || FNGetTypeCode(item) == FL_ITEM_RADIO) {
            const char *v = value_of(option);
            if (!v || !*v || std::strcmp(v, "off") == 0) omit(option);
        }
    }
    return true;
}

// Mark one page's items; false after a report.  *anyKept tells whether an item stayed.
bool mark_page(const Marking &m, PWSObject *page, int16_t level, bool *anyKept) {
    *anyKept = false;
    const bool transmit = (m.mode & FL_FILTER_TRANSMIT) != 0, sign = (m.mode & FL_FILTER_SIGN) != 0;
    for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item)) {
        int16_t itemLevel = level;
        if (transmit) {
            const int16_t own = level_word(coded_child(item, FL_OPTION_TRANSMIT), kLevelUnknown);
            if (own != kLevelUnknown) itemLevel = own;
        }
        const bool global = is_global_item(item);
        if (sign || m.url || !global) {
            if (itemLevel == kLevelNone) {
                omit(item);
            } else if (itemLevel != kLevelAll) {
                const int16_t s = UFLWriteFilterPermitsNode(m.mode, m.source, m.filter, item);
                if (s == FL_UNDECIDED) return PWS_PASSED_UP(m.id, -1), false;
                if (s != FL_PASS || (m.url && !url_field_type(item))) omit(item);
            }
        }
        if (!omitted(item) && (m.url || itemLevel != kLevelAll)) {
            if (!mark_options(m, page, item)) return false;
            if (m.url && itemLevel != kLevelAll) {
                bool allOut = true;
                for (PWSObject *o = FNGetChildren(item); o && allOut; o = FNGetNext(o)) allOut = omitted(o);
                if (allOut && (FNGetChildren(item) || global)) omit(item);
            }
        }
        if (!omitted(item)) *anyKept = true;
    }
    return true;
}

}  // namespace

int16_t UFLGetFilterOptions(PWSObject *form, uint32_t mode, const int32_t *codes, const char *const *refs,
                            int16_t count, PWSObject *source, FLFilter *filter) {
    const uint32_t id = PWS_FN_UFLGetFilterOptions;
    if (!filter) return PWS_BAD_ARGS(id);
    *filter = FLFilter{};
    if (!source) return PWS_BAD_ARGS(id);
    if (count <= 0 || count > FL_FILTER_SLOTS) count = FL_FILTER_SLOTS;
    const uint16_t *table = (mode & FL_FILTER_TRANSMIT) ? kTransmitCodes
                            : (mode & FL_FILTER_SIGN)   ? kSignCodes
                            : (mode & FL_FILTER_SAVE)   ? kSaveCodes
                                                        : nullptr;
    if (!form) form = FNGetTopFormNode(source);
    for (int16_t i = 0; i < count; ++i) {
        uint16_t code = 0;
        const char *reference = nullptr;
        if (table)
            code = table[i];
        else if (codes && codes[i] > 0)
            code = static_cast<uint16_t>(codes[i]);
        else if (refs)
            reference = refs[i];
        if (!code && !reference) continue;
        PWSObject *found = code ? coded_child(source, code) : PWS_formNodeP_UFLDereference(source, reference, 0, kScopeOption);
        if (i == kFormat) {
            // The format falls back on the page's global item, then the form's.
            const char *v = value_of(found);
            if (!v || !*v) {
                const char *pageRef = code ? "global" : nullptr;
                std::string pageText, formText;
                if (!code) {
                    pageText = std::string("global.") + reference;
                    formText = std::string("global.global.") + reference;
                }
                found = code ? PWS_formNodeP_UFLDereference(source, pageRef, code, kScopeOption)
                             : PWS_formNodeP_UFLDereference(source, pageText.c_str(), 0, kScopeOption);
                v = value_of(found);
                if (!v || !*v) {
                    found = code ? PWS_formNodeP_UFLDereference(form, "global.global", code, kScopeOption)
                                 : PWS_formNodeP_UFLDereference(form, formText.c_str(), 0, kScopeOption);
                    v = value_of(found);
                }
                if (!v || !*v) found = nullptr;
            }
        }
        filter->slot[i] = found;
    }
    return 0;
}

int16_t fl_filter_permits_node(uint32_t mode, PWSObject *source, const FLFilter *given, PWSObject *node)
    PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLFilterPermitsNode;
    if (!source) return FL_PASS;
    if (!node || FNGetDepth(node) <= FN_DEPTH_FORM) return FL_OMIT;
    node = as_option(node);
    FLFilter collected;
    if (!given) {
        if (UFLGetFilterOptions(nullptr, mode, nullptr, nullptr, 0, source, &collected) != 0)
            return PWS_PASSED_UP(id, -1), FL_UNDECIDED;
        given = &collected;
    }
    if (mode & FL_FILTER_SIGN) {
        if (node == source) return FL_OMIT;
        const int16_t fixed = sign_rules(source, node);
        if (fixed != FL_UNDECIDED) return fixed;
    }
    int16_t s;
    switch (FNGetDepth(node)) {
        case FN_DEPTH_OPTION: s = permits_option(*given, source, node, ItemRule::Consult); break;
        case FN_DEPTH_ITEM: s = permits_item(*given, source, node); break;
        default: s = permits_page(*given, node); break;
    }
    if (s == FL_UNDECIDED) PWS_PASSED_UP(id, -1);
    return s;
}
PWS_ENTRY_CATCH_VALUE(PWS_FN_UFLFilterPermitsNode, FL_UNDECIDED)

int16_t UFLFilterPermitsNode(uint32_t mode, PWSObject *source, PWSObject *node) {
    return fl_filter_permits_node(mode, source, nullptr, node);
}

int16_t UFLWriteFilterPermitsNode(uint32_t mode, PWSObject *source, const FLFilter *filter, PWSObject *node)
    PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLWriteFilterPermitsNode;
    if (!node) return FL_OMIT;
    if (FNGetDepth(node) <= FN_DEPTH_FORM || !source || !filter) return FL_PASS;
    node = as_option(node);
    if (mode & FL_FILTER_SIGN) {
        if (node == source) return FL_PASS;
        const int16_t fixed = sign_rules(source, node);
        if (fixed != FL_UNDECIDED) return fixed;
    }
    int16_t s = FL_PASS;
    switch (FNGetDepth(node)) {
        case FN_DEPTH_OPTION: s = permits_option(*filter, source, node, ItemRule::Ignore); break;
        case FN_DEPTH_ITEM:
            s = permits_item(*filter, source, node);
            // An item whose option is named by reference comes along with it.
            for (PWSObject *o = FNGetChildren(node); s == FL_OMIT && o; o = FNGetNext(o)) {
                const int16_t byOption = permits_option(*filter, source, o, ItemRule::OmitUnlessListed);
                if (byOption != FL_OMIT) s = byOption;
            }
            break;
        default:
            s = permits_page(*filter, node);
            // A page comes along with any item that is written.
            for (PWSObject *item = FNGetChildren(node); s == FL_OMIT && item; item = FNGetNext(item)) {
                const int16_t byItem = UFLWriteFilterPermitsNode(mode, source, filter, item);
                if (byItem != FL_OMIT) s = byItem;
            }
            break;
    }
    if (s == FL_UNDECIDED) PWS_PASSED_UP(id, -1);
    return s;
}
PWS_ENTRY_CATCH_VALUE(PWS_FN_UFLWriteFilterPermitsNode, FL_UNDECIDED)

int16_t fl_mark_transmit_flags(PWSObject *form, PWSObject *source, uint32_t flags, const int32_t *codes,
                               const char *const *refs, int16_t count, uint32_t id) {
    if (!form) return PWS_BAD_ARGS(id);
    form = FNGetTopFormNode(form);
    // Every element is marked: packed ones are made first.
    if (!fl_unpack_within(form)) return PWS_PASSED_UP(id, -1);
    first_pass(form, PWS_formNodeP_UFLGetFormVersion(form) >= kFirstNavigationVersion);
    const uint32_t mode = flags & FL_FILTER_MODES;
    if (!mode && !(flags == 0 && (codes || refs))) return 0;
    FLFilter filter;
    const bool haveSource = source != nullptr;
    if (haveSource && UFLGetFilterOptions(form, mode, codes, refs, count, source, &filter) != 0)
        return PWS_PASSED_UP(id, -1);
    const char *format = value_of(filter.slot[kFormat]);
    const Marking m{mode, source, haveSource ? &filter : nullptr,
                    format && std::strncmp(format, kUrlEncoded, kUrlEncodedLength) == 0, id};
    const bool transmit = (mode & FL_FILTER_TRANSMIT) != 0;
    const int16_t formLevel =
        transmit ? level_word(PWS_formNodeP_UFLDereference(form, "global.global", FL_OPTION_TRANSMIT, kScopeOption),
                              kLevelFilter)
                 : kLevelFilter;
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page)) {
        int16_t level = formLevel == kLevelUnknown ? kLevelFilter : formLevel;
        if (transmit) {
            // The page's global item need not be its first item (a form written by hand may
            // put it after others, and the library then adds one of its own in front): the
            // first global item that carries a transmit option gives the page's word.
            PWSObject *transmitOption = nullptr;
            for (PWSObject *item = FNGetChildren(page); item && !transmitOption; item = FNGetNext(item))
                if (is_global_item(item)) transmitOption = coded_child(item, FL_OPTION_TRANSMIT);
            const int16_t own = level_word(transmitOption, kLevelUnknown);
            if (own != kLevelUnknown) level = own;
        }
        const int16_t s = UFLWriteFilterPermitsNode(mode, source, m.filter, page);
        if (s == FL_UNDECIDED) return PWS_PASSED_UP(id, -1);
        if (s != FL_PASS) {
            omit(page);
            continue;
        }
        bool anyKept = false;
        if (!mark_page(m, page, level, &anyKept)) return -1;
        if (FNGetChildren(page) && !anyKept) omit(page);
    }
    return 0;
}

int16_t PWS_formNodeP_UFLMarkTransmitFlags(PWSObject *form, PWSObject *source, uint32_t mode, uintptr_t codes,
                                           uintptr_t, uintptr_t refs, uintptr_t count) {
    // The marking counts its references in 16 bits: a longer list is refused, never cut.
    if (count > INT16_MAX) return PWS_BAD_ARGS(PWS_FN_UFLMarkTransmitFlags);
    return fl_mark_transmit_flags(form, source, mode & ~kNoMarking, reinterpret_cast<const int32_t *>(codes),
                                  reinterpret_cast<const char *const *>(refs), static_cast<int16_t>(count),
                                  PWS_FN_UFLMarkTransmitFlags);
}

int16_t PWS_formNodeP_UFLOKToTransmit(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLOKToTransmit);
    return (FNGetFlags(node) & FN_FLAG_OMITTED) ? -1 : 0;
}
