// A page made into objects without windows: the form level, one object per shown item
// in page order, the toolbar's and the page's item lists and the colour list.  Each set
// of page objects has an id no other set shares, owns the objects it lists, and
// building again starts from nothing.
#include "tessform/render/tr_page.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include "pws_report.h"
#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"
#include "tr_ids.h"

namespace tessform {

bool IsShownItemType(uint32_t code) {
    switch (code) {
    case FL_ITEM_ACTION: case FL_ITEM_BOX: case FL_ITEM_BUTTON: case FL_ITEM_CHECK: case FL_ITEM_COMBOBOX:
    case FL_ITEM_FIELD: case FL_ITEM_LABEL: case FL_ITEM_LINE: case FL_ITEM_LIST: case FL_ITEM_POPUP:
    case FL_ITEM_RADIO: case FL_ITEM_SPACER: case FL_ITEM_TABLET:
        return true;
    default:
        return false;
    }
}

bool IsKeptActionKind(int32_t kind) {
    switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 13: case 14:
        return true;
    default:
        return false;
    }
}

namespace {

// The ids of sets that are gone, for the next set to take.  A set's objects leave a
// row keyed by its id on every node they showed (empty once they let go); a new set
// that takes a freed id fills those rows again instead of adding its own to every
// node, so building a page again and again does not grow the form.  Ids stay far
// below the windowed viewers' (from 0x10000) however many sets are built.
struct IdPool {
    std::mutex lock;
    std::vector<uint32_t> freed;
    uint32_t next = 1;
};

IdPool &id_pool() {
    static IdPool *pool = new IdPool;  // never destroyed: sets may go after static destructors
    return *pool;
}

}  // namespace

void TNameIndex::Reset(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    if (places_.size() != size) places_.resize(size);
    Clear();
}

void TNameIndex::Clear() {
    if (used_ == 0) return;
    for (Place &p : places_) p.object = nullptr;  // the names keep their room for the next
    used_ = 0;
}

void TNameIndex::Add(TFormObject *object) {
    assert(2 * (used_ + 1) <= places_.size() && "the index was made for the objects of the build");
    for (size_t i = Home(object->name);; i = (i + 1) & (places_.size() - 1)) {
        Place &p = places_[i];
        if (!p.object) {
            p.name = object->name;
            p.object = object;
            ++used_;
            return;
        }
        if (p.name == object->name) return;
    }
}

TFormObject *TNameIndex::Find(std::string_view name) const {
    if (used_ == 0) return nullptr;
    for (size_t i = Home(name);; i = (i + 1) & (places_.size() - 1)) {
        const Place &p = places_[i];
        if (!p.object) return nullptr;
        if (p.name == name) return p.object;
    }
}

uint32_t TPageObjects::NextId() {
    IdPool &pool = id_pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    if (pool.freed.empty()) return pool.next++;
    const uint32_t id = pool.freed.back();
    pool.freed.pop_back();
    return id;
}

TPageObjects::TPageObjects(pwgui::FontMetrics *display, pwgui::MessageBox *messages, const TRenderPrefs &prefs)
    : id_(NextId()), display_(display), messages_(messages), prefs_(prefs), formLevel_(this) {}

TPageObjects::~TPageObjects() {
    Clear();
    formLevel_.DetachFromNode();
    // The next set with this id starts the form's image budget from nothing, as a set
    // with an id of its own would.
    uintptr_t pixels = 0;
    if (formNode_ && UFLGetProperty(formNode_, kViewerPropertyImagePixels, id_, &pixels) == 0 && pixels != 0)
        UFLSetProperty(formNode_, kViewerPropertyImagePixels, id_, 0);
    IdPool &pool = id_pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    try {
        pool.freed.push_back(id_);
    } catch (...) {
        // Without room the id is simply not taken again.
    }
}

void TPageObjects::Clear() {
    // Every object of the lists stands in the block; those a build dropped are gone.
    for (auto *list : {&toolbar_, &page_, &actions_}) {
        for (TFormObject *o : *list) o->~TFormObject();
        list->clear();
    }
    toolbarByName_.Clear();
    pageByName_.Clear();
    ReleaseObjects();
}

bool TPageObjects::ReserveObjects(size_t count) {
    ReleaseObjects();
    if (count == 0) return true;
    try {
        block_ = std::allocator<TFormObject>().allocate(count);
    } catch (const std::bad_alloc &) {
        return false;
    }
    blockSize_ = count;
    return true;
}

void TPageObjects::ReleaseObjects() {
    if (block_) std::allocator<TFormObject>().deallocate(block_, blockSize_);
    block_ = nullptr;
    blockSize_ = blockUsed_ = 0;
}

uint32_t TPageObjects::PaneBackground(bool toolbar) {
    if (toolbar && !toolbarName_.empty()) {
        PWSObject *item = FindItem(pageNode_, toolbarName_);
        const std::string text = OptionText(FindOption(item, FL_OPTION_BGCOLOR));
        if (!text.empty()) {
            const uint32_t unset = 0xFFFFFFFFu;
            const uint32_t colour = ParseColor(unset, text.c_str());
            if (colour != unset && IsOpaque(colour)) return colour;
        }
    }
    return formLevel_.GetBgColor();
}

LayoutRect TPageObjects::PreviousRect(bool toolbar) {
    const std::vector<TFormObject *> &list = toolbar ? toolbar_ : page_;
    return list.empty() ? LayoutRect{} : list.back()->layout;
}

TFormObject *TPageObjects::FindItemObjectInLists(const char *name) const {
    if (!name || !*name) return nullptr;
    for (auto *list : {&toolbar_, &page_})
        for (TFormObject *o : *list)
            if (o->name == name) return o;
    return nullptr;
}

TFormObject *TPageObjects::FindItemObject(const char *name) {
    if (!name || !*name) return nullptr;
    // The index answers what the lists would: the first of that name, the toolbar's
    // before the page's.  A name it does not know, or an object named otherwise since,
    // is looked for in the lists.
    for (const TNameIndex *index : {&toolbarByName_, &pageByName_}) {
        TFormObject *found = index->Find(name);
        if (!found) continue;
        if (found->name == name) return found;
        break;
    }
    return FindItemObjectInLists(name);
}

void TPageObjects::Append(std::vector<TFormObject *> &list, TFormObject *object) {
    list.push_back(object);
    (&list == &toolbar_ ? toolbarByName_ : pageByName_).Add(object);
}

const std::vector<PWSObject *> *TPageObjects::CellsOfGroup(const std::string &group) {
    if (!cellsIndexed_) {
        for (PWSObject *item : cellItems_) cells_[NodeLiteral(FindOption(item, FL_OPTION_GROUP))].push_back(item);
        cellsIndexed_ = true;
    }
    static const std::vector<PWSObject *> none;
    auto found = cells_.find(group);
    return found == cells_.end() ? &none : &found->second;
}

bool TPageObjects::Build(PWSObject *form, PWSObject *page) {
    Clear();
    cellItems_.clear();
    cells_.clear();
    cellsIndexed_ = false;
    formNode_ = form;
    pageNode_ = page ? page : (form ? UFLGetNext(UFLGetChildren(form)) : nullptr);
    version_ = form ? UFLGetFormVersion(form) : 0;
    toolbarName_.clear();
    // The page's items and their types, asked once: the toolbar must be known before
    // the first object is made.
    struct Item {
        PWSObject *node;
        uint32_t code;
    };
    std::vector<Item> items;
    bool toolbarFound = false;
    for (PWSObject *item = pageNode_ ? UFLGetChildren(pageNode_) : nullptr; item; item = UFLGetNext(item)) {
        const uint32_t code = static_cast<uint16_t>(UFLGetRefCode(item));
        if (code == FL_ITEM_CELL) cellItems_.push_back(item);
        if (code == FL_ITEM_TOOLBAR && !toolbarFound) {
            toolbarName_ = NodeName(item);
            toolbarFound = true;
        }
        if (IsShownItemType(code) && !(printOnly && code == FL_ITEM_ACTION)) items.push_back({item, code});
    }
    if (!ReserveObjects(items.size())) {
        PWS_NO_MEMORY(PWS_FN_TPageObjectsBuild);
        return false;
    }
    toolbarByName_.Reset(items.size());
    pageByName_.Reset(items.size());
    const bool cache = EnableFontSizingCache(this);
    formLevel_.InitFormLevel(form, pageNode_);
    bool ok = true;
    for (const Item &shown : items) {
        PWSObject *item = shown.node;
        const uint32_t code = shown.code;
        assert(blockUsed_ < blockSize_);
        auto *object = new (&block_[blockUsed_]) TFormObject(this, form, pageNode_, item, code);
        ++blockUsed_;
        if (object->state.creationFailed) {
            object->~TFormObject();
            ok = false;
            break;
        }
        if (code == FL_ITEM_ACTION) {
            if (object->actionKind == kActionNone) object->actionKind = kActionLink;
            if (!IsKeptActionKind(object->actionKind)) {
                object->~TFormObject();
                continue;
            }
            actions_.push_back(object);
        } else {
            Append(object->state.inToolbar ? toolbar_ : page_, object);
        }
    }
    if (cache) DisableFontSizingCache(this);
    colors_.Add(PaneBackground(false), kWeightGlobal);
    colors_.Add(PaneBackground(true), kWeightGlobal);
    return ok;
}

void TPageObjects::Relayout() {
    for (auto *list : {&toolbar_, &page_}) {
        LayoutRect previous;
        for (TFormObject *o : *list) {
            const LayoutRect before = o->layout;
            o->Layout(previous);
            o->savedLayout = before;
            o->state.moved = !o->layout.Equal(before);
            previous = o->layout;
        }
    }
}

std::string LayoutDump(TPageObjects &objects) {
    std::string out;
    char line[600];
    for (const auto *list : {&objects.toolbarItems(), &objects.pageItems()}) {
        const char *pane = list == &objects.toolbarItems() ? "toolbar" : "page";
        for (TFormObject *o : *list) {
            const TFont *font = o->GetFont();
            std::snprintf(line, sizeof line, "%s %s %s %d %d %d %d \"%s\" %d %d%s%s\n", pane, o->name.c_str(),
                          NodeTypeName(o->itemNode).c_str(), o->layout.x, o->layout.y, o->layout.width,
                          o->layout.height, font ? font->desc.face.c_str() : "", font ? font->desc.pixelHeight : 0,
                          font ? font->desc.weight : 0, font && font->desc.italic ? " italic" : "",
                          font && font->desc.underline ? " underline" : "");
            out += line;
        }
    }
    return out;
}

}  // namespace tessform
