/*
 * FNPacked.cpp - an array option's plain elements kept packed until first reached.
 *
 * Most arrays of a form are a few short texts (a size, a font, a format), and a node
 * for each element is about two and a half times the memory the form's file takes.
 * A reader that has read such an array hands its texts here instead of making nodes;
 * they are kept in one block in the option's side link, and the element nodes are made,
 * exactly as the reader would have made them (a plain value each, the statement's
 * line, no name, type code or comments, one level below the option), before anything
 * can tell they are missing:
 *
 * - the option's children are read (FNGetChildren) or changed, or the option takes a
 *   compute, properties or an extra record (whose place the block takes);
 * - everything that reaches an option's elements does it through one of those.
 *
 * The walks that pass over them find the same without them: the first compute run
 * skips leaves that have neither computes nor triggers, and a search by name finds no
 * element, since elements have no names.  Copies, the writers and the viewer ask for
 * the children and so have the nodes made.  The two reads of every checked array at
 * open read the texts without nodes: the form checker's walk takes them when it asks
 * for an option's elements (FLTTakeElementTexts), and a format's load reads them
 * (fl_packed_texts, FTLoadTexts).  Where the checker reads nodes, or a load reads the
 * nodes (FLPassingRead), they are made from the heap and let go again, the block kept,
 * once the checker steps past the option or the load ends; anything else that asks
 * for them meanwhile makes them stay.  Neither keeps a node it read (the checker asks
 * for the option's elements outside its walk before a callback can see a finding).
 */
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "cp_arena.h"
#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "flt_lint.h"
#include "formcore/nodes/fl_node.h"
#include "ft_types.h"
#include "pws_report.h"
#include "pws_stubs.h"

namespace {

// Whether readers may keep elements packed (a test's switch to compare both ways).
bool g_packElements = true;

constexpr size_t kPackedHeader = offsetof(FLPackedElements, texts);

// The arena node's record was cut from (its header's flags word names it, the arena's
// address being aligned to 16 bytes), or NULL for a node of the heap.  A node's packed
// elements are cut from the same arena, as it is.
constexpr uintptr_t kArenaAddress = ~uintptr_t{15};
CPArena *arena_of(const PWSObject *node) {
    return (node->flags & CP_ARENA_OBJECT_FLAG) ? reinterpret_cast<CPArena *>(node->flags & kArenaAddress) : nullptr;
}

// Give the block of r's packed elements back where it was cut.
void free_block(FLNode *r, FLPackedElements *packed) {
    if (CPArena *arena = arena_of(fl_node_of(r)))
        cp_arena_free(arena, packed);
    else
        cp_free(packed);
    fl_packed_blocks.fetch_sub(1, std::memory_order_relaxed);
}

// The options a form has on nearly every item, whose elements are read by the item's
// display, its format and the form check, and options the library does not know
// (which only the writers and copies read, and callers through the node functions):
// kept packed.
bool packs_elements_of(uint16_t code) {
    switch (code) {
    case CD_OPTION_UNKNOWN:
    case FL_OPTION_SIZE:
    case FL_OPTION_FONTINFO:
    case FL_OPTION_FORMAT:
    case FL_OPTION_BGCOLOR:
    case FL_OPTION_FONTCOLOR:
    case FL_OPTION_BORDERCOLOR:
    case FL_OPTION_LABELBGCOLOR:
    case FL_OPTION_LABELFONTCOLOR:
    case FL_OPTION_LABELFONTINFO:
        return true;
    default:
        return false;
    }
}

// Whether node may keep count elements packed, the first on line.  Only a node without
// children or extras has room for the block; the elements must be ones a plain value
// holds whole, of an option whose elements only the readers that can make them again
// read (none a filter or a signature goes by).  The block's head holds the count, the
// step and the line in one word.
bool may_pack(CPArena *arena, PWSObject *node, int32_t count, int32_t line) {
    const FLNode *r = fl_node(node);
    return g_packElements && count > 0 && static_cast<uint32_t>(count) <= FLPackedElements::kMostElements &&
           line >= 0 && static_cast<uint32_t>(line) <= FLPackedElements::kMostLine && !r->children() &&
           r->side() == 0 && fl_value(r) == nullptr && packs_elements_of(r->typeCode) && arena == arena_of(node);
}

// A block for count elements (size bytes of texts) cut where node's record was, its head
// written, or NULL: *status 1 when the block would be too large for the arena (node
// keeps no elements so), else -1 after the report under function.
FLPackedElements *new_block(CPArena *arena, size_t size, int32_t count, int32_t line, int32_t step,
                            uint32_t function, int16_t *status) {
    const size_t room = std::max(kPackedHeader + size, sizeof(FLPackedElements));
    *status = 1;
    if (arena && room > CP_ARENA_LARGEST) return nullptr;
    auto *packed = static_cast<FLPackedElements *>(arena ? cp_arena_alloc(arena, room) : cp_malloc(room));
    if (!packed) {
        *status = PWS_NO_MEMORY(function);
        return nullptr;
    }
    packed->head = (static_cast<uint32_t>(line) << FLPackedElements::kPackedLineShift) |
                   (step ? FLPackedElements::kPackedStepBit : 0) | static_cast<uint32_t>(count);
    return packed;
}

// node keeps packed, from now on.
void keep_block(PWSObject *node, FLPackedElements *packed) {
    fl_node(node)->set_side(reinterpret_cast<uintptr_t>(packed) | kSidePacked);
    fl_packed_blocks.fetch_add(1, std::memory_order_relaxed);
}

// Keeps node's elements packed (the exports' work; function the one reporting), element
// i on line + i * step.
int16_t set_packed(CPArena *arena, PWSObject *node, const char *const *texts, const size_t *lengths, int32_t count,
                   int32_t line, int32_t step, uint32_t function) {
    if (!may_pack(arena, node, count, line)) return 1;
    size_t size = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (!texts[i] || std::memchr(texts[i], 0, lengths[i])) return 1;
        size += lengths[i] + 1;
    }
    int16_t status = 0;
    FLPackedElements *packed = new_block(arena, size, count, line, step, function, &status);
    if (!packed) return status;
    char *at = packed->texts;
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(at, texts[i], lengths[i]);
        at[lengths[i]] = 0;
        at += lengths[i] + 1;
    }
    keep_block(node, packed);
    return 0;
}

// Whether texts (size bytes) are count texts each ended by its NUL.
[[maybe_unused]] bool ends_count(const char *texts, size_t size, int32_t count) {
    return size > 0 && texts[size - 1] == 0 && std::count(texts, texts + size, '\0') == count;
}

}  // namespace

void fl_set_pack_elements(bool allowed) { g_packElements = allowed; }

int16_t FNSetPackedTexts(CPArena *arena, PWSObject *node, const char *texts, size_t size, int32_t count, int32_t line,
                         int32_t step) {
    if (!node || !texts || count < 0 || step < 0 || step > 1) return PWS_BAD_ARGS(PWS_FN_FNSetPackedTexts);
    if (!may_pack(arena, node, count, line)) return 1;
    // The texts as FNSetPackedElementLines would lay them out: taken as they are.
    assert(ends_count(texts, size, count));
    int16_t status = 0;
    FLPackedElements *packed = new_block(arena, size, count, line, step, PWS_FN_FNSetPackedTexts, &status);
    if (!packed) return status;
    std::memcpy(packed->texts, texts, size);
    keep_block(node, packed);
    return 0;
}

int16_t FNSetPackedElements(CPArena *arena, PWSObject *node, const char *const *texts, const size_t *lengths,
                            int32_t count, int32_t line) {
    if (!node || !texts || !lengths || count < 0) return PWS_BAD_ARGS(PWS_FN_FNSetPackedElements);
    return set_packed(arena, node, texts, lengths, count, line, 0, PWS_FN_FNSetPackedElements);
}

int16_t FNSetPackedElementLines(CPArena *arena, PWSObject *node, const char *const *texts, const size_t *lengths,
                                int32_t count, int32_t line, int32_t step) {
    if (!node || !texts || !lengths || count < 0 || step < 0 || step > 1)
        return PWS_BAD_ARGS(PWS_FN_FNSetPackedElementLines);
    return set_packed(arena, node, texts, lengths, count, line, step, PWS_FN_FNSetPackedElementLines);
}

namespace {

// Options whose elements were made for a passing read (the form checker's walk, a
// format's load) while they stay packed: their nodes go again once the read is done
// with them.  A few at a time, in the order made.
thread_local std::vector<PWSObject *> t_passing;
// What this thread adds to fl_passing_count: t_passing's size.
thread_local size_t t_counted = 0;
void held_now() {
    fl_passing_count.fetch_add(static_cast<int64_t>(t_passing.size()) - static_cast<int64_t>(t_counted),
                               std::memory_order_relaxed);
    t_counted = t_passing.size();
}
// Set while the library's own passing read runs (fl_pass_over_elements).
thread_local int t_passingReads = 0;

// The nodes of packed's elements as the reader would have made them, linked as
// siblings: the first, or NULL after a report.
PWSObject *make_elements(const FLPackedElements *packed) {
    PWSObject *first = nullptr, *last = nullptr;
    const char *text = packed->texts;
    for (uint32_t i = 0; i < packed->count(); ++i) {
        PWSObject *element = FNNew();
        if (!element || FNSetValueCopy(element, text, FN_ENCODING_PLAIN) != 0) {
            FNDestroy(element);
            FNDestroyList(first);
            return nullptr;
        }
        FNSetStartLine(element, packed->line(i));
        if (last)
            FNAppendND(last, element);
        else
            first = element;
        last = element;
        text += std::strlen(text) + 1;
    }
    return first;
}

// Take node off the options made for a passing read: whether it was one.
bool take_passing(PWSObject *node) {
    for (auto at = t_passing.begin(); at != t_passing.end(); ++at)
        if (*at == node) {
            t_passing.erase(at);
            held_now();
            return true;
        }
    return false;
}

// Let the nodes made for a passing read of node go; node keeps its packed elements.
void let_go(PWSObject *node) {
    FLNode *r = fl_node(node);
    assert(fl_packed_of(r) && r->children() && "only elements made for a passing read go again");
    PWSObject *elements = r->children();
    r->set_children(nullptr);
    fl_shape_changed();
    fl_free_trees(elements, nullptr);
}

}  // namespace

bool fl_unpack(PWSObject *node) {
    FLNode *r = fl_node(node);
    FLPackedElements *packed = r ? fl_packed_of(r) : nullptr;
    if (!packed) return true;
    // Every node is made before the option changes, so a failure leaves it as it was.
    if (!r->children()) {
        PWSObject *first = make_elements(packed);
        if (!first) return false;
        fl_adopt_elements(node, first);
    } else {
        take_passing(node);  // made for a passing read: they stay now
    }
    r->set_side(0);
    free_block(r, packed);
    return true;
}

bool fl_reach_elements(PWSObject *node) {
    FLNode *r = fl_node(node);
    if (!fl_packed_of(r)) return true;
    const bool checking = FLTReadingOwnOptions() == 0;
    if (t_passingReads == 0 && !checking) return fl_unpack(node);
    if (r->children()) return true;  // made for this passing read already
    // The checker reads the texts when it takes them: no node is made (it has the
    // ones a finding is on made later, outside its walk).
    const FLPackedElements *packed = fl_packed_of(r);
    if (checking && FLTTakeElementTexts(node, packed->texts, static_cast<int32_t>(packed->count())) == 0)
        return true;
    try {
        t_passing.reserve(t_passing.size() + 1);
    } catch (const std::bad_alloc &) {
        PWS_NO_MEMORY(PWS_FN_FNGetChildren);
        return false;
    }
    PWSObject *first = make_elements(packed);
    if (!first) return false;
    fl_adopt_elements(node, first);
    t_passing.push_back(node);
    held_now();
    return true;
}

void fl_passed_over(PWSObject *node) {
    if (take_passing(node)) let_go(node);
}

FLPassingRead::FLPassingRead() : mark_(t_passing.size()) { ++t_passingReads; }

FLPassingRead::~FLPassingRead() {
    --t_passingReads;
    // What this read made, newest first; what was made before it is an outer read's.
    while (t_passing.size() > mark_) {
        PWSObject *node = t_passing.back();
        t_passing.pop_back();
        held_now();
        let_go(node);
    }
}

bool fl_unpack_record(FLNode *r) { return !r || !fl_packed_of(r) || fl_unpack(fl_node_of(r)); }

void fl_free_packed(FLNode *r) {
    if (FLPackedElements *packed = fl_packed_of(r)) {
        if (!t_passing.empty()) take_passing(fl_node_of(r));
        r->set_side(0);
        free_block(r, packed);
    }
}

bool fl_unpack_within(PWSObject *top) {
    if (!top || fl_packed_blocks.load(std::memory_order_relaxed) == 0) return true;
    // Through the records: the walk needs no memory and makes nothing on the way but
    // the elements (the options a page has still to be given are never packed).
    for (PWSObject *n = top; n;) {
        FLNode *r = fl_node(n);
        if (fl_has_packed(r) && !fl_unpack(n)) return false;
        if (PWSObject *first = r->children()) {
            n = first;
            continue;
        }
        while (n != top && !fl_node(n)->next()) n = fl_parent(fl_node(n));
        n = n == top ? nullptr : fl_node(n)->next();
    }
    return true;
}

bool fl_load_format(PWSObject *record, PWSObject *option, int16_t *loaded) {
    if (const FLPackedElements *packed = fl_packed_of(fl_node(option))) {
        *loaded = FTLoadTexts(record, packed->texts, static_cast<int32_t>(packed->count()));
        return true;
    }
    FLPassingRead passing;
    if (!fl_reach_elements(option)) return false;
    *loaded = FTLoadNode(record, option);
    return true;
}
