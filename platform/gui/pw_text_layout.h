/*
 * pw_text_layout.h - breaking and measuring text for drawing: the one routine
 * every caller uses to turn a text, a font and a box into lines (word breaks,
 * explicit line ends, tab stops, '&' mnemonics, alignment), or only to find the
 * box the text needs.  It measures through a FontMetrics service, so the same
 * layout is computed for the screen, for a printer and in tests.
 *
 * Stands for the Windows text-drawing routine's layout (its format flags are the
 * kText* below); on Linux it is our own, measuring with wxWidgets' fonts on the screen
 * and on printers.  It runs in tessform whenever a label, a field or a printed page
 * lays out text.
 */
#ifndef PW_TEXT_LAYOUT_H
#define PW_TEXT_LAYOUT_H

#include <string>
#include <string_view>
#include <vector>

#include "pw_gui.h"

namespace pwgui {

enum TextFlags : unsigned {
    kTextLeft = 0x0,
    kTextCenter = 0x1,
    kTextRight = 0x2,
    kTextVCenter = 0x4,
    kTextBottom = 0x8,
    kTextWordBreak = 0x10,
    kTextSingleLine = 0x20,
    kTextExpandTabs = 0x40,
    kTextExternalLeading = 0x200,  // lines are height + external leading apart
    kTextCalcRect = 0x400,         // only measure: the box grows or shrinks to the text
    kTextNoPrefix = 0x800,         // '&' is an ordinary character
    kTextLineFeedsOnly = 0x10000,  // only '\n' ends a line; a '\r' before it is dropped
};

struct TextLine {
    std::string text;  // as drawn: tabs kept, mnemonic marks removed
    int x = 0, y = 0;  // where the line starts inside the box
    int width = 0;
    int mnemonic = -1;  // byte offset of the character to underline, -1 for none
};

struct TextLayout {
    std::vector<TextLine> lines;
    int lineHeight = 0;
    Rect bounds;  // with kTextCalcRect the box the text needs, else the box given
    int textWidth = 0, textHeight = 0;
};

/* Lay text out in box with flags.  false (layout empty) when the font cannot be
 * measured.  With kTextWordBreak lines break between words at the box's width (a
 * word wider than the box stands alone on its line, unbroken); explicit line ends
 * (CR LF, LF, CR) always break unless kTextSingleLine.  Tab stops are every eight
 * average character widths with kTextExpandTabs. */
bool LayoutText(FontMetrics &metrics, const FontDesc &font, std::string_view text, const Rect &box, unsigned flags,
                TextLayout *layout);

/* What LayoutText finds with kTextLineFeedsOnly | kTextNoPrefix | kTextCalcRect (no word
 * breaks, no tab stops) without making the lines: the widest line's width and the number
 * of lines, each line measured once through metrics as LayoutText measures it.  false
 * (both 0) when a line cannot be measured.  The caller has the font's metrics already. */
bool MeasureLineFeedText(FontMetrics &metrics, const FontDesc &font, std::string_view text, int *widest, int *lines);

/* What a box shows of LayoutText(text, box, flags) when drawn clipped to the box, laid
 * out at a cost in step with what is shown rather than with the text: the lines that
 * reach into the box (with kTextSingleLine, the text up to its first line end: a one-line
 * box shows no second line), and of a long line wider than the box only the part from a
 * little before its left edge to a little past its right one, its x moved so that every
 * character kept stands where it stood in the whole line.  Lines of up to a thousand bytes
 * are laid out as LayoutText lays them out.  width is that of the part kept; textWidth and
 * textHeight are of the lines kept, so a text taller than the box answers a height
 * greater than the box's.  Takes no kTextCalcRect.  false (layout empty) when the font cannot be
 * measured. */
bool LayoutShownText(FontMetrics &metrics, const FontDesc &font, std::string_view text, const Rect &box,
                     unsigned flags, TextLayout *layout);

}  // namespace pwgui

#endif
