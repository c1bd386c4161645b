/*
 * tr_page.h - one page of a form made into objects without windows: the form-level
 * object, one object per shown item in page order (each laid out below the item
 * before it in its pane), the item lists of the toolbar and page panes, and the
 * viewer's colour list.  It is what a viewer window builds before it makes controls,
 * and what the layout dump and the tests use on their own.
 */
#ifndef TR_PAGE_H
#define TR_PAGE_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pw_gui.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {

/* The first object of each name among those added, found by name: the same answers as
 * a hash map from each object's name when added, in one table made for a build (a
 * place per name at most half full, no memory of its own per object). */
class TNameIndex {
public:
    /* Empty, with room for count objects. */
    void Reset(size_t count);
    void Clear();
    /* object under its name, unless an object of that name came before. */
    void Add(TFormObject *object);
    /* The object added under name, or none. */
    TFormObject *Find(std::string_view name) const;

private:
    struct Place {
        std::string name;  // as it was when added
        TFormObject *object = nullptr;  // none: the place is free
    };
    size_t Home(std::string_view name) const { return std::hash<std::string_view>()(name) & (places_.size() - 1); }
    std::vector<Place> places_;
    size_t used_ = 0;
};

class TPageObjects : public TRenderHost {
public:
    /* display: the device fonts are made on; messages: where message boxes go (none:
     * nowhere). */
    TPageObjects(pwgui::FontMetrics *display, pwgui::MessageBox *messages, const TRenderPrefs &prefs = {});
    ~TPageObjects() override;

    /* Build the objects of page (none: the form's first page after the global page).
     * false when an object could not be made. */
    bool Build(PWSObject *form, PWSObject *page = nullptr);
    /* Lay every item of both panes out again in order. */
    void Relayout();
    void Clear();

    // TRenderHost
    uint32_t ViewerId() const override { return id_; }
    uint32_t FormVersion() const override { return version_; }
    TColorList &Colors() override { return colors_; }
    pwgui::FontMetrics *Display() override { return display_; }
    pwgui::MessageBox *Messages() override { return messages_; }
    const TRenderPrefs &Prefs() const override { return prefs_; }
    uint32_t PaneBackground(bool toolbar) override;
    const char *ToolbarName() const override { return toolbarName_.empty() ? nullptr : toolbarName_.c_str(); }
    TFormObject *FindItemObject(const char *name) override;
    /* The same answer found by walking the toolbar's and the page's items (what the
     * name index stands in for). */
    TFormObject *FindItemObjectInLists(const char *name) const;
    LayoutRect PreviousRect(bool toolbar) override;
    const std::vector<PWSObject *> *CellsOfGroup(const std::string &group) override;
    TFormObject *FormLevel() override { return &formLevel_; }
    bool PrintOnly() const override { return printOnly; }

    const std::vector<TFormObject *> &toolbarItems() const { return toolbar_; }
    const std::vector<TFormObject *> &pageItems() const { return page_; }
    const std::vector<TFormObject *> &actions() const { return actions_; }
    TFormObject &formLevel() { return formLevel_; }
    PWSObject *page() const { return pageNode_; }

    bool printOnly = false;

private:
    static uint32_t NextId();
    void Append(std::vector<TFormObject *> &list, TFormObject *object);
    /* Room for the objects of one build, made in one block (a page's objects come and
     * go together): count of them at most; false when there is none. */
    bool ReserveObjects(size_t count);
    void ReleaseObjects();
    uint32_t id_;
    uint32_t version_ = 0;
    pwgui::FontMetrics *display_;
    pwgui::MessageBox *messages_;
    TRenderPrefs prefs_;
    TColorList colors_;
    TFormObject formLevel_;
    std::string toolbarName_;
    PWSObject *formNode_ = nullptr, *pageNode_ = nullptr;
    std::vector<TFormObject *> toolbar_, page_, actions_;
    // The block the objects of the lists stand in, and how many of its places a build
    // has used.
    TFormObject *block_ = nullptr;
    size_t blockSize_ = 0, blockUsed_ = 0;
    // The first object of each name in the toolbar's and the page's lists.
    TNameIndex toolbarByName_, pageByName_;
    // The page's cell items in page order, found by the build's walk, and by group,
    // made from them on the first question of a build.
    std::vector<PWSObject *> cellItems_;
    std::map<std::string, std::vector<PWSObject *>> cells_;
    bool cellsIndexed_ = false;
};

/* The item types a viewer builds an object for. */
bool IsShownItemType(uint32_t code);
/* The action kinds an action item keeps: cancel, link, replace, done, submit, print,
 * display and pagedone. */
bool IsKeptActionKind(int32_t kind);

/* The layout of a page as text: one line per item of the toolbar pane, then of the
 * page pane: "name type x y width height face size weight italic underline". */
std::string LayoutDump(TPageObjects &objects);

}  // namespace tessform

#endif
