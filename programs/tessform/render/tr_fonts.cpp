// The process-wide font cache: fonts shared by description and counted by use.  A font
// is handed out once per use and released once per use, and the owning cache removes
// it when its last use ends; a form object releases exactly the fonts it owns.
#include "tessform/render/tr_fonts.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "pw_text_layout.h"
#include "pws_report.h"
#include "tr_ids.h"

namespace tessform {
namespace {

// A null text matches no prefix, so callers may pass a form's missing face name straight in.
bool prefix_nocase(const char *text, const char *prefix) {
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The installed pointer lives inside a function, so it is ready for a caller that runs during
// static initialisation. The cache itself is not owned here.
TFontList *&installed_list() {
    static TFontList *list = nullptr;
    return list;
}

// Gives null when neither a device nor an installed list is at hand, so callers test the result
// before they measure.
pwgui::FontMetrics *device_or_screen(pwgui::FontMetrics *device) {
    if (device) return device;
    TFontList *list = GetFontList();
    return list ? list->screen() : nullptr;
}

}  // namespace

int DefaultFontSize(uint32_t version) { return version >= kVersion320 ? 8 : 14; }
int DefaultFontWeight(uint32_t version) { return version >= kVersion320 ? 400 : 700; }

int FontPixelHeight(int size, uint32_t version) {
    // A size no page could show is kept to the largest that one can (and cannot wrap).
    size = size > kMaxFontSize ? kMaxFontSize : size < -kMaxFontSize ? -kMaxFontSize : size;
    if (version < kVersion320) return size;
    // The division truncates, and a remainder of 2 adds one: size 10 gives 50 / 3 = 16 remainder
    // 2, so 17, while size 8 gives 40 / 3 = 13 remainder 1, so 13.
    return size * 5 / 3 + ((size * 5) % 3 == 2 ? 1 : 0);
}

// The prefixes are tested on the face as given, before any replacement. A null face gives an empty
// name, which at size 5 or less still becomes "Small Fonts".
std::string MapFontFace(const char *face, int size) {
    std::string mapped = face ? face : "";
    if (prefix_nocase(face, "courier"))
        mapped = "Courier New";
    else if (prefix_nocase(face, "Helvetica"))
        mapped = "Arial";
    else if (prefix_nocase(face, "times") || prefix_nocase(face, "roman") || prefix_nocase(face, "palatino"))
        mapped = "Times New Roman";
    // This runs after the mapping above, so "courier" at size 5 has already become "Courier New"
    // and keeps it, while "Helvetica" at size 5 goes through "Arial" to "Small Fonts".
    if (size <= 5 && strcasecmp(mapped.c_str(), "Courier New") != 0 && !prefix_nocase(mapped.c_str(), "Symbol") &&
        !prefix_nocase(mapped.c_str(), "Wingdings") && !prefix_nocase(mapped.c_str(), "ZapfDingbats"))
        mapped = "Small Fonts";
    return mapped;
}

bool IsFixedPitchFace(const char *face) {
    if (!face) return true;
    return prefix_nocase(face, "courier") || prefix_nocase(face, "pica") || prefix_nocase(face, "elite") ||
           prefix_nocase(face, "monaco");
}

// This is the cache key. A null face equals an empty one, as Acquire stores it, and the version
// counts because the same size gives another pixel height on either side of 3.2.0.
bool TFontManager::Same(const char *f, int s, int w, int i, int u, uint32_t v) const {
    return face == (f ? f : "") && size == s && weight == w && italic == i && underline == u && version == v;
}

pwgui::FontDesc TFontManager::Desc(int pixelHeight) const {
    pwgui::FontDesc desc;
    desc.face = face;
    desc.pixelHeight = pixelHeight;
    desc.weight = weight;
    desc.italic = italic != 0;
    desc.underline = underline != 0;
    desc.symbolCharset = prefix_nocase(face.c_str(), "symbol");
    desc.fixedPitch = IsFixedPitchFace(face.c_str());
    return desc;
}

// Remove unlinks and deletes the head, so the loop moves on to the next entry by itself. Handles
// still held outside are dangling afterwards.
TFontList::~TFontList() {
    while (first_) Remove(first_);
}

TFontManager *TFontList::Find(const char *face, int size, int weight, int italic, int underline,
                              uint32_t version) const {
    for (TFontManager *e = first_; e; e = e->next)
        if (e->Same(face, size, weight, italic, underline, version)) return e;
    return nullptr;
}

TFontManager *TFontList::FindByHandle(TFontHandle font) const {
    // An entry whose font could not be made holds a null font, so without this test a null handle
    // would match such an entry.
    if (!font) return nullptr;
    for (TFontManager *e = first_; e; e = e->next)
        if (e->font.get() == font) return e;
    return nullptr;
}

// The device is not part of the key: a cached entry is returned whatever device is passed, and the
// device is asked only when a new entry is made.
TFontHandle TFontList::Acquire(const char *face, int size, int weight, int italic, int underline, uint32_t version,
                               pwgui::FontMetrics *device) {
    if (TFontManager *found = Find(face, size, weight, italic, underline, version)) {
        // A new entry starts with one use from its field initialiser, so only a found entry is
        // counted up.
        ++found->uses;
        return found->font.get();
    }
    auto entry = std::make_unique<TFontManager>();
    entry->face = face ? face : "";
    entry->size = size;
    entry->weight = weight;
    entry->italic = italic;
    entry->underline = underline;
    entry->version = version;
    entry->list = this;
    pwgui::FontMetrics *maker = device ? device : screen_;
    auto font = std::make_unique<TFont>();
    font->desc = entry->Desc(FontPixelHeight(size, version));
    // The entry is linked below even when the maker refuses the description, so the next request
    // for it gets null without asking a device again.
    if (maker && maker->CanMake(font->desc)) entry->font = std::move(font);
    TFontManager *e = entry.release();
    // New entries go to the front, and the old head must learn its new predecessor or a later
    // Remove of it would unlink wrongly.
    e->next = first_;
    if (first_) first_->previous = e;
    first_ = e;
    ++count_;
    return e->font.get();
}

void TFontList::Release(TFontHandle font) {
    TFontManager *e = FindByHandle(font);
    if (!e) return;
    --e->uses;
    // Without an owner of the sizing cache an entry with no uses stays for reuse; it goes when an
    // owner switches the cache off or the list is destroyed.
    if (owner_ && e->uses <= 0) Remove(e);
}

// The head has no predecessor, so first_ moves instead. Deleting the entry also frees its font and
// its printer font, so no handle to either may be used after this.
void TFontList::Remove(TFontManager *entry) {
    if (!entry) return;
    if (entry->previous)
        entry->previous->next = entry->next;
    else if (first_ == entry)
        first_ = entry->next;
    if (entry->next) entry->next->previous = entry->previous;
    --count_;
    delete entry;
}

bool TFontList::EnableSizingCache(const void *viewer) {
    // One viewer holds the cache at a time. The same viewer may ask again and succeeds, while
    // another is refused until the holder disables it.
    if (owner_ && owner_ != viewer) return false;
    owner_ = viewer;
    return true;
}

void TFontList::DisableSizingCache(const void *viewer) {
    if (!owner_ || owner_ != viewer) return;
    TFontManager *e = first_;
    while (e) {
        // The successor is read first because Remove may delete the entry under the loop.
        TFontManager *next = e->next;
        if (e->uses > 0) {
            // Entries in use stay, but -1 marks their cell as not measured, so MeasureFontCell
            // asks a device again for the next owner.
            e->lineHeight = -1;
            e->charWidth = -1;
            e->printFont.reset();
        } else {
            Remove(e);
        }
        e = next;
    }
    owner_ = nullptr;
}

void SetFontList(TFontList *list) { installed_list() = list; }
TFontList *GetFontList() { return installed_list(); }

TFontHandle AcquireFont(bool fixedMode, const char *face, int size, int weight, int italic, int underline,
                        pwgui::FontMetrics *device, uint32_t version) {
    TFontList *list = GetFontList();
    if (!list) return nullptr;
    // In fixed mode the description is ignored, so every such request of one version shares a
    // single entry.
    if (fixedMode) return list->Acquire("Courier New", list->fixedSize, 600, 0, 0, version, device);
    return list->Acquire(face, size, weight, italic, underline, version, device);
}

void ReleaseFont(TFontHandle font) {
    if (TFontList *list = GetFontList()) list->Release(font);
}

bool EnableFontSizingCache(const void *viewer) {
    TFontList *list = GetFontList();
    return list && list->EnableSizingCache(viewer);
}

void DisableFontSizingCache(const void *viewer) {
    if (TFontList *list = GetFontList()) list->DisableSizingCache(viewer);
}

TFontHandle GetPrintFont(pwgui::FontMetrics *printer, pwgui::FontMetrics *screen, TFontHandle font) {
    TFontList *list = GetFontList();
    TFontManager *e = list ? list->FindByHandle(font) : nullptr;
    if (!e || !printer) return nullptr;
    // The kept variant is returned whichever printer is passed, until the sizing cache is switched
    // off.
    if (list->SizingCacheOn() && e->printFont) return e->printFont.get();
    screen = screen ? screen : list->screen();
    static const char *const samples[] = {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                          "iIjJlLiIjJlLiIjJlLiIjJlL", "mMwWmMwWmMwWmMwW"};
    bool narrower = false;
    for (const char *sample : samples) {
        int onScreen = screen ? screen->TextWidth(font->desc, sample) : 0;
        int onPrinter = printer->TextWidth(font->desc, sample);
        // One sample that runs wider on the printer is enough. With no screen service the screen
        // width counts as 0, so any printed width above 0 sets this.
        if (onScreen < onPrinter) narrower = true;
    }
    auto made = std::make_unique<TFont>(*font);
    // The variant is one pixel lower so that printed text fits the room measured on the screen: 13
    // becomes 12, and 1 stays 1.
    if (narrower) made->desc.pixelHeight = std::max(1, made->desc.pixelHeight - 1);
    if (list->SizingCacheOn()) {
        e->printFont = std::move(made);
        return e->printFont.get();
    }
    return made.release();
}

void DeletePrintFont(TFontHandle font) {
    TFontList *list = GetFontList();
    if (!font || !list) return;
    // Fonts held by an entry are freed with that entry, so deleting one here would free it twice.
    // Only variants released to the caller reach the delete.
    for (TFontManager *e = list->first(); e; e = e->next)
        if (e->printFont.get() == font || e->font.get() == font) return;  // the cache's own
    delete font;
}

int MeasureLines(const char *text, TFontHandle font, int *width, int *height, pwgui::FontMetrics *device) {
    *width = 0;
    *height = 0;
    pwgui::FontMetrics *dc = device_or_screen(device);
    if (!font || !dc) return 0;
    pwgui::TextMetrics tm;
    if (!dc->Metrics(font->desc, &tm)) {
        PWS_FAIL(PWS_FN_MeasureLines, PWS_MSG_TF_FONT_NOT_SELECTED);
        return 0;
    }
    const int lineHeight = tm.height + tm.externalLeading;
    // Without text the line height is still returned, and the box stays 0 by 0.
    if (!text) return lineHeight;
    // Only the box is wanted: the lines are measured without being made.
    int widest = 0, lines = 0;
    if (!pwgui::MeasureLineFeedText(*dc, font->desc, text, &widest, &lines)) return lineHeight;
    *width = widest;
    *height = lines * lineHeight;
    return lineHeight;
}

int MeasureFontCell(int columns, int rows, TFontHandle font, int *width, int *height, pwgui::FontMetrics *device) {
    *width = 0;
    *height = 0;
    TFontList *list = GetFontList();
    TFontManager *e = list ? list->FindByHandle(font) : nullptr;
    int lineHeight = 0, charWidth = 0;
    // Zero is a measured value and -1 is not, hence the tests against 0. Both values must be known
    // before either is used.
    if (e && list->SizingCacheOn() && e->lineHeight >= 0 && e->charWidth >= 0) {
        lineHeight = e->lineHeight;
        charWidth = e->charWidth;
    } else {
        pwgui::FontMetrics *dc = device_or_screen(device);
        if (!font || !dc) return 0;
        pwgui::TextMetrics tm;
        if (!dc->Metrics(font->desc, &tm)) {
            // Measuring goes on with what the device still tells.
            PWS_FAIL(PWS_FN_MeasureFontCell, PWS_MSG_TF_FONT_NOT_SELECTED);
        } else {
            lineHeight = tm.height + tm.externalLeading;
        }
        const int w = std::max(0, dc->TextWidth(font->desc, "W"));
        const int i = std::max(0, dc->TextWidth(font->desc, "i"));
        // The average is rounded down: W of 15 and i of 4 give 19 >> 1 = 9, so 10 columns take 90
        // pixels.
        charWidth = (static_cast<uint16_t>(w) + static_cast<uint16_t>(i)) >> 1;
        // The cell is stored whether or not a sizing cache is on, but it is read back only while
        // one is.
        if (e) {
            e->lineHeight = lineHeight;
            e->charWidth = charWidth;
        }
    }
    *width = columns * charWidth;
    *height = rows * lineHeight;
    return lineHeight;
}

void MeasureText(const char *text, bool fixedMode, const char *face, int size, int weight, int italic,
                 int underline, bool bordered, int *width, int *height, pwgui::FontMetrics *device, TFontHandle font,
                 uint32_t version) {
    *width = 0;
    *height = 0;
    // No text gives 0 by 0 without the margin added at the end, whereas an empty text gets the
    // margin.
    if (!text) return;
    if (font) {
        MeasureLines(text, font, width, height, device);
    } else {
        // Measured with a font made for the description and given back afterwards.
        TFontHandle made = AcquireFont(fixedMode, face, size, weight, italic, underline, device, version);
        if (!made) {
            PWS_FAIL(PWS_FN_MeasureTextWithFont, PWS_MSG_TF_FONT_NOT_CREATED);
            ReleaseFont(made);
            return;
        }
        MeasureLines(text, made, width, height, device);
        ReleaseFont(made);
    }
    // The margin is for both sides together: a text of 50 by 13 becomes 52 by 15, or 54 by 17 when
    // bordered.
    const int add = bordered ? 4 : 2;
    *width += add;
    *height += add;
}

namespace {
// Any border width other than 0 takes the same 4 pixels; the width itself does not scale it.
int border_allowance(int borderWidth) { return borderWidth != 0 ? 4 : 0; }
}  // namespace

int ControlPadding(int fontSize, int borderWidth, bool multiLine, uint32_t version) {
    if (version >= kVersion320) return 6;
    const int b = border_allowance(borderWidth);
    // Dividing before doubling makes steps of 2 for each full 18 of font size: 14 adds 0, 18 adds
    // 2, 36 adds 4. Size 18 with a border gives 2 + 4 + 7 = 13 on a single line.
    return multiLine ? b + 2 : fontSize / 18 * 2 + b + 7;
}

int HorizontalPadding(int fontSize, int borderWidth, bool multiLine, bool wordWrap, uint32_t version) {
    if (version >= kVersion320) return 6;
    const int b = border_allowance(borderWidth);
    if (multiLine) return b + 4 - (wordWrap ? 0 : 2);
    TFontList *list = GetFontList();
    const int screenWidth = list ? list->screenWidth : 0;
    // Size 24 without a border on a 1280 pixel screen gives 2 + 0 + 4 + 2 = 8. Without a list the
    // screen width is 0, so the last 2 are not added.
    return fontSize / 24 * 2 + b + 4 + (fontSize >= 18 && screenWidth >= 800 ? 2 : 0);
}

int ListVerticalPadding(int fontSize, int borderWidth, uint32_t version) {
    if (version >= kVersion320) return 6;
    return border_allowance(borderWidth) + fontSize / 18 * 2;
}

int ListHorizontalPadding(int fontSize, int borderWidth, uint32_t version) {
    if (version >= kVersion320) return 6;
    // The step here is a full 24 of font size, against 18 for the vertical padding: size 18 with a
    // border gives 4 across but 6 down.
    return border_allowance(borderWidth) + fontSize / 24 * 2;
}

}  // namespace tessform
