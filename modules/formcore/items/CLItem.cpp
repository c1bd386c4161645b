/*
 * CLItem.cpp - what items do beyond holding values.  A value set on a field is
 * checked against the item's format (its check record) and stored formatted; a
 * changed format rebuilds the record and re-checks the values at once; a changed
 * enclosure marks the images that show it for redrawing; in newer forms every page
 * and item knows its neighbours through navigation options, and state options start
 * "off" for the viewer to change later.
 *
 * Every value goes through CLSetLiteral, which refuses to change what a valid
 * signature covers, whoever asks.
 */
#include <cassert>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "ft_types.h"
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tu_b64.h"
#include "tu_misc.h"

namespace {

constexpr int32_t kLongest = int32_t{kLongestCheckedText};
constexpr uint32_t kFlagOmit = FN_FLAG_CALLER_OMITTED;
constexpr uint16_t kStateFailed = 1, kStateEmpty = 2;

// item's check record into *record (NULL: none); false after a report when an owed one
// could not be made.
bool check_record(PWSObject *item, PWSObject **record) {
    void *held = nullptr;
    const int16_t s = item ? FNGetProperty(item, 0, FN_PROP_CHECKREC, &held) : TE_MSG_NO_ENTRY;
    *record = s == 0 ? static_cast<PWSObject *>(held) : nullptr;
    return s == 0 || s == TE_MSG_NO_ENTRY;
}

bool is_choice(PWSObject *item) { return FNGetTypeCode(item) == FL_ITEM_POPUP || FNGetTypeCode(item) == FL_ITEM_LIST; }

// Whether builds may leave fields' check records owed (a test's switch to compare both ways).
bool g_oweCheckRecords = true;

// Whether the record of item, loaded and about to check the item's value as the build
// of its form does, may be owed once it has: a field (whose record checks its own value
// alone) of a form being built, whose check reads nothing but its input, format and
// preferences (the calendar types read the clock), so a record made from them later
// comes out the same.  A value with a compute keeps its record, which every result of
// the compute passes through.
bool may_owe(PWSObject *item, PWSObject *value, PWSObject *record) {
    if (!g_oweCheckRecords || FNGetTypeCode(item) != FL_ITEM_FIELD || FNHasComputation(value) == 0) return false;
    const FormLibData *data = fl_existing_global(item);
    if (!data || !data->buildArena) return false;
    switch (FTGetCheckType(record)) {
    case FT_TYPE_VOID:
    case FT_TYPE_INTEGER:
    case FT_TYPE_STRING:
    case FT_TYPE_DOLLAR:
    case FT_TYPE_FLOAT: return true;
    default: return false;
    }
}

// A new record of item's format option loaded, with preferences set: the record, or NULL
// after a report at id; *invalid true (NULL, nothing reported) when the format does not load.
PWSObject *loaded_record(PWSObject *option, int16_t preferences, bool *invalid, uint32_t id) {
    *invalid = false;
    PWSObject *record = FTNewRec();
    if (!record) {
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    int16_t loaded = 0;
    if (!fl_load_format(record, option, &loaded)) {
        FTDestroy(&record);
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    if (loaded != 0) {
        FTDestroy(&record);
        *invalid = true;
        return nullptr;
    }
    if (FTSetUserPrefs(record, preferences) != 0) {
        FTDestroy(&record);
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    return record;
}

// The text of the value option of the item named by text from node ("" when none).
const char *cell_text(PWSObject *node, const char *text) {
    if (!text || !*text) return "";
    PWSObject *cell = PWS_formNodeP_UFLDereference(node, text, 0, kScopeItem);
    const char *value = cell ? FNGetValue(fl_child_by_code(cell, FL_OPTION_VALUE), FN_ENCODING_PLAIN) : nullptr;
    return value ? value : "";
}

// Keep state as item's check state, entering the item in the format change list when it
// changes.  0, or -1 after a report.
int16_t keep_state(FormLibData *data, PWSObject *item, uint16_t state, uint32_t id) {
    void *old = nullptr;
    const int16_t had = FNGetProperty(item, 0, FN_PROP_CHECKSTATE, &old);
    if (had != 0 || static_cast<uint16_t>(reinterpret_cast<uintptr_t>(old)) != state) {
        if (FNAppendNodeToList(data->formatChanged, item) != 0 ||
            FNSetProperty(item, 0, FN_PROP_CHECKSTATE, reinterpret_cast<void *>(static_cast<uintptr_t>(state))) != 0)
            return PWS_PASSED_UP(id, -1);
    }
    return 0;
}

// Check text with record in final mode and keep item's check state, entering the item
// in the format change list when the state changes.  0 with *passed, or -1 after a report.
int16_t check_text(FormLibData *data, PWSObject *record, PWSObject *item, const char *text, bool *passed,
                   uint32_t id) {
    char *copy = cp_strdup(text ? text : "");
    if (!copy) return PWS_NO_MEMORY(id);
    if (FTSetInputString(record, copy) != 0) {
        cp_free(copy);
        return PWS_PASSED_UP(id, -1);
    }
    const int16_t result = FTCheckFinalValue(record);
    const int16_t empty = FTGetInputEmptyFlag(record);
    if (result == -1000) return PWS_PASSED_UP(id, -1);
    *passed = result == 0;
    return keep_state(data, item, static_cast<uint16_t>((result != 0 ? kStateFailed : 0) | (empty == 0 ? kStateEmpty : 0)),
                      id);
}

// Step 2 of setting a value option whose item has a check record: the text to store
// (*text/*length/*encoding replaced by the formatted output when the check passes).
int16_t check_value(FormLibData *data, PWSObject *node, PWSObject *record, char **text, int32_t *length,
                    int16_t *encoding) {
    const uint32_t id = PWS_FN_CLSetLiteral;
    char *decoded = nullptr;
    const char *plain = *text;
    int32_t plainLength = *length;
    if (*encoding != FN_ENCODING_PLAIN && *text) {
        void *bytes = nullptr;
        int32_t count = 0;
        if (B64DecodeFromMemory(*text, *length, &bytes, &count) != 0) return PWS_PASSED_UP(id, -1);
        decoded = static_cast<char *>(bytes);
        plain = decoded;
        plainLength = count;
    }
    if (plainLength > kLongest) {
        cp_free(decoded);
        return PWS_FAIL(id, PWS_MSG_FL_STRING_TOO_LONG);
    }
    std::string checked(plain ? std::string(plain, static_cast<size_t>(plainLength)) : std::string());
    cp_free(decoded);
    PWSObject *item = FNGetParentForm(node);
    const char *subject = checked.c_str();
    if (*subject && is_choice(item)) subject = cell_text(node, subject);
    bool passed = false;
    if (check_text(data, record, item, subject, &passed, id) != 0) return -1;
    if (!passed || is_choice(item)) return 0;
    const char *output = FTGetOutputString(record);
    char *formatted = output ? cp_strdup(output) : nullptr;
    if (output && !formatted) return PWS_NO_MEMORY(id);
    cp_free(*text);
    *text = formatted;
    *length = formatted ? static_cast<int32_t>(std::strlen(formatted)) : 0;
    *encoding = FN_ENCODING_PLAIN;
    return 0;
}

// The global item of a page (NULL when it has none).
PWSObject *global_of(PWSObject *page) {
    for (PWSObject *c = FNGetChildren(page); c; c = FNGetNext(c))
        if (FNGetTypeCode(c) == FL_ITEM_GLOBAL) return c;
    return nullptr;
}

bool is_global_page(PWSObject *page) { return FNGetName(page) && std::strcmp(FNGetName(page), "global") == 0; }

bool is_real_page(PWSObject *page) {
    return FNGetType(page) && std::strcmp(FNGetType(page), "page") == 0 && !is_global_page(page);
}

// The form's global.global item.
PWSObject *form_global(PWSObject *form) {
    for (PWSObject *p = FNGetChildren(form); p; p = FNGetNext(p))
        if (is_global_page(p)) return global_of(p);
    return nullptr;
}

// Set node's option of code to the reference of target (none without a target) through
// the by-reference setter (library links: the option is created when missing).
int16_t link_option(PWSObject *node, uint16_t code, PWSObject *target, uint32_t id) {
    char *reference = nullptr;
    if (target && PWS_formNodeP_UFLGetReference(target, &reference) != 0) return PWS_PASSED_UP(id, -1);
    const int16_t s = PWS_formNodeP_UFLSetLiteralByRef(node, nullptr, code, reference);
    cp_free(reference);
    return s == 0 ? 0 : PWS_PASSED_UP(id, -1);
}

// The neighbouring real item of item in a direction, wrapping around the page.
PWSObject *item_beside(PWSObject *item, bool forward) {
    PWSObject *page = FNGetParentForm(item);
    PWSObject *n = item;
    do {
        n = forward ? FNGetNext(n) : FNGetPrevious(n);
        if (!n) n = forward ? FNGetChildren(page) : FNGetLast(FNGetChildren(page));
    } while (n != item && FNGetTypeCode(n) == FL_ITEM_GLOBAL);
    return n;
}

// The neighbouring real page of page in a direction with a global item, wrapping
// around the form; *wrapped tells whether the search went past the end.
PWSObject *page_beside(PWSObject *page, bool forward, bool *wrapped) {
    PWSObject *form = FNGetParentForm(page);
    PWSObject *n = page;
    *wrapped = false;
    do {
        n = forward ? FNGetNext(n) : FNGetPrevious(n);
        if (!n) {
            *wrapped = true;
            n = forward ? FNGetChildren(form) : FNGetLast(FNGetChildren(form));
        }
    } while (n != page && (!is_real_page(n) || !global_of(n)));
    return n;
}

// An ordinary item's own links to the items beside it (and with update -1 theirs to it).
int16_t link_item_own(PWSObject *item, int16_t update, uint32_t id) {
    PWSObject *previous = item_beside(item, false), *next = item_beside(item, true);
    if (link_option(item, FL_OPTION_ITEMPREVIOUS, previous, id) != 0 ||
        link_option(item, FL_OPTION_ITEMNEXT, next, id) != 0)
        return -1;
    if (update == -1 && (link_option(previous, FL_OPTION_ITEMNEXT, item, id) != 0 ||
                         link_option(next, FL_OPTION_ITEMPREVIOUS, item, id) != 0))
        return -1;
    return 0;
}

// The page's global item's first and last item links, when item is the first or last.
int16_t link_item_ends(PWSObject *item, uint32_t id) {
    PWSObject *pageGlobal = global_of(FNGetParentForm(item));
    if (!pageGlobal) return 0;
    bool first = true, last = true;
    for (PWSObject *p = FNGetPrevious(item); p && first; p = FNGetPrevious(p))
        first = FNGetTypeCode(p) == FL_ITEM_GLOBAL;
    for (PWSObject *n = FNGetNext(item); n && last; n = FNGetNext(n)) last = FNGetTypeCode(n) == FL_ITEM_GLOBAL;
    if (first && link_option(pageGlobal, FL_OPTION_ITEMFIRST, item, id) != 0) return -1;
    if (last && link_option(pageGlobal, FL_OPTION_ITEMLAST, item, id) != 0) return -1;
    return 0;
}

int16_t link_ordinary_item(PWSObject *item, int16_t update, uint32_t id) {
    return link_item_own(item, update, id) == 0 && link_item_ends(item, id) == 0 ? 0 : -1;
}

// Link a page's global item to the pages beside its page (found by the caller).
int16_t link_page_global_beside(PWSObject *global, int16_t update, const FLPagesBeside &beside, uint32_t id) {
    PWSObject *page = FNGetParentForm(global);
    PWSObject *last = FNGetLast(global);
    if (FNGetNext(global) && link_option(global, FL_OPTION_ITEMFIRST, FNGetNext(global), id) != 0) return -1;
    if (last != global && link_option(global, FL_OPTION_ITEMLAST, last, id) != 0) return -1;
    PWSObject *before = global_of(beside.before);
    PWSObject *after = global_of(beside.after);
    if (link_option(global, FL_OPTION_PAGEPREVIOUS, before, id) != 0 ||
        link_option(global, FL_OPTION_PAGENEXT, after, id) != 0)
        return -1;
    if (update == -1 && (link_option(before, FL_OPTION_PAGENEXT, global, id) != 0 ||
                         link_option(after, FL_OPTION_PAGEPREVIOUS, global, id) != 0))
        return -1;
    PWSObject *formGlobal = form_global(FNGetParentForm(page));
    if (formGlobal && beside.wrappedBack && link_option(formGlobal, FL_OPTION_PAGEFIRST, global, id) != 0) return -1;
    if (formGlobal && beside.wrappedOn && link_option(formGlobal, FL_OPTION_PAGELAST, global, id) != 0) return -1;
    return 0;
}

int16_t link_page_global(PWSObject *global, int16_t update, uint32_t id) {
    PWSObject *page = FNGetParentForm(global);
    FLPagesBeside beside;
    beside.before = page_beside(page, false, &beside.wrappedBack);
    beside.after = page_beside(page, true, &beside.wrappedOn);
    return link_page_global_beside(global, update, beside, id);
}

int16_t link_form_global(PWSObject *global, uint32_t id) {
    PWSObject *form = FNGetParentForm(FNGetParentForm(global));
    PWSObject *first = nullptr, *last = nullptr;
    for (PWSObject *p = FNGetChildren(form); p; p = FNGetNext(p)) {
        if (!is_real_page(p) || !global_of(p)) continue;
        if (!first) first = global_of(p);
        last = global_of(p);
    }
    if (!first) return 0;
    if (link_option(global, FL_OPTION_PAGEFIRST, first, id) != 0 ||
        link_option(global, FL_OPTION_PAGELAST, last, id) != 0)
        return -1;
    return 0;
}

// The version of the form node belongs to, from its global.global version option.
uint32_t declared_version(PWSObject *node) {
    PWSObject *global = form_global(FNGetTopFormNode(node));
    const char *text = global ? FNGetValue(fl_child_by_code(global, FL_OPTION_VERSION), FN_ENCODING_PLAIN) : nullptr;
    uint32_t number = 0;
    if (text && TUConvertVersionStringToNumber(text, &number) != 0) number = 0;
    return number;
}

// The options a node of this kind starts with "off", and the node that carries them.
// An option the form computes keeps its compute: a literal would replace it, and the
// form would lose what it says about the state.
int16_t set_off(PWSObject *node, FLCodes codes, uint32_t id) {
    for (uint16_t code : codes) {
        PWSObject *existing = fl_child_by_code(node, code);
        if (existing && FNHasComputation(existing) == 0) continue;
        if (PWS_formNodeP_UFLSetLiteralByRef(node, nullptr, code, "off") != 0) return PWS_PASSED_UP(id, -1);
    }
    return 0;
}

int16_t set_off(PWSObject *node, std::initializer_list<uint16_t> codes, uint32_t id) {
    return set_off(node, FLCodes{codes.begin(), codes.size()}, id);
}

int16_t set_state_options(PWSObject *node, uint32_t id) {
    const int16_t depth = FNGetDepth(node);
    if (depth == FN_DEPTH_FORM) {
        PWSObject *global = form_global(node);
        return global ? set_off(global, {FL_OPTION_ACTIVATED, FL_OPTION_FOCUSED, FL_OPTION_DIRTYFLAG}, id) : 0;
    }
    if (depth == FN_DEPTH_PAGE) {
        PWSObject *global = global_of(node);
        return global ? set_off(global, {FL_OPTION_ACTIVATED, FL_OPTION_FOCUSED, FL_OPTION_MOUSEOVER}, id) : 0;
    }
    return set_off(node, fl_item_state_options(FNGetTypeCode(node)), id);
}

// The default provider, looked up once (NULL when none is registered).
PWSObject *default_provider() {
    static std::once_flag once;
    static PWSObject *provider = nullptr;
    std::call_once(once, [] {
        provider = fl_find_interface(nullptr, PWS_IFACE_XFDLDefaultProvider, PWS_FN_CLAddObjectDefaults);
    });
    return provider;
}

// Mark image as to be redrawn when its value names the data item.
int16_t examine_image(FormLibData *data, PWSObject *image, PWSObject *dataItem) {
    if (FNHasComputation(image) == 0) return 0;
    const char *name = FNGetValue(image, FN_ENCODING_PLAIN);
    if (!name || !*name) return 0;
    if (PWS_formNodeP_UFLDereference(image, name, 0, kScopeItem) != dataItem) return 0;
    if (FNAppendNodeToList(data->pending, image) != 0 || FNAppendNodeToList(data->changed, image) != 0)
        return PWS_PASSED_UP(PWS_FN__CLExamineImage, -1);
    return 0;
}

}  // namespace

FLCodes fl_item_state_options(uint16_t itemType) {
    static const uint16_t activated[] = {FL_OPTION_ACTIVATED};
    static const uint16_t all[] = {FL_OPTION_FOCUSED, FL_OPTION_ACTIVATED, FL_OPTION_MOUSEOVER};
    static const uint16_t focusable[] = {FL_OPTION_FOCUSED, FL_OPTION_MOUSEOVER};
    static const uint16_t mouseover[] = {FL_OPTION_MOUSEOVER};
    switch (itemType) {
    case FL_ITEM_ACTION:
    case FL_ITEM_CELL: return {activated, std::size(activated)};
    case FL_ITEM_BUTTON:
    case FL_ITEM_COMBOBOX:
    case FL_ITEM_POPUP: return {all, std::size(all)};
    case FL_ITEM_CHECK:
    case FL_ITEM_FIELD:
    case FL_ITEM_LIST:
    case FL_ITEM_RADIO: return {focusable, std::size(focusable)};
    case FL_ITEM_TABLET:
    case FL_ITEM_TOOLBAR: return {mouseover, std::size(mouseover)};
    default: return {nullptr, 0};
    }
}

PWSObject *fl_child_by_code(PWSObject *node, uint16_t code) {
    for (PWSObject *c = FNGetChildren(node); c; c = FNGetNext(c))
        if (FNGetTypeCode(c) == code) return c;
    return nullptr;
}

int16_t fl_check_not_locked(PWSObject *node, uint32_t id) {
    if (FNGetSigLockCount(node) > 0) return PWS_FAIL(id, PWS_MSG_FL_CHANGE_LOCKED), -1;
    return 0;
}

int16_t fl_check_may_add_under(PWSObject *parent, uint32_t id) {
    return parent && FNGetDepth(parent) >= FN_DEPTH_ITEM ? fl_check_not_locked(parent, id) : 0;
}

PWSObject *fl_locked_within(PWSObject *node) {
    for (PWSObject *n = node; n; n = fl_next_within(n, node, FNGetDepth(n) < FN_DEPTH_OPTION))
        if (FNGetSigLockCount(n) > 0) return n;
    return nullptr;
}

namespace {

int16_t set_literal(PWSObject *node, char *text, int32_t length, int16_t encoding, bool ownWrite);

}  // namespace

int16_t fl_set_own_literal(PWSObject *node, char *text) {
    return set_literal(node, text, -1, FN_ENCODING_PLAIN, true);
}

int16_t CLSetLiteral(PWSObject *node, char *text, int32_t length, int16_t encoding) {
    return set_literal(node, text, length, encoding, false);
}

namespace {

int16_t set_literal(PWSObject *node, char *text, int32_t length, int16_t encoding, bool ownWrite) {
    const uint32_t id = PWS_FN_CLSetLiteral;
    if (!node || (encoding != FN_ENCODING_PLAIN && encoding != FN_ENCODING_BASE64)) {
        cp_free(text);
        return PWS_BAD_ARGS(id);
    }
    if (!ownWrite && fl_check_not_locked(node, id) != 0) {
        cp_free(text);
        return -1;
    }
    FormLibData *data = FNGetGlobal(node);
    if (!data) {
        cp_free(text);
        return PWS_PASSED_UP(id, -1);
    }
    if (!text) length = 0;
    if (text && length < 0) length = static_cast<int32_t>(std::strlen(text));
    PWSObject *record = nullptr;
    if (FNGetDepth(node) == FN_DEPTH_OPTION && FNGetTypeCode(node) == FL_OPTION_VALUE &&
        !check_record(FNGetParentForm(node), &record)) {
        cp_free(text);
        return PWS_PASSED_UP(id, -1);
    }
    int16_t s = 0;
    try {
        if (record) s = check_value(data, node, record, &text, &length, &encoding);
    } catch (const std::bad_alloc &) {
        s = PWS_NO_MEMORY(id);
    }
    if (s != 0) {
        cp_free(text);
        return -1;
    }
    if (length < kLongest) {
        int32_t size = 0;
        const char *current = FNGetBinValue(node, encoding, &size);
        const bool same = text ? current && size == length && std::memcmp(current, text, static_cast<size_t>(length)) == 0
                               : !current;
        if (same) {
            cp_free(text);
            return 0;
        }
    }
    FNSetBinValue(node, text, encoding, length);
    if (FNGetTypeCode(node) == FL_OPTION_VERSION) {
        const char *version = FNGetValue(node, FN_ENCODING_PLAIN);
        uint32_t number = 0;
        if (version && TUConvertVersionStringToNumber(version, &number) != 0) return PWS_PASSED_UP(id, -1);
        data->formVersion = number;
    }
    if (FNHasComputation(node) == 0 && fl_replace_compute(node, nullptr, nullptr, id) != 0) return -1;
    for (PWSObject *n = node; n && FNGetDepth(n) >= FN_DEPTH_OPTION && (FNGetFlags(n) & kFlagOmit);
         n = FNGetParentForm(n))
        FNSetFlags(n, FNGetFlags(n) & ~kFlagOmit);
    s = CNRunComputes(FNGetTopFormNode(node), node);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

}  // namespace

int16_t CLUpdateFormatValue(PWSObject *changed) {
    const uint32_t id = PWS_FN_CLUpdateFormatValue;
    if (!changed) return PWS_BAD_ARGS(id);
    PWSObject *option = changed;
    while (option && FNGetDepth(option) > FN_DEPTH_OPTION) option = FNGetParentForm(option);
    if (!option) return PWS_BAD_ARGS(id);
    switch (FNGetDepth(option)) {
    case FN_DEPTH_FORM: return PWS_FAIL(id, PWS_MSG_FL_NEEDS_OPTION_NOT_FORM);
    case FN_DEPTH_PAGE: return PWS_FAIL(id, PWS_MSG_FL_NEEDS_OPTION_NOT_PAGE);
    case FN_DEPTH_ITEM: return PWS_FAIL(id, PWS_MSG_FL_NEEDS_OPTION_NOT_ITEM);
    default: break;
    }
    if (FNGetTypeCode(option) != FL_OPTION_FORMAT) return PWS_BAD_ARGS(id);
    PWSObject *item = FNGetParentForm(option);
    // The record the item had goes, made or owed (an item without one answers that it has none).
    FNDestroyProperty(item, 0, FN_PROP_CHECKREC);
    const int16_t preferences = fl_check_rec_preferences();
    bool invalid = false;
    PWSObject *record = loaded_record(option, preferences, &invalid, id);
    // A format that does not load leaves the item without a check record.
    if (!record) return invalid ? 0 : -1;
    if (FNSetProperty(item, 0, FN_PROP_CHECKREC, record) != 0) {
        FTDestroy(&record);
        return PWS_PASSED_UP(id, -1);
    }
    auto value_of = [&](PWSObject *node) -> PWSObject * {
        return PWS_formNodeP_UFLDereference(node, nullptr, FL_OPTION_VALUE, kScopeOption | kModeCreate);
    };
    const uint16_t type = FNGetTypeCode(item);
    if (type == FL_ITEM_COMBOBOX || is_choice(item)) {
        const char *group = FNGetValue(fl_child_by_code(item, FL_OPTION_GROUP), FN_ENCODING_PLAIN);
        if (group && *group) {
            // The first cell is looked for on the whole page (a cell may stand before the
            // item whose format it takes), each next one after the previous.
            for (PWSObject *cell = PWS_formNodeP_UFLDereference(item, group, FL_ITEM_CELL, kScopeGroup | kModeWholePage);
                 cell;
                 cell = PWS_formNodeP_UFLDereference(cell, group, FL_ITEM_CELL, kScopeGroup)) {
                PWSObject *value = value_of(cell);
                if (!value) return PWS_PASSED_UP(id, -1);
                if (CLUpdateBasedOnFormat(FNGetValue(value, FN_ENCODING_PLAIN), record, item, value) != 0)
                    return PWS_PASSED_UP(id, -1);
            }
        }
    }
    PWSObject *value = value_of(item);
    if (!value) return PWS_PASSED_UP(id, -1);
    const char *text = FNGetValue(value, FN_ENCODING_PLAIN);
    if (is_choice(item))
        return CLUpdateBasedOnFormat(cell_text(item, text), record, item, nullptr) == 0 ? 0 : PWS_PASSED_UP(id, -1);
    // A field checked as its form is built, whose value the check left as it was, keeps
    // only the preferences to make its record again when something first asks for it
    // (from the same format and value): a record for every field of a form is about a
    // seventh of the form's size in memory, and the viewer asks only for those of the
    // fields the user reaches.
    const bool owing = may_owe(item, value, record);
    std::string checked;
    try {
        if (owing) checked = text ? text : "";
    } catch (const std::bad_alloc &) {
        return PWS_NO_MEMORY(id);
    }
    if (CLUpdateBasedOnFormat(text ? text : "", record, item, value) != 0) return PWS_PASSED_UP(id, -1);
    const char *now = FNGetValue(value, FN_ENCODING_PLAIN);
    if (owing && checked == (now ? now : "")) fl_owe_check_record(item, preferences);
    return 0;
}

PWSObject *fl_make_owed_check_record(PWSObject *item, int16_t preferences) {
    const uint32_t id = PWS_FN_FNGetProperty;
    // The item's first format and first value, found through its records: reading its
    // options through FNGetChildren would make the options its page's build left for
    // later, which are never either.
    PWSObject *option = nullptr, *value = nullptr;
    for (PWSObject *o = fl_node(item)->children(); o && !(option && value); o = fl_node(o)->next()) {
        if (!option && FNGetTypeCode(o) == FL_OPTION_FORMAT) option = o;
        if (!value && FNGetTypeCode(o) == FL_OPTION_VALUE) value = o;
    }
    bool invalid = false;
    PWSObject *record = option && value ? loaded_record(option, preferences, &invalid, id) : nullptr;
    if (!record) {
        // The format loaded and the value was there when the record became owed, and a
        // change to either makes the record first: anything else is the library's fault.
        if (!option || !value || invalid) PWS_FAIL(id, PWS_MSG_CALL_FAILED);
        return nullptr;
    }
    const char *text = FNGetValue(value, FN_ENCODING_PLAIN);
    char *input = cp_strdup(text ? text : "");
    if (!input) {
        FTDestroy(&record);
        PWS_NO_MEMORY(id);
        return nullptr;
    }
    if (FTSetInputString(record, input) != 0) {
        cp_free(input);
        FTDestroy(&record);
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    // A check ends valid or invalid; anything else (the want of memory, a call that did
    // not reach the record) leaves it unlike the one the build made.
    const int16_t result = FTCheckFinalValue(record);
    if (result != FT_VALID && result != FT_INVALID) {
        FTDestroy(&record);
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    return record;
}

void fl_set_owe_check_records(bool allowed) { g_oweCheckRecords = allowed; }

int16_t CLUpdateBasedOnFormat(const char *text, PWSObject *record, PWSObject *item, PWSObject *valueOption) {
    const uint32_t id = PWS_FN_CLUpdateBasedOnFormat;
    if (!record || !item) return PWS_BAD_ARGS(id);
    FormLibData *data = FNGetGlobal(item);
    if (!data) return PWS_PASSED_UP(id, -1);
    if (!text) text = "";
    // A value longer than a check record takes (a computed one, or one a form holds) fails
    // its check as any value its format refuses: the form stays readable and writable.
    if (std::strlen(text) > static_cast<size_t>(kLongest)) return keep_state(data, item, kStateFailed, id);
    bool passed = false;
    if (check_text(data, record, item, text, &passed, id) != 0) return -1;
    if (!passed || !valueOption) return 0;
    const char *output = FTGetOutputString(record);
    // Signed content keeps its text; the check state above still tells the viewer.
    if (!output || std::strcmp(output, text) == 0 || FNGetSigLockCount(valueOption) > 0) return 0;
    char *copy = cp_strdup(output);
    if (!copy) return PWS_NO_MEMORY(id);
    FNSetValue(valueOption, copy, FN_ENCODING_PLAIN);
    if (FNAppendNodeToList(data->pending, valueOption) != 0 || FNAppendNodeToList(data->changed, valueOption) != 0)
        return PWS_PASSED_UP(id, -1);
    return 0;
}

int16_t CLUpdateDependentImages(PWSObject *changed) {
    const uint32_t id = PWS_FN_CLUpdateDependentImages;
    if (!changed) return PWS_BAD_ARGS(id);
    PWSObject *item = changed;
    while (item && FNGetDepth(item) > FN_DEPTH_ITEM) item = FNGetParentForm(item);
    if (!item || FNGetDepth(item) != FN_DEPTH_ITEM) return PWS_BAD_ARGS(id);
    FormLibData *data = FNGetGlobal(item);
    if (!data) return PWS_PASSED_UP(id, -1);
    for (PWSObject *page = FNGetChildren(FNGetTopFormNode(item)); page; page = FNGetNext(page))
        for (PWSObject *other = FNGetChildren(page); other; other = FNGetNext(other))
            for (PWSObject *option = FNGetChildren(other); option; option = FNGetNext(option))
                if (FNGetTypeCode(option) == FL_OPTION_IMAGE && examine_image(data, option, item) != 0)
                    return PWS_PASSED_UP(id, -1);
    return 0;
}

int16_t CLRemoveObjectLinkage(PWSObject *node) {
    const uint32_t id = PWS_FN_CLRemoveObjectLinkage;
    if (!node) return PWS_BAD_ARGS(id);
    const int16_t depth = FNGetDepth(node);
    if (depth != FN_DEPTH_PAGE && depth != FN_DEPTH_ITEM) return 0;
    const uint32_t version = PWS_formNodeP_UFLGetFormVersion(node);
    if (version == 0) return PWS_PASSED_UP(id, -1);
    if (version < kVersionLinked) return 0;
    // The neighbours close ranks the way adding links made them, wrapping around the
    // page (the form): the last one's next is the first, the first one's previous the
    // last.  Without the wrap, taking away the last item would leave the one before it
    // pointing nowhere, unlike the same page built without that item.
    if (depth == FN_DEPTH_PAGE) {
        PWSObject *formGlobal = form_global(FNGetParentForm(node));
        PWSObject *previous = FNGetPrevious(node);
        if (!formGlobal || !previous || !global_of(previous)) return 0;
        PWSObject *before = is_global_page(previous) ? nullptr : global_of(previous);
        PWSObject *nextPage = FNGetNext(node);
        PWSObject *after = nextPage ? global_of(nextPage) : nullptr;
        if (nextPage && !after) return 0;
        if ((!before && link_option(formGlobal, FL_OPTION_PAGEFIRST, after, id) != 0) ||
            (!after && link_option(formGlobal, FL_OPTION_PAGELAST, before, id) != 0))
            return -1;
        bool wrapped = false;
        PWSObject *backward = page_beside(node, false, &wrapped), *forward = page_beside(node, true, &wrapped);
        if (backward == node) return 0;  // the only page
        PWSObject *backGlobal = global_of(backward), *forwardGlobal = global_of(forward);
        if (link_option(backGlobal, FL_OPTION_PAGENEXT, forwardGlobal, id) != 0 ||
            link_option(forwardGlobal, FL_OPTION_PAGEPREVIOUS, backGlobal, id) != 0)
            return -1;
        return 0;
    }
    PWSObject *pageGlobal = global_of(FNGetParentForm(node));
    PWSObject *previous = FNGetPrevious(node);
    if (!pageGlobal || !previous) return 0;
    if (previous == pageGlobal) previous = nullptr;
    PWSObject *next = FNGetNext(node);
    if ((!previous && link_option(pageGlobal, FL_OPTION_ITEMFIRST, next, id) != 0) ||
        (!next && link_option(pageGlobal, FL_OPTION_ITEMLAST, previous, id) != 0))
        return -1;
    PWSObject *backward = item_beside(node, false), *forward = item_beside(node, true);
    if (backward == node) return 0;  // the only item
    if (link_option(backward, FL_OPTION_ITEMNEXT, forward, id) != 0 ||
        link_option(forward, FL_OPTION_ITEMPREVIOUS, backward, id) != 0)
        return -1;
    return 0;
}

int16_t CLAddObjectLinkage(PWSObject *item, int16_t updateNeighbours, uint32_t version) {
    const uint32_t id = PWS_FN_CLAddObjectLinkage;
    if (!item || (updateNeighbours != 0 && updateNeighbours != -1)) return PWS_BAD_ARGS(id);
    if (FNGetDepth(item) != FN_DEPTH_ITEM) return 0;
    if (version == 0 && (version = PWS_formNodeP_UFLGetFormVersion(item)) == 0) return PWS_PASSED_UP(id, -1);
    if (version < kVersionLinked) return 0;
    PWSObject *page = FNGetParentForm(item);
    if (FNGetTypeCode(item) != FL_ITEM_GLOBAL) return link_ordinary_item(item, updateNeighbours, id);
    if (is_global_page(page)) return link_form_global(item, id);
    if (!is_real_page(page)) return 0;
    return link_page_global(item, updateNeighbours, id);
}

int16_t fl_link_item_own(PWSObject *item, uint32_t version) {
    const uint32_t id = PWS_FN_CLAddObjectLinkage;
    assert(FNGetDepth(item) == FN_DEPTH_ITEM && FNGetTypeCode(item) != FL_ITEM_GLOBAL && version >= kVersionLinked);
    (void)version;
    return link_item_own(item, 0, id);
}

int16_t fl_link_item_ends(PWSObject *item, uint32_t version) {
    const uint32_t id = PWS_FN_CLAddObjectLinkage;
    assert(FNGetDepth(item) == FN_DEPTH_ITEM && FNGetTypeCode(item) != FL_ITEM_GLOBAL && version >= kVersionLinked);
    (void)version;
    return link_item_ends(item, id);
}

uint32_t fl_declared_version(PWSObject *node) { return declared_version(node); }

PWSObject *fl_page_global(PWSObject *page) { return global_of(page); }

bool fl_is_real_page(PWSObject *page) { return is_real_page(page); }

int16_t fl_link_new_page_global(PWSObject *global, const FLPagesBeside &beside) {
    const uint32_t id = PWS_FN_CLAddObjectLinkage;
    if (!global || FNGetDepth(global) != FN_DEPTH_ITEM || FNGetTypeCode(global) != FL_ITEM_GLOBAL ||
        !is_real_page(FNGetParentForm(global)))
        return CLAddObjectLinkage(global, -1, 0);
    const uint32_t version = PWS_formNodeP_UFLGetFormVersion(global);
    if (version == 0) return PWS_PASSED_UP(id, -1);
    if (version < kVersionLinked) return 0;
    return link_page_global_beside(global, -1, beside, id);
}

int16_t CLAddObjectDefaults(PWSObject *node, FormLibData *data, uint32_t version) {
    const uint32_t id = PWS_FN_CLAddObjectDefaults;
    if (!node || !data) return PWS_BAD_ARGS(id);
    const int16_t depth = FNGetDepth(node);
    if (depth > FN_DEPTH_ITEM) return 0;
    if (version == 0) version = declared_version(node);
    if (version == 0) return 0;
    if ((version >> 24) >= 4 && set_state_options(node, id) != 0) return -1;
    if (!(data->readFlags & kReadFlagDefaults)) return 0;
    PWSObject *provider = default_provider();
    if (!provider) return 0;
    const uintptr_t itemType = depth == FN_DEPTH_ITEM ? FNGetTypeCode(node) : 0;
    if (XFDLDPSetDefaults(provider, node, version, static_cast<uintptr_t>(depth), itemType) != 0)
        return PWS_PASSED_UP(id, -1);
    return 0;
}
