// Computes are compiled through the UFDL parser's expression entry, in a parse context
// that serves every compute of a read.  A compute compiles to what a UFDL read of the
// whole form "version="V"; xfdl_compute=<compute>" (its ';' on a line of its own, then
// one page) gives its option, and a compute that does not parse reports what that read
// reports, with the same lines; a context gives each compute what a fresh one gives;
// an allocation failing anywhere fails the compile cleanly.
#include "tessutil/cp_mem_hook.h"
#include "ufdl3parse/ufdl_expression.h"
#include "xfdl_fixture.h"

// The XFDL reader's numbers, apart from the form library's (both name their start-up).
namespace xfdlnames {
#include "xfdl4parse_names.h"
}

namespace {

using xfdltest::XfdlTest;

// Every error record made while it lives, one line each.
class CompileRecords {
  public:
    CompileRecords() {
        lines().clear();
        EXPECT_EQ(0, TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, remember, 0, 0, 0, 0,
                                            &handler_));
    }
    ~CompileRecords() { TEDeRegisterErrorHandler(theGlobalSystem, handler_); }
    CompileRecords(const CompileRecords &) = delete;
    CompileRecords &operator=(const CompileRecords &) = delete;

    static std::string all() {
        std::string text;
        for (const std::string &line : lines()) text += line + "\n";
        return text;
    }

  private:
    static std::vector<std::string> &lines() {
        static std::vector<std::string> seen;
        return seen;
    }
    // The handler's line after its time stamp, which may differ between two reads.
    static void remember(TEHandle, int32_t, const char *text) {
        std::string line = text ? text : "";
        size_t stamp = line.find(" : ");
        lines().push_back(stamp == std::string::npos ? line : line.substr(stamp + 3));
    }
    int32_t handler_ = 0;
};

// What an option holds of a compile: its compute's text and top kind, its value, its
// children, or nothing.
std::string held_by(PWSObject *option) {
    std::vector<std::string> parts;
    if (ComputeNode *tree = FNGetComputeNode(option))
        parts.push_back("compute[" + std::string(FNGetComputeString(option)) + "] kind " +
                        std::to_string(CNGetTypeCode(tree)));
    if (const char *value = FNGetValue(option, FN_ENCODING_PLAIN)) parts.push_back("value=" + std::string(value));
    for (PWSObject *k = FNGetChildren(option); k; k = FNGetNext(k)) parts.push_back(xfdltest::print(k));
    std::string s;
    for (const std::string &part : parts) s += (s.empty() ? "" : " ") + part;
    return s.empty() ? "nothing" : s;
}

class ComputeEntry : public XfdlTest {
  protected:
    static constexpr const char *kVersion = "4.0.0";

    static PWSObject *ufdl() {
        char *criteria[] = {const_cast<char *>("UFDL_VERSION"), const_cast<char *>("3.0.0")};
        int16_t quality = -1;
        PWSObject *parser = nullptr;
        EXPECT_EQ(0, PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.xfdl.Parser", 0x01000300, 0, criteria, 2,
                                        &quality, &parser));
        return parser;
    }
    static UFDLExpressionEntry entry() {
        UFDLExpressionEntry procs{};
        EXPECT_TRUE(UFDLFindExpressionEntry(ufdl(), &procs));
        return procs;
    }

    struct Read {
        std::string held;      // held_by of the expression's option, or "error"
        bool stopped = false;  // the parse ended at the statement: the tree is the option
        std::string records;   // the parser's own records (not those passing the failure up)
        std::string form;      // the whole form printed, when the read gave one
    };
    // The parser's records of a failed read: what comes before the read's entry passes
    // the failure up (the whole read's UFDLReadData, the entry's UFDLExpressionParse).
    static std::string parser_records(const std::string &all) {
        size_t passed = std::min(all.find("\tat UFDLReadData("), all.find("\tat UFDLExpressionParse("));
        return passed == std::string::npos ? all : all.substr(0, passed);
    }
    // The read of the whole form a compute was compiled in before the entry existed.
    static Read read_whole(const std::string &expression, const std::string &version = kVersion) {
        const std::string text = "version=\"" + version + "\"; xfdl_compute=" + expression + "\n;\np1 = new page {}";
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        Read r;
        PWSObject *parsed = nullptr;
        {
            TEClearError(theGlobalSystem);
            CompileRecords records;
            int16_t s = ParserReadData(ufdl(), pool, UFDL_READ_DROP_COMMENTS, &parsed);
            EXPECT_EQ(s == 0, parsed != nullptr) << text;
            r.records = parser_records(CompileRecords::all());
        }
        EXPECT_TRUE(!parsed || FNGetDepth(parsed) == FN_DEPTH_FORM) << text;
        PWSObject *option = parsed ? FNGetNext(FNGetChildren(FNGetChildren(FNGetChildren(parsed)))) : nullptr;
        r.held = parsed ? held_by(option) : "error";
        if (parsed) r.form = xfdltest::print(parsed);
        FNDestroy(parsed);
        DPClose(&pool);
        cp_free(buffer);
        return r;
    }
    // The entry's parse of expression in context.
    static Read parse(UFDLExpressionContext *context, const std::string &expression) {
        Read r;
        PWSObject *tree = nullptr, *option = nullptr;
        {
            TEClearError(theGlobalSystem);
            CompileRecords records;
            int16_t s = entry().parse(context, expression.data(), expression.size(), &tree, &option);
            EXPECT_EQ(s == 0, tree != nullptr && option != nullptr) << expression;
            r.records = parser_records(CompileRecords::all());
        }
        r.stopped = tree && tree == option;
        EXPECT_EQ(tree && FNGetDepth(tree) == FN_DEPTH_OPTION, r.stopped) << expression;
        r.held = option ? held_by(option) : "error";
        if (tree && !r.stopped) r.form = xfdltest::print(tree);
        FNDestroy(tree);
        return r;
    }

    // The compile of expression into a new option: what the option holds, or "error".
    static std::string compile(XFDLComputes *computes, const std::string &expression,
                               const char *version = kVersion) {
        PWSObject *option = FNNew();
        int16_t s = _UFLBuildCompute(computes, version, expression.data(), expression.size(), option);
        std::string held = s == 0 ? held_by(option) : "error";
        FNDestroy(option);
        return held;
    }
    // What a compile of a whole read's option gives: its compute or value, else an error.
    static std::string compiled(const Read &whole) {
        return whole.held.rfind("compute[", 0) == 0 || whole.held.rfind("value=", 0) == 0 ? whole.held : "error";
    }
};

// Expressions of every shape: the entry gives the option and the records the whole read
// gives, and the compile what the whole read's option holds.  Only a statement closed by
// the ';' after the expression ends the parse there; an expression that goes on past its
// own statement is read to the form's end.
TEST_F(ComputeEntry, ParsesGiveWhatTheWholeFormReadGives) {
    struct Case {
        const char *expression;
        bool stops;
    } cases[] = {
        {"a", true},
        {"P.F.value", true},
        {"a.b.c.d[2]", true},
        {"a->b->c", true},
        {"fn(\"1\", y = a, <\"9\"> = b)", true},
        {"pkg.fn()", true},
        {"[\"1\", b = \"2\", <\"9\"> = c]", true},  // an array: no compute, so the compile fails
        {"a < b ? \"1\" : (c == \"\" || ! d != e ? \"2\" : \"3\")", true},
        {"- a ^ b ^ c +. \"x\" % ((d))", true},
        {"\"abc\"", true},
        {"\"a;b\\\"\"", true},
        {"a // a line comment at the end", true},
        {"a /* a block comment */", true},
        {"a +\r\n b *\r c\r\n", true},
        {"a; other = \"2\"", false},             // a second statement: the whole form is read
        {"a;", false},                           // the ';' after it then stands alone
        {"a\n;\np1 = new page {}", false},       // the tail written by the expression itself
        {"a\n;\np1 = new page {", false},
        {"a;\np1 = new page { x = b", false},
        {"a +", false},                          // syntax errors
        {"1 /* never closed", false},
        {"\"never closed", false},
        {"newer.value", true},                   // 'new' is a keyword only as a word of its own
        {"new.value +. news", true},
        {"new page", false},                     // which 'new' is: the tail's page
        {"new", true},                           // a lone 'new' names an item, also where white
        {"\n\t\t\tnew\n\t\t", true},            // space stands before what follows it (the
        {"new + a", true},                       // form's own writer puts a compute on lines
                                                 // of its own)
        {"a b", false},
        {"", false},
        {"\x80", false},
        {"a # include \"x\"", false},
    };
    UFDLExpressionContext *context = entry().open(ufdl(), kVersion);
    ASSERT_NE(context, nullptr);
    XFDLComputes computes{};
    for (const Case &c : cases) {
        Read whole = read_whole(c.expression);
        Read parsed = parse(context, c.expression);
        EXPECT_EQ(parsed.held, whole.held) << c.expression;
        EXPECT_EQ(parsed.records, whole.records) << c.expression;
        EXPECT_EQ(parsed.stopped, c.stops) << c.expression;
        if (!parsed.stopped && parsed.held != "error") {
            EXPECT_EQ(parsed.form, whole.form) << c.expression;
        }
        EXPECT_EQ(compile(&computes, c.expression), compiled(whole)) << c.expression;
    }
    for (const char *named : {"new", "\n\t\t\tnew\n\t\t", "new + a"})
        EXPECT_EQ(compile(&computes, named).rfind("compute[", 0), 0u) << named;
    XFDLComputesEnd(&computes);
    entry().close(context);
}

// The form's version is a value of the context, never text read: any version text gives
// the option the whole read of a form with that version gives, and a version text that
// would end the version's string in a form read as text changes nothing.
TEST_F(ComputeEntry, EveryVersionTextGivesTheSameOption) {
    const std::string longVersion = "4." + std::string(100, '1');
    const char *versions[] = {"4.0.0", longVersion.c_str(), "4.1 beta-2_x+y", "1", "", "\xC3\xA9"};
    const char *expressions[] = {"a", "a; b = \"1\" +. c", "a +", "\"lit\"; b = c", "newer"};
    for (const char *version : versions) {
        XFDLComputes computes{};
        for (const char *expression : expressions) {
            Read whole = read_whole(expression, version);
            const std::string which = std::string(version) + " | " + expression;
            EXPECT_EQ(compile(&computes, expression, version), compiled(whole)) << which;
        }
        XFDLComputesEnd(&computes);
    }
    XFDLComputes computes{};
    EXPECT_EQ(compile(&computes, "a", "4\"; y=\"1"), "compute[a] kind " + std::to_string(UFL_TOKEN_IDENT));
    XFDLComputesEnd(&computes);
}

// A context gives each expression what a fresh context gives, whatever the one before
// left behind (stopped at its statement, read to the form's end, failed with text pushed
// back or much of it unread, a failure inside a page).
TEST_F(ComputeEntry, AParseAfterAnyOtherGivesWhatAFreshContextGives) {
    const std::string befores[] = {
        "a", "a; b = c", "a +", "\"never closed", "a b" + std::string(200, ' ') + "c", "a /* kept */ + b",
        "a;\np1 = new page { x = b", std::string(40000, ' ') + "x",
    };
    const char *afters[] = {"P.F.value // c", "a +\n\n b c", "x +.\r\ny", "q; /* x */ r = s"};
    for (const char *after : afters) {
        UFDLExpressionContext *fresh = entry().open(ufdl(), kVersion);
        ASSERT_NE(fresh, nullptr);
        Read alone = parse(fresh, after);
        entry().close(fresh);
        EXPECT_EQ(alone.held == "error", alone.records.find("Line=3\n") != std::string::npos) << after << alone.records;
        UFDLExpressionContext *context = entry().open(ufdl(), kVersion);
        ASSERT_NE(context, nullptr);
        for (const std::string &before : befores) {
            parse(context, before);
            Read next = parse(context, after);
            const std::string which = before.substr(0, 40) + " | " + after;
            EXPECT_EQ(next.held, alone.held) << which;
            EXPECT_EQ(next.records, alone.records) << which;
            EXPECT_EQ(next.form, alone.form) << which;
            EXPECT_EQ(next.stopped, alone.stopped) << which;
        }
        entry().close(context);
    }
}

// A failed compile reports as the whole read does: the syntax error where the parse found
// it, with its line, then what each caller adds, ending in the compile's own 118.
TEST_F(ComputeEntry, FailedCompilesReportTheirLines) {
    XFDLComputes computes{};
    struct Case {
        const char *expression, *record;
    } cases[] = {
        {"a +\n\n b c", "Line=3\n     Error=Unexpected token starting with 'c'"},
        {"a /* open\n", "Comment never closed on line 1 of Memory"},
        {"newer +", "Line=2\n     Error=Unexpected token starting with ';'"},
        {"a +", "Line=2\n     Error=Unexpected token starting with ';'"},
    };
    for (const Case &c : cases) {
        TEClearError(theGlobalSystem);
        std::string records;
        {
            CompileRecords seen;
            EXPECT_EQ(compile(&computes, c.expression), "error");
            records = CompileRecords::all();
        }
        EXPECT_NE(records.find(c.record), std::string::npos) << c.expression << "\n" << records;
        EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).message, 118u) << c.expression;
        EXPECT_EQ(records.rfind(read_whole(c.expression).records, 0), 0u) << c.expression;
    }
    XFDLComputesEnd(&computes);
}

// A compute whose text is an array literal gives elements, which an option holds as
// its own and no compute gives: the read fails saying so, at the compute's line.
TEST_F(ComputeEntry, AnArrayLiteralInAComputeFailsTheReadSayingWhyAndWhere) {
    for (const char *compute : {"[\"a\", \"b\"]", "[x = P.g.value]", "[]"}) {
        SCOPED_TRACE(compute);
        const std::string text = std::string("<XFDL version=\"4.1.0\">\n<page sid=\"P\">\n<field sid=\"g\">"
                                             "<value>1</value></field>\n<field sid=\"f\"><value content=\"compute\">"
                                             "<compute>") +
                                 compute + "</compute></value></field>\n</page>\n</XFDL>\n";
        std::string records;
        {
            CompileRecords seen;
            int16_t status = 0;
            EXPECT_EQ(read(text, &status), nullptr);
            EXPECT_EQ(status, -1);
            records = CompileRecords::all();
        }
        const pwstest::Record told = pwstest::last_record(TE_ERROR);
        if (std::string(compute) == "[]") {
            EXPECT_NE(records.find("Unexpected token starting with ']'"), std::string::npos) << records;
            continue;
        }
        EXPECT_EQ(told.message, xfdlnames::PWS_MSG_XFDL_COMPUTE_ARRAY) << records;
        EXPECT_NE(told.text.find("Line=4"), std::string::npos) << told.text;
    }
}

// Each allocation of a compile failing in turn, for an expression whose parse ends at its
// statement and one read to the form's end, in a new context and in one that has compiled
// before: the compile answers -1 with the failure reported, the option is left as it was,
// and (under AddressSanitizer) nothing leaks; with no failure met the option gets its
// compute, and the context compiles the next compute as before.
TEST_F(ComputeEntry, EachAllocationFailingFailsTheCompileCleanly) {
    for (bool used : {false, true})
        for (const char *expression : {"P.F.value + fn(\"2\", a) * b", "a; b = c"}) {
            uint32_t n = 1;
            for (; n < 5000; ++n) {
                TEClearError(theGlobalSystem);
                XFDLComputes computes{};
                if (used) {
                    ASSERT_EQ(compile(&computes, "x +. y").rfind("compute[", 0), 0u);
                }
                PWSObject *option = FNNew();
                ASSERT_NE(option, nullptr);
                cp_mem_fail_nth(n);
                int16_t status = _UFLBuildCompute(&computes, kVersion, expression, std::strlen(expression), option);
                bool failed = cp_mem_failed();
                cp_mem_fail_nth(0);
                if (failed) {
                    EXPECT_NE(status, 0) << expression << ": allocation " << n;
                    EXPECT_EQ(FNGetComputeNode(option), nullptr) << expression << ": allocation " << n;
                    EXPECT_TRUE(pwstest::last_record(TE_ERROR).message == 108 ||
                                pwstest::last_record(TE_ERRORINFO).message == 118)
                        << expression << ": allocation " << n << " failed unreported";
                } else {
                    EXPECT_EQ(status, 0) << expression;
                    EXPECT_EQ(held_by(option).rfind("compute[", 0), 0u) << expression;
                }
                FNDestroy(option);
                EXPECT_EQ(compile(&computes, "x +. y").rfind("compute[", 0), 0u) << expression << ": " << n;
                XFDLComputesEnd(&computes);
                if (!failed) break;
            }
            EXPECT_GT(n, 10u) << expression;
        }
}

// Only this system's UFDL parser offers the entry: a parser object of any other class
// (the XFDL parser here) has none.
TEST_F(ComputeEntry, OnlyTheUfdlParserClassOffersTheEntry) {
    UFDLExpressionEntry procs{};
    EXPECT_TRUE(UFDLFindExpressionEntry(ufdl(), &procs));
    EXPECT_NE(procs.parse, nullptr);
    UFDLExpressionEntry none{};
    EXPECT_FALSE(UFDLFindExpressionEntry(parser(), &none));
    EXPECT_EQ(none.parse, nullptr);
    EXPECT_FALSE(UFDLFindExpressionEntry(nullptr, &none));
}

}  // namespace
