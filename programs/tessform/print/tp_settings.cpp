/*
 * tp_settings.cpp - reading printsettings and walking the pages to print (see
 * tp_settings.h).  The option is an array of named elements; the elements are found
 * by name among each level's children.
 */
#include "tessform/print/tp_settings.h"

#include <cstdlib>
#include <cstring>

#include "pws_stubs.h"
#include "tessform/render/tr_node_text.h"

namespace tessform {

namespace {

constexpr const char *kSettings = "printsettings";

}  // namespace

// A null node gives a null result, so lookups can be nested without a check at each level. Among
// children of the same name the first wins.
PWSObject *ChildNamed(PWSObject *node, const char *name) {
    for (PWSObject *child = node ? UFLGetChildren(node) : nullptr; child; child = UFLGetNext(child))
        if (NodeName(child) == name) return child;
    return nullptr;
}

PWSObject *FormPrintSettings(PWSObject *form) {
    // The global item is sought among the children of the form's first child, one level deeper
    // than for a page.
    return ChildNamed(ChildNamed(form ? UFLGetChildren(form) : nullptr, "global"), kSettings);
}

PrintSettings ReadPrintSettings(PWSObject *form, PWSObject *page, PWSObject *actionItem) {
    PrintSettings s;
    // The nearest option found supplies every setting. An element it lacks keeps its default and
    // is not looked up in the page's or form's option.
    PWSObject *node = ChildNamed(actionItem, kSettings);
    if (!node) node = ChildNamed(ChildNamed(page, "global"), kSettings);
    if (!node) node = FormPrintSettings(form);
    s.node = node;
    if (!node) return s;
    if (PWSObject *dialog = ChildNamed(node, "dialog")) {
        // A missing active entry is not "off": the dialog is shown.
        s.dialogOff = NodeValue(ChildNamed(dialog, "active")) == "off";
        // Text that is not a number reads as 0, the same as no count given.
        if (PWSObject *copies = ChildNamed(dialog, "copies")) s.copies = std::atoi(NodeValue(copies).c_str());
        s.landscape = NodeValue(ChildNamed(dialog, "orientation")) == "landscape";
        if (PWSObject *pages = ChildNamed(dialog, "printpages")) {
            s.pageChoiceEnabled = NodeValue(ChildNamed(pages, "active")) == "on";
            s.currentPageChosen = NodeValue(ChildNamed(pages, "choice")) == "current";
        }
    }
    if (PWSObject *pages = ChildNamed(node, "pages")) s.pageFilter = UFLGetChildren(pages);
    if (PWSObject *border = ChildNamed(node, "borderwidth")) {
        s.borderGiven = true;
        // The comparison is on text, so "00" also counts as a border.
        s.border = NodeValue(border) != "0";
    }
    return s;
}

PWSObject *NextPrintPage(PWSObject *page, PWSObject *filter) {
    PWSObject *next = page ? UFLGetNext(page) : nullptr;
    const std::string kind = NodeValue(filter);
    if (!filter || (kind != "keep" && kind != "omit")) return next;
    const bool keep = kind == "keep";
    for (; next; next = UFLGetNext(next)) {
        const std::string name = NodeName(next);
        bool listed = false;
        // The scan starts after the filter node, which holds the keyword and not a page name.
        for (PWSObject *e = UFLGetNext(filter); e && !listed; e = UFLGetNext(e)) listed = NodeValue(e) == name;
        // With "keep", "A", "C" and pages A, B, C, the call from A passes over B (not listed) and
        // returns C; with "omit" it returns B.
        if (listed == keep) return next;
    }
    return nullptr;
}

}  // namespace tessform
