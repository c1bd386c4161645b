/*
 * pw_text_layout.cpp - breaking text into lines by measures taken through a
 * FontMetrics service (see pw_text_layout.h); in place of the Windows text drawing
 * call's layout, for tessform's screen, its printing and the tests alike.
 */
#include "pw_text_layout.h"

#include <algorithm>

#include "pw_text_measure.h"

namespace pwgui {
namespace {

// One paragraph with its mnemonic marks taken out.
struct Paragraph {
    std::string text;
    int mnemonic = -1;
};

Paragraph strip_prefixes(std::string_view raw, bool noPrefix) {
    Paragraph p;
    if (noPrefix) {
        p.text.assign(raw);
        return p;
    }
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '&' && i + 1 < raw.size()) {
            ++i;
            if (raw[i] != '&' && p.mnemonic < 0) p.mnemonic = static_cast<int>(p.text.size());
        }
        p.text += raw[i];
    }
    return p;
}

std::vector<std::string_view> split_paragraphs(std::string_view text, unsigned flags) {
    std::vector<std::string_view> out;
    for_each_paragraph(text, flags, [&out](std::string_view paragraph) {
        out.push_back(paragraph);
        return true;
    });
    return out;
}

void add_line(TextLayout *layout, const Paragraph &p, size_t from, size_t to, Measurer &m) {
    TextLine line;
    line.text = p.text.substr(from, to - from);
    line.width = m.width(line.text);
    if (p.mnemonic >= 0 && static_cast<size_t>(p.mnemonic) >= from && static_cast<size_t>(p.mnemonic) < to)
        line.mnemonic = p.mnemonic - static_cast<int>(from);
    layout->lines.push_back(std::move(line));
}

// Greedy breaking between words: spaces at a break are dropped, a word wider than
// the box keeps a line of its own.
void break_words(TextLayout *layout, const Paragraph &p, int limit, Measurer &m) {
    const std::string &t = p.text;
    size_t lineStart = 0, lineEnd = 0;  // the accepted part of the current line
    bool empty = true;
    size_t i = 0;
    while (i < t.size()) {
        size_t wordStart = i;
        while (wordStart < t.size() && t[wordStart] == ' ') ++wordStart;
        size_t wordEnd = wordStart;
        while (wordEnd < t.size() && t[wordEnd] != ' ') ++wordEnd;
        if (wordStart == t.size()) break;  // only trailing spaces remain
        if (empty) {
            lineStart = 0;  // the paragraph's first line keeps its leading spaces
            lineEnd = wordEnd;
            empty = false;
        } else if (m.width(std::string_view(t).substr(lineStart, wordEnd - lineStart)) <= limit) {
            lineEnd = wordEnd;
        } else {
            add_line(layout, p, lineStart, lineEnd, m);
            lineStart = wordStart;
            lineEnd = wordEnd;
        }
        i = wordEnd;
    }
    if (empty)
        add_line(layout, p, 0, 0, m);
    else
        add_line(layout, p, lineStart, lineEnd, m);
}

}  // namespace

void LayoutParagraph(TextLayout *layout, std::string_view raw, unsigned flags, int width, Measurer &m) {
    const bool wordBreak = (flags & kTextWordBreak) && !(flags & kTextSingleLine);
    if (!wordBreak && (flags & kTextNoPrefix)) {
        // Nothing to take out and nothing to break: the paragraph is the line.
        TextLine line;
        line.width = m.width(raw);
        line.text.assign(raw);
        layout->lines.push_back(std::move(line));
        return;
    }
    Paragraph p = strip_prefixes(raw, (flags & kTextNoPrefix) != 0);
    if (wordBreak)
        break_words(layout, p, width, m);
    else
        add_line(layout, p, 0, p.text.size(), m);
}

void PlaceLines(TextLayout *layout, const Rect &box, unsigned flags) {
    const bool wordBreak = (flags & kTextWordBreak) && !(flags & kTextSingleLine);
    int widest = 0;
    for (const TextLine &l : layout->lines) widest = std::max(widest, l.width);
    layout->textWidth = widest;
    layout->textHeight = static_cast<int>(layout->lines.size()) * layout->lineHeight;
    layout->bounds = box;
    if (flags & kTextCalcRect) {
        layout->bounds.width = wordBreak ? std::max(box.width, widest) : widest;
        if (wordBreak && widest < box.width) layout->bounds.width = widest;
        layout->bounds.height = layout->textHeight;
    }
    const Rect &b = layout->bounds;
    int y = 0;
    if (flags & kTextSingleLine) {
        if (flags & kTextVCenter)
            y = (b.height - layout->lineHeight) / 2;
        else if (flags & kTextBottom)
            y = b.height - layout->lineHeight;
    }
    for (TextLine &l : layout->lines) {
        if (flags & kTextCenter)
            l.x = (b.width - l.width) / 2;
        else if (flags & kTextRight)
            l.x = b.width - l.width;
        l.y = y;
        y += layout->lineHeight;
    }
}

bool LayoutText(FontMetrics &metrics, const FontDesc &font, std::string_view text, const Rect &box, unsigned flags,
                TextLayout *layout) {
    *layout = TextLayout{};
    TextMetrics tm;
    if (!metrics.Metrics(font, &tm)) return false;
    layout->lineHeight = tm.height + ((flags & kTextExternalLeading) ? tm.externalLeading : 0);
    Measurer m{metrics, font, (flags & kTextExpandTabs) != 0, 8 * tm.averageWidth};
    for (std::string_view raw : split_paragraphs(text, flags)) LayoutParagraph(layout, raw, flags, box.width, m);
    if (m.failed) {
        *layout = TextLayout{};
        return false;
    }
    PlaceLines(layout, box, flags);
    return true;
}

bool MeasureLineFeedText(FontMetrics &metrics, const FontDesc &font, std::string_view text, int *widest,
                         int *lines) {
    *widest = *lines = 0;
    Measurer m{metrics, font, false, 0};
    int w = 0, n = 0;
    // A line of its own for each paragraph, measured as LayoutText measures it.
    for_each_paragraph(text, kTextLineFeedsOnly, [&](std::string_view paragraph) {
        w = std::max(w, m.width(paragraph));
        ++n;
        return true;
    });
    if (m.failed) return false;
    *widest = w;
    *lines = n;
    return true;
}

}  // namespace pwgui
