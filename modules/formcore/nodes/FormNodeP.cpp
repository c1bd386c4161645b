/*
 * FormNodeP.cpp - the methods of com.zyr.xfdl.formNodeP that have no other home:
 * the thin wrappers over the node functions, traversal, reference texts, version
 * checks, unique names, copy, paste and merge, the controlled options, the check
 * state and the form's change lists and flags.
 *
 * Other modules never touch a node's record: they call these through the core's
 * stubs, which check the object and the table's age first.  Every method reports
 * under its own operation's id.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "tu_misc.h"

namespace {

constexpr uint32_t kVersion300 = 0x03000300u;
constexpr uint32_t kReadFlagsComputesOff = 0x8u | 0x10000u;

// The first node of the subtree walk after node (document order, never past stop).
PWSObject *next_in_walk(PWSObject *node, PWSObject *stop, bool descend) {
    if (descend && FNGetChildren(node)) return FNGetChildren(node);
    while (node && node != stop) {
        if (FNGetNext(node)) return FNGetNext(node);
        node = PWS_formNodeP_UFLGetParent(node);
    }
    return nullptr;
}

bool name_matches(PWSObject *node, const char *name, uint32_t code) {
    if (name) return FNGetName(node) && std::strcmp(FNGetName(node), name) == 0;
    return FNGetTypeCode(node) == code;
}

bool type_matches(PWSObject *node, const char *type, uint32_t code) {
    if (type) return FNGetType(node) && std::strcmp(FNGetType(node), type) == 0;
    return FNGetTypeCode(node) == code;
}

// The item a node belongs to (climbing); NULL after reporting 12319 or 12320 at id.
PWSObject *item_of(PWSObject *node, uint32_t id) {
    while (node && FNGetDepth(node) > FN_DEPTH_ITEM) node = FNGetParentForm(node);
    if (!node) return nullptr;
    if (FNGetDepth(node) == FN_DEPTH_FORM) {
        PWS_FAIL(id, PWS_MSG_FL_NEEDS_ITEM_NOT_FORM);
        return nullptr;
    }
    if (FNGetDepth(node) == FN_DEPTH_PAGE) {
        PWS_FAIL(id, PWS_MSG_FL_NEEDS_ITEM_NOT_PAGE);
        return nullptr;
    }
    return node;
}

// A child of parent named name, else NULL.
PWSObject *child_named(PWSObject *parent, const char *name) {
    for (PWSObject *c = FNGetChildren(parent); c; c = FNGetNext(c))
        if (name && FNGetName(c) && std::strcmp(FNGetName(c), name) == 0) return c;
    return nullptr;
}

// Hand the list's nodes to the caller (a new array) and take them off the list.  The
// count the caller gets is 16-bit, so at most INT16_MAX nodes go at a time, the oldest
// first; the rest stay for the next call.
uintptr_t take_list(FNNodeList *list, int16_t *count, uint32_t id) {
    if (!count) return PWS_BAD_ARGS(id), 0;
    *count = 0;
    if (!list || list->count == 0) return 0;
    const size_t taken = std::min<size_t>(list->count, INT16_MAX);
    auto *items = static_cast<PWSObject **>(cp_malloc(taken * sizeof(PWSObject *)));
    if (!items) return PWS_NO_MEMORY(id), 0;
    std::memcpy(items, list->items, taken * sizeof(PWSObject *));
    for (size_t i = 0; i < taken; ++i) fl_node_unlisted(list->items[i]);
    std::memmove(list->items, list->items + taken, (list->count - taken) * sizeof(PWSObject *));
    list->count -= taken;
    if (list->count == 0) {
        // A form just read lists every item with a format once; the room for them is
        // not kept once they are taken, as the form may stay open for long.
        cp_free(list->items);
        list->items = nullptr;
        list->capacity = 0;
    }
    *count = static_cast<int16_t>(taken);
    return reinterpret_cast<uintptr_t>(items);
}

// Paste a copy of source in place of the target's child old, or as the target's last
// child when old is NULL.  The old child goes the way every destroy goes (its events,
// the lists of the compute engine, a destroy during a run held until the run ends).
bool replace_with_copy(PWSObject *target, PWSObject *old, PWSObject *source, uint32_t id) {
    PWSObject *relative = target;
    int32_t position = 1;
    if (old) {
        if (FNGetPrevious(old)) {
            relative = FNGetPrevious(old);
            position = 2;
        }
        if (PWS_formNodeP_UFLDestroy(old) != 0) return PWS_PASSED_UP(id, -1), false;
    }
    // With the old child gone and no previous sibling, the copy goes first, where it was.
    if (old && position == 1 && FNGetChildren(target)) {
        relative = FNGetChildren(target);
        position = 3;
    }
    if (!PWS_formNodeP_UFLPasteNode(source, relative, position, nullptr)) return PWS_PASSED_UP(id, -1), false;
    return true;
}

// Walk the controlled children of source beside the target's children of the same name,
// level by level: step(target, child, mine) answers -1 (stop: failed), 1 (go on into child
// and mine) or 0 (go on with the next child).  Forms may nest without bound, so the walk
// climbs back through the parent links of both trees rather than recursing; a target
// node it went into is never the one a step replaces.  0, or -1 when a step stopped it.
template <class Step>
int16_t walk_merge(PWSObject *target, PWSObject *source, Step step) {
    // Elements are merged one by one: packed ones are made first on both sides (the
    // want of memory is reported).
    if (!fl_unpack_within(source) || !fl_unpack_within(target)) return -1;
    PWSObject *const top = source;
    PWSObject *child = FNGetChildren(source);
    for (;;) {
        if (!child) {
            if (source == top) return 0;
            child = FNGetNext(source);
            source = FNGetParentForm(source);
            target = FNGetParentForm(target);
            continue;
        }
        PWSObject *const next = FNGetNext(child);
        if (PWS_formNodeP_UFLIsControlled(child) != 0) {
            PWSObject *mine = child_named(target, FNGetName(child));
            const int16_t s = step(target, child, mine);
            if (s < 0) return -1;
            if (s > 0) {
                source = child;
                target = mine;
                child = FNGetChildren(child);
                continue;
            }
        }
        child = next;
    }
}

// Whether the mask replaces a node at child's depth whole (bit d for depth d): nodes
// deeper than the mask's bits are merged element by element.
bool replaced_whole(int16_t mask, PWSObject *child) {
    const int16_t depth = FNGetDepth(child);
    return depth >= 0 && depth < 16 && (mask & (1 << depth)) != 0;
}

// Whether merging source into target would change, add to or remove what a signature
// covers: -1 after reporting 12730 at id, else 0.  Checked before anything changes.
int16_t merge_refused(PWSObject *target, PWSObject *source, int16_t mask, uint32_t id) {
    return walk_merge(target, source, [mask, id](PWSObject *into, PWSObject *child, PWSObject *mine) -> int16_t {
        if (mine && !replaced_whole(mask, child)) return 1;
        if (fl_check_may_add_under(into, id) != 0) return -1;
        if (mine && fl_locked_within(mine)) return fl_check_not_locked(fl_locked_within(mine), id);
        return 0;
    });
}

int16_t merge(PWSObject *target, PWSObject *source, int16_t mask) {
    return walk_merge(target, source, [mask](PWSObject *into, PWSObject *child, PWSObject *mine) -> int16_t {
        if (mine && !replaced_whole(mask, child)) return 1;
        return replace_with_copy(into, mine, child, PWS_FN_UFLMerge) ? 0 : PWS_PASSED_UP(PWS_FN_UFLMerge, -1);
    });
}

// The traverser's own answer: its slot is called directly, as the stub would turn
// every refusal into -1 and the walk must hand back what stopped it.
int16_t visit_node(PWSObject *traverser, PWSObject *node, uintptr_t *data) {
    const VEPV *set = traverser->vepv;
    const EPV *table = set && set->levelCount > 2 ? set->tables[2] : nullptr;
    if (!table || table->slotCount <= PWS_SLOT_UFLTraverseFormNode || table->version < PWS_VERSION_FormTraverser)
        return PWS_FAIL(PWS_FN_UFLTraverse, PWS_MSG_OBJECT_TOO_OLD);
    auto proc = reinterpret_cast<int16_t (*)(PWSObject *, PWSObject *, uintptr_t *)>(
        table->procs[PWS_SLOT_UFLTraverseFormNode]);
    if (!proc) return PWS_UNIMPLEMENTED(PWS_FN_UFLTraverse);
    return proc(traverser, node, data);
}

}  // namespace

int16_t PWS_formNodeP_UFLSetProperty(PWSObject *node, uint32_t owner, uint32_t property, uintptr_t value) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetProperty);
    int16_t s = FNSetProperty(node, owner, property, reinterpret_cast<void *>(value));
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLSetProperty, s);
}

int16_t PWS_formNodeP_UFLGetProperty(PWSObject *node, uint32_t owner, uint32_t property, uintptr_t *value) {
    if (value) *value = 0;
    if (!node || !value) return PWS_BAD_ARGS(PWS_FN_UFLGetProperty);
    void *held = nullptr;
    int16_t s = FNGetProperty(node, owner, property, &held);
    if (s == TE_MSG_NO_ENTRY) return s;  // absent is an answer, not a failure
    if (s != 0) return PWS_PASSED_UP(PWS_FN_UFLGetProperty, s);
    *value = reinterpret_cast<uintptr_t>(held);
    return 0;
}

int16_t PWS_formNodeP_UFLTraverse(PWSObject *node, const char *itemType, uint32_t itemCode, const char *optionName,
                                  uint32_t optionCode, int32_t depth, PWSObject *traverser, uintptr_t data) {
    if (!node || !traverser || (itemType && itemCode) || (optionName && optionCode))
        return PWS_BAD_ARGS(PWS_FN_UFLTraverse);
    const bool itemFilter = itemType || itemCode;
    const bool optionFilter = optionName || optionCode;
    PWSObject *current = node;
    while (current) {
        const int16_t d = FNGetDepth(current);
        bool visit = false, descend = true;
        if (!itemFilter && !optionFilter) {
            visit = depth == 0 || d <= depth;
            descend = depth == 0 || d < depth;
        } else if (d == FN_DEPTH_ITEM && itemFilter) {
            if (!type_matches(current, itemType, itemCode))
                descend = false;
            else if (!optionFilter)
                visit = true, descend = false;
        } else if (d == FN_DEPTH_OPTION && optionFilter) {
            visit = name_matches(current, optionName, optionCode);
            descend = false;
        } else if (d >= FN_DEPTH_ITEM) {
            descend = d < FN_DEPTH_OPTION || !optionFilter;
            visit = !optionFilter && !itemFilter;
        }
        if (visit) {
            int16_t r = visit_node(traverser, current, &data);
            if (r != 0) return r;
        }
        if (current == node && !descend) break;
        current = next_in_walk(current, node, descend);
    }
    return 0;
}

int16_t PWS_formNodeP_UFLGetRefCode(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetRefCode);
    return static_cast<int16_t>(FNGetTypeCode(node));
}

int16_t PWS_formNodeP_UFLSetRefCode(PWSObject *node, int16_t code) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetRefCode);
    if (fl_check_prefs_change(node, nullptr, PWS_FN_UFLSetRefCode) != 0 ||
        fl_check_not_locked(node, PWS_FN_UFLSetRefCode) != 0)
        return -1;
    FNSetTypeCode(node, static_cast<uint16_t>(code));
    fl_structure_changed(node);  // references by type code may name another node now
    return 0;
}

PWSObject *PWS_formNodeP_UFLGetChildren(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetChildren), nullptr;
    return FNGetChildren(node);
}

PWSObject *PWS_formNodeP_UFLGetParent(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetParent), nullptr;
    if (FNGetParentForm(node)) return FNGetParentForm(node);
    // An argument node of a compute answers the form node that owns the whole compute,
    // however deep in it the call stands.
    return FNGetParentCompute(node) ? CNBypassComputeNode(FNGetParentCompute(node)) : nullptr;
}

PWSObject *PWS_formNodeP_UFLGetNext(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetNext), nullptr;
    return FNGetNext(node);
}

PWSObject *PWS_formNodeP_UFLGetPrevious(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetPrevious), nullptr;
    return FNGetPrevious(node);
}

PWSObject *PWS_formNodeP_UFLGetLast(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetLast), nullptr;
    return FNGetLast(node);
}

int16_t PWS_formNodeP_UFLSetIdentifier(PWSObject *node, const char *identifier) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetIdentifier);
    if (fl_check_prefs_change(node, nullptr, PWS_FN_UFLSetIdentifier) != 0 ||
        fl_check_not_locked(node, PWS_FN_UFLSetIdentifier) != 0)
        return -1;
    char *copy = identifier ? cp_strdup(identifier) : nullptr;
    if (identifier && !copy) return PWS_NO_MEMORY(PWS_FN_UFLSetIdentifier);
    FNSetName(node, copy);
    // References by name resolve afresh: the compute list's rebuild forgets their targets.
    fl_structure_changed(node);
    return 0;
}

int16_t PWS_formNodeP_UFLSetType(PWSObject *node, const char *typeName) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetType);
    if (fl_check_prefs_change(node, nullptr, PWS_FN_UFLSetType) != 0 ||
        fl_check_not_locked(node, PWS_FN_UFLSetType) != 0)
        return -1;
    char *copy = typeName ? cp_strdup(typeName) : nullptr;
    if (typeName && !copy) return PWS_NO_MEMORY(PWS_FN_UFLSetType);
    FNSetType(node, copy);
    fl_structure_changed(node);
    return 0;
}

uint32_t PWS_formNodeP_UFLGetFlags(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetFlags), 0;
    return FNGetFlags(node);
}

int16_t PWS_formNodeP_UFLSetFlags(PWSObject *node, uint32_t flags) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetFlags);
    FNSetFlags(node, flags);
    // A flag beside the left-out one needs memory; without it the node keeps its flags.
    return FNGetFlags(node) == flags ? 0 : PWS_PASSED_UP(PWS_FN_UFLSetFlags, -1);
}

int16_t PWS_formNodeP_UFLCountChildren(PWSObject *node) {
    int16_t count = 0;
    for (PWSObject *c = FNGetChildren(node); c; c = FNGetNext(c)) ++count;
    return count;
}

int16_t PWS_formNodeP_UFLGetDepth(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetDepth);
    return FNGetDepth(node);
}

PWSObject *PWS_formNodeP_UFLGetTopNode(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetTopNode), nullptr;
    return FNGetTopFormNode(node);
}

int16_t PWS_formNodeP_UFLGetLineNumbers(PWSObject *node, int32_t *startLine, int32_t *endLine) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetLineNumbers);
    if (startLine) *startLine = FNGetStartLine(node);
    if (endLine) *endLine = FNGetEndLine(node);
    return 0;
}

uint32_t PWS_formNodeP_UFLGetFormVersion(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetFormVersion), 0;
    FormLibData *data = fl_existing_global(node);
    if (data && data->formVersion) return data->formVersion;
    PWSObject *top = FNGetTopFormNode(node);
    PWSObject *global = child_named(top, "global");
    PWSObject *item = nullptr;
    for (PWSObject *c = FNGetChildren(global); c && !item; c = FNGetNext(c))
        if (FNGetTypeCode(c) == FL_ITEM_GLOBAL) item = c;
    PWSObject *option = nullptr;
    for (PWSObject *c = FNGetChildren(item); c && !option; c = FNGetNext(c))
        if (FNGetTypeCode(c) == FL_OPTION_VERSION) option = c;
    if (!option) return kVersion300;
    const char *text = FNGetValue(option, FN_ENCODING_PLAIN);
    if (!text || !*text) return UFL_FORM_VERSION_3_0_0;
    uint32_t number = 0;
    if (TUConvertVersionStringToNumber(text, &number) != 0) return PWS_PASSED_UP(PWS_FN_UFLGetFormVersion, -1), 0;
    if (data) data->formVersion = number;
    return number;
}

int16_t PWS_formNodeP_UFLVersionCheck(PWSObject *node, const char *version) {
    if (!node || !version) return PWS_BAD_ARGS(PWS_FN_UFLVersionCheck), -5;
    const uint32_t form = PWS_formNodeP_UFLGetFormVersion(node);
    uint32_t given = 0;
    if (form == 0) return PWS_PASSED_UP(PWS_FN_UFLVersionCheck, -1), -4;
    int16_t s = TUConvertVersionStringToNumber(version, &given);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_UFLVersionCheck, s), -4;
    if (given >= form) return 0;
    if ((given >> 24) < (form >> 24)) return -3;
    if (((given >> 16) & 0xFF) < ((form >> 16) & 0xFF)) return -2;
    if (((given >> 8) & 0xFF) < ((form >> 8) & 0xFF)) return -1;
    return 0;
}

char *PWS_formNodeP_UFLGenerateUniqueName(PWSObject *node, const char *base) {
    if (!node || !base) return PWS_BAD_ARGS(PWS_FN_UFLGenerateUniqueName), nullptr;
    const size_t size = std::strlen(base) + 7;
    char *name = static_cast<char *>(cp_malloc(size));
    if (!name) return PWS_NO_MEMORY(PWS_FN_UFLGenerateUniqueName), nullptr;
    for (int32_t n = 1; n <= INT16_MAX; ++n) {
        std::snprintf(name, size, "%s%d", base, static_cast<int>(n));
        if (!child_named(node, name)) return name;
    }
    cp_free(name);
    return PWS_FAIL(PWS_FN_UFLGenerateUniqueName, TE_MSG_CALL_FAILED), nullptr;
}

int16_t PWS_formNodeP_UFLCopyNode(PWSObject *node, PWSObject **copy) {
    if (copy) *copy = nullptr;
    if (!node || !copy) return PWS_BAD_ARGS(PWS_FN_UFLCopyNode);
    // A copy is a duplicate without a place: the options the library keeps for the
    // node where it stands (navigation, focus) stay behind, comments and lock counts
    // come along; its depth is the original's, so it can be pasted at that level.
    PWSObject *made = PWS_formNodeP_UFLDuplicate(node, nullptr, UFL_CREATE_DETACHED, nullptr);
    if (!made) return PWS_PASSED_UP(PWS_FN_UFLCopyNode, -1);
    FNSetDepth(made, FNGetDepth(node));
    *copy = made;
    return 0;
}

PWSObject *PWS_formNodeP_UFLPasteNode(PWSObject *node, PWSObject *relative, int32_t position, const char *identifier) {
    if (!node || !relative || position < 1 || position > 3) return PWS_BAD_ARGS(PWS_FN_UFLPasteNode), nullptr;
    if (fl_check_prefs_change(relative, node, PWS_FN_UFLPasteNode) != 0) return nullptr;
    if (position != 1 && !FNGetParentForm(relative))
        return PWS_FAIL(PWS_FN_UFLPasteNode, PWS_MSG_FL_CREATE_AT_FORM_LEVEL), nullptr;
    if (fl_check_may_add_under(position == 1 ? relative : FNGetParentForm(relative), PWS_FN_UFLPasteNode) != 0)
        return nullptr;
    PWSObject *copy = nullptr;
    if (PWS_formNodeP_UFLCopyNode(node, &copy) != 0) return PWS_PASSED_UP(PWS_FN_UFLPasteNode, -1), nullptr;
    if (identifier && PWS_formNodeP_UFLSetIdentifier(copy, identifier) != 0) {
        FNDestroy(copy);
        return PWS_PASSED_UP(PWS_FN_UFLPasteNode, -1), nullptr;
    }
    fl_place_node(copy, relative, position, PWS_FN_UFLPasteNode);
    // Linked in: its navigation options and its neighbours', then its computes join the
    // compute list and the computes that read it run, as for a duplicate.
    const uint32_t version = PWS_formNodeP_UFLGetFormVersion(copy);
    bool ok = FNGetDepth(copy) != FN_DEPTH_ITEM || CLAddObjectLinkage(copy, -1, version) == 0;
    if (ok) {
        fl_structure_changed(copy);
        ok = fl_run_after_copy(copy) == 0;
    }
    if (!ok) {
        PWS_formNodeP_UFLDestroy(copy);
        return PWS_PASSED_UP(PWS_FN_UFLPasteNode, -1), nullptr;
    }
    return copy;
}

int16_t PWS_formNodeP_UFLMerge(PWSObject *node, PWSObject *source, int16_t replaceMask) {
    if (!node || !source) return PWS_BAD_ARGS(PWS_FN_UFLMerge);
    if (fl_check_prefs_change(node, source, PWS_FN_UFLMerge) != 0) return -1;
    while (FNGetDepth(node) > FNGetDepth(source) && FNGetParentForm(node)) node = FNGetParentForm(node);
    if (merge_refused(node, source, replaceMask, PWS_FN_UFLMerge) != 0) return -1;
    if (merge(node, source, replaceMask) != 0) return -1;
    // What was pasted computes at once, as anything the library adds.
    const int16_t s = CNRunComputes(FNGetTopFormNode(node), nullptr);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLMerge, s);
}

int16_t PWS_formNodeP_UFLMergeOptions(PWSObject *node, PWSObject *source, uintptr_t reserved) {
    if (!node || !source || reserved != 0) return PWS_BAD_ARGS(PWS_FN_UFLMergeOptions);
    if (fl_check_prefs_change(node, source, PWS_FN_UFLMergeOptions) != 0) return -1;
    for (PWSObject *option = FNGetChildren(source); option; option = FNGetNext(option)) {
        if (PWS_formNodeP_UFLIsControlled(option) == 0) continue;
        PWSObject *mine = child_named(node, FNGetName(option));
        if (fl_check_may_add_under(node, PWS_FN_UFLMergeOptions) != 0) return -1;
        if (mine && fl_locked_within(mine))
            return fl_check_not_locked(fl_locked_within(mine), PWS_FN_UFLMergeOptions);
    }
    for (PWSObject *option = FNGetChildren(source); option; option = FNGetNext(option)) {
        if (PWS_formNodeP_UFLIsControlled(option) == 0) continue;
        if (!replace_with_copy(node, child_named(node, FNGetName(option)), option, PWS_FN_UFLMergeOptions))
            return -1;
    }
    const int16_t s = CNRunComputes(FNGetTopFormNode(node), nullptr);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLMergeOptions, s);
}

int16_t PWS_formNodeP_UFLIsControlled(PWSObject *node) {
    const uint16_t c = FNGetTypeCode(node);
    if (FNGetDepth(node) != FN_DEPTH_OPTION) return -1;
    if ((c >= FL_OPTION_ITEMFIRST && c <= FL_OPTION_PAGEPREVIOUS) ||
        (c >= FL_OPTION_ACTIVATED && c <= FL_OPTION_MOUSEOVER) || c == FL_OPTION_DIRTYFLAG || c == FL_OPTION_KEYPRESS)
        return 0;
    return -1;
}

int16_t PWS_formNodeP_UFLGetReference(PWSObject *node, char **reference) {
    if (reference) *reference = nullptr;
    if (!node || !reference) return PWS_BAD_ARGS(PWS_FN_UFLGetReference);
    try {
        std::string text;
        for (PWSObject *n = node; n && FNGetDepth(n) > FN_DEPTH_FORM; n = FNGetParentForm(n)) {
            const char *name = FNGetName(n) ? FNGetName(n) : "";
            const int16_t d = FNGetDepth(n);
            if (d > FN_DEPTH_OPTION) {
                std::string index = name;
                if (index.empty()) {
                    int count = 0;
                    for (PWSObject *p = FNGetPrevious(n); p; p = FNGetPrevious(p)) ++count;
                    index = std::to_string(count);
                }
                text = "[" + index + "]" + text;
            } else if (d == FN_DEPTH_OPTION) {
                text = name + text;
            } else {
                text = std::string(name) + (text.empty() ? "" : ".") + text;
            }
        }
        *reference = cp_strdup(text.c_str());
    } catch (const std::bad_alloc &) {
    }
    return *reference ? 0 : PWS_NO_MEMORY(PWS_FN_UFLGetReference);
}

uintptr_t PWS_formNodeP_UFLGetChangeList(PWSObject *node, int16_t *count) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetChangeList), 0;
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLGetChangeList, -1), 0;
    return take_list(data->changed, count, PWS_FN_UFLGetChangeList);
}

uintptr_t PWS_formNodeP_UFLGetFormatChangeList(PWSObject *node, int16_t *count) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetFormatChangeList), 0;
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLGetFormatChangeList, -1), 0;
    return take_list(data->formatChanged, count, PWS_FN_UFLGetFormatChangeList);
}

int16_t PWS_formNodeP_UFLGetCheckRec(PWSObject *node, PWSObject **checkRec) {
    if (checkRec) *checkRec = nullptr;
    if (!node || !checkRec) return PWS_BAD_ARGS(PWS_FN_UFLGetCheckRec);
    PWSObject *item = item_of(node, PWS_FN_UFLGetCheckRec);
    if (!item) return -1;
    if (FNGetTypeCode(item) == FL_ITEM_CELL) {
        // A cell is checked by the record of the item that owns its group.
        PWSObject *group = nullptr;
        for (PWSObject *c = FNGetChildren(item); c && !group; c = FNGetNext(c))
            if (FNGetTypeCode(c) == FL_OPTION_GROUP) group = c;
        const char *name = group ? FNGetValue(group, FN_ENCODING_PLAIN) : nullptr;
        if (!name) return 0;
        PWSObject *owner = nullptr;
        // From the page: the owner may come before the cell.
        for (PWSObject *found = PWS_formNodeP_UFLDereference(FNGetParentForm(item), name, 0, kScopeGroup);
             found && !owner; found = PWS_formNodeP_UFLDereference(found, name, 0, kScopeGroup))
            if (FNGetTypeCode(found) != FL_ITEM_CELL) owner = found;
        if (!owner) return 0;
        item = owner;
    }
    // The form checker's own question is only whether the item has a record: one owed is
    // not made for it (flt_lint.h).
    if (FLTReadingOwnOptions() == 0 && fl_owes_check_record(item)) return FLTCheckRecordOwed();
    void *held = nullptr;
    const int16_t s = FNGetProperty(item, 0, FN_PROP_CHECKREC, &held);
    if (s == 0) *checkRec = static_cast<PWSObject *>(held);
    // A record owed and not made (the want of memory) is a failure, not a missing record.
    else if (s != TE_MSG_NO_ENTRY)
        return PWS_PASSED_UP(PWS_FN_UFLGetCheckRec, s);
    return 0;
}

int16_t PWS_formNodeP_UFLGetFormatResult(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetFormatResult);
    PWSObject *item = item_of(node, PWS_FN_UFLGetFormatResult);
    if (!item) return -1;
    void *state = nullptr;
    if (FNGetProperty(item, 0, FN_PROP_CHECKSTATE, &state) != 0) return 0;
    return (reinterpret_cast<uintptr_t>(state) & 1u) ? -1 : 0;
}

int16_t PWS_formNodeP_UFLGetReadMIMEType(PWSObject *node, char **mimeType) {
    if (mimeType) *mimeType = nullptr;
    if (!node || !mimeType) return PWS_BAD_ARGS(PWS_FN_UFLGetReadMIMEType);
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLGetReadMIMEType, -1);
    // A form that records no type is taken for the current form language.
    *mimeType = cp_strdup(data->readMIMEType ? data->readMIMEType : "application/x-xfdl");
    return *mimeType ? 0 : PWS_NO_MEMORY(PWS_FN_UFLGetReadMIMEType);
}

int16_t PWS_formNodeP_UFLSetReadMIMEType(PWSObject *node, const char *mimeType) {
    if (!node || !mimeType) return PWS_BAD_ARGS(PWS_FN_UFLSetReadMIMEType);
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLSetReadMIMEType, -1);
    char *copy = cp_strdup(mimeType);
    if (!copy) return PWS_NO_MEMORY(PWS_FN_UFLSetReadMIMEType);
    cp_free(data->readMIMEType);
    data->readMIMEType = copy;
    return 0;
}

int16_t PWS_formNodeP_UFLGetLiteralWithEncoding(PWSObject *node, int16_t encoding, void **value, int32_t *size) {
    if (value) *value = nullptr;
    if (size) *size = 0;
    if (!node || (encoding != 0 && encoding != 1)) return PWS_BAD_ARGS(PWS_FN_UFLGetLiteralWithEncoding);
    int32_t length = 0;
    const char *bytes = FNGetBinValue(node, encoding, &length);
    if (value) *value = const_cast<char *>(bytes);
    if (size) *size = length;
    return 0;
}

int16_t PWS_formNodeP_UFLSetActiveForComputationalSystem(PWSObject *node, int16_t active) {
    if (!node || (active != 0 && active != -1)) return PWS_BAD_ARGS(PWS_FN_UFLSetActiveForComputationalSystem);
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLSetActiveForComputationalSystem, -1);
    if (active == -1) {
        data->computesInactive = -1;
        return 0;
    }
    if (data->computesInactive == 0) return 0;
    // What changed while the computes were suspended was recorded, not computed: the
    // whole form is computed again now.
    data->computesInactive = 0;
    PWSObject *form = node;
    while (FNGetParentForm(form)) form = FNGetParentForm(form);
    if (CNRunComputes(form, nullptr) != 0) return PWS_PASSED_UP(PWS_FN_UFLSetActiveForComputationalSystem, -1);
    return 0;
}

int16_t PWS_formNodeP_UFLGetActiveForComputationalSystem(PWSObject *node, int16_t *active) {
    if (!node || !active) return PWS_BAD_ARGS(PWS_FN_UFLGetActiveForComputationalSystem);
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLGetActiveForComputationalSystem, -1);
    *active = data->computesInactive ? -1 : 0;
    return 0;
}

int16_t PWS_formNodeP_UFLGetFormFlags(PWSObject *node, uint32_t *flags) {
    if (!node || !flags) return PWS_BAD_ARGS(PWS_FN_UFLGetFormFlags);
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLGetFormFlags, -1);
    *flags = data->readFlags;
    return 0;
}

int16_t PWS_formNodeP_UFLSetFormFlags(PWSObject *node, uint32_t flags) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetFormFlags);
    FormLibData *data = FNGetGlobal(node);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLSetFormFlags, -1);
    data->readFlags = flags;
    data->computesOff = (flags & kReadFlagsComputesOff) ? -1 : 0;
    return 0;
}

int16_t PWS_formNodeP_UFLGetBinMemLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode,
                                               void **bytes, int32_t *size) {
    if (bytes) *bytes = nullptr;
    if (size) *size = 0;
    // The option is named by a reference, by a type code, or both.
    if (!node || (!reference && typeCode == 0) || !bytes || !size) return PWS_BAD_ARGS(PWS_FN_UFLGetBinMemLiteralByRef);
    PWSObject *option = PWS_formNodeP_UFLDereference(node, reference, typeCode, kScopeOption);
    if (!option) return 0;  // no such option: nothing to give
    *bytes = const_cast<char *>(FNGetBinValue(option, FN_ENCODING_PLAIN, size));
    return 0;
}

int16_t PWS_formNodeP_UFLSetBinMemLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode,
                                               const void *bytes, int32_t size) {
    if (!node || (!reference && typeCode == 0) || (!bytes && size != 0) || size < 0)
        return PWS_BAD_ARGS(PWS_FN_UFLSetBinMemLiteralByRef);
    PWSObject *option = fl_option_to_set(node, reference, typeCode);
    if (!option) return PWS_PASSED_UP(PWS_FN_UFLSetBinMemLiteralByRef, -1);
    if (fl_check_prefs_change(option, nullptr, PWS_FN_UFLSetBinMemLiteralByRef) != 0 ||
        fl_check_not_locked(option, PWS_FN_UFLSetBinMemLiteralByRef) != 0)
        return -1;
    // On success the bytes become the option's, kept with a terminator past their end;
    // on any failure they stay the caller's.
    auto *value = static_cast<char *>(
        cp_realloc(const_cast<void *>(bytes), static_cast<size_t>(size) + 1, static_cast<size_t>(size)));
    if (!value) return PWS_NO_MEMORY(PWS_FN_UFLSetBinMemLiteralByRef);
    value[size] = 0;
    FNSetBinValue(option, value, FN_ENCODING_PLAIN, size);
    return 0;
}

PWSObject *PWS_formNodeP_UFLFindByEnclosure(PWSObject *node, const char *datagroup, const char *path) {
    if (!node || !datagroup || !path) return PWS_BAD_ARGS(PWS_FN_UFLFindByEnclosure), nullptr;
    // Paths may come from either kind of system: the name follows the last separator.
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    for (PWSObject *item = PWS_formNodeP_UFLDereference(node, datagroup, 0, kScopeDatagroup); item;
         item = PWS_formNodeP_UFLDereference(item, datagroup, 0, kScopeDatagroup)) {
        for (PWSObject *c = FNGetChildren(item); c; c = FNGetNext(c)) {
            const char *value = FNGetTypeCode(c) == FL_OPTION_FILENAME ? FNGetValue(c, FN_ENCODING_PLAIN) : nullptr;
            if (value && std::strcmp(value, name) == 0) return item;
        }
    }
    return nullptr;
}

int16_t PWS_formNodeP_UFLSetCoordinates(PWSObject *node, int16_t x, int16_t y, int16_t left, int16_t top,
                                        int16_t width, int16_t height) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetCoordinates);
    if (fl_check_prefs_change(node, nullptr, PWS_FN_UFLSetCoordinates) != 0) return -1;
    PWSObject *existing = PWS_formNodeP_UFLDereference(node, "coordinates", 0, kScopeOption);
    if (existing ? fl_locked_within(existing) != nullptr : FNGetDepth(node) >= FN_DEPTH_ITEM && FNGetSigLockCount(node) > 0)
        return fl_check_not_locked(existing ? fl_locked_within(existing) : node, PWS_FN_UFLSetCoordinates);
    PWSObject *option = PWS_formNodeP_UFLDereference(node, "coordinates", 0, kScopeOption | kModeCreate);
    if (!option) return PWS_PASSED_UP(PWS_FN_UFLSetCoordinates, -1);
    if (width <= 0 || height <= 0) return 0;  // no area to place the click in
    const int32_t along[2] = {std::min<int32_t>(std::max<int32_t>(x - left, 0), width) * 1000 / width,
                              std::min<int32_t>(std::max<int32_t>(y - top, 0), height) * 1000 / height};
    const char *const elements[2] = {"[0]", "[1]"};
    for (int i = 0; i < 2; ++i) {
        // Written as any value is, so the computes that read the click run.
        char text[16];
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(along[i]));
        if (PWS_formNodeP_UFLSetLiteralByRef(option, elements[i], 0, text) != 0)
            return PWS_PASSED_UP(PWS_FN_UFLSetCoordinates, -1);
    }
    return 0;
}
