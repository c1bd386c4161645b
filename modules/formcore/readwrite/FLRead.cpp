/*
 * FLRead.cpp - reading forms: the read methods of com.zyr.xfdl.XFDL and the engine
 * behind them.
 *
 * The library parses no form language itself.  The engine looks at the document's
 * first line: a MIME type there names the parser (and any content-encoding filters
 * to stack), otherwise the first character decides between XFDL ("<") and the two
 * UFDL generations.  The parser builds the tree; the engine then gives every page its
 * global item, applies item behaviour, verifies signatures, tells the XFDL object's
 * listeners (24100, with the verification result), runs the computes unless the read
 * flags keep them off, and tells them again (24101).  One process-wide lock is held
 * for the whole read.
 */
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "cp_arena.h"
#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/sign/fl_sign.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_resources.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tessmime.h"
#include "tu_misc.h"

namespace {

constexpr size_t kLongestFirstLine = 256;

// The first line of the document: white space and bytes from 0x80 skipped at the
// start, at most 256 bytes, trailing white space cut.
std::string first_line(PWSObject *pool) {
    int16_t c = DPGetc(pool);
    while (c >= 0 && (c >= 0x80 || std::isspace(c))) c = DPGetc(pool);
    std::string line;
    while (c >= 0 && c != '\n' && line.size() < kLongestFirstLine) {
        line.push_back(static_cast<char>(c));
        if (line.size() < kLongestFirstLine) c = DPGetc(pool);
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

// Send 24100: the XFDL object's listeners get the form with its verification result.
void announce_read(PWSObject *xfdl, PWSObject *form, int16_t verifyResult) {
    if (!xfdl) return;
    PWSObject *value = PWSObject_AllocateObject(kUserDataClass, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    PWSObject *result = value ? PWSObject_AllocateObject(kUserDataClass, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0)
                              : nullptr;
    bool ok = result && PWUDSetFreeValueFlag(value, -1) == 0 && PWUDSetInterface(value, form) == 0 &&
              PWUDSetShort(result, verifyResult) == 0;
    if (ok && (ok = PWSObject_SetProperty(value, FL_EVENT_VERIFY_PROPERTY, result) == 0)) result = nullptr;  // the value's
    if (ok) {
        if (PWSObject *event = PWSCreateEvent(xfdl, value, FL_EVENT_FORM_READ)) {
            GINotifyListeners(xfdl, event);
            PWSObject_DeleteObject(event);
        }
    }
    if (result) PWSObject_DeleteObject(result);
    if (value) PWSObject_DeleteObject(value);
}

}  // namespace

bool fl_starts_with_global_item(PWSObject *page) {
    PWSObject *first = FNGetChildren(page);
    return first && FNGetType(first) && std::strcmp(FNGetType(first), "global") == 0;
}

int16_t fl_add_page_globals(PWSObject *xfdl, PWSObject *form, uint32_t id) {
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page)) {
        if (fl_starts_with_global_item(page)) continue;
        if (!PWS_XFDL_UFLCreate(xfdl, page, UFL_CREATE_FIRST_CHILD, "global", nullptr, nullptr, "global"))
            return PWS_PASSED_UP(id, -1);
    }
    return 0;
}

namespace {

int16_t build_lib_data(PWSObject *form, FormLibData *data, uint32_t version) {
    int16_t s = CLAddObjectDefaults(form, data, 0);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, s);
    if (!FNGetChildren(form)) return PWS_FAIL(PWS_FN_UFLBuildLibData, PWS_MSG_FL_BAD_FORM_STRUCTURE);
    // Every page's and item's defaults follow the version the form declares: read once
    // here instead of at each node (the build sets no version option; 0, none declared,
    // leaves each node to look for itself, as before).
    const uint32_t declared = fl_declared_version(form);
    const bool laterAllowed = fl_build_later_allowed(form, data, version);
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page)) {
        if (!FNGetType(page) || std::strcmp(FNGetType(page), "page") != 0) continue;
        if ((s = CLAddObjectDefaults(page, data, declared)) != 0) return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, s);
        // The items' own navigation and state options may wait until first reached; the
        // global item's first and last links are made now, as they are in step here.
        const bool later = laterAllowed && fl_is_real_page(page) && fl_page_may_build_later(page, version);
        for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item)) {
            if (later && FNGetTypeCode(item) != FL_ITEM_GLOBAL) {
                if ((s = fl_link_item_ends(item, version)) != 0) return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, s);
            } else if ((s = CLAddObjectLinkage(item, 0, version)) != 0 ||
                       (s = CLAddObjectDefaults(item, data, declared)) != 0) {
                return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, s);
            }
            if (CDOptionOKByTypeCode(version, FNGetTypeCode(item), FL_OPTION_FORMAT) != 0) continue;
            for (PWSObject *option = FNGetChildren(item); option; option = FNGetNext(option)) {
                if (FNGetTypeCode(option) != FL_OPTION_FORMAT) continue;
                if ((s = CLUpdateFormatValue(option)) != 0) return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, s);
                break;
            }
        }
        if (later && (s = fl_build_page_later(page, data, version)) != 0) return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, s);
    }
    return 0;
}

}  // namespace

int16_t UFLBuildLibData(PWSObject *form) {
    const uint32_t version = PWS_formNodeP_UFLGetFormVersion(form);
    if (version == 0) return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, -1);
    FormLibData *data = FNGetGlobal(form);
    if (!data) return PWS_PASSED_UP(PWS_FN_UFLBuildLibData, -1);
    // The options the build adds (navigation and state options, up to five an item) are
    // nearly as many nodes as the form's own options and live as long as the form: they
    // are cut one after the other from an arena of the build's own, as the reader cuts
    // the nodes it read, instead of a heap block each.  Without one they come from the
    // heap.  The build runs under the read's lock, so the arena's maker is the only one
    // cutting from it.
    assert(!data->buildArena && "a form's build does not start within its own build");
    CPArena *arena = cp_arena_create();
    data->buildArena = arena;
    const int16_t s = build_lib_data(form, data, version);
    data->buildArena = nullptr;
    cp_arena_release(arena);
    return s;
}

namespace {

// Bring a form the parser just built into the library's state, announce it and run
// its computes: 0, or the failing step's status after a report at id.
int16_t post_process(PWSObject *xfdl, PWSObject *form, uint32_t readFlags, const char *mime, uint32_t id) {
    FormLibData *data = FNGetGlobal(form);
    if (!data) return PWS_PASSED_UP(id, -1);
    char *copy = cp_strdup(mime);
    if (!copy) return PWS_NO_MEMORY(id);
    cp_free(data->readMIMEType);
    data->readMIMEType = copy;
    data->readFlags = readFlags;
    data->computesOff = -1;
    // The global items and built options added here carry no computes: a compute list
    // the reader handed over stands after them.
    const int16_t listed = data->computeListBuilt;
    if (fl_add_page_globals_in_order(xfdl, form, id) != 0) return -1;
    int16_t s = UFLBuildLibData(form);
    if (s != 0) return PWS_PASSED_UP(id, s);
    fl_keep_read_computes(data, listed);
    int16_t verifyResult = 0;
    if ((s = fl_verify_all_signatures(form, -1, 0, &verifyResult, PWS_FN_UFLVerifyAllSignaturesAndLock)) != 0)
        return PWS_PASSED_UP(id, s);
    data->verifyResult = verifyResult;

    announce_read(xfdl, form, verifyResult);
    if (!(readFlags & FL_READ_COMPUTES_OFF)) {
        data->computesOff = 0;
        CNRunComputes(form, nullptr);  // a failing compute does not fail the read
    }
    fl_send_event(xfdl, form, FL_EVENT_FORM_COMPUTED);
    return 0;
}

// Choose the parser for the document standing at pool's position, leaving the pool
// where the parser must start and *mime the form's MIME text: the parser, or NULL
// after a report at id.
PWSObject *choose_parser(PWSObject *xfdl, PWSObject *pool, std::string &mime, FLMimeParts &parts, uint32_t id) {
    const int32_t start = DPTell(pool);
    if (start < 0) return PWS_PASSED_UP(id, -1), nullptr;
    const int32_t seed = TEGetErrorSeed();
    std::string line = first_line(pool);
    if (TEGetErrorSeed() != seed) return PWS_PASSED_UP(id, -1), nullptr;

    int16_t valid = -1;
    if (!line.empty() && TUMIMEIsValidMIME(line.c_str(), &valid) == 0 && valid == 0 && parts.parse(line.c_str())) {
        PWSObject *parser = fl_find_parser_by_mime(xfdl, parts.type, parts.subtype, id);
        if (!parser) PWS_FAIL_TEXT(id, PWS_MSG_NO_PARSER, line.c_str());
        mime = line;
        return parser;
    }
    if (DPSeek(pool, start, 0) != 0) return PWS_PASSED_UP(id, -1), nullptr;
    PWSObject *parser = nullptr;
    const char *wanted;
    if (!line.empty() && line[0] == '<') {
        mime = "application/x-xfdl";
        wanted = "compatible with XFDL";
        parser = fl_find_parser_by_mime(xfdl, "application", "x-xfdl", id);
    } else {
        mime = "application/zyr_form";
        wanted = !line.empty() && (line[0] == '#' || line[0] == '%') ? "1.6.0" : "3.0.0";
        parser = fl_find_parser_by_version(xfdl, wanted, id);
    }
    if (!parser) PWS_FAIL_TEXT(id, PWS_MSG_FL_NO_PARSER_FOR_VERSION, wanted);
    return parser;
}

}  // namespace

int16_t fl_read_document_pool(PWSObject *xfdl, PWSObject *pool, uint32_t readFlags, char **mimeType,
                              PWSObject **form, uint32_t id) PWS_ENTRY_TRY {
    if (mimeType) *mimeType = nullptr;
    if (form) *form = nullptr;
    if (!pool || !form) return PWS_BAD_ARGS(id);
    std::lock_guard<std::recursive_mutex> hold(fl_read_lock());

    std::string mime;
    FLMimeParts parts;
    PWSObject *parser = choose_parser(xfdl, pool, mime, parts, id);
    if (!parser) return -1;

    // Each content-encoding parameter, in order, decodes what the one before it gives.
    FLFilterChain chain(pool);
    for (int16_t i = 0; i < parts.count; ++i) {
        if (parts.is_content_encoding(i) && !chain.push(xfdl, parts.values[i], "rb", id)) return -1;
    }
    PWSObject *made = nullptr;
    int16_t s = ParserReadData(parser, chain.top(), readFlags, &made);
    const int16_t closed = chain.close();
    if (s == 0 && !made) s = -1;
    if (s == 0 && closed != 0) s = closed;
    if (s != 0) {
        fl_destroy_form(made);
        return PWS_PASSED_UP(id, s);
    }
    if ((s = post_process(xfdl, made, readFlags, mime.c_str(), id)) == 0 && mimeType &&
        !(*mimeType = cp_strdup(mime.c_str())))
        s = PWS_NO_MEMORY(id);
    if (s != 0) {
        fl_destroy_form(made);
        return s;
    }
    *form = made;
    return 0;
}
PWS_ENTRY_CATCH(id)

int16_t PWS_XFDL_UFLReadDocumentPool(PWSObject *xfdl, PWSObject *pool, uint32_t readFlags, uintptr_t,
                                     char **mimeType, PWSObject **form) {
    if (!xfdl) {
        if (mimeType) *mimeType = nullptr;
        if (form) *form = nullptr;
        return PWS_BAD_ARGS(PWS_FN_UFLReadDocumentPool);
    }
    return fl_read_document_pool(xfdl, pool, readFlags, mimeType, form, PWS_FN_UFLReadDocumentPool);
}

PWSObject *PWS_XFDL_UFLReadFormPool(PWSObject *xfdl, PWSObject *pool, uint32_t readFlags) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLReadFormPool), nullptr;
    PWSObject *form = nullptr;
    fl_read_document_pool(xfdl, pool, readFlags, nullptr, &form, PWS_FN_UFLReadFormPool);
    return form;
}

namespace {

// Read the file at path through a file pool: 0 with the form, or -1 after a report at id.
int16_t read_file(PWSObject *xfdl, const char *path, uint32_t readFlags, char **mimeType, PWSObject **form,
                  uint32_t id) {
    if (mimeType) *mimeType = nullptr;
    if (form) *form = nullptr;
    if (!path || !form) return PWS_BAD_ARGS(id);
    PWSObject *pool = DPOpenFile(path, "rb");
    if (!pool) return PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "%s", path);
    int16_t s = fl_read_document_pool(xfdl, pool, readFlags, mimeType, form, id);
    DPClose(&pool);
    return s;
}

}  // namespace

int16_t fl_read_form_file(const char *path, uint32_t readFlags, PWSObject **form, uint32_t id) {
    return read_file(fl_xfdl_object(), path, readFlags, nullptr, form, id);
}

PWSObject *PWS_XFDL_UFLReadForm(PWSObject *xfdl, const char *path, uint32_t readFlags) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLReadForm), nullptr;
    PWSObject *form = nullptr;
    read_file(xfdl, path, readFlags, nullptr, &form, PWS_FN_UFLReadForm);
    return form;
}

int16_t PWS_XFDL_UFLReadDocument(PWSObject *xfdl, const char *path, uint32_t readFlags, uintptr_t, char **mimeType,
                                 PWSObject **form) {
    if (!xfdl) {
        if (mimeType) *mimeType = nullptr;
        if (form) *form = nullptr;
        return PWS_BAD_ARGS(PWS_FN_UFLReadDocument);
    }
    return read_file(xfdl, path, readFlags, mimeType, form, PWS_FN_UFLReadDocument);
}

PWSObject *PWS_XFDL_UFLReadFormFromString(PWSObject *xfdl, const char *text, uint32_t readFlags) {
    if (!xfdl || !text) return PWS_BAD_ARGS(PWS_FN_UFLReadFormFromString), nullptr;
    const size_t length = std::strlen(text);
    if (length > INT32_MAX) return PWS_BAD_ARGS(PWS_FN_UFLReadFormFromString), nullptr;
    // A read-only pool: the text is never written, moved or freed through it.
    void *bytes = const_cast<char *>(text);
    PWSObject *pool = DPOpenMem(&bytes, static_cast<int32_t>(length), "rb");
    if (!pool) return PWS_PASSED_UP(PWS_FN_UFLReadFormFromString, -1), nullptr;
    PWSObject *form = nullptr;
    fl_read_document_pool(xfdl, pool, readFlags, nullptr, &form, PWS_FN_UFLReadFormFromString);
    DPClose(&pool);
    return form;
}

PWSObject *PWS_XFDL_UFLGetFormFromResource(PWSObject *xfdl, uint32_t resourceId) {
    if (!xfdl) return PWS_BAD_ARGS(PWS_FN_UFLGetFormFromResource), nullptr;
    const void *data = nullptr;
    uintptr_t resource = 0;
    if (TGLoadResource(theGlobalSystem, nullptr, resourceId, &data, &resource) != 0 || !data)
        return PWS_FAIL(PWS_FN_UFLGetFormFromResource, PWS_MSG_FL_NO_FORM_RESOURCE), nullptr;
    // The length of the form bytes that follow, little-endian whatever the host's order;
    // a length beyond the resource's own bytes would read past them.
    const auto *bytes = static_cast<const unsigned char *>(data);
    const size_t size = reinterpret_cast<const PWSDataResource *>(resource)->size;
    const uint32_t length = size < 4 ? 0
                                     : static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    if (length == 0 || length > INT32_MAX || length > size - 4) {
        TGReleaseResource(theGlobalSystem, &data, &resource);
        return PWS_FAIL(PWS_FN_UFLGetFormFromResource, PWS_MSG_FL_NO_FORM_RESOURCE), nullptr;
    }
    void *body = const_cast<unsigned char *>(bytes + 4);
    PWSObject *pool = DPOpenMem(&body, static_cast<int32_t>(length), "rb");
    PWSObject *form = nullptr;
    if (pool) {
        fl_read_document_pool(xfdl, pool, 0, nullptr, &form, PWS_FN_UFLGetFormFromResource);
        DPClose(&pool);
    }
    TGReleaseResource(theGlobalSystem, &data, &resource);
    if (!form) PWS_PASSED_UP(PWS_FN_UFLGetFormFromResource, -1);
    return form;
}
