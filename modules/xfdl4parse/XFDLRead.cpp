/*
 * XFDLRead.cpp - the XFDL reader: a state machine on expat's callbacks that builds
 * the form tree (form, pages, items, options, array elements, computes) through the
 * form library's node functions.
 *
 * The document is fed to expat in pieces from the pool, to its end, whether the
 * pool reads a file or holds the bytes in memory: expat's buffer holds a piece and
 * the token it waits on, never a second copy of the whole document, so a read's peak
 * stays near the form it builds.  (expat then counts the lines of every piece it is
 * fed, which one final call over the whole document spared: the price of not holding
 * that copy.)  The pool is never sought, so filter pools that cannot seek read as
 * well as files.  What stands before the root element (the prolog) and after it (the
 * epilog) is kept byte for byte, cut at expat's own byte positions, and stored on the
 * form for the writer.  General entities declared in a DTD are never expanded (the
 * default handler stays installed) and no external entity is ever loaded.  The first
 * structure error stops the parse; a failed read leaves no form behind.
 *
 * Computes are compiled after the document is read, all in one run, not one by one
 * between elements: the UFDL parser's code then stays in the processor's caches
 * instead of being fetched again for every compute.  The outcome is as if each were
 * compiled at its end tag: the pending ones are compiled, in document order, before
 * the reader reports any other error (a failing compute stops the read first, as it
 * always did), and a cval that follows its compute is set after it.  The options given
 * a compute, in that order, are every compute of the form as a walk over the tree would
 * list them: they go to the form library with the form (CNTakeReadComputes), and the
 * form's first compute run takes them instead of walking every node.
 *
 * An option's array of plain elements (an <ae> without attributes each, holding only
 * text, as nearly every item's size, format and font are) is collected while it is
 * read and handed to the form library to keep packed, which makes the element nodes
 * only when something first reaches them (XFDLPacked.cpp); where it does not take
 * them, or anything else comes inside the array, the reader makes the nodes it would
 * have made at once, with the same lines and comments.
 */
#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include <expat.h>

#include "cp_arena.h"
#include "cp_mem.h"
#include "xfdl4parse/xfdl4parse.h"
#include "xfdl4parse/xfdl_packed.h"
#include "xfdl4parse/xfdl_text.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tu_misc.h"
#include "ufl_code_cache.h"
#include "ufl_node.h"
#include "xfdl4parse_names.h"

namespace {

// The longest piece fed at once when a token keeps expat waiting (below expat's int).
constexpr size_t kLongestChunk = size_t{1} << 30;
// A value's first piece up to this long is collected in the read's buffer, from which the
// node copies it (a short one into its own record, with no block); a longer one gets a
// block of its own at once, which the node then takes over.
constexpr size_t kCollectedPiece = 64;

enum State {
    kBeforeRoot = 0,
    kInForm = 1,
    kInPage = 2,
    kInItem = 3,
    kInArray = 4,
    kInSimple = 5,
    kInMimedata = 6,
    kInComputed = 7,
    kInCval = 8,
    kInCompute = 9,
    kAfterRoot = 10,
    kInPackedElement = 11,  // an element of an array collected packed: its text, no node yet
};

// A compute read but not compiled yet: its option, its text (in the read's pending
// texts) and, when the option's cval came after it, that value (the entry's).
struct PendingCompute {
    PWSObject *option;
    size_t offset, length;
    char *cval;
    size_t cvalLength;
    int32_t line;  // of the compute's start tag
};

struct ReadRecord {
    XML_Parser xml;
    const char *poolName;
    PWSObject *form;        // the tree being built (the record's until the read succeeds)
    CPArena *arena;         // what the form's nodes are cut from (NULL: each from the heap)
    // Whose the next comment is: the element whose start tag came last (kind 1) until
    // an element ends, then the element that ended last (kind 2).
    PWSObject *commentOwner;
    int16_t commentKind;
    PWSObject *formGlobal;  // the form's global item, which holds the form-level options
    PWSObject *pageGlobal;  // the global item the reader made for page-level options
    PWSObject **stack;
    PWSObject **lastChild;  // beside each open node: its last child, so appending needs no walk
    size_t depth, capacity;
    int state;
    bool error;
    bool sawCval, sawCompute;  // of the computed option being read
    int32_t computeLine;       // the line of the compute element being read
    // The option being read is a mimedata array: its elements' texts are base64 as the
    // option's own would be, held encoded as the UFDL reader holds them, so a form
    // keeps the same elements in either language.
    bool mimedataArray;
    // The elements of the array being read, while they may be kept packed.
    XFDLPackedArray packed;
    XFDLBuffer *text;          // character data of the element being read
    // A value's text while it came in one piece longer than kCollectedPiece: copied once,
    // straight into the block the option keeps (a second piece moves it into text).
    char *piece;
    size_t pieceLength;
    char *version;             // the form's version text, for the computes
    XFDLComputes computes;     // what compiling them needs, found and made once
    PWSObject *vocabulary;     // the form library's XFDL interface, found once per read
    // Prolog and epilog: the fed bytes kept while they may belong to one of them.
    XFDLBuffer *prolog, *epilog;
    const char *chunk;  // the chunk being parsed, its length and its offset in the document
    size_t chunkLength;
    int64_t chunkStart;
    int64_t rootTagEnd;  // offset just past the root's start tag
    // The byte order of a document in UTF-16 (0: not UTF-16), found from its first
    // bytes: the prolog and epilog are kept as the UTF-8 the writer writes.
    int utf16;
    UFLCodeCache codes;  // the vocabulary's answers so far
    // Nodes were made through FNNewChildIn since the shape was last counted: counted
    // once (FNShapeChanged) before the tree is looked at, by the compiler or the caller.
    bool shapeUncounted;
    // The computes still to compile, in document order, and their texts.
    PendingCompute *pending;
    size_t pendingCount, pendingRoom;
    XFDLBuffer *pendingTexts;
    // The options given a compute, in document order: the form's compute list, handed to
    // the form library with the form (CNTakeReadComputes) so its first run need not walk
    // every node to find them.
    PWSObject **compiled;
    size_t compiledCount;
};

void stop(ReadRecord *r, int16_t) {
    r->error = true;
    if (r->xml) XML_StopParser(r->xml, XML_FALSE);
}

bool compile_pending(ReadRecord *r);

// The changes FNNewChildIn made to the tree, counted once.
void count_shape(ReadRecord *r) {
    if (!r->shapeUncounted) return;
    r->shapeUncounted = false;
    FNShapeChanged();
}

// Record message against the read at expat's position, stop the parse and let every
// later callback return at once.  The computes before it are compiled first: one of
// them failing is the read's error, as it would have been had it been compiled when
// it was read.
#define XFDL_READ_FAIL(r, message)                                                                              \
    (compile_pending(r) ? stop((r), PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLReadXMLFormFromPool, (message),         \
                                                "File=%s Line=%d Col=%ld (with tab=1)", (r)->poolName,          \
                                                static_cast<int>(XML_GetCurrentLineNumber((r)->xml)),           \
                                                static_cast<long>(XML_GetCurrentColumnNumber((r)->xml))))       \
                        : (void)0)

#define XFDL_READ_NO_MEMORY(r) \
    (compile_pending(r) ? stop((r), PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool)) : (void)0)

// Forgets the computes not compiled yet (a failed read).
void drop_pending(ReadRecord *r) {
    for (size_t i = 0; i < r->pendingCount; ++i) cp_free(r->pending[i].cval);
    r->pendingCount = 0;
    if (r->pendingTexts) XFDLBufferClear(r->pendingTexts);
}

// Compiles the computes read so far, in document order, each into its option, then
// sets a cval that came after its compute.  False when one fails: the read has failed
// (reported, parse stopped) and the rest are dropped.
bool compile_pending(ReadRecord *r) {
    if (r->error) return false;
    count_shape(r);
    if (r->pendingCount > 0) {
        const size_t room = (r->compiledCount + r->pendingCount) * sizeof(PWSObject *);
        void *bigger = cp_realloc(r->compiled, room, r->compiledCount * sizeof(PWSObject *));
        if (!bigger) {
            drop_pending(r);
            stop(r, PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool));
            return false;
        }
        r->compiled = static_cast<PWSObject **>(bigger);
    }
    for (size_t i = 0; i < r->pendingCount; ++i) {
        PendingCompute &p = r->pending[i];
        r->computes.line = p.line;
        if (_UFLBuildCompute(&r->computes, r->version, XFDLBufferText(r->pendingTexts) + p.offset, p.length,
                             p.option) != 0) {
            drop_pending(r);
            stop(r, -1);
            return false;
        }
        // A compute element holds no elements: the computes end in document order.  A
        // literal gave its option a value instead of a compute.
        if (FNGetComputeNode(p.option)) r->compiled[r->compiledCount++] = p.option;
        if (p.cval) {
            FNSetBinValue(p.option, p.cval, FN_ENCODING_PLAIN, static_cast<int32_t>(p.cvalLength));
            p.cval = nullptr;
        }
    }
    drop_pending(r);
    return true;
}

// Keeps the compute just read (its text in r->text) for compile_pending; false when
// out of memory.
bool keep_compute(ReadRecord *r, PWSObject *option) {
    if (r->pendingCount == r->pendingRoom) {
        size_t room = r->pendingRoom ? r->pendingRoom * 2 : 64;
        void *bigger = cp_realloc(r->pending, room * sizeof(PendingCompute), r->pendingRoom * sizeof(PendingCompute));
        if (!bigger) return false;
        r->pending = static_cast<PendingCompute *>(bigger);
        r->pendingRoom = room;
    }
    if (!r->pendingTexts && !(r->pendingTexts = XFDLBufferCreate())) return false;
    size_t offset = XFDLBufferLength(r->pendingTexts);
    size_t length = XFDLBufferLength(r->text);
    if (length && XFDLBufferAppendN(r->pendingTexts, XFDLBufferText(r->text), length) != 0) return false;
    r->pending[r->pendingCount++] = PendingCompute{option, offset, length, nullptr, 0, r->computeLine};
    return true;
}

// XML's four blanks, as bits by their codes: one test for each byte of the runs of
// layout between elements, which come in every few bytes of a form.
constexpr uint64_t kWhiteBits =
    (uint64_t{1} << ' ') | (uint64_t{1} << '\t') | (uint64_t{1} << '\r') | (uint64_t{1} << '\n');

bool is_white(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code <= ' ' && ((kWhiteBits >> code) & 1) != 0;
}

// Whether text is layout only.  expat hands a line end over on its own (one byte) and
// the indentation after it as another piece, a run of one blank most often: each byte
// is compared with the first, and only one that differs is tested on its own.
bool all_white(const char *text, size_t n) {
    const char first = text[0];
    if (!is_white(first)) return false;
    for (size_t i = 1; i < n; ++i)
        if (text[i] != first && !is_white(text[i])) return false;
    return true;
}

// Whether text is word: most names and attribute values the reader tests differ from
// the word in their first byte, which spares the call.
inline bool same_word(const char *text, const char *word) { return text[0] == word[0] && std::strcmp(text, word) == 0; }

// Whether text is the word written here (the element and attribute words the reader
// knows, a few bytes each), compared in line instead of by a call for every element.
// The comparison stops at text's first byte that differs, at text's NUL at the latest
// (the word's NUL is the last byte compared), so it reads nothing past text.
template <size_t N>
inline bool equals(const char *text, const char (&word)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (text[i] != word[i]) return false;
    return true;
}

const char *attribute(const XML_Char **atts, const char *name) {
    for (size_t i = 0; atts[i]; i += 2)
        if (same_word(atts[i], name)) return atts[i + 1];
    return nullptr;
}

// The vocabulary's code of an item type or option name; the interface found at the
// start of the read saves a registry lookup per element, its cache the lookups of
// names met before.
uint16_t find_code(ReadRecord *r, const char *name, uint32_t kind) {
    return UFLReaderCode(&r->codes, r->vocabulary, name, kind);
}

// What the reader knows of an element's name: its vocabulary code, and its number among
// the texts nodes share (FNSharedNameOf), each asked once for every distinct name of a
// read, not for every node of that name.
struct KnownName {
    uint16_t code;
    int16_t shared;  // FN_SHARED_NOT_KNOWN: FNNewChildIn looks it up
};

KnownName known_name(ReadRecord *r, const char *name, uint32_t kind) {
    UFLCodeCacheEntry *entry = r->vocabulary ? UFLCachedEntry(&r->codes, r->vocabulary, name, kind) : nullptr;
    if (!entry) return KnownName{find_code(r, name, kind), FN_SHARED_NOT_KNOWN};
    const uint16_t code = UFLReaderCodeOf(entry->code, kind);
    if (entry->shared == FN_SHARED_NOT_KNOWN) entry->shared = FNSharedNameOf(name, code);
    return KnownName{code, entry->shared};
}

PWSObject *top(ReadRecord *r) { return r->depth ? r->stack[r->depth - 1] : nullptr; }

// Twice the room on the stack; false when out of memory.
[[gnu::noinline]] bool grow_stack(ReadRecord *r) {
    size_t capacity = r->capacity * 2;
    auto *bigger = static_cast<PWSObject **>(
        cp_realloc(r->stack, capacity * sizeof(PWSObject *), r->capacity * sizeof(PWSObject *)));
    if (!bigger) return false;
    r->stack = bigger;
    bigger = static_cast<PWSObject **>(
        cp_realloc(r->lastChild, capacity * sizeof(PWSObject *), r->capacity * sizeof(PWSObject *)));
    if (!bigger) return false;
    r->lastChild = bigger;
    r->capacity = capacity;
    return true;
}

// Push node; its last child is looked up unless the caller knows it has none (a node
// the reader has just made).
inline bool push(ReadRecord *r, PWSObject *node, bool fresh = false) {
    if (r->depth == r->capacity && !grow_stack(r)) return false;
    // A node's place on the stack is its depth in the tree, which the reader then knows
    // without asking the node.
    assert(FNGetDepth(node) == static_cast<int16_t>(r->depth));
    r->lastChild[r->depth] = fresh ? nullptr : FNGetLast(FNGetChildren(node));
    r->stack[r->depth++] = node;
    return true;
}

// Append node as the last child of the node on top of the stack.
void append_to_top(ReadRecord *r, PWSObject *node) {
    assert(r->depth > 0);
    PWSObject *&last = r->lastChild[r->depth - 1];
    if (last)
        FNInsert(last, node);
    else
        FNAppendChild(r->stack[r->depth - 1], node);
    last = node;
}

PWSObject *pop(ReadRecord *r) {
    if (!r->depth) return nullptr;
    r->commentOwner = r->stack[--r->depth];
    r->commentKind = FN_COMMENT_AFTER;
    return r->commentOwner;
}

// The element whose start tag was just read: the comments that follow it, before
// anything else ends, are its own.
void opened(ReadRecord *r, PWSObject *node) {
    r->commentOwner = node;
    r->commentKind = FN_COMMENT_BEFORE;
}

// The tree depth of the node on top of the stack (its place there).
int16_t top_depth(ReadRecord *r) { return static_cast<int16_t>(r->depth - 1); }

// Whether node is an item of type "global" (a form's or a page's).
[[maybe_unused]] bool is_global_item(PWSObject *node) {
    const char *type = FNGetType(node);
    return node && FNGetDepth(node) == FN_DEPTH_ITEM && type && equals(type, "global");
}

// Whether node is the global item of the form's global page (asked of the tree, for
// the stack check; the reader itself knows the item it made).
[[maybe_unused]] bool is_form_global_item(ReadRecord *r, PWSObject *node) {
    return is_global_item(node) && FNGetParentForm(node) == FNGetChildren(r->form);
}

// Whether the stack fits the state: empty before and after the root element, the form
// at its bottom in between, and on top a page or its global item in a page, an item in
// an item, an option or array element in every state of a value.  Checked at every tag
// of a read that has not failed (a failure stops the read where it stands).
[[maybe_unused]] bool stack_fits_state(ReadRecord *r) {
    if (r->state == kBeforeRoot || r->state == kAfterRoot) return r->depth == 0;
    if (r->depth == 0 || r->stack[0] != r->form) return false;
    PWSObject *on = top(r);
    const int16_t depth = FNGetDepth(on);
    switch (r->state) {
        case kInForm: return on == r->form || is_form_global_item(r, on);
        case kInPage: return depth == FN_DEPTH_PAGE || on == r->pageGlobal;
        case kInItem: return depth == FN_DEPTH_ITEM;
        case kInPackedElement: return depth == FN_DEPTH_OPTION && r->packed.inElement;
        default: return depth >= FN_DEPTH_OPTION;
    }
}

// The line the current event starts on.
int32_t event_line(ReadRecord *r) {
    return static_cast<int32_t>(XML_GetCurrentLineNumber(r->xml));
}

// A new node with copies of the given texts (each may be NULL), starting on the line
// of the element being read (none for a node the reader makes up, not at); NULL when
// out of memory.
PWSObject *new_node(ReadRecord *r, const char *name, const char *type, uint16_t code, bool at = true) {
    PWSObject *node = FNNewIn(r->arena);
    if (!node) return nullptr;
    // A new node has neither: most options and every array element need no call.
    if ((name && FNSetNameCopy(node, name) != 0) || (type && FNSetTypeCopy(node, type) != 0)) {
        FNDestroy(node);
        return nullptr;
    }
    if (code) FNSetTypeCode(node, code);
    if (at) FNSetStartLine(node, event_line(r));
    return node;
}

// A new node named name (NULL: none; shared: its FNSharedNameOf answer, or
// FN_SHARED_NOT_KNOWN) of code, on line, appended as the last child of the node on top;
// NULL when out of memory.  A read with an arena makes it in one call, typed with the
// shared text type (0: none; the caller types it otherwise); the general path (every
// node from the heap) makes and links it through the general node functions, and the
// caller types it.
PWSObject *add_child_on(ReadRecord *r, const char *name, int16_t shared, uint8_t type, uint16_t code, int32_t line) {
    if (!r->arena) {
        assert(type == 0);
        PWSObject *node = new_node(r, name, nullptr, code, false);
        if (node) {
            FNSetStartLine(node, line);
            append_to_top(r, node);
        }
        return node;
    }
    PWSObject *&last = r->lastChild[r->depth - 1];
    PWSObject *node = FNNewChildIn(r->arena, r->stack[r->depth - 1], last, name, shared, type, code, line);
    r->shapeUncounted = true;
    if (node) last = node;
    return node;
}

PWSObject *add_child(ReadRecord *r, const char *name, int16_t shared, uint16_t code) {
    return add_child_on(r, name, shared, 0, code, event_line(r));
}

// The elements of the array on top collected so far made as the nodes the reader
// would have made of them at once, and one being collected opened as a value whose
// text came so far: the array is read as ever from here.  False after a report.
bool make_packed(ReadRecord *r) {
    XFDLPackedArray &array = r->packed;
    assert(array.open && top_depth(r) == FN_DEPTH_OPTION);
    size_t n = 0;
    for (int32_t i = 0; i < array.count; ++i) {
        const char *text = XFDLPackedElement(&array, i, &n);
        PWSObject *element = add_child_on(r, nullptr, 0, 0, 0, XFDLPackedLine(&array, i));
        if (!element || FNSetValueCopyN(element, text, n, FN_ENCODING_PLAIN) != 0) {
            XFDL_READ_NO_MEMORY(r);
            return false;
        }
        // As the element's end tag left it: the next comment is the element's.
        r->commentOwner = element;
        r->commentKind = FN_COMMENT_AFTER;
    }
    if (array.inElement) {
        const char *text = XFDLPackedElement(&array, array.count, &n);
        PWSObject *element = add_child_on(r, nullptr, 0, 0, 0, XFDLPackedLine(&array, array.count));
        XFDLBufferClear(r->text);
        if (!element || !push(r, element, true) || (n && XFDLBufferAppendN(r->text, text, n) != 0)) {
            XFDL_READ_NO_MEMORY(r);
            return false;
        }
        opened(r, element);
        r->state = kInSimple;
    }
    XFDLPackedClose(&array);
    return true;
}

// The array on top ends: its collected elements kept packed, or made as nodes.  False
// after a report.
bool keep_packed(ReadRecord *r) {
    XFDLPackedArray &array = r->packed;
    if (array.count == 0) {
        XFDLPackedClose(&array);
        return true;
    }
    const int16_t kept = XFDLPackedKeep(&array, r->arena, top(r));
    if (kept < 0) {
        XFDL_READ_NO_MEMORY(r);
        return false;
    }
    if (kept > 0) return make_packed(r);
    XFDLPackedClose(&array);
    return true;
}

// Store text (n bytes) as the property key of node; false when out of memory.
bool store_text(PWSObject *node, uint32_t key, const char *text, size_t n) {
    char *copy = static_cast<char *>(cp_malloc(n + 1));
    if (!copy) return false;
    std::memcpy(copy, text, n);
    copy[n] = 0;
    void *old = nullptr;
    if (FNGetProperty(node, 0, key, &old) == 0) cp_free(old);
    if (FNSetProperty(node, 0, key, copy) != 0) {
        cp_free(copy);
        return false;
    }
    return true;
}

// Store the document's own text before or after the root (prolog, epilog) as key of
// the form: as UTF-8 whatever the document's encoding, its declaration saying so.
bool store_outer_text(ReadRecord *r, uint32_t key, const char *text, size_t n) {
    if (r->utf16 == kUtf16None && !(key == kXFDLPropertyPrologKey && n >= 5 && std::memcmp(text, "<?xml", 5) == 0))
        return store_text(r->form, key, text, n);
    try {
        std::string plain = r->utf16 == kUtf16None ? std::string(text, n) : utf8_of_utf16(text, n, r->utf16);
        if (key == kXFDLPropertyPrologKey) declare_utf8(plain);
        return store_text(r->form, key, plain.data(), plain.size());
    } catch (...) {
        return false;
    }
}

// Store the element's attributes but skip (and skip2) as property key of node: name="value"
// pairs separated by one blank, each value escaped so that it reads back the same.
bool store_attributes(PWSObject *node, uint32_t key, const XML_Char **atts, const char *skip,
                      const char *skip2 = nullptr) {
    XFDLBuffer *list = nullptr;
    bool ok = true;
    for (size_t i = 0; atts[i] && ok; i += 2) {
        if ((skip && same_word(atts[i], skip)) || (skip2 && same_word(atts[i], skip2))) continue;
        if (!list && !(list = XFDLBufferCreate())) return false;
        ok = (XFDLBufferLength(list) == 0 || XFDLBufferAppend(list, " ") == 0) &&
             XFDLBufferAppend(list, atts[i]) == 0 && XFDLBufferAppend(list, "=\"") == 0 &&
             XFDLAppendEscaped(list, atts[i + 1], std::strlen(atts[i + 1]), kXFDLEscapeAttribute, nullptr) == 0 &&
             XFDLBufferAppend(list, "\"") == 0;
    }
    if (ok && list) ok = store_text(node, key, XFDLBufferText(list), XFDLBufferLength(list));
    XFDLBufferFree(list);
    return ok;
}

// The root element: the form with its global page, global item and version option.
void start_form(ReadRecord *r, const char *name, const XML_Char **atts) {
    if (std::strcmp(name, "XFDL") != 0) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_ROOT);
    const char *version = attribute(atts, "version");
    if (!version) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_NO_VERSION);
    uint32_t number = 0;
    const int valid = XFDLValidVersion(version, &number);
    if (valid < 0) return XFDL_READ_NO_MEMORY(r);
    if (valid == 0) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_VERSION);
    const char *sid = attribute(atts, "sid");
    if (sid && !XFDLValidSid(sid)) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_SID);

    r->form = new_node(r, sid, nullptr, 0);
    PWSObject *page = new_node(r, "global", "page", 0, false);
    PWSObject *item = new_node(r, "global", "global", find_code(r, "global", kXFDLItemCodes), false);
    PWSObject *option = new_node(r, "version", nullptr, find_code(r, "version", kXFDLOptionCodes));
    char *value = cp_strdup(version);
    r->version = cp_strdup(version);
    if (!r->form || !page || !item || !option || !value || !r->version) {
        FNDestroy(page);
        FNDestroy(item);
        FNDestroy(option);
        cp_free(value);
        return XFDL_READ_NO_MEMORY(r);
    }
    FNSetValue(option, value, FN_ENCODING_PLAIN);
    FNAppendChild(r->form, page);
    FNAppendChild(page, item);
    FNAppendChild(item, option);
    r->formGlobal = item;
    // The prolog: every byte before the root's start tag.
    const char *held = XFDLBufferText(r->prolog);
    size_t before = static_cast<size_t>(XML_GetCurrentByteIndex(r->xml));
    size_t heldLength = XFDLBufferLength(r->prolog);
    if (before > heldLength) before = heldLength;
    r->rootTagEnd = XML_GetCurrentByteIndex(r->xml) + XML_GetCurrentByteCount(r->xml);
    if (!push(r, r->form) || !push(r, page) || !push(r, item) ||
        !store_attributes(r->form, kXFDLPropertyAttrsKey, atts, "version") ||
        !store_outer_text(r, kXFDLPropertyPrologKey, held, before))
        return XFDL_READ_NO_MEMORY(r);
    opened(r, r->form);
    XFDLBufferFree(r->prolog);
    r->prolog = nullptr;
    r->state = kInForm;
}

void start_page(ReadRecord *r, const char *name, const char *sid, const XML_Char **atts) {
    while (r->depth > 1) pop(r);
    if (std::strcmp(name, "page") != 0) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_PAGE_TAG);
    if (!XFDLValidSid(sid)) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_SID);
    PWSObject *page = add_child(r, sid, FN_SHARED_NOT_KNOWN, 0);
    if (!page || FNSetTypeCopy(page, "page") != 0) return XFDL_READ_NO_MEMORY(r);
    if (!push(r, page, true) || !store_attributes(page, kXFDLPropertyAttrsKey, atts, "sid")) return XFDL_READ_NO_MEMORY(r);
    opened(r, page);
    r->state = kInPage;
}

void start_item(ReadRecord *r, const char *name, const char *sid, const XML_Char **atts) {
    if (top(r) == r->pageGlobal) pop(r);
    if (!XFDLValidSid(sid)) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_SID);
    // The item's type is its element's name: most often one of the shared texts, set
    // as the node is made.
    const KnownName known = known_name(r, name, kXFDLItemCodes);
    const uint8_t type = r->arena && known.shared > 0 ? static_cast<uint8_t>(known.shared) : 0;
    PWSObject *item = add_child_on(r, sid, FN_SHARED_NOT_KNOWN, type, known.code, event_line(r));
    if (!item || (!type && FNSetTypeCopy(item, name) != 0)) return XFDL_READ_NO_MEMORY(r);
    if (!push(r, item, true) || !store_attributes(item, kXFDLPropertyAttrsKey, atts, "sid")) return XFDL_READ_NO_MEMORY(r);
    opened(r, item);
    r->state = kInItem;
}

// An option of the item on top, or an element of the array on top.
void start_option(ReadRecord *r, const char *name, const XML_Char **atts) {
    if (r->packed.open) {
        // A plain element of an array collected packed; anything else, or one that
        // does not fit, has the elements collected made first.
        if (!atts[0] && equals(name, "ae") &&
            XFDLPackedStart(&r->packed, event_line(r)) == XFDLPackedAnswer::kTaken) {
            r->state = kInPackedElement;
            return;
        }
        if (!make_packed(r)) return;
    }
    // Arrays nest only so deep (FN_MAX_NESTING): a deeper one is refused where it opens,
    // before the tree outgrows what the walks over it and the 16-bit depths can take.
    const int16_t depth = top_depth(r);
    if (depth >= FN_DEPTH_OPTION + FN_MAX_NESTING) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_NESTED_TOO_DEEP);
    bool option = depth <= FN_DEPTH_ITEM;
    const char *own = option || !equals(name, "ae") ? name : nullptr;
    const KnownName known = option ? known_name(r, name, kXFDLOptionCodes)
                                   : KnownName{0, own ? int16_t{FN_SHARED_NOT_KNOWN} : int16_t{0}};
    PWSObject *node = add_child(r, own, known.shared, known.code);
    if (!node) return XFDL_READ_NO_MEMORY(r);
    // One look at the attributes: the content kind, and whether any other is to be kept
    // (most options have none).
    const char *content = nullptr;
    bool others = false;
    for (size_t i = 0; atts[i]; i += 2) {
        if (equals(atts[i], "content"))
            content = atts[i + 1];
        else
            others = true;
    }
    if (!push(r, node, true) || (others && !store_attributes(node, kXFDLPropertyAttrsKey, atts, "content")))
        return XFDL_READ_NO_MEMORY(r);
    opened(r, node);
    XFDLBufferClear(r->text);
    bool mimedata = equals(name, "mimedata");
    if (option) r->mimedataArray = mimedata && content && equals(content, "array");
    if (!content || equals(content, "simple")) {
        r->state = mimedata ? kInMimedata : kInSimple;
    } else if (equals(content, "compute")) {
        r->state = kInComputed;
        r->sawCval = r->sawCompute = false;
    } else if (equals(content, "array")) {
        r->state = kInArray;
        // An option's own elements may be kept packed; a mimedata's are held encoded, and
        // an option with attributes has no room for them.
        if (option && !others && !r->mimedataArray && XFDLPackArrays() &&
            XFDLPackedOpen(&r->packed) == XFDLPackedAnswer::kNoMemory)
            XFDL_READ_NO_MEMORY(r);
    } else {
        r->state = kInSimple;
        XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_CONTENT);
    }
}

void start_computed_part(ReadRecord *r, const char *name, const XML_Char **atts) {
    bool cval = equals(name, "cval");
    if (!cval && !equals(name, "compute")) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_COMPUTE_TAG);
    bool &seen = cval ? r->sawCval : r->sawCompute;
    if (seen) return XFDL_READ_FAIL(r, cval ? PWS_MSG_XFDL_DUPLICATE_CVAL : PWS_MSG_XFDL_DUPLICATE_COMPUTE);
    seen = true;
    XFDLBufferClear(r->text);
    if (!cval) r->computeLine = static_cast<int32_t>(XML_GetCurrentLineNumber(r->xml));
    if (!store_attributes(top(r), cval ? kXFDLPropertyCvalAttrsKey : kXFDLPropertyComputeAttrsKey, atts, nullptr))
        return XFDL_READ_NO_MEMORY(r);
    r->state = cval ? kInCval : kInCompute;
}

void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **atts) {
    auto *r = static_cast<ReadRecord *>(data);
    if (r->error) return;
    assert(stack_fits_state(r));
    // Most start tags of a form open a plain element of an array collected packed: taken
    // here, with nothing else set up (start_option takes any other, and this one again
    // when it does not fit).
    if (r->state == kInArray && r->packed.open && !atts[0] && equals(name, "ae") &&
        XFDLPackedStart(&r->packed, event_line(r)) == XFDLPackedAnswer::kTaken) {
        r->state = kInPackedElement;
        return;
    }
    const char *sid = nullptr;
    switch (r->state) {
        case kBeforeRoot: return start_form(r, name, atts);
        case kInForm:
            if ((sid = attribute(atts, "sid")) != nullptr) return start_page(r, name, sid, atts);
            if (top(r) == r->formGlobal) return start_option(r, name, atts);
            return XFDL_READ_FAIL(r, std::strcmp(name, "page") == 0 ? PWS_MSG_XFDL_SID_REQUIRED
                                                                    : PWS_MSG_XFDL_MISPLACED_GLOBAL);
        case kInPage:
            if ((sid = attribute(atts, "sid")) != nullptr) return start_item(r, name, sid, atts);
            if (top(r) != r->pageGlobal) {
                // Page-level options open the page's global item, which comes first.
                PWSObject *page = top(r);
                if (FNGetChildren(page)) return XFDL_READ_FAIL(r, PWS_MSG_XFDL_PAGE_GLOBAL_MISPLACED);
                PWSObject *item = new_node(r, "global", "global", find_code(r, "global", kXFDLItemCodes), false);
                if (!item) return XFDL_READ_NO_MEMORY(r);
                FNPrependChild(page, item);
                r->lastChild[r->depth - 1] = item;
                r->pageGlobal = item;
                if (!push(r, item, true)) return XFDL_READ_NO_MEMORY(r);
            }
            return start_option(r, name, atts);
        case kInItem:
        case kInArray: return start_option(r, name, atts);
        case kInComputed: return start_computed_part(r, name, atts);
        case kInSimple:
        case kInMimedata:
        case kInPackedElement:
        case kInCval: return XFDL_READ_FAIL(r, PWS_MSG_XFDL_START_IN_CONTENT);
        case kInCompute: return XFDL_READ_FAIL(r, PWS_MSG_XFDL_START_IN_COMPUTE);
        default: return;
    }
}

// After an option or element ends: the state of what is now on top.
void end_option(ReadRecord *r) {
    pop(r);
    if (r->depth > FN_DEPTH_OPTION) {  // the node was an array's element
        r->state = kInArray;
    } else if (top(r) == r->formGlobal) {
        r->state = kInForm;
    } else {
        // A global item written as an element of its own is an item like any other.
        r->state = top(r) == r->pageGlobal ? kInPage : kInItem;
    }
}

// The bytes of the document from offset on that the reader holds in hand: the rest of
// the chunk being parsed (later chunks are added as they come).
void start_epilog(ReadRecord *r, int64_t offset) {
    if (offset < r->chunkStart) offset = r->chunkStart;
    int64_t within = offset - r->chunkStart;
    if (within > static_cast<int64_t>(r->chunkLength)) within = static_cast<int64_t>(r->chunkLength);
    if (!(r->epilog = XFDLBufferCreate()) ||
        XFDLBufferAppendN(r->epilog, r->chunk + within, r->chunkLength - static_cast<size_t>(within)) != 0)
        XFDL_READ_NO_MEMORY(r);
}

// The text of the value that ends, the caller's, and its length (XML text holds no
// NUL: the length is the text's); NULL when out of memory.  A value of a piece or more
// (an attachment's base64 text, most often) takes the collected text itself, cut to
// its length, so the read never holds a long value twice; a shorter one is copied and
// the buffer keeps its room for the next.
char *take_text(ReadRecord *r, size_t *length) {
    if (char *text = r->piece) {
        *length = r->pieceLength;
        r->piece = nullptr;
        return text;
    }
    *length = XFDLBufferLength(r->text);
    if (*length < kXFDLReadPiece) return XFDLBufferDuplicate(r->text);
    const size_t room = r->text->capacity;
    char *text = XFDLBufferDetach(r->text);
    if (!text) return nullptr;
    // Shrinking in place; the longer block serves as well when that fails.
    char *cut = static_cast<char *>(cp_realloc(text, *length + 1, room));
    return cut ? cut : text;
}

void XMLCALL on_end(void *data, const XML_Char *) {
    auto *r = static_cast<ReadRecord *>(data);
    if (r->error) return;
    assert(stack_fits_state(r));
    if (r->state == kInPackedElement) {  // the most common end tag, as on_start's
        if (XFDLPackedEnd(&r->packed) != XFDLPackedAnswer::kTaken) return XFDL_READ_NO_MEMORY(r);
        r->state = kInArray;
        return;
    }
    switch (r->state) {
        case kInForm: {
            while (r->depth) pop(r);
            int64_t after = XML_GetCurrentByteIndex(r->xml) + XML_GetCurrentByteCount(r->xml);
            r->state = kAfterRoot;
            // An empty root element ends where its start tag did.
            return start_epilog(r, after > r->rootTagEnd ? after : r->rootTagEnd);
        }
        case kInPage:
            if (top(r) == r->pageGlobal) pop(r);
            pop(r);
            r->state = kInForm;
            return;
        case kInItem:
            pop(r);
            r->state = kInPage;
            return;
        case kInSimple:
        case kInMimedata: {
            // An element's text in a mimedata array is kept as it came (its blanks and
            // line ends are not layout there), only held encoded.
            const bool encoded =
                r->state == kInMimedata || (r->mimedataArray && top_depth(r) > FN_DEPTH_OPTION);
            const int16_t encoding = encoded ? FN_ENCODING_BASE64 : FN_ENCODING_PLAIN;
            // A value the buffer holds is copied by the node (XML text holds no NUL).
            if (!r->piece && XFDLBufferLength(r->text) < kXFDLReadPiece) {
                if (FNSetValueCopyN(top(r), XFDLBufferText(r->text), XFDLBufferLength(r->text), encoding) != 0)
                    return XFDL_READ_NO_MEMORY(r);
                return end_option(r);
            }
            size_t length = 0;
            char *text = take_text(r, &length);
            if (!text) return XFDL_READ_NO_MEMORY(r);
            FNSetBinValue(top(r), text, encoding, static_cast<int32_t>(length));
            return end_option(r);
        }
        case kInArray:
            if (r->packed.open && !keep_packed(r)) return;
            return end_option(r);
        case kInComputed: return end_option(r);
        case kInCval: {
            size_t length = 0;
            char *text = take_text(r, &length);
            if (!text) return XFDL_READ_NO_MEMORY(r);
            // After its compute, the value waits for the compute to be compiled.
            PendingCompute *last = r->pendingCount ? &r->pending[r->pendingCount - 1] : nullptr;
            if (r->sawCompute && last && last->option == top(r) && !last->cval) {
                last->cval = text;
                last->cvalLength = length;
            } else {
                FNSetBinValue(top(r), text, FN_ENCODING_PLAIN, static_cast<int32_t>(length));
            }
            r->state = kInComputed;
            return;
        }
        case kInCompute:
            if (!keep_compute(r, top(r))) return XFDL_READ_NO_MEMORY(r);
            r->state = kInComputed;
            return;
        default: return;
    }
}

// The states whose elements hold only elements, with layout blanks between them.
constexpr unsigned kLayoutStates = (1u << kInForm) | (1u << kInPage) | (1u << kInItem) | (1u << kInArray) |
                                   (1u << kInComputed);

// Text in a state that holds only elements: the read fails there.
[[gnu::cold, gnu::noinline]] void text_out_of_place(ReadRecord *r) {
    XFDL_READ_FAIL(r, PWS_MSG_XFDL_BAD_CHARACTER_DATA);
}

// Collects the text of a value, a cval, a compute or an attachment for its end tag.
[[gnu::noinline]] void collect_text(ReadRecord *r, const XML_Char *text, size_t n) {
    switch (r->state) {
        case kInSimple:
        case kInCval:
            if (!r->piece && XFDLBufferLength(r->text) == 0 && n > kCollectedPiece) {
                if (!(r->piece = static_cast<char *>(cp_malloc(n + 1)))) return XFDL_READ_NO_MEMORY(r);
                std::memcpy(r->piece, text, n);
                r->piece[n] = 0;
                r->pieceLength = n;
                return;
            }
            if (r->piece) {
                if (XFDLBufferAppendN(r->text, r->piece, r->pieceLength) != 0) return XFDL_READ_NO_MEMORY(r);
                cp_free(r->piece);
                r->piece = nullptr;
            }
            if (XFDLBufferAppendN(r->text, text, n) != 0) XFDL_READ_NO_MEMORY(r);
            return;
        case kInCompute:
            if (XFDLBufferAppendN(r->text, text, n) != 0) XFDL_READ_NO_MEMORY(r);
            return;
        case kInPackedElement:
            switch (XFDLPackedText(&r->packed, text, n)) {
                case XFDLPackedAnswer::kTaken: return;
                case XFDLPackedAnswer::kNoMemory: return XFDL_READ_NO_MEMORY(r);
                case XFDLPackedAnswer::kDoesNotFit:  // too long: a value like any other
                    if (make_packed(r)) collect_text(r, text, n);
                    return;
            }
            return;
        case kInMimedata:
            // base64 text: its line breaks and indentation are layout, not data.
            for (size_t i = 0; i < n; ++i) {
                size_t run = i;
                while (run < n && !is_white(text[run])) ++run;
                if (run > i && XFDLBufferAppendN(r->text, text + i, run - i) != 0) return XFDL_READ_NO_MEMORY(r);
                i = run;
            }
            return;
        default: return;
    }
}

// Character data: most calls carry the blanks that lay out the elements, checked here
// with nothing to set up; text to keep goes to collect_text.
void XMLCALL on_text(void *data, const XML_Char *text, int length) {
    auto *r = static_cast<ReadRecord *>(data);
    if (r->error || length <= 0) return;
    const size_t n = static_cast<size_t>(length);
    if ((kLayoutStates >> r->state) & 1u) {
        if (!all_white(text, n)) text_out_of_place(r);
        return;
    }
    collect_text(r, text, n);
}

void XMLCALL on_processing_instruction(void *, const XML_Char *, const XML_Char *) {}

// Markup expat reports no other way.  A comment right after a start tag, before
// anything else ends, is that element's own (kind 1): inside an array, a computed
// option or a simple value as well, where the writer puts it without white space; a
// comment after an end tag belongs to the element that ended last (kind 2).  Comments
// inside a cval or a compute are not kept, nor is anything else here (CDATA markers
// around white space, unexpanded entity references).
void XMLCALL on_default(void *data, const XML_Char *text, int length) {
    auto *r = static_cast<ReadRecord *>(data);
    if (r->error || ((r->state < kInForm || r->state > kInComputed) && r->state != kInPackedElement) || length < 4 ||
        std::strncmp(text, "<!--", 4) != 0)
        return;
    // A comment in an array collected packed is kept by the nodes of its elements.
    if (r->packed.open && !make_packed(r)) return;
    char *comment = static_cast<char *>(cp_malloc(static_cast<size_t>(length) + 1));
    if (!comment) return XFDL_READ_NO_MEMORY(r);
    std::memcpy(comment, text, static_cast<size_t>(length));
    comment[length] = 0;
    // The library frees the text and answers 0 when it cannot keep it.
    PWSObject *owner = r->commentOwner ? r->commentOwner : top(r);
    if (FNAddComment(owner, comment, r->commentOwner ? r->commentKind : FN_COMMENT_BEFORE) == 0)
        XFDL_READ_NO_MEMORY(r);
}

// The pool's name for messages.
const char *pool_name(PWSObject *pool) {
    uintptr_t type = 0;
    if (DPGetOption(pool, "DPOption Type", &type) != 0) return "ERROR";
    const char *kind = reinterpret_cast<const char *>(type);
    if (kind && std::strcmp(kind, "Memory") == 0) return "MEMORY";
    if (kind && std::strcmp(kind, "File") == 0) {
        uintptr_t name = 0;
        if (DPGetOption(pool, "DPOption File Name", &name) == 0 && name) return reinterpret_cast<const char *>(name);
    }
    return "UNKNOWN";
}

void free_record(ReadRecord *r) {
    if (r->xml) XML_ParserFree(r->xml);
    XFDLBufferFree(r->text);
    XFDLPackedFree(&r->packed);
    cp_free(r->piece);
    XFDLBufferFree(r->prolog);
    XFDLBufferFree(r->epilog);
    cp_free(r->stack);
    cp_free(r->lastChild);
    cp_free(r->version);
    drop_pending(r);
    cp_free(r->pending);
    XFDLBufferFree(r->pendingTexts);
    cp_free(r->compiled);
    XFDLComputesEnd(&r->computes);
    FNDestroy(r->form);
    cp_arena_release(r->arena);  // the nodes keep their blocks until the last goes
}

// expat's complaint about the document, where it stopped; running out of memory inside
// expat is the read running out of memory, not a fault of the document.
int16_t syntax_error(ReadRecord *r) {
    XML_Error code = XML_GetErrorCode(r->xml);
    if (code == XML_ERROR_NO_MEMORY) return PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool);
    const XML_LChar *why = XML_ErrorString(code);
    int line = static_cast<int>(XML_GetCurrentLineNumber(r->xml));
    long column = static_cast<long>(XML_GetCurrentColumnNumber(r->xml));
    if (why) {
        return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLReadXMLFormFromPool, PWS_MSG_XFDL_SYNTAX,
                           "File=%s Line=%d Col=%ld (with tab=1)\n     Error=%s", r->poolName, line, column, why);
    }
    return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLReadXMLFormFromPool, PWS_MSG_XFDL_SYNTAX,
                       "%s: (unknown XML error %d)", r->poolName, static_cast<int>(code));
}

// The end of a read that got this far: the computes read so far are compiled first, and
// one of them failing is the read's error; otherwise outcome() gives it (0, or the
// read's own error reported).
template <class Outcome>
int16_t after_computes(ReadRecord *r, Outcome outcome) {
    return !r->error && compile_pending(r) ? outcome() : PWS_PASSED_UP(PWS_FN__UFLReadXMLFormFromPool, -1);
}

// Feed the pool to its end; 0 when the whole document parsed.  A file pool's pieces
// are read straight into expat's buffer, a memory pool's copied there from the
// caller's bytes, which stay in place.
int16_t parse_pool(ReadRecord *r, PWSObject *pool) {
    const char *bytes = nullptr;
    size_t length = 0;  // a memory pool's size is an int32_t: every piece fits expat's int
    const bool inMemory = DPTakeMemBytes(pool, &bytes, &length) == 0;
    size_t fed = 0;  // of a memory pool's bytes
    bool last = false;
    size_t chunk = kXFDLReadPiece;
    while (!last) {
        const size_t want = inMemory ? std::min(chunk, length - fed) : chunk;
        // An empty memory pool still asks for a byte: expat has no buffer to hand back yet.
        void *buffer = XML_GetBuffer(r->xml, static_cast<int>(std::max<size_t>(want, 1)));
        if (!buffer) return after_computes(r, [] { return PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool); });
        int32_t got = 0;
        if (inMemory) {
            if (want) std::memcpy(buffer, bytes + fed, want);
            fed += want;
            got = static_cast<int32_t>(want);
            last = fed == length;
        } else {
            got = DPRead(buffer, 1, static_cast<int32_t>(chunk), pool);
            if (got < 0) {
                return after_computes(r, [&] {
                    return PWS_REPORTF(TE_ERRORINFO, got, PWS_FN__UFLReadXMLFormFromPool, PWS_MSG_CALL_FAILED,
                                       "File=%s", r->poolName);
                });
            }
            last = got == 0;
        }
        if (r->chunkStart == 0) r->utf16 = utf16_order(static_cast<const char *>(buffer), static_cast<size_t>(got));
        r->chunk = static_cast<const char *>(buffer);
        r->chunkLength = static_cast<size_t>(got);
        XFDLBuffer *keep = r->state == kBeforeRoot ? r->prolog : r->state == kAfterRoot ? r->epilog : nullptr;
        if (keep && XFDLBufferAppendN(keep, r->chunk, r->chunkLength) != 0)
            return after_computes(r, [] { return PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool); });
        XML_Status status = XML_ParseBuffer(r->xml, got, last);
        r->chunkStart += got;
        if (r->error) return PWS_PASSED_UP(PWS_FN__UFLReadXMLFormFromPool, -1);
        if (status != XML_STATUS_OK) return after_computes(r, [r] { return syntax_error(r); });
        // expat scans an unfinished token (a long attribute value, a long tag) again from
        // its start with every piece fed: the next piece is made half as long as what
        // waits, so the rescans of one token add up to a few times its length rather than
        // its square over the piece size.
        const XML_Index reached = XML_GetCurrentByteIndex(r->xml);
        const int64_t waiting = reached >= 0 ? r->chunkStart - static_cast<int64_t>(reached) : 0;
        chunk = std::max(kXFDLReadPiece, std::min(static_cast<size_t>(std::max<int64_t>(waiting / 2, 0)), kLongestChunk));
    }
    return after_computes(r, [] { return int16_t{0}; });
}

// expat takes its memory from the one allocator, as the rest of the read does.
void *expat_malloc(size_t size) { return cp_malloc(size); }
void *expat_realloc(void *block, size_t size) { return cp_realloc(block, size ? size : 1, 0); }
const XML_Memory_Handling_Suite kExpatMemory{expat_malloc, expat_realloc, cp_free};

}  // namespace

int16_t _UFLReadXMLFormFromPool(PWSObject *parser, PWSObject *pool, uint32_t, PWSObject **form) {
    return XFDLReadForm(parser, pool, true, form);
}

int16_t XFDLReadForm(PWSObject *parser, PWSObject *pool, bool inArena, PWSObject **form) {
    if (form) *form = nullptr;
    if (!parser || !pool || !form) return PWS_BAD_ARGS(PWS_FN__UFLReadXMLFormFromPool);
    ReadRecord r{};
    r.poolName = pool_name(pool);
    // A form's nodes are made together and mostly go together: cut from large blocks,
    // they cost no allocator bookkeeping each and no header each.
    if (inArena && !(r.arena = cp_arena_create())) return PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool);
    r.xml = XML_ParserCreate_MM(nullptr, &kExpatMemory, nullptr);
    r.stack = static_cast<PWSObject **>(cp_malloc(sizeof(PWSObject *)));
    r.lastChild = static_cast<PWSObject **>(cp_malloc(sizeof(PWSObject *)));
    r.capacity = 1;
    r.text = XFDLBufferCreate();
    r.prolog = XFDLBufferCreate();
    if (!r.xml || !r.stack || !r.lastChild || !r.text || !r.prolog) {
        free_record(&r);
        return PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool);
    }
    int16_t quality = -1;
    PWSObject *registry = PWSGetGlobalPWX();
    if (!registry ||
        PWXLookupInterface(registry, PWS_IFACE_XFDL, PWS_VERSION_XFDL, 0, nullptr, 0, &quality,
                           &r.vocabulary) != 0 ||
        quality == PWX_MATCH_NONE)
        r.vocabulary = nullptr;
    XML_SetUserData(r.xml, &r);
    XML_SetElementHandler(r.xml, on_start, on_end);
    XML_SetCharacterDataHandler(r.xml, on_text);
    XML_SetProcessingInstructionHandler(r.xml, on_processing_instruction);
    XML_SetDefaultHandler(r.xml, on_default);
    int16_t status = parse_pool(&r, pool);
    count_shape(&r);
    if (status == 0 && r.state != kAfterRoot) status = PWS_FAIL(PWS_FN__UFLReadXMLFormFromPool, PWS_MSG_XFDL_SYNTAX);
    if (status == 0 && !store_outer_text(&r, kXFDLPropertyEpilogKey, XFDLBufferText(r.epilog),
                                         XFDLBufferLength(r.epilog)))
        status = PWS_NO_MEMORY(PWS_FN__UFLReadXMLFormFromPool);
    // The tree is whole: its computes as compiled are its compute list.
    if (status == 0 && CNTakeReadComputes(r.form, r.compiled, r.compiledCount) != 0)
        status = PWS_PASSED_UP(PWS_FN__UFLReadXMLFormFromPool, -1);
    if (status != 0) {
        free_record(&r);
        return -1;
    }
    *form = r.form;
    r.form = nullptr;
    free_record(&r);
    return 0;
}
