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
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "flt_lint.h"
#include "pws_interfaces.h"
#include "pws_sanitizers.h"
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
/* A node's properties (FNProperty.cpp): count rows in room for capacity, right after
 * this header.  The two every item with a format has, its check record and its check
 * state (a number of a few bits), stand in the header instead of rows of their own
 * (the state only when it fits its place). */
struct FNProperties {
    uint16_t count;
    uint16_t capacity;
    uint16_t checkState;      /* when checkStateHeld */
    uint8_t checkStateHeld;
    uint8_t checkRecordHeld;
    ComputeNode *compute;     /* the node's compute while the store stands in the extra record's place */
    void *checkRecord;        /* when checkRecordHeld */
};

/* What checkRecordHeld says: no record, the record in checkRecord, or a record owed
 * (checkRecord then holding the preferences it is to be made with), made when first
 * asked for (FNProperty.cpp). */
constexpr uint8_t kCheckRecordNone = 0, kCheckRecordMade = 1, kCheckRecordOwed = 2;
/* How many check records are owed in every form of the process: while 0, the steps that
 * make an owed record before a change are one load each. */
inline std::atomic<int64_t> fl_owed_check_count{0};
/* Whether item owes a check record (one look, nothing made). */
bool fl_owes_check_record(PWSObject *item);
/* Whether builds may leave fields' check records owed (tests compare both ways). */
void fl_set_owe_check_records(bool allowed);
/* item's check record (made, which it must have) is let go, and a record of preferences
 * owed in its place.  Nothing is reported. */
void fl_owe_check_record(PWSObject *item, int16_t preferences);
/* Make the record item owes, as the check that left it made it: a new record loaded
 * from the item's first format option, with preferences, checking the value of the
 * item's first value option in final mode (that check's input, which nothing has changed
 * since: a change within the item makes the record first).  The record, or NULL after a
 * report (CLItem.cpp). */
PWSObject *fl_make_owed_check_record(PWSObject *item, int16_t preferences);
/* Before something within node's item changes (node: the item or a node below it):
 * the record the item owes is made now, from the format as it stands, so a record made
 * later cannot come out otherwise.  A failure is left reported. */
void fl_settle_owed_check(PWSObject *node);
inline void fl_settle_owed_check_within(PWSObject *node) {
    if (fl_owed_check_count.load(std::memory_order_relaxed) != 0 && node) fl_settle_owed_check(node);
}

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
    int16_t encoding;     /* the value's, when not one the record keeps itself */
    uint32_t flags;       /* the node's flags but FN_FLAG_OMITTED, which the record keeps */
};

/* Under AddressSanitizer the leak checker finds a heap block only through a whole,
 * aligned pointer to it, which a packed link is not: a node reached only through its
 * parent's link would be taken for lost, and with it its value, names and compute.
 * There each node keeps, after its record, a whole copy of every address its links
 * and its value hold, written with them and never read: the checker sees what the
 * node points at, neither more nor less, so a form that is let go is still reported
 * whole.  The record, and every access to it, is the same in every build. */
#define FL_LINKS_SEEN PWS_ADDRESS_SANITIZER
/* The whole copies, in this order, after the record. */
enum FLSeenWord { kSeenNext, kSeenPrevious, kSeenChildren, kSeenUp, kSeenSide, kSeenValue, kSeenWords };

/* The address of a value's block in six bytes.  User addresses of this platform
 * (x86_64 Linux) use the low 47 bits of the word (48 with room to spare), so the two
 * top bytes of a pointer are always zero and need not be kept.  Packed, so it fits
 * where a short value goes; nothing takes the address of its parts. */
struct __attribute__((packed)) FLLink {
    uint32_t low;
    uint16_t high;

    uintptr_t word() const { return (static_cast<uintptr_t>(high) << 32) | low; }
    void set_word(uintptr_t word) {
        assert((word >> 48) == 0 && "a user address fits in 48 bits");
        low = static_cast<uint32_t>(word);
        high = static_cast<uint16_t>(word >> 32);
    }
};
static_assert(sizeof(FLLink) == 6, "a link takes six bytes");

/* A node's value in memory: up to kInlineValue bytes inside the record (the last byte
 * holds kInlineValue less the length, so a full one ends in its own terminator), else
 * a block of its own and its size. */
constexpr size_t kInlineValue = 9;
union FLValueCell {
    struct __attribute__((packed)) {
        FLLink bytes;     /* kept NUL-terminated past size; NULL: none in memory */
        int32_t size;     /* also the size of a value held only in its file */
    } heap;
    char inlined[kInlineValue + 1];
};
static_assert(sizeof(FLValueCell) == kInlineValue + 1 && alignof(FLValueCell) == 1,
              "the heap's fields fit where the short value goes, with no gap before or after");

/* The links of a node record, packed as fields of bits.  User addresses of this
 * platform (x86_64 Linux) take the low 47 bits of the word, and nodes, computes, extra
 * records and property stores are aligned to 8 bytes, so such an address needs 44
 * bits, a link that names a node or a compute (its low bit telling which) 45, and the
 * side link, which names one of three kinds of record (its two low bits telling
 * which), 46: five links and the node's left-out flag take the 28 bytes where five
 * pointers would take 40.  A field is read and written through the 8 bytes that hold
 * it, which stay inside the record. */
struct FLLinkField {
    unsigned at;       /* its first bit, from the start of the record's links */
    unsigned tagBits;  /* the low bits of the address it stands for that are a tag */
};
constexpr unsigned kAddressBits = 44;
/* Each field starts where the one before ends: a tagged one is wider by its tag. */
constexpr unsigned fl_field_end(FLLinkField f) { return f.at + kAddressBits + f.tagBits; }
constexpr FLLinkField kLinkNext{0, 0};
constexpr FLLinkField kLinkPrevious{fl_field_end(kLinkNext), 0};
constexpr FLLinkField kLinkChildren{fl_field_end(kLinkPrevious), 0};
constexpr FLLinkField kLinkUp{fl_field_end(kLinkChildren), 1};
constexpr FLLinkField kLinkSide{fl_field_end(kLinkUp), 2};
/* The side link's tags: the extra record (no tag), the compute alone, or the property
 * store alone.  An item's usual extras are only its properties (its check record and
 * check state, the viewer's object): they stand in the extra record's place, and the
 * 96-byte record is made only when the node needs more. */
constexpr uintptr_t kSideTags = 3, kSideCompute = 1, kSideProperties = 2;
/* The fourth tag: an array option's plain elements, kept packed (FLPackedElements) by
 * a node that has no other extras and no children yet. */
constexpr uintptr_t kSidePacked = 3;
constexpr unsigned kOmittedBit = fl_field_end(kLinkSide);
constexpr size_t kLinkBytes = 28;
static_assert(kOmittedBit < kLinkBytes * 8, "the links and the flag fit their bytes");

/* The type ids of a node record: 0 no type, kTypeOwned the extra record's own text,
 * else one of the shared names (fl_shared_name). */
constexpr uint8_t kTypeOwned = 127;
/* The count at which a node's listings stop counting (and stay). */
constexpr uint8_t kListingsKept = 15;
/* The node record, the instance bytes of a formNodeP object.  Kept to 56 bytes (with
 * the object's header, 80, which an arena cuts with no gap): a form holds one for every
 * option and array element, about one per 20 bytes of its file, so each 8 bytes more
 * here add about two fifths of the file's size to the memory an open form holds.  The
 * links and the left-out flag are reached through the functions below, never as
 * fields; the value's encoding is one bit for the two every reader and setter uses
 * (plain, base64), any other kept in the extra record, as are the flags other than the
 * left-out one. */
struct FLNode {
    union {
        char *identifier;  /* the node's own text, or a shared name (nameShared) */
        char nameInlined[sizeof(char *)];  /* a short name itself (nameInline) */
    };
    /* next, previous, children; up: the parent form node, or (low bit set) the parent
     * compute; side: 0, the FLNodeExtra, or (tagged, kSideTags) the compute or the
     * property store alone. */
    unsigned char links[kLinkBytes];
    uint16_t typeCode;
    int16_t depth;
    /* How many node lists FNAppendNodeToList put the node in and that have not given it
     * up since: 0 lets an append skip the search for it; kept at kListingsKept once there. */
    uint16_t listings : 4;
    uint16_t nameShared : 1;
    uint16_t nameInline : 1;
    uint16_t valueInline : 1;
    uint16_t typeId : 7;
    uint16_t encodingBase64 : 1;
    uint16_t encodingElsewhere : 1;
    FLValueCell cell;
    int32_t startLine;

    PWSObject *next() const { return reinterpret_cast<PWSObject *>(link(kLinkNext)); }
    void set_next(PWSObject *node) { set_link(kLinkNext, kSeenNext, reinterpret_cast<uintptr_t>(node)); }
    PWSObject *previous() const { return reinterpret_cast<PWSObject *>(link(kLinkPrevious)); }
    void set_previous(PWSObject *node) { set_link(kLinkPrevious, kSeenPrevious, reinterpret_cast<uintptr_t>(node)); }
    PWSObject *children() const { return reinterpret_cast<PWSObject *>(link(kLinkChildren)); }
    void set_children(PWSObject *node) { set_link(kLinkChildren, kSeenChildren, reinterpret_cast<uintptr_t>(node)); }
    uintptr_t up() const { return link(kLinkUp); }
    void set_up(uintptr_t word) { set_link(kLinkUp, kSeenUp, word); }
    uintptr_t side() const { return link(kLinkSide); }
    void set_side(uintptr_t word) { set_link(kLinkSide, kSeenSide, word); }
    char *heap_bytes() const { return reinterpret_cast<char *>(cell.heap.bytes.word()); }
    void set_heap_bytes(char *bytes) {
        cell.heap.bytes.set_word(reinterpret_cast<uintptr_t>(bytes));
        see(kSeenValue, reinterpret_cast<uintptr_t>(bytes));
    }
    /* The links of a blank record given its previous sibling (NULL: none) and its up
     * word, every other link and the left-out flag zero, written whole: a node just cut
     * is linked without reading back the bytes its blank record was written with (a
     * read that straddles two stores waits for both to land). */
    void set_new_links(PWSObject *previousNode, uintptr_t upWord) {
        static_assert(kLinkBytes == 3 * 8 + 4, "the links are three words and a half");
        const uint64_t previous = packed(kLinkPrevious, reinterpret_cast<uintptr_t>(previousNode));
        const uint64_t up = packed(kLinkUp, upWord);
        // Each word stored once, straight from registers.
        unsigned char *links = reinterpret_cast<unsigned char *>(this) + kLinksAt;
        const uint64_t w0 = part(kLinkPrevious, previous, 0) | part(kLinkUp, up, 0);
        const uint64_t w1 = part(kLinkPrevious, previous, 1) | part(kLinkUp, up, 1);
        const uint64_t w2 = part(kLinkPrevious, previous, 2) | part(kLinkUp, up, 2);
        const auto w3 = static_cast<uint32_t>(part(kLinkPrevious, previous, 3) | part(kLinkUp, up, 3));
        std::memcpy(links, &w0, sizeof w0);
        std::memcpy(links + 8, &w1, sizeof w1);
        std::memcpy(links + 16, &w2, sizeof w2);
        std::memcpy(links + 24, &w3, sizeof w3);
        see(kSeenPrevious, reinterpret_cast<uintptr_t>(previousNode));
        see(kSeenUp, upWord);
    }
    /* FN_FLAG_OMITTED. */
    bool omitted() const { return (bits_at(kOmittedBit) & 1u) != 0; }
    void set_omitted(bool omitted) { store_bits(kOmittedBit, 1, omitted ? 1u : 0u); }
    /* The whole copy of a link (FL_LINKS_SEEN only: the words after the record). */
    uintptr_t seen(FLSeenWord which) const {
#if FL_LINKS_SEEN
        return reinterpret_cast<const uintptr_t *>(this + 1)[which];
#else
        (void)which;
        return 0;
#endif
    }

private:
    /* The 8 bytes from the one that holds bit at of the links, shifted so that bit is
     * the lowest. */
    uint64_t bits_at(unsigned at) const {
        uint64_t word;
        std::memcpy(&word, reinterpret_cast<const unsigned char *>(this) + kLinksAt + at / 8, sizeof word);
        return word >> (at % 8);
    }
    void store_bits(unsigned at, unsigned width, uint64_t value) {
        unsigned char *from = reinterpret_cast<unsigned char *>(this) + kLinksAt + at / 8;
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        const uint64_t mask = ((uint64_t{1} << width) - 1) << (at % 8);
        word = (word & ~mask) | ((value << (at % 8)) & mask);
        std::memcpy(from, &word, sizeof word);
    }
    uintptr_t link(FLLinkField f) const {
        const uint64_t field = bits_at(f.at) & ((uint64_t{1} << (kAddressBits + f.tagBits)) - 1);
        const uint64_t tag = (uint64_t{1} << f.tagBits) - 1;
        return ((field >> f.tagBits) << 3) | (field & tag);
    }
    void set_link(FLLinkField f, FLSeenWord which, uintptr_t word) {
        const uintptr_t tag = (uintptr_t{1} << f.tagBits) - 1;
        assert((word >> (kAddressBits + 3)) == 0 && "a user address fits in 47 bits");
        assert((word & 7u & ~tag) == 0 && "nodes, computes, extra records and property stores are aligned to 8 bytes");
        store_bits(f.at, kAddressBits + f.tagBits, ((word >> 3) << f.tagBits) | (word & tag));
        see(which, word);
    }
    /* word as field f holds it. */
    static uint64_t packed(FLLinkField f, uintptr_t word) {
        const uintptr_t tag = (uintptr_t{1} << f.tagBits) - 1;
        assert((word >> (kAddressBits + 3)) == 0 && (word & 7u & ~tag) == 0);
        return ((word >> 3) << f.tagBits) | (word & tag);
    }
    /* The bits of field f holding value that fall in the links' little-endian 64-bit
     * word number index. */
    static constexpr uint64_t part(FLLinkField f, uint64_t value, unsigned index) {
        const unsigned shift = f.at % 64, width = kAddressBits + f.tagBits;
        if (index == f.at / 64) return value << shift;
        if (index == f.at / 64 + 1 && shift + width > 64) return value >> (64 - shift);
        return 0;
    }
    void see(FLSeenWord which, uintptr_t word) {
#if FL_LINKS_SEEN
        reinterpret_cast<uintptr_t *>(this + 1)[which] = word;
#else
        (void)which, (void)word;
#endif
    }
    static constexpr size_t kLinksAt = sizeof(char *);
};
static_assert(sizeof(FLNode) == 56, "a form holds a node record for every option and array element");
static_assert(offsetof(FLNode, links) == sizeof(char *) &&
                  offsetof(FLNode, links) + kLinkBytes == offsetof(FLNode, typeCode),
              "the links follow the name");
static_assert(kOmittedBit / 8 + 8 + sizeof(char *) <= sizeof(FLNode) &&
                  kLinkSide.at % 8 + kAddressBits + kLinkSide.tagBits <= 64 &&
                  kLinkUp.at % 8 + kAddressBits + kLinkUp.tagBits <= 64 && kLinkPrevious.at % 8 + kAddressBits <= 64,
              "every field's 8 bytes stay inside the record and hold the whole field");

/* Names this short (with their terminator) are kept in the name's own word: item and
 * page names such as "FIELD12" are a third of a form's names and would each take a
 * 32-byte block. */
constexpr size_t kInlineName = sizeof(char *) - 1;
/* The node's name, or NULL. */
inline const char *fl_name(const FLNode *r) { return r->nameInline ? r->nameInlined : r->identifier; }

/* The value bytes in memory (NUL-terminated), or NULL. */
inline char *fl_value(FLNode *r) { return r->valueInline ? r->cell.inlined : r->heap_bytes(); }
inline const char *fl_value(const FLNode *r) { return r->valueInline ? r->cell.inlined : r->heap_bytes(); }
/* The value's size in bytes (of the copy in its file when only that exists). */
inline int32_t fl_value_size(const FLNode *r) {
    return r->valueInline ? static_cast<int32_t>(kInlineValue - static_cast<unsigned char>(r->cell.inlined[kInlineValue]))
                          : r->cell.heap.size;
}
/* An array option's elements as a reader read them: plain short texts without names,
 * computes, comments or attributes, held in one block (count NUL-terminated texts after
 * this header) until something asks for their nodes (FNPacked.cpp). */
struct FLPackedElements {
    /* the count in the low kPackedCountBits, then whether each element starts a line
     * after the one before (kPackedStepBit), the first element's start line above */
    uint32_t head;
    char texts[4];  /* the first of count texts (the block is made as long as they need) */

    static constexpr unsigned kPackedCountBits = 8;
    static constexpr uint32_t kMostElements = (1u << kPackedCountBits) - 1;
    static constexpr uint32_t kPackedStepBit = 1u << kPackedCountBits;
    static constexpr unsigned kPackedLineShift = kPackedCountBits + 1;
    static constexpr uint32_t kMostLine = UINT32_MAX >> kPackedLineShift;
    uint32_t count() const { return head & kMostElements; }
    /* The start line of element i (from 0). */
    int32_t line(uint32_t i) const {
        return static_cast<int32_t>((head >> kPackedLineShift) + ((head & kPackedStepBit) ? i : 0));
    }
};
/* The packed elements standing in the extra record's place, or NULL. */
inline FLPackedElements *fl_packed_of(const FLNode *r) {
    const uintptr_t side = r->side();
    return (side & kSideTags) == kSidePacked ? reinterpret_cast<FLPackedElements *>(side & ~kSideTags) : nullptr;
}
/* Make the element nodes of node's packed elements, exactly as the reader would have
 * made them, and let the block go: true (also when nothing was packed), or false after
 * reporting the want of memory, node unchanged. */
bool fl_unpack(PWSObject *node);
/* The same for a node known by its record. */
bool fl_unpack_record(FLNode *r);
/* Before node's children are read: its packed elements made, for good, or for the
 * form checker's walk or a passing read alone (FNPacked.cpp).  False after a report. */
bool fl_reach_elements(PWSObject *node);
/* Whether r keeps packed elements (one look at its side link). */
inline bool fl_has_packed(const FLNode *r) { return (r->side() & kSideTags) == kSidePacked; }
/* How many options have elements made for a passing read, on every thread: while 0,
 * the checker's steps have nothing to let go of (one load, no look at the thread's own). */
inline std::atomic<int64_t> fl_passing_count{0};
/* The checker has stepped past option node: elements made for its walk go again. */
void fl_passed_over(PWSObject *node);
/* While one lives, the elements this thread's reads have made of packed ones are let
 * go again when it ends (for a read that keeps no node it reads, as a format's load). */
class FLPassingRead {
public:
    FLPassingRead();
    ~FLPassingRead();
    FLPassingRead(const FLPassingRead &) = delete;
    FLPassingRead &operator=(const FLPassingRead &) = delete;

private:
    size_t mark_;
};
/* FTLoadNode of record (not loaded yet) from option, a format, into *loaded: elements
 * kept packed are read as their texts (FTLoadTexts), nodes made of them for the load
 * alone otherwise; the load keeps no node it reads.  False after reporting the want of
 * memory for the nodes (so that it is not taken for a format without elements). */
bool fl_load_format(PWSObject *record, PWSObject *option, int16_t *loaded);
/* Take first (a sibling list) as node's children, one level below it, as FNSetChildren
 * does but leaving the packed elements node keeps (FNNode.cpp). */
void fl_adopt_elements(PWSObject *node, PWSObject *first);
/* Let go of r's packed elements, as r is freed. */
void fl_free_packed(FLNode *r);
/* Whether readers may keep elements packed (a test's switch to compare both ways). */
void fl_set_pack_elements(bool allowed);
/* How many blocks of packed elements the forms of the process hold: while 0, no walk
 * need look for them. */
inline std::atomic<int64_t> fl_packed_blocks{0};
/* Make the elements of every option under top (top included) that keeps them packed,
 * for good: true, or false after reporting the want of memory (the options made so far
 * keep their nodes, the others their blocks).  For the steps that read a whole tree and
 * must not take a want of memory for an option without elements (writing, copying). */
bool fl_unpack_within(PWSObject *top);

/* The extra record, or NULL when the node has none.  A node whose only extra is its
 * compute (a computed option) keeps the compute in its place instead, and one whose
 * only extras are its properties (an item) keeps its property store there, which holds
 * the node's compute too: so setting a compute never needs memory. */
inline FLNodeExtra *fl_extra_of(const FLNode *r) {
    const uintptr_t side = r->side();
    return (side & kSideTags) ? nullptr : reinterpret_cast<FLNodeExtra *>(side);
}
/* The property store standing in the extra record's place, or NULL. */
inline FNProperties *fl_properties_alone(const FLNode *r) {
    const uintptr_t side = r->side();
    return (side & kSideTags) == kSideProperties ? reinterpret_cast<FNProperties *>(side & ~kSideTags) : nullptr;
}
inline ComputeNode *fl_compute(const FLNode *r) {
    const uintptr_t side = r->side();
    if ((side & kSideTags) == kSideCompute) return reinterpret_cast<ComputeNode *>(side & ~kSideTags);
    if (FNProperties *alone = fl_properties_alone(r)) return alone->compute;
    return side && !(side & kSideTags) ? reinterpret_cast<FLNodeExtra *>(side)->compute : nullptr;
}
/* Keep compute as r's (a node with packed elements has been unpacked before it takes one). */
inline void fl_store_compute(FLNode *r, ComputeNode *compute) {
    assert((!compute || !fl_packed_of(r)) && "a compute goes where packed elements are not");
    if (fl_packed_of(r))
        return;  // no compute to let go of
    if (FLNodeExtra *x = fl_extra_of(r))
        x->compute = compute;
    else if (FNProperties *alone = fl_properties_alone(r))
        alone->compute = compute;
    else
        r->set_side(compute ? (reinterpret_cast<uintptr_t>(compute) | kSideCompute) : 0);
}
inline const char *fl_value_file(const FLNode *r) { return fl_extra_of(r) ? fl_extra_of(r)->valueFile : nullptr; }
/* A node has a parent form node or a parent compute (an argument), never both. */
inline PWSObject *fl_parent(const FLNode *r) {
    const uintptr_t up = r->up();
    return (up & 1u) ? nullptr : reinterpret_cast<PWSObject *>(up);
}
inline ComputeNode *fl_parent_compute(const FLNode *r) {
    const uintptr_t up = r->up();
    return (up & 1u) ? reinterpret_cast<ComputeNode *>(up & ~uintptr_t{1}) : nullptr;
}
inline void fl_set_up(FLNode *r, PWSObject *parent, ComputeNode *parentCompute) {
    r->set_up(parentCompute ? (reinterpret_cast<uintptr_t>(parentCompute) | 1u) : reinterpret_cast<uintptr_t>(parent));
}
/* The encoding of the node's value. */
inline int16_t fl_encoding(const FLNode *r) {
    if (r->encodingElsewhere) return fl_extra_of(r)->encoding;
    return r->encodingBase64 ? FN_ENCODING_BASE64 : FN_ENCODING_PLAIN;
}
/* Whether the record can take encoding (one it keeps itself, or the extra record is
 * there or made): false (nothing reported, the node unchanged) when out of memory. */
bool fl_encoding_room(FLNode *r, int16_t encoding);
/* Set the encoding (after fl_encoding_room said yes). */
void fl_set_encoding(FLNode *r, int16_t encoding);
inline FNProperties *fl_properties(const FLNode *r) {
    if (FNProperties *alone = fl_properties_alone(r)) return alone;
    return fl_extra_of(r) ? fl_extra_of(r)->properties : nullptr;
}
/* Release the properties of node as it is freed: the values the store owns go with it. */
void fl_free_properties(PWSObject *node);
/* The extra record, made when missing (a compute or property store kept alone moves into it); NULL
 * (nothing reported, the node unchanged) when out of memory. */
FLNodeExtra *fl_extra(FLNode *r);
/* Let go of the value in memory (the file stays). */
void fl_drop_value(FLNode *r);
/* Take over bytes (size of them, NUL-terminated past size, or NULL) as the value in
 * memory: a short one is copied into the record and its block freed. */
void fl_take_value(FLNode *r, char *bytes, int32_t size);

/* name (NULL: none) becomes the name of r, as FNSetNameCopy makes it (a shared name or
 * a short one without a copy), the change of shape left to the caller to count; false
 * (r unchanged) when out of memory. */
bool fl_name_copy(FLNode *r, const char *name);
/* The same with name's shared id (fl_shared_name's answer for it) known. */
bool fl_name_copy_shared(FLNode *r, const char *name, uint8_t shared);

/* The shared text of a node or type name (item types, options, "page"): its id (1 and
 * up), or 0 when the name is not one of them.  fl_shared_text gives an id's text. */
uint8_t fl_shared_name(const char *name);
/* fl_shared_name's answer for name, which a reader has found to be of vocabulary code
 * code: the option a known option code stands for is looked up by the code, its text
 * compared; any other name as fl_shared_name finds it. */
uint8_t fl_shared_name_coded(const char *name, uint16_t code);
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
 * (with the record's own 64 bytes, an object of 88). */
constexpr int32_t kNodeLevels = 3;
/* The record of a node handle (NULL for NULL): it begins at the first instance word
 * and goes on in the bytes after it.  Inline, as every node function goes through
 * it; needing no look at the class's vector, it is one addition. */
inline FLNode *fl_node(PWSObject *node) {
    return node ? reinterpret_cast<FLNode *>(&node->instance[0]) : nullptr;
}
/* The node whose record r is. */
inline PWSObject *fl_node_of(FLNode *r) {
    return reinterpret_cast<PWSObject *>(reinterpret_cast<char *>(r) - offsetof(PWSObject, instance));
}
/* The bytes a node object holds after its instance words. */
constexpr int32_t kNodeExtraSize =
    static_cast<int32_t>(sizeof(FLNode) + (FL_LINKS_SEEN ? kSeenWords : 0) * sizeof(uintptr_t) -
                         kNodeLevels * sizeof(uintptr_t));
static_assert((sizeof(PWSObject) + sizeof(FLNode)) % sizeof(uintptr_t) == 0, "the whole copies are aligned words");
/* Whether the whole copies after node's record hold what its links and value hold
 * (always, without them): a copy left behind would keep a block alive that nothing
 * points at. */
inline bool fl_links_seen_agree(const FLNode *r) {
    if (!FL_LINKS_SEEN) return true;
    const uintptr_t value = r->valueInline ? 0 : reinterpret_cast<uintptr_t>(r->heap_bytes());
    return r->seen(kSeenNext) == reinterpret_cast<uintptr_t>(r->next()) &&
           r->seen(kSeenPrevious) == reinterpret_cast<uintptr_t>(r->previous()) &&
           r->seen(kSeenChildren) == reinterpret_cast<uintptr_t>(r->children()) && r->seen(kSeenUp) == r->up() &&
           r->seen(kSeenSide) == r->side() && r->seen(kSeenValue) == value;
}

/* A node list gave node up (taken out, or the list emptied): one listing less. */
inline void fl_node_unlisted(PWSObject *node) {
    FLNode *record = fl_node(node);
    if (record && record->listings > 0 && record->listings < kListingsKept) --record->listings;
}

/* Register "com.zyr.xfdl.formNodeP" (once): 0, or the failure after a report. */
int16_t fl_register_node_class(void);
/* The node class's name, one text for every maker, since an arena knows the class its
 * maker made last by the address of its name. */
extern const char kNodeClassName[];
/* node, just made with its instance bytes zero-filled, when its class leaves the record
 * room; else NULL, the node deleted and the want of a node class reported. */
PWSObject *fl_node_with_room(PWSObject *node);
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

/* The options the library gives the items of a form just read (navigation and state
 * options, four nodes a field) are made a page at a time, when something first reaches
 * that page's items' options: their children, the node after an item's last option, a
 * name looked for among them, or a change to the shape of the form (CLBuildLater.cpp).
 * Until then nothing of them is held.  fl_unbuilt_page_count counts such pages in every
 * form of the process, so that while it is 0 every check below is one load. */
inline std::atomic<int64_t> fl_unbuilt_page_count{0};
/* Make the options still to be made of item's page (item: a node at item depth). */
void fl_build_page_of(PWSObject *item);
/* Make every option still to be made in node's form. */
void fl_build_form_of(PWSObject *node);
/* Whether code is that of an option the build gives pages and items (navigation and state). */
bool fl_is_built_option(uint16_t code);
/* Release what the form's library record keeps about its pages still to be built. */
void fl_free_unbuilt(FormLibData *data);
/* Before node's children are read: its page's options are made if node is an item,
 * unless the form checker is the reader (a page is left for later only where what it
 * still lacks cannot draw a finding; CLBuildLater.cpp). */
inline void fl_build_before_reading(PWSObject *node) {
    if (fl_unbuilt_page_count.load(std::memory_order_relaxed) != 0 && FNGetDepth(node) == FN_DEPTH_ITEM &&
        FLTReadingOwnOptions() != 0)
        fl_build_page_of(node);
}
/* Before parent's list of children changes shape: an item's page gets its options
 * first (so a new option goes after them and none is found missing that the build would
 * have made), and a page or form gets every option of its form (the references the
 * options hold name pages and items as they are when the build runs). */
inline void fl_build_before_children_change(PWSObject *parent) {
    // A list within an item changes: the record the item owes first (its format may be
    // the node that changes).
    if (fl_owed_check_count.load(std::memory_order_relaxed) != 0 && parent && FNGetDepth(parent) >= FN_DEPTH_ITEM)
        fl_settle_owed_check(parent);
    if (fl_unbuilt_page_count.load(std::memory_order_relaxed) == 0 || !parent) return;
    const int16_t depth = FNGetDepth(parent);
    if (depth == FN_DEPTH_ITEM)
        fl_build_page_of(parent);
    else if (depth < FN_DEPTH_ITEM)
        fl_build_form_of(parent);
}
/* Before node is renamed or retyped: the same, for the list node stands in. */
inline void fl_build_before_rename(PWSObject *node) {
    if (fl_owed_check_count.load(std::memory_order_relaxed) != 0 && node && FNGetDepth(node) > FN_DEPTH_ITEM)
        fl_settle_owed_check(node);
    if (fl_unbuilt_page_count.load(std::memory_order_relaxed) == 0 || !node) return;
    PWSObject *parent = FNGetParentForm(node);
    if (!parent) return;  // a node on its own, or a form: no option names it
    if (FNGetDepth(node) <= FN_DEPTH_ITEM)
        fl_build_form_of(parent);
    else
        fl_build_before_children_change(parent);
}
/* Before node (and the nodes after it) leave their list or the list after node changes. */
inline void fl_build_before_leaving(PWSObject *node) {
    if ((fl_unbuilt_page_count.load(std::memory_order_relaxed) != 0 ||
         fl_owed_check_count.load(std::memory_order_relaxed) != 0) &&
        node)
        fl_build_before_children_change(FNGetParentForm(node));
}

/* The form's library record if one was made, else NULL; never makes one and never
 * reports.  For steps that only bring an existing record up to date: a form without
 * one has nothing to bring up to date, and a step that cannot fail must not leave a
 * report behind (a value call that reported is taken for failed). */
FormLibData *fl_existing_global(PWSObject *node);

#endif
