// The reader's line-break count of a whole document, sixteen bytes at a time, against
// the byte loop it stands in for: every range of generated texts of CR, LF and other
// bytes (a CR's LF on either side of a range's end or of a sixteen-byte block's, runs
// of more than 255 blocks, texts a byte longer or shorter than a block), and the
// counts expat would make.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "xfdl4parse/xfdl_text.h"

namespace {

std::string break_test_text(std::mt19937 &random, size_t length, const char *alphabet) {
    std::string text(length, ' ');
    const size_t letters = std::char_traits<char>::length(alphabet);
    for (char &c : text) c = alphabet[random() % letters];
    return text;
}

TEST(LineBreaks, TheWideCountIsTheByteCountOverEveryRange) {
    std::mt19937 random(41);
    struct Shape {
        const char *alphabet;
        size_t length;
    };
    const Shape shapes[] = {
        {"\r\n", 0},       {"\r\n", 1},          {"\r\nx", 15},      {"\r\nx", 16},        {"\r\nx", 17},
        {"\r\nx", 33},     {"\r\r\n", 48},       {"\rx", 64},        {"\nx", 65},          {"\r\n\r\nxy\xc3\xa9", 97},
        {"x", 80},         {"\r", 40},           {"\n", 40},         {"\r\nab", 130},
    };
    for (const Shape &shape : shapes)
        for (int copy = 0; copy < 8; ++copy) {
            const std::string text = break_test_text(random, shape.length, shape.alphabet);
            for (size_t from = 0; from <= text.size(); ++from)
                for (size_t to = from; to <= text.size(); ++to) {
                    const int32_t general = count_breaks_general(text.data(), text.size(), from, to);
                    ASSERT_EQ(count_breaks(text.data(), text.size(), from, to), general)
                        << "length " << text.size() << " from " << from << " to " << to;
#if defined(__SSE2__)
                    ASSERT_EQ(count_breaks_wide(text.data(), text.size(), from, to), general);
#endif
                }
        }
}

TEST(LineBreaks, LongTextsAndTheirEndsCountAsTheByteLoop) {
    std::mt19937 random(7);
    // More than 255 blocks in one run, so the lane counts are summed more than once;
    // every lane full of breaks (a lane's byte would wrap at 256).
    for (const char *alphabet : {"\r\nxyz", "\n", "\r", "\r\n"}) {
        const std::string text = break_test_text(random, 16 * 600 + 5, alphabet);
        for (size_t from : {size_t{0}, size_t{1}, size_t{15}, size_t{4000}})
            for (size_t to : {text.size(), text.size() - 1, text.size() - 16, text.size() - 17, size_t{4096}}) {
                if (to < from) continue;
                ASSERT_EQ(count_breaks(text.data(), text.size(), from, to),
                          count_breaks_general(text.data(), text.size(), from, to))
                    << alphabet[0] << " from " << from << " to " << to;
            }
    }
    // What expat counts: LF, CR LF and a lone CR one each; a CR whose LF lies past the
    // range's end still counts one, not two.
    struct Case {
        std::string text;
        size_t to;
        int32_t breaks;
    };
    const Case cases[] = {
        {"a\r\nb\rc\nd", 8, 3},
        {"a\r\nb\rc\nd", 2, 0},  // the CR's LF follows: the pair counts at the LF
        {"a\r\nb\rc\nd", 3, 1},
        {std::string(20, '\r') + "\n", 21, 20},
        {std::string(300, '\n') + std::string(300, '\r'), 600, 600},
    };
    for (const Case &c : cases)
        EXPECT_EQ(count_breaks(c.text.data(), c.text.size(), 0, c.to), c.breaks) << c.text.size() << " " << c.to;
}

}  // namespace
