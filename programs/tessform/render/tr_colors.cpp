// Colour texts parsed into 0x00BBGGRR values, and the weighted colour lists the
// viewers' palettes are made from.  Colours are kept normalised and once each; a
// colour's use count stops at its bound instead of wrapping.
#include "tessform/render/tr_colors.h"

#include <algorithm>
#include <cstring>

#include "pw_gui.h"
#include "tu_rgb.h"

namespace tessform {
namespace {

// Marked as stock, so FreeBrush never deletes it although many entries can point to it.
const TBrush kHollow{0, true, true};

TGlobalBGColorList *&installed_global() {
    static TGlobalBGColorList *list = nullptr;
    return list;
}

}  // namespace

uint32_t ParseColor(uint32_t current, const char *text) {
    if (!text || !*text) return current;
    // The word must end at the terminator or a tab; "transparent2" goes on to the colour lookup.
    // Over 0x00C0C0C0 the result is 0xFEC0C0C0.
    if (std::strncmp(text, "transparent", 11) == 0 && (text[11] == 0 || text[11] == '\t'))
        return (current & 0x00FFFFFFu) | kTransparent;
    int32_t red = 0, green = 0, blue = 0;
    if (TURGBFind(text, &red, &green, &blue) != 0) return current;
    // Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    return static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8 |
           static_cast<uint32_t>(blue & 0xFF) << 16;
}

const TBrush *StockHollowBrush() { return &kHollow; }
const TBrush *StockMissingBrush() { return &kHollow; }

TBasicColorList::~TBasicColorList() { FreeGdi(); }

// Makes transparent colours over different grounds share one entry: 0xFEC0C0C0 and 0xFE808080 both
// become 0xFE000000.
uint32_t TBasicColorList::Normalise(uint32_t colour) {
    return (colour & 0xF0000000u) ? (colour & 0xFF000000u) : colour;
}

void TBasicColorList::FreeBrush(Entry &e) {
    if (e.brush && !e.brush->stock) delete e.brush;
    e.brush = nullptr;
}

const TBrush *TBasicColorList::MakeBrush(uint32_t colour) {
    if (!IsOpaque(colour)) return &kHollow;
    return new TBrush{colour, false, false};
}

void TBasicColorList::FreeGdi() {
    for (Entry &e : entries_) FreeBrush(e);
}

// The binary search holds only while the entries are sorted by colour; in any other order the list
// is walked. Code that changes the order of entries_ must keep order_ true to it.
int TBasicColorList::Find(uint32_t colour) const {
    const uint32_t c = Normalise(colour);
    if (order_ == kByColor) {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), c,
                                   [](const Entry &e, uint32_t v) { return e.colour < v; });
        return (it != entries_.end() && it->colour == c) ? static_cast<int>(it - entries_.begin()) : -1;
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].colour == c) return static_cast<int>(i);
    return -1;
}

// Does not look for duplicates; Add calls Find first to keep each colour once.
bool TBasicColorList::Append(uint32_t colour, int32_t weight) {
    // Room for 5000 entries of 12 bytes within 60000.
    if (entries_.size() * 12 > 60000) return false;
    try {
        if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + 32);
        entries_.push_back(Entry{Normalise(colour), weight, nullptr});
    } catch (...) {
        return false;  // a failed growth refuses the entry
    }
    // The new entry stands at the end, whatever its colour or use, so neither sort order can be
    // relied on.
    order_ = kUnsorted;
    return true;
}

// A positive weight adds to a positive count up to the bound: 15999 plus 16000 stays at 16000.
// Counts of zero or less are replaced by a weight of zero or more. A negative weight only moves a
// negative count one step up, from -1000 to -999, so colours met more often sort higher yet stay
// below the counted ones.
void TBasicColorList::Add(uint32_t colour, int32_t weight) {
    const int index = Find(colour);
    if (index < 0) {
        Append(colour, weight);
        return;
    }
    Entry &e = entries_[static_cast<size_t>(index)];
    if (weight < 0) {
        if (e.uses < 0) ++e.uses;
    } else if (e.uses > 0) {
        e.uses = static_cast<int32_t>(std::min<int64_t>(int64_t(e.uses) + weight, kMaxColorUses));
    } else {
        e.uses = weight;
    }
}

bool TBasicColorList::Remove(uint32_t colour, pwgui::MessageBox *box) {
    const int index = Find(colour);
    if (index < 0) {
        if (box) box->Show("Could not find color to delete", "Error", pwgui::Buttons::Ok, pwgui::Icon::Error);
        return false;
    }
    Entry &e = entries_[static_cast<size_t>(index)];
    // Zero and negative counts are also below 2, so such an entry goes at its first removal. Its
    // brush is freed first because Entry does not delete it, and erasing keeps the others in order
    // for Find.
    if (e.uses < 2) {
        FreeBrush(e);
        entries_.erase(entries_.begin() + index);
    } else {
        --e.uses;
    }
    return true;
}

void TBasicColorList::SortByUse() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) { return a.uses > b.uses; });
    order_ = kByUse;
}

void TBasicColorList::SortByColor() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry &a, const Entry &b) { return a.colour < b.colour; });
    order_ = kByColor;
}

void TBasicColorList::MakeBrushes() {
    for (Entry &e : entries_) {
        FreeBrush(e);
        // Entries with a negative count get no brush here; GetBrush makes one when it is first
        // asked for.
        if (e.uses >= 0) e.brush = MakeBrush(e.colour);
    }
}

// The list keeps ownership: the pointer is good until FreeGdi, MakeBrushes or the removal of the
// entry. A failed allocation leaves the entry without a brush, so the next call tries again.
const TBrush *TBasicColorList::GetBrush(uint32_t colour) {
    const int index = Find(colour);
    if (index < 0) return StockMissingBrush();
    Entry &e = entries_[static_cast<size_t>(index)];
    if (!e.brush) {
        try {
            e.brush = MakeBrush(e.colour);
        } catch (...) {
            return StockMissingBrush();
        }
    }
    return e.brush;
}

TGlobalBGColorList::TGlobalBGColorList() {
    Add(0x808080u, 1);
    Add(0xC0C0C0u, 1);
    Add(0x0000FFu, 1);
}

// The list is only pointed to, not owned; the caller keeps it alive while it is installed.
void SetGlobalBGColorList(TGlobalBGColorList *list) { installed_global() = list; }
TGlobalBGColorList *GetGlobalBGColorList() { return installed_global(); }

void TColorList::MergeGlobal() {
    TGlobalBGColorList *global = GetGlobalBGColorList();
    // The merged count starts at -1, so the first merge runs with any global list.
    if (!global || global->count() == mergedGlobalCount_) return;
    for (int i = 0; i < global->count(); ++i) Add(global->at(i).colour, kWeightGlobal);
    mergedGlobalCount_ = global->count();
}

bool TColorList::BuildPalette() {
    MergeGlobal();
    // Only a changed number of colours leads to a new palette; changed use counts alone do not.
    if (entries_.empty() || (count() == paletteCount_ && hasPalette_)) return false;
    // Brushes handed out earlier by GetBrush end here.
    FreeGdi();
    SortByUse();
    palette_.clear();
    for (const Entry &e : entries_) palette_.push_back(e.colour & 0x00FFFFFFu);
    hasPalette_ = true;
    paletteCount_ = count();
    // The palette has taken its order by use, so the entries go back to colour order for the
    // binary search in Find.
    SortByColor();
    return true;
}

bool TColorList::RealizePalette(bool /*forceBackground*/, bool rebuild, int *colorsRealized) {
    if (colorsRealized) *colorsRealized = 0;
    bool rebuilt = false;
    if (rebuild) rebuilt = BuildPalette();
    if (!hasPalette_) return rebuilt;
    // The display maps every colour itself: all of the palette counts as realised.
    if (colorsRealized) *colorsRealized = static_cast<int>(palette_.size());
    // BuildPalette freed the brushes, so they are made anew after a rebuild.
    if (rebuilt) MakeBrushes();
    return rebuilt;
}

}  // namespace tessform
