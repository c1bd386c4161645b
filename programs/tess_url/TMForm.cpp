/*
 * TMForm.cpp - making, freeing and writing out the framework's own small forms.
 */
#include <new>

#include "tess_url/tm_form.h"
#include "pws_stubs.h"
#include "pws_report.h"

TMFormOption *TMFormItem::find(const std::string &name) {
    if (indexed > options.size()) {  // options were taken away: index them afresh
        byName.clear();
        indexed = 0;
    }
    for (; indexed < options.size(); ++indexed) byName.emplace(options[indexed].name, indexed);
    auto found = byName.find(name);
    if (found != byName.end() && options[found->second].name == name) return &options[found->second];
    if (found == byName.end()) return nullptr;
    // An option was renamed after all: look the slow way, and index afresh next time.
    byName.clear();
    indexed = 0;
    for (TMFormOption &o : options)
        if (o.name == name) return &o;
    return nullptr;
}

TMForm *TMNewForm(const char *version, uint32_t id) {
    try {
        TMForm *form = new TMForm;
        form->pages.push_back(TMFormPage{"global", {TMFormItem{"global", "global", {{"version", version, {}}}}}});
        return form;
    } catch (...) {
        PWS_NO_MEMORY(id);
        return nullptr;
    }
}

void TMFreeForm(TMForm **form) {
    if (!form) return;
    delete *form;
    *form = nullptr;
}

namespace {

// A text as one line: names and values come from outside (a request's fields), and
// a line end or control character in them must not start a line of its own.  Line
// ends, tabs, the backslash and other control bytes are written as C escapes.
std::string one_line(const std::string &text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

}  // namespace

int16_t TMWriteForm(const TMForm *form, PWSObject *pool, uint32_t id) {
    if (!form || !pool) return PWS_BAD_ARGS(id);
    try {
        std::string text;
        for (const TMFormPage &page : form->pages) {
            text += "page " + one_line(page.id) + "\n";
            for (const TMFormItem &item : page.items) {
                text += "item " + one_line(item.type) + " " + one_line(item.id) + "\n";
                for (const TMFormOption &option : item.options) {
                    text += "option " + one_line(option.name) + " = " + one_line(option.value) + "\n";
                    for (size_t i = 0; i < option.elements.size(); ++i)
                        text += "element " + std::to_string(i) + " = " + one_line(option.elements[i]) + "\n";
                }
            }
        }
        if (!text.empty() && DPWrite(text.data(), 1, int32_t(text.size()), pool) != int32_t(text.size()))
            return PWS_FAIL(id, TE_MSG_CALL_FAILED);
    } catch (...) {
        return PWS_NO_MEMORY(id);
    }
    return 0;
}
