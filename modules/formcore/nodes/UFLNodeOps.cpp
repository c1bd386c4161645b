/*
 * UFLNodeOps.cpp - the node methods through which the rest of the system changes a
 * form while keeping the whole library in step: create and destroy nodes (with their
 * events and the signature-lock refusal), read and set values by reference, attach
 * computes written as text, copy subtrees, and enclose files in data items.
 *
 * Structural changes asked for while the form's computes run are handed to the
 * compute engine (fl_destroy_node, fl_replace_compute), which keeps every node and
 * tree that an evaluation may still read alive until the run ends.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tessmime.h"
#include "tu_file.h"
#include "tu_misc.h"

namespace {

// Passed to fl_read_document_pool when UFLSetComputation reads its temporary wrapper document.
constexpr uint32_t kReadNoComputes = 8u;
// UFLSetComputation writes the expression under this option name and wrapped_option looks it up
// again, so both must use the same constant.
constexpr const char *kComputeName = "the_compute";

// Send an event about node to source's listeners (no source: nobody to tell).
void tell(PWSObject *source, PWSObject *node, uint32_t type) {
    if (source) fl_send_event(source, node, type);
}

// Whether a compute text is one expression: outside quoted strings it holds no
// statement end, no braces and no comment, and every quote is closed.  Anything else
// could add statements, pages or items to the document the expression is read in.
bool single_expression(const char *text) {
    // One pass with a single state bit. For example, "a;b" with its quotes passes, 1; x=2 stops at
    // the semicolon, and a text with an unclosed quote ends with quoted still true and is refused.
    bool quoted = false;
    for (const char *p = text; *p; ++p) {
        if (quoted) {
            // An escaped character is stepped over, so \" does not close the string. A backslash
            // that is the last character skips nothing, which keeps the loop from running past the
            // terminator.
            if (*p == '\\' && p[1])
                ++p;
            else if (*p == '"')
                quoted = false;
            // Characters inside a string never reach the checks below, so a brace or semicolon in
            // quotes is allowed.
            continue;
        }
        if (*p == '"') quoted = true;
        if (*p == ';' || *p == '{' || *p == '}' || *p == '#') return false;
        // A lone slash passes as an operator. At the last character p[1] is the terminator, so the
        // look ahead stays within the text.
        if (*p == '/' && (p[1] == '*' || p[1] == '/')) return false;
    }
    return !quoted;
}

// The options of item other than those the library maintains itself.
int own_options(PWSObject *item) {
    int count = 0;
    // UFLIsControlled answers 0 for an option the library maintains, so the nonzero answers are
    // the ones counted.
    for (PWSObject *o = FNGetChildren(item); o; o = FNGetNext(o))
        if (PWS_formNodeP_UFLIsControlled(o) != 0) ++count;
    return count;
}

// Whether page holds nothing but, perhaps, a global item with the library's options.
bool empty_page(PWSObject *page) {
    PWSObject *only = FNGetChildren(page);
    // The second test accepts a page with a single child: it must be a global item, and
    // own_options must find nothing in it beyond what the library put there.
    return !only || (!FNGetNext(only) && FNGetTypeCode(only) == FL_ITEM_GLOBAL && own_options(only) == 0);
}

// The temporary form's option holding the expression, when the form is exactly the
// wrapper (a global item with the version and the expression, and one empty page).
PWSObject *wrapped_option(PWSObject *form) {
    PWSObject *globalPage = FNGetChildren(form);
    // The first child of the form is the page holding the global item, and the next one is the
    // page the wrapper adds. A third page means the text brought its own.
    PWSObject *page = globalPage ? FNGetNext(globalPage) : nullptr;
    if (!page || FNGetNext(page) || !empty_page(page)) return nullptr;
    PWSObject *global = FNGetChildren(globalPage);
    if (!global || FNGetNext(global)) return nullptr;
    PWSObject *found = nullptr;
    for (PWSObject *o = FNGetChildren(global); o; o = FNGetNext(o))
        if (FNGetName(o) && std::strcmp(FNGetName(o), kComputeName) == 0) found = o;
    // The two options are the version and the expression. An extra option raises the count to 3
    // and the form is rejected even though the expression was found.
    return own_options(global) == 2 ? found : nullptr;
}

// Duplicate state: the outermost duplicate runs the computes.
int g_duplicateDepth = 0;

// What one UFLDuplicate call carries through copy_children. The link flag is false for a detached
// copy, which gets no linkage, defaults or format updates. Format options are gathered in formats
// and updated after the whole subtree has been copied.
struct CopyState {
    PWSObject *top;  // the copy itself, which may lie inside the subtree being copied
    std::vector<PWSObject *> formats;
    bool link;
    uint32_t version;
};

// Copy node's value into copy in its own encoding: in memory up to the memory limit,
// else file to file.
bool copy_value(PWSObject *node, PWSObject *copy, uint32_t id) {
    const int16_t encoding = FNGetValueEncoding(node);
    // A rare encoding is kept in the extra record: made first, so the copy is whole or fails.
    if (!fl_encoding_room(fl_node(copy), encoding)) return PWS_NO_MEMORY(id), false;
    const int32_t size = FNGetValueSize(node, encoding);
    // A value above the limit is not loaded: its file is copied to a new temporary file, which
    // then becomes the copy's value.
    if (size > FN_VALUE_MEMORY_LIMIT) {
        const char *source = FNGetFileValue(node, encoding);
        char *path = source ? fl_temp_file(id) : nullptr;
        if (!path) return PWS_PASSED_UP(id, -1), false;
        // Until fl_adopt_value_file is called the temporary file belongs to this function, so a
        // failed copy must both remove the file and free its path.
        if (TUCopyFileByName(source, path) != 0) {
            std::remove(path);
            cp_free(path);
            return PWS_PASSED_UP(id, -1), false;
        }
        fl_adopt_value_file(copy, path, encoding);
        return true;
    }
    int32_t length = 0;
    const char *bytes = FNGetBinValue(node, encoding, &length);
    // A node without a value is not an error; the copy simply stays without one.
    if (!bytes) return true;
    // The extra byte holds a terminator that is not counted in length, so the value can also be
    // read as text.
    auto *c = static_cast<char *>(cp_malloc(static_cast<size_t>(length) + 1));
    // The comma expression reports the error first and then yields false. The same form is used
    // throughout this code.
    if (!c) return PWS_NO_MEMORY(id), false;
    std::memcpy(c, bytes, static_cast<size_t>(length));
    c[length] = 0;
    // The buffer is handed to the copy here and is not freed by this function.
    FNSetBinValue(copy, c, encoding, length);
    return true;
}

bool copy_text(const char *from, char **to) {
    *to = from ? cp_strdup(from) : nullptr;
    // A NULL source succeeds with a NULL result. The only failure is a source that could not be
    // copied.
    return !from || *to;
}

// A copy of node (not its children) with identifier name (NULL: node's own).
PWSObject *copy_one(PWSObject *node, const char *name, uint32_t id) {
    PWSObject *copy = FNNew();
    if (!copy) return PWS_PASSED_UP(id, -1), nullptr;
    char *identifier, *type;
    // Both copies are always tried, so that each pointer is set (or NULL) either way.
    bool nameCopied = copy_text(name ? name : FNGetName(node), &identifier);
    bool typeCopied = copy_text(FNGetType(node), &type);
    bool ok = nameCopied && typeCopied;
    // The strings are handed to the copy before ok is looked at, so destroying the copy is the one
    // cleanup needed on failure. Either may be NULL at this point.
    FNSetName(copy, identifier);
    FNSetType(copy, type);
    FNSetTypeCode(copy, FNGetTypeCode(node));
    FNSetFlags(copy, FNGetFlags(node));
    ok = ok && FNGetFlags(copy) == FNGetFlags(node);  // flags beyond the left-out one need memory
    FNChangeSigLock(copy, FNGetSigLockCount(node));
    for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
        for (size_t i = 1; ok && FNGetComment(node, i, kind); ++i) {  // comments count from 1
            char *comment = nullptr;
            ok = copy_text(FNGetComment(node, i, kind), &comment) && FNAddComment(copy, comment, kind) != 0;
        }
    if (!ok) {
        FNDestroy(copy);
        return PWS_NO_MEMORY(id), nullptr;
    }
    // copy_value has already reported its own failure, so nothing more is reported here.
    if (!copy_value(node, copy, id)) {
        FNDestroy(copy);
        return nullptr;
    }
    return copy;
}

// The compute of node onto copy, once copy has its place (depth).
bool copy_compute(PWSObject *node, PWSObject *copy, uint32_t id) {
    // A node with a parsed compute gets its own duplicate of the tree. Otherwise just the compute
    // text, if there is one, is copied.
    if (ComputeNode *tree = FNGetComputeNode(node)) {
        ComputeNode *twin = CNDuplicate(tree);
        if (!twin) return PWS_PASSED_UP(id, -1), false;
        FNSetComputeNode(copy, twin);
        // The duplicated tree now sits at a new place in the form, so the change is announced as a
        // structural one.
        fl_structure_changed(copy);
        return true;
    }
    char *text = nullptr;
    if (!copy_text(FNGetComputeString(node), &text)) return PWS_NO_MEMORY(id), false;
    if (text) FNSetComputeString(copy, text);
    return true;
}

// Copy the children of node under copy, in document order, with the item behaviour of
// new nodes when state.link says so.  Trees built through the node functions may nest
// without bound, so the walk keeps its place on a stack of its own: for each level, the
// next original child to copy and the copy it goes under.
bool copy_children(PWSObject *node, PWSObject *copy, CopyState &state, uint32_t id) try {
    // Packed elements are made first, so that a want of memory fails the copy instead
    // of leaving elements out.
    if (!fl_unpack_within(node)) return PWS_PASSED_UP(id, -1), false;
    // One level of the walk. A NULL next means that level is finished and can be popped.
    struct Level {
        PWSObject *next;
        PWSObject *into;
    };
    // For a node with children a (holding b) and c, the walk copies a, pushes a level for b under
    // the new a, pops it when b is done, and then resumes with c under copy.
    std::vector<Level> levels{{FNGetChildren(node), copy}};
    while (!levels.empty()) {
        Level &level = levels.back();
        PWSObject *child = level.next;
        if (!child) {
            levels.pop_back();
            continue;
        }
        // The level is advanced before anything is pushed, because push_back may move the vector's
        // storage and leave the reference dangling. The destination is kept in a local for the
        // same reason.
        level.next = FNGetNext(child);
        PWSObject *const into = level.into;
        // Children the library controls are left out. The copy itself must also be skipped: with
        // no target and last-child placement it becomes a child of the very node being copied, and
        // without this test the walk would copy it into itself.
        if (PWS_formNodeP_UFLIsControlled(child) == 0 || child == state.top) continue;
        PWSObject *twin = copy_one(child, nullptr, id);
        if (!twin) return false;
        // The twin is attached before its compute and linkage are handled, since both depend on
        // its depth. It also means that, after a later failure, destroying the top of the copy
        // takes the twin with it.
        FNAppendChild(into, twin);
        if (!copy_compute(child, twin, id)) return false;
        // Linkage and defaults apply to items and the levels above them; options and deeper
        // elements are passed over.
        if (state.link && FNGetDepth(twin) <= FN_DEPTH_ITEM) {
            if (CLAddObjectLinkage(twin, -1, state.version) != 0 ||
                CLAddObjectDefaults(twin, FNGetGlobal(twin), state.version) != 0)
                return PWS_PASSED_UP(id, -1), false;
        }
        // The format is noted for its later update when this form version's rules accept a format
        // option in an item of that type.
        if (state.link && FNGetTypeCode(twin) == FL_OPTION_FORMAT && FNGetDepth(twin) == FN_DEPTH_OPTION &&
            CDOptionOKByTypeCode(state.version, FNGetTypeCode(into), FL_OPTION_FORMAT) == 0)
            state.formats.push_back(twin);
        levels.push_back({FNGetChildren(child), twin});  // (level may have moved)
    }
    return true;
} catch (const std::bad_alloc &) {
    // Reached when the stack or the list of formats cannot grow. What was already copied hangs
    // under copy, which the caller destroys.
    return PWS_NO_MEMORY(id), false;
}

// The item of node (climbing), or NULL.
PWSObject *item_of(PWSObject *node) {
    while (node && FNGetDepth(node) > FN_DEPTH_ITEM) node = FNGetParentForm(node);
    // Climbing stops at item depth or above it, so a page or a form gives NULL instead of one of
    // its items.
    return node && FNGetDepth(node) == FN_DEPTH_ITEM ? node : nullptr;
}

// Set option code of item to a copy of text through the item behaviour.
bool set_option(PWSObject *item, uint16_t code, const char *text, uint32_t id) {
    // The second half is evaluated after a failure: it reports the error and, the status being -1,
    // makes the result false.
    return PWS_formNodeP_UFLSetLiteralByRef(item, nullptr, code, text) == 0 || PWS_PASSED_UP(id, -1) == 0;
}

// The data item an enclosure goes into (see UFLEncloseFile); *made when it is new.
PWSObject *enclosure_item(PWSObject *node, const char *datagroup, const char *itemName, bool *made, uint32_t id) {
    *made = false;
    // A node at or below item depth settles the choice by itself: its item is used, and neither
    // the datagroup nor the item name plays a part.
    if (FNGetDepth(node) >= FN_DEPTH_ITEM) return item_of(node);
    PWSObject *page = node;
    if (FNGetDepth(node) == FN_DEPTH_FORM) {
        // On a whole form the page comes from the datagroup, as the text before its last dot:
        // page1.pics gives page1. Without a dot there is no page to choose and the call fails.
        const char *dot = datagroup ? std::strrchr(datagroup, '.') : nullptr;
        if (!dot) return PWS_FAIL_TEXT(id, PWS_MSG_FL_BAD_REFERENCE, datagroup ? datagroup : ""), nullptr;
        const std::string pageName(datagroup, static_cast<size_t>(dot - datagroup));
        page = PWS_formNodeP_UFLDereference(node, pageName.c_str(), 0, kScopePage);
        if (!page) return PWS_FAIL_TEXT(id, PWS_MSG_CALL_FAILED, datagroup), nullptr;
    }
    // A name is generated when the caller gave none. It belongs to this function and is freed once
    // the create call has returned, whether or not that succeeded.
    char *generated = itemName ? nullptr : PWS_formNodeP_UFLGenerateUniqueName(page, "data");
    if (!itemName && !generated) return PWS_PASSED_UP(id, -1), nullptr;
    PWSObject *item = PWS_XFDL_UFLCreate(fl_xfdl_object(), page, UFL_CREATE_LAST_CHILD, "data", nullptr, nullptr,
                                         itemName ? itemName : generated);
    cp_free(generated);
    if (!item) return PWS_PASSED_UP(id, -1), nullptr;
    *made = true;
    return item;
}

// The body of UFLEncloseFile once the item is chosen.
bool enclose(PWSObject *item, const char *path, const char *mimeType, const char *datagroup, uint32_t id) {
    // The type is the caller's, else the one looked up from the path, else
    // application/octet-stream.
    const char *type = mimeType ? mimeType : TUMIMEFindMIMEType(path, nullptr, 0);
    char *fileName = TUExtrFileName(path);
    bool ok = fileName && set_option(item, FL_OPTION_MIMETYPE, type ? type : "application/octet-stream", id) &&
              set_option(item, FL_OPTION_FILENAME, fileName, id);
    cp_free(fileName);
    if (!ok) return PWS_PASSED_UP(id, -1), false;
    if (datagroup) {
        const char *stored = datagroup;
        // Forms below version 3.0.0 store the group without its page part, so page1.pics is
        // written as pics. Newer forms keep the full text.
        if (PWS_formNodeP_UFLGetFormVersion(item) < UFL_FORM_VERSION_3_0_0 && std::strchr(datagroup, '.'))
            stored = std::strchr(datagroup, '.') + 1;
        PWSObject *group = PWS_formNodeP_UFLDereference(item, nullptr, FL_OPTION_DATAGROUP, kScopeOption | kModeCreate);
        // The group name is written to element 0 of the datagroup option, which is created if need
        // be. If that reference yields nothing, the group's first existing child is used instead.
        PWSObject *first = group ? PWS_formNodeP_UFLDereference(group, "[0]", 0, kScopeOption | kModeCreate) : nullptr;
        if (!first) first = group ? FNGetChildren(group) : nullptr;
        if (!first || PWS_formNodeP_UFLSetLiteral(first, stored) != 0) return PWS_PASSED_UP(id, -1), false;
    }
    PWSObject *data = PWS_formNodeP_UFLDereference(item, nullptr, FL_OPTION_MIMEDATA, kScopeOption | kModeCreate);
    // FNSetFileValue is called directly below, not through one of the literal setters, so the
    // signature lock has to be tested here first.
    if (!data || fl_check_not_locked(data, id) != 0) return PWS_PASSED_UP(id, -1), false;
    // The result of setting the file is judged by two signs: a moved error seed means something
    // was reported, and a missing file value means the file was not taken.
    const int32_t seed = TEGetErrorSeed();
    FNSetFileValue(data, path, FN_ENCODING_PLAIN);
    if (TEGetErrorSeed() != seed || !FNGetFileValue(data, FN_ENCODING_PLAIN)) return PWS_PASSED_UP(id, -1), false;
    // FNHasComputation answers 0 when there is a compute. It is removed so that the computes run
    // below do not replace the enclosed file's value.
    if (FNHasComputation(data) == 0 && fl_replace_compute(data, nullptr, nullptr, id) != 0) return false;
    FTRFireTrigger(data);
    // The trigger fires first, so that this run can update what depends on the new data.
    return CNRunComputes(FNGetTopFormNode(data), data) == 0 || PWS_PASSED_UP(id, -1) == 0;
}

}  // namespace

int16_t PWS_formNodeP_UFLCreateNode(PWSObject *node, int32_t position, const char *typeName, const char *value,
                                    const char *compute, const char *identifier, PWSObject **created) {
    // The result is cleared before the arguments are checked, so a caller that passed a pointer
    // finds NULL after any failure.
    if (created) *created = nullptr;
    if (!node || !created) return PWS_BAD_ARGS(PWS_FN_UFLCreateNode);
    const int32_t seed = TEGetErrorSeed();
    PWSObject *made = PWS_XFDL_UFLCreate(fl_xfdl_object(), node, position, typeName, value, compute, identifier);
    // The error is passed up when the create call reported one, which shows as a changed seed.
    // Otherwise a plain -1 is returned with nothing added.
    if (!made) return TEGetErrorSeed() != seed ? PWS_PASSED_UP(PWS_FN_UFLCreateNode, -1) : -1;
    *created = made;
    return 0;
}

int16_t PWS_formNodeP_UFLDestroy(PWSObject *node) {
    const uint32_t id = PWS_FN_UFLDestroy;
    if (!node) return PWS_BAD_ARGS(id);
    if (fl_check_prefs_change(node, nullptr, id) != 0) return -1;
    PWSObject *parent = FNGetParentForm(node);
    // A form with neither a parent nor a parent compute is destroyed as a whole by fl_destroy_form
    // and skips the event, linkage and recompute steps below.
    if (FNGetDepth(node) == FN_DEPTH_FORM && !parent && !FNGetParentCompute(node)) {
        void *held = nullptr;
        // While the form's library data says it is not idle, destroying the whole form is refused.
        // For a lesser node the request goes on to fl_destroy_node.
        if (FNGetProperty(node, 0, FN_PROP_LIBDATA, &held) == 0 && held && static_cast<FormLibData *>(held)->idle == 0)
            return PWS_FAIL(id, PWS_MSG_FL_STRUCTURE_CHANGE_REFUSED);
        fl_destroy_form(node);
        return 0;
    }
    if (fl_check_destroy_allowed(node, id) != 0) return -1;  // before anyone hears of it
    // Both the parent's listeners and the node's own are told while the node is still intact and
    // attached.
    tell(parent, node, FL_EVENT_CHILD_DESTROYING);
    tell(node, node, FL_EVENT_NODE_DESTROYING);
    // Asked after the listeners have run, so a lock they placed within the node still stops the
    // destruction.
    if (fl_locked_within(node)) return PWS_FAIL(id, PWS_MSG_FL_DESTROY_LOCKED);
    // The form must be found before the node is destroyed, because it is needed for the computes
    // afterwards.
    PWSObject *form = FNGetTopFormNode(node);
    fl_structure_changed(node);
    // Linkage is removed while the node still exists, and the node is destroyed only if that
    // succeeded.
    int16_t s = CLRemoveObjectLinkage(node);
    if (s == 0) s = fl_destroy_node(node);
    if (s != 0) return PWS_PASSED_UP(id, s);
    // If the node was itself the top there is no form left to recompute. The comparison uses just
    // the pointer values and does not read the destroyed node.
    if (form != node && (s = CNRunComputes(form, nullptr)) != 0) return PWS_PASSED_UP(id, s);
    return 0;
}

int16_t PWS_formNodeP_UFLGetLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode, char **value) {
    if (value) *value = nullptr;
    if (!node || !value) return PWS_BAD_ARGS(PWS_FN_UFLGetLiteralByRef);
    const int32_t seed = TEGetErrorSeed();
    PWSObject *option = PWS_formNodeP_UFLDereference(node, reference, typeCode, kScopeOption);
    // An option that is not found, with no error reported, is a success with a NULL value. Callers
    // must therefore test the value as well as the status.
    if (!option) return TEGetErrorSeed() != seed ? PWS_PASSED_UP(PWS_FN_UFLGetLiteralByRef, -1) : 0;
    *value = const_cast<char *>(FNGetValue(option, FN_ENCODING_PLAIN));
    return 0;
}

int16_t PWS_formNodeP_UFLSetLiteralByRef(PWSObject *node, const char *reference, uint32_t typeCode,
                                         const char *value) {
    const uint32_t id = PWS_FN_UFLSetLiteralByRef;
    if (!node) return PWS_BAD_ARGS(id);
    // The option is resolved first, because the preference check needs the actual option together
    // with the node the caller started from.
    PWSObject *option = fl_option_to_set(node, reference, typeCode);
    if (!option) return PWS_FAIL_TEXT(id, PWS_MSG_FL_REF_NOT_CREATED, reference ? reference : "");
    if (fl_check_prefs_change(option, node, id) != 0) return -1;
    // A NULL value stays NULL and is passed on as such, while an empty string is copied as an
    // empty value.
    char *copy = value ? cp_strdup(value) : nullptr;
    if (value && !copy) return PWS_NO_MEMORY(id);
    // CLSetLiteral is handed the copy, so the caller's own string is not kept. The length is given
    // as -1 because the copy is terminated text.
    const int16_t s = CLSetLiteral(option, copy, -1, FN_ENCODING_PLAIN);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

int16_t PWS_formNodeP_UFLGetInfo(PWSObject *node, char **typeName, char **value, char **compute,
                                 char **identifier) {
    // Each output is optional. Those given are cleared before the node is checked, and later
    // receive the node's pointers without a copy being made here.
    for (char **out : {typeName, value, compute, identifier})
        if (out) *out = nullptr;
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLGetInfo);
    if (typeName) *typeName = const_cast<char *>(FNGetType(node));
    if (value) *value = const_cast<char *>(FNGetValue(node, FN_ENCODING_PLAIN));
    if (compute) *compute = const_cast<char *>(FNGetComputeString(node));
    if (identifier) *identifier = const_cast<char *>(FNGetName(node));
    return 0;
}

int16_t PWS_formNodeP_UFLSetLiteral(PWSObject *node, const char *value) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetLiteral);
    // The size of -1 makes the callee measure the value as terminated text.
    return PWS_formNodeP_UFLSetLiteralWithEncoding(node, FN_ENCODING_PLAIN, value, -1) == 0
               ? 0
               : PWS_PASSED_UP(PWS_FN_UFLSetLiteral, -1);
}

int16_t PWS_formNodeP_UFLGetLiteral(PWSObject *node, char **value) {
    if (value) *value = nullptr;
    if (!node || !value) return PWS_BAD_ARGS(PWS_FN_UFLGetLiteral);
    *value = const_cast<char *>(FNGetValue(node, FN_ENCODING_PLAIN));
    return 0;
}

int16_t PWS_formNodeP_UFLSetLiteralWithEncoding(PWSObject *node, int16_t encoding, const void *value, int32_t size) {
    const uint32_t id = PWS_FN_UFLSetLiteralWithEncoding;
    // A NULL value with a zero or negative size is accepted and clears the literal, but a NULL
    // value with a positive size is refused.
    if (!node || (encoding != FN_ENCODING_PLAIN && encoding != FN_ENCODING_BASE64) || (!value && size > 0))
        return PWS_BAD_ARGS(id);
    if (fl_check_prefs_change(node, nullptr, id) != 0) return -1;
    char *copy = nullptr;
    if (value) {
        // A negative size means terminated text: "abc" with -1 gives length 3, a buffer of 4
        // bytes, and a size of 3 passed on. With an explicit size the bytes are taken as they are,
        // zero bytes included.
        const size_t length = size < 0 ? std::strlen(static_cast<const char *>(value)) : static_cast<size_t>(size);
        copy = static_cast<char *>(cp_malloc(length + 1));
        if (!copy) return PWS_NO_MEMORY(id);
        std::memcpy(copy, value, length);
        copy[length] = 0;
        size = static_cast<int32_t>(length);
    }
    // Without a value the size is forced to 0, so a caller's -1 is not passed on with a NULL
    // buffer.
    const int16_t s = CLSetLiteral(node, copy, value ? size : 0, encoding);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

int16_t PWS_formNodeP_UFLSetComputation(PWSObject *node, const char *compute) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLSetComputation;
    if (!node || !compute) return PWS_BAD_ARGS(id);
    // Preferences and signature locks are tested before any parsing, so a refused node costs
    // nothing and stays unchanged.
    if (fl_check_prefs_change(node, nullptr, id) != 0 || fl_check_not_locked(node, id) != 0) return -1;
    // An empty text means removing the compute. The node's present value is not touched on this
    // path.
    if (!*compute) return fl_replace_compute(node, nullptr, nullptr, id) == 0 ? 0 : PWS_PASSED_UP(id, -1);
    // This test on the raw text comes before the wrapper is built; wrapped_option later checks the
    // parsed result as well.
    if (!single_expression(compute)) return PWS_FAIL_TEXT(id, PWS_MSG_FL_NOT_ONE_EXPRESSION, compute);
    // The wrapper declares the version of the node's own form, so the expression is read by the
    // same rules as the form it goes into.
    const uint32_t version = PWS_formNodeP_UFLGetFormVersion(node);
    if (version == 0) return PWS_PASSED_UP(id, -1);
    char *versionText = nullptr;
    if (TUConvertVersionNumberToString(version, &versionText) != 0) return PWS_PASSED_UP(id, -1);
    // For the compute a + b the text becomes the version option, then the_compute=a + b; and then
    // an empty page1, which is the shape wrapped_option expects.
    std::string document = std::string("version=\"") + versionText + "\";" + kComputeName + "=" + compute +
                           ";page1=new page {}";
    cp_free(versionText);
    PWSObject *temporary = nullptr;
    {
        void *buffer = cp_malloc(document.size() + 1);
        if (!buffer) return PWS_NO_MEMORY(id);
        std::memcpy(buffer, document.c_str(), document.size() + 1);
        // The buffer includes the terminator, but the size given to the pool does not.
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(document.size()), "rt");
        if (!pool) {
            cp_free(buffer);
            return PWS_PASSED_UP(id, -1);
        }
        const int16_t s = fl_read_document_pool(fl_xfdl_object(), pool, kReadNoComputes, nullptr, &temporary, id);
        // The pool reads from the buffer, so it is closed before the buffer is freed. Both happen
        // before the read's status is looked at, which covers the failure path too.
        DPClose(&pool);
        cp_free(buffer);
        if (s != 0 || !temporary) return PWS_PASSED_UP(id, -1);
    }
    PWSObject *option = wrapped_option(temporary);
    if (!option) {
        FNDestroy(temporary);
        return PWS_FAIL_TEXT(id, PWS_MSG_FL_NOT_ONE_EXPRESSION, compute);
    }
    int16_t s = 0;
    // A text that parsed to a compute has a tree on the option. A plain constant such as "abc" in
    // quotes has just a value and takes the other branch.
    if (ComputeNode *tree = FNGetComputeNode(option)) {
        // The tree is detached so that destroying the temporary form does not destroy it. Its
        // static references are then cleared, since the form they were read in is about to go
        // away.
        FNIgnoreComputeNode(option);
        CNClearStaticRefs(tree);
        char *text = cp_strdup(compute);
        if (!text) {
            // The detached tree has no owner at this point, so it must be destroyed here when its
            // text cannot be copied.
            CNDestroy(tree);
            s = PWS_NO_MEMORY(id);
        } else {
            s = fl_replace_compute(node, tree, text, id);
        }
    } else {
        char *copy = nullptr;
        if (!copy_text(FNGetValue(option, FN_ENCODING_PLAIN), &copy)) {
            // For a constant, the old compute is removed first and the value set afterwards. The
            // copy goes to the node on success and is freed here if the removal failed.
            s = PWS_NO_MEMORY(id);
        } else if ((s = fl_replace_compute(node, nullptr, nullptr, id)) == 0) {
            FNSetValue(node, copy, FN_ENCODING_PLAIN);
        } else {
            cp_free(copy);
        }
    }
    // Everything needed has been moved or copied out by now, so the temporary form goes on success
    // and failure alike.
    FNDestroy(temporary);
    if (s != 0) return -1;
    fl_structure_changed(node);
    s = CNRunComputes(FNGetTopFormNode(node), node);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}
PWS_ENTRY_CATCH(PWS_FN_UFLSetComputation)

int16_t PWS_formNodeP_UFLSetFormula(PWSObject *node, const char *compute) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLSetFormula);
    return PWS_formNodeP_UFLSetComputation(node, compute) == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLSetFormula, -1);
}

PWSObject *PWS_formNodeP_UFLDuplicate(PWSObject *node, PWSObject *target, int32_t position,
                                      const char *identifier) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLDuplicate;
    if (!node) return PWS_BAD_ARGS(id), nullptr;
    if (!target) target = node;
    // A detached copy changes no existing form, so the preference check is skipped for it.
    if (position != UFL_CREATE_DETACHED && fl_check_prefs_change(target, node, id) != 0) return nullptr;
    if ((position == UFL_CREATE_AFTER || position == UFL_CREATE_BEFORE) && !FNGetParentForm(target))
        return PWS_FAIL(id, PWS_MSG_FL_CREATE_AT_FORM_LEVEL), nullptr;
    // The permission asked for is that of the future parent: the target itself for a last child,
    // the target's parent for a sibling.
    if ((position == UFL_CREATE_LAST_CHILD && fl_check_may_add_under(target, id) != 0) ||
        ((position == UFL_CREATE_AFTER || position == UFL_CREATE_BEFORE) &&
         fl_check_may_add_under(FNGetParentForm(target), id) != 0))
        return nullptr;
    // Notes errors reported from here on, including those from calls whose results do not show
    // them.
    const FLReportWatch watch;
    // The lock guards the depth counter. It is recursive, so a duplicate started by the same
    // thread during this one enters instead of blocking.
    std::lock_guard<std::recursive_mutex> hold(fl_duplicate_lock());
    // Declared after the lock, so on each way out, exceptions included, the counter is lowered
    // before the lock is released.
    struct Depth {
        Depth() { ++g_duplicateDepth; }
        ~Depth() { --g_duplicateDepth; }
    } depth;
    PWSObject *top = copy_one(node, identifier, id);
    if (!top) return nullptr;
    // The top is placed before its compute and children are copied, because depth, form version
    // and linkage all follow from its place.
    if (!fl_place_node(top, target, position, id)) {
        FNDestroy(top);
        return nullptr;
    }
    CopyState state{top, {}, position != UFL_CREATE_DETACHED, PWS_formNodeP_UFLGetFormVersion(top)};
    bool ok = copy_compute(node, top, id);
    // The top gets linkage and defaults if it is a page or an item; a form is left out, and
    // options have none.
    if (ok && state.link && FNGetDepth(top) <= FN_DEPTH_ITEM && FNGetDepth(top) > FN_DEPTH_FORM)
        ok = CLAddObjectLinkage(top, -1, state.version) == 0 &&
             CLAddObjectDefaults(top, FNGetGlobal(top), state.version) == 0;
    if (ok && state.link && FNGetTypeCode(top) == FL_OPTION_FORMAT && FNGetDepth(top) == FN_DEPTH_OPTION)
        state.formats.push_back(top);
    ok = ok && copy_children(node, top, state, id);
    // Formats are updated after the copying is complete, so each update sees its whole item.
    for (size_t i = 0; ok && i < state.formats.size(); ++i) ok = CLUpdateFormatValue(state.formats[i]) == 0;
    if (ok && state.link) fl_structure_changed(top);
    // A nested duplicate has depth 2 or more and leaves the run to the outermost call, which then
    // sees the finished copy.
    if (ok && state.link && g_duplicateDepth == 1) ok = fl_run_after_copy(top) == 0;
    // An error reported along the way discards the copy even if each step returned success. An
    // attached copy goes through UFLDestroy so that its linkage and listeners are dealt with, a
    // detached one is simply freed.
    if (!ok || watch.reported()) {
        if (FNGetParentForm(top))
            PWS_formNodeP_UFLDestroy(top);
        else
            FNDestroy(top);
        return PWS_PASSED_UP(id, -1), nullptr;
    }
    return top;
}
PWS_ENTRY_CATCH_NULL(PWS_FN_UFLDuplicate)

PWSObject *PWS_formNodeP_UFLEncloseFile(PWSObject *node, const char *path, const char *mimeType,
                                        const char *datagroup, const char *itemName) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLEncloseFile;
    if (!node || !path) return PWS_BAD_ARGS(id), nullptr;
    if (fl_check_prefs_change(node, nullptr, id) != 0) return nullptr;
    const FLReportWatch watch;
    bool made = false;
    PWSObject *item = enclosure_item(node, datagroup, itemName, &made, id);
    if (!item) return PWS_PASSED_UP(id, -1), nullptr;
    if (!enclose(item, path, mimeType, datagroup, id) || watch.reported()) {
        // An item created by this call is removed again on failure. An item that already existed
        // stays, along with any options set before the failure.
        if (made) PWS_formNodeP_UFLDestroy(item);
        return nullptr;
    }
    return item;
}
PWS_ENTRY_CATCH_NULL(PWS_FN_UFLEncloseFile)

int16_t PWS_formNodeP_UFLExtractFile(PWSObject *node, const char *path) {
    const uint32_t id = PWS_FN_UFLExtractFile;
    if (!node || !path || !*path) return PWS_BAD_ARGS(id);
    // The node may be the item or anything inside it. A page or form gives no item and ends in the
    // failure below.
    PWSObject *item = item_of(node);
    PWSObject *data = item ? fl_child_by_code(item, FL_OPTION_MIMEDATA) : nullptr;
    const char *file = data ? FNGetFileValue(data, FN_ENCODING_PLAIN) : nullptr;
    if (!file) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    // The copy goes through a new file renamed over the target.
    return TUCopyFileByName(file, path) == 0 ? 0 : PWS_PASSED_UP(id, -1);
}

int16_t PWS_formNodeP_UFLRemoveEnclosure(PWSObject *node, const char *datagroup) {
    const uint32_t id = PWS_FN_UFLRemoveEnclosure;
    if (!node) return PWS_BAD_ARGS(id);
    PWSObject *item = item_of(node);
    if (!item) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    PWSObject *group = datagroup ? fl_child_by_code(item, FL_OPTION_DATAGROUP) : nullptr;
    // With no datagroup given, or no elements in the item's group, the whole item is removed.
    PWSObject *doomed = item;
    if (group && FNGetChildren(group)) {
        PWSObject *first = FNGetChildren(group);
        auto named = [&](PWSObject *element) {
            const char *v = FNGetValue(element, FN_ENCODING_PLAIN);
            return v && std::strcmp(v, datagroup) == 0;
        };
        if (named(first)) {
            // With groups a and b, removing a destroys that element and keeps the item. If a is
            // the sole group, the item goes with it.
            doomed = FNGetNext(first) ? first : item;
        } else {
            // The default is withdrawn before the remaining elements are searched, so a name that
            // matches none of them destroys nothing and the call still returns 0.
            doomed = nullptr;
            for (PWSObject *e = FNGetNext(first); e && !doomed; e = FNGetNext(e))
                if (named(e)) doomed = e;
        }
    }
    if (doomed && PWS_formNodeP_UFLDestroy(doomed) != 0) return PWS_PASSED_UP(id, -1);
    return 0;
}
