/*
 * flt_private.h - the form checker's own types: the data rows made from
 * checkers.tbl, the shared tables by type code, the state of one run, and the
 * steps the run's files share (reading a node, reporting a finding, the word and
 * name tests the checkers use).
 *
 * The checker reaches the form library only through the formNodeP and XFDL stubs,
 * so it works on whatever module serves those interfaces.
 */
#ifndef FLT_PRIVATE_H
#define FLT_PRIVATE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "flt_lint.h"
#include "pwx_object.h"
#include "ufl_node.h"

/* ---- the data rows (defined by the generated flt_tables.cpp) ---- */

struct FLTCheckState;
/* An option checker: 0, or the failing status of a form-library call (passed up). */
typedef int16_t (*FLTChecker)(FLTCheckState &st);

struct FLTWords {
    const char *const *words;
    size_t count;
};

enum FLTModifierKind { FLT_MODIFIER_NUMERIC, FLT_MODIFIER_PAIR, FLT_MODIFIER_SINGLE };

struct FLTModifierRow {
    const char *word;
    FLTModifierKind kind;
};

struct FLTCheckRow {
    const char *option;
    FLTChecker check;
};

/* A default of a style check, taken when its conditions hold: the item's type is
 * itemType (NULL: any), the form version is at least from and below before (0:
 * no bound).  Versions compare in their major, minor and patch bits. */
struct FLTStyleRow {
    const char *option;
    const char *value;
    bool number;
    uint32_t message;
    const char *itemType;
    uint32_t from;
    uint32_t before;
};

/* More than limit items of itemType (NULL: any) on a page reports message. */
struct FLTLimitRow {
    const char *itemType;
    int32_t limit;
    int16_t severity;
    uint32_t message;
};

#include "flint/flt_tables.h"

/* ---- the shared tables, by type code ---- */

constexpr uint16_t FLT_ITEM_BASE = 0x2000;
constexpr uint16_t FLT_OPTION_BASE = 0x4000;
constexpr uint16_t FLT_ITEM_UNKNOWN = 0x3FFF;
constexpr uint16_t FLT_OPTION_UNKNOWN = 0x7FFF;
/* A type name the form library does not know: no code matches it. */
constexpr uint16_t FLT_NO_CODE = 0xFFFF;

struct FLTTables {
    int16_t itemTypeCount = 0;
    int16_t optionTypeCount = 0;
    std::vector<FLTChecker> checkers;                     /* by option code - 0x4000 */
    std::vector<std::vector<const FLTStyleRow *>> styles; /* by option code - 0x4000 */
    std::vector<uint16_t> limitCodes;                     /* per limit row; 0 for every type */
    std::vector<uint16_t> styleItemCodes;                 /* per style row; 0 for every type */
    uint16_t action = FLT_NO_CODE, data = FLT_NO_CODE, help = FLT_NO_CODE;
    uint16_t next = FLT_NO_CODE;                          /* the option next */
};

/* The shared tables, built once for the process (later runs reuse them; an option
 * code past them has no checker).  NULL after a report at id when the form library
 * cannot be asked; the next run tries again. */
const FLTTables *flt_tables(uint32_t id);

/* ---- one run ---- */

/* Highlight kinds of a report. */
enum FLTHighlight { FLT_HL_NAME = 1, FLT_HL_NODE = 2, FLT_HL_ALL = 3, FLT_HL_NONE = 4 };

/* Callback codes that change the run. */
constexpr int16_t FLT_CODE_STOP = -1;
constexpr int16_t FLT_CODE_CANCEL = -10;
constexpr int16_t FLT_CODE_ERRORS_ONLY = -11;

/* A node's texts as UFLGetInfo gives them (the node's own storage), never NULL. */
struct FLTNodeInfo {
    const char *type = "";
    const char *value = "";
    const char *compute = "";
    const char *name = "";
};

struct FLTCheckState {
    const FLTTables *tables = nullptr;
    PWSObject *form = nullptr;
    PWSObject *page = nullptr;
    PWSObject *item = nullptr;
    PWSObject *option = nullptr;
    int32_t itemPosition = 0;
    uint16_t itemCode = FLT_ITEM_UNKNOWN;
    uint16_t optionCode = FLT_OPTION_UNKNOWN;
    FLTNodeInfo itemInfo;
    FLTNodeInfo optionInfo;
    const char *optionName = ""; /* the option's identifier; "version" while the version is checked */
    std::vector<uint16_t> itemCounts;
    void *userData = nullptr;
    FLTReportFunction callback = nullptr;
    int16_t lastCode = 0;
    bool errorsOnly = false; /* the callback asked for severity 2 alone, for the rest of the run */
    int16_t level = 0;
    int16_t errorFree = -1;
    uint32_t version = 0;
};

/* UFLGetInfo of node into info: 0, or its failure after a report at id. */
int16_t flt_node_info(PWSObject *node, FLTNodeInfo &info, uint32_t id);

/* Report one finding (message number, highlight kind, node or NULL, severity 0-2)
 * through the run's callback, unless the run's level or callback answers hide it. */
void flt_report(FLTCheckState &st, uint32_t message, FLTHighlight highlight, PWSObject *node, int16_t severity);
struct FLTElement;
/* flt_report of a finding on one element, highlighting it (FLT_HL_NODE). */
void flt_report_element(FLTCheckState &st, uint32_t message, const FLTElement &element, int16_t severity);

/* true when word is one of list, compared exactly. */
bool flt_in_list(const char *word, const FLTWords &list);
/* true when every byte of name is an ASCII letter, a digit, '_' or '$' (the empty name too). */
bool flt_name_chars_ok(const char *name);
/* true when text is a whole number (optional '-', digits); *number gets its value,
 * held to the range of int64_t. */
bool flt_whole_number(const char *text, int64_t *number);
/* Version in its major, minor and patch bits, for comparisons. */
inline uint32_t flt_version_key(uint32_t version) { return version & 0xFFFFF000u; }

/* The cut excerpt and highlight as the callback receives them: text longer than 255
 * bytes becomes its first 251 (fewer, to end on a whole UTF-8 character) and " ...";
 * the highlight is held within the text delivered. */
void flt_cut_excerpt(std::string &text, int32_t &start, int32_t &length);

/* ---- the option checkers named by checkers.tbl ---- */

int16_t flt_check_toggle(FLTCheckState &st);
int16_t flt_check_colour(FLTCheckState &st);
int16_t flt_check_small_number(FLTCheckState &st);
int16_t flt_check_coordinates(FLTCheckState &st);
int16_t flt_check_data_group(FLTCheckState &st);
int16_t flt_check_delay(FLTCheckState &st);
int16_t flt_check_edit_state(FLTCheckState &st);
int16_t flt_check_font(FLTCheckState &st);
int16_t flt_check_format(FLTCheckState &st);
int16_t flt_check_group(FLTCheckState &st);
int16_t flt_check_help_reference(FLTCheckState &st);
int16_t flt_check_image_reference(FLTCheckState &st);
int16_t flt_check_item_location(FLTCheckState &st);
int16_t flt_check_justification(FLTCheckState &st);
int16_t flt_check_mime_type(FLTCheckState &st);
int16_t flt_check_next_reference(FLTCheckState &st);
int16_t flt_check_scroll(FLTCheckState &st);
int16_t flt_check_size(FLTCheckState &st);
int16_t flt_check_transmit(FLTCheckState &st);
int16_t flt_check_transmit_flags(FLTCheckState &st);
int16_t flt_check_type(FLTCheckState &st);

/* The option's style check (level 0): 0, or a failing call's status. */
int16_t flt_style_check(FLTCheckState &st);

/* ---- what the checkers share ---- */

/* One array element of the current option: its node, or none yet for an element read
 * as text (its option and place then name it). */
struct FLTElement {
    PWSObject *node;
    FLTNodeInfo info;
    PWSObject *option;
    size_t index;
};
/* An option's elements; the texts of elements read as texts are the checker's own
 * copies, kept here (a finding may have the library make their nodes and let the
 * texts it handed go). */
struct FLTElements : std::vector<FLTElement> {
    std::string texts;
};

/* The children of node with their texts into out: 0, or a failing call's status. */
int16_t flt_children(PWSObject *node, FLTElements &out, uint32_t id);
/* The node of element (its own, or the one the library makes of an element read as
 * text, for good, as a finding's callback may keep it), or NULL after a report. */
PWSObject *flt_element_node(const FLTElement &element);
/* The first element of option (after NULL) or the one after after, asked for as the
 * checker's own step (FLTReadingOwnOptions). */
PWSObject *flt_own_element(PWSObject *option, PWSObject *after);
/* The texts of the elements the form library keeps packed, when it hands them instead
 * of making their nodes (FLTTakeElementTexts): the library's storage, valid until the
 * option changes. */
struct FLTElementTexts {
    PWSObject *option;
    const char *texts;  /* count texts one after another, each ended by a NUL */
    int32_t count;
};
/* option's first element as flt_own_element(option, NULL) asks for it, the library free
 * to hand the texts instead: the node, or NULL with texts.count 0 when there is none
 * (or none was made for want of memory, reported) or above 0 when it handed texts. */
PWSObject *flt_own_elements(PWSObject *option, FLTElementTexts &texts);
/* UFLGetCheckRec of the format option's item, asked as the checker's own step: its
 * status and record, and *owed true when the library has the record but makes it only
 * when first asked for (*record then NULL). */
int16_t flt_own_check_record(PWSObject *option, PWSObject **record, bool *owed);

/* Resolve reference as an item from node (item scope): the item, or NULL. */
PWSObject *flt_find_item(PWSObject *node, const char *reference);

/* The item that reference names from the current option when it stands on the
 * current page: its 1-based position among the page's items in *position; NULL
 * when it is not there. */
PWSObject *flt_item_on_page(FLTCheckState &st, const char *reference, int32_t *position);

/* The checks of an itemlocation option (in its own file). */
int16_t flt_check_item_location_entries(FLTCheckState &st, const FLTElements &entries);

#endif
