/*
 * FLTReport.cpp - how one finding reaches the caller: the run's level and the
 * callback's earlier answers decide whether it is shown; then the message text,
 * the reported node's reference and line, and an excerpt of the form's source
 * (the current option written back through the form's own writer, or the item's
 * head) with the stretch to highlight.  Also the small word and name tests the
 * checkers share.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "flint/flt_private.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_glbl.h"
#include "tu_string.h"

namespace {

constexpr uint32_t kId = PWS_FN_FLTCheckForm;
constexpr size_t kLongestExcerpt = 255;
const char kCut[] = " ...";
const char kUnknown[] = "UNKNOWN";

// A cp_malloc text freed when the holder goes.
struct Owned {
    char *text = nullptr;
    ~Owned() { cp_free(text); }
};

// The media type of a MIME text (before any parameters), lower-cased.
std::string media_type(const char *mime) {
    std::string type(mime ? mime : "");
    type = type.substr(0, type.find(';'));
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back()))) type.pop_back();
    for (char &c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

// The option written as source text through the form's writer, with the stretch of
// target in it; false (nothing written) when the writer is missing or fails.
bool write_option(PWSObject *option, PWSObject *target, std::string &text, size_t &start, size_t &end) {
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    if (!pool) return false;
    uintptr_t from = 0, to = 0;
    int16_t s = -1;
    int32_t size = -1;
    try {
        s = UFLWriteOption(option, pool, 0, 0, reinterpret_cast<uintptr_t>(target), &from, &to);
        size = DPTell(pool);
    } catch (...) {
        // A writer that throws through the C interface still leaves no pool behind.
        DPClose(&pool);
        cp_free(buffer);
        throw;
    }
    if (DPClose(&pool) != 0 && pool) {
        // A pool whose close failed has already given up its state: let the object go.
        PWSObject_DeleteObject(pool);
        cp_free(buffer);
        return false;
    }
    const bool written = s == 0 && size >= 0;
    if (written && buffer) {
        try {
            text.assign(static_cast<const char *>(buffer), static_cast<size_t>(size));
        } catch (...) {
            cp_free(buffer);
            throw;
        }
    }
    cp_free(buffer);
    start = std::min<size_t>(from, text.size());
    end = std::min<size_t>(std::max<uintptr_t>(from, to), text.size());
    return written;
}

}  // namespace

int16_t flt_node_info(PWSObject *node, FLTNodeInfo &info, uint32_t id) {
    char *type = nullptr, *value = nullptr, *compute = nullptr, *name = nullptr;
    const int16_t s = UFLGetInfo(node, &type, &value, &compute, &name);
    if (s != 0) return PWS_PASSED_UP(id, s);
    info.type = type ? type : "";
    info.value = value ? value : "";
    info.compute = compute ? compute : "";
    info.name = name ? name : "";
    return 0;
}

void flt_cut_excerpt(std::string &text, int32_t &start, int32_t &length) {
    if (text.size() > kLongestExcerpt) {
        size_t keep = kLongestExcerpt - (sizeof kCut - 1);
        // Never end inside a character: step back over continuation bytes.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0u) == 0x80u) --keep;
        text.resize(keep);
        text += kCut;
    }
    const auto size = static_cast<int32_t>(text.size());
    start = std::clamp<int32_t>(start, 0, size);
    length = std::clamp<int32_t>(length, 0, size - start);
}

namespace {

// Whether a finding of severity reaches the callback (the run's level and its earlier answers).
bool shown(const FLTCheckState &st, int16_t severity) {
    return st.lastCode != FLT_CODE_STOP && st.lastCode != FLT_CODE_CANCEL &&
           !(st.errorsOnly && severity < FLT_SEVERITY_ERROR) && severity >= st.level;
}

}  // namespace

void flt_report(FLTCheckState &st, uint32_t message, FLTHighlight highlight, PWSObject *node, int16_t severity) {
    if (severity >= FLT_SEVERITY_ERROR) st.errorFree = 0;
    if (!shown(st, severity)) return;
    Owned text;
    if (TGLookUpString(theGlobalSystem, message, &text.text) != 0 || !text.text) return;
    try {
        PWSObject *current = st.option ? st.option : st.item;
        int32_t line = 0;
        if (current && UFLGetLineNumbers(current, &line, nullptr) != 0) line = 0;
        PWSObject *reported = node ? node : current;

        Owned mime;
        std::string type;
        if (st.form && UFLGetReadMIMEType(st.form, &mime.text) == 0) type = media_type(mime.text);
        const bool zyr = type == "application/zyr_form";
        std::string excerpt;
        size_t from = 0, to = 0;
        if (st.option) {
            std::string written;
            if (write_option(st.option, reported, written, from, to)) {
                if (zyr) {
                    const std::string prefix = std::string(*st.optionName ? st.optionName : kUnknown) + " = ";
                    excerpt = prefix + written + ";";
                    from += prefix.size();
                    to += prefix.size();
                } else {
                    excerpt = written;
                }
            }
        } else if (st.item) {
            const char *name = *st.itemInfo.name ? st.itemInfo.name : kUnknown;
            const char *itemType = *st.itemInfo.type ? st.itemInfo.type : kUnknown;
            if (zyr)
                excerpt = std::string(name) + " = new " + itemType;
            else if (type == "application/x-xfdl")
                excerpt = std::string("<") + st.itemInfo.type + " sid=\"" + st.itemInfo.name + "\">\n\t...\n</" +
                          st.itemInfo.type + ">";
        }

        std::string reference;
        bool haveReference = false;
        if (reported) {
            Owned ref;
            const int16_t s = UFLGetReference(reported, &ref.text);
            if (s != 0 || !ref.text) {
                PWS_PASSED_UP(kId, s != 0 ? s : -1);
                st.lastCode = FLT_CODE_STOP;
                return;
            }
            reference = ref.text;
            if (line != 0) reference += " Line #" + std::to_string(static_cast<unsigned long>(line));
            haveReference = true;
        }

        int32_t start = 0, length = 0;
        switch (highlight) {
            case FLT_HL_NAME:
                length = static_cast<int32_t>(std::strlen(st.option ? st.optionName : st.itemInfo.name));
                break;
            case FLT_HL_NODE:
                if (st.option) {
                    start = static_cast<int32_t>(from);
                    length = static_cast<int32_t>(to - from);
                } else {
                    length = static_cast<int32_t>(excerpt.size());
                }
                break;
            case FLT_HL_ALL:
                length = static_cast<int32_t>(excerpt.size());
                break;
            case FLT_HL_NONE:
                break;
        }
        flt_cut_excerpt(excerpt, start, length);
        // The elements the checker read may be ones the form library makes only for the
        // walk and lets go of after it: asked for outside the walk, they stay, so the
        // callback finds the option whole and the node reported stays what it was.
        if (st.option) UFLGetChildren(st.option);
        st.lastCode = st.callback(st.userData, text.text, haveReference ? reference.c_str() : nullptr,
                                  excerpt.c_str(), start, length, severity);
        // "From now on" holds even when a later report is answered otherwise.
        if (st.lastCode == FLT_CODE_ERRORS_ONLY) st.errorsOnly = true;
    } catch (...) {
        PWS_NO_MEMORY(kId);
        st.lastCode = FLT_CODE_STOP;
    }
}

bool flt_in_list(const char *word, const FLTWords &list) {
    if (!word) return false;
    for (size_t i = 0; i < list.count; ++i)
        if (std::strcmp(word, list.words[i]) == 0) return true;
    return false;
}

bool flt_name_chars_ok(const char *name) {
    for (const char *p = name; p && *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
            return false;
    }
    return true;
}

bool flt_whole_number(const char *text, int64_t *number) {
    if (!text || !TUStrNumeric(text)) return false;
    errno = 0;
    long long value = std::strtoll(text, nullptr, 10);
    *number = static_cast<int64_t>(value);  // ERANGE leaves it at the nearest end, out of every range
    return true;
}

void flt_report_element(FLTCheckState &st, uint32_t message, const FLTElement &element, int16_t severity) {
    PWSObject *node = element.node;
    // An element read as text has its node made only for a finding the callback sees.
    if (!node && shown(st, severity) && !(node = flt_element_node(element))) {
        if (severity >= FLT_SEVERITY_ERROR) st.errorFree = 0;
        PWS_PASSED_UP(kId, -1);
        st.lastCode = FLT_CODE_STOP;
        return;
    }
    flt_report(st, message, FLT_HL_NODE, node, severity);
}
