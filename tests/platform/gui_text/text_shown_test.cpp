// The part of a text a box shows, laid out alone, against the whole layout of the same
// text: what is drawn inside the box is the same, character for character and place for
// place, and the work done is in step with the box rather than with the text.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <tuple>

#include "pw_gui_doubles.h"
#include "pw_text_layout.h"

namespace {

using namespace pwgui;

FontDesc font_of(int height) {
    FontDesc f;
    f.face = "Arial";
    f.pixelHeight = height;
    return f;
}

// Rule measures that also count the bytes they were asked to measure.
class CountingMetrics : public RuleFontMetrics {
public:
    int TextWidth(const FontDesc &font, std::string_view text) override {
        bytes += text.size();
        return RuleFontMetrics::TextWidth(font, text);
    }
    size_t bytes = 0;
};

using Drawn = std::set<std::tuple<int, int, std::string>>;  // (x, y, character) inside the box

// What drawing layout's lines clipped to a box of box's size leaves: every character
// (a tab drawn as a space) that reaches into the box.
Drawn drawn_in_box(const TextLayout &layout, const Rect &box, FontMetrics &m, const FontDesc &font) {
    Drawn out;
    for (const TextLine &line : layout.lines) {
        if (line.y + layout.lineHeight <= 0 || line.y >= box.height) continue;
        int x = line.x;
        for (size_t i = 0; i < line.text.size();) {
            size_t j = i + 1;
            while (j < line.text.size() && (static_cast<unsigned char>(line.text[j]) & 0xC0) == 0x80) ++j;
            std::string c = line.text.substr(i, j - i);
            if (c == "\t") c = " ";
            const int w = m.TextWidth(font, c);
            if (x + w > 0 && x < box.width) out.emplace(x, line.y, c);
            x += w;
            i = j;
        }
    }
    return out;
}

std::string random_text(std::mt19937 &rng, size_t length, bool lineEnds) {
    static const char *const pieces[] = {"a", "b", "W", "i", " ", " ", "  ", "\t", "\xC3\xA9", "&", "Mx", "."};
    static const char *const ends[] = {"\n", "\r\n", "\r", "\r\r\n"};
    std::string s;
    std::uniform_int_distribution<int> piece(0, 11), end(0, 3), chance(0, 99);
    const int endEvery = std::uniform_int_distribution<int>(2, 400)(rng);
    while (s.size() < length) {
        if (lineEnds && chance(rng) * endEvery < 100) s += ends[end(rng)];
        s += pieces[piece(rng)];
    }
    return s;
}

TEST(ShownText, DrawsInTheBoxWhatTheWholeLayoutDraws) {
    std::mt19937 rng(20261218);
    const unsigned aligns[] = {kTextLeft, kTextCenter, kTextRight};
    const unsigned kinds[] = {kTextSingleLine | kTextVCenter, kTextSingleLine | kTextBottom, kTextSingleLine,
                              kTextWordBreak, 0, kTextLineFeedsOnly, kTextWordBreak | kTextLineFeedsOnly};
    const size_t lengths[] = {0, 5, 60, 900, 1100, 3000, 9000, 40000};
    int cases = 0;
    for (int round = 0; round < 900; ++round) {
        CountingMetrics m;
        if (round % 3 == 0) m.SetLeading(2);
        const FontDesc font = font_of(std::uniform_int_distribution<int>(8, 20)(rng));
        unsigned flags = kinds[round % 7] | aligns[(round / 7) % 3];
        if (rng() % 2) flags |= kTextExpandTabs;
        if (rng() % 4) flags |= kTextNoPrefix;
        if (rng() % 2) flags |= kTextExternalLeading;
        const bool single = (flags & kTextSingleLine) != 0;
        // A long word now and then, wider than any box.
        std::string text = random_text(rng, lengths[rng() % 8], !single || round % 5 == 0);
        if (round % 11 == 0 && text.size() > 10) text.insert(text.size() / 3, std::string(3000, 'q'));
        const Rect box{0, 0, std::uniform_int_distribution<int>(0, 500)(rng),
                       std::uniform_int_distribution<int>(0, 300)(rng)};
        TextLayout whole, shown;
        // A one-line box shows its text up to the first line end.
        const std::string firstLine = single ? text.substr(0, text.find_first_of("\r\n")) : text;
        ASSERT_TRUE(LayoutText(m, font, firstLine, box, flags, &whole));
        ASSERT_TRUE(LayoutShownText(m, font, text, box, flags, &shown));
        ASSERT_EQ(drawn_in_box(shown, box, m, font), drawn_in_box(whole, box, m, font))
            << "round " << round << " flags " << std::hex << flags << std::dec << " box " << box.width << "x"
            << box.height << " text of " << text.size();
        EXPECT_EQ(shown.lineHeight, whole.lineHeight);
        // A text as high as its box or lower answers its own height; a taller one more than the box's.
        if (whole.textHeight <= box.height || single)
            EXPECT_EQ(shown.textHeight, whole.textHeight) << "round " << round;
        else
            EXPECT_GT(shown.textHeight, box.height) << "round " << round;
        // Lines that fit are laid out as the whole layout lays them out.
        if (whole.textWidth <= box.width && whole.textHeight <= box.height && !single) {
            ASSERT_EQ(shown.lines.size(), whole.lines.size()) << "round " << round;
            for (size_t i = 0; i < whole.lines.size(); ++i) {
                EXPECT_EQ(shown.lines[i].text, whole.lines[i].text);
                EXPECT_EQ(shown.lines[i].x, whole.lines[i].x);
                EXPECT_EQ(shown.lines[i].y, whole.lines[i].y);
                EXPECT_EQ(shown.lines[i].mnemonic, whole.lines[i].mnemonic);
            }
        }
        ++cases;
    }
    EXPECT_EQ(cases, 900);
}

TEST(ShownText, AOneLineBoxShowsItsFirstLineOnly) {
    RuleFontMetrics m;
    TextLayout shown;
    ASSERT_TRUE(LayoutShownText(m, font_of(12), "first\r\nsecond\nthird", Rect{0, 0, 300, 40},
                                kTextSingleLine | kTextVCenter | kTextNoPrefix, &shown));
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_EQ(shown.lines[0].text, "first");
    EXPECT_EQ(shown.lines[0].y, (40 - 12) / 2);
}

TEST(ShownText, MeasuresWhatTheBoxShowsNotTheWholeValue) {
    // A megabyte in 16,384 lines of 64 characters, and in one line.
    std::string lines;
    for (int i = 0; i < 16384; ++i) lines += std::string(63, 'a' + i % 26) + "\n";
    const std::string oneLine(1 << 20, 'x');
    const Rect box{0, 0, 600, 20};
    struct Case {
        const std::string *text;
        unsigned flags;
        size_t firstBytes;  // what the shown line begins with
    } cases[] = {
        {&lines, kTextSingleLine | kTextVCenter, 63},
        {&oneLine, kTextSingleLine | kTextVCenter, 1u << 20},
        {&lines, 0, 63},
        {&lines, kTextWordBreak, 63},
        {&oneLine, kTextRight | kTextSingleLine, 1u << 20},
    };
    for (const Case &c : cases) {
        CountingMetrics m;
        TextLayout shown;
        ASSERT_TRUE(LayoutShownText(m, font_of(12), *c.text, box, c.flags | kTextNoPrefix, &shown));
        ASSERT_FALSE(shown.lines.empty());
        EXPECT_LE(shown.lines.size(), 2u);
        if (!(c.flags & kTextRight)) {
            EXPECT_EQ(shown.lines[0].text, c.text->substr(0, std::min(c.firstBytes, shown.lines[0].text.size())));
        }
        EXPECT_LT(shown.lines[0].text.size(), 16384u);
        // A line placed from the right is measured once in pieces to find where it begins.
        EXPECT_LT(m.bytes, (c.flags & kTextRight ? 3u << 20 : 64u * 1024)) << "flags " << c.flags;
    }
}

}  // namespace
