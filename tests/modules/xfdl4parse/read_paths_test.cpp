// The readers cut a form's nodes from an arena of the read's own (the XFDL reader
// makes each in one call, with the names it looked up once per distinct name), and the
// UFDL reader takes most tokens in place from its read buffer; the general paths they
// stand for take each node from the heap, named and typed through the general node
// functions, and every character through the lexer's push-back store.  Both read real
// forms (the sample forms, the test forms, the realistic form and a large generated
// one in both languages, forms with comments, attachments, nested arrays and computes,
// forms that fail half way) to the same outcome: the same
// answer, the same tree and start lines, the same text written back, the same error,
// also when the arena's new blocks hold a pattern, and with every node cut by the call
// instead of the inline cut.
// Nodes cut from an arena live on after their form: taken out of it, moved into a
// form made on the heap, edited, and freed in any order.
#include <cstdint>
#include <string>
#include <vector>

#include "../../../bench/support/realistic_form.h"
#include "cp_arena.h"
#include "pws_sanitizers.h"
#include "tessutil/cp_mem_hook.h"
#include "xfdl_fixture.h"

#if PWS_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>

#include <cstdlib>
#include <thread>
#endif

namespace {

using xfdltest::XfdlTest;

enum class Language { Xfdl, Ufdl };

struct Outcome {
    int16_t status = -1;
    std::string tree;  // or the error's text
    std::vector<int32_t> lines;
    std::string written;
};

class ReadPaths : public XfdlTest {
protected:
    // The form text reads to on the fast path or the general one (NULL when it does not
    // read), and the reader's answer.
    static PWSObject *open(Language language, const std::string &text, bool fast, int16_t *status) {
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        EXPECT_NE(pool, nullptr);
        TEClearError(theGlobalSystem);
        PWSObject *form = nullptr;
        *status = language == Language::Xfdl ? XFDLReadForm(parser(), pool, fast, &form)
                                             : UFDLReadForm(pool, pool, 0, fast, &form);
        DPClose(&pool);
        cp_free(buffer);
        return form;
    }

    static Outcome read_form(Language language, const std::string &text, bool fast) {
        Outcome o;
        PWSObject *form = open(language, text, fast, &o.status);
        if (!form) {
            o.tree = "error " + pwstest::last_record(TE_ERROR).text;
            return o;
        }
        o.tree = xfdltest::print(form);
        xfdltest::start_lines(form, &o.lines);
        o.written = language == Language::Xfdl ? write(form) : xfdltest::as_ufdl(form);
        FNDestroy(form);
        return o;
    }

    // A form of pages of fields, about size bytes: labels outside ASCII, arrays, computes,
    // comments, an attachment and extra attributes, as the forms users keep.
    static std::string large_form(size_t size) {
        static const char *const labels[] = {"Surname", "Prénom", "Straße und Hausnummer", "Δήμος", "氏名"};
        std::string t = "<?xml version=\"1.0\"?>\r\n<!-- kept -->\r\n<XFDL version=\"4.0.0\" xmlns:x=\"urn:x\">\r\n";
        for (int page = 1; t.size() < size; ++page) {
            t += "<page sid=\"PAGE" + std::to_string(page) + "\"><global sid=\"global\"><label>P" +
                 std::to_string(page) + "</label></global>\r\n";
            for (int i = 1; i <= 40; ++i) {
                const std::string sid = "FIELD" + std::to_string(i);
                t += "<field sid=\"" + sid + "\" x:a=\"" + std::to_string(i) + "\"><!-- before " + sid + " -->";
                t += std::string("<label>") + labels[i % 5] + " (" + std::to_string(page) + ")</label>";
                if (i % 10 == 0)
                    t += "<value content=\"compute\"><cval>0</cval><compute>FIELD" + std::to_string(i - 4) +
                         ".value + FIELD" + std::to_string(i - 8) + ".value</compute></value>";
                else
                    t += "<value>" + std::to_string(i * 10) + ".50</value>";
                t += "<size content=\"array\"><ae>30</ae><ae>1</ae></size>"
                     "<itemlocation content=\"array\"><ae content=\"array\"><ae>below</ae><ae>FIELD0</ae></ae></itemlocation>"
                     "</field><!-- after " + sid + " -->\r\n";
            }
            t += "<data sid=\"D" + std::to_string(page) +
                 "\"><mimedata>aGVsbG8gd29ybGQgaGVsbG8gd29ybGQ=\r\n  aGVsbG8=</mimedata></data></page>\r\n";
        }
        return t + "</XFDL>\r\n";
    }

    // Simple values in every shape expat hands them over: in one piece, around character
    // and entity references, line breaks, CDATA sections and comments, empty, past the
    // reader's piece size, and one cut by the end of each piece the reader feeds.
    static std::string values_form() {
        static const char *const values[] = {
            "plain",        "a &amp; b &lt;c&gt;",      "line one\r\nline two\nthree", "<![CDATA[x < y]]> and after",
            "be<!-- a comment -->fore and after", "",  "&#x394;&#233;t&#233;", "tail &amp;",
            "a value of sixty-five bytes, one more than a short piece holds..!",
        };
        std::string t = "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\r\n";
        const std::string longValue(70000, 'v');
        size_t nextCut = kXFDLReadPiece;
        for (int i = 0; t.size() < 3 * kXFDLReadPiece; ++i) {
            std::string field = "<field sid=\"F" + std::to_string(i) + "\"><value>";
            // A value that starts just before the end of the next piece, so the piece ends in it.
            if (t.size() + field.size() + 200 > nextCut) {
                const size_t from = t.size() + field.size();
                if (from < nextCut - 10) t += std::string(nextCut - 10 - from, ' ');
                t += field + "cut by the piece's end, after ten bytes</value></field>\r\n";
                nextCut += kXFDLReadPiece;
                continue;
            }
            t += field + (i == 7 ? longValue : std::string(values[i % 9])) + "</value></field>\r\n";
        }
        return t + "</page>\r\n</XFDL>\r\n";
    }
};

void expect_same(const Outcome &general, const Outcome &arena) {
    EXPECT_EQ(arena.status, general.status);
    EXPECT_EQ(arena.tree, general.tree);
    EXPECT_EQ(arena.lines, general.lines);
    EXPECT_EQ(arena.written, general.written);
}

TEST_F(ReadPaths, BothPathsReadEveryFormAlike) {
    const std::string large = large_form(300000);  // several of the arena's blocks
    PWSObject *largeForm = read(large);
    ASSERT_NE(largeForm, nullptr);
    const std::string largeUfdl = xfdltest::as_ufdl(largeForm);
    FNDestroy(largeForm);
    ASSERT_EQ(largeUfdl.rfind("error", 0), std::string::npos) << largeUfdl;

    const std::string data = PWS_TEST_DATA;
    struct Case {
        const char *name;
        Language language;
        std::string text;
        bool reads;
    } cases[] = {
        {"invoice.xfdl", Language::Xfdl, xfdltest::file_text(data + "/forms/invoice.xfdl"), true},
        {"order.frm", Language::Ufdl, xfdltest::file_text(data + "/forms/order.frm"), true},
        {"old_claim.frm", Language::Ufdl, xfdltest::file_text(data + "/forms/old_claim.frm"), true},
        {"large XFDL", Language::Xfdl, large, true},
        {"realistic XFDL", Language::Xfdl, realform::make(realform::Language::Xfdl, 300000), true},
        {"realistic UFDL", Language::Ufdl, realform::make(realform::Language::Ufdl, 300000), true},
        {"computes.xfdl", Language::Xfdl, xfdltest::file_text(data + "/xfdl/computes.xfdl"), true},
        {"comments.xfdl", Language::Xfdl, xfdltest::file_text(data + "/xfdl/comments.xfdl"), true},
        {"minimal.xfdl", Language::Xfdl, xfdltest::file_text(data + "/xfdl/minimal.xfdl"), true},
        {"order_form.xfdl", Language::Xfdl, xfdltest::file_text(data + "/xfdl/order_form.xfdl"), true},
        {"computes.frm", Language::Ufdl, xfdltest::file_text(data + "/ufdl/computes.frm"), true},
        {"comments.frm", Language::Ufdl, xfdltest::file_text(data + "/ufdl/comments.frm"), true},
        {"items.frm", Language::Ufdl, xfdltest::file_text(data + "/ufdl/items.frm"), true},
        {"versions300.frm", Language::Ufdl, xfdltest::file_text(data + "/ufdl/versions300.frm"), true},
        {"large UFDL", Language::Ufdl, largeUfdl, true},
        {"values in pieces", Language::Xfdl, values_form(), true},
        // Failures half way: the nodes read so far go with the arena.
        {"XFDL cut short", Language::Xfdl, large.substr(0, large.size() / 2), false},
        {"XFDL with a bad compute", Language::Xfdl,
         large.substr(0, large.size() / 2) + "<field sid=\"Z\"><value content=\"compute\"><compute>1 +</compute>"
                                             "</value></field></page></XFDL>",
         false},
        {"UFDL cut short", Language::Ufdl, largeUfdl.substr(0, largeUfdl.size() / 2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        const Outcome general = read_form(c.language, c.text, false);
        const Outcome arena = read_form(c.language, c.text, true);
        EXPECT_EQ(general.status == 0, c.reads) << general.tree;
        expect_same(general, arena);
        // The arena's blocks are not cleared when taken: whatever the heap's memory held
        // before, no node shows it.
        for (int fill : {0xA5, 0xFF}) {
            SCOPED_TRACE("new blocks filled with " + std::to_string(fill));
            cp_arena_fill_new_blocks(fill);
            const Outcome patterned = read_form(c.language, c.text, true);
            cp_arena_fill_new_blocks(-1);
            expect_same(general, patterned);
        }
        // Every node cut by the call instead of inline: while the failure hook counts (to
        // an allocation the read never reaches), the inline cut leaves each to the call.
        cp_mem_fail_nth(UINT32_MAX);
        const Outcome byCall = read_form(c.language, c.text, true);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        EXPECT_FALSE(failed);
        expect_same(general, byCall);
    }
}

// Nodes of an arena after their form is gone: a page taken out of the form and an item
// moved into a form made on the heap stay whole, take edits, and free with their new
// owners (the sanitizer builds see any read through freed memory and any leak).
TEST_F(ReadPaths, NodesLiveOnAfterTheirForm) {
    const std::string text = large_form(100000);
    PWSObject *form = read(text);
    ASSERT_NE(form, nullptr);
    PWSObject *page = FNGetNext(FNGetChildren(form));
    ASSERT_NE(page, nullptr);
    PWSObject *item = FNGetNext(FNGetNext(FNGetChildren(FNGetNext(page))));
    ASSERT_NE(item, nullptr);
    const std::string pageBefore = xfdltest::print(page);
    const std::string itemBefore = xfdltest::print(item);
    FNExtract(page);
    FNExtract(item);
    PWSObject *other = FNNew();  // a form of the heap's
    ASSERT_NE(other, nullptr);
    FNAppendChild(other, item);
    FNDestroy(form);
    EXPECT_EQ(xfdltest::print(page), pageBefore);
    EXPECT_EQ(xfdltest::print(item), itemBefore);
    // Edits: a value of the heap's on an arena node, a node of the heap's under one.
    PWSObject *label = FNGetChildren(FNGetNext(FNGetChildren(page)));
    ASSERT_NE(label, nullptr);
    FNSetValue(label, cp_strdup("a value longer than a node record holds in itself"), FN_ENCODING_PLAIN);
    PWSObject *added = FNNew();
    ASSERT_NE(added, nullptr);
    FNSetValue(added, cp_strdup("added"), FN_ENCODING_PLAIN);
    FNAppendChild(label, added);
    EXPECT_NE(xfdltest::print(page).find("a value longer than a node record holds in itself {=added}"),
              std::string::npos)
        << xfdltest::print(page);
    FNDestroy(other);
    FNDestroy(page);
}

// The sample forms and a large one with computes, comments and attachments, read on
// both paths, and trees of nodes of the heap's and of an arena's mixed by edits.  In
// the AddressSanitizer build a node also keeps whole copies of the addresses its packed
// links hold, for the leak checker, which finds a block only through a whole pointer.
class LeakChecker : public ReadPaths {
protected:
    static std::vector<std::pair<Language, std::string>> texts() {
        const std::string data = PWS_TEST_DATA;
        return {{Language::Xfdl, xfdltest::file_text(data + "/forms/invoice.xfdl")},
                {Language::Ufdl, xfdltest::file_text(data + "/forms/order.frm")},
                {Language::Ufdl, xfdltest::file_text(data + "/forms/old_claim.frm")},
                {Language::Xfdl, large_form(100000)}};
    }
    // Each text read on both paths, then edited: an item moved from one form into
    // another, values longer and shorter than the record holds, comments, a compute
    // and nodes of the heap's added, a node copied and one freed.
    static std::vector<PWSObject *> forms() {
        std::vector<PWSObject *> forms;
        for (const auto &[language, text] : texts())
            for (bool fast : {true, false}) {
                int16_t status = -1;
                PWSObject *form = open(language, text, fast, &status);
                EXPECT_NE(form, nullptr);
                if (form) forms.push_back(form);
            }
        for (size_t i = 1; i < forms.size(); ++i) {
            PWSObject *page = FNGetChildren(forms[i - 1]);
            while (page && !FNGetChildren(page)) page = FNGetNext(page);
            PWSObject *item = page ? FNGetChildren(page) : nullptr;
            if (!item) continue;
            FNExtract(item);
            FNAppendChild(forms[i], item);
            PWSObject *option = FNGetChildren(item);
            if (!option) continue;
            FNSetValue(option, cp_strdup("a value longer than a node record holds in itself"), FN_ENCODING_PLAIN);
            FNAddComment(option, cp_strdup("a comment"), FN_COMMENT_BEFORE);
            PWSObject *added = FNNew();
            FNSetValue(added, cp_strdup("short"), FN_ENCODING_PLAIN);
            EXPECT_EQ(FNSetComputeStringCopy(added, "\"a\" + \"b\""), 0);
            FNAppendChild(item, added);
            PWSObject *copy = UFLDuplicate(item, item, UFL_CREATE_AFTER, "copied");
            EXPECT_NE(copy, nullptr);
            if (FNGetNext(option)) FNDestroy(FNGetNext(option));
            FNSetValueCopy(option, "short", FN_ENCODING_PLAIN);
        }
        return forms;
    }
};

// A node is reached only through links packed into its neighbours' records: the leak
// checker finds nothing lost of forms alive, and a form let go is still reported.
TEST_F(LeakChecker, FindsNothingLostOfFormsAliveAndAFormLetGo) {
#if !PWS_ADDRESS_SANITIZER
    GTEST_SKIP() << "only the AddressSanitizer build has the leak checker";
#else
    const char *options = std::getenv("ASAN_OPTIONS");
    if (options && std::string(options).find("detect_leaks=0") != std::string::npos)
        GTEST_SKIP() << "the leak checker is off";
    std::vector<PWSObject *> alive = forms();
    ASSERT_FALSE(alive.empty());
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    // A form of the same kinds, made on a thread of its own whose stack is gone when the
    // check runs, and kept only as a number no pointer equals.
    constexpr uintptr_t kHidden = 0x5A5A5A5A5A5A5A5Au;
    uintptr_t hidden = 0;
    std::thread([&hidden] {
        std::vector<PWSObject *> made = forms();
        for (size_t i = 1; i < made.size(); ++i) FNDestroy(made[i]);
        hidden = reinterpret_cast<uintptr_t>(made.empty() ? nullptr : made[0]) ^ kHidden;
    }).join();
    ASSERT_NE(hidden, kHidden);
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0) << "a form let go was not reported";
    FNDestroy(reinterpret_cast<PWSObject *>(hidden ^ kHidden));
    for (PWSObject *form : alive) FNDestroy(form);
#endif
}

}  // namespace
