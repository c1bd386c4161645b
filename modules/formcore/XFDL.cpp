/*
 * XFDL.cpp - the methods of com.zyr.xfdl.XFDL, the form-level interface other
 * modules reach the form library through: creating nodes and empty forms, the
 * item and option vocabulary, base64 and value conversion.
 *
 * Every method takes the XFDL object first (the stubs find it in the registry)
 * and reports under its own operation's id.
 */
#include <atomic>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/nodes/fl_vocabulary.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "tu_b64.h"
#include "tu_misc.h"

namespace {

// Later than every real form version: "valid in some version".
constexpr uint32_t kLatestVersion = 0x7F7F9399u;

// One value for the whole process, not one per form or XFDL object: UFLSetCheckRecUserData stores
// it and fl_check_rec_preferences reads it. It is atomic so that a store on one thread and a load
// on another need no lock. Until the first store it reads 0.
std::atomic<int16_t> g_preferences{0};

// The code a new node takes from its depth, type name and identifier.
uint16_t code_for(PWSObject *node) {
    // The depth decides which text names the node: an item is known by its type, an option by its
    // identifier. A missing text gives code 0 without a lookup.
    switch (FNGetDepth(node)) {
    case FN_DEPTH_ITEM:
        return FNGetType(node) ? CDFindItemTypeCode(FNGetType(node)) : 0;
    case FN_DEPTH_OPTION:
        return FNGetName(node) ? CDFindOptionTypeCode(FNGetName(node)) : 0;
    case FN_DEPTH_OPTION + 1: {
        // One level below an option, a node has no vocabulary entry of its own. It takes over its
        // parent's code for these three options only: a child of an FL_OPTION_URL node gets
        // FL_OPTION_URL, a child of an FL_OPTION_FORMAT node gets 0.
        const uint16_t parent = FNGetTypeCode(FNGetParentForm(node));
        return parent == FL_OPTION_ITEMLOCATION || parent == FL_OPTION_SERVER || parent == FL_OPTION_URL ? parent : 0;
    }
    default:
        return 0;
    }
}

}  // namespace

int16_t fl_check_rec_preferences(void) { return g_preferences.load(); }

// Links node under or beside relative. False comes back only for a sibling asked for at form
// level; that has been reported under id and node is still unlinked. The four placing positions
// use relative unchecked, so the caller must have ruled out null.
bool fl_place_node(PWSObject *node, PWSObject *relative, int32_t position, uint32_t id) {
    switch (position) {
    case UFL_CREATE_LAST_CHILD:
        FNAppendChild(relative, node);
        return true;
    case UFL_CREATE_FIRST_CHILD:
        FNPrependChild(relative, node);
        return true;
    case UFL_CREATE_AFTER:
    case UFL_CREATE_BEFORE:
        // A sibling hangs from the same parent, so a relative without a parent, the top of a tree,
        // can't have one.
        if (!FNGetParentForm(relative)) {
            PWS_FAIL(id, PWS_MSG_FL_CREATE_AT_FORM_LEVEL);
            return false;
        }
        // FNInsert places node after its first argument, so "before" has to be expressed through
        // the previous sibling. With children A and B, before B means after A; before A there is
        // no previous sibling, so node becomes the parent's first child.
        if (position == UFL_CREATE_AFTER)
            FNInsert(relative, node);
        else if (FNGetPrevious(relative))
            FNInsert(FNGetPrevious(relative), node);
        else
            FNPrependChild(FNGetParentForm(relative), node);
        return true;
    default:
        return true;  // a new tree, or a node made without a place
    }
}

PWSObject *PWS_XFDL_UFLCreate(PWSObject *xfdl, PWSObject *relative, int32_t position, const char *typeName,
                              const char *value, const char *compute, const char *identifier) {
    // Without a beside record the new node gets its linkage from CLAddObjectLinkage.
    return fl_create_node(xfdl, relative, position, typeName, value, compute, identifier, nullptr);
}

// Makes a node in a fixed order: place, name and type, code, value, compute, linkage, defaults,
// and last the event. Later steps read what earlier ones set, so they can't be swapped freely. The
// event goes to the parent, or to the XFDL object when the node has none. On failure the node is
// discarded and null returned.
PWSObject *fl_create_node(PWSObject *xfdl, PWSObject *relative, int32_t position, const char *typeName,
                          const char *value, const char *compute, const char *identifier,
                          const FLPagesBeside *beside) {
    // A new tree must come without a relative and the four placing positions must come with one.
    // Any other position passes here either way and leaves the node unplaced.
    if (!xfdl || (position == UFL_CREATE_NEW_TREE && relative) ||
        ((position == UFL_CREATE_LAST_CHILD || position == UFL_CREATE_FIRST_CHILD || position == UFL_CREATE_AFTER ||
          position == UFL_CREATE_BEFORE) &&
         !relative)) {
        PWS_BAD_ARGS(PWS_FN_UFLCreate);
        return nullptr;
    }
    // Both permission checks run before the node exists, so a refusal has nothing to undo. They
    // are given this operation's id, and nothing more is reported here.
    if (relative && fl_check_prefs_change(relative, nullptr, PWS_FN_UFLCreate) != 0) return nullptr;
    // What a signature covers takes no new children, wherever the new node would go.
    if (relative && fl_check_may_add_under(position == UFL_CREATE_LAST_CHILD || position == UFL_CREATE_FIRST_CHILD
                                               ? relative
                                               : position == UFL_CREATE_AFTER || position == UFL_CREATE_BEFORE ? FNGetParentForm(relative)
                                                                                          : nullptr,
                                           PWS_FN_UFLCreate) != 0)
        return nullptr;
    // Set up before the node is made, so that the question at the end covers all the steps in
    // between.
    const FLReportWatch watch;
    PWSObject *node = FNNew();
    if (!node) {
        PWS_PASSED_UP(PWS_FN_UFLCreate, -1);
        return nullptr;
    }
    // fl_place_node has already reported the failure, and the node was never linked, so it is
    // destroyed directly and nothing is passed up.
    if (!fl_place_node(node, relative, position, PWS_FN_UFLCreate)) {
        FNDestroy(node);
        return nullptr;
    }
    // Once linked, a node leaves through UFLDestroy, which unlinks it from its neighbours.
    auto discard = [](PWSObject *made) {
        if (FNGetParentForm(made))
            PWS_formNodeP_UFLDestroy(made);
        else
            FNDestroy(made);
    };
    if (FNSetNameCopy(node, identifier) != 0 || FNSetTypeCopy(node, typeName) != 0) {
        discard(node);
        PWS_PASSED_UP(PWS_FN_UFLCreate, -1);
        return nullptr;
    }
    // code_for reads depth, type and identifier, so this must follow the placement and the two
    // copies above.
    FNSetTypeCode(node, code_for(node));
    // The value is set once the node knows what it is, so a value option is checked
    // against its item's format like any other value set later.
    char *valueCopy = value ? cp_strdup(value) : nullptr;
    // A null value is allowed and simply means none is set; only a failed copy of a given value
    // ends the call here.
    if (value && !valueCopy) {
        discard(node);
        PWS_NO_MEMORY(PWS_FN_UFLCreate);
        return nullptr;
    }
    bool ok = !valueCopy || CLSetLiteral(node, valueCopy, -1, FN_ENCODING_PLAIN) == 0;
    // The compute text comes after the value, as setting a value clears a compute.
    ok = ok && FNSetComputeStringCopy(node, compute) == 0;
    if (ok) {
        fl_structure_changed(node);
        // The defaults need the form's shared data, which is fetched only once the linkage has
        // succeeded. If there is none, creation fails like any other step.
        ok = (beside ? fl_link_new_page_global(node, *beside) : CLAddObjectLinkage(node, -1, 0)) == 0;
        FormLibData *data = ok ? FNGetGlobal(node) : nullptr;
        ok = data && CLAddObjectDefaults(node, data, 0) == 0;
    }
    if (!ok) {
        discard(node);
        PWS_PASSED_UP(PWS_FN_UFLCreate, -1);
        return nullptr;
    }
    // A node nobody could be told of is not made: the caller hears of the failure and
    // finds nothing left behind.
    const int16_t told = FNGetParentForm(node) ? fl_send_event(FNGetParentForm(node), node, FL_EVENT_CHILD_CREATED)
                                               : fl_send_event(xfdl, node, FL_EVENT_NODE_CREATED);
    // A zero status from the event is not enough: a report made by any step since the watch began
    // also undoes the node.
    if (told != 0 || watch.reported()) {
        discard(node);
        PWS_PASSED_UP(PWS_FN_UFLCreate, -1);
        return nullptr;
    }
    return node;
}

// Each call returns a new buffer from cp_malloc. No pointer to it is kept here, so it is the
// caller's to release.
char *PWS_XFDL_UFLGetLibVersion(PWSObject *xfdl) {
    if (!xfdl) {
        PWS_BAD_ARGS(PWS_FN_UFLGetLibVersion);
        return nullptr;
    }
    constexpr size_t kLongest = 80;
    char *text = static_cast<char *>(cp_malloc(kLongest));
    if (!text) {
        PWS_NO_MEMORY(PWS_FN_UFLGetLibVersion);
        return nullptr;
    }
    // The result is "formcore library v10", 20 characters and the terminator, well inside the 80
    // bytes.
    std::snprintf(text, kLongest, "formcore library v%lu", 10ul);
    return text;
}

int16_t PWS_XFDL_UFLEncodeFromMemory(PWSObject *xfdl, const void *bytes, int32_t size, char **text,
                                     int32_t *textSize) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLEncodeFromMemory);
    // Only the XFDL object is checked here; the other arguments go to the base64 routine as they
    // are. Its failure status is passed up under this operation's id, as in the three methods that
    // follow.
    int16_t s = B64EncodeFromMemory(bytes, size, text, textSize);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLEncodeFromMemory, s);
}

int16_t PWS_XFDL_UFLDecodeFromMemory(PWSObject *xfdl, const char *text, int32_t size, void **bytes,
                                     int32_t *byteCount) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLDecodeFromMemory);
    int16_t s = B64DecodeFromMemory(text, size, bytes, byteCount);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLDecodeFromMemory, s);
}

int16_t PWS_XFDL_UFLEncodeFromFile(PWSObject *xfdl, const char *sourcePath, const char *targetPath) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLEncodeFromFile);
    int16_t s = B64EncodeFromFile(sourcePath, targetPath);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLEncodeFromFile, s);
}

int16_t PWS_XFDL_UFLDecodeFromFile(PWSObject *xfdl, const char *sourcePath, const char *targetPath) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLDecodeFromFile);
    int16_t s = B64DecodeFromFile(sourcePath, targetPath);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLDecodeFromFile, s);
}

int16_t PWS_XFDL_UFLValidOptionByVersion(PWSObject *xfdl, uint32_t formVersion, const char *itemType,
                                         uint32_t itemCode, const char *optionName, uint32_t optionCode) {
    if (!xfdl || (!itemCode && !itemType) || (!optionCode && !optionName))
        return PWS_BAD_ARGS(PWS_FN_UFLValidOptionByVersion);
    // A nonzero code wins over a name given with it; the name is looked up only when the code is
    // 0.
    const uint16_t item = itemCode ? static_cast<uint16_t>(itemCode) : CDFindItemTypeCode(itemType);
    const uint16_t option = optionCode ? static_cast<uint16_t>(optionCode) : CDFindOptionTypeCode(optionName);
    return CDOptionOKByTypeCode(formVersion, item, option);
}

int16_t PWS_XFDL_UFLValidOption(PWSObject *xfdl, const char *itemType, uint32_t itemCode, const char *optionName,
                                uint32_t optionCode) {
    return PWS_XFDL_UFLValidOptionByVersion(xfdl, kLatestVersion, itemType, itemCode, optionName, optionCode);
}

int16_t PWS_XFDL_UFLFindCodeByName(PWSObject *xfdl, const char *name, uint32_t kind) {
    if (!xfdl || !name) return PWS_BAD_ARGS(PWS_FN_UFLFindCodeByName);
    if (kind == UFL_SCOPE_OPTION) return static_cast<int16_t>(CDFindOptionTypeCode(name));
    if (kind == UFL_SCOPE_ITEM) return static_cast<int16_t>(CDFindItemTypeCode(name));
    // Pages are a known kind but have no lookup here, so they answer unimplemented, while an
    // unknown kind is a bad argument.
    if (kind == UFL_SCOPE_PAGE) return PWS_UNIMPLEMENTED(PWS_FN_UFLFindCodeByName);
    return PWS_BAD_ARGS(PWS_FN_UFLFindCodeByName);
}

const char *PWS_XFDL_UFLFindNameByCode(PWSObject *xfdl, int16_t code) {
    // Codes travel as signed 16-bit values, so one above 32767 arrives negative. The cast restores
    // it: 0x8001 comes in as -32767 and is compared as 0x8001 again.
    const uint16_t c = static_cast<uint16_t>(code);
    if (!xfdl || c == 0) {
        PWS_BAD_ARGS(PWS_FN_UFLFindNameByCode);
        return nullptr;
    }
    // A code outside the tables is 144 alone: the table lookups would add a 107 of their own.
    const char *name = nullptr;
    // Each range excludes its end: with a first code of 100 and a count of 3, codes 100 to 102 are
    // looked up and 103 is not.
    if (c >= CD_ITEM_FIRST && c < CD_ITEM_FIRST + static_cast<uint32_t>(kItemCount))
        name = CDFindItemTypeName(c);
    else if (c >= CD_OPTION_FIRST && c < CD_OPTION_FIRST + static_cast<uint32_t>(kOptionCount))
        name = CDFindOptionTypeName(c);
    if (!name) PWS_UNIMPLEMENTED(PWS_FN_UFLFindNameByCode);
    return name;
}

int16_t PWS_XFDL_UFLSetCheckRecUserData(PWSObject *xfdl, int16_t preferences) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLSetCheckRecUserData);
    g_preferences.store(preferences);
    return 0;
}

// The counts don't depend on the object, so it is neither used nor checked.
int16_t PWS_XFDL_UFLGetItemTypeCount(PWSObject *) { return static_cast<int16_t>(CDGetItemTypeCount()); }

int16_t PWS_XFDL_UFLGetOptionTypeCount(PWSObject *) { return static_cast<int16_t>(CDGetOptionTypeCount()); }

int16_t PWS_XFDL_UFLConvertToDouble(PWSObject *xfdl, const char *text, PWSObject *, double *number,
                                    int16_t *converted) {
    if (!xfdl || !text || !number) return PWS_BAD_ARGS(PWS_FN_UFLConvertToDouble);
    // Text that can't be converted is not an error of the call: it still returns 0, with *number
    // set to 0 and *converted to -1. A caller that passes no converted can't tell such text from a
    // real zero.
    const bool ok = FTFloatToDouble(text, number) == 0;
    if (!ok) *number = 0;
    if (converted) *converted = ok ? 0 : -1;
    return 0;
}

// Builds the smallest form: a top node, a "global" page whose "global" item holds the version
// option, and the named page with a "global" item of its own.
int16_t PWS_XFDL_UFLCreateForm(PWSObject *xfdl, const char *version, const char *pageName, PWSObject **form) {
    // Cleared before the arguments are checked, so the caller finds null after any failure.
    if (form) *form = nullptr;
    if (!xfdl || !version || !pageName || !form) return PWS_BAD_ARGS(PWS_FN_UFLCreateForm);
    uint32_t number = 0;
    // The version is converted before any node is made, so a bad version string leaves nothing to
    // destroy.
    int16_t s = TUConvertVersionStringToNumber(version, &number);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_UFLCreateForm, s);
    PWSObject *top = PWS_XFDL_UFLCreate(xfdl, nullptr, UFL_CREATE_DETACHED, nullptr, nullptr, nullptr, nullptr);
    if (!top) return PWS_PASSED_UP(PWS_FN_UFLCreateForm, -1);
    // From here each node is made only if the one before it was. A failure anywhere leaves the
    // rest null and arrives at the pageGlobal test as -1, so one cleanup serves them all.
    PWSObject *global = PWS_XFDL_UFLCreate(xfdl, top, UFL_CREATE_LAST_CHILD, "page", nullptr, nullptr, "global");
    PWSObject *globalItem = global ? PWS_XFDL_UFLCreate(xfdl, global, UFL_CREATE_LAST_CHILD, "global", nullptr, nullptr,
                                                        "global")
                                   : nullptr;
    PWSObject *versionOption =
        globalItem ? PWS_XFDL_UFLCreate(xfdl, globalItem, UFL_CREATE_LAST_CHILD, nullptr, version, nullptr, "version")
                   : nullptr;
    PWSObject *page =
        versionOption ? PWS_XFDL_UFLCreate(xfdl, top, UFL_CREATE_LAST_CHILD, "page", nullptr, nullptr, pageName)
                      : nullptr;
    PWSObject *pageGlobal =
        page ? PWS_XFDL_UFLCreate(xfdl, page, UFL_CREATE_LAST_CHILD, "global", nullptr, nullptr, "global") : nullptr;
    // The version picks the MIME type: a number equal to UFL_FORM_VERSION_4_1_0 or higher gets
    // "application/x-xfdl", a lower one "application/zyr_form".
    s = pageGlobal ? PWS_formNodeP_UFLSetReadMIMEType(
                         top, number >= UFL_FORM_VERSION_4_1_0 ? "application/x-xfdl" : "application/zyr_form")
                   : -1;
    if (s != 0) {
        // The top node has no parent to be unlinked from, so FNDestroy is enough.
        FNDestroy(top);
        return PWS_PASSED_UP(PWS_FN_UFLCreateForm, s);
    }
    *form = top;
    return 0;
}
