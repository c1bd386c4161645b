/*
 * ufl_node.h - the form library's node and compute-node functions.
 *
 * Every form in memory is a tree of form nodes (form, pages, items, options and
 * array elements); the option that is calculated carries a tree of compute nodes.
 * These are the lowest layer of the form library (formcore.pwx): they link,
 * unlink and free nodes, hold values in memory or in temporary files, and never
 * report a change to anyone.  The two form parsers build trees with them directly
 * and link against formcore.pwx for them; every other module goes through the
 * methods of "com.zyr.xfdl.formNodeP" instead.
 *
 * A form node is an object of the class "com.zyr.xfdl.formNodeP", so the same
 * pointer is the handle of these functions and the object of the interface.
 * Texts and buffers handed to a setter become the node's (cp_malloc memory);
 * getters answer the node's own storage, valid until the node changes or goes.
 * Getters given no node answer NULL, 0 or -10 (depth) without a report; setters
 * given no node free what they were given.
 */
#ifndef UFL_NODE_H
#define UFL_NODE_H

#include "pwx_object.h"
#include "ufl_tokens.h"

/* The form library's exports: visible from formcore.pwx whatever the module's
 * default visibility (its version script decides what is really exported). */
#define UFL_NODE_API PWS_EXTERN_C __attribute__((visibility("default")))

PWS_BEGIN_DECLS

typedef struct ComputeNode ComputeNode;

/* Scopes: what UFLFindCodeByName and UFLDereference are asked for (the high half of
 * the type code; the low half holds the mode bits or a code). */
#define UFL_SCOPE_OPTION 0x10000u
#define UFL_SCOPE_ITEM 0x20000u
#define UFL_SCOPE_GROUP 0x30000u
#define UFL_SCOPE_DATAGROUP 0x40000u
#define UFL_SCOPE_TYPE 0x50000u
#define UFL_SCOPE_PAGE 0x60000u
#define UFL_SCOPE_FORM 0x70000u
#define UFL_SCOPE_FORM_OPTION 0x80000u

/* Events the form library sends to listeners (data: a com.zyr.PWSUserData holding the
 * node): a form was read (before its computes run) and after them, is about to be
 * destroyed, is about to be written, its write failed, it was written; a detached node
 * was made (to the XFDL object's listeners), a node was made under a parent (to the
 * parent's); a node is about to be destroyed (its own listeners), a child is (its
 * parent's). */
#define UFL_EVENT_FORM_READ 24100u
#define UFL_EVENT_FORM_COMPUTED 24101u
#define UFL_EVENT_FORM_DESTROYING 24102u
#define UFL_EVENT_FORM_WRITING 24103u
#define UFL_EVENT_WRITE_FAILED 24104u
#define UFL_EVENT_FORM_WRITTEN 24105u
#define UFL_EVENT_NODE_CREATED 24106u
#define UFL_EVENT_CHILD_CREATED 24107u
#define UFL_EVENT_NODE_DESTROYING 24108u
#define UFL_EVENT_CHILD_DESTROYING 24109u

/* Where UFLCreate, UFLCreateNode, UFLDuplicate and UFLPasteNode put a node, relative
 * to the one they are given. */
#define UFL_CREATE_NEW_TREE 0
#define UFL_CREATE_LAST_CHILD 1
#define UFL_CREATE_AFTER 2
#define UFL_CREATE_BEFORE 3
#define UFL_CREATE_DETACHED 4
#define UFL_CREATE_FIRST_CHILD 5

/* What UFLWriteFormToString and the other writers are asked to do (flags, or-ed): write
 * for a transmission, for a save, gzip the result whatever the form asks, write the text a
 * signature item signs (the node given is that item), leave out the write filters, leave
 * the form unmarked. */
#define UFL_WRITE_TRANSMITTING 0x2u
#define UFL_WRITE_SAVING 0x4u
#define UFL_WRITE_FORCE_GZIP 0x8u
#define UFL_WRITE_SIGNED_TEXT 0x20u
#define UFL_WRITE_NO_FILTERS 0x40u
#define UFL_WRITE_NO_MARKING 0x80u

/* Form-language versions as UFLGetFormVersion gives them (major, minor, patch bytes). */
#define UFL_FORM_VERSION_3_0_0 0x03000000u
#define UFL_FORM_VERSION_4_1_0 0x04010000u

/* Form node depths. */
#define FN_DEPTH_FORM 0
#define FN_DEPTH_PAGE 1
#define FN_DEPTH_ITEM 2
#define FN_DEPTH_OPTION 3

/* How deep the readers let an option's value nest: arrays in arrays, and the levels of
 * a compute expression (operators, conditionals, calls and their arguments).  Deeper
 * values are refused with an error naming the line, so that every walk over a tree
 * stays within its stack and every depth within 16 bits. */
#define FN_MAX_NESTING 4096

/* Value encodings: held as given, or base64-encoded. */
#define FN_ENCODING_PLAIN 0
#define FN_ENCODING_BASE64 1

/* Values longer than this many bytes are kept in a temporary file. */
#define FN_VALUE_MEMORY_LIMIT 65000

/* Comment kinds: before the node, inside or after it. */
#define FN_COMMENT_BEFORE 1
#define FN_COMMENT_AFTER 2

/* Bit 0 of the flag word: left out by the transmit or sign filter last applied. */
#define FN_FLAG_OMITTED 1u
#define FN_FLAG_CALLER_OMITTED 0x800u /* a caller's mark, never the library's: left out of written forms */
/* Node properties the library itself keeps or releases (owner 0). */
#define FN_PROP_LIBDATA 1u      /* the form's FormLibData, top node only */
#define FN_PROP_CHECKSTATE 2u   /* an item's format check state */
#define FN_PROP_CHECKREC 3u     /* an item's FTCheckRec */

/* A growable list of nodes it does not own. */
typedef struct FNNodeList {
    PWSObject **items;
    size_t count;
    size_t capacity;
} FNNodeList;

/* The form library's record of one form, property 0-1 of the form node. */
typedef struct FormLibData {
    uint32_t formVersion;       /* cached version number; 0 until known */
    uint32_t readFlags;         /* flags the form was read with */
    char *readMIMEType;         /* owned */
    int16_t idle;               /* -1 when no compute run is in progress */
    FNNodeList *pending;        /* changed nodes a compute run still has to take up */
    FNNodeList *computes;       /* every node of the form that carries a compute */
    int16_t computesOff;        /* -1 while reading, or when the read flags say so */
    int16_t computesInactive;   /* -1 while suspended */
    int16_t computeListBuilt;   /* -1 once the compute list is collected; 1 as its reader listed it */
    FNNodeList *changed;        /* nodes whose values changed, for the viewer */
    FNNodeList *formatChanged;  /* items whose format check state changed */
    int16_t verifyResult;       /* summary of the signature check after reading */
    void *engine;               /* the compute engine's own state; NULL until a run */
    struct CPArena *buildArena; /* while the library builds a form just read: where the
                                   options it adds to the items are cut from; else NULL */
    void *unbuilt;              /* the pages whose items' built options are still to be
                                   made (made when first reached); NULL when none */
} FormLibData;

/* ---- nodes ---- */

/* The module's entry point, run by the core's extension scan with the registry: registers
 * the form library's classes and the XFDL interface; 0, or the failing step's status. */
UFL_NODE_API int16_t C_ExtensionInit(PWSObject *extension, PWSObject *registry);

/* New detached node, all fields empty; NULL after reporting 118 and 108. */
UFL_NODE_API PWSObject *FNNew(void);
/* The same with the node's record cut from arena (cp_arena.h): a reader cuts every node
 * of the form it builds from one arena, whose blocks go when the last of those nodes
 * goes.  Only the arena's maker calls it, before letting go.  NULL arena: FNNew. */
UFL_NODE_API PWSObject *FNNewIn(struct CPArena *arena);
/* What a reader does for each element, in one call: FNNewIn(arena), FNSetNameCopy(name)
 * (NULL: no name), the type set to a shared name (type: its FNSharedNameOf answer, 0:
 * no type), FNSetTypeCode(code) and FNSetStartLine(line), then the node appended as the
 * last child of parent, after last (parent's last child, NULL when it has none; the
 * caller keeps track of it).  shared is FNSharedNameOf(name, code), which a reader asks
 * once for every distinct name, or FN_SHARED_NOT_KNOWN to have it looked up here.  The
 * node, or NULL after a report (107 for no parent, 108 when out of memory) with parent
 * unchanged.  The change of shape is the caller's to count: a reader builds a tree
 * nobody else sees, and calls FNShapeChanged once before anyone may look at it (before
 * it compiles the tree's computes or hands it over). */
UFL_NODE_API PWSObject *FNNewChildIn(struct CPArena *arena, PWSObject *parent, PWSObject *last, const char *name,
                                     int16_t shared, uint8_t type, uint16_t code, int32_t line);
#define FN_SHARED_NOT_KNOWN (-1)
/* Whether name (of vocabulary code code, 0 when it has none) is one of the texts nodes
 * share (the item types, the options, "page"): its number for FNNewChildIn (1 and up),
 * or 0 when it is not one (NULL name: 0). */
UFL_NODE_API int16_t FNSharedNameOf(const char *name, uint16_t code);
/* Count one change of the trees' shape, for every change made through FNNewChildIn
 * since the caller last counted: what a lookup remembered about any tree is then asked
 * again. */
UFL_NODE_API void FNShapeChanged(void);
/* Unlink node and free it with everything it owns, children included; NULL ignored. 0. */
UFL_NODE_API int16_t FNDestroy(PWSObject *node);
/* Free the whole sibling list node belongs to, from its first node. */
UFL_NODE_API void FNDestroyList(PWSObject *node);
/* First / last sibling of node's list (node itself when it is first / last). */
UFL_NODE_API PWSObject *FNGetFirst(PWSObject *node);
UFL_NODE_API PWSObject *FNGetLast(PWSObject *node);
/* Link newNode after the last sibling of list, with the list's parent, parent compute and
 * depth (ND: keeping its own depth); no list destroys newNode, no newNode changes nothing. */
UFL_NODE_API void FNAppend(PWSObject *list, PWSObject *newNode);
UFL_NODE_API void FNAppendND(PWSObject *list, PWSObject *newNode);
/* Make newNode the first of list's siblings; no list destroys newNode, no newNode destroys
 * the whole list. */
UFL_NODE_API void FNPrepend(PWSObject *list, PWSObject *newNode);
UFL_NODE_API void FNPrependND(PWSObject *list, PWSObject *newNode);
/* Link the one newNode right after node; no node destroys newNode, no newNode destroys
 * every sibling after node. */
UFL_NODE_API void FNInsert(PWSObject *node, PWSObject *newNode);
/* Unlink node, keeping it as a detached tree of depth 0. */
UFL_NODE_API void FNExtract(PWSObject *node);
/* Exchange the places of two nodes (adjacent siblings too). */
UFL_NODE_API void FNSwap(PWSObject *a, PWSObject *b);

UFL_NODE_API const char *FNGetName(PWSObject *node);
/* Replace the identifier with name (taken over). */
UFL_NODE_API void FNSetName(PWSObject *node, char *name);
/* Replace the identifier with a copy of name (NULL clears it; name stays the caller's): 0;
 * -1 with 107 for no node, or with 108 and the node unchanged when out of memory. */
UFL_NODE_API int16_t FNSetNameCopy(PWSObject *node, const char *name);

/* The value in memory in the asked encoding (converted and kept); NULL when none. */
UFL_NODE_API const char *FNGetValue(PWSObject *node, int16_t encoding);
/* FNSetBinValue with the text's length. */
UFL_NODE_API void FNSetValue(PWSObject *node, char *text, int16_t encoding);
/* FNSetValue with a copy of text (NULL: no value), made before the node changes; a value
 * short enough to live in the node takes no block of its own.  0, or -1 with 107 for no
 * node, or with 108 and the node unchanged when out of memory. */
UFL_NODE_API int16_t FNSetValueCopy(PWSObject *node, const char *text, int16_t encoding);
/* FNSetValueCopy of the length bytes at text (which hold no NUL), for a caller that
 * knows the length: a reader's collected text is not measured again. */
UFL_NODE_API int16_t FNSetValueCopyN(PWSObject *node, const char *text, size_t length, int16_t encoding);
/* The value's bytes in the asked encoding, read from its file first when only the file
 * holds it; *size (optional) its length.  NULL when the node has no value. */
UFL_NODE_API const char *FNGetBinValue(PWSObject *node, int16_t encoding, int32_t *size);
/* Replace the value by bytes (taken over, NUL-terminated past size) in encoding; more than
 * 65000 bytes go to a temporary file at once. */
UFL_NODE_API void FNSetBinValue(PWSObject *node, char *bytes, int16_t encoding, int32_t size);
/* Path of the file holding the value in the asked encoding, written first when the value
 * is only in memory; NULL when the node has no value. */
UFL_NODE_API const char *FNGetFileValue(PWSObject *node, int16_t encoding);
/* Make a copy of the file at path the node's value (path stays the caller's and is never
 * deleted); NULL path clears the value.  13171 reported when the file cannot be read. */
UFL_NODE_API void FNSetFileValue(PWSObject *node, const char *path, int16_t encoding);
/* The value's size in the asked encoding (converting it); 0 for no node. */
UFL_NODE_API int32_t FNGetValueSize(PWSObject *node, int16_t encoding);
UFL_NODE_API int16_t FNGetValueEncoding(PWSObject *node);

UFL_NODE_API const char *FNGetType(PWSObject *node);
/* Replace the type name with type (taken over). */
UFL_NODE_API void FNSetType(PWSObject *node, char *type);
/* FNSetNameCopy for the type name. */
UFL_NODE_API int16_t FNSetTypeCopy(PWSObject *node, const char *type);
UFL_NODE_API uint16_t FNGetTypeCode(PWSObject *node);
UFL_NODE_API void FNSetTypeCode(PWSObject *node, uint16_t code);
UFL_NODE_API void FNSetTypeAndCode(PWSObject *node, char *type, uint16_t code);

UFL_NODE_API PWSObject *FNGetChildren(PWSObject *node);
/* What a reader does for an array of plain elements (count texts of lengths bytes, no
 * NUL among them) read on line, in one call: node, an option without children, value
 * or extras, keeps them and makes their nodes, as FNNew, FNSetValueCopy (plain),
 * FNSetStartLine(line) and FNSetChildren would, only when something first asks for
 * them.  The texts are cut from arena, the one node was cut from (FNNewIn; NULL: node
 * and texts from the heap), held by the caller.  0; 1 when node keeps no elements so
 * (the reader makes the nodes itself); -1 with 107 for a bad argument, or with 108 and
 * node unchanged when out of memory. */
UFL_NODE_API int16_t FNSetPackedElements(struct CPArena *arena, PWSObject *node, const char *const *texts,
                                         const size_t *lengths, int32_t count, int32_t line);
/* FNSetPackedElements for elements each on its own line: element i (from 0) starts on
 * line + i * step, step 0 or 1 (a reader of XML, whose elements start a line each or
 * share one). */
UFL_NODE_API int16_t FNSetPackedElementLines(struct CPArena *arena, PWSObject *node, const char *const *texts,
                                             const size_t *lengths, int32_t count, int32_t line, int32_t step);
/* FNSetPackedElementLines with the count texts given as a reader collects them: end to
 * end in texts, size bytes in all, each ended by its NUL (the last byte is one) and
 * holding none of its own; the block is copied whole. */
UFL_NODE_API int16_t FNSetPackedTexts(struct CPArena *arena, PWSObject *node, const char *texts, size_t size,
                                      int32_t count, int32_t line, int32_t step);
/* Destroy node's children and adopt list (one deeper; ND: keeping depths). */
UFL_NODE_API void FNSetChildren(PWSObject *node, PWSObject *list);
UFL_NODE_API void FNSetChildrenND(PWSObject *node, PWSObject *list);
/* newNode as first child (no newNode destroys all children) / last child (no newNode
 * changes nothing); no node destroys newNode. */
UFL_NODE_API void FNPrependChild(PWSObject *node, PWSObject *newNode);
UFL_NODE_API void FNAppendChild(PWSObject *node, PWSObject *newNode);
UFL_NODE_API PWSObject *FNGetNext(PWSObject *node);
UFL_NODE_API PWSObject *FNGetPrevious(PWSObject *node);
/* Destroy every sibling after node, then link list after it (node's depth and parents). */
UFL_NODE_API void FNSetNext(PWSObject *node, PWSObject *list);
/* Depth of node; -10 for no node. */
UFL_NODE_API int16_t FNGetDepth(PWSObject *node);
/* Set the depth of node, its descendants (one deeper each) and its compute tree. */
UFL_NODE_API void FNSetDepth(PWSObject *node, int16_t depth);
/* The parent node. */
UFL_NODE_API PWSObject *FNGetParentForm(PWSObject *node);
/* The form node of the tree, climbing through compute argument lists to their owner. */
UFL_NODE_API PWSObject *FNGetTopFormNode(PWSObject *node);

UFL_NODE_API int32_t FNGetStartLine(PWSObject *node);
UFL_NODE_API void FNSetStartLine(PWSObject *node, int32_t line);
UFL_NODE_API int32_t FNGetEndLine(PWSObject *node);
UFL_NODE_API void FNSetEndLine(PWSObject *node, int32_t line);

/* Comment number index (1 to count) of kind 1 (before) or 2 (after); NULL out of range. */
UFL_NODE_API const char *FNGetComment(PWSObject *node, size_t index, int16_t kind);
/* Append text (taken over) to the comments of kind 1 or 2: the new count; another kind
 * frees text and gives 0; out of memory reports 108, frees text, keeps the comments the
 * node had and gives 0. */
UFL_NODE_API size_t FNAddComment(PWSObject *node, char *text, int16_t kind);

UFL_NODE_API ComputeNode *FNGetComputeNode(PWSObject *node);
/* Destroy the old tree and compute text, attach tree (taken over) with node as owner. */
UFL_NODE_API void FNSetComputeNode(PWSObject *node, ComputeNode *tree);
/* FNSetComputeNode keeping the depths in tree (the caller numbers the finished tree). */
UFL_NODE_API void FNSetComputeNodeND(PWSObject *node, ComputeNode *tree);
/* Forget the compute tree without destroying it (the caller has taken it). */
UFL_NODE_API void FNIgnoreComputeNode(PWSObject *node);
/* The compute text, printed from the tree on first request and kept. */
UFL_NODE_API const char *FNGetComputeString(PWSObject *node);
/* Destroy the compute tree and replace the compute text with text (taken over). */
UFL_NODE_API void FNSetComputeString(PWSObject *node, char *text);
/* FNSetComputeString with a copy of text (NULL removes the compute): 0; -1 with 107 for no
 * node, or with 108 and the node's compute (tree and text) unchanged when out of memory. */
UFL_NODE_API int16_t FNSetComputeStringCopy(PWSObject *node, const char *text);
/* 0 when node has a compute tree or text, -1 otherwise. */
UFL_NODE_API int16_t FNHasComputation(PWSObject *node);

UFL_NODE_API void *FNGetUserData(PWSObject *node);
UFL_NODE_API void FNSetUserData(PWSObject *node, void *data);
UFL_NODE_API uint32_t FNGetFlags(PWSObject *node);
UFL_NODE_API void FNSetFlags(PWSObject *node, uint32_t flags);
/* Signature-lock count (0 for no node); the change saturates at 0 and 32767. */
UFL_NODE_API int16_t FNGetSigLockCount(PWSObject *node);
UFL_NODE_API void FNChangeSigLock(PWSObject *node, int16_t delta);

/* The form's library record, made on first request; NULL after a report. */
UFL_NODE_API FormLibData *FNGetGlobal(PWSObject *node);
/* Make node an argument of compute: no parent, parent compute the given node. */
UFL_NODE_API void FNSetParentCompute(PWSObject *node, ComputeNode *compute);
UFL_NODE_API ComputeNode *FNGetParentCompute(PWSObject *node);

/* Add node unless present: 0, or -1 with 107 (no list) or 108 (list unchanged). */
UFL_NODE_API int16_t FNAppendNodeToList(FNNodeList *list, PWSObject *node);
/* Remove the first occurrence of node: 0 (also when absent), -1 with 107 for no list. */
UFL_NODE_API int16_t FNRemoveNodeFromList(FNNodeList *list, PWSObject *node);

/* *value := the property (owner, id): 0; 150 unreported when absent; -1 with 107 for no
 * node, id 0 or no value; another list failure is reported (118) and answered. */
UFL_NODE_API int16_t FNGetProperty(PWSObject *node, uint32_t owner, uint32_t id, void **value);
/* Store or replace the property (owner, id): 0; -1 with 107; a list failure reported (118). */
UFL_NODE_API int16_t FNSetProperty(PWSObject *node, uint32_t owner, uint32_t id, void *value);
/* Remove the property (releasing the library record and the check record): 0 (also without
 * any property), 150 unreported when absent. */
UFL_NODE_API int16_t FNDestroyProperty(PWSObject *node, uint32_t owner, uint32_t id);

/* ---- compute nodes ---- */

/* Compute value data types. */
#define CN_TYPE_UNKNOWN 0
#define CN_TYPE_INTEGER 2
#define CN_TYPE_FLOAT 3
#define CN_TYPE_STRING 5
#define CN_TYPE_MONTH 6
#define CN_TYPE_DAY_OF_WEEK 7
#define CN_TYPE_DATE 8
#define CN_TYPE_DAY_OF_MONTH 9
#define CN_TYPE_YEAR 10
#define CN_TYPE_TIME 11

/* Compute node flags. */
#define CN_FLAG_DYNAMIC_REF 1u
#define CN_FLAG_TRIGGERS 2u

/* New empty compute node; NULL after reporting 108. */
UFL_NODE_API ComputeNode *CNNew(void);
/* Free node with its operands and value; NULL ignored. */
UFL_NODE_API void CNDestroy(ComputeNode *node);
/* Kind (a token id of ufl_tokens.h, or 64, 65); 0 for NULL. */
UFL_NODE_API int16_t CNGetTypeCode(ComputeNode *node);
UFL_NODE_API void CNSetTypeCode(ComputeNode *node, int16_t kind);
/* The value (text, or first argument node of an argument list); *length (optional) its
 * measured length, 0 for an argument list. */
UFL_NODE_API void *CNGetValue(ComputeNode *node, int32_t *length);
/* Take value over without freeing the old one; an argument list adopts its argument nodes. */
UFL_NODE_API void CNSetValue(ComputeNode *node, void *value);
/* Free the value (an argument list's nodes) and clear it. */
UFL_NODE_API void CNFreeValue(ComputeNode *node);
/* Link operand as the left / right operand of node; either may be NULL. */
UFL_NODE_API void CNSetLeft(ComputeNode *node, ComputeNode *operand);
UFL_NODE_API void CNSetRight(ComputeNode *node, ComputeNode *operand);
UFL_NODE_API void CNIncreaseParenCount(ComputeNode *node);
UFL_NODE_API void CNSetDynamicRefFlag(ComputeNode *node);
/* 0 when triggers apply to node, -1 when not (or NULL). */
UFL_NODE_API int16_t CNGetTriggerFlag(ComputeNode *node);
/* flag 0 sets the trigger flag, anything else clears it. */
UFL_NODE_API void CNSetTriggerFlag(ComputeNode *node, int16_t flag);
/* Clear the cached reference targets of the tree, inside its call arguments too; needs
 * no memory, so it always clears everything. */
UFL_NODE_API void CNClearStaticRefs(ComputeNode *node);
UFL_NODE_API ComputeNode *CNGetParentCompute(ComputeNode *node);
/* Make form the owner of the top node node. */
UFL_NODE_API void CNSetParentForm(ComputeNode *node, PWSObject *form);
UFL_NODE_API PWSObject *CNGetParentForm(ComputeNode *node);
/* The form node that owns the whole tree node belongs to; NULL for NULL. */
UFL_NODE_API PWSObject *CNBypassComputeNode(ComputeNode *node);
/* Set the depth of every argument node in the tree. */
UFL_NODE_API void CNSetDepth(ComputeNode *node, int16_t depth);
/* The expression text of the tree (cp_free); NULL after reporting 108 or 118. */
UFL_NODE_API char *CNGeneratePrintString(ComputeNode *node);
/* Length of text once escaped for a quoted literal (without the quotes); 0 for NULL. */
UFL_NODE_API int32_t CNQStringLength(const char *text);
/* Write text escaped, NUL-terminated, into destination (CNQStringLength + 1 bytes): the
 * characters written; 0 and nothing written when either is NULL. */
UFL_NODE_API int32_t CNCopyQString(char *destination, const char *text);
/* The data type a literal text reads as: 2, 3, 8 or 5; 0 for NULL. */
UFL_NODE_API int16_t CNGetLiteralDataType(const char *text);
/* Deep copy of the tree (argument nodes copied too); NULL after a report. */
UFL_NODE_API ComputeNode *CNDuplicate(ComputeNode *node);

/* Apply the operator of op to the evaluated operands (left NULL for a unary operator):
 * one of the two operands carrying the result, or NULL (a failure is reported). */
UFL_NODE_API ComputeNode *CNCalculate(PWSObject *node, ComputeNode *op, ComputeNode *left, ComputeNode *right);
/* Re-evaluate the computes of form that depend on changed (NULL: every compute) and fire
 * the triggers of what changed; nested calls during a run only queue.  0, or -1. */
UFL_NODE_API int16_t CNRunComputes(PWSObject *form, PWSObject *changed);
/* A reader's word on the form it has just built, before anyone else sees it: nodes (count
 * of them) are every node of form that carries a compute, in document order.  They
 * become the form's compute list, which its first run settles instead of walking the
 * form; a form that has a list already keeps its own.  0, or -1 after a report (107
 * without a form, 108 out of memory). */
UFL_NODE_API int16_t CNTakeReadComputes(PWSObject *form, PWSObject *const *nodes, size_t count);

/* Keep table (UFL_TOKEN_COUNT token texts, indexed by token id) as the texts the compute
 * printer writes; NULL goes back to the library's own table.  0. */
UFL_NODE_API int16_t UFLSetParserTokens(const char *const *table);

PWS_END_DECLS

#endif
