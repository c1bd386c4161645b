// The lexer's in-place matches (blanks skipped and tokens taken straight from the read
// buffer) against the general path they stand for (SLICC_GENERAL_LEXING: every
// character through the push-back machinery): generated forms of every token shape,
// with escapes, bytes above 127, line ends of every kind, comments and stray bytes,
// read through buffers small enough that tokens straddle their ends, must give the
// same status, the same tree and the same reports both ways.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "ufdl_dump_actions.h"
#include "ufdl_fixture.h"

namespace {

class LexPathsForms {
  public:
    // keywords: names begin with the keywords' letters (or are a keyword), statements
    // stand at the form's and the pages' level too, and the type after 'new' follows
    // any separator.
    explicit LexPathsForms(uint32_t seed, bool keywords = false) : rng_(seed), keywords_(keywords) {}

    std::string form() {
        std::string text = "version" + blank() + "=" + blank() + "\"3.0.0\"" + blank() + ";" + blank();
        if (keywords_)
            for (int s = pick(0, 2); s > 0; --s) text += statement();
        const int pages = pick(1, 2);
        for (int p = 0; p < pages; ++p) {
            text += name() + blank() + "=" + blank() + "new" + blank(true) + "page" + blank() + "{" + blank();
            if (keywords_)
                for (int s = pick(0, 2); s > 0; --s) text += statement();
            const int items = pick(0, 3);
            for (int i = 0; i < items; ++i) {
                text += name() + blank() + "=" + blank() + "new" + blank(true) + name() + blank() + "{" + blank();
                const int statements = pick(0, 4);
                for (int s = 0; s < statements; ++s) text += statement();
                text += "}" + blank();
            }
            text += "}" + blank();
        }
        if (pick(0, 3) == 0) mutate(text);
        return text;
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    // White space of every kind, comments among it; at least one blank when needed.
    std::string blank(bool needed = false) {
        static const char *const pieces[] = {" ", "  ", "\t", "\r\n", "\n", "\r", "// note\r\n", "/* a\r\nb */",
                                             "/**/", "\t \r\n   "};
        std::string out = needed ? " " : "";
        const int n = pick(0, 2);
        for (int i = 0; i < n; ++i) out += pieces[pick(0, 9)];
        return out;
    }

    std::string name() {
        static const char *const keywords[] = {"new", "page", "version"};
        if (keywords_ && pick(0, 2) == 0) {
            std::string word = keywords[pick(0, 2)];
            return pick(0, 3) == 0 ? word : word + plain_name();
        }
        return plain_name();
    }

    std::string plain_name() {
        static const char first[] = "abcxyzABZ";
        static const char rest[] = "abz09_$QX";
        std::string out(1, first[pick(0, 8)]);
        const int n = pick(0, 12);
        for (int i = 0; i < n; ++i) out += rest[pick(0, 8)];
        return out;
    }

    // A quoted string: plain bytes, escapes, bytes above 127 alone or as UTF-8, blanks,
    // now and then continued by a second string after white space.
    std::string string() {
        static const char *const pieces[] = {"a", "Z", "0", " ", "\\n", "\\t", "\\\\", "\\\"", "\\x41", "\\xe9",
                                             "\xC3\xA9", "\xE9", "\xE2\x82\xAC", "'", "<", ">", "%", "?"};
        std::string out = "\"";
        const int n = pick(0, 24);
        for (int i = 0; i < n; ++i) out += pieces[pick(0, 17)];
        out += "\"";
        // A string goes on in the next one across blanks and line ends (not comments).
        if (pick(0, 4) == 0) out += std::string(pick(0, 1) ? " " : "\r\n ") + string();
        return out;
    }

    std::string operand(int depth) {
        switch (pick(0, depth > 2 ? 4 : 8)) {
            case 0: return string();
            case 1: return name();
            case 2: return name() + "[" + std::to_string(pick(0, 99999)) + "][" + name() + "]";
            case 3: return name() + "." + name() + (pick(0, 1) ? "." + name() : "");
            case 4: return name() + "[" + std::to_string(pick(0, 9)) + "]";
            case 5: return name() + blank() + "(" + blank() + expression(depth + 1) + blank() + ")";
            case 6: return "[" + blank() + expression(depth + 1) + "," + blank() + "k" + blank() + "=" + blank() +
                           expression(depth + 1) + blank() + "]";
            case 7: return "(" + blank() + expression(depth + 1) + blank() + ")";
            default: return name() + "->" + name();
        }
    }

    // Arithmetic over operands; now and then a condition "a < b && c == d ? x : y"
    // (comparisons and the logical operators stand only in conditions).
    std::string arithmetic(int depth) {
        static const char *const operators[] = {"+", "-", "*", "/", "%", "^", "+."};
        std::string out = (pick(0, 5) == 0 ? "-" + blank() : "") + operand(depth);
        const int n = depth > 2 ? 0 : pick(0, 3);
        // A blank after "/" keeps a comment after it from reading as "//".
        for (int i = 0; i < n; ++i) out += blank() + operators[pick(0, 6)] + " " + blank() + operand(depth);
        return out;
    }

    std::string comparison(int depth) {
        static const char *const operators[] = {"<", ">", "<=", ">=", "==", "!="};
        return (pick(0, 4) == 0 ? "!" + blank() : "") + arithmetic(depth + 1) + blank() + operators[pick(0, 5)] +
               blank() + arithmetic(depth + 1);
    }

    std::string expression(int depth = 0) {
        if (depth >= 2 || pick(0, 5) != 0) return arithmetic(depth);
        std::string condition = comparison(depth);
        if (pick(0, 1)) condition += blank() + (pick(0, 1) ? "&&" : "||") + blank() + comparison(depth);
        return condition + blank() + "?" + blank() + arithmetic(depth + 1) + blank() + ":" + blank() +
               arithmetic(depth + 1);
    }

    std::string statement() {
        // Within a tag only blanks may stand around the string.
        std::string tag = pick(0, 4) == 0 ? blank() + "<" + (pick(0, 1) ? " " : "") + string() + " >" : "";
        return name() + tag + blank() + "=" + blank() + expression() + blank() + ";" + blank();
    }

    // A stray byte in, or one taken out: the error paths must agree too.
    void mutate(std::string &text) {
        if (text.empty()) return;
        static const char bytes[] = {'"', '\\', '\r', '\n', '\0', '\x80', '#', '/', '*', '<', ';', '{'};
        const size_t at = size_t(pick(0, int(text.size()) - 1));
        if (pick(0, 1))
            text.insert(at, 1, bytes[pick(0, 11)]);
        else
            text.erase(at, 1);
    }

    std::mt19937 rng_;
    bool keywords_;
};


// The reports without the time each line starts with (the two reads may fall in
// different seconds).
std::string lex_paths_untimed(const std::string &reports) {
    std::string out;
    size_t at = 0;
    while (at < reports.size()) {
        size_t end = reports.find('\n', at);
        if (end == std::string::npos) end = reports.size();
        std::string line = reports.substr(at, end - at);
        const size_t mark = line.find("  :  ");
        out += (mark == std::string::npos ? line : line.substr(mark)) + "\n";
        at = end + 1;
    }
    return out;
}

// Each generated form read through buffers of several sizes, in place and on the
// general path: the same status, tree and reports.  *accepted counts the forms read.
class LexPaths : public UfdlTest {
  protected:
    static void expect_paths_agree(LexPathsForms &forms, int *accepted);
};

TEST_F(LexPaths, InPlaceMatchesReadAsTheGeneralPathDoes) {
    LexPathsForms forms(20261215);
    int accepted = 0;
    expect_paths_agree(forms, &accepted);
    // Most forms are well formed: the comparison covers accepted trees, not only errors.
    EXPECT_GT(accepted, 150);
}

// Keywords end where a word does: names that begin with their letters, at every level,
// read the same both ways.
TEST_F(LexPaths, KeywordsEndTheSameWayOnBothPaths) {
    LexPathsForms forms(20261216, true);
    int accepted = 0;
    expect_paths_agree(forms, &accepted);
    EXPECT_GT(accepted, 150);
}

// After white space, a '/' keeps new standing as a keyword only when it opens a
// comment: in place and on the general path alike, at every place the buffer may end.
TEST_F(LexPaths, ASlashAfterBlanksLeavesAKeywordStandingOnlyForAComment) {
    const struct {
        const char *text;
        bool made;  // x is a page made by new (else a form option holding a compute)
    } cases[] = {
        {"x = new / \"a\";", false},      {"x = new /\"a\";", false},
        {"x = new\r\n/ \"a\";", false},    {"x = new/\"a\";", false},
        {"x = new /* c */ page { }", true}, {"x = new // c\r\npage { }", true},
        {"x = new\t/**/page { }", true},   {"x = new\r\n  page { }", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.made ? "version = \"3.0.0\";\np = new page { }\n" + std::string(c.text) + "\n"
                                        : "version = \"3.0.0\";\n" + std::string(c.text) + "\np = new page { }\n";
        std::string fastTree;
        for (int32_t buffer = 7; buffer <= 64; ++buffer) {
            ufdldump::Result fast, general;
            ASSERT_EQ(ufdldump::parse(text, &fast, 0, nullptr, buffer), 0) << buffer << ": " << all_reports();
            ASSERT_EQ(ufdldump::parse(text, &general, SLICC_GENERAL_LEXING, nullptr, buffer), 0) << buffer;
            ASSERT_EQ(general.tree, fast.tree) << "buffer " << buffer;
            if (fastTree.empty()) fastTree = fast.tree;
            ASSERT_EQ(fast.tree, fastTree) << "buffer " << buffer;
        }
        EXPECT_EQ(fastTree.find("(page x") != std::string::npos, c.made) << fastTree;
    }
}

void LexPaths::expect_paths_agree(LexPathsForms &forms, int *acceptedOut) {
    int accepted = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string text = forms.form();
        for (int32_t buffer : {7, 16, 61, 32000}) {
            ufdldump::Result fast, general;
            seen().clear();
            const int16_t fastStatus = ufdldump::parse(text, &fast, 0, nullptr, buffer);
            const std::string fastReports = lex_paths_untimed(all_reports());
            seen().clear();
            const int16_t generalStatus = ufdldump::parse(text, &general, SLICC_GENERAL_LEXING, nullptr, buffer);
            ASSERT_EQ(generalStatus, fastStatus) << "buffer " << buffer << ":\n" << text;
            ASSERT_EQ(general.tree, fast.tree) << "buffer " << buffer << ":\n" << text;
            ASSERT_EQ(lex_paths_untimed(all_reports()), fastReports) << "buffer " << buffer << ":\n" << text;
            if (buffer == 32000 && fastStatus == 0) ++accepted;
        }
    }
    *acceptedOut = accepted;
}

}  // namespace
