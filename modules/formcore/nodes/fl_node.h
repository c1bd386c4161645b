/*
 * fl_node.h - the records behind the form library's node handles, shared by the
 * sources of modules/formcore.
 *
 * A form node is an object of "com.zyr.xfdl.formNodeP" whose record, an FLNode,
 * starts at the object's first instance word; a compute node is a plain ComputeNode
 * block.  Everything here is the
 * library's own business: other modules see only the functions of ufl_node.h.
 */
#ifndef FL_NODE_H
#define FL_NODE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pws_interfaces.h"
#include "tu_list.h"
#include "ufl_node.h"

/* What UFLDereference is asked to find (the scope, high half: the public UFL_SCOPE_
 * codes, by their short names in the library) and how (mode bits). */
constexpr uint32_t kScopeOption = UFL_SCOPE_OPTION;
constexpr uint32_t kScopeItem = UFL_SCOPE_ITEM;
constexpr uint32_t kScopeGroup = UFL_SCOPE_GROUP;
constexpr uint32_t kScopeDatagroup = UFL_SCOPE_DATAGROUP;
constexpr uint32_t kScopeType = UFL_SCOPE_TYPE;
constexpr uint32_t kScopePage = UFL_SCOPE_PAGE;
constexpr uint32_t kScopeForm = UFL_SCOPE_FORM;
constexpr uint32_t kScopeFormOption = UFL_SCOPE_FORM_OPTION;
constexpr uint32_t kModeCreate = 1u;
/* The same bit in the group, datagroup and type scopes: search the whole page, not
 * only the items after the start item. */
constexpr uint32_t kModeWholePage = 1u;

/* The typed values the library hands to events and listeners. */
constexpr const char *kUserDataClass = PWS_IFACE_PWSUserData;

/* The shape number: changes whenever any node is linked, unlinked, freed, renamed,
 * retyped or moved, so a reference that found nothing keeps finding nothing while it
 * stays the same.  Relaxed ordering is enough (each form is used by one thread at a
 * time), but the bump must be one atomic add: the number is shared by every form, and a
 * lost or undone increment could bring back a value some memo was taken at. */
inline std::atomic<uint64_t> fl_shape_number{1};
inline uint64_t fl_shape(void) { return fl_shape_number.load(std::memory_order_relaxed); }
inline void fl_shape_changed(void) {
    fl_shape_number.fetch_add(1, std::memory_order_relaxed);
}

/* What few nodes have: kept beside the node record, made when first needed (a form
 * holds a node for every option and array element, and most have none of these). */
/* A node's properties (FNProperty.cpp). */
struct FNProperties;

struct FLNodeExtra {
    char *valueFile;      /* a file the library made, deleted when let go */
    char *typeName;       /* a type name the shared names do not hold */
    ComputeNode *compute;
    char *computeText;
    char **commentsBefore;
    size_t beforeCount;
    char **commentsAfter;
    size_t afterCount;
    void *userData;
    FNProperties *properties;
    int32_t endLine;
    int16_t sigLocks;
};

/* A node's value in memory: up to kInlineValue bytes inside the record (the last byte
 * holds kInlineValue less the length, so a full one ends in its own terminator), else
 * a block of its own and its size. */
constexpr size_t kInlineValue = 15;
union FLValueCell {
    struct {
        char *bytes;      /* kept NUL-terminated past size; NULL: none in memory */
        int32_t size;     /* also the size of a value held only in its file */
    } heap;
    char inlined[kInlineValue + 1];
};

/* The type ids of a node record: 0 no type, kTypeOwned the extra record's own text,
 * else one of the shared names (fl_shared_name). */
constexpr uint8_t kTypeOwned = 127;
/* The count at which a node's listings stop counting (and stay). */
constexpr uint8_t kListingsKept = 63;

/* The node record, the instance bytes of a formNodeP object.  Kept to 80 bytes (with
 * the object's header, 104: one allocator size class): a form holds one for every
 * option and array element, about one per 30 bytes of its file, so each 8 bytes more
 * here add about a quarter of the file's size to the memory an open form holds. */
struct FLNode {
    union {
        char *identifier;  /* the node's own text, or a shared name (nameShared) */
        char nameInlined[sizeof(char *)];  /* a short name itself (nameInline) */
    };
    PWSObject *next;
    PWSObject *previous;
    uintptr_t up;         /* the parent form node, or (low bit set) the parent compute */
    PWSObject *children;
    uintptr_t side;       /* 0, the FLNodeExtra, or (low bit set) the compute alone */
    FLValueCell cell;
    int32_t startLine;
    uint32_t flags;
    int16_t encoding;
    uint16_t typeCode;
    int16_t depth;
    /* How many node lists FNAppendNodeToList put the node in and that have not given it
     * up since: 0 lets an append skip the search for it; kept at kListingsKept once there. */
    uint16_t listings : 6;
    uint16_t nameShared : 1;
    uint16_t nameInline : 1;
    uint16_t valueInline : 1;
    uint16_t typeId : 7;
};
static_assert(sizeof(FLNode) == 80, "a form holds a node record for every option and array element");

/* Names this short (with their terminator) are kept in the name's own word: item and
 * page names such as "FIELD12" are a third of a form's names and would each take a
 * 32-byte block. */
constexpr size_t kInlineName = sizeof(char *) - 1;
/* The node's name, or NULL. */
inline const char *fl_name(const FLNode *r) { return r->nameInline ? r->nameInlined : r->identifier; }

/* The value bytes in memory (NUL-terminated), or NULL. */
inline char *fl_value(FLNode *r) { return r->valueInline ? r->cell.inlined : r->cell.heap.bytes; }
inline const char *fl_value(const FLNode *r) { return r->valueInline ? r->cell.inlined : r->cell.heap.bytes; }
/* The value's size in bytes (of the copy in its file when only that exists). */
inline int32_t fl_value_size(const FLNode *r) {
    return r->valueInline ? static_cast<int32_t>(kInlineValue - static_cast<unsigned char>(r->cell.inlined[kInlineValue]))
                          : r->cell.heap.size;
}
/* The extra record, or NULL when the node has none.  A node whose only extra is its
 * compute (a computed option) keeps the compute in its place instead, so setting a
 * compute never needs memory. */
inline FLNodeExtra *fl_extra_of(const FLNode *r) {
    return (r->side & 1u) ? nullptr : reinterpret_cast<FLNodeExtra *>(r->side);
}
inline ComputeNode *fl_compute(const FLNode *r) {
    if (r->side & 1u) return reinterpret_cast<ComputeNode *>(r->side & ~uintptr_t{1});
    return r->side ? reinterpret_cast<FLNodeExtra *>(r->side)->compute : nullptr;
}
inline void fl_store_compute(FLNode *r, ComputeNode *compute) {
    if (FLNodeExtra *x = fl_extra_of(r))
        x->compute = compute;
    else
        r->side = compute ? (reinterpret_cast<uintptr_t>(compute) | 1u) : 0;
}
inline const char *fl_value_file(const FLNode *r) { return fl_extra_of(r) ? fl_extra_of(r)->valueFile : nullptr; }
/* A node has a parent form node or a parent compute (an argument), never both. */
inline PWSObject *fl_parent(const FLNode *r) { return (r->up & 1u) ? nullptr : reinterpret_cast<PWSObject *>(r->up); }
inline ComputeNode *fl_parent_compute(const FLNode *r) {
    return (r->up & 1u) ? reinterpret_cast<ComputeNode *>(r->up & ~uintptr_t{1}) : nullptr;
}
inline void fl_set_up(FLNode *r, PWSObject *parent, ComputeNode *parentCompute) {
    r->up = parentCompute ? (reinterpret_cast<uintptr_t>(parentCompute) | 1u) : reinterpret_cast<uintptr_t>(parent);
}
inline FNProperties *fl_properties(const FLNode *r) { return fl_extra_of(r) ? fl_extra_of(r)->properties : nullptr; }
/* Release the properties of node as it is freed: the values the store owns go with it. */
void fl_free_properties(PWSObject *node);
/* The extra record, made when missing (a compute kept alone moves into it); NULL
 * (nothing reported, the node unchanged) when out of memory. */
FLNodeExtra *fl_extra(FLNode *r);
/* Let go of the value in memory (the file stays). */
void fl_drop_value(FLNode *r);
/* Take over bytes (size of them, NUL-terminated past size, or NULL) as the value in
 * memory: a short one is copied into the record and its block freed. */
void fl_take_value(FLNode *r, char *bytes, int32_t size);

/* The shared text of a node or type name (item types, options, "page"): its id (1 and
 * up), or 0 when the name is not one of them.  fl_shared_text gives an id's text. */
uint8_t fl_shared_name(const char *name);
const char *fl_shared_text(uint8_t id);

/* One compute node. */
struct ComputeNode {
    int16_t kind;
    int16_t dataType;
    void *value;          /* text, or the first argument node of an argument list */
    int32_t length;       /* -1 until measured */
    uint16_t flags;
    int16_t parens;
    PWSObject *cachedTarget;
    PWSObject *missedFrom;  /* the start node of a resolution that found nothing, */
    uint64_t missedShape;   /* at this shape number (0: none remembered) */
    ComputeNode *parentCompute;
    PWSObject *owner;
    ComputeNode *left;
    ComputeNode *right;
};

/* The levels of the node class: the root's, GenericInterface's and its own.  Only
 * its own level could keep instance data, and neither the root nor GenericInterface
 * keeps any, so the record takes all three instance words: 16 bytes a node less
 * (an object of 104 bytes, one allocator size class smaller again). */
constexpr int32_t kNodeLevels = 3;
/* The record of a node handle (NULL for NULL): it begins at the first instance word
 * and goes on in the bytes after it.  Inline, as every node function goes through
 * it; needing no look at the class's vector, it is one addition. */
inline FLNode *fl_node(PWSObject *node) {
    return node ? reinterpret_cast<FLNode *>(&node->instance[0]) : nullptr;
}
/* The bytes a node object holds after its instance words. */
constexpr int32_t kNodeExtraSize = static_cast<int32_t>(sizeof(FLNode) - kNodeLevels * sizeof(uintptr_t));

/* A node list gave node up (taken out, or the list emptied): one listing less. */
inline void fl_node_unlisted(PWSObject *node) {
    FLNode *record = fl_node(node);
    if (record && record->listings > 0 && record->listings < kListingsKept) --record->listings;
}

/* Register "com.zyr.xfdl.formNodeP" (once): 0, or the failure after a report. */
int16_t fl_register_node_class(void);
/* Make the library's numbered texts known to the core (once). */
void fl_register_strings(void);

/* Free a node with everything it owns, without unlinking it. */
void fl_free_node(PWSObject *node);
/* Free, without unlinking and without recursion, the chain of nodes (each with the
 * siblings after it) and the compute tree, with everything they own; either may be NULL. */
void fl_free_trees(PWSObject *nodes, ComputeNode *compute);
/* Set the depth of node (its descendants one deeper each, its compute tree one deeper)
 * or, without a node, of the argument nodes of compute; without recursion.  Whether a
 * form node was reached. */
bool fl_set_depths(PWSObject *node, ComputeNode *compute, int16_t depth);
/* What a walk that must not recurse has still to visit (trees built through the node
 * functions may nest without bound): the few entries of a usual tree wait in a small
 * array, only a wide or deep tree spills into the heap, where push may throw
 * std::bad_alloc. */
template <class T, size_t kNear = 32>
class FLWorkStack {
public:
    bool empty() const { return nearCount_ == 0 && far_.empty(); }
    void push(const T &entry) {
        if (nearCount_ < kNear)
            near_[nearCount_++] = entry;
        else
            far_.push_back(entry);
    }
    T pop() {
        if (far_.empty()) return near_[--nearCount_];
        T entry = far_.back();
        far_.pop_back();
        return entry;
    }

private:
    T near_[kNear];
    size_t nearCount_ = 0;
    std::vector<T> far_;
};
/* The node after n in document order within root's subtree (root first), or NULL once
 * the subtree is done; descend false skips n's children.  Needs neither memory nor
 * recursion (the parent links lead back), for walks of trees that nest without bound. */
inline PWSObject *fl_next_within(PWSObject *n, const PWSObject *root, bool descend = true) {
    if (PWSObject *first = descend ? FNGetChildren(n) : nullptr) return first;
    while (n != root && !FNGetNext(n)) n = FNGetParentForm(n);
    return n == root ? nullptr : FNGetNext(n);
}
/* The depth one below depth; depths stop at the largest 16-bit value rather than wrap
 * (the readers refuse nesting long before). */
inline int16_t fl_deeper(int16_t depth) { return depth < INT16_MAX ? static_cast<int16_t>(depth + 1) : INT16_MAX; }
/* Let go of the node's value file: delete the file and free its path. */
void fl_drop_value_file(FLNode *record);
/* Make path (a file the library made, taken over) the value in encoding, measuring it. */
void fl_adopt_value_file(PWSObject *node, char *path, int16_t encoding);

/* A new temporary file of the library (created, empty, mode 0600): its path, or NULL
 * after reporting 13165 under location. */
char *fl_temp_file(uint32_t location);

/* Vocabulary (internal to the form library; other modules ask the XFDL interface). */
uint16_t CDFindItemTypeCode(const char *name);
uint16_t CDFindOptionTypeCode(const char *name);
const char *CDFindItemTypeName(uint16_t code);
const char *CDFindOptionTypeName(uint16_t code);
int16_t CDOptionOKByTypeCode(uint32_t version, uint16_t itemCode, uint16_t optionCode);
int32_t CDGetItemTypeCount(void);
int32_t CDGetOptionTypeCount(void);

#define CD_ITEM_FIRST 0x2000u
#define CD_ITEM_UNKNOWN 0x3FFFu
#define CD_OPTION_FIRST 0x4000u
#define CD_OPTION_UNKNOWN 0x7FFFu

/* The token text the printer writes for kind (the parser's table, else the library's). */
const char *fl_token_text(int16_t kind);

/* Resolve a reference from start (the formNodeP method UFLDereference). */
PWSObject *PWS_formNodeP_UFLDereference(PWSObject *start, const char *reference, uint32_t typeCode,
                                        uint32_t flags);
/* The same; *plainMiss becomes true when nothing was found only because the form's
 * nodes are not there (nothing reported, no other form asked, no "->" followed), so the
 * answer stands while the shape number stays the same. */
PWSObject *fl_dereference(PWSObject *start, const char *reference, uint32_t typeCode, uint32_t flags,
                          bool *plainMiss);

/* The form's library record if one was made, else NULL; never makes one and never
 * reports.  For steps that only bring an existing record up to date: a form without
 * one has nothing to bring up to date, and a step that cannot fail must not leave a
 * report behind (a value call that reported is taken for failed). */
FormLibData *fl_existing_global(PWSObject *node);

#endif
