/*
 * FLReadGlobals.cpp - giving the pages of a freshly read form their global items
 * without walking the form for each one.
 *
 * A new global item is linked to the globals of the pages beside its page.  Made page
 * by page in order, the way after the page passes every later page that has none yet,
 * reading each of them through: a form of a thousand pages is read a million times.
 * Here one look at the form tells which pages had a global item as read; while the
 * pages are given theirs in order, every real page before the one at hand has one, so
 * the page before is the previous real page and the page after the next one that had
 * a global as read, going round the form's ends as the walk would.  Everything else is
 * UFLCreate's own work, so the form comes out as fl_add_page_globals leaves it.
 */
#include <cassert>
#include <cstddef>
#include <new>
#include <vector>

#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore_names.h"
#include "pws_report.h"
#include "pws_stubs.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// A child of the form as the read left it.
struct PageSeen {
    PWSObject *page;
    bool real;        // a page of the form's own
    bool hadGlobal;   // a real page with a global item as read
    size_t nextHad;   // the next real page after it with a global item as read, or kNone
};

}  // namespace

int16_t fl_add_page_globals_in_order(PWSObject *xfdl, PWSObject *form, uint32_t id) {
    std::vector<PageSeen> pages;
    try {
        for (PWSObject *p = FNGetChildren(form); p; p = FNGetNext(p)) {
            const bool real = fl_is_real_page(p);
            pages.push_back(PageSeen{p, real, real && fl_page_global(p) != nullptr, kNone});
        }
    } catch (const std::bad_alloc &) {
        return PWS_NO_MEMORY(id);
    }
    size_t firstReal = kNone, lastHad = kNone;
    for (size_t i = pages.size(), next = kNone; i-- > 0;) {
        pages[i].nextHad = next;
        if (pages[i].hadGlobal) {
            next = i;
            if (lastHad == kNone) lastHad = i;
        }
        if (pages[i].real) firstReal = i;
    }
    size_t previousReal = kNone;
    for (size_t i = 0; i < pages.size(); ++i) {
        PWSObject *page = pages[i].page;
        // Making global items moves no page: the list taken at the start is still the form's.
        assert(FNGetParentForm(page) == form);
        if (!fl_starts_with_global_item(page)) {
            FLPagesBeside beside;
            const FLPagesBeside *known = nullptr;
            if (pages[i].real) {
                beside.wrappedBack = previousReal == kNone;
                beside.before = !beside.wrappedBack ? pages[previousReal].page
                                : lastHad != kNone && lastHad > i ? pages[lastHad].page
                                                                  : page;
                beside.wrappedOn = pages[i].nextHad == kNone;
                beside.after = !beside.wrappedOn ? pages[pages[i].nextHad].page : pages[firstReal].page;
                known = &beside;
            }
            PWSObject *global =
                fl_create_node(xfdl, page, UFL_CREATE_FIRST_CHILD, "global", nullptr, nullptr, "global", known);
            if (!global) return PWS_PASSED_UP(id, -1);
            // Every page found beside has its global item now (a page alone is its own).
            assert(!known || (fl_page_global(beside.before) && fl_page_global(beside.after)));
        }
        if (pages[i].real) previousReal = i;
    }
    return 0;
}
