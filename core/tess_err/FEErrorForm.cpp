/*
 * FEErrorForm.cpp - the errors of an error system turned into a form that a
 * program shows: the most severe last error in the form's label, the history in
 * its field.
 *
 * The form is read through the form library from a form resource (the program's,
 * named by global 1062, else the core's built-in one).  While the form is built
 * the error-system table is switched off, so that the form library's own failures
 * neither reach the history being shown nor run its handlers; every failure is
 * answered as a status instead.  A hook kept in global 1060 may take over any step.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_resources.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tess_errform.h"
#include "tess_glbl.h"
#include "tu_misc.h"
#include "ufl_node.h"

namespace {

// The `value` option, and the reference scope that makes "*.NAME" name an item of any page.
constexpr uint32_t kOptionValue = 0x4036;
constexpr int32_t kLabelColumns = 50;

// A cp_malloc text that frees itself.
struct Text {
    char *p = nullptr;
    Text() = default;
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() { cp_free(p); }
};

// The value of a global, 0 for one never registered; other failures are answered.
int16_t global_or_zero(uint32_t key, uintptr_t &value) {
    int16_t s = TGLookUpGlobal(theGlobalSystem, key, &value);
    if (s == TG_MSG_NO_SUCH_GLOBAL) {
        value = 0;
        return 0;
    }
    return s;
}

// The hook's step: true when there is a hook and it did the step itself.
bool hook_did(FEErrorFormFunc hook, int32_t system, uint32_t step, PWSObject **form) {
    return hook && hook(theGlobalSystem, system, step, form) == 0;
}

// Read the form from resource number (the layout: 32-bit little-endian length, document).
int16_t read_form_resource(uint32_t number, PWSObject **form) {
    const void *data = nullptr;
    uintptr_t resource = 0;
    int16_t s = TGLoadResource(theGlobalSystem, nullptr, number, &data, &resource);
    if (s != 0) return s;
    if (!data) return PWS_MSG_ERROR_FORM_NO_DATA;
    const auto *bytes = static_cast<const unsigned char *>(data);
    const size_t size = reinterpret_cast<const PWSDataResource *>(resource)->size;
    uint32_t length = 0;
    if (size >= 4)
        length = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    // A length beyond the resource's own bytes would read past them: such a resource
    // holds no readable form.
    if (size < 4 || length > size - 4 || length > INT32_MAX) {
        TGReleaseResource(theGlobalSystem, &data, &resource);
        return PWS_MSG_ERROR_FORM_UNREADABLE;
    }
    // A read-only pool: the bytes are never written, moved or freed through it.
    void *body = const_cast<unsigned char *>(bytes + 4);
    PWSObject *pool = DPOpenMem(&body, static_cast<int32_t>(length), "rb");
    if (!pool) {
        TGReleaseResource(theGlobalSystem, &data, &resource);
        return PWS_MSG_ERROR_FORM_NO_POOL;
    }
    *form = UFLReadFormPool(pool, 0);
    DPClose(&pool);
    TGReleaseResource(theGlobalSystem, &data, &resource);
    return *form ? 0 : PWS_MSG_ERROR_FORM_UNREADABLE;
}

// The system's own text for an errno value.
std::string os_error_text(int32_t code) {
    if (!strerrorname_np(code)) return "Unrecognized Operating System error";
    char buf[256];
    return strerror_r(code, buf, sizeof buf);
}

// The text of the most severe last error: its message and its extra text.
int16_t error_text(int32_t system, std::string &out) {
    static const int32_t kBySeverity[] = {TE_FATAL, TE_ERROR, TE_OSERROR, TE_ERRORINFO, TE_SECURITY, TE_WARNING};
    int32_t type = 0, code = 0;
    uint32_t message = 0;
    Text extra;
    for (int32_t wanted : kBySeverity) {
        cp_free(extra.p);
        extra.p = nullptr;
        type = wanted;
        code = 0;
        message = 0;
        TERetrieveErrorBySystem(system, nullptr, &type, &code, nullptr, &message, &extra.p, nullptr, nullptr);
        if (type != 0) break;  // filled since the last clearing; else the empty WARNING stays
    }
    std::string text;
    Text found;
    if (message != TE_MSG_NO_MESSAGE) {
        int16_t s = TGLookUpString(theGlobalSystem, message, &found.p);
        if (s == PWS_MSG_OUT_OF_MEMORY) return s;
        if (s != 0) {
            char number[32];
            std::snprintf(number, sizeof number, "Message=%lu", static_cast<unsigned long>(message));
            out = number;
            if (extra.p) out.append(" ").append(extra.p);
            return 0;
        }
        text = found.p ? found.p : "";
    }
    if (type == TE_OSERROR && code != 0) text = os_error_text(code);
    if (!text.empty() && extra.p)
        out = text + " " + extra.p;
    else if (!text.empty())
        out = text;
    else if (extra.p)
        out = extra.p;
    else
        out = "Unknown error";
    return 0;
}

// The label shows the error text wrapped at 50 columns, sized to fit it.
int16_t fill_label(int32_t system, PWSObject *label) {
    std::string text;
    int16_t s = error_text(system, text);
    if (s != 0) return s;
    Text wrapped;
    int32_t lines = 0;
    s = TUWordWrap(text.c_str(), kLabelColumns, "\r\n", &wrapped.p, &lines, 0);
    if (s != 0) return s;
    char columns[16], height[16];
    std::snprintf(columns, sizeof columns, "%ld", static_cast<long>(kLabelColumns));
    std::snprintf(height, sizeof height, "%hd", static_cast<short>(lines));
    if ((s = UFLSetLiteralByRef(label, nullptr, kOptionValue, wrapped.p)) != 0) return s;
    if ((s = UFLSetLiteralByRef(label, "size[0]", 0, columns)) != 0) return s;
    return UFLSetLiteralByRef(label, "size[1]", 0, height);
}

// The whole history, source places and all, goes to the debug log (when it is kept),
// line by line: a developer traces there what the form only names.
void log_for_developers(const char *history) {
    for (const char *line = history; *line;) {
        const char *end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        size_t shown = length;
        while (shown > 0 && line[shown - 1] == '\r') --shown;
        if (shown > 0) DebugStringf("error form: %.*s", static_cast<int>(shown), line);
        line += length + (end ? 1 : 0);
    }
}

// Everything after the table is switched off; *form holds whatever form exists.
int16_t build(int32_t system, PWSObject **form) {
    uintptr_t value = 0;
    int16_t s = global_or_zero(TG_KEY_ERROR_FORM_FUNCTION, value);
    if (s != 0) return s;
    auto hook = reinterpret_cast<FEErrorFormFunc>(value);

    if (hook && hook(theGlobalSystem, system, FE_BUILD_FORM_STRUCTURE, form) != 0) {
        *form = nullptr;
        hook = nullptr;  // a hook that declines the form sees none of the later steps
    }
    if (!*form) {
        if ((s = global_or_zero(TG_KEY_ERROR_FORM_RESOURCE, value)) != 0) return s;
        const uint32_t number = value ? static_cast<uint32_t>(value) : FE_TESSEL_DEFAULT_FORM_ID;
        if ((s = read_form_resource(number, form)) != 0) return s;
    }

    if (!hook_did(hook, system, FE_BUILD_PROGRAM_NAME, form)) {
        if (PWSObject *item = UFLDereference(*form, "*.PROGRAM_NAME", 0, UFL_SCOPE_ITEM)) {
            if ((s = TGLookUpGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, &value)) != 0) return s;
            const char *name = reinterpret_cast<const char *>(value);
            if ((s = UFLSetLiteralByRef(item, nullptr, kOptionValue, name ? name : "")) != 0) return s;
        }
    }
    if (!hook_did(hook, system, FE_BUILD_ERROR_MESSAGE, form)) {
        if (PWSObject *label = UFLDereference(*form, "*.ERROR_LABEL", 0, UFL_SCOPE_ITEM))
            if ((s = fill_label(system, label)) != 0) return s;
    }
    if (!hook_did(hook, system, FE_BUILD_ERROR_HISTORY, form)) {
        if (PWSObject *field = UFLDereference(*form, "*.ERROR_HISTORY_FIELD", 0, UFL_SCOPE_ITEM)) {
            Text history;
            // The system exists (checked first), so no copy means no memory.
            if (!(history.p = TEGetErrorStackBySystem(system))) return PWS_MSG_OUT_OF_MEMORY;
            log_for_developers(history.p);
            // The form goes to whoever made the request, a remote client included: it
            // tells what failed, never where in our sources or when they were built.
            TEDropSourcePlaces(history.p);
            if ((s = UFLSetLiteralByRef(field, nullptr, kOptionValue, history.p)) != 0) return s;
        }
    }
    return 0;
}

}  // namespace

int16_t FEGetErrorFormBySystem(TEHandle, int32_t system, PWSObject **out) {
    if (!out) return PWS_MSG_INVALID_PARAMETERS;
    *out = nullptr;
    // A system that does not exist has no errors to show: refused like a bad argument.
    if (TEGetErrorSeedBySystem(system) < 0) return PWS_MSG_INVALID_PARAMETERS;
    int16_t s = TEDisableSystem(theGlobalSystem);
    if (s != 0) return s;
    PWSObject *form = nullptr;
    try {
        s = build(system, &form);
    } catch (...) {
        // Nothing is reported while the table is off: the status says it all.
        s = PWS_MSG_OUT_OF_MEMORY;
    }
    if (s != 0 && form) {
        UFLDestroy(form);
        form = nullptr;
    }
    TEEnableSystem(theGlobalSystem);
    *out = form;
    return s;
}

int16_t FEGetErrorForm(TEHandle handle, PWSObject **form) { return FEGetErrorFormBySystem(handle, 0, form); }
