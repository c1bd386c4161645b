// The page pane: its item list, extent and scroll ranges, the page set-up (with the
// controls that wait for the visible area), radio rings, the focus order, scrolling
// an item into view, control notifications and cell choices, the layout pass, item checks before an action and the conversion of
// every item's place to absolute coordinates.
#include "tessform/viewer/tv_pane.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_layout_rect.h"
#include "tessform/render/tr_node_text.h"
#include "tessform/viewer/tv_texts.h"
#include "tessform/viewer/tv_viewer.h"
#include "tv_ids.h"
#include "ufl_node.h"

namespace tessform {

// Decides which items can be the current item after set-up and which ones Walk may stop at.
// Labels, lines, boxes, spacers, tablets and cells are left out.
bool IsFocusableType(uint32_t typeCode) {
    switch (typeCode) {
    case FL_ITEM_BUTTON: case FL_ITEM_CHECK: case FL_ITEM_COMBOBOX: case FL_ITEM_FIELD: case FL_ITEM_LIST:
    case FL_ITEM_POPUP: case FL_ITEM_RADIO:
        return true;
    default:
        return false;
    }
}

namespace {

// The types whose control may wait until the visible area reaches the item: their
// controls hold nothing the item does not until the user works in them (a field's text
// is its value until typed into, and typing needs the control).  Radios (kept to one
// checked per group through their controls), checks, the cell lists and tablets are
// made at the set-up.
bool defers_control(uint32_t type) {
    return type == FL_ITEM_FIELD || type == FL_ITEM_LABEL || type == FL_ITEM_BUTTON || type == FL_ITEM_LINE;
}

// Where an item's windows may draw: its rectangle (its control as wide as the item or
// its own width, the label shifted by the left edge) and a pixel round it (labels and
// edge strips one past the right and bottom, a list one before the left and top), and
// with the boundary check its outline from kBoundaryOutlineAbove pixels above it.

LayoutRect drawn_area(const TFormObject *item, bool boundaryCheck) {
    // An item at 10,20 sized 100 by 30, with no wider control and no left edge, gives the area
    // 9,19 sized 102 by 32. The boundary check moves the top further up and adds the same amount
    // to the height, so the bottom stays put.
    LayoutRect r;
    const int above = boundaryCheck ? kBoundaryOutlineAbove : 0;
    const int width = std::max(item->layout.width, item->size.controlWidth) + std::max(0, item->edgeLeft);
    r.SetAll(item->layout.x - 1, item->layout.y - 1 - above, width + 2, item->layout.height + 2 + above);
    return r;
}

// The comparisons are strict, so rectangles that merely touch do not meet: one from 0 with width
// 10 and one starting at 10 stay apart.
bool meet(const LayoutRect &a, const LayoutRect &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

// Gives the scroll ranges in whole units, zero where no bar is needed. With a unit of 10, content
// 105 by 300 in a window 100 by 200 overflows by 5 and 100. Each bar takes 10 from the other
// direction, making 15 and 110, and rounding up gives ranges 2 and 11.
void PaneScrollRanges(int contentWidth, int contentHeight, int width, int height, int *rangeX, int *rangeY) {
    const int bar = TFormPane::kScrollUnit;
    int e = contentWidth - width, f = contentHeight - height;
    // Overflows within one bar's size in both directions fit where the bars would go.
    if (e > 0 && f > 0 && e <= bar && f <= bar) e = f = 0;
    // A bar in one direction takes room from the other.
    if (e > 0) {
        f += bar;
        if (f > 0) e += bar;
    } else if (f > 0) {
        // Only the height overflows here, but its bar may cause an overflow in width. With a unit
        // of 10, content 5 narrower than the window and 50 taller ends with overflows of 5 and 60,
        // so both bars appear.
        e += bar;
        if (e > 0) f += bar;
    }
    // Whole units that cover the overflow, no more (no empty scrolling past the end).
    *rangeX = e > 0 ? (e + bar - 1) / bar : 0;
    *rangeY = f > 0 ? (f + bar - 1) / bar : 0;
}

TFormPane::TFormPane(TFormViewer &v, PWSObject *form, PWSObject *page, PWSObject *pane, bool toolbar)
    : viewer(v), formNode(form), pageNode(page), paneNode(pane), isToolbar(toolbar) {}

// Deleting the items goes through the viewer, its message tool and its list of built items, so the
// viewer's members must still be alive when a pane is destroyed.
TFormPane::~TFormPane() {
    ReleaseBackground();
    DeleteAll();
}

// A copy of the list in page order. The items themselves are not copied, so the pointers last only
// until DeleteAll.
std::vector<TFormObject *> TFormPane::Items() const {
    std::vector<TFormObject *> out;
    for (TFormObject *o = firstItem; o; o = o->nextInPane) out.push_back(o);
    return out;
}

// A pane without a window counts as enabled.
bool TFormPane::IsEnabled() const { return !window || window->IsEnabled(); }

// The pane takes ownership: DeleteAll deletes what was appended. List order is page order, on
// which layout, stacking and the set-up depend. The first item also gives the window its border.
void TFormPane::Append(TFormObject *item) {
    if (!item) return;
    item->nextInPane = nullptr;
    if (lastItem)
        lastItem->nextInPane = item;
    else
        firstItem = item;
    lastItem = item;
    if (!bordered) {
        bordered = true;
        if (window) window->SetBorder(true);
    }
}

void TFormPane::ComputeExtent() {
    contentWidth = contentHeight = 0;
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        contentWidth = std::max(contentWidth, o->layout.x + o->layout.width);
        contentHeight = std::max(contentHeight, o->layout.y + o->layout.height);
    }
    // The gap to the right and below is added only when there is an item, so an empty pane has no
    // extent and needs no scroll bars.
    if (firstItem) {
        contentWidth += kGapX;
        contentHeight += kGapY;
    }
    extent = LayoutRect{};
    extent.width = contentWidth;
    extent.height = contentHeight;
}

// Relies on the content size left by ComputeExtent. The ranges are set before scrolling, since
// ScrollToItem reads them back from the window.
void TFormPane::Place(int x, int y, int width, int height) {
    if (!window) return;
    window->Place(x, y, width, height);
    int rx = 0, ry = 0;
    PaneScrollRanges(contentWidth, contentHeight, width, height, &rx, &ry);
    window->SetScrollRanges(rx, ry);
    // The toolkit tells the window its size again, unchanged, after controls are added
    // to it (as scrolling makes them): that leaves the view where the user put it.
    const std::array<int, 6> placement{x, y, width, height, rx, ry};
    const bool unchanged = placed_ && placement == placement_;
    placement_ = placement;
    placed_ = true;
    // With no item given, the current item is brought into view, because a new size or range may
    // have hidden it.
    if (!unchanged) ScrollToItem(nullptr);
    RevealVisible();
}

// Returns -1 when memory runs out, with the list as it was, and 0 otherwise.
int TFormPane::AddToPaintList(TFormObject *item) {
    try {
        paintList.push_back(item);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return 0;
}

// ---- set-up and page activation ----

void TFormPane::SetupWindow() {
    // With a window of a known size (a printing viewer has none) the controls its
    // visible area does not reach wait; every item any other control overlaps is made
    // with it, so overlapping controls stack in page order as ever.
    int width = 0, height = 0;
    if (window) window->Size(&width, &height);
    const bool defer = width > 0 && height > 0 && !viewer.printOnly;
    std::vector<TFormObject *> made;
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        // An item that already has a control is not marked as waiting, whatever its type.
        o->state.controlDeferred = defer && defers_control(o->typeCode) && !ControlOf(o);
        if (!o->state.controlDeferred) made.push_back(o);
    }
    // The items made at once and those in view are the seeds. TakeDeferred clears the waiting mark
    // on whatever overlaps them, directly or through others, and the loop below then makes all
    // unmarked items in page order.
    if (defer) {
        for (TFormObject *o : VisibleDeferred()) made.push_back(o);
        TakeDeferred(made);
    }
    for (TFormObject *o = firstItem; o; o = o->nextInPane)
        if (!o->state.controlDeferred) viewer.CreateControl(o);
    // RevealVisible does nothing before this point, so a scroll or resize cannot make controls
    // while it is still being decided which ones wait.
    setUp = true;
    if (!firstItem) return;
    bool hasRadios = false;
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        // A waiting item has no control to place, so only its edit state is refreshed.
        // MakeControls places it later.
        if (o->state.controlDeferred)
            viewer.RefreshEditState(o);
        else
            PlaceAndSetUp(o);
        // The first focusable item in page order becomes current, unless one was chosen earlier.
        if (!currentItem && IsFocusableType(o->typeCode)) currentItem = o;
        if (o->typeCode == FL_ITEM_RADIO) {
            hasRadios = true;
            if (o->IsActive()) SetRadioCheck(o, o->GetValueText() == "on");
        }
        // Items that fail their format check are listed in the message tool from the start, except
        // those whose input-empty flag is set. The tool is held while the entry is added.
        if (o->itemNode && UFLGetFormatResult(o->itemNode) != 0 && FTGetInputEmptyFlagByNode(o->itemNode) == 0 &&
            viewer.msgTool) {
            viewer.HoldMessageTool();
            viewer.msgTool->AddError(o);
            viewer.ReleaseMessageTool();
        }
    }
    // Values are written in a second pass because SetRadioCheck for a later radio may clear the
    // mark of an earlier one. Only after the first pass are the marks final.
    if (hasRadios) {
        // The check marks decide: exactly one radio per group is on.
        for (TFormObject *o : Items()) {
            if (o->typeCode != FL_ITEM_RADIO) continue;
            TItemControl *c = viewer.EnsureControl(o);
            viewer.SetValueText(o, c && c->IsChecked() ? "on" : "off");
            viewer.RefreshItems(o, nullptr, 0, false);
        }
    }
    if (viewer.program.Prefs().absoluteConversion) ConvertToAbsolute();
}

// Puts a control at its item's place, then fills it in. Text in a field or combobox without a
// border is moved down a little.
void TFormPane::PlaceAndSetUp(TFormObject *item) {
    viewer.MoveControl(item);
    viewer.SetupControl(item);
    TItemControl *c = ControlOf(item);
    if (c && (item->typeCode == FL_ITEM_FIELD || item->typeCode == FL_ITEM_COMBOBOX) && item->borderWidth == 0)
        c->NudgeTextDown();
}

// Clears the waiting mark on the seeds and on whatever overlaps them, step by step, and returns
// the items whose mark it cleared. If A overlaps B and B overlaps C, a seed A brings in C too,
// even if the two never meet. Seeds that were not waiting spread the search but are not returned.
// The result is not in page order.
std::vector<TFormObject *> TFormPane::TakeDeferred(const std::vector<TFormObject *> &seeds) {
    // Two items whose windows meet: the one made later covers the other.
    const bool outline = viewer.Prefs().boundaryCheck;
    auto overlap = [outline](const TFormObject *a, const TFormObject *b) {
        return meet(drawn_area(a, outline), drawn_area(b, outline));
    };
    std::vector<TFormObject *> taken, work = seeds, waiting;
    for (TFormObject *o : seeds)
        if (o->state.controlDeferred) {
            o->state.controlDeferred = false;
            taken.push_back(o);
        }
    // Each item reached is looked for among those still waiting only.
    for (TFormObject *o = firstItem; o; o = o->nextInPane)
        if (o->state.controlDeferred) waiting.push_back(o);
    // Each item taken is put on the work list once, as it leaves the waiting list at the same
    // time, so the loop ends.
    while (!work.empty() && !waiting.empty()) {
        TFormObject *from = work.back();
        work.pop_back();
        for (size_t i = 0; i < waiting.size();) {
            TFormObject *o = waiting[i];
            if (!overlap(from, o)) {
                ++i;
                continue;
            }
            o->state.controlDeferred = false;
            taken.push_back(o);
            work.push_back(o);
            // The last waiting item fills the gap, so the index stays where it is and that item is
            // tested next. The waiting list loses its order, which nothing here needs.
            waiting[i] = waiting.back();
            waiting.pop_back();
        }
    }
    return taken;
}

// Finds the waiting items whose drawn area meets the view. The scroll position comes in units and
// is multiplied up, since layouts are in page pixels. Without a window nothing is visible.
std::vector<TFormObject *> TFormPane::VisibleDeferred() const {
    std::vector<TFormObject *> found;
    int width = 0, height = 0, ux = 0, uy = 0;
    if (!window) return found;
    window->Size(&width, &height);
    window->ScrollPosition(&ux, &uy);
    LayoutRect view;
    view.SetAll(ux * kScrollUnit, uy * kScrollUnit, width, height);
    const bool outline = viewer.Prefs().boundaryCheck;
    for (TFormObject *o = firstItem; o; o = o->nextInPane)
        if (o->state.controlDeferred && meet(drawn_area(o, outline), view)) found.push_back(o);
    return found;
}

// Makes the controls of the given items and of the waiting items they overlap. Items that are not
// waiting get no second control, so repeated calls do no harm.
void TFormPane::MakeControls(const std::vector<TFormObject *> &items) {
    std::vector<TFormObject *> taken = TakeDeferred(items);
    if (taken.empty()) return;
    // Sorted by address only to allow the binary search below; the order of creation comes from
    // the walk over the item list.
    std::sort(taken.begin(), taken.end());
    // Page order: a control made later covers one made before it.
    for (TFormObject *o = firstItem; o; o = o->nextInPane)
        if (std::binary_search(taken.begin(), taken.end(), o)) {
            viewer.CreateControl(o);
            PlaceAndSetUp(o);
        }
}

void TFormPane::RevealVisible() {
    if (!setUp || !window) return;
    // The window has scrolled already; the pane's offset follows it at once, so the
    // controls made now are placed where the window shows them.
    int ux = 0, uy = 0;
    window->ScrollPosition(&ux, &uy);
    scrollX = ux * kScrollUnit;
    scrollY = uy * kScrollUnit;
    const std::vector<TFormObject *> seen = VisibleDeferred();
    if (!seen.empty()) MakeControls(seen);
}

// Sets "activated" and "focused" to "on" in this page's global item and to "off" in those of the
// other pages. Toolbars, printing viewers, viewers that do not own their form and forms older than
// kVersion400 are left alone, but awaitingActivation is cleared for them too, which lets
// ScrollToItem work again.
void TFormPane::ActivatePage() {
    awaitingActivation = false;
    if (isToolbar || viewer.formVersion < kVersion400 || viewer.printOnly || !viewer.ownsForm) return;
    PWSObject *global = UFLGetChildren(pageNode);
    std::vector<std::pair<PWSObject *, const char *>> writes;
    writes.push_back({global, "on"});
    // The first child of the form is passed over, so the walk starts with the second. The list of
    // writes is complete before the first option changes.
    for (PWSObject *page = UFLGetNext(UFLGetChildren(formNode)); page; page = UFLGetNext(page))
        if (page != pageNode) writes.push_back({UFLGetChildren(page), "off"});
    for (auto &[item, value] : writes) {
        if (!item) continue;
        for (const char *option : {"activated", "focused"}) {
            char *now = nullptr;
            UFLGetLiteralByRef(item, option, 0, &now);
            // An option that already has the wanted value is not written again. The items are
            // refreshed once, after all the writes.
            if (!now || std::strcmp(now, value) != 0) UFLSetLiteralByRef(item, option, 0, value);
        }
    }
    viewer.RefreshItems(&viewer.formLevel, nullptr, 0, false);
}

// ---- colours ----

uint32_t TFormPane::GetBackgroundColour() { return viewer.PaneBackground(isToolbar); }

// Gives up an earlier registration first, so that the pane holds at most one colour in the shared
// list.
void TFormPane::RegisterBackground() {
    ReleaseBackground();
    TGlobalBGColorList *list = GetGlobalBGColorList();
    if (!list) return;
    // The colour is remembered because the viewer's background may change later, and the release
    // must remove the one that was added.
    registeredBackground_ = GetBackgroundColour();
    list->Add(registeredBackground_, 1);
    backgroundSlot = list->Find(registeredBackground_);
    if (window) window->SetBackground(registeredBackground_);
}

void TFormPane::ReleaseBackground() {
    // A negative slot means nothing is registered, so a second call does nothing.
    if (backgroundSlot < 0) return;
    if (TGlobalBGColorList *list = GetGlobalBGColorList()) list->Remove(registeredBackground_, nullptr);
    backgroundSlot = -1;
}

// ---- layout ----

void TFormPane::LayoutItems() {
    // Moving controls or making new ones can lead back here; the nested call returns at once and
    // leaves the running pass to finish.
    if (inLayout) return;
    inLayout = true;
    for (TFormObject *o = firstItem; o; o = o->nextInPane) o->state.moved = false;
    // Each item is laid out with the rectangle of the one before it in the list, and the first
    // with an empty one. Changing the list order therefore changes the layout.
    LayoutRect previous;
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        const LayoutRect before = o->layout;
        o->Layout(previous);
        o->state.moved = !o->layout.Equal(before);
        previous = o->layout;
    }
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        if (!o->state.moved) continue;
        viewer.MoveControl(o);
        // A box without a control is drawn by the pane itself, so its area has to be repainted.
        // Page coordinates become window coordinates by subtracting the scroll offset, and the
        // extra pixel covers the right and bottom edges.
        if (o->typeCode == FL_ITEM_BOX && !ControlOf(o) && viewer.formVersion >= kVersion401 && window) {
            const LayoutRect &r = o->savedLayout;
            window->InvalidateRect(r.x - scrollX, r.y - scrollY, r.width + 1, r.height + 1);
        }
    }
    // Items the layout moved into sight get their controls.
    RevealVisible();
    // The focus is restored from the viewer's queue, after the layout is done. The weak token
    // drops the work if the viewer has gone by then, so the captured pointer is not used.
    viewer.Post([this, token = std::weak_ptr<bool>(viewer.alive)] {
        if (!token.expired()) viewer.EvSetFocus();
    });
    inLayout = false;
}

// Rewrites each placed item's location as an absolute position and an extent, taken from its
// current layout. The layout must be up to date before the call, because the relative entries it
// came from are destroyed.
void TFormPane::ConvertToAbsolute() {
    bool changed = false;
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        switch (o->typeCode) {
        case FL_ITEM_FIELD: case FL_ITEM_LABEL: case FL_ITEM_LIST: case FL_ITEM_POPUP: case FL_ITEM_COMBOBOX:
        case FL_ITEM_RADIO: case FL_ITEM_CHECK: case FL_ITEM_LINE: case FL_ITEM_BUTTON: case FL_ITEM_SPACER:
        case FL_ITEM_BOX:
            break;
        default:
            continue;
        }
        if (!o->itemNode) continue;
        // The size option goes because the extent written below gives the size in pixels.
        if (PWSObject *size = FindOption(o->itemNode, FL_OPTION_SIZE)) {
            UFLDestroy(size);
            changed = true;
        }
        // The layout holds the page's gaps, which "absolute" adds again: the written
        // place is the one that lays the item out where it is now.
        const int32_t x = o->layout.x - kGapX, y = o->layout.y - kGapY, w = o->layout.width, h = o->layout.height;
        PWSObject *location = FindOption(o->itemNode, FL_OPTION_ITEMLOCATION);
        if (!location) continue;
        // Counts the entries that stay, and the new ones follow them. From "within", "below" and
        // "expand" only "within" remains, so "absolute" is written at index 1 and "extent" at
        // index 2. The next entry is fetched before the present one is destroyed.
        int kept = 0;
        for (PWSObject *entry = UFLGetChildren(location); entry;) {
            PWSObject *next = UFLGetNext(entry);
            std::vector<std::string> e = OptionElements(entry);
            // An entry whose keyword is empty is kept like a "within" entry: it places
            // nothing, and dropping it would renumber what a compute may name.
            if (!e.empty() && (e[0] == "within" || e[0].empty())) {
                ++kept;
            } else {
                UFLDestroy(entry);
            }
            entry = next;
        }
        char reference[64], number[32];
        auto put = [&](int index, int element, const char *value) {
            std::snprintf(reference, sizeof reference, "itemlocation[%d][%d]", index, element);
            UFLSetLiteralByRef(o->itemNode, reference, 0, value);
        };
        put(kept, 0, "absolute");
        std::snprintf(number, sizeof number, "%d", x);
        put(kept, 1, number);
        std::snprintf(number, sizeof number, "%d", y);
        put(kept, 2, number);
        put(kept + 1, 0, "extent");
        std::snprintf(number, sizeof number, "%d", w);
        put(kept + 1, 1, number);
        std::snprintf(number, sizeof number, "%d", h);
        put(kept + 1, 2, number);
        changed = true;
    }
    // The form now differs from its file.
    if (changed) viewer.MarkModified();
}

// ---- item checks ----

bool TFormPane::StoreTabletDrawing(TFormObject *o, const std::vector<uint8_t> &bytes) {
    // A tablet without an image option gets a data item and the option naming it.
    o->EnsureTabletData();
    if (!o->hasImage) return false;  // told where it was refused
    // The image option names the data item; the mimedata is made in that item itself
    // (a reference through the option's value makes nothing).
    PWSObject *option = FindOption(o->itemNode, FL_OPTION_IMAGE);
    const std::string named = NodeValue(option);
    PWSObject *data = named.empty() ? nullptr : UFLDereference(option, named.c_str(), 0, 0x20000u);
    // The comma expression reports the failure and then returns false, as the other error returns
    // in this method do.
    if (!data) return PWS_FAIL_TEXT(PWS_FN_TFormPaneStoreTabletDrawing, PWS_MSG_TV_TABLET_NOT_STORED,
                                    o->name.c_str()),
                      false;
    // The library keeps bytes of its own allocator, and only when it takes them.
    auto *copy = static_cast<uint8_t *>(cp_malloc(bytes.size()));
    // The caller passes only drawings that are not empty, so the size asked for is above zero.
    if (!copy) return PWS_NO_MEMORY(PWS_FN_TFormPaneStoreTabletDrawing), false;
    std::memcpy(copy, bytes.data(), bytes.size());
    if (UFLSetBinMemLiteralByRef(data, "mimedata", 0, copy, static_cast<int32_t>(bytes.size())) != 0) {
        // The library did not take the copy, so it is still ours to free. After a successful call
        // it must not be freed here.
        cp_free(copy);
        return PWS_PASSED_UP(PWS_FN_TFormPaneStoreTabletDrawing, -1), false;
    }
    // The drawing was encoded as the tablet's type, which is BMP where none is named.
    PWSObject *type = UFLDereference(data, "mimetype", 0, 0x10000u);
    // A type that is already named is left as it stands.
    if (NodeValue(type).empty() && UFLSetLiteralByRef(data, "mimetype", 0, "image/bmp") != 0)
        return PWS_PASSED_UP(PWS_FN_TFormPaneStoreTabletDrawing, -1), false;
    return true;
}

// Returns true when the action may go on. With otherPages it reads the nodes of the other pages,
// for which there are no items here, so it can tell that something is invalid but not move the
// focus there. Otherwise it checks this pane's items and stores tablet drawings.
bool TFormPane::CheckItems(int mode, PWSObject *actionItemNode, bool otherPages) {
    TFormObject *firstInvalid = nullptr, *unstored = nullptr;
    bool invalid = false;
    auto checked_type = [](uint32_t t) {
        return t == FL_ITEM_BUTTON || t == FL_ITEM_COMBOBOX || t == FL_ITEM_FIELD || t == FL_ITEM_LABEL ||
               t == FL_ITEM_LIST || t == FL_ITEM_POPUP;
    };
    if (otherPages) {
        for (PWSObject *page = UFLGetNext(UFLGetChildren(formNode)); page; page = UFLGetNext(page)) {
            if (page == pageNode) continue;
            PWSObject *first = UFLGetChildren(page);
            // The first child of a page is its global item and is not checked.
            for (PWSObject *item = first ? UFLGetNext(first) : nullptr; item; item = UFLGetNext(item))
                if (checked_type(static_cast<uint16_t>(UFLGetRefCode(item))) && UFLGetFormatResult(item) != 0)
                    invalid = true;
        }
    } else {
        // Text still being typed is committed first, so the checks judge what the user sees. The
        // selection is read before the commit and put back after it.
        if (currentItem) {
            TItemControl *c = ControlOf(currentItem);
            long from = 0, to = 0;
            if (c) c->GetSelection(&from, &to);
            if (c) c->CommitEdit(true);
            if (c) c->SetSelection(from, to);
        }
        // The flags must be marked before UFLOKToTransmit is asked below, since its answers decide
        // which items take part. Without an action item every item of a checked type takes part.
        UFLMarkTransmitFlags(formNode, actionItemNode, actionItemNode ? 2u : 0u, 0, 0, 0, 0);
        TFormObject *action = actionItemNode ? viewer.formLevel.FromNode(actionItemNode) : nullptr;
        viewer.HoldMessageTool();
        for (TFormObject *o = firstItem; o; o = o->nextInPane) {
            if (checked_type(o->typeCode)) {
                bool part = !actionItemNode || (o->itemNode && UFLOKToTransmit(o->itemNode) == 0);
                // A signature button is not held to its own check while it is the one being
                // activated.
                if (action == o && o->actionKind == kActionSignature) part = false;
                if (!part) continue;
                // An item without a node counts as invalid. The first one in page order is kept
                // for the focus, while the message tool lists them all.
                if (!o->itemNode || UFLGetFormatResult(o->itemNode) != 0) {
                    if (!firstInvalid) firstInvalid = o;
                    invalid = true;
                    if (viewer.msgTool) viewer.msgTool->AddError(o);
                }
            } else if (o->typeCode == FL_ITEM_TABLET) {
                TItemControl *c = ControlOf(o);
                std::vector<uint8_t> bytes;
                // The order of the conditions matters: each drawn tablet is stored even after
                // another has failed, and only the first failure is remembered for the message.
                if (c && c->WasDrawnOn() && c->GetImageBytes(&bytes) && !bytes.empty() &&
                    !StoreTabletDrawing(o, bytes) && !unstored)
                    unstored = o;
            }
        }
        viewer.ReleaseMessageTool();
    }
    // A drawing the form cannot hold is not sent or saved as if it were there.
    if (unstored) {
        char text[512];
        std::snprintf(text, sizeof text, ViewerText(PWS_MSG_TV_TABLET_NOT_STORED).c_str(), unstored->name.c_str());
        viewer.program.ShowMessage(text, "Error Creating Image", pwgui::Buttons::Ok, pwgui::Icon::Error, true);
        return false;
    }
    // Reached after the tablets, so a drawing that could not be stored stops the action in every
    // mode, even when all values are valid.
    if (!invalid) return true;
    bool goOn = true;
    // Mode 2 refuses outright and mode 1 lets the user decide. Any other mode goes on without a
    // message, leaving only the entries in the message tool.
    if (mode == 2) {
        viewer.program.ShowMessage(ViewerText(PWS_MSG_TV_ITEMS_INCOMPLETE), "Error", pwgui::Buttons::Ok,
                                   pwgui::Icon::Error, true);
        goOn = false;
    } else if (mode == 1) {
        goOn = viewer.program.ShowMessage(ViewerText(PWS_MSG_TV_ITEMS_INVALID_ASK), "WARNING",
                                          pwgui::Buttons::YesNo, pwgui::Icon::Warning,
                                          true) == pwgui::Answer::Yes;
    }
    // The control may still be waiting, so it is made before its text is selected. After a check
    // of other pages firstInvalid is null and the focus stays.
    if (!goOn && firstInvalid) {
        currentItem = firstInvalid;
        viewer.FocusControl(firstInvalid);
        if (TItemControl *c = viewer.EnsureControl(firstInvalid))
            if (firstInvalid->typeCode == FL_ITEM_FIELD || firstInvalid->typeCode == FL_ITEM_COMBOBOX) c->SelectAll();
    }
    return goOn;
}

// ---- focus order ----

TFormObject *TFormPane::Walk(TFormObject *start, bool forward) {
    // Follows the focus order from start to the first item that can take the focus. Returns start
    // when the order is circular or memory runs out, and null when nothing follows or the walk
    // comes back to an inactive start.
    std::vector<TFormObject *> passed;
    TFormObject *item = start;
    const uint16_t code = forward ? FL_OPTION_NEXT : FL_OPTION_PREVIOUS;
    const char *caption = forward ? "IDGotoNextField()" : "Error";
    // On the first round start is only a point of departure and is not tested as a target.
    for (bool first = true;; first = false) {
        if (!first) {
            if (item == start) return start->IsActive() ? start : nullptr;
            // Next options can form a ring without start: A leads to B, B to C and C to B. If
            // neither B nor C can take the focus, B turns up a second time and the walk stops with
            // a message.
            if (std::find(passed.begin(), passed.end(), item) != passed.end()) {
                viewer.program.ShowMessage(ViewerText(PWS_MSG_TV_CIRCULAR_NEXT), caption, pwgui::Buttons::Ok,
                                           pwgui::Icon::Error, true);
                return start;
            }
            try {
                passed.push_back(item);
            } catch (const std::bad_alloc &) {
                viewer.program.ShowMessage(ViewerText(PWS_MSG_TV_OUT_OF_MEMORY), caption, pwgui::Buttons::Ok,
                                           pwgui::Icon::Error, true);
                return start;
            }
            // An item whose control waits takes the focus too (the focus makes it).
            if ((ControlOf(item) || item->state.controlDeferred) && item->IsActive() &&
                item->visible != kVisibleOff && item->typeCode != FL_ITEM_SPACER)
                return item;
        }
        // The item the next (previous) option names, when it can take the focus.
        TFormObject *following = nullptr;
        if (item->itemNode) {
            // A named item wins over page order. A name that finds nothing, or an item of a type
            // that takes no focus, falls back to page order.
            const std::string named = NodeValue(FindOption(item->itemNode, code));
            if (!named.empty()) {
                TFormObject *o = viewer.FindItem(named.c_str());
                if (o && IsFocusableType(o->typeCode)) following = o;
            }
        }
        if (!following) {
            // Page order, wrapping round.
            PWSObject *first = UFLGetChildren(pageNode);
            // Looks at the type and at whether an item exists for the node, not at whether it is
            // active. An inactive item is reached and then passed over at the top of the loop, so
            // its own next option still counts.
            auto usable = [&](PWSObject *n) -> TFormObject * {
                if (!IsFocusableType(static_cast<uint16_t>(UFLGetRefCode(n)))) return nullptr;
                return viewer.formLevel.FromNode(n);
            };
            if (forward) {
                // First the rest of the page after the item, then the page from its beginning. An
                // item that is the only candidate finds itself.
                for (PWSObject *n = item->itemNode ? UFLGetNext(item->itemNode) : first; n && !following;
                     n = UFLGetNext(n))
                    following = usable(n);
                for (PWSObject *n = first; n && !following; n = UFLGetNext(n)) following = usable(n);
            } else {
                // The children are gathered so that they can be walked backwards. From b in g, a,
                // b, c the first loop tries a and g, the second c, b, a and g.
                std::vector<PWSObject *> children;
                for (PWSObject *n = first; n; n = UFLGetNext(n)) children.push_back(n);
                auto at = item->itemNode ? std::find(children.begin(), children.end(), item->itemNode)
                                         : children.end();
                for (auto it = at; it != children.begin() && !following;) following = usable(*--it);
                for (auto it = children.end(); it != children.begin() && !following;) following = usable(*--it);
            }
        }
        if (!following) return nullptr;
        item = following;
    }
}

TFormObject *TFormPane::NextItem(TFormObject *item) { return item ? Walk(item, true) : nullptr; }
TFormObject *TFormPane::PreviousItem(TFormObject *item) { return item ? Walk(item, false) : nullptr; }

// ---- scrolling ----

void TFormPane::ScrollToItem(TFormObject *item) {
    // Nothing scrolls while the page awaits activation or the viewer is about to close.
    if (awaitingActivation || viewer.pendingClose) return;
    if (!item) {
        if (!currentItem) return;
        item = currentItem;
    }
    // Asking again for the same item does nothing, so a user's own scrolling is left alone. Fields
    // are exempt because their caret may have moved.
    if (item == lastScrolled && item->typeCode != FL_ITEM_FIELD) return;
    lastScrolled = item;
    // Without a window or a control there is nothing to scroll, and the offset goes back to zero.
    TItemControl *c = viewer.EnsureControl(item);
    if (!window || !c) {
        scrollX = scrollY = 0;
        return;
    }
    const int unit = kScrollUnit;
    int ux = 0, uy = 0, rx = 0, ry = 0, pw = 0, ph = 0;
    window->ScrollPosition(&ux, &uy);
    window->ScrollRanges(&rx, &ry);
    window->Size(&pw, &ph);
    const int sx = ux * unit, sy = uy * unit;
    // The label above the item is left out of the rectangle, so it is the control itself that must
    // become visible.
    int x = item->layout.x, y = item->layout.y + item->label.pixelHeight;
    int w = item->layout.width, h = item->layout.height - item->label.pixelHeight;
    // The room a scroll bar takes is subtracted: the vertical bar narrows the view and the
    // horizontal one makes it shorter.
    int vw = pw - 1 - (ry > 0 ? unit : 0), vh = ph - 1 - (rx > 0 ? unit : 0);
    int keepX = -1, keepY = -1;
    if (item->typeCode == FL_ITEM_FIELD) {
        int cx = 0, cy = 0;
        if (c->CaretPosition(&cx, &cy) && 0 < cx && cx < w && 0 < cy && cy < h) {
            // With the caret out of view, the rectangle is cut to begin at the caret. From x 100,
            // width 400 and caret 150 it becomes x 250, width 250. The whole field is kept when
            // the caret lies to the left and would fit in a view starting at the field's edge.
            if (x + cx < sx || x + cx >= sx + vw) {
                if (x + cx >= sx || cx >= vw) {
                    x += cx;
                    w -= cx;
                }
            } else if (w > vw) {
                // The caret is visible in a field wider than the view, so the position is held;
                // aligning the field would only make the text jump.
                keepX = sx;
            }
            const int line = item->size.charHeight;
            if (y + cy < sy || y + cy + line >= sy + vh) {
                if (y + cy >= sy || cy >= vh) {
                    y += cy;
                    h -= cy;
                }
            } else if (h > vh) {
                keepY = sy;
            }
        }
    }
    int nx = sx, ny = sy;
    // A range of zero means that direction cannot scroll.
    if (ry > 0) {
        if (y < sy) {
            int m = std::min(unit + item->label.pixelHeight, vh / 8);
            // An item above the view scrolls to the very top if its bottom then still shows: with
            // a view height of 400, an item from 100 to 130 gives 0. Otherwise a small margin is
            // left above it, at most an eighth of the view.
            ny = y + h < vh ? 0 : std::max(0, y - m);
        } else if (sy + vh < y + h) {
            // For an item below, one unit is left under it: with unit 10, view 200, y 500 and
            // height 30 the target is 340. An item too tall for that is aligned by its top.
            ny = vh >= h + unit ? y + h + unit - vh : y;
        }
    }
    if (rx > 0) {
        if (x < sx) {
            nx = x + w < vw ? 0 : std::max(0, x - unit);
        } else if (x + w > sx + vw) {
            nx = w > vw ? x : x + w + unit - vw;
        }
    }
    if (keepX >= 0) nx = keepX;
    if (keepY >= 0) ny = keepY;
    // The division rounds down to whole units and the window may settle elsewhere, so the position
    // is read back for the pane's offset instead of using nx and ny.
    if (nx != sx || ny != sy) window->ScrollTo(nx / unit, ny / unit);
    window->ScrollPosition(&ux, &uy);
    scrollX = ux * unit;
    scrollY = uy * unit;
    RevealVisible();
}

// Called after the user has scrolled. Forgetting lastScrolled lets the next request for the same
// item bring it back into view. The new offset must be stored before controls are made or moved,
// since they are placed by it.
void TFormPane::Scrolled() {
    lastScrolled = nullptr;
    if (!window) return;
    int ux = 0, uy = 0;
    window->ScrollPosition(&ux, &uy);
    scrollX = ux * kScrollUnit;
    scrollY = uy * kScrollUnit;
    RevealVisible();
    for (TFormObject *o = firstItem; o; o = o->nextInPane) viewer.MoveControl(o);
}

// ---- radio groups ----

void TFormPane::SetRadioCheck(TFormObject *item, bool on) {
    // Keeps one radio checked per group. With on, the others are cleared and this one is checked;
    // without it, this one is checked only if no other holds the value "on". A radio without a
    // group is simply checked.
    if (!item) return;
    TItemControl *own = viewer.EnsureControl(item);
    const std::string group = item->GetViewer() ? NodeValue(FindOption(item->itemNode, FL_OPTION_GROUP)) : "";
    if (group.empty()) {
        if (own) own->SetChecked(true);
        return;
    }
    std::vector<TFormObject *> others;
    // The ring is built on first use and shared by its members: a leads to b, b to c and c back to
    // a, and a lone radio leads to itself. Inactive radios stay out, except the item itself.
    if (!item->nextInGroup) {
        std::vector<TFormObject *> ring;
        for (TFormObject *o = firstItem; o; o = o->nextInPane)
            if (o->typeCode == FL_ITEM_RADIO && o->IsActive() &&
                NodeValue(FindOption(o->itemNode, FL_OPTION_GROUP)) == group)
                ring.push_back(o);
        if (std::find(ring.begin(), ring.end(), item) == ring.end()) ring.push_back(item);
        for (size_t i = 0; i < ring.size(); ++i) {
            ring[i]->nextInGroup = ring[(i + 1) % ring.size()];
            ring[i]->radioGroup = group;
        }
        for (TFormObject *o : ring)
            if (o != item) others.push_back(o);
    } else {
        for (TFormObject *o = item->nextInGroup; o && o != item; o = o->nextInGroup) others.push_back(o);
    }
    bool otherOn = false;
    for (TFormObject *o : others) {
        TItemControl *c = viewer.EnsureControl(o);
        // A checked radio whose value is not "on" loses its mark. With a and b both "off", the
        // call for a checks a; the call for b then clears a and checks b, so the last radio of the
        // group ends up on. With two values "on", the last one wins as well.
        if (!c || !c->IsChecked()) continue;
        if (on) c->SetChecked(false);
        if (o->GetValueText() == "on")
            otherOn = true;
        else
            c->SetChecked(false);
    }
    if (own) own->SetChecked(on || !otherOn);
}

// ---- notifications ----

TFormObject *TFormPane::ItemById(int32_t id) const {
    // A combobox answers to two ids, its own and the one after it.
    for (TFormObject *o = firstItem; o; o = o->nextInPane)
        if (o->controlId == id || (o->typeCode == FL_ITEM_COMBOBOX && o->controlId + 1 == id)) return o;
    return nullptr;
}

// Handles focus movement here, posts choices in cell lists to the queue and passes other
// notifications to Activate. A positive result means a close has been posted, 0 is Activate's own
// zero, and -1 covers the rest.
int TFormPane::EvCommand(TFormObject *item, int code) {
    if (!item) return -1;
    switch (code) {
    case kNotifyNext:
    case kNotifyPrevious: {
        TFormObject *to = code == kNotifyNext ? NextItem(item) : PreviousItem(item);
        // The target may still be waiting for its control, which has to exist before the focus can
        // move there.
        if (to && viewer.EnsureControl(to)) {
            viewer.FocusControl(to);
            if (TItemControl *c = ControlOf(to)) c->EnteredByKey();
        }
        return -1;
    }
    case kNotifyShow:
        if (!viewer.pendingClose) {
            if (item->typeCode == FL_ITEM_FIELD || item->typeCode == FL_ITEM_COMBOBOX) viewer.Activate(item);
            ScrollToItem(item);
        }
        return -1;
    case kNotifyFocus:
        ItemFocused(item);
        return -1;
    default:
        break;
    }
    // Choices run from the queue, after the control's own notification has returned, because they
    // may commit values and replace cells. The token drops the work when the viewer has gone.
    auto post = [this](std::function<void()> work) {
        viewer.Post([token = std::weak_ptr<bool>(viewer.alive), work = std::move(work)] {
            if (!token.expired()) work();
        });
    };
    if (item->typeCode == FL_ITEM_POPUP || item->typeCode == FL_ITEM_COMBOBOX) {
        if (code == kNotifyChoice) {
            if (item->typeCode == FL_ITEM_POPUP)
                post([this, item] { PopupChoice(item); });
            else
                post([this, item] { ComboChoice(item); });
        }
        return -1;
    }
    if (item->typeCode == FL_ITEM_LIST) {
        if (code == kNotifyChoice || code == kNotifyDoubleClick) post([this, item, code] { ListChoice(item, code); });
        return -1;
    }
    const int result = viewer.Activate(item);
    if (result > 0) {
        // The close is posted, not done here, since the control that sent the notification is
        // still in use.
        viewer.PostClose(result);
        return result;
    }
    return result == 0 ? 0 : -1;
}

void TFormPane::ItemFocused(TFormObject *item) {
    if (viewer.pendingClose || !item) return;
    // The item being left is committed before the current item changes, and the message tool is
    // told of both.
    if (currentItem && currentItem != item) {
        if (TItemControl *c = ControlOf(currentItem)) c->CommitEdit(false);
        if (viewer.msgTool) viewer.msgTool->FocusMoved(currentItem, item);
    }
    if (viewer.currentPane != this) viewer.SetCurrentPane(isToolbar);
    ScrollToItem(item);
    viewer.SetCurrentItem(item);
    viewer.UpdateToolbar();
}

void TFormPane::EvSetFocus() {
    if (viewer.pendingClose) return;
    viewer.program.SetCurrentViewer(&viewer);
    // While spelling is checked the viewer still becomes the current one, but the focus is left
    // where the check needs it.
    if (viewer.spellRunning) return;
    if (viewer.currentPane != this) viewer.currentPane = this;
    if (TItemControl *c = viewer.EnsureControl(currentItem)) c->SetFocus();
    if (viewer.currentPane == this) viewer.UpdateToolbar();
    // The same conditions as in ActivatePage, except that a toolbar pane is not excluded. The
    // option is written only when it differs.
    if (viewer.formVersion >= kVersion400 && viewer.ownsForm && !viewer.printOnly) {
        PWSObject *global = UFLGetChildren(pageNode);
        char *now = nullptr;
        UFLGetLiteralByRef(global, "focused", 0, &now);
        if (!now || std::strcmp(now, "on") != 0) UFLSetLiteralByRef(global, "focused", 0, "on");
        viewer.RefreshItems(&viewer.formLevel, nullptr, 0, false);
    }
    viewer.UpdatePalette(1, false);
}

// ---- cell choices ----

TFormObject *TFormPane::CellAt(TFormObject *item, int index) {
    // An index out of range, such as -1 for no choice, gives null. Cells are chained through
    // nextInGroup, the link that radios use for their ring, but this chain ends in null.
    if (index < 0 || index >= item->cellCount) return nullptr;
    TFormObject *cell = item->firstCell;
    for (int i = 0; cell && i < index; ++i) cell = cell->nextInGroup;
    return cell;
}

// Used to find a cell again after a commit, when an earlier pointer to it may no longer be valid.
TFormObject *TFormPane::FindCellByName(TFormObject *item, const std::string &name) {
    for (TFormObject *cell = item->firstCell; cell; cell = cell->nextInGroup)
        if (cell->name == name) return cell;
    return nullptr;
}

void TFormPane::PopupChoice(TFormObject *item) {
    TItemControl *c = ControlOf(item);
    if (!c) return;
    CellChoice(item, c->GetChoice(), true);
}

// Makes the chosen cell the value of its list or popup. The value is the cell's name if it is an
// active select cell and empty for any other cell. Popups also activate the cell each time, while
// lists leave that to ListChoice.
void TFormPane::CellChoice(TFormObject *item, int index, bool activateAlways) {
    TFormObject *cell = CellAt(item, index);
    if (!cell) return;
    std::string name;
    const bool select = cell->actionKind == kActionSelect && cell->IsActive();
    if (select) name = cell->name;
    // Copied, because the commit may do away with the cell that holds the name.
    const std::string kept = cell->name;
    if (item->GetValueText() != name) {
        viewer.SetValueText(item, name);
        viewer.CommitValueOf(item);
        cell = FindCellByName(item, kept);
        // The commit removed the chosen cell, so a value that still names it is emptied and
        // nothing is activated.
        if (!cell) {
            if (!name.empty()) {
                viewer.SetValueText(item, "");
                viewer.CommitValueOf(item);
            }
            return;
        }
    }
    if (!activateAlways) return;
    const int result = viewer.Activate(cell);
    if (result > 0) viewer.PostClose(result);
}

void TFormPane::ComboChoice(TFormObject *item) {
    TItemControl *c = ControlOf(item);
    if (!c) return;
    TFormObject *cell = CellAt(item, c->GetChoice());
    if (!cell) return;
    const std::string kept = cell->name;
    std::string text;
    // Only an active select cell puts its text into the combobox. Other cells leave the text empty
    // and just have their action run.
    if (cell->actionKind == kActionSelect && cell->IsActive()) {
        text = cell->GetValueText();
        const int result = viewer.Activate(cell);
        if (result > 0) viewer.PostClose(result);
    }
    c->ShowValue(text);
    // The text was set by code and not typed, so it is marked as a change before the commit.
    c->SetModified(true);
    viewer.CommitValueOf(item);
    if (TFormObject *again = FindCellByName(item, kept)) {
        const int result = viewer.Activate(again);
        if (result > 0) viewer.PostClose(result);
    }
}

void TFormPane::ListChoice(TFormObject *item, int how) {
    TItemControl *c = ControlOf(item);
    if (!c) return;
    if (item->itemNode && UFLGetSigLockCount(item->itemNode) > 0) {
        // A signed list shows its value again.
        viewer.SelectByValue(item);
        return;
    }
    const int index = c->GetChoice();
    // Nothing is selected in the list, so there is no cell to act on.
    if (index < 0) return;
    ScrollToItem(item);
    TFormObject *cell = CellAt(item, index);
    if (!cell) return;
    const std::string kept = cell->name;
    CellChoice(item, index, false);
    // CellChoice may have committed a value, so the cell is looked up by name again. A single
    // click stops here; a double click activates the cell if it is still there and active.
    cell = FindCellByName(item, kept);
    if (how == kNotifyDoubleClick && cell && cell->IsActive()) {
        const int result = viewer.Activate(cell);
        if (result > 0) viewer.PostClose(result);
    }
}

// ---- whole-list operations ----

void TFormPane::Lock() {
    // The window is disabled and repainted at once; IsEnabled reports false until Unlock.
    if (window) {
        window->Enable(false);
        window->Invalidate();
        window->Update();
    }
}

void TFormPane::Unlock() {
    if (window) {
        window->Enable(true);
        window->Invalidate();
        window->Update();
    }
}

// Writes no values. It only marks the viewer modified when a control holds typed text or a
// drawing, which is what QueryClose needs before it asks about saving. An item whose control is
// still waiting holds no typing and is skipped.
void TFormPane::CommitEdits() {
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        TItemControl *c = ControlOf(o);
        if (!c) continue;
        // Text typed into a signed field is never written: it changes nothing.
        if (((o->typeCode == FL_ITEM_FIELD || o->typeCode == FL_ITEM_COMBOBOX) && c->IsModified() &&
             !viewer.IsSignatureLocked(o)) ||
            (o->typeCode == FL_ITEM_TABLET && c->WasDrawnOn()))
            viewer.MarkModified();
    }
}

// Clears the same flags that CommitEdits reads, so that what was typed or drawn so far no longer
// counts as a change.
void TFormPane::ClearModifyFlags() {
    for (TFormObject *o = firstItem; o; o = o->nextInPane) {
        TItemControl *c = ControlOf(o);
        if (!c) continue;
        if (o->typeCode == FL_ITEM_FIELD || o->typeCode == FL_ITEM_COMBOBOX) c->SetModified(false);
        if (o->typeCode == FL_ITEM_TABLET) c->ClearDrawn();
    }
}

// The items stay in the list and are still owned by the pane; only their tie to the form's nodes
// is cut.
void TFormPane::DetachAll() {
    for (TFormObject *o = firstItem; o; o = o->nextInPane) o->DetachFromNode();
}

// The list is emptied first, so that anything called while controls are destroyed finds an empty
// pane and not half-deleted items. With setUp false, RevealVisible makes no new controls
// meanwhile.
void TFormPane::DeleteAll() {
    TFormObject *o = firstItem;
    firstItem = lastItem = currentItem = lastScrolled = nullptr;
    paintList.clear();
    setUp = false;
    while (o) {
        // Read before the item is deleted. The message tool, the mouse-over pointer and the
        // viewer's built list must let go of the item before that, or they would keep a dangling
        // pointer.
        TFormObject *next = o->nextInPane;
        if (viewer.msgTool) viewer.msgTool->Forget(o);
        if (viewer.mouseOverItem == o) viewer.mouseOverItem = nullptr;
        viewer.DestroyControl(o);
        auto &built = viewer.built;
        built.erase(std::remove(built.begin(), built.end(), o), built.end());
        delete o;
        o = next;
    }
}

// SpellCheckAll needs this before each run, since marks left from an earlier one would end its
// walk at once.
void TFormPane::ClearVisited() {
    for (TFormObject *o = firstItem; o; o = o->nextInPane) o->state.spellVisited = false;
}

void TFormPane::RefreshEditStates() {
    for (TFormObject *o = firstItem; o; o = o->nextInPane) viewer.RefreshEditState(o);
}

void TFormPane::CommitCurrent() {
    if (TItemControl *c = ControlOf(currentItem)) c->CommitEdit(true);
}

}  // namespace tessform
