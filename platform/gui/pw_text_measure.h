/*
 * pw_text_measure.h - what the text layout routines share (pw_text_layout.cpp and
 * pw_text_shown.cpp): measuring a line with its tab stops, and the one rule that splits a
 * text into paragraphs.  Private to platform/gui.
 */
#ifndef PW_TEXT_MEASURE_H
#define PW_TEXT_MEASURE_H

#include <string_view>

#include "pw_gui.h"
#include "pw_text_layout.h"

namespace pwgui {

struct Measurer {
    FontMetrics &metrics;
    const FontDesc &font;
    bool expandTabs;
    int tabWidth;
    bool failed = false;

    // The width of a line, tab stops every tabWidth from its start when expanding tabs.
    int width(std::string_view text) {
        if (text.empty()) return 0;
        if (!expandTabs || text.find('\t') == std::string_view::npos) return measure(text);
        int x = 0;
        size_t start = 0;
        while (true) {
            size_t tab = text.find('\t', start);
            x += measure(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) break;
            x = tabWidth > 0 ? (x / tabWidth + 1) * tabWidth : x;
            start = tab + 1;
        }
        return x;
    }
    int measure(std::string_view text) {
        if (text.empty()) return 0;
        int w = metrics.TextWidth(font, text);
        if (w < 0) {
            failed = true;
            return 0;
        }
        return w;
    }
};

// Calls each(paragraph) for every paragraph of text in order, until each answers false:
// the one splitting rule of the layout, the measure alone and the shown part.
template <typename Each>
void for_each_paragraph(std::string_view text, unsigned flags, Each each) {
    if (flags & kTextSingleLine) {
        each(text);
        return;
    }
    size_t start = 0;
    if (flags & kTextLineFeedsOnly) {
        for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', start)) {
            size_t end = i;
            if (end > start && text[end - 1] == '\r') --end;
            if (!each(text.substr(start, end - start))) return;
            start = i + 1;
        }
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c != '\r' && c != '\n') continue;
            if (!each(text.substr(start, i - start))) return;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    std::string_view last = text.substr(start);
    if ((flags & kTextLineFeedsOnly) && !last.empty() && last.back() == '\r') last.remove_suffix(1);
    each(last);
}

/* Adds the lines of one paragraph (no line ends in it) to layout, broken at width with
 * kTextWordBreak. */
void LayoutParagraph(TextLayout *layout, std::string_view raw, unsigned flags, int width, Measurer &m);

/* Sets the lines' places in box by flags, layout's bounds and its text's size. */
void PlaceLines(TextLayout *layout, const Rect &box, unsigned flags);

}  // namespace pwgui

#endif
