/*
 * tv_pane.h - one pane of a form viewer (TFormPane): the toolbar pane holds the items
 * placed within the page's toolbar item, the page pane every other shown item.  The
 * pane keeps its items in page order, makes their controls (fields, labels, buttons
 * and lines only once its visible area reaches them), turns their
 * notifications into focus moves, activations and cell choices, keeps the focus
 * order (next and previous, with a guard against circles), scrolls the focused item
 * into view, keeps radio groups to one checked radio, lays its items out, checks
 * them before an action and can rewrite every item's place as absolute.
 *
 * Logic only: the pane's window is a TPaneWindow the viewer's window makes.
 */
#ifndef TV_PANE_H
#define TV_PANE_H

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "tessform/render/tr_control.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_layout_rect.h"
#include "tessform/viewer/tv_program.h"

namespace tessform {

class TFormViewer;

/* The item types that take part in the focus order. */
bool IsFocusableType(uint32_t typeCode);

/* Scroll ranges in units of 16 pixels for a pane of content size (cw, ch) in a
 * window of size (w, h): each overflow past the window counts the other direction's
 * bar, overflows within one bar's size in both directions give none. */
void PaneScrollRanges(int contentWidth, int contentHeight, int width, int height, int *rangeX, int *rangeY);

class TFormPane {
public:
    static constexpr int kScrollUnit = 16;
    static constexpr int32_t kFirstControlId = 300;

    TFormPane(TFormViewer &viewer, PWSObject *formNode, PWSObject *pageNode, PWSObject *paneNode, bool isToolbar);
    ~TFormPane();
    TFormPane(const TFormPane &) = delete;
    TFormPane &operator=(const TFormPane &) = delete;

    void Append(TFormObject *item);
    void ComputeExtent();
    void Place(int x, int y, int width, int height);
    int AddToPaintList(TFormObject *item);

    /* The window exists: controls are made and set up (the page set-up).  With a
     * window of a known size, the controls of fields, labels, buttons and lines
     * outside its visible area are put off (their items draw nothing themselves). */
    void SetupWindow();
    /* Makes the put-off controls of these items and of every put-off item that
     * overlaps them, in page order (so controls that overlap stack as at the set-up),
     * places and sets them up. */
    void MakeControls(const std::vector<TFormObject *> &items);
    /* Makes the put-off controls the visible area now reaches (after a scroll, a new
     * size or a layout); takes the scroll position from the window. */
    void RevealVisible();
    /* Posted page activation (WM_USER+103). */
    void ActivatePage();

    uint32_t GetBackgroundColour();
    void RegisterBackground();
    void ReleaseBackground();

    void LayoutItems();
    void ConvertToAbsolute();
    bool CheckItems(int mode, PWSObject *actionItemNode, bool otherPages);
    // Stores a tablet's drawing (encoded bytes) in the form; false when it cannot.
    bool StoreTabletDrawing(TFormObject *o, const std::vector<uint8_t> &bytes);

    TFormObject *NextItem(TFormObject *item);
    TFormObject *PreviousItem(TFormObject *item);
    void ScrollToItem(TFormObject *item);
    void SetRadioCheck(TFormObject *item, bool on);

    /* A control notification; 1 or more the viewer closes, 0 handled, -1 passed on. */
    int EvCommand(TFormObject *item, int code);
    /* The item received the focus (code 105). */
    void ItemFocused(TFormObject *item);
    /* The pane window received the focus. */
    void EvSetFocus();
    /* Cell choices (WM_USER+100 popup, +101 combobox, +102 list with 1 or 2). */
    void PopupChoice(TFormObject *item);
    void ComboChoice(TFormObject *item);
    void ListChoice(TFormObject *item, int how);
    /* The scroll bars moved (the user scrolled). */
    void Scrolled();

    void Lock();
    void Unlock();
    void CommitEdits();
    void ClearModifyFlags();
    void DetachAll();
    void DeleteAll();
    void ClearVisited();
    void RefreshEditStates();
    void CommitCurrent();

    /* The object whose control has that identifier (or a combobox's edit part). */
    TFormObject *ItemById(int32_t id) const;
    int32_t TakeControlId() { return nextControlId++; }

    // ---- fields ----
    TFormViewer &viewer;
    PWSObject *formNode, *pageNode, *paneNode;
    bool isToolbar;
    int32_t nextControlId = kFirstControlId;
    int32_t contentHeight = 0, contentWidth = 0;
    bool awaitingActivation = true;
    TFormObject *firstItem = nullptr, *lastItem = nullptr;
    TFormObject *currentItem = nullptr;
    TFormObject *lastScrolled = nullptr;
    int32_t scrollX = 0, scrollY = 0;
    int32_t pointerX = 0, pointerY = 0;
    LayoutRect extent;
    int32_t backgroundSlot = -1;
    std::vector<TFormObject *> paintList;
    bool inLayout = false;
    bool bordered = false;
    std::unique_ptr<TPaneWindow> window;
    /* Radios whose ring was built (first SetRadioCheck of the group). */
    std::vector<TFormObject *> ringed;
    /* The page set-up has run: put-off controls may be made. */
    bool setUp = false;

    /* Items in list order (a copy, for walking while items change). */
    std::vector<TFormObject *> Items() const;
    bool HasItems() const { return firstItem != nullptr; }
    bool IsEnabled() const;

private:
    TFormObject *Walk(TFormObject *item, bool forward);
    /* Marks the put-off items these reach (overlapping, transitively) as no longer
     * put off; answers them. */
    std::vector<TFormObject *> TakeDeferred(const std::vector<TFormObject *> &seeds);
    /* The put-off items the visible area reaches. */
    std::vector<TFormObject *> VisibleDeferred() const;
    /* Places a made control and pushes the item's state into it. */
    void PlaceAndSetUp(TFormObject *item);
    TFormObject *CellAt(TFormObject *item, int index);
    TFormObject *FindCellByName(TFormObject *item, const std::string &name);
    void CellChoice(TFormObject *item, int index, bool activateAlways);
    uint32_t registeredBackground_ = 0;
    /* The last placement (x, y, width, height and the scroll ranges). */
    bool placed_ = false;
    std::array<int, 6> placement_{};
};

}  // namespace tessform

#endif
