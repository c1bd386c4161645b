// The rows of lists, popups and comboboxes: the cell array (a row per cell object, in
// the order the cells were added), the size that shows every row, which cells may be
// chosen and where a drop-down goes.
#include "tessform/controls/tc_lists.h"

#include <new>

#include "pws_report.h"
#include "tc_ids.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {

int TCellList::AddCell(TFormObject *cell) {
    // A null cell still gets a row, with size 0 by 0 and empty text.
    return AddCell(cell, cell ? cell->layout.width : 0, cell ? cell->layout.height : 0,
                   cell ? cell->GetDisplayText() : std::string());
}

int TCellList::AddCell(TFormObject *cell, int width, int height, const std::string &text) {
    // Both new arrays are allocated before the old ones are touched, so a failed growth leaves the
    // existing rows, count and capacity as they were.
    if (count_ >= capacity_) {
        const int grown = capacity_ > 3 ? capacity_ * 2 : 4;
        TCell *cells = nullptr;
        std::string *texts = nullptr;
        if (!failNext_) {
            cells = new (std::nothrow) TCell[grown];
            texts = cells ? new (std::nothrow) std::string[grown] : nullptr;
        }
        // Cleared on success and failure alike, so a forced failure hits one growth and the next
        // call can succeed.
        failNext_ = false;
        // texts is only tried once cells exists, so on this path cells is the one array that may
        // need freeing.
        if (!cells || !texts) {
            delete[] cells;
            return PWS_NO_MEMORY(PWS_FN_TListControlAddCell);
        }
        for (int i = 0; i < count_; ++i) {
            cells[i] = cells_[i];
            texts[i] = std::move(texts_[i]);
        }
        delete[] cells_;
        delete[] texts_;
        cells_ = cells;
        texts_ = texts;
        capacity_ = grown;
    }
    cells_[count_] = TCell{cell, width, height};
    texts_[count_] = text;
    if (width > widest_) widest_ = width;
    ++count_;
    return 0;
}

int TCellList::FindCell(const TFormObject *cell) const {
    // The first match wins: a cell added twice is found at its earlier row, and UpdateCell changes
    // just that one.
    for (int i = 0; i < count_; ++i)
        if (cells_[i].cell == cell) return i;
    return -1;
}

int TCellList::UpdateCell(const TFormObject *cell, const std::string &text) {
    const int row = FindCell(cell);
    if (row < 0) return -1;
    // Only the text changes; the row's width and widest_ stay as AddCell set them, so NeededWidth
    // gives the same result afterwards.
    texts_[row] = text;
    return 0;
}

void TCellList::ClearList() {
    delete[] cells_;
    delete[] texts_;
    // The null pointers keep the destructor from freeing the arrays again, and capacity 0 makes
    // the next AddCell allocate afresh.
    cells_ = nullptr;
    texts_ = nullptr;
    count_ = capacity_ = widest_ = 0;
}

int NeededWidth(const TCellList &list, int fontSize, int borderWidth, uint32_t version) {
    return list.widest() + ListHorizontalPadding(fontSize, borderWidth, version);
}

int NeededHeight(const TCellList &list, int fontSize, int borderWidth, uint32_t version) {
    // Every row counts with the first row's height, whatever height its own cell has.
    return ListVerticalPadding(fontSize, borderWidth, version) + list.count() * list.rowHeight();
}

bool IsSelectable(TFormObject *cell, TFormObject *listItem, bool windowEnabled) {
    if (!cell || !cell->IsActive()) return false;
    if (listItem && !listItem->IsActive()) return false;
    return windowEnabled;
}

pwgui::Rect PlaceDropDown(const pwgui::Rect &control, int editWidth, int neededWidth, int neededHeight,
                          int screenWidth, int screenHeight) {
    const int controlTop = control.y, controlBottom = control.y + control.height;
    const int controlRight = control.x + control.width;
    int left = control.x - editWidth;
    int top = controlBottom + 1;
    // At least as wide as edit part and control together: x 300, width 20 and editWidth 180 give
    // left 120 and a minimum of 200.
    int width = neededWidth > controlRight - left ? neededWidth : controlRight - left;
    int height = neededHeight;
    if (top + height > screenHeight) {
        if (screenHeight - controlBottom >= controlTop) {
            height = screenHeight - top - 30;
        } else if (height < controlTop) {
            // Ends at the control's top edge: on a screen 1000 high, a control at y 600 with
            // height 20 and a needed height of 500 gives top 100. A needed 700 would not fit and
            // gives top 30, height 570.
            top = controlTop - height;
        } else {
            top = 30;
            height = controlTop - 30;
        }
        // Keeps the height usable, and positive, when the subtraction above leaves little or
        // nothing.
        if (height < 30) height = 30;
    }
    if (left + width > screenWidth) {
        if (width < screenWidth) {
            left = screenWidth - width;
        } else {
            width = screenWidth;
            left = 1;
        }
    }
    return pwgui::Rect{left, top, width, height};
}

}  // namespace tessform
