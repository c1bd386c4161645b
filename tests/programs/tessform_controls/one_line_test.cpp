// A one-line field's value with line breaks: the text it shows (each break a space) and
// the value an edit of that text stands for (the breaks outside the edit kept).
#include <gtest/gtest.h>

#include "tessform/controls/tc_field.h"

namespace {

TEST(OneLineField, ShowsEachBreakAsASpace) {
    const struct {
        const char *value, *shown;
    } cases[] = {
        {"", ""},
        {"plain words", "plain words"},
        {"a\r\nb", "a b"},
        {"a\nb\rc", "a b c"},
        {"a\r\r\nb", "a  b"},
        {"\nlead and trail\r\n", " lead and trail "},
        {"Zo\xC3\xAB\nSmith", "Zo\xC3\xAB Smith"},
    };
    for (const auto &c : cases) EXPECT_EQ(tessform::OneLineShown(c.value), c.shown) << c.value;
}

TEST(OneLineField, AnEditKeepsTheBreaksOutsideIt) {
    const struct {
        const char *value, *shown, *stored;
    } cases[] = {
        // Left as shown: the value itself.
        {"a\r\nb\nc", "a b c", "a\r\nb\nc"},
        // Typed at the end, at the start, in the middle.
        {"first\r\nsecond", "first secondx", "first\r\nsecondx"},
        {"first\r\nsecond", "xfirst second", "xfirst\r\nsecond"},
        {"first\nsecond\nthird", "first seXcond third", "first\nseXcond\nthird"},
        // A break's space deleted or typed over: the break goes.
        {"first\r\nsecond", "firstsecond", "firstsecond"},
        {"first\r\nsecond", "first-second", "first-second"},
        // All of it replaced.
        {"a\nb", "new", "new"},
        {"a\nb", "", ""},
        // No breaks: the text as typed (carriage returns never stored).
        {"plain", "plain text", "plain text"},
        {"", "a\rb", "ab"},
        // Text beyond ASCII around the edit.
        {"Zo\xC3\xAB\nSmith", "Zo\xC3\xAB Smiths", "Zo\xC3\xAB\nSmiths"},
    };
    for (const auto &c : cases) EXPECT_EQ(tessform::OneLineStored(c.value, c.shown), c.stored) << c.shown;
}

}  // namespace
