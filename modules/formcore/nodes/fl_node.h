/*
 * fl_node.h - the records behind the form library's node handles, shared by the
 * sources of modules/formcore.
 *
 * A form node is an object of "com.zyr.xfdl.formNodeP" whose own bytes are an
 * FLNode; a compute node is a plain FLCompute block.  Everything here is the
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

/* The node record, the instance bytes of a formNodeP object. */
struct FLNode {
    char *identifier;
    char *value;          /* kept NUL-terminated */
    char *valueFile;      /* a file the library made, deleted when let go */
    int32_t valueSize;
    int16_t encoding;
    char *typeName;
    uint16_t typeCode;
    PWSObject *next;
    PWSObject *previous;
    PWSObject *parent;
    ComputeNode *parentCompute;
    PWSObject *children;
    int16_t depth;
    ComputeNode *compute;
    char *computeText;
    int32_t startLine;
    int32_t endLine;
    char **commentsBefore;
    size_t beforeCount;
    char **commentsAfter;
    size_t afterCount;
    void *userData;
    TULList *properties;
    uint32_t flags;
    int16_t sigLocks;
    /* How many node lists FNAppendNodeToList put the node in and that have not given it
     * up since: 0 lets an append skip the search for it; kept at 255 once there. */
    uint8_t listings;
};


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

/* The record of a node handle (NULL for NULL): it follows the object's instance
 * words, one per class level.  Inline, as every node function goes through it. */
inline FLNode *fl_node(PWSObject *node) {
    return node ? reinterpret_cast<FLNode *>(&node->instance[node->vepv->levelCount]) : nullptr;
}

/* A node list gave node up (taken out, or the list emptied): one listing less. */
inline void fl_node_unlisted(PWSObject *node) {
    FLNode *record = fl_node(node);
    if (record && record->listings > 0 && record->listings < 255) --record->listings;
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
