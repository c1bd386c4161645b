/*
 * TMForm.cpp - the framework's own forms, made through the form library.
 *
 * The skeleton (global page, the page and its item) is read by the library from a
 * small UFDL text, so the form is what a reader would have made of it, written back
 * in the same language; options and elements are then added node by node.  Nothing
 * from outside ever becomes part of that text: names and values reach the form only
 * as the node's identifier and literal value.
 */
#include <new>
#include <string>

#include "cp_mem.h"
#include "tess_url/tm_form.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "tess_err.h"
#include "ufl_node.h"

namespace {

// Forms read with their computes on (there are none) and as any reader would.
constexpr uint32_t kReadFlags = 0;

// The identifier of node (its own storage), or NULL.
const char *identifier_of(PWSObject *node) {
    char *id = nullptr;
    if (UFLGetInfo(node, nullptr, nullptr, nullptr, &id) != 0) return nullptr;
    return id;
}

// The child of parent named name, or NULL.
PWSObject *child_named(PWSObject *parent, const char *name) {
    for (PWSObject *n = UFLGetChildren(parent); n; n = UFLGetNext(n)) {
        const char *id = identifier_of(n);
        if (id && std::string(id) == name) return n;
    }
    return nullptr;
}

}  // namespace

PWSObject *tm_new_form(const char *version, const char *pageName, const char *itemType, const char *itemId,
                       PWSObject **item, uint32_t id) {
    *item = nullptr;
    PWSObject *form = nullptr;
    try {
        // Only the framework's own constant words go into the text.
        const std::string text = std::string("version = \"") + version + "\";\n" + pageName + " = new page\n{\n     " +
                                 itemId + " = new " + itemType + " { }\n}\n";
        form = UFLReadFormFromString(text.c_str(), kReadFlags);
    } catch (...) {
        PWS_NO_MEMORY(id);
        return nullptr;
    }
    if (!form) {
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    PWSObject *page = child_named(form, pageName);
    PWSObject *made = page ? child_named(page, itemId) : nullptr;
    if (!made) {
        UFLDestroy(form);
        PWS_FAIL(id, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    // Building is many small changes: the computes run once when it is done
    // (tm_finish_form), not after every option.
    if (UFLSetActiveForComputationalSystem(form, -1) != 0) {
        UFLDestroy(form);
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    *item = made;
    return form;
}

int16_t tm_finish_form(PWSObject *form, uint32_t id) {
    return UFLSetActiveForComputationalSystem(form, 0) == 0 ? 0 : PWS_PASSED_UP(id, -1);
}

TMItemBuilder::TMItemBuilder(PWSObject *item) : item_(item) {
    for (PWSObject *n = UFLGetChildren(item); n; n = UFLGetNext(n)) {
        lastOption_ = n;
        const char *name = identifier_of(n);
        if (name) byName_.emplace(name, n);
    }
}

PWSObject *TMItemBuilder::option(const std::string &name) const {
    auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

TMItemBuilder::Elements &TMItemBuilder::elements_of(PWSObject *parent) {
    auto known = elements_.find(parent);
    if (known != elements_.end()) return known->second;
    Elements found;
    for (PWSObject *n = UFLGetChildren(parent); n; n = UFLGetNext(n), ++found.count) found.last = n;
    return elements_.emplace(parent, found).first->second;
}

// Placed after the last sibling: appending as a last child would walk every sibling.
PWSObject *TMItemBuilder::add_option(const std::string &name, const char *value, uint32_t id) {
    PWSObject *made = lastOption_ ? UFLCreate(lastOption_, UFL_CREATE_AFTER, nullptr, value, nullptr, name.c_str())
                                  : UFLCreate(item_, UFL_CREATE_LAST_CHILD, nullptr, value, nullptr, name.c_str());
    if (!made) {
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    lastOption_ = made;
    byName_.emplace(name, made);  // the first of a name stays the one found
    return made;
}

PWSObject *TMItemBuilder::add_element(PWSObject *parent, const char *value, uint32_t id) {
    Elements &kids = elements_of(parent);
    PWSObject *made = kids.last ? UFLCreate(kids.last, UFL_CREATE_AFTER, nullptr, value, nullptr, nullptr)
                                : UFLCreate(parent, UFL_CREATE_LAST_CHILD, nullptr, value, nullptr, nullptr);
    if (!made) {
        PWS_PASSED_UP(id, -1);
        return nullptr;
    }
    kids.last = made;
    ++kids.count;
    return made;
}

PWSObject *TMItemBuilder::element_at(PWSObject *parent, size_t index, uint32_t id) {
    Elements &kids = elements_of(parent);
    if (index + 1 == kids.count) return kids.last;
    if (index < kids.count) {
        PWSObject *n = UFLGetChildren(parent);
        for (size_t i = 0; i < index && n; ++i) n = UFLGetNext(n);
        return n;
    }
    PWSObject *made = nullptr;
    while (kids.count <= index)
        if (!(made = add_element(parent, nullptr, id))) return nullptr;
    return made;
}
