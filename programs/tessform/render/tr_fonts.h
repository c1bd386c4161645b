/*
 * tr_fonts.h - the viewer's fonts: one process-wide cache that hands out shared
 * fonts by description with use counts, the mapping of the face names forms use,
 * pixel heights for the form's version, measuring texts and character cells, the
 * printer variant of a font, and the paddings item sizes add around their content.
 *
 * A "device" is a pwgui::FontMetrics service (the screen's, a printer's, a test's);
 * where one is optional the list's screen service is used.
 */
#ifndef TR_FONTS_H
#define TR_FONTS_H

#include <cstdint>
#include <memory>
#include <string>

#include "pw_gui.h"

namespace tessform {

/* A made font: what is handed to devices to draw and measure with. */
struct TFont {
    pwgui::FontDesc desc;
};
using TFontHandle = const TFont *;

/* Form versions the rendering rules compare against. */
constexpr uint32_t kVersion320 = 0x03020000u;
constexpr uint32_t kVersion400 = 0x04000000u;
constexpr uint32_t kVersion401 = 0x04001000u;
constexpr uint32_t kVersion410 = 0x04010000u;
constexpr uint32_t kVersion420 = 0x04020000u;

/* Size and weight a font description starts from: 8 and 400 from 3.2.0, else 14 and 700. */
int DefaultFontSize(uint32_t version);
int DefaultFontWeight(uint32_t version);

/* The largest font size, in points, a form may ask for (larger is taken as this). */
constexpr int kMaxFontSize = 1000;

/* Pixel height of a size: the size itself before 3.2.0, from 3.2.0 size x 5 / 3 rounded. */
int FontPixelHeight(int size, uint32_t version);

/* A form's face name as the viewer asks for it ("courier..." -> "Courier New",
 * "Helvetica..." -> "Arial", "times", "roman", "palatino" -> "Times New Roman"; at
 * size 5 or less every face but Courier New and the symbol faces -> "Small Fonts"). */
std::string MapFontFace(const char *face, int size);

/* True for faces beginning with courier, pica, elite or monaco, and for no face. */
bool IsFixedPitchFace(const char *face);

class TFontList;

/* One cached font. */
class TFontManager {
public:
    std::string face;
    int32_t size = 0, weight = 400, italic = 0, underline = 0;
    uint32_t version = 0;
    int32_t uses = 1;
    std::unique_ptr<TFont> font;       // none when the device could not make it
    std::unique_ptr<TFont> printFont;  // kept while the sizing cache is on
    int32_t lineHeight = -1, charWidth = -1;
    TFontManager *previous = nullptr, *next = nullptr;
    TFontList *list = nullptr;

    bool Same(const char *face, int size, int weight, int italic, int underline, uint32_t version) const;
    /* The description a font of this kind is made from. */
    pwgui::FontDesc Desc(int pixelHeight) const;
};

/* The cache.  Entries newest first.  While a viewer owns the sizing cache, character
 * cells and printer fonts are kept and unused entries go at once; otherwise unused
 * entries stay cached. */
class TFontList {
public:
    explicit TFontList(pwgui::FontMetrics *screen) : screen_(screen) {}
    ~TFontList();
    TFontList(const TFontList &) = delete;
    TFontList &operator=(const TFontList &) = delete;

    TFontHandle Acquire(const char *face, int size, int weight, int italic, int underline, uint32_t version,
                        pwgui::FontMetrics *device);
    void Release(TFontHandle font);
    TFontManager *Find(const char *face, int size, int weight, int italic, int underline, uint32_t version) const;
    TFontManager *FindByHandle(TFontHandle font) const;
    void Remove(TFontManager *entry);

    bool EnableSizingCache(const void *viewer);
    void DisableSizingCache(const void *viewer);
    bool SizingCacheOn() const { return owner_ != nullptr; }

    TFontManager *first() const { return first_; }
    int count() const { return count_; }
    pwgui::FontMetrics *screen() const { return screen_; }

    /* The single fixed font's size (application preference; 12 unless set). */
    int fixedSize = 12;
    /* The screen's width in pixels, for the padding of large fonts on old forms. */
    int screenWidth = 1280;

private:
    TFontManager *first_ = nullptr;
    int count_ = 0;
    const void *owner_ = nullptr;
    pwgui::FontMetrics *screen_;
};

/* The program's cache: made at start-up (or by a test) and installed here. */
void SetFontList(TFontList *list);
TFontList *GetFontList();

/* A shared font for a description (with fixedMode: Courier New at the fixed size,
 * weight 600, plain); none when it cannot be made. */
TFontHandle AcquireFont(bool fixedMode, const char *face, int size, int weight, int italic, int underline,
                        pwgui::FontMetrics *device, uint32_t version);
void ReleaseFont(TFontHandle font);
bool EnableFontSizingCache(const void *viewer);
void DisableFontSizingCache(const void *viewer);

/* The printer variant of a cached font; none for a font not in the cache.  While the
 * sizing cache is on the cache owns it, else the caller (release with DeletePrintFont). */
TFontHandle GetPrintFont(pwgui::FontMetrics *printer, pwgui::FontMetrics *screen, TFontHandle font);
void DeletePrintFont(TFontHandle font);

/* Line height (height + external leading); width = widest line, height = lines x line
 * height, lines split at line feeds (a trailing carriage return not measured). */
int MeasureLines(const char *text, TFontHandle font, int *width, int *height, pwgui::FontMetrics *device);
/* Line height; width = columns x the average character width ((W + i) / 2), height =
 * rows x the line height. */
int MeasureFontCell(int columns, int rows, TFontHandle font, int *width, int *height, pwgui::FontMetrics *device);
/* The text's size with the font (or one acquired for the description), + 2 each way,
 * + 4 when bordered. */
void MeasureText(const char *text, bool fixedMode, const char *face, int size, int weight, int italic,
                 int underline, bool bordered, int *width, int *height, pwgui::FontMetrics *device, TFontHandle font,
                 uint32_t version);

int ControlPadding(int fontSize, int borderWidth, bool multiLine, uint32_t version);
int HorizontalPadding(int fontSize, int borderWidth, bool multiLine, bool wordWrap, uint32_t version);
int ListVerticalPadding(int fontSize, int borderWidth, uint32_t version);
int ListHorizontalPadding(int fontSize, int borderWidth, uint32_t version);

}  // namespace tessform

#endif
