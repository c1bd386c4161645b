/*
 * pw_text_shown.cpp - the part of a text's layout a box shows (see LayoutShownText in
 * pw_text_layout.h): a field whose box shows a hundred characters may hold megabytes,
 * and a layout of all of it costs time and memory in step with the megabytes.  The
 * general routine beside it (pw_text_layout.cpp) stays the rule: the lines of up to
 * kWhole bytes are made by its own functions, and the text layout tests lay the same
 * texts out both ways and compare what is drawn.
 */
#include <algorithm>
#include <cassert>
#include <string>

#include "pw_text_layout.h"
#include "pw_text_measure.h"

namespace pwgui {
namespace {

constexpr size_t kWhole = 1024;  // a line up to this many bytes is laid out whole
constexpr size_t kPiece = 4096;  // a long line is measured this many bytes at a time
constexpr int kOverhang = 4;     // characters kept past each edge, for glyphs wider than their advance

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first character boundary at or after i.
size_t boundary(std::string_view s, size_t i) {
    while (i < s.size() && continuation(s[i])) ++i;
    return std::min(i, s.size());
}

// n characters on from i (n < 0: back).
size_t step(std::string_view s, size_t i, int n) {
    for (; n > 0 && i < s.size(); --n) i = boundary(s, i + 1);
    for (; n < 0 && i > 0; ++n)
        while (--i > 0 && continuation(s[i])) {
        }
    return i;
}

struct Shown {
    Measurer &m;
    int boxWidth;

    // How wide a part of a line is drawn: a tab is drawn as a space.
    int drawn(std::string_view part) {
        if (part.find('\t') == std::string_view::npos) return m.measure(part);
        std::string spaced(part);
        for (char &c : spaced)
            if (c == '\t') c = ' ';
        return m.measure(spaced);
    }

    // A long line's width with its tab stops, as Measurer::width finds it, measured a
    // piece at a time.
    int expanded(std::string_view line) {
        int x = 0;
        size_t start = 0;
        while (true) {
            const size_t tab = m.expandTabs ? line.find('\t', start) : std::string_view::npos;
            const std::string_view run = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
            for (size_t p = 0; p < run.size();) {
                const size_t q = boundary(run, p + kPiece);
                x += m.measure(run.substr(p, q - p));
                p = q;
            }
            if (tab == std::string_view::npos) return x;
            x = m.tabWidth > 0 ? (x / m.tabWidth + 1) * m.tabWidth : x;
            start = tab + 1;
        }
    }

    // Cuts line (placed, drawn from source) to the characters that reach into the box.
    void keep_visible(TextLine *line, std::string_view source) {
        const int left = -line->x, right = boxWidth - line->x;  // the box's edges on the line
        size_t from = 0;
        int before = 0;  // where source[from] is drawn on the line
        if (left > 0) {
            for (size_t p = 0; p < source.size();) {
                const size_t q = boundary(source, p + kPiece);
                const int w = drawn(source.substr(p, q - p));
                if (before + w > left) break;
                before += w;
                from = p = q;
            }
            const size_t back = step(source, from, -kOverhang);
            before -= drawn(source.substr(back, from - back));
            from = back;
        }
        size_t to = source.size();
        for (size_t n = 256; from + n < source.size(); n *= 2) {
            const size_t end = boundary(source, from + n);
            if (before + drawn(source.substr(from, end - from)) >= right) {
                to = step(source, end, kOverhang);
                break;
            }
        }
        if (line->mnemonic >= 0)
            line->mnemonic = static_cast<size_t>(line->mnemonic) >= from && static_cast<size_t>(line->mnemonic) < to
                                 ? line->mnemonic - static_cast<int>(from)
                                 : -1;
        line->text.assign(source.substr(from, to - from));
        line->x += before;
        line->width = drawn(line->text);
    }
};

}  // namespace

bool LayoutShownText(FontMetrics &metrics, const FontDesc &font, std::string_view text, const Rect &box,
                     unsigned flags, TextLayout *layout) {
    assert(!(flags & kTextCalcRect));
    *layout = TextLayout{};
    TextMetrics tm;
    if (!metrics.Metrics(font, &tm)) return false;
    layout->lineHeight = tm.height + ((flags & kTextExternalLeading) ? tm.externalLeading : 0);
    Measurer m{metrics, font, (flags & kTextExpandTabs) != 0, 8 * tm.averageWidth};
    Shown shown{m, box.width};
    const bool single = (flags & kTextSingleLine) != 0;
    const bool wordBreak = (flags & kTextWordBreak) && !single;
    const bool aligned = (flags & (kTextCenter | kTextRight)) != 0;
    const bool noPrefix = (flags & kTextNoPrefix) != 0;
    if (single) text = text.substr(0, text.find_first_of("\r\n"));
    const int pitch = std::max(1, layout->lineHeight);
    // A line more than reaches into the box: a text taller than the box answers a greater height.
    const size_t room = single ? 1 : box.height < 0 ? 0 : static_cast<size_t>(box.height / pitch) + 1;

    // The long lines, to be cut once placed: their index and what they are drawn from.
    std::vector<std::pair<size_t, std::string_view>> cut;
    for_each_paragraph(text, flags, [&](std::string_view p) {
        if (layout->lines.size() >= room) return false;
        const size_t want = room - layout->lines.size();
        if (!wordBreak && noPrefix && p.size() > kWhole) {
            // Its width only places it: a line drawn from the left needs none.
            TextLine line;
            line.width = aligned ? shown.expanded(p) : 0;
            cut.emplace_back(layout->lines.size(), p);
            layout->lines.push_back(std::move(line));
            return true;
        }
        if (!wordBreak || p.size() <= kWhole) {
            LayoutParagraph(layout, p, flags, box.width, m);
        } else {
            // Lines broken from a beginning of the paragraph are its lines, but for the
            // last one (whose last word may be cut): begin longer until there are more
            // lines than shown, or the last one shown is a word drawn from the left that
            // already passes the box's edge.
            for (size_t n = 4 * kWhole;; n *= 2) {
                const size_t end = boundary(p, n);
                TextLayout part;
                LayoutParagraph(&part, p.substr(0, end), flags, box.width, m);
                const bool enough = end >= p.size() || part.lines.size() > want ||
                                    (!aligned && part.lines.size() == want && part.lines.back().width > box.width);
                if (!enough && !m.failed) continue;
                if (part.lines.size() > want) part.lines.resize(want);
                for (TextLine &line : part.lines) layout->lines.push_back(std::move(line));
                break;
            }
        }
        if (layout->lines.size() > room) layout->lines.resize(room);
        return true;
    });
    if (m.failed) {
        *layout = TextLayout{};
        return false;
    }
    PlaceLines(layout, box, flags);
    for (auto &[index, source] : cut) shown.keep_visible(&layout->lines[index], source);
    for (TextLine &line : layout->lines)
        if (wordBreak && line.text.size() > kWhole && line.width > box.width) {
            const std::string source = line.text;
            shown.keep_visible(&line, source);
        }
    if (m.failed) {
        *layout = TextLayout{};
        return false;
    }
    int widest = 0;
    for (const TextLine &l : layout->lines) widest = std::max(widest, l.width);
    layout->textWidth = widest;
    return true;
}

}  // namespace pwgui
