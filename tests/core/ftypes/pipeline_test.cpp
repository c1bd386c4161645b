// The check pipeline: template matching (against a plain recursive reference over
// generated cases, and its speed on patterns that are exponential for plain
// recursion), the whole- and real-number range tests, and the shared sequence of
// fail, ignore, empty, mandatory, optional, templates, length and range.
#include <random>

#include "ft_fixture.h"

using namespace fttest;

namespace {

// The template language read literally from its definition, by recursion; a
// UTF-8 character is one character for '?' and '*'.
int ref_match(const std::string &t, size_t i, const std::string &s, size_t p, bool ci) {
    // Folds ASCII capitals only, so the bytes of a character such as é pass unchanged even when ci
    // is set.
    auto fold = [ci](char c) { return ci && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    auto len = [&s](size_t at) { return ft_char_length(s, at); };
    for (;;) {
        // The end of the template reads as '\0', as does the end of the text further down, so the
        // literal comparison also settles how the two ends meet.
        char tc = i < t.size() ? t[i] : '\0';
        if (tc == '*' || tc == '%' || tc == '!') break;
        bool literal = false;
        // The escaped character skips the wildcard and class tests below and is compared as
        // itself. A backslash that ends the template yields '\0' and so acts as the template's
        // end.
        if (tc == '\\') {
            literal = true;
            tc = ++i < t.size() ? t[i] : '\0';
        }
        bool ended = p >= s.size();
        if (!literal && tc == '?') {
            if (ended) return -10;
            p += len(p);
            ++i;
            continue;
        }
        if (!literal && (tc == '#' || tc == '@')) {
            if (ended) return -10;
            auto c = static_cast<unsigned char>(s[p]);
            // Setting bit 32 maps A-Z onto a-z. Bytes of a multibyte character stay above 'z', so
            // '@' refuses é with -100.
            bool ok = tc == '#' ? (c >= '0' && c <= '9') : ((c | 32) >= 'a' && (c | 32) <= 'z');
            if (!ok) return -100;
            ++p, ++i;
            continue;
        }
        char sc = ended ? '\0' : s[p];
        // Text that runs out first is a possible beginning (-10): "abc" against "ab". Text left
        // over after the template's end, or a differing character, can't be mended by typing more
        // (-100).
        if (fold(tc) != fold(sc)) return ended ? -10 : -100;
        if (tc == '\0') return 0;
        ++p, ++i;
    }
    // A run of the same wildcard matches what a single one does, so "a**b" is handled as "a*b".
    const char w = t[i];
    while (i < t.size() && t[i] == w) ++i;
    // Tries the rest of the template with the wildcard taking nothing, then one character more
    // each time. Only -100 moves on to a longer take; the first 0 or -10 is the answer. For "*@"
    // and "12", '@' fails on 1 and on 2, then meets the end of the text, giving -10.
    while (p < s.size() || i < t.size()) {
        int r = ref_match(t, i, s, p, ci);
        if (r == 0 || r == -10) return r;
        if (p >= s.size()) return -100;
        auto c = static_cast<unsigned char>(s[p]);
        if (w == '%' && !(c >= '0' && c <= '9')) return -100;
        if (w == '!' && !((c | 32) >= 'a' && (c | 32) <= 'z')) return -100;
        // '*' steps over a whole UTF-8 character, so the rest is never tried from the middle of
        // one; '%' and '!' have just accepted a single ASCII byte.
        p += w == '*' ? len(p) : 1;
    }
    // Reached once text and template are both used up, as when the '%' of "@%" takes nothing after
    // "A".
    return 0;
}

TEST_F(FieldTest, TemplateMatchTable) {
    struct Case {
        const char *tmpl, *text;
        int16_t result;
    } cases[] = {
        {"###-####", "555-12", -10},  {"###-####", "555-1234", 0}, {"###-####", "555-12345", -100},
        {"###-####", "5a5", -100},    {"@%", "A", 0},              {"@%", "A12", 0},
        {"@%", "A1b", -100},          {"*@", "12", -10},           {"\\#", "#", 0},
        {"\\#", "5", -100},           {"??", "é", -10},            {"??", "éa", 0},
        {"#", "٣", -100},             {"@", "é", -100},            {"%", "1é", -100},
        {"!", "aé", -100},            {"*", "éé", 0},              {"a**b", "axxb", 0},
        {"", "", 0},                  {"", "a", -100},             {"abc", "ab", -10},
    };
    for (const Case &c : cases) EXPECT_EQ(ft_match(c.tmpl, c.text, false), c.result) << c.tmpl << " / " << c.text;
    EXPECT_EQ(ft_match("Jan*", "jAN", true), 0);
    EXPECT_EQ(ft_match("Jan*", "jAN", false), -100);
}

TEST_F(FieldTest, TemplateMatchAgreesWithTheDefinition) {
    // The fixed seed repeats the same cases on every run, so a reported failure can be reproduced.
    std::mt19937 rng(20260114);
    // The moduli 12 and 9 below are the sizes of these two arrays and must change with them.
    // Characters are appended as whole strings, which keeps é valid UTF-8.
    const char *tmplChars[] = {"a", "b", "1", "?", "#", "@", "*", "%", "!", "\\", "A", "é"};
    const char *textChars[] = {"a", "b", "1", "2", "A", "é", "*", "#", "\\"};
    for (int n = 0; n < 40000; ++n) {
        std::string t, s;
        for (int k = static_cast<int>(rng() % 7); k > 0; --k) t += tmplChars[rng() % 12];
        for (int k = static_cast<int>(rng() % 8); k > 0; --k) s += textChars[rng() % 9];
        bool ci = rng() % 2;
        ASSERT_EQ(ft_match(t, s, ci), ref_match(t, 0, s, 0, ci)) << "template \"" << t << "\" text \"" << s << "\"";
    }
}

TEST_F(FieldTest, TemplateMatchStaysPolynomial) {
    // Plain recursion tries every split for each star: hopeless at these sizes.
    const std::string tmpl = "*a*a*a*a*a*a*a*a*a*a*b";
    const std::string text(3000, 'a');
    // No b ever comes, but one could still be typed, hence -10 rather than -100.
    EXPECT_EQ(ft_match(tmpl, text, false), -10);
    EXPECT_EQ(ft_match(tmpl, text + "c", false), -10);  // the last star takes the c
    // '!' takes letters only, so nothing can absorb the final 2, and it isn't the 1 the template
    // wants: more text can't help.
    EXPECT_EQ(ft_match("!a!a!a!a!a!a!a!a!a!a1", text + "2", false), -100);
    EXPECT_EQ(ft_match(tmpl, text + "b", false), 0);
    EXPECT_EQ(ft_match("%%%%%%%%x%%%%%%%%y", std::string(3000, '1'), false), -10);
}

TEST_F(FieldTest, RangeTests) {
    // Integer range 10 to 99: the high width is 2 + 5.
    EXPECT_EQ(ft_whole_range("1", 10, 99, 7, 7), -10);
    // 5 is below the range, but one more digit can bring it in, as 50.
    EXPECT_EQ(ft_whole_range("5", 10, 99, 7, 7), -10);
    EXPECT_EQ(ft_whole_range("0", 10, 99, 7, 7), -10);
    EXPECT_EQ(ft_whole_range("50", 10, 99, 7, 7), 0);
    // Already above 99, and further digits only take it higher.
    EXPECT_EQ(ft_whole_range("100", 10, 99, 7, 7), -100);
    // -100 to -10.
    EXPECT_EQ(ft_whole_range("-5", -100, -10, 8, 8), -10);
    // With a minus sign more digits lower the value, so -5000 can't return to -100, while -5 can
    // still become -50.
    EXPECT_EQ(ft_whole_range("-5000", -100, -10, 8, 8), -100);
    EXPECT_EQ(ft_whole_range("-50", -100, -10, 8, 8), 0);
    // No room left to grow into the range.
    EXPECT_EQ(ft_whole_range("1", 100000, 100000, 2, 2), -100);
    // Text that isn't a number gets -1000, distinct from the -100 of a number out of range.
    EXPECT_EQ(ft_whole_range("x", 1, 2, 6, 6), -1000);
    // Real range 1.5 to 1.9: a point is appended before the digits.
    EXPECT_EQ(ft_real_range("1", 1.5, 1.9, 8, 8), -10);
    // Decimals can only raise 2 further above 1.9, whereas 1 can still become 1.7.
    EXPECT_EQ(ft_real_range("2", 1.5, 1.9, 8, 8), -100);
    EXPECT_EQ(ft_real_range("1.7", 1.5, 1.9, 8, 8), 0);
    EXPECT_EQ(ft_real_range("3", 10.0, 99.0, 9, 9), -10);
}

TEST_F(FieldTest, SharedSequence) {
    const CheckCase cases[] = {
        {"integer\tmandatory", "", -10, "<none>", FT_MODE_RUNNING},
        {"integer\tmandatory", "", -100, "<none>"},
        {"integer\toptional", "", 0, ""},
        {"integer", "", 0, ""},
        {"integer\tfail_checks", "", -100, "<none>"},
        {"integer\tfail_checks", "5", -100, "<none>"},
        {"integer\tignore_checks\trange=1,2", "500", 0, "500"},
        {"integer\tignore_checks", "5x", -100, "<none>"},  // formatting still has to succeed
        {"integer\trange=10,99", "1", -10, "<none>", FT_MODE_RUNNING},
        {"integer\trange=10,99", "1", -100, "<none>"},
        {"integer\trange=10,99", "100", -100, "<none>"},
        {"integer\trange=1,10", "0", -10, "<none>", FT_MODE_RUNNING},
        {"integer\trange=1,10", "0", -100, "<none>"},
        {"string\ttemplate=###-####", "555-12", -10, "<none>", FT_MODE_RUNNING},
        {"string\ttemplate=###-####", "555-1234", 0, "555-1234"},
        {"string\ttemplate=###-####", "555-12345", -100, "<none>"},
        {"string\ttemplate=###-####\toptional", "?\?\?-?\?\?\?", 0, "?\?\?-?\?\?\?"},
        {"string\ttemplate=###-####\tmandatory", "??", -10, "<none>", FT_MODE_RUNNING},
        {"string\tlength=2,3", "é", -10, "<none>", FT_MODE_RUNNING},
        {"string\tlength=2,3", "éé", 0, "éé"},  // two characters, four bytes
        {"string\tlength=2,3", "éééé", -100, "<none>"},
        {"void", " anything ", 0, " anything "},
    };
    for (const CheckCase &c : cases) {
        Outcome o = check(c.format, c.input, c.mode);
        EXPECT_EQ(o.result, c.result) << c;
        EXPECT_EQ(o.output, c.output) << c;
    }
}

TEST_F(FieldTest, FlagsAfterEachCheck) {
    // The same record serves the checks that follow, and each flag describes the latest one, so
    // the order of the calls matters. A flag reads 0 for yes and -100 for no.
    PWSObject *r = load("string\ttemplate=##/##/####\toptional");
    EXPECT_EQ(check(r, "?\?/").result, 0);
    EXPECT_EQ(FTGetInputEmptyFlag(r), 0);  // equal to the field template so far
    EXPECT_EQ(check(r, "1?/").result, -100);
    EXPECT_EQ(FTGetInputEmptyFlag(r), -100);

    r = load("integer\trange=1,100");
    EXPECT_EQ(FTGetChangedFlag(r), -100);
    check(r, "5");
    EXPECT_EQ(FTGetChangedFlag(r), 0);  // a first output
    check(r, "5");
    EXPECT_EQ(FTGetChangedFlag(r), -100);  // the same output again
    check(r, "500");
    // Going from the output "5" to none counts as a change.
    EXPECT_EQ(FTGetChangedFlag(r), 0);  // a failed check leaves no output
    EXPECT_EQ(FTGetOutputString(r), nullptr);
}

}  // namespace
