// Plain statements read whole from the read buffer against the same statements read
// token by token (UFDLReadForm's general path): statements of every shape that may be
// read whole and of the shapes next to them that may not (escapes, bytes that are no
// UTF-8, continued strings, comments, tags, expressions, line ends, long names and
// values, mimedata), the sample forms, and large generated forms whose statements
// straddle the read buffer's ends must give the same status, the same tree (names,
// types, codes, depths, encodings, values, start lines, comments, links), the same text
// written back and the same error; and the whole-statement path must be the one taken
// where it may be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "ufdl3parse/ufdl_read.h"
#include "ufdl_form_fixture.h"

namespace {

class UfdlStatementPaths : public ufdltest::ParserTest {
  protected:
    struct Outcome {
        int16_t status = -1;
        std::string tree;  // or the error's text
        std::string written;
        int32_t inPlace = 0;
    };

    // Everything a node holds that a reader sets, its children after it, and the last of
    // every list as the list knows it.
    static std::string full_print(PWSObject *node) {
        std::string s = "{";
        s += FNGetName(node) ? FNGetName(node) : "";
        if (FNGetType(node)) s += std::string(" ") + FNGetType(node);
        s += " #" + std::to_string(FNGetTypeCode(node)) + " d" + std::to_string(FNGetDepth(node)) + " l" +
             std::to_string(FNGetStartLine(node)) + " e" + std::to_string(FNGetValueEncoding(node));
        int32_t size = 0;
        if (const char *value = FNGetBinValue(node, FNGetValueEncoding(node), &size))
            s += "=" + std::string(value, size_t(size));
        if (const char *compute = FNGetComputeString(node)) s += std::string(" (") + compute + ")";
        for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
            for (size_t i = 1; FNGetComment(node, i, kind); ++i)
                s += " c" + std::to_string(kind) + ":" + FNGetComment(node, i, kind);
        if (PWSObject *children = FNGetChildren(node)) {
            for (PWSObject *k = children; k; k = FNGetNext(k)) s += " " + full_print(k);
            const char *last = FNGetName(FNGetLast(children));
            s += std::string(" last:") + (last ? last : "");
        }
        return s + "}";
    }

    static Outcome read_form(const std::string &text, bool fast) {
        Outcome o;
        TEClearError(theGlobalSystem);
        // The bytes in a block of the allocator's, as a caller's pool holds them.
        void *bytes = cp_malloc(text.size() + 1);
        std::memcpy(bytes, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&bytes, static_cast<int32_t>(text.size()), "rb"), *form = nullptr;
        o.status = pool ? UFDLReadForm(parser(), pool, 1, fast, &form, &o.inPlace) : int16_t(-1);
        DPClose(&pool);
        cp_free(bytes);
        o.tree = form ? full_print(form) : "error " + pwstest::last_record(TE_ERROR).text;
        o.written = form ? write(form) : "";
        FNDestroy(form);
        return o;
    }

    // Both ways alike; the statements read whole.
    static int32_t expect_paths_agree(const std::string &text) {
        const Outcome fast = read_form(text, true), general = read_form(text, false);
        EXPECT_EQ(general.inPlace, 0);
        EXPECT_EQ(fast.status, general.status) << text;
        EXPECT_EQ(fast.tree, general.tree) << text;
        EXPECT_EQ(fast.written, general.written) << text;
        return fast.inPlace;
    }

    static std::string in_item(const std::string &statements) {
        return "version = \"4.0.0\";\r\nP = new page\r\n{\r\n     F = new field\r\n     {\r\n" + statements +
               "\r\n     }\r\n}\r\n";
    }
};

// Each statement alone in an item: whether it is read whole, and the same outcome both
// ways (accepted or refused).
TEST_F(UfdlStatementPaths, EachShapeReadsAsTokenByToken) {
    struct Case {
        std::string statement;
        bool whole;
    } const cases[] = {
        {"label = \"Surname\";", true},
        {"value = \"J\xC3\xBCrgen M\xC3\xBCller\";", true},
        {"value = \"\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\";", true},
        {"value = \"\";", true},
        {"value = \"a value longer than a token keeps in place\";", true},
        {"averyveryverylongoptionname = \"x\";", true},
        {"size = [\"30\", \"1\"];", true},
        {"size=[\"30\",\"1\"];", true},
        {"size = [ \"30\" , \"1\" ] ;", true},
        {"\tlabel\t=\t\"x\"\t;", true},
        {"font = [\"Helvetica\", \"10\", \"plain\", \"a string longer than fifteen bytes\"];", true},
        {"mimedata = \"aGVsbG8gd29ybGQ=\";", true},
        {"mimedata = [\"aGVs\", \"bG8=\"];", true},
        {"value = \"a <b> % ? ' c\";", true},
        {"value = \"x\";}", true},
        // Left to the tokens.
        {"value = \"caf\xE9\";", false},
        {"value = \"a\\\"b\";", false},
        {"value = \"a\\x41\";", false},
        {"value = \"a\" \"b\";", false},
        {"value = \"a\"\r\n  \"b\";", false},
        {"value = \"a\" /* note */;", false},
        {"value = \"x\"; // after it", false},
        {"value = \"x\";\r\n// on the next line", false},
        {"value = \"x\"; /* after it */", false},
        {"value<\"0\"> = \"x\";", false},
        {"value = a.b;", false},
        {"value = \"x\" + \"y\";", false},
        {"value = [\"a\", b];", false},
        {"value = [\"a\", k = \"b\"];", false},
        {"value = [[\"a\"], \"b\"];", false},
        {"value =\r\n \"x\";", false},
        {"size = [\"30\",\r\n \"1\"];", false},
        {"value = \"x\"\r\n;", false},
        {"value == \"x\";", false},
        {"value = [];", false},
        {"value = \"x\"", false},
        {"value = \"x\" ;;", true},  // refused after it, as the tokens refuse it
        {"value = \"x\";\\", false},
        {"value = \"a\nb\";", false},
        {std::string("value = \"a\0b\";", 15), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement);
        const int32_t whole = expect_paths_agree(in_item("          " + c.statement));
        EXPECT_EQ(whole, c.whole ? 1 : 0);
    }
}

// Statements at the form's and the pages' level, around items, and every statement of
// an item, the last one just before its brace.
TEST_F(UfdlStatementPaths, StatementsAtEveryLevelReadAsTokenByToken) {
    const std::string text =
        "version = \"4.0.1\";\r\nbgcolor = [\"255\", \"255\", \"240\"];\r\nformid = \"F1\";\r\n"
        "P = new page\r\n{\r\n  label = \"P\"; bgcolor = [\"1\", \"2\", \"3\"];\r\n"
        "  F = new field { label = \"A\"; size = [\"1\", \"2\"];}\r\n"
        "  G = new field { value = \"x\"; next = \"F\"; }\r\n"
        "  H = new field { }\r\n}\r\n"
        "Q = new page { label = \"Q\"; }\r\n";
    EXPECT_EQ(expect_paths_agree(text), 9);
}

// The white space after a statement read whole is skipped with it: line ends of every
// kind (CR LF, LF, CR, CR CR LF) and blanks of every kind number the lines that follow
// as the lexer numbers them.
TEST_F(UfdlStatementPaths, LineEndsAfterAStatementCountAsTheLexerCounts) {
    const std::string text = in_item(
        "  a = \"1\";\r\n  b = [\"2\"];\n\n  c = \"3\";\r\r\n \t\v\f d = \"4\";\r  e = \"5\";" +
        std::string(1, '\0') + "\x01 f = \"6\";\n\r\n\r g = \"7\"; h = a.b;\r\n  i = \"8\";");
    EXPECT_EQ(expect_paths_agree(text), 8);
}

TEST_F(UfdlStatementPaths, SampleFormsReadAsTokenByToken) {
    int32_t whole = 0;
    for (const char *name : {"/forms/order.frm", "/forms/old_claim.frm", "/ufdl/comments.frm", "/ufdl/computes.frm",
                             "/ufdl/items.frm", "/ufdl/versions300.frm"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(PWS_TEST_DATA) + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        whole += expect_paths_agree(text.str());
    }
    EXPECT_GT(whole, 20);
}

// Forms large enough that statements straddle the read buffer's ends, with statements
// of every shape above among plain ones.
TEST_F(UfdlStatementPaths, LargeFormsReadAsTokenByToken) {
    static const char *const odd[] = {"value = \"caf\xE9\";",       "value = \"a\\tb\";",
                                      "value = \"a\" \"b\";",       "value = \"x\"; // after",
                                      "value<\"0\"> = a.b + \"1\";", "size = [\"30\",\r\n\"1\"];",
                                      "mimedata = [\"aGVs\", \"bG8=\"];", "value = [\"a\", [\"b\"]];"};
    static const char *const plain[] = {("label = \"Stra\xC3\x9F" "e und Hausnummer\";"), "value = \"K1A 0B1\";",
                                        "size = [\"30\", \"1\"];", "format = [\"string\", \"optional\"];",
                                        "font = [\"Helvetica\", \"10\", \"plain\"];"};
    std::mt19937 rng(20261216);
    for (int form = 0; form < 3; ++form) {
        std::string text = "version = \"4.0.0\";\r\n";
        for (int page = 1; text.size() < 150000; ++page) {
            text += "P" + std::to_string(page) + " = new page\r\n{\r\n";
            for (int field = 1; field <= 40; ++field) {
                text += "     F" + std::to_string(field) + " = new field\r\n     {\r\n";
                for (int s = 0; s < 6; ++s) {
                    const bool isOdd = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
                    text += std::string(std::uniform_int_distribution<int>(0, 12)(rng), ' ');
                    text += isOdd ? odd[std::uniform_int_distribution<int>(0, 7)(rng)]
                                  : plain[std::uniform_int_distribution<int>(0, 4)(rng)];
                    text += "\r\n";
                }
                text += "     }\r\n";
            }
            text += "}\r\n";
        }
        EXPECT_GT(expect_paths_agree(text), 1000);
    }
}

// A read of statements read whole fails cleanly at every allocation, or gives the
// whole form.
TEST_F(UfdlStatementPaths, EachAllocationFailingFailsTheReadCleanly) {
    const std::string text =
        in_item("          label = \"Surname\";\r\n          averyveryverylongoptionname = \"a value longer than "
                "fifteen bytes\";\r\n          font = [\"Helvetica\", \"a value longer than fifteen bytes\", "
                "\"plain\"];\r\n          mimedata = [\"aGVs\", \"bG8=\"];");
    PWSObject *form = read(text);
    ASSERT_NE(form, nullptr);
    const std::string expected = print(form);
    FNDestroy(form);
    EXPECT_GT(read_failing_each_allocation(text, expected), 10u);
}

}  // namespace
