/*
 * tr_colors.h - colours of forms in the viewer: parsing colour option texts,
 * the weighted colour list of each viewer (from which its palette, most used
 * colours first, and its brushes are made) and the program's list of pane
 * backgrounds that every viewer's palette includes.
 *
 * Colour values are 0x00BBGGRR; a high byte of 16 or more marks a colour that is
 * not drawn ("transparent" is 0xFE000000 joined with the colour it stands over).
 * Palettes are kept as the ordered list of their colours: the display realises
 * colours itself, so realising a palette only hands the order on.
 */
#ifndef TR_COLORS_H
#define TR_COLORS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pwgui {
class MessageBox;
}

namespace tessform {

constexpr uint32_t kTransparent = 0xFE000000u;
constexpr int32_t kMaxColorUses = 16000;

/* Weights of the colours the viewer registers. */
constexpr int32_t kWeightGlobal = 16000;
constexpr int32_t kWeightBackground = 1;
constexpr int32_t kWeightRefresh = 0;
constexpr int32_t kWeightFont = -1000;
constexpr int32_t kWeightImage = -10000;

/* True for a colour that is drawn (high byte below 16). */
inline bool IsOpaque(uint32_t colour) { return (colour >> 24) < 16; }

/* The colour of an option text: current for no or an empty text and for a text that
 * names no colour; "transparent" (alone or before a tab) over current. */
uint32_t ParseColor(uint32_t current, const char *text);

/* A brush: a solid colour, or the hollow stock brush that paints nothing. */
struct TBrush {
    uint32_t colour = 0;
    bool hollow = false;
    bool stock = false;
};
/* The stock brush handed out for a colour that has no entry (the list was full or
 * the colour was never registered): hollow, so nothing is painted with it. */
const TBrush *StockMissingBrush();
const TBrush *StockHollowBrush();

class TBasicColorList {
public:
    struct Entry {
        uint32_t colour = 0;
        int32_t uses = 0;
        const TBrush *brush = nullptr;  // owned unless stock
    };
    enum Order { kUnsorted = 0, kByUse = 1, kByColor = 2 };

    TBasicColorList() = default;
    virtual ~TBasicColorList();
    TBasicColorList(const TBasicColorList &) = delete;
    TBasicColorList &operator=(const TBasicColorList &) = delete;

    /* Every value with one of its top four bits set is its high byte alone. */
    static uint32_t Normalise(uint32_t colour);

    void Add(uint32_t colour, int32_t weight);
    int Find(uint32_t colour) const;
    bool Append(uint32_t colour, int32_t weight);
    /* Less one use, the entry going at fewer than 2; a colour not listed is told
     * through the message box (none: nothing shown).  false for a colour not listed. */
    bool Remove(uint32_t colour, pwgui::MessageBox *box);
    void SortByUse();
    void SortByColor();
    const TBrush *GetBrush(uint32_t colour);
    void MakeBrushes();
    void FreeGdi();

    int count() const { return static_cast<int>(entries_.size()); }
    Order order() const { return order_; }
    const Entry &at(int index) const { return entries_[static_cast<size_t>(index)]; }

protected:
    static void FreeBrush(Entry &e);
    static const TBrush *MakeBrush(uint32_t colour);
    std::vector<Entry> entries_;
    Order order_ = kUnsorted;
};

/* The program's list: the pane backgrounds, and 0x808080, 0xC0C0C0 and 0x0000FF. */
class TGlobalBGColorList : public TBasicColorList {
public:
    TGlobalBGColorList();
};
void SetGlobalBGColorList(TGlobalBGColorList *list);
TGlobalBGColorList *GetGlobalBGColorList();

/* A viewer's list with its palette. */
class TColorList : public TBasicColorList {
public:
    /* The global list's colours, when its count changed since the last merge, with
     * weight 16000. */
    void MergeGlobal();
    /* true when a new palette was made (colours by use, highest first). */
    bool BuildPalette();
    /* Rebuilds when asked; answers whether it rebuilt. */
    bool RealizePalette(bool forceBackground, bool rebuild, int *colorsRealized);
    const std::vector<uint32_t> &palette() const { return palette_; }
    bool HasPalette() const { return hasPalette_; }

private:
    int mergedGlobalCount_ = -1;
    std::vector<uint32_t> palette_;
    bool hasPalette_ = false;
    int paletteCount_ = 0;
};

}  // namespace tessform

#endif
