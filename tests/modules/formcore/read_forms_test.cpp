// Forms read through the parsers: the state options a form starts with ("off" where
// the form sets none, while a state the form computes keeps its compute through
// reading and writing), and the parent of a compute's argument node.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "formcore_fixture.h"
#include "pws_sanitizers.h"
#include "fl_vocabulary_codes.h"
#include "flt_lint.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "tess_dp.h"
#include "tessutil/cp_mem_hook.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"

namespace {

class ReadForms : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void TearDown() override {
        for (PWSObject *f : forms_) PWS_formNodeP_UFLDestroy(f);
    }
    PWSObject *read_form(const std::string &text) {
        PWSObject *f = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
        EXPECT_NE(f, nullptr) << text;
        if (f) forms_.push_back(f);
        return f;
    }
    PWSObject *read_form(const std::string &text, uint32_t flags) {
        PWSObject *f = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), flags);
        EXPECT_NE(f, nullptr) << text << "\n" << pwstest::last_record(TE_ERROR).text;
        if (f) forms_.push_back(f);
        return f;
    }
    static std::string written(PWSObject *form, const char *mimeType = nullptr) {
        return fltest::written(form, mimeType);
    }
    static PWSObject *option(PWSObject *form, const char *reference) {
        return PWS_formNodeP_UFLDereference(form, reference, 0, UFL_SCOPE_OPTION);
    }

    std::vector<PWSObject *> forms_;
};

TEST_F(ReadForms, AComputedStateSurvivesReadingAndWriting) {
    const std::string condition = "<compute>p1.f.value == \"1\" ? \"on\" : \"off\"</compute>";
    const std::string text = "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><activated content=\"compute\">" +
                             condition + "</activated><page sid=\"p1\"><focused content=\"compute\">" + condition +
                             "</focused><field sid=\"f\"><value>1</value></field><button sid=\"b\">"
                             "<activated content=\"compute\">" + condition + "</activated></button></page></XFDL>";
    PWSObject *form = read_form(text);
    ASSERT_NE(form, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round ? "written and read again" : "read");
        for (const char *reference : {"global.global.activated", "p1.global.focused", "p1.b.activated"}) {
            SCOPED_TRACE(reference);
            PWSObject *state = option(form, reference);
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(FNHasComputation(state), 0) << "the compute is kept";
            EXPECT_STREQ(FNGetValue(state, FN_ENCODING_PLAIN), "on");
        }
        // The states the form does not set start "off".
        for (const char *reference : {"global.global.focused", "p1.global.activated", "p1.b.focused", "p1.b.mouseover"}) {
            SCOPED_TRACE(reference);
            PWSObject *state = option(form, reference);
            ASSERT_NE(state, nullptr);
            EXPECT_STREQ(FNGetValue(state, FN_ENCODING_PLAIN), "off");
        }
        const std::string out = written(form);
        EXPECT_NE(out.find("<activated content=\"compute\">"), std::string::npos) << out;
        form = read_form(out);
        ASSERT_NE(form, nullptr);
    }
    // The compute still works: a changed field turns the button's state off.
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(form, "p1.f.value", 0, "2"), 0);
    EXPECT_STREQ(FNGetValue(option(form, "p1.b.activated"), FN_ENCODING_PLAIN), "off");
}

// An argument of a function call in a compute has no form node above it: its parent
// is the option whose compute holds the call.
TEST_F(ReadForms, AComputesArgumentHasTheOptionAsItsParent) {
    PWSObject *form = read_form("<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"p1\"><field sid=\"f\">"
                                "<value content=\"compute\"><compute>strlen(\"abc\")</compute></value></field></page>"
                                "</XFDL>");
    ASSERT_NE(form, nullptr);
    PWSObject *value = option(form, "p1.f.value");
    ASSERT_NE(value, nullptr);
    ComputeNode *call = FNGetComputeNode(value);
    ASSERT_NE(call, nullptr);
    ASSERT_NE(call->right, nullptr);
    auto *argument = static_cast<PWSObject *>(CNGetValue(call->right, nullptr));
    ASSERT_NE(argument, nullptr);
    EXPECT_EQ(UFLGetParent(argument), value);
}

// Items whose names begin with the letters new (or are new) are named in computes at
// every level: an XFDL compute (compiled at the form's level, where the keyword 'new'
// is tried first) reads, and a UFDL form with them saves as XFDL that reads back.
TEST_F(ReadForms, ComputesNameItemsWhoseNamesBeginWithNew) {
    const std::string compute = "newtotal.value +. news.value +. new.value";
    const std::string xfdl = "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"p1\">"
                             "<field sid=\"newtotal\"><value>1</value></field>"
                             "<field sid=\"news\"><value>2</value></field>"
                             "<field sid=\"new\"><value>3</value></field>"
                             "<field sid=\"sum\"><value content=\"compute\"><compute>" + compute +
                             "</compute></value></field></page></XFDL>";
    const std::string ufdl = "version = \"4.0.0\";\nx = p1.news.value;\np1 = new page {\n"
                             "  y = newtotal.value;\n"
                             "  newtotal = new field { value = \"1\"; }\n"
                             "  news = new field { value = \"2\"; }\n"
                             "  new = new field { value = \"3\"; }\n"
                             "  sum = new field { value = " + compute + "; }\n}\n";
    for (const std::string &text : {xfdl, ufdl}) {
        PWSObject *form = read_form(text);
        ASSERT_NE(form, nullptr);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "saved as XFDL and read again" : "read");
            PWSObject *sum = option(form, "p1.sum.value");
            ASSERT_NE(sum, nullptr);
            EXPECT_EQ(FNHasComputation(sum), 0);
            EXPECT_STREQ(FNGetValue(sum, FN_ENCODING_PLAIN), "123");
            // A changed item flows into the compute: it names the item, not a keyword.
            ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(form, "p1.news.value", 0, "5"), 0);
            EXPECT_STREQ(FNGetValue(sum, FN_ENCODING_PLAIN), "153");
            ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(form, "p1.news.value", 0, "2"), 0);
            const std::string out = written(form, "application/x-xfdl");
            EXPECT_NE(out.find("\t\t\t\t\t" + compute + "\r\n"), std::string::npos) << out;
            form = read_form(out);
            ASSERT_NE(form, nullptr);
        }
    }
}

// A mimedata option as data: its decoded value ("=" after it when computed), or its
// elements in brackets.
std::string mimedata_shape(PWSObject *node) {
    PWSObject *child = FNGetChildren(node);
    if (!child) {
        const char *value = FNGetValue(node, FN_ENCODING_PLAIN);
        return std::string(value ? value : "(none)") + (FNGetComputeString(node) ? "=" : "");
    }
    std::string out = "[";
    for (; child; child = FNGetNext(child)) out += mimedata_shape(child) + (FNGetNext(child) ? " " : "");
    return out + "]";
}

// A mimedata keeps its data through UFDL saves: a computed one its compute and the value
// written encoded in its tag, an array's elements (literal, computed and nested) the
// encoded values written for them, read with computes on and off.
TEST_F(ReadForms, MimedataSurvivesUfdlRoundTrips) {
    struct Case {
        const char *statement, *shape, *written;
    } cases[] = {
        {"mimedata<\"MQ==\"> = A.value;", "1=", "mimedata<\"MQ==\"> = A.value;"},
        {"mimedata = [\"MQ==\", <\"MQ==\"> = A.value, [\"Mg==\"]];", "[1 1= [2]]", "\"Mg==\""},
    };
    for (const Case &c : cases) {
        for (uint32_t flag : {0u, FL_READ_COMPUTES_OFF}) {
            SCOPED_TRACE(std::string(c.statement) + (flag ? " computes off" : " computes on"));
            PWSObject *form = read_form("version = \"4.0.0\";\np1 = new page {\n  A = new field { value = \"1\"; }\n"
                                        "  D = new data { " + std::string(c.statement) + " }\n}\n", flag);
            for (int round = 0; round < 3 && form; ++round) {
                SCOPED_TRACE(round);
                PWSObject *data = option(form, "p1.D.mimedata");
                ASSERT_NE(data, nullptr);
                EXPECT_EQ(mimedata_shape(data), c.shape);
                const std::string out = written(form, "application/zyr_form");
                EXPECT_NE(out.find(c.written), std::string::npos) << out;
                form = read_form(out, flag);
            }
            ASSERT_NE(form, nullptr);
        }
    }
}

// Every node of a form in document order, a line each: depth, type, name, value and
// compute, the options the library keeps itself marked.
std::string tree_walk(PWSObject *form) {
    std::string out;
    for (PWSObject *n = form; n; n = fl_next_within(n, form)) {
        const char *type = FNGetType(n), *name = FNGetName(n), *value = FNGetValue(n, FN_ENCODING_PLAIN);
        const char *compute = FNGetComputeString(n);
        out += std::string(static_cast<size_t>(FNGetDepth(n)) * 2, ' ') + (type ? type : "-") + " " +
               (name ? name : "-") + " = " + (value ? "\"" + std::string(value) + "\"" : "-") +
               (compute ? " <" + std::string(compute) + ">" : "") +
               (PWS_formNodeP_UFLIsControlled(n) == 0 ? " (kept by the library)" : "") + "\n";
    }
    return out;
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A form read as a viewer reads it has the navigation and state options every item is
// given, in their places and with their values, and saves as it always has: its tree
// and its saved texts are the ones kept beside it, whatever memory the options are
// made in.
TEST_F(ReadForms, TheOptionsEveryItemIsGivenReadAndSaveAsKept) {
    const std::string base = std::string(PWS_TEST_DATA) + "/built_options/form";
    PWSObject *form = read_form(file_text(base + ".frm"), 2);
    ASSERT_NE(form, nullptr);
    struct Kept {
        std::string got;
        const char *suffix;
    } kept[] = {
        {tree_walk(form), ".walk"},
        {written(form, "application/zyr_form"), ".saved.frm"},
        {written(form, "application/x-xfdl"), ".saved.xfdl"},
    };
    for (const Kept &k : kept) {
        SCOPED_TRACE(k.suffix);
        EXPECT_EQ(k.got, file_text(base + k.suffix));
    }
}

// The options the library gives every item as it builds a form just read (nearly as
// many nodes as the form's own options) are cut from an arena, as the nodes read are;
// those of an item made later come from the heap, and read as those of an item read.
TEST_F(ReadForms, TheOptionsOfTheBuildComeFromAnArenaAndReadAsThoseOfAnItemMadeLater) {
    PWSObject *form = read_form(file_text(std::string(PWS_TEST_DATA) + "/built_options/form.frm"), 2);
    ASSERT_NE(form, nullptr);
    // An arena cuts one node right after the other: most options given one after the
    // other start where the one before ends (not where a block of the arena ends, nor
    // where a page's global item was given one between them), which nodes from the
    // heap, each with the allocator's header, never do.  (The sanitizer build's arena
    // keeps each record's size before it.)
    const uintptr_t nodeBytes = sizeof(PWSObject) + kNodeLevels * sizeof(uintptr_t) + kNodeExtraSize +
                                (PWS_ADDRESS_SANITIZER ? sizeof(size_t) : 0);
    auto adjoining = [&](PWSObject *a, PWSObject *b) {
        return reinterpret_cast<uintptr_t>(b) - reinterpret_cast<uintptr_t>(a) == nodeBytes;
    };
    auto count_adjoining = [&](PWSObject *top, size_t *pairs) {
        size_t found = 0;
        *pairs = 0;
        for (PWSObject *n = top; n; n = fl_next_within(n, top))
            if (PWS_formNodeP_UFLIsControlled(n) == 0 && FNGetNext(n) &&
                PWS_formNodeP_UFLIsControlled(FNGetNext(n)) == 0 && !FNGetComputeString(n)) {
                ++*pairs;
                found += adjoining(n, FNGetNext(n)) ? 1 : 0;
            }
        return found;
    };
    size_t pairs = 0;
    const size_t found = count_adjoining(form, &pairs);
    EXPECT_GT(pairs, 40u);
    EXPECT_GE(found * 4, pairs * 3) << found << " of " << pairs << " options given one after the other";
    // A button made after the read, at the end of the page of a read one.
    PWSObject *read = PWS_formNodeP_UFLDereference(form, "third.b", 0, UFL_SCOPE_ITEM);
    ASSERT_NE(read, nullptr);
    PWSObject *made = PWS_XFDL_UFLCreate(fl_xfdl_object(), FNGetParentForm(read), UFL_CREATE_LAST_CHILD, "button",
                                         nullptr, nullptr, "made");
    ASSERT_NE(made, nullptr) << pwstest::last_record(TE_ERROR).text;
    auto options = [](PWSObject *item, bool withValues) {
        std::string out;
        for (PWSObject *o = FNGetChildren(item); o; o = FNGetNext(o)) {
            const char *value = FNGetValue(o, FN_ENCODING_PLAIN);
            const bool link = FNGetTypeCode(o) >= FL_OPTION_ITEMFIRST && FNGetTypeCode(o) <= FL_OPTION_PAGEPREVIOUS;
            if (PWS_formNodeP_UFLIsControlled(o) == 0)
                out += std::string(FNGetName(o)) + (withValues && !link ? std::string("=") + (value ? value : "-") : "") + " ";
        }
        return out;
    };
    EXPECT_EQ(options(made, true), options(read, true));
    EXPECT_EQ(options(made, true), "itemprevious itemnext focused=off activated=off mouseover=off ");
    size_t madePairs = 0;
    EXPECT_EQ(count_adjoining(made, &madePairs), 0u);
    EXPECT_EQ(madePairs, 4u);
    // The links of the read items and the made one close ranks around the page.
    EXPECT_STREQ(FNGetValue(option(form, "third.made.itemprevious"), FN_ENCODING_PLAIN), "third.c");
    EXPECT_STREQ(FNGetValue(option(form, "third.made.itemnext"), FN_ENCODING_PLAIN), "third.a");
    EXPECT_STREQ(FNGetValue(option(form, "third.c.itemnext"), FN_ENCODING_PLAIN), "third.made");
    EXPECT_STREQ(FNGetValue(option(form, "third.a.itemprevious"), FN_ENCODING_PLAIN), "third.made");
    EXPECT_STREQ(FNGetValue(option(form, "third.global.itemlast"), FN_ENCODING_PLAIN), "third.made");
    // Setting, destroying and saving options of either kind.
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(form, "third.b.focused", 0, "on"), 0);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(form, "third.made.focused", 0, "on"), 0);
    EXPECT_STREQ(FNGetValue(option(form, "third.b.focused"), FN_ENCODING_PLAIN), "on");
    ASSERT_EQ(PWS_formNodeP_UFLDestroy(read), 0);
    EXPECT_STREQ(FNGetValue(option(form, "third.made.itemnext"), FN_ENCODING_PLAIN), "third.a");
    EXPECT_STREQ(FNGetValue(option(form, "third.a.itemnext"), FN_ENCODING_PLAIN), "third.c");
    const std::string saved = written(form, "application/zyr_form");
    EXPECT_EQ(saved.find("itemnext"), std::string::npos) << saved;
    EXPECT_NE(saved.find("made = new button"), std::string::npos) << saved;
}

// A form whose pages may have their items' built options made when first reached: items
// of every kind that gets them but the choice items, computes that read them, and a page
// without a global item.
const char *const kLaterForm =
    "version = \"4.0.0\";\n"
    "first = new page\n{\n"
    "     go = new action { type = \"refresh\"; delay = [\"repeat\", \"60\"]; }\n"
    "     bar = new toolbar { bgcolor = [\"200\", \"200\", \"200\"]; }\n"
    "     home = new button { value = \"Home\"; }\n"
    "     amount = new field { label = \"Amount\"; value = \"1250\"; format = [\"dollar\", \"optional\"]; }\n"
    "     told = new label { value = third.b.itemnext +. \"/\" +. second.only.focused; }\n"
    "     agree = new check { value = \"on\"; }\n"
    "     red = new cell { value = \"Red\"; group = \"colours\"; }\n"
    "     yes = new radio { group = \"answer\"; value = \"on\"; }\n"
    "     pad = new tablet { size = [\"10\", \"10\"]; }\n"
    "     rule = new line { size = [\"40\", \"0\"]; }\n"
    "}\n"
    "second = new page\n{\n     only = new field { value = \"alone\"; }\n}\n"
    "third = new page\n{\n"
    "     a = new field { value = \"1\"; format = [\"integer\"]; }\n"
    "     b = new button { value = \"2\"; }\n"
    "     c = new label { value = \"3\"; }\n"
    "}\n"
    "fourth = new page\n{\n     d = new field { value = \"4\"; }\n     e = new check { value = \"off\"; }\n}\n";

// The options the build gives a form's items are made a page at a time when first
// reached, and whatever reaches them first, the form reads, walks, changes and saves as
// it does with every option made by the build: each way below is taken on the form read
// both ways, then the two are walked and saved.
TEST_F(ReadForms, TheOptionsMadeWhenFirstReachedReadAsThoseTheBuildMakes) {
    // The node after the last of an item's own options, and the list's last node.
    auto after_value = [](PWSObject *form, const char *reference) {
        PWSObject *value = option(form, reference);
        std::string out;
        for (PWSObject *n = FNGetNext(value); n; n = FNGetNext(n)) out += std::string(FNGetName(n)) + " ";
        return out;
    };
    struct Way {
        const char *name;
        std::function<std::string(PWSObject *)> first;  // what is done and seen before the walk
    } ways[] = {
        {"nothing", [](PWSObject *) { return std::string(); }},
        {"an option looked up on a later page",
         [](PWSObject *f) {
             const char *v = FNGetValue(option(f, "fourth.e.itemprevious"), FN_ENCODING_PLAIN);
             return std::string(v ? v : "(none)");
         }},
        {"the computes that read them", [](PWSObject *f) {
             const char *v = FNGetValue(option(f, "first.told.value"), FN_ENCODING_PLAIN);
             return std::string(v ? v : "(none)");
         }},
        {"the nodes after an item's only option",
         [&](PWSObject *f) { return after_value(f, "second.only.value"); }},
        {"the last of an item's options",
         [](PWSObject *f) { return std::string(FNGetName(FNGetLast(option(f, "fourth.d.value")))); }},
        {"the options of an item got by type",
         [](PWSObject *f) {
             PWSObject *state = PWS_formNodeP_UFLDereference(option(f, "third.b.value"), nullptr, FL_OPTION_MOUSEOVER,
                                                              UFL_SCOPE_OPTION);
             return std::string(state ? FNGetValue(state, FN_ENCODING_PLAIN) : "(none)");
         }},
        {"an item renamed",
         [](PWSObject *f) { return std::to_string(FNSetNameCopy(FNGetParentForm(option(f, "third.b.value")), "renamed")); }},
        {"an option set that the item lacks",
         [](PWSObject *f) { return std::to_string(PWS_formNodeP_UFLSetLiteralByRef(f, "fourth.d.label", 0, "Four")); }},
        {"a built option set before it is reached",
         [](PWSObject *f) { return std::to_string(PWS_formNodeP_UFLSetLiteralByRef(f, "fourth.d.focused", 0, "on")); }},
        {"an item locked by a signature",
         [](PWSObject *f) {
             FNChangeSigLock(FNGetParentForm(option(f, "fourth.d.value")), 1);
             return std::string();
         }},
        {"an item destroyed",
         [](PWSObject *f) { return std::to_string(PWS_formNodeP_UFLDestroy(FNGetParentForm(option(f, "third.b.value")))); }},
        {"an item made",
         [](PWSObject *f) {
             PWSObject *page = FNGetParentForm(FNGetParentForm(option(f, "fourth.d.value")));
             return std::string(PWS_XFDL_UFLCreate(fl_xfdl_object(), page, UFL_CREATE_LAST_CHILD, "button", nullptr,
                                                   nullptr, "made")
                                    ? "made"
                                    : "not made");
         }},
        {"a value set", [](PWSObject *f) {
             return std::to_string(PWS_formNodeP_UFLSetLiteralByRef(f, "fourth.e.value", 0, "on"));
         }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        std::string seen[2], walked[2], savedFrm[2], savedXfdl[2];
        for (int later = 0; later < 2; ++later) {
            fl_set_build_later(later == 1);
            PWSObject *form = read_form(kLaterForm, 2);
            fl_set_build_later(true);
            ASSERT_NE(form, nullptr);
            // Read with the options left for later, the four pages wait (but for those the
            // form's computes reached); read the general way, none does.
            if (later) {
                EXPECT_GT(fl_unbuilt_page_count.load(), 0);
            } else {
                EXPECT_EQ(fl_unbuilt_page_count.load(), 0);
            }
            seen[later] = way.first(form);
            walked[later] = tree_walk(form);
            EXPECT_EQ(fl_unbuilt_page_count.load(), 0) << "a walk reaches every page";
            savedFrm[later] = written(form, "application/zyr_form");
            savedXfdl[later] = written(form, "application/x-xfdl");
            PWS_formNodeP_UFLDestroy(form);
            forms_.pop_back();
        }
        EXPECT_EQ(seen[1], seen[0]);
        EXPECT_EQ(walked[1], walked[0]);
        EXPECT_EQ(savedFrm[1], savedFrm[0]);
        EXPECT_EQ(savedXfdl[1], savedXfdl[0]);
    }
}

// Pages whose options could come out otherwise if made later are built at once: a form
// with a choice item or a signature, an item that has one of the options the build
// sets or whose format check makes its value, a form older than 3.2; and a form let go
// with its pages still waiting leaves none behind.
TEST_F(ReadForms, OnlyPagesWhoseOptionsComeOutTheSameWaitForThem) {
    const std::string page = "p1 = new page\n{\n     f = new field { value = \"1\"; }\n}\n";
    struct Case {
        const char *name;
        std::string text;
        int64_t waiting;
    } cases[] = {
        {"fields alone", "version = \"4.0.0\";\n" + page, 1},
        {"a popup on another page",
         "version = \"4.0.0\";\n" + page + "p2 = new page\n{\n     q = new popup { group = \"g\"; }\n}\n", 0},
        {"an item with its own focused", "version = \"4.0.0\";\np1 = new page\n{\n     f = new field { focused = \"on\"; }\n}\n", 0},
        {"a format without a value",
         "version = \"4.0.0\";\np1 = new page\n{\n     f = new field { format = [\"integer\"]; }\n}\n" +
             std::string("p2 = new page\n{\n     g = new field { value = \"1\"; }\n}\n"),
         1},
        {"version 3.0.0", "version = \"3.0.0\";\n" + page, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PWSObject *form = read_form(c.text, 2);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(fl_unbuilt_page_count.load(), c.waiting);
        PWS_formNodeP_UFLDestroy(form);
        forms_.pop_back();
        EXPECT_EQ(fl_unbuilt_page_count.load(), 0);
    }
}

// Making the options of a page fails cleanly where memory runs out at any step: the
// walk goes on, nothing crashes or leaks, and the failure is reported.
TEST_F(ReadForms, OptionsMadeWhenFirstReachedMeetAllocationFailures) {
    bool failed = true;
    uint32_t n = 1;
    for (; failed && n < 2000; ++n) {
        SCOPED_TRACE(n);
        PWSObject *form = read_form(kLaterForm, 2);
        ASSERT_NE(form, nullptr);
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(n);
        const std::string walked = tree_walk(form);
        failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        EXPECT_NE(walked.find("fourth"), std::string::npos);
        if (failed) {
            EXPECT_NE(pwstest::last_record(TE_ERROR).message, 0u);
        }
        PWS_formNodeP_UFLDestroy(form);
        forms_.pop_back();
    }
    EXPECT_FALSE(failed) << "the walk met every failure it can";
    EXPECT_GT(n, 20u) << "the walk makes the options of every page";
}

}  // namespace

// Pages of fields such as users fill in: a label, a value, a size, a format and a font
// each, every fifth computed from the two before it.
std::string realistic_pages(int pages) {
    std::string t;
    for (int p = 1; p <= pages; ++p) {
        t += "P" + std::to_string(p) + " = new page\n{\n";
        for (int i = 1; i <= 10; ++i) {
            t += "     F" + std::to_string(i) + " = new field\n     {\n          label = \"Amount " +
                 std::to_string(i) + "\";\n";
            if (i % 5 == 0)
                t += "          value<\"0\"> = F" + std::to_string(i - 1) + ".value + F" + std::to_string(i - 2) +
                     ".value;\n";
            else
                t += "          value = \"" + std::to_string(i * 10) + ".50\";\n";
            t += "          size = [\"30\", \"1\"];\n          format = [\"dollar\", \"optional\"];\n"
                 "          font = [\"Helvetica\", \"10\", \"plain\"];\n     }\n";
        }
        t += "}\n";
    }
    return t;
}

// The form checker walks every option of every item, yet finds just what it finds in
// the form built whole, and the pages whose options wait for a first reader still wait
// after it: the waiting options could not have drawn a finding.  Each form is checked at
// every level, read both ways.
TEST_F(ReadForms, TheFormCheckFindsTheSameWithoutMakingTheOptionsThatWait) {
    const std::string quirks =
        "p1 = new page\n{\n"
        "     f = new field { value = \"1\"; type = \"link\"; editstate = \"readwrite\"; }\n"
        "     note = new oddity { value = \"kept\"; colour = \"red\"; }\n"
        "     mark = new spacer { size = [\"300\", \"1\"]; }\n"
        "     d = new data { mimedata = \"aGk=\"; }\n"
        "     g = new field { next = \"nowhere\"; previous = \"mark\"; }\n"
        "}\n"
        "p2 = new page\n{\n     h = new help { value = \"Help\"; }\n     i = new box { size = [\"1\", \"1\"]; }\n}\n";
    struct Case {
        const char *name;
        std::string text;
        int64_t waiting;  // pages whose options wait once the form is read
    } cases[] = {
        {"items of every kind that waits (two pages the computes reached)", kLaterForm, 2},
        {"findings of every kind, 4.0.0", "version = \"4.0.0\";\n" + quirks, 2},
        {"the same in 4.1.0", "version = \"4.1.0\";\n" + quirks, 2},
        {"the same in 3.2.0 (no state options)", "version = \"3.2.0\";\n" + quirks, 2},
        {"a version the checker refuses", "version = \"4.2.0\";\n" + quirks, -1},
        {"the realistic form's pages", "version = \"4.0.0\";\n" + realistic_pages(3), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int16_t level = 0; level <= 2; ++level) {
            SCOPED_TRACE(level);
            std::string found[2];
            for (int later = 0; later < 2; ++later) {
                fl_set_build_later(later == 1);
                PWSObject *form = read_form(c.text, 2);
                fl_set_build_later(true);
                ASSERT_NE(form, nullptr);
                const int64_t waiting = fl_unbuilt_page_count.load();
                if (later && c.waiting >= 0) {
                    EXPECT_EQ(waiting, c.waiting);
                }
                EXPECT_GE(FLTCheckForm(form, &found[later], fltest::note_finding, level), 0);
                EXPECT_EQ(fl_unbuilt_page_count.load(), waiting) << "the check made no page's options";
                PWS_formNodeP_UFLDestroy(form);
                forms_.pop_back();
            }
            EXPECT_EQ(found[1], found[0]);
            if (level == 0 && c.text.find("oddity") != std::string::npos) {
                EXPECT_NE(found[0].find("p1.note"), std::string::npos) << found[0];
            }
        }
    }
}

// A reader the checker's callback runs while a finding is shown (the viewer shows its
// dialog then) sees every item's options whole: only the checker's own steps from one
// option to the next pass over the ones that wait.
TEST_F(ReadForms, ACallbackOfTheFormCheckReadsTheOptionsWhole) {
    struct Seen {
        PWSObject *form;
        std::string walked;
    };
    std::string walked[2];
    for (int later = 0; later < 2; ++later) {
        fl_set_build_later(later == 1);
        PWSObject *form = read_form("version = \"4.0.0\";\n"
                                    "p1 = new page\n{\n     f = new field { value = \"1\"; type = \"link\"; }\n}\n"
                                    "p2 = new page\n{\n     g = new field { value = \"2\"; }\n}\n",
                                    2);
        fl_set_build_later(true);
        ASSERT_NE(form, nullptr);
        Seen seen{form, ""};
        auto walk_once = [](void *userData, const char *, const char *, const char *, int32_t, int32_t,
                            int16_t) -> int16_t {
            auto *s = static_cast<Seen *>(userData);
            if (s->walked.empty()) s->walked = tree_walk(s->form);
            return 0;
        };
        EXPECT_GE(FLTCheckForm(form, &seen, walk_once, 0), 0);
        EXPECT_NE(seen.walked, "") << "the field's type draws a finding";
        walked[later] = seen.walked;
        PWS_formNodeP_UFLDestroy(form);
        forms_.pop_back();
    }
    EXPECT_EQ(walked[1], walked[0]);
    EXPECT_NE(walked[0].find("itemnext"), std::string::npos) << walked[0];
}
