/*
 * FLWrite.cpp - writing forms: the write methods of com.zyr.xfdl.formNodeP and the
 * engine behind them.
 *
 * The engine settles the MIME type to write (the caller's, else the one the form was
 * read under; the form's transmit, save or sign format option overrides it when the
 * write flags say why the form is written), stacks the content-encoding filters the
 * type asks for, and lets the parser registered for the type print the tree.  The
 * form's listeners hear 24103 before, and 24105 or 24104 after.
 *
 * Saving to a file never destroys the user's file: the document is written in
 * memory first, then into a new file beside the target that is flushed and renamed
 * over it, so a failed write leaves the old file as it was.
 */
#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/sign/fl_sign.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tessmime.h"
#include "tu_file.h"

namespace {

constexpr const char *kDefaultMime = "application/x-xfdl";

// What the engine does once the document is complete, before it reports success.
struct Commit {
    int16_t (*run)(void *context, uint32_t id);
    void *context;
};

// A MIME text being rebuilt (cp_malloc, as the MIME functions want it).
struct MimeText {
    char *text = nullptr;
    ~MimeText() { cp_free(text); }
    bool set(const char *from) {
        char *copy = cp_strdup(from);
        if (!copy) return false;
        cp_free(text);
        text = copy;
        return true;
    }
};

// Rebuild mime without any content-encoding parameter; false after a report at id.
bool strip_content_encoding(MimeText &mime, uint32_t id) {
    FLMimeParts parts;
    if (!parts.parse(mime.text)) return PWS_PASSED_UP(id, -1), false;
    std::vector<char *> names, values;
    for (int16_t i = 0; i < parts.count; ++i) {
        if (parts.is_content_encoding(i)) continue;
        names.push_back(parts.names[i]);
        values.push_back(parts.values[i]);
    }
    char *rebuilt = nullptr;
    if (TUMIMECreateMIME(&rebuilt, parts.type, parts.subtype, names.data(), values.data(),
                         static_cast<int16_t>(names.size())) != 0)
        return PWS_PASSED_UP(id, -1), false;
    cp_free(mime.text);
    mime.text = rebuilt;
    return true;
}

// The first of the node's children with the type code.
PWSObject *option_coded(PWSObject *node, uint16_t code) {
    for (PWSObject *c = FNGetChildren(node); c; c = FNGetNext(c))
        if (FNGetTypeCode(c) == code) return c;
    return nullptr;
}

// The non-empty value of the format option the write flags choose: the subject's own,
// then its page's global item's, then the form's global item's; NULL when none.
const char *format_override(PWSObject *form, PWSObject *subject, uint32_t flags) {
    uint16_t code = 0;
    if (flags & UFL_WRITE_TRANSMITTING)
        code = FL_OPTION_TRANSMITFORMAT;
    else if (flags & UFL_WRITE_SAVING)
        code = FL_OPTION_SAVEFORMAT;
    else if (flags & UFL_WRITE_SIGNED_TEXT)
        code = FL_OPTION_SIGNFORMAT;
    if (!code) return nullptr;
    PWSObject *candidates[3] = {
        subject ? option_coded(subject, code) : nullptr,
        subject ? PWS_formNodeP_UFLDereference(subject, "global", code, kScopeOption) : nullptr,
        PWS_formNodeP_UFLDereference(form, "global.global", code, kScopeOption),
    };
    for (PWSObject *option : candidates) {
        const char *value = option ? FNGetValue(option, FN_ENCODING_PLAIN) : nullptr;
        if (value && *value) return value;
    }
    return nullptr;
}

// The body of the engine, under the write lock: 0, or the failing step's status after
// a report at id.  *written gets the MIME text that was written.
int16_t write_document(PWSObject *form, PWSObject *pool, PWSObject *subject, uint32_t flags, const char *given,
                       MimeText &mime, const Commit *commit, uint32_t id) {
    PWS_formNodeP_UFLGetFormVersion(form);  // caches the version for the writer
    int16_t s;
    if (!(flags & UFL_WRITE_NO_MARKING) &&
        (s = fl_mark_transmit_flags(form, subject, flags, nullptr, nullptr, 0, PWS_FN_UFLMarkTransmitFlags)) != 0)
        return PWS_PASSED_UP(id, s);

    FormLibData *data = fl_existing_global(form);
    const char *start = given ? given : data && data->readMIMEType ? data->readMIMEType : kDefaultMime;
    if (const char *chosen = format_override(form, subject, flags)) start = chosen;
    if (!mime.set(start)) return PWS_NO_MEMORY(id);
    if ((flags & UFL_WRITE_SIGNED_TEXT) && !strip_content_encoding(mime, id)) return -1;
    if (flags & UFL_WRITE_FORCE_GZIP) {
        if (!strip_content_encoding(mime, id)) return -1;
        if (TUMIMEAddKeyValue(&mime.text, "content-encoding", "gzip") != 0) return PWS_PASSED_UP(id, -1);
    }
    FLMimeParts parts;
    if (!parts.parse(mime.text)) return PWS_PASSED_UP(id, -1);

    FLFilterChain chain(pool);
    if (!(flags & UFL_WRITE_NO_FILTERS)) {
        bool announced = false;
        for (int16_t i = 0; i < parts.count; ++i) {
            if (!parts.is_content_encoding(i)) continue;
            // A reader finds the type of an encoded form document on its plain first line.
            if (!announced && std::strcmp(parts.type, "application") == 0 &&
                (std::strcmp(parts.subtype, "zyr_form") == 0 || std::strcmp(parts.subtype, "x-xfdl") == 0)) {
                if (DPPrintf(pool, "%s\r\n", mime.text) < 0) return PWS_PASSED_UP(id, -1);
                announced = true;
            }
            if (!chain.push(form, parts.values[i], "wb", id)) return -1;
        }
    }
    PWSObject *parser = fl_find_parser_by_mime(form, parts.type, parts.subtype, id);
    if (!parser) return PWS_FAIL_TEXT(id, PWS_MSG_NO_PARSER, mime.text);
    s = ParserWriteData(parser, form, chain.top(), flags, subject);
    const int16_t closed = chain.close();
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (closed != 0) return PWS_PASSED_UP(id, closed);
    if (commit && (s = commit->run(commit->context, id)) != 0) return s;
    return 0;
}

// The writing engine: 0, or the failing step's status after a report at id.
int16_t write_engine(PWSObject *node, PWSObject *pool, PWSObject *subject, uint32_t flags, const char *given,
                     char **written, const Commit *commit, uint32_t id) PWS_ENTRY_TRY {
    if (written) *written = nullptr;
    if (!node || !pool) return PWS_BAD_ARGS(id);
    std::lock_guard<std::recursive_mutex> hold(fl_write_lock());
    PWSObject *form = FNGetTopFormNode(node);
    // The writers read every element: packed ones are made first, so that a want of
    // memory fails the write instead of leaving elements out.
    if (!fl_unpack_within(form)) return PWS_PASSED_UP(id, -1);
    PWSObject *about = subject ? subject : form;
    fl_send_event(form, about, FL_EVENT_FORM_WRITING);
    MimeText mime;
    int16_t s = write_document(form, pool, subject, flags, given, mime, commit, id);
    if (s == 0 && (s = fl_send_event(form, about, FL_EVENT_FORM_WRITTEN)) != 0) return PWS_PASSED_UP(id, s);
    if (s != 0) {
        fl_send_event(form, about, FL_EVENT_WRITE_FAILED);
        return s;
    }
    if (written) {
        *written = mime.text;
        mime.text = nullptr;
    }
    return 0;
}
PWS_ENTRY_CATCH(id)

// Writing into memory first, for a file or a text.
struct MemoryTarget {
    void *buffer = nullptr;
    PWSObject *pool = nullptr;
    const char *path = nullptr;
    ~MemoryTarget() {
        if (pool) DPClose(&pool);
        cp_free(buffer);
    }
    bool open(uint32_t id) {
        pool = DPOpenMem(&buffer, 0, "wb");
        if (!pool) PWS_PASSED_UP(id, -1);
        return pool != nullptr;
    }
    // Close the pool, leaving its bytes in buffer: their count, or -1 after a report.
    int32_t finish(uint32_t id) {
        const int32_t length = DPTell(pool);
        if (length < 0 || DPClose(&pool) != 0) return PWS_PASSED_UP(id, -1);
        pool = nullptr;
        return length;
    }
    // The document is complete: put it in place of the file at path.
    static int16_t save(void *context, uint32_t id) {
        auto *target = static_cast<MemoryTarget *>(context);
        const int32_t length = target->finish(id);
        if (length < 0) return -1;
        int16_t s = TUSaveFile(target->path, target->buffer, length, nullptr);
        return s == 0 ? 0 : PWS_PASSED_UP(id, s);
    }
};

int16_t write_file(PWSObject *node, const char *path, PWSObject *subject, uint32_t flags, const char *given,
                   char **written, uint32_t id) {
    if (written) *written = nullptr;
    if (!node || !path) return PWS_BAD_ARGS(id);
    MemoryTarget target;
    target.path = path;
    if (!target.open(id)) return -1;
    const Commit commit{MemoryTarget::save, &target};
    return write_engine(node, target.pool, subject, flags, given, written, &commit, id);
}

}  // namespace

int16_t PWS_formNodeP_UFLWriteDocumentPool(PWSObject *node, PWSObject *pool, PWSObject *subject, uint32_t flags,
                                           const char *mimeType, char **writtenType) {
    return write_engine(node, pool, subject, flags, mimeType, writtenType, nullptr, PWS_FN_UFLWriteDocumentPool);
}

int16_t PWS_formNodeP_UFLWriteFormPool(PWSObject *node, PWSObject *pool, PWSObject *subject, uint32_t flags) {
    return write_engine(node, pool, subject, flags, nullptr, nullptr, nullptr, PWS_FN_UFLWriteFormPool);
}

int16_t PWS_formNodeP_UFLWriteDocument(PWSObject *node, const char *path, PWSObject *subject, uint32_t flags,
                                       const char *mimeType, char **writtenType) {
    return write_file(node, path, subject, flags, mimeType, writtenType, PWS_FN_UFLWriteDocument);
}

int16_t PWS_formNodeP_UFLWriteForm(PWSObject *node, const char *path, PWSObject *subject, uint32_t flags) {
    return write_file(node, path, subject, flags, nullptr, nullptr, PWS_FN_UFLWriteForm);
}

int16_t PWS_formNodeP_UFLWriteFormToString(PWSObject *node, char **text, PWSObject *subject, uint32_t flags) {
    if (text) *text = nullptr;
    if (!node || !text) return PWS_BAD_ARGS(PWS_FN_UFLWriteFormToString);
    const uint32_t version = PWS_formNodeP_UFLGetFormVersion(node);
    if (version == 0) return PWS_PASSED_UP(PWS_FN_UFLWriteFormToString, -1);
    if (version < UFL_FORM_VERSION_3_0_0) return PWS_FAIL(PWS_FN_UFLWriteFormToString, PWS_MSG_FL_NEEDS_UFDL_300);
    MemoryTarget target;
    if (!target.open(PWS_FN_UFLWriteFormToString)) return -1;
    int16_t s = write_engine(node, target.pool, subject, flags, nullptr, nullptr, nullptr, PWS_FN_UFLWriteFormToString);
    if (s != 0) return s;
    const char end = 0;
    if (DPWrite(&end, 1, 1, target.pool) != 1 || target.finish(PWS_FN_UFLWriteFormToString) < 0)
        return PWS_PASSED_UP(PWS_FN_UFLWriteFormToString, -1);
    *text = static_cast<char *>(target.buffer);
    target.buffer = nullptr;
    return 0;
}

int16_t PWS_formNodeP_UFLWriteOption(PWSObject *option, PWSObject *pool, uintptr_t writer1, uintptr_t writer2,
                                     uintptr_t writer3, uintptr_t *out1, uintptr_t *out2) {
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    if (!option) return PWS_BAD_ARGS(PWS_FN_UFLWriteOption);
    if (!fl_unpack_within(option)) return PWS_PASSED_UP(PWS_FN_UFLWriteOption, -1);
    FormLibData *data = fl_existing_global(option);
    const char *mime = data && data->readMIMEType ? data->readMIMEType : kDefaultMime;
    FLMimeParts parts;
    if (!parts.parse(mime)) return PWS_PASSED_UP(PWS_FN_UFLWriteOption, -1);
    PWSObject *parser = fl_find_parser_by_mime(option, parts.type, parts.subtype, PWS_FN_UFLWriteOption);
    if (!parser) return PWS_FAIL_TEXT(PWS_FN_UFLWriteOption, PWS_MSG_NO_PARSER, mime);
    int16_t s = ParserWriteOption(parser, option, pool, writer1, writer2, writer3, out1, out2);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLWriteOption, s);
}
