/*
 * CLBuildLater.cpp - the options the library gives the items of a form just read,
 * made a page at a time when something first reaches them.
 *
 * Building a form gives every ordinary item its itemprevious and itemnext and, in newer
 * forms, its state options ("off"): about four nodes and two reference texts a field,
 * nearly half again the memory of the form's own nodes, for options most pages never
 * show.  Where a page can have them made later with the very same result, the build
 * leaves them out and notes the page; they are made, exactly as the build would have
 * made them, before anything can tell they are missing:
 *
 * - an item's children are read (FNGetChildren), or the end of its options is passed
 *   (FNGetNext, FNGetLast), or a name is not found among them (the reference walk);
 * - an item's list of options changes shape (made first, so a new option goes after
 *   them, and an option named like one of them is found as the build would find it);
 * - a page or item is linked, unlinked, renamed or retyped: every page of the form is
 *   made first, since the references the options hold name pages and items as they
 *   stand when the build runs.
 *
 * Nothing else reaches an item's options without one of those (the first compute run
 * walks the records itself: the options it skips have neither computes nor triggers).
 * The form checker's own steps through an item's options pass over them (the viewer
 * checks every page of a form it opens): a page waits only where none of them could
 * draw a finding, so the check finds what it finds in the form built whole.
 * A page is left for later only when making its options later cannot differ from
 * making them now: the form is of version 3.2 or later, has no signature item and no
 * combobox, list or popup
 * (whose format checks may make values on cells), no default provider is asked, and
 * none of the page's items already has one of the options the build sets or would
 * have a value made by its format check.  The options are made as the build makes
 * them, with the form's computes held off as they are during the build, and past any
 * signature lock an item has gained since (the build's options were there before it).
 */
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "pws_report.h"

namespace {

// Whether builds may leave options for later (a test's switch to compare both ways).
bool g_buildLater = true;

// What a form's library record keeps about its pages still to be built.
struct Unbuilt {
    std::unordered_set<PWSObject *> pages;
    uint32_t linkVersion = 0;      // the version the build linked with
    uint32_t defaultsVersion = 0;  // the version the build's state options went by
};

Unbuilt *unbuilt_of(const FormLibData *data) { return data ? static_cast<Unbuilt *>(data->unbuilt) : nullptr; }

// Make the options of page, which has just been taken off the list of pages to build.
// 0, or -1 after the report of the first step that failed (the items before it keep
// what they were given, as a failing build leaves them).
int16_t build_page(FormLibData *data, PWSObject *page, uint32_t linkVersion, uint32_t defaultsVersion) {
    const int16_t computesOff = data->computesOff;
    data->computesOff = -1;  // as during the build: nothing runs, nothing is listed as changed
    const bool building = fl_set_building_later(true);
    int16_t s = 0;
    for (PWSObject *item = FNGetChildren(page); item && s == 0; item = FNGetNext(item)) {
        if (FNGetTypeCode(item) == FL_ITEM_GLOBAL) continue;
        // A form that declares no version is given no state options by the build.
        if (fl_link_item_own(item, linkVersion) != 0 ||
            (defaultsVersion != 0 && CLAddObjectDefaults(item, data, defaultsVersion) != 0))
            s = -1;
    }
    fl_set_building_later(building);
    data->computesOff = computesOff;
    return s;
}

// Take page off the form's list and build it, when it is on it.
void build_if_listed(FormLibData *data, PWSObject *page) {
    Unbuilt *u = unbuilt_of(data);
    if (!u || u->pages.erase(page) == 0) return;
    fl_unbuilt_page_count.fetch_sub(1, std::memory_order_relaxed);
    const uint32_t linkVersion = u->linkVersion, defaultsVersion = u->defaultsVersion;
    if (u->pages.empty()) {
        data->unbuilt = nullptr;
        delete u;
    }
    build_page(data, page, linkVersion, defaultsVersion);
}

// The form checker walks an item's options without having the ones still to be made
// made: only where none of them could draw a finding.  Those options have no checks of
// their own, so that is where the item's type takes every one of them in the form's
// version (an item of a type the library does not know has no such check at all).
// declared is the version the item's form declares (the same for every item of a page).
bool checker_finds_nothing(PWSObject *item, uint32_t version, uint32_t declared) {
    const uint16_t type = FNGetTypeCode(item);
    if (type == CD_ITEM_UNKNOWN) return true;
    for (uint16_t code : {FL_OPTION_ITEMPREVIOUS, FL_OPTION_ITEMNEXT})
        if (CDOptionOKByTypeCode(version, type, code) != 0) return false;
    if ((declared >> 24) < 4) return true;
    for (uint16_t code : fl_item_state_options(type))
        if (CDOptionOKByTypeCode(version, type, code) != 0) return false;
    return true;
}

}  // namespace

bool fl_is_built_option(uint16_t code) {
    return (code >= FL_OPTION_ITEMFIRST && code <= FL_OPTION_PAGEPREVIOUS) ||
           (code >= FL_OPTION_ACTIVATED && code <= FL_OPTION_MOUSEOVER) || code == FL_OPTION_DIRTYFLAG;
}

void fl_build_page_of(PWSObject *item) {
    PWSObject *page = FNGetParentForm(item);
    if (page) build_if_listed(fl_existing_global(page), page);
}

void fl_build_form_of(PWSObject *node) {
    FormLibData *data = fl_existing_global(node);
    const Unbuilt *u = unbuilt_of(data);
    if (!u) return;
    std::vector<PWSObject *> pages;
    try {
        pages.assign(u->pages.begin(), u->pages.end());
    } catch (const std::bad_alloc &) {
        // One page at a time needs no memory of its own.
        while (const Unbuilt *left = unbuilt_of(data)) build_if_listed(data, *left->pages.begin());
        return;
    }
    for (PWSObject *page : pages) build_if_listed(data, page);
}

void fl_free_unbuilt(FormLibData *data) {
    Unbuilt *u = unbuilt_of(data);
    if (!u) return;
    fl_unbuilt_page_count.fetch_sub(static_cast<int64_t>(u->pages.size()), std::memory_order_relaxed);
    data->unbuilt = nullptr;
    delete u;
}

bool fl_build_later_allowed(PWSObject *form, const FormLibData *data, uint32_t version) {
    if (!g_buildLater || version < kVersionLinked || (data->readFlags & kReadFlagDefaults)) return false;
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page))
        for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item)) {
            const uint16_t type = FNGetTypeCode(item);
            if (type == FL_ITEM_SIGNATURE || type == FL_ITEM_COMBOBOX || type == FL_ITEM_LIST || type == FL_ITEM_POPUP)
                return false;
        }
    return true;
}

bool fl_page_may_build_later(PWSObject *page, uint32_t version) {
    // Read from the form's version option once for the page, not once an item.
    const uint32_t declared = fl_declared_version(page);
    for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item)) {
        if (FNGetTypeCode(item) == FL_ITEM_GLOBAL) continue;
        if (!checker_finds_nothing(item, version, declared)) return false;
        const bool formatChecked = CDOptionOKByTypeCode(version, FNGetTypeCode(item), FL_OPTION_FORMAT) == 0;
        bool format = false, value = false;
        for (PWSObject *option = FNGetChildren(item); option; option = FNGetNext(option)) {
            const uint16_t code = FNGetTypeCode(option);
            if (fl_is_built_option(code)) return false;
            format = format || code == FL_OPTION_FORMAT;
            value = value || code == FL_OPTION_VALUE;
        }
        if (formatChecked && format && !value) return false;
    }
    return true;
}

int16_t fl_build_page_later(PWSObject *page, FormLibData *data, uint32_t version) {
    Unbuilt *u = unbuilt_of(data);
    try {
        if (!u) {
            u = new Unbuilt;
            u->linkVersion = version;
            u->defaultsVersion = fl_declared_version(page);
            data->unbuilt = u;
        }
        u->pages.insert(page);
    } catch (const std::bad_alloc &) {
        if (u && u->pages.empty()) {
            data->unbuilt = nullptr;
            delete u;
        }
        // Without room to note the page, its options are made now, as without this room.
        return build_page(data, page, version, fl_declared_version(page));
    }
    fl_unbuilt_page_count.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

void fl_set_build_later(bool allowed) { g_buildLater = allowed; }
