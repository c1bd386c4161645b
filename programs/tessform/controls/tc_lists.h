/*
 * tc_lists.h - the rows of lists, popups and comboboxes: the cell array of a list
 * control (one row per cell object, grown to 4 and then by doubling), the size a list
 * needs to show every row, whether a cell can be chosen, and where a popup's or
 * combobox's drop-down goes on the screen.
 */
#ifndef TC_LISTS_H
#define TC_LISTS_H

#include <cstdint>
#include <string>

#include "pw_gui.h"

namespace tessform {

class TFormObject;

/* One row. */
struct TCell {
    TFormObject *cell = nullptr;  // the cell item's object, not owned
    int width = 0, height = 0;
};

class TCellList {
public:
    TCellList() = default;
    ~TCellList() {
        delete[] cells_;
        delete[] texts_;
    }
    TCellList(const TCellList &) = delete;
    TCellList &operator=(const TCellList &) = delete;

    /* Adds a row for the cell with its size and display text: 0, or -1 (reported)
     * when the array cannot grow (the row is not added). */
    int AddCell(TFormObject *cell, int width, int height, const std::string &text);
    int AddCell(TFormObject *cell);
    /* The row of a cell, or -1. */
    int FindCell(const TFormObject *cell) const;
    /* A changed value or label replaces the row's text: -1 for a cell not listed. */
    int UpdateCell(const TFormObject *cell, const std::string &text);
    void ClearList();

    int count() const { return count_; }
    int capacity() const { return capacity_; }
    int widest() const { return widest_; }
    const TCell &at(int row) const { return cells_[row]; }
    const std::string &text(int row) const { return texts_[row]; }
    /* The first row's height (0 without rows). */
    int rowHeight() const { return count_ > 0 ? cells_[0].height : 0; }

    /* For tests: the next growth fails. */
    void FailNextGrowth() { failNext_ = true; }

private:
    TCell *cells_ = nullptr;
    std::string *texts_ = nullptr;
    int count_ = 0, capacity_ = 0, widest_ = 0;
    bool failNext_ = false;
};

/* The size a list needs to show all its rows. */
int NeededWidth(const TCellList &list, int fontSize, int borderWidth, uint32_t version);
int NeededHeight(const TCellList &list, int fontSize, int borderWidth, uint32_t version);

/* A cell can be chosen: its item is active and so is the list's item (none: no item),
 * and the list's window is enabled. */
bool IsSelectable(TFormObject *cell, TFormObject *listItem, bool windowEnabled);

/* Where a drop-down list goes: under the control (a combobox's under its edit part,
 * editWidth to the left), above it when there is more room above and the list fits,
 * else on the side with more room and shortened so 30 pixels stay free; never
 * beyond the screen's right edge.  control is the closed control's screen rectangle. */
pwgui::Rect PlaceDropDown(const pwgui::Rect &control, int editWidth, int neededWidth, int neededHeight,
                          int screenWidth, int screenHeight);

}  // namespace tessform

#endif
