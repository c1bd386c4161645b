// Compiling a compute may stop reading its wrapper once the expression's statement is
// read.  Whether it stops or reads the whole wrapper form, the option it compiles is the
// same, a read that fails reports the same records, and an allocation failing anywhere
// fails the compile cleanly.
#include <thread>

#include "tessutil/cp_mem_hook.h"
#include "ufl_compute_wrap.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

// Every error record made while it lives, one line each.
class EarlyRecords {
  public:
    EarlyRecords() {
        lines().clear();
        EXPECT_EQ(0, TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, remember, 0, 0, 0, 0,
                                            &handler_));
    }
    ~EarlyRecords() { TEDeRegisterErrorHandler(theGlobalSystem, handler_); }
    EarlyRecords(const EarlyRecords &) = delete;
    EarlyRecords &operator=(const EarlyRecords &) = delete;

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
std::string early_held(PWSObject *option) {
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

class ComputeEarly : public XfdlTest {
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

    struct Read {
        std::string held;     // early_held of the expression's option, or "error"
        bool stopped = false;  // the read gave the option, not a form
        std::string records;  // every record the read made
        std::string form;     // the whole form printed, when the read gave one
    };
    // A read of the wrapper around expression with the given read flags, as a compile
    // makes it.
    static Read read_wrapped(const std::string &expression, uint32_t flags, const std::string &version = kVersion) {
        return read_text("version=\"" + version + "\"; xfdl_compute=" + expression + UFL_COMPUTE_WRAP_TAIL, flags);
    }
    // A read of text with the given read flags; the option is the second of the global
    // item (where a compile always took it from), or the one a stopped read gives.
    static Read read_text(const std::string &text, uint32_t flags) {
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        Read r;
        PWSObject *parsed = nullptr;
        {
            TEClearError(theGlobalSystem);
            EarlyRecords records;
            int16_t s = ParserReadData(ufdl(), pool, flags, &parsed);
            EXPECT_EQ(s == 0, parsed != nullptr) << text;
            r.records = EarlyRecords::all();
        }
        r.stopped = parsed && FNGetDepth(parsed) == FN_DEPTH_OPTION;
        PWSObject *option =
            r.stopped ? parsed : FNGetNext(FNGetChildren(FNGetChildren(FNGetChildren(parsed))));
        r.held = parsed ? early_held(option) : "error";
        if (parsed && !r.stopped) {
            EXPECT_EQ(FNGetDepth(parsed), FN_DEPTH_FORM) << text;
            r.form = xfdltest::print(parsed);
        }
        FNDestroy(parsed);
        DPClose(&pool);
        cp_free(buffer);
        return r;
    }

    // The compile of expression into a new option: what the option holds, or "error".
    static std::string compile(XFDLComputes *computes, const std::string &expression) {
        PWSObject *option = FNNew();
        int16_t s = _UFLBuildCompute(computes, kVersion, expression.data(), expression.size(), option);
        std::string held = s == 0 ? early_held(option) : "error";
        FNDestroy(option);
        return held;
    }
};

const uint32_t kFullRead = UFDL_READ_DROP_COMMENTS;
const uint32_t kEarlyRead = UFDL_READ_DROP_COMMENTS | UFL_READ_FIRST_STATEMENT;

// Expressions of every shape: the stopped read and the whole read give the same option
// and the same records, and the compile gives what the whole read gave.  Only a statement
// closed by the wrapper's own ';' with nothing but the page after it stops.
TEST_F(ComputeEarly, StoppedAndWholeReadsGiveTheSameOption) {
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
        {"a;", false},                           // the wrapper's ';' then stands alone
        {"a\n;\np1 = new page {}", false},       // the tail written by the expression itself
        {"a\n;\np1 = new page {", false},
        {"a +", false},                          // syntax errors
        {"1 /* never closed", false},
        {"\"never closed", false},
        {"newer.value", false},                  // 'new' is tried first at the form's level
        {"a b", false},
        {"", false},
        {"\x80", false},
    };
    XFDLComputes computes{};
    for (const Case &c : cases) {
        Read whole = read_wrapped(c.expression, kFullRead);
        Read early = read_wrapped(c.expression, kEarlyRead);
        EXPECT_EQ(early.held, whole.held) << c.expression;
        EXPECT_EQ(early.records, whole.records) << c.expression;
        EXPECT_EQ(early.stopped, c.stops) << c.expression;
        EXPECT_FALSE(whole.stopped) << c.expression;
        std::string expected = whole.held.rfind("compute[", 0) == 0 || whole.held.rfind("value=", 0) == 0
                                   ? whole.held
                                   : "error";
        EXPECT_EQ(compile(&computes, c.expression), expected) << c.expression;
    }
    XFDLComputesEnd(&computes);
}

// Whatever the version text, and whether the read stops or not: the same option, the same
// records, and a form read to its end is the same form, version option included.
TEST_F(ComputeEarly, EveryVersionTextReadsAsBefore) {
    const std::string longVersion = "4." + std::string(100, '1');
    const char *versions[] = {"4.0.0", longVersion.c_str(), "4.1 beta-2_x+y", "1", "a\\\"b", "x\\ny", "", "\xC3\xA9", "4\n0", "4\"; y=\"1"};
    const char *expressions[] = {"a", "a; b = \"1\" +. c", "a +", "\"lit\"; b = c", "newer"};
    for (const char *version : versions)
        for (const char *expression : expressions) {
            Read whole = read_wrapped(expression, kFullRead, version);
            Read early = read_wrapped(expression, kEarlyRead, version);
            const std::string which = std::string(version) + " | " + expression;
            EXPECT_EQ(early.held, whole.held) << which;
            EXPECT_EQ(early.records, whole.records) << which;
            if (!early.stopped) {
                EXPECT_EQ(early.form, whole.form) << which;
            }
        }
}

// A read asked to stop early reads any other text as a whole read does, and stops only
// where the wrapper's page alone follows the first statement.
TEST_F(ComputeEarly, OtherTextsReadWhole) {
    struct Case {
        const char *text;
        bool stops;
    } cases[] = {
        {"version=\"1\"; p = new page {}", false},
        {"version=\"1\"; x = a; y = b; p = new page {}", false},
        {"version=\"1\"; x = a;", false},
        {"version=\"1\"; x = a;\np1 = new page {} ", false},
        {"version=\"1\";\nx = a\n;\np1 = new page { f = new field { v = b; } }", false},
        {"version=\"1\"; p = new page { x = a\n;\np1 = new page {}", false},
        {"", false},
        {"version = \"1\"; x = a;\np1 = new page {}", true},
        {"version=\"1\"; x = a /* c */ ;\np1 = new page {}", true},
    };
    for (const Case &c : cases) {
        Read whole = read_text(c.text, kFullRead);
        Read early = read_text(c.text, kEarlyRead);
        EXPECT_EQ(early.held, whole.held) << c.text;
        EXPECT_EQ(early.records, whole.records) << c.text;
        EXPECT_EQ(early.stopped, c.stops) << c.text;
        if (!c.stops) {
            EXPECT_EQ(early.form, whole.form) << c.text;
        }
    }
}

// A read takes over the parser the thread kept from its last read, whatever that read
// left behind (stopped early, read to the end, failed with text pushed back or much of
// it unread, comments kept): it gives what it gives in a thread of its own.
TEST_F(ComputeEarly, AReadAfterAnyOtherReadsAsInAThreadOfItsOwn) {
    struct Before {
        std::string expression;
        uint32_t flags;
    } befores[] = {
        {"a", kEarlyRead},
        {"a; b = c", kEarlyRead},
        {"a +", kFullRead},
        {"\"never closed", kEarlyRead},
        {"a b" + std::string(200, ' ') + "c", kFullRead},
        {"a /* kept */ + b", 1},
    };
    const char *afters[] = {"P.F.value // c", "a +\n\n b c", "x +.\r\ny", "q; /* x */ r = s"};
    for (const char *after : afters) {
        Read alone;
        std::thread([&] { alone = read_wrapped(after, kEarlyRead); }).join();
        EXPECT_EQ(alone.held == "error", alone.records.find("Line=3\n") != std::string::npos) << after << alone.records;
        for (const Before &before : befores) {
            read_wrapped(before.expression, before.flags);
            Read next = read_wrapped(after, kEarlyRead);
            const std::string which = before.expression + " | " + after;
            EXPECT_EQ(next.held, alone.held) << which;
            EXPECT_EQ(next.records, alone.records) << which;
            EXPECT_EQ(next.form, alone.form) << which;
            EXPECT_EQ(next.stopped, alone.stopped) << which;
        }
    }
}

// A failed compile reports as a whole read does: the syntax error where the parse found
// it, with its line, then what each caller adds.
TEST_F(ComputeEarly, FailedCompilesReportTheirLines) {
    XFDLComputes computes{};
    struct Case {
        const char *expression, *record;
    } cases[] = {
        {"a +\n\n b c", "Line=3\n     Error=Unexpected token starting with 'c'"},
        {"a /* open\n", "Comment never closed on line 1 of Memory"},
        {"newer", "Line=1\n     Error=Unexpected token starting with 'e'"},
    };
    for (const Case &c : cases) {
        TEClearError(theGlobalSystem);
        std::string records;
        {
            EarlyRecords seen;
            EXPECT_EQ(compile(&computes, c.expression), "error");
            records = EarlyRecords::all();
        }
        EXPECT_NE(records.find(c.record), std::string::npos) << c.expression << "\n" << records;
        EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).message, 118u) << c.expression;
        EXPECT_EQ(records.rfind(read_wrapped(c.expression, kFullRead).records, 0), 0u) << c.expression;
    }
    XFDLComputesEnd(&computes);
}

// Each allocation of a compile failing in turn, with the read stopping early and with it
// reading the whole form: the compile answers -1 with the failure reported, the option is
// left as it was, and (under AddressSanitizer) nothing leaks; with no failure met the
// option gets its compute.
TEST_F(ComputeEarly, EachAllocationFailingFailsTheCompileCleanly) {
    for (const char *expression : {"P.F.value + fn(\"2\", a) * b", "a; b = c"}) {
        uint32_t n = 1;
        for (; n < 5000; ++n) {
            TEClearError(theGlobalSystem);
            XFDLComputes computes{};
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
                EXPECT_EQ(early_held(option).rfind("compute[", 0), 0u) << expression;
            }
            FNDestroy(option);
            XFDLComputesEnd(&computes);
            if (!failed) break;
        }
        EXPECT_GT(n, 10u) << expression;
    }
}

}  // namespace
