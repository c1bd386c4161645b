// The template edit: the display over the typed values, keystrokes that never touch
// a literal, the caret rules, and the conversions between values and formatted text.
#include <gtest/gtest.h>

#include "tessform/controls/tc_template.h"

using tessform::TTemplateModel;

namespace {

// Templates are written with Q for each placeholder (no trigraphs in the sources).
std::string T(std::string text) {
    for (char &c : text)
        if (c == 'Q') c = '?';
    return text;
}
const std::string kPhone = T("(QQQ) QQQ-QQQQ");

TTemplateModel phone(const std::string &text = "") {
    TTemplateModel m;
    EXPECT_TRUE(m.Install(kPhone, text));
    return m;
}

TEST(TemplateEdit, EmptyFieldShowsTheLiteralsWithSpacesInThePlaceholders) {
    TTemplateModel m = phone();
    EXPECT_EQ(m.display(), "(   )    -    ");
    EXPECT_EQ(m.placeholderCount(), 10);
    EXPECT_EQ(m.values(), "");
    // The caret starts past the opening bracket.
    EXPECT_EQ(m.selStart(), 1);
    EXPECT_TRUE(m.BlockCaret());
}

TEST(TemplateEdit, TenDigitsFillThePlaceholdersInOrderAndTheCaretNeverRestsOnALiteral) {
    TTemplateModel m = phone();
    const std::string digits = "5551234567";
    for (char d : digits) {
        m.Char(static_cast<unsigned char>(d));
        if (m.selStart() < static_cast<int>(m.display().size())) {
            EXPECT_FALSE(m.IsLiteral(m.selStart())) << "after " << d << " caret at " << m.selStart();
        }
    }
    EXPECT_EQ(m.display(), "(555) 123-4567");
    EXPECT_EQ(m.GetTemplateValues(), digits);
    EXPECT_EQ(m.GetFormattedValues(), "(555) 123-4567");
    EXPECT_EQ(m.selStart(), 14);
}

TEST(TemplateEdit, TypingIntoAFullFieldOverwritesTheCharacterAtTheCaret) {
    TTemplateModel m = phone("(555) 123-4567");
    m.Select(6, 6);
    m.Char('9');
    EXPECT_EQ(m.display(), "(555) 923-4567");
    EXPECT_EQ(m.selStart(), 7);
    // At the end of a full field nothing more goes in.
    m.Select(14, 14);
    m.Char('1');
    EXPECT_EQ(m.display(), "(555) 923-4567");
    EXPECT_EQ(m.values().size(), 10u);
}

// A click past what is typed (on the blanks of an empty or half-filled field) leaves
// the caret after the last value, where the next character goes; arrows and End stop
// there too.
TEST(TemplateEdit, TheCaretNeverGoesPastTheValuesTyped) {
    struct Case {
        const char *text;
        int clicked, caret;
        const char *typed;
    } cases[] = {
        {"", 14, 1, "(5  )    -    "},
        {"", 12, 1, "(5  )    -    "},
        {"(555) 1", 14, 7, "(555) 15 -    "},
        {"(555) 1", 6, 6, "(555) 5  -    "},
    };
    for (const Case &c : cases) {
        TTemplateModel m = phone(c.text);
        m.Select(c.clicked, c.clicked);
        EXPECT_EQ(m.selStart(), c.caret) << c.text << " clicked at " << c.clicked;
        EXPECT_TRUE(m.BlockCaret());
        m.Char('5');
        EXPECT_EQ(m.display(), c.typed) << c.text << " clicked at " << c.clicked;
    }
    // The keystroke itself puts a caret left past the values back at their end.
    TTemplateModel half = phone("(555) 1");
    half.KeyDown(tessform::kKeyEnd);
    EXPECT_EQ(half.selStart(), 7);
    half.KeyDown(tessform::kKeyRight);
    EXPECT_EQ(half.selStart(), 7);
    half.Char('2');
    EXPECT_EQ(half.display(), "(555) 12 -    ");
}

TEST(TemplateEdit, LeftArrowAfterALiteralLandsOnThePreviousPlaceholder) {
    TTemplateModel m = phone("(555) 123-4567");
    // Just after ") ": the caret is on the first placeholder of the second group.
    m.Select(6, 6);
    m.KeyDown(tessform::kKeyLeft);
    EXPECT_EQ(m.selStart(), 3);
    // From the first placeholder the caret stays off the opening bracket.
    m.Select(1, 1);
    m.KeyDown(tessform::kKeyLeft);
    EXPECT_EQ(m.selStart(), 1);
    // Right arrow from the last placeholder of a group skips the literals.
    m.Select(3, 3);
    m.KeyDown(tessform::kKeyRight);
    EXPECT_EQ(m.selStart(), 6);
}

TEST(TemplateEdit, DeletingNeverRemovesALiteral) {
    TTemplateModel m = phone("(555) 123-4567");
    m.Select(6, 6);
    m.Char(8);  // backspace over ") " takes the digit before
    EXPECT_EQ(m.display(), "(551) 234-567 ");
    EXPECT_EQ(m.values(), "551234567");  // the blank of the emptied placeholder is no value
    m.Select(0, 14);
    m.KeyDown(tessform::kKeyDelete);
    EXPECT_EQ(m.display(), "(   )    -    ");
}

TEST(TemplateEdit, AnEscapedQuestionMarkIsALiteral) {
    TTemplateModel m;
    ASSERT_TRUE(m.Install(T("\\QQ"), ""));
    EXPECT_EQ(m.display(), "? ");
    EXPECT_EQ(m.placeholderCount(), 1);
    m.Char('x');
    EXPECT_EQ(m.display(), "?x");
    EXPECT_EQ(m.GetFormattedValues(), "?x");
    // A backslash at the very end ends the template.
    TTemplateModel t;
    ASSERT_TRUE(t.Install(T("Q-\\"), ""));
    EXPECT_EQ(t.mask(), std::string("\x01-"));
}

TEST(TemplateEdit, ATemplateWithoutPlaceholdersIsNotInstalled) {
    TTemplateModel m;
    EXPECT_FALSE(m.Install("(---)", "abc"));
    EXPECT_FALSE(m.installed());
    EXPECT_FALSE(m.Install("", "abc"));
    EXPECT_EQ(m.ExpandTemplate("12"), "");
}

TEST(TemplateEdit, ExpandTemplateEndsAtTheFirstPlaceholderWithoutAValue) {
    TTemplateModel m;
    ASSERT_TRUE(m.Install(T("(QQQ"), ""));
    EXPECT_EQ(m.ExpandTemplate("12"), "(12");
    EXPECT_EQ(m.ExpandTemplate(""), "(");
    TTemplateModel p = phone();
    EXPECT_EQ(p.ExpandTemplate("5551"), "(555) 1");
}

TEST(TemplateEdit, FormattedTextAndValuesRoundTrip) {
    struct Case {
        std::string tmpl; const char *formatted, *values, *display;
    } cases[] = {
        {kPhone, "(555) 123-4567", "5551234567", "(555) 123-4567"},
        {kPhone, "(55", "55", "(55 )    -    "},
        {T("\\QQQ-QQ"), "?ab-cd", "abcd", "?ab-cd"},
        {T("QQ/QQ/QQQQ"), "01/02/2003", "01022003", "01/02/2003"},
    };
    for (const Case &c : cases) {
        TTemplateModel m;
        ASSERT_TRUE(m.Install(c.tmpl, ""));
        m.SetFormattedText(c.formatted);
        EXPECT_EQ(m.values(), c.values) << c.tmpl;
        EXPECT_EQ(m.display(), c.display) << c.tmpl;
        EXPECT_EQ(m.GetFormattedValues(), c.formatted) << c.tmpl;
    }
}

TEST(TemplateEdit, InstallingOverAnUnformattedTextFitsItToTheMask) {
    TTemplateModel m = phone("5551234567");
    EXPECT_EQ(m.display(), "(555) 123-4567");
    EXPECT_EQ(m.values(), "5551234567");
    // Text beyond the mask is cut.
    TTemplateModel n;
    ASSERT_TRUE(n.Install(T("QQ"), "abcdef"));
    EXPECT_EQ(n.display(), "ab");
}

TEST(TemplateEdit, APasteIsBoundedByThePlaceholders) {
    TTemplateModel m = phone();
    m.Paste(std::string(100000, '7'));
    EXPECT_EQ(m.display(), "(777) 777-7777");
    EXPECT_EQ(m.values().size(), 10u);
    EXPECT_EQ(m.GetTemplateValues(4), "777");
    TTemplateModel n = phone();
    n.Paste("12");
    EXPECT_EQ(n.display(), "(12 )    -    ");
    EXPECT_EQ(n.selStart(), 3);
}

TEST(TemplateEdit, SetTemplateValuesTakesAtMostThePlaceholders) {
    TTemplateModel m = phone();
    m.SetTemplateValues("123456789012345");
    EXPECT_EQ(m.values(), "1234567890");
    EXPECT_EQ(m.display(), "(123) 456-7890");
}

TEST(TemplateEdit, TheBlockCaretIsWhiteOnADarkBackgroundAndTheBackgroundOnALightOne) {
    EXPECT_EQ(TTemplateModel::BlockCaretColour(0x000000), 0xFFFFFFu);
    EXPECT_EQ(TTemplateModel::BlockCaretColour(0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(TTemplateModel::BlockCaretColour(0x800000), 0xFFFFFFu);  // dark blue
    EXPECT_EQ(TTemplateModel::BlockCaretColour(0x00FFFF), 0x00FFFFu);  // yellow stays
    EXPECT_EQ(TTemplateModel::BlockCaretColour(0xC0C0C0), 0xC0C0C0u);
}

}  // namespace
