// A page made into objects without windows: the form level, one object per shown item
// in page order, the toolbar's and the page's item lists and the colour list.  Each set
// of page objects has an id no other set shares, owns the objects it lists, and
// building again starts from nothing.
#include "tessform/render/tr_page.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"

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

uint32_t TPageObjects::NextId() {
    static std::atomic<uint32_t> next{1};
    return next++;
}

TPageObjects::TPageObjects(pwgui::FontMetrics *display, pwgui::MessageBox *messages, const TRenderPrefs &prefs)
    : id_(NextId()), display_(display), messages_(messages), prefs_(prefs), formLevel_(this) {}

TPageObjects::~TPageObjects() { Clear(); }

void TPageObjects::Clear() {
    for (auto *list : {&toolbar_, &page_, &actions_}) {
        for (TFormObject *o : *list) delete o;
        list->clear();
    }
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

TFormObject *TPageObjects::FindItemObject(const char *name) {
    if (!name || !*name) return nullptr;
    for (auto *list : {&toolbar_, &page_})
        for (TFormObject *o : *list)
            if (o->name == name) return o;
    return nullptr;
}

const std::vector<PWSObject *> *TPageObjects::CellsOfGroup(const std::string &group) {
    if (!cellsIndexed_) {
        for (PWSObject *item = pageNode_ ? UFLGetChildren(pageNode_) : nullptr; item; item = UFLGetNext(item))
            if (static_cast<uint16_t>(UFLGetRefCode(item)) == FL_ITEM_CELL)
                cells_[NodeValue(FindOption(item, FL_OPTION_GROUP))].push_back(item);
        cellsIndexed_ = true;
    }
    static const std::vector<PWSObject *> none;
    auto found = cells_.find(group);
    return found == cells_.end() ? &none : &found->second;
}

bool TPageObjects::Build(PWSObject *form, PWSObject *page) {
    Clear();
    cells_.clear();
    cellsIndexed_ = false;
    formNode_ = form;
    pageNode_ = page ? page : (form ? UFLGetNext(UFLGetChildren(form)) : nullptr);
    version_ = form ? UFLGetFormVersion(form) : 0;
    toolbarName_.clear();
    for (PWSObject *item = pageNode_ ? UFLGetChildren(pageNode_) : nullptr; item; item = UFLGetNext(item))
        if (static_cast<uint16_t>(UFLGetRefCode(item)) == FL_ITEM_TOOLBAR) {
            toolbarName_ = NodeName(item);
            break;
        }
    const bool cache = EnableFontSizingCache(this);
    formLevel_.InitFormLevel(form, pageNode_);
    bool ok = true;
    for (PWSObject *item = pageNode_ ? UFLGetChildren(pageNode_) : nullptr; item; item = UFLGetNext(item)) {
        const uint32_t code = static_cast<uint16_t>(UFLGetRefCode(item));
        if (!IsShownItemType(code) || (printOnly && code == FL_ITEM_ACTION)) continue;
        auto *object = new (std::nothrow) TFormObject(this, form, pageNode_, item, code);
        if (!object || object->state.creationFailed) {
            delete object;
            ok = false;
            break;
        }
        if (code == FL_ITEM_ACTION) {
            if (object->actionKind == kActionNone) object->actionKind = kActionLink;
            if (!IsKeptActionKind(object->actionKind)) {
                delete object;
                continue;
            }
            actions_.push_back(object);
        } else if (object->state.inToolbar) {
            toolbar_.push_back(object);
        } else {
            page_.push_back(object);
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
