/*
 * fl_nodeops.h - the node operations that keep the whole library in step, and the
 * item behaviour they run: destroying, duplicating and setting nodes by reference,
 * computes attached from text, enclosed files, and the item-value setter with the
 * format check, the format and mimedata triggers, navigation and state options.
 *
 * These are slots of com.zyr.xfdl.formNodeP (other modules reach them through the
 * stubs); sources of the form library call them directly.  Every method refuses to
 * change what a valid signature covers (a node whose signature-lock count is above
 * 0), whoever asks.  Each reports under its own function id.
 */
#ifndef FL_NODEOPS_H
#define FL_NODEOPS_H

#include "pwx_object.h"
#include "tess_err.h"
#include "ufl_node.h"

/* Whether a report was made since the watch began, by the rule the value stubs answer
 * with: a value call that reported failed, whatever it returned.  An entry that makes
 * and places a node checks it before answering, so a step inside that reported and
 * carried on (a compute that could not read a reference, say) does not leave behind a
 * node the caller is told was never made. */
class FLReportWatch {
public:
    FLReportWatch() : nonePending_(TEIsError() != 0), seed_(TEGetErrorSeed()) {}
    bool reported() const { return TEIsError() == 0 && (nonePending_ || TEGetErrorSeed() != seed_); }

private:
    bool nonePending_;
    int32_t seed_;
};

/* ---- node operations (formNodeP methods) ---- */

/* Create a node placed by position relative to node (as UFLCreate of the XFDL object):
 * 0 with *created, or -1 after a report. */
int16_t PWS_formNodeP_UFLCreateNode(PWSObject *node, int32_t position, const char *typeName, const char *value,
                                    const char *compute, const char *identifier, PWSObject **created);
/* Destroy node and its subtree after telling listeners (24109 to the parent, 24108 to the
 * node, 24102 for a form); refused with 13549, nothing removed, when any node down to
 * option depth is signature-locked.  Safe during a compute run.  0, or -1 after a report. */
int16_t PWS_formNodeP_UFLDestroy(PWSObject *node);
/* The unencoded value of the option reference (or typeCode) names from node, without
 * creating it: *value is the node's own text (not freed by the caller), NULL when there
 * is no such option or value.  0, or -1 after a report. */
int16_t PWS_formNodeP_UFLGetLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode, char **value);
/* Find or create the option reference (or typeCode) names and set a copy of value (NULL:
 * no value) through CLSetLiteral (format check, computes); 12309 when it cannot be found
 * or created.  0, or -1 after a report. */
int16_t PWS_formNodeP_UFLSetLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode,
                                         const char *value);
/* The node's type name, unencoded value, compute text and identifier, each output
 * optional and each the node's own text (not freed by the caller).  0, or -1. */
int16_t PWS_formNodeP_UFLGetInfo(PWSObject *node, char **typeName, char **value, char **compute,
                                 char **identifier);
/* Set a copy of value (NULL: none) on node through CLSetLiteral.  0, or -1. */
int16_t PWS_formNodeP_UFLSetLiteral(PWSObject *node, const char *value);
/* The node's unencoded value (its own text, not freed by the caller; NULL when none).  0, or -1. */
int16_t PWS_formNodeP_UFLGetLiteral(PWSObject *node, char **value);
/* Set value bytes given in encoding (0 plain, 1 base64; size -1 up to a zero byte) through
 * CLSetLiteral; the bytes stay the caller's.  0, or -1. */
int16_t PWS_formNodeP_UFLSetLiteralWithEncoding(PWSObject *node, int16_t encoding, const void *value, int32_t size);
/* Compile compute (one expression, nothing more) and attach it as node's compute, then
 * recompute; "" removes the compute, a plain literal sets the value.  A text that is not
 * exactly one expression is refused and node is left unchanged.  0, or -1. */
int16_t PWS_formNodeP_UFLSetComputation(PWSObject *node, const char *compute);
int16_t PWS_formNodeP_UFLSetFormula(PWSObject *node, const char *compute);
/* Copy node's subtree (without the options the library maintains) relative to target (NULL:
 * node itself): position 1 last child, 2 after, 3 before, 4 detached.  Under the
 * duplicate lock; the outermost duplicate runs the computes.  The copy, or NULL. */
PWSObject *PWS_formNodeP_UFLDuplicate(PWSObject *node, PWSObject *target, int32_t position, const char *identifier);
/* Enclose the file at path in a data item (node's item; for a page a new item named
 * itemName or "dataN"; for the form the page the datagroup reference names).  The file
 * is copied into a library temporary.  The data item, or NULL after a report. */
PWSObject *PWS_formNodeP_UFLEncloseFile(PWSObject *node, const char *path, const char *mimeType,
                                        const char *datagroup, const char *itemName);
/* Write the decoded enclosure of node's item to path, replacing it atomically.  0, or -1. */
int16_t PWS_formNodeP_UFLExtractFile(PWSObject *node, const char *path);
/* Take node's item out of the datagroup named (NULL: destroy the item).  0, or -1. */
int16_t PWS_formNodeP_UFLRemoveEnclosure(PWSObject *node, const char *datagroup);

/* ---- item behaviour ---- */

/* Set node's value to text (taken over, freed on every failure) of length bytes (-1: up
 * to the zero byte) in encoding (0 plain, 1 base64): checks a value option against its
 * item's check record (13174 past 32000 bytes), drops a compute, clears flag 0x800
 * upwards and runs the computes.  Refused on a signature-locked node.  0, or the failure
 * after a report. */
int16_t CLSetLiteral(PWSObject *node, char *text, int32_t length, int16_t encoding);
/* The format trigger: rebuild the check record of the changed format option's item and
 * re-check the item's values.  0, or the failure after a report. */
int16_t CLUpdateFormatValue(PWSObject *changed);
/* Check text with record for item, storing the check state; rewrite valueOption (may be
 * NULL) with the formatted output when it differs.  0, or the failure after a report. */
int16_t CLUpdateBasedOnFormat(const char *text, PWSObject *record, PWSObject *item, PWSObject *valueOption);
/* The mimedata trigger: mark every image option that shows the changed data item.  0, or -1. */
int16_t CLUpdateDependentImages(PWSObject *changed);
/* Unlink a page or item about to leave its place from its neighbours' navigation options. */
int16_t CLRemoveObjectLinkage(PWSObject *node);
/* Set the navigation options of item (and with updateNeighbours -1 its neighbours');
 * version 0 looks the form's up.  0, or the failure after a report. */
int16_t CLAddObjectLinkage(PWSObject *item, int16_t updateNeighbours, uint32_t version);
/* The real pages (with a global item) beside a page, before and after it in the form,
 * and whether finding each went round the end of the form (the page itself when no
 * other page has a global item). */
struct FLPagesBeside {
    PWSObject *before = nullptr;
    PWSObject *after = nullptr;
    bool wrappedBack = false;
    bool wrappedOn = false;
};
/* CLAddObjectLinkage of a page's new global item with neighbours -1, the pages beside
 * it given by the caller, who knows them without walking the form.  0, or the failure
 * after a report. */
int16_t fl_link_new_page_global(PWSObject *global, const FLPagesBeside &beside);
/* Forms from this version on link their pages and items through navigation options. */
constexpr uint32_t kVersionLinked = 0x03020000u;
/* The read flag that has a registered default provider add its defaults to every node. */
constexpr uint32_t kReadFlagDefaults = 0x20u;
/* The two halves of CLAddObjectLinkage (neighbours 0) of an ordinary item of a form of
 * version 3.2 or later: its own itemprevious and itemnext, and its page's global item's
 * itemfirst or itemlast when it is the first or last item.  0, or the failure after a
 * report. */
int16_t fl_link_item_own(PWSObject *item, uint32_t version);
int16_t fl_link_item_ends(PWSObject *item, uint32_t version);
/* The version the form of node declares in its global item (0 when none). */
uint32_t fl_declared_version(PWSObject *node);
/* Building a form just read, the options of a page's ordinary items may be left to be
 * made when first reached (CLBuildLater.cpp).  Whether the form allows it at all, and
 * whether a page allows it (both asked before its items are built). */
bool fl_build_later_allowed(PWSObject *form, const FormLibData *data, uint32_t version);
bool fl_page_may_build_later(PWSObject *page, uint32_t version);
/* Note page, its items built but for their own options, as still to be built (or, out of
 * memory, build them now).  0, or the failure after a report. */
int16_t fl_build_page_later(PWSObject *page, FormLibData *data, uint32_t version);
/* Option codes, count of them. */
struct FLCodes {
    const uint16_t *codes;
    size_t count;
    const uint16_t *begin() const { return codes; }
    const uint16_t *end() const { return codes + count; }
};
/* The state options ("off") a form of version 4 or later gives an item of itemType. */
FLCodes fl_item_state_options(uint16_t itemType);
/* Whether later builds may leave options for later (true unless a test says otherwise). */
void fl_set_build_later(bool allowed);
/* A page's global item (the first one), or NULL. */
PWSObject *fl_page_global(PWSObject *page);
/* Whether node is a page of the form's own (type "page", not the page "global"). */
bool fl_is_real_page(PWSObject *node);
/* Set the "off" state options of a form, page or item (forms of version 4 on) and let a
 * registered default provider add its own.  0, or the failure after a report. */
int16_t CLAddObjectDefaults(PWSObject *node, FormLibData *data, uint32_t version);

/* The first child of node with type code code, or NULL. */
PWSObject *fl_child_by_code(PWSObject *node, uint16_t code);
/* 0 when node may change, else -1 after reporting that a signature locks it at id. */
int16_t fl_check_not_locked(PWSObject *node, uint32_t id);
/* 0 when a new node may go under parent (NULL: none), else -1 after reporting 12730 at
 * id: what a signature covers takes no new children. */
int16_t fl_check_may_add_under(PWSObject *parent, uint32_t id);
/* The option reference (or typeCode) names from node, made when missing (UFLDereference,
 * option scope, create mode), except that nothing is made inside what a signature
 * covers (12730): the option, or NULL after a report. */
PWSObject *fl_option_to_set(PWSObject *node, const char *reference, uint32_t typeCode);
/* Whether options made from now on by this thread are those a build left for later,
 * made past the signature locks the item has gained since; gives the setting before. */
bool fl_set_building_later(bool building);
/* Whether this thread is making the options a build left for later. */
bool fl_is_building_later(void);
/* The first node at or below node, down to option depth, that a signature locks, or NULL. */
PWSObject *fl_locked_within(PWSObject *node);
/* Set a value the library keeps current itself (such as the signer text a verification
 * found), as CLSetLiteral but past the signature locks; an unchanged value is left as
 * it is.  text is taken over.  0, or the failure after a report. */
int16_t fl_set_own_literal(PWSObject *node, char *text);

#endif
