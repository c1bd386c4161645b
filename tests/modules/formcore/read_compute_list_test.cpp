// A form just read has its computes listed by its reader, and its first run settles that
// list instead of walking every node: the same form read twice, one first run taking the
// reader's list and the other walking, must give the same compute list (in the same
// order, with the same trigger flags), the same values and the same saved bytes, and the
// same again after each later edit, rename, delete and page insert.  Whatever happens
// between the read and the first run (a compute added or taken away, an item moved or
// deleted, a trigger registered, another form read) leaves the two alike, and so does
// the library's own read with what it adds to a form after the parse (the pages' global
// items, the items' built options), for our sample forms and a realistic one.
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../../../bench/support/realistic_form.h"
#include "cp_mem.h"
#include "formcore_fixture.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "tess_dp.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"

namespace readlist {
namespace {

// Items, array elements and options with computes on two pages: references forward,
// backward and across pages, a call with an argument, an indirect reference, a literal
// compute (a plain value), formats (whose type code has the library's trigger).
std::string form_text() {
    std::string t = "<XFDL version=\"4.0.0\">";
    t += "<page sid=\"P1\">"
         "<field sid=\"A\"><value>10</value><format content=\"array\">"
         "<ae content=\"compute\"><compute>\"inte\" +. \"ger\"</compute></ae></format></field>"
         "<field sid=\"B\"><value content=\"compute\"><cval>0</cval><compute>A.value + C.value</compute></value>"
         "<format content=\"array\"><ae>integer</ae></format></field>"
         "<field sid=\"C\"><value content=\"compute\"><compute>A.value * \"2\"</compute></value></field>"
         "<field sid=\"PTR\"><value>A</value></field>"
         "<field sid=\"D\"><value content=\"compute\"><compute>PTR.value->value + \"1\"</compute></value>"
         "<size content=\"array\"><ae content=\"compute\"><compute>strlen(B.value)</compute></ae><ae>1</ae></size>"
         "</field>"
         "<field sid=\"L\"><value content=\"compute\"><compute>\"lit\"</compute></value></field>"
         "</page>";
    t += "<page sid=\"P2\">"
         "<field sid=\"E\"><value content=\"compute\"><compute>P1.B.value + P2.F.value</compute></value></field>"
         "<field sid=\"F\"><value>5</value></field>"
         "<field sid=\"G\"><label content=\"compute\"><compute>\"Total \" +. E.value</compute></label></field>"
         "</page></XFDL>";
    return t;
}

// A node's place: the names from the form down.
std::string path_of(PWSObject *node) {
    std::string p;
    for (PWSObject *n = node; n && FNGetParentForm(n); n = FNGetParentForm(n)) {
        const char *name = FNGetName(n);
        p = std::string(name ? name : "?") + (p.empty() ? "" : ".") + p;
    }
    return p;
}

// A node and its subtree as one line: names, values and computes.
std::string print(PWSObject *node) {
    std::string s = "{";
    if (const char *n = FNGetName(node)) s += n;
    if (const char *v = FNGetValue(node, FN_ENCODING_PLAIN)) s += std::string("=") + v;
    if (FNGetComputeNode(node)) s += std::string(" compute[") + FNGetComputeString(node) + "]";
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) s += " " + print(k);
    return s + "}";
}

// The form's compute list as places with their trigger flags, and the whole tree.
std::string state_of(PWSObject *form) {
    std::string s;
    FormLibData *data = FNGetGlobal(form);
    for (size_t i = 0; data && i < data->computes->count; ++i) {
        PWSObject *n = data->computes->items[i];
        s += n ? path_of(n) + (CNGetTriggerFlag(FNGetComputeNode(n)) == 0 ? "!" : "") + " " : "- ";
    }
    return s + "| " + print(form);
}

std::string saved(PWSObject *form) {
    char *text = nullptr;
    EXPECT_EQ(UFLWriteFormToString(form, &text, nullptr, 0), 0);
    std::string out = text ? text : "";
    cp_free(text);
    return out;
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The XFDL parser the suite's reads go through.
PWSObject *g_parser = nullptr;

class ReadComputeList : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(g_parser = xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void TearDown() override {
        fl_use_read_computes(true);
        fltest::FormcoreTest::TearDown();
    }

    // The form the XFDL reader builds of text (as the reader hands it over, before the
    // library's own steps), or NULL.
    static PWSObject *read(const std::string &text) {
        void *bytes = const_cast<char *>(text.data());  // a pool that only reads them
        PWSObject *pool = DPOpenMem(&bytes, static_cast<int32_t>(text.size()), "rb");
        PWSObject *form = nullptr;
        EXPECT_EQ(_UFLReadXMLFormFromPool(g_parser, pool, 0, &form), 0);
        DPClose(&pool);
        return form;
    }

    // The first run of form, settling its reader's list or walking.
    static int16_t first_run(PWSObject *form, bool fromReader) {
        fl_use_read_computes(fromReader);
        const int16_t s = CNRunComputes(form, nullptr);
        fl_use_read_computes(true);
        return s;
    }

    // Reads the form twice; between each read and its first run, between(form) runs.
    struct Pair {
        PWSObject *listed = nullptr, *walked = nullptr;
    };
    static Pair read_and_run(const std::function<void(PWSObject *)> &between = {}) {
        Pair p;
        p.listed = read(form_text());
        p.walked = read(form_text());
        if (!p.listed || !p.walked) return p;
        if (between) between(p.walked);
        if (between) between(p.listed);
        EXPECT_EQ(first_run(p.walked, false), 0);
        EXPECT_EQ(first_run(p.listed, true), 0);
        return p;
    }
};

TEST_F(ReadComputeList, TheReadersListIsTheWalksListAcrossEdits) {
    Pair p = read_and_run();
    ASSERT_NE(p.listed, nullptr);
    ASSERT_NE(p.walked, nullptr);
    const std::string first = state_of(p.walked);
    EXPECT_EQ(state_of(p.listed), first);
    EXPECT_EQ(saved(p.listed), saved(p.walked));
    // The computes ran: every one of them, in both.
    EXPECT_NE(first.find("{value=30 compute[A.value + C.value]"), std::string::npos) << first;
    EXPECT_NE(first.find("{value=35 compute[P1.B.value + P2.F.value]"), std::string::npos) << first;
    EXPECT_NE(first.find("P1.D.size.? "), std::string::npos) << "an array element's compute is listed: " << first;
    EXPECT_NE(first.find("{value=11 compute[PTR.value->value + \"1\"]}"), std::string::npos) << first;
    EXPECT_NE(first.find("P1.A.format.?!"), std::string::npos) << "a format's trigger reaches its element: " << first;
    EXPECT_EQ(first.find("P1.L.value"), std::string::npos) << "a literal compute is a value: " << first;

    // The same edits to both, each followed by what a program's change runs.
    const struct {
        const char *what;
        std::function<void(PWSObject *)> edit;
    } edits[] = {
        {"a value typed", [](PWSObject *f) { ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "P1.A.value", 0, "7"), 0); }},
        {"a pointer moved", [](PWSObject *f) { ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "P1.PTR.value", 0, "C"), 0); }},
        {"an item renamed",
         [](PWSObject *f) {
             PWSObject *c = PWS_formNodeP_UFLDereference(f, "P1.C", 0, kScopeItem);
             ASSERT_NE(c, nullptr);
             ASSERT_EQ(UFLSetIdentifier(c, "C2"), 0);
             ASSERT_EQ(CNRunComputes(f, nullptr), 0);
         }},
        {"an item deleted",
         [](PWSObject *f) {
             PWSObject *a = PWS_formNodeP_UFLDereference(f, "P1.A", 0, kScopeItem);
             ASSERT_NE(a, nullptr);
             ASSERT_EQ(PWS_formNodeP_UFLDestroy(a), 0);
             ASSERT_EQ(CNRunComputes(f, nullptr), 0);
         }},
        {"a page inserted",
         [](PWSObject *f) {
             PWSObject *p2 = PWS_formNodeP_UFLDereference(f, "P2", 0, kScopePage);
             ASSERT_NE(p2, nullptr);
             ASSERT_NE(PWS_formNodeP_UFLDuplicate(p2, p2, UFL_CREATE_AFTER, "P3"), nullptr);
             ASSERT_EQ(CNRunComputes(f, nullptr), 0);
             ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "P3.F.value", 0, "9"), 0);
         }},
    };
    for (const auto &e : edits) {
        e.edit(p.walked);
        e.edit(p.listed);
        EXPECT_EQ(state_of(p.listed), state_of(p.walked)) << e.what;
        EXPECT_EQ(saved(p.listed), saved(p.walked)) << e.what;
    }
    EXPECT_NE(state_of(p.listed).find("P3.E"), std::string::npos) << "the inserted page's computes are listed";
    FNDestroy(p.listed);
    FNDestroy(p.walked);
}

TEST_F(ReadComputeList, WhatHappensBetweenTheReadAndTheFirstRunIsSeen) {
    const struct {
        const char *what;
        std::function<void(PWSObject *)> between;
    } cases[] = {
        {"a compute added",
         [](PWSObject *f) {
             PWSObject *a = PWS_formNodeP_UFLDereference(f, "P1.A.value", 0, kScopeOption);
             ASSERT_EQ(PWS_formNodeP_UFLSetComputation(a, "P2.F.value + \"1\""), 0);
         }},
        {"a compute taken away through the library",
         [](PWSObject *f) {
             PWSObject *c = PWS_formNodeP_UFLDereference(f, "P1.C.value", 0, kScopeOption);
             ASSERT_EQ(PWS_formNodeP_UFLSetComputation(c, ""), 0);
         }},
        {"a compute taken away from the node itself",
         [](PWSObject *f) {
             PWSObject *c = PWS_formNodeP_UFLDereference(f, "P1.C.value", 0, kScopeOption);
             ASSERT_NE(c, nullptr);
             FNSetComputeNode(c, nullptr);
         }},
        {"an item with computes deleted",
         [](PWSObject *f) {
             PWSObject *d = PWS_formNodeP_UFLDereference(f, "P1.D", 0, kScopeItem);
             ASSERT_NE(d, nullptr);
             ASSERT_EQ(PWS_formNodeP_UFLDestroy(d), 0);
         }},
        {"an item with a compute moved before another",
         [](PWSObject *f) {
             PWSObject *e = PWS_formNodeP_UFLDereference(f, "P2.E", 0, kScopeItem);
             PWSObject *a = PWS_formNodeP_UFLDereference(f, "P1.A", 0, kScopeItem);
             ASSERT_NE(e, nullptr);
             ASSERT_NE(a, nullptr);
             ASSERT_NE(PWS_formNodeP_UFLDuplicate(e, a, UFL_CREATE_BEFORE, "E2"), nullptr);
             ASSERT_EQ(PWS_formNodeP_UFLDestroy(e), 0);
         }},
        {"another form read",
         [](PWSObject *) {
             PWSObject *other = read(form_text());
             ASSERT_NE(other, nullptr);
             ASSERT_EQ(CNRunComputes(other, nullptr), 0);
             FNDestroy(other);
         }},
        // Last: a node's trigger is never taken back, and a later node at the same
        // address would have it too (these forms are kept to the end).
        {"a trigger registered on an item",
         [](PWSObject *f) {
             PWSObject *d = PWS_formNodeP_UFLDereference(f, "P1.D", 0, kScopeItem);
             ASSERT_NE(d, nullptr);
             ASSERT_EQ(FTRAddTrigger(d, 0, [](PWSObject *) -> int16_t { return 0; }), 0);
         }},
    };
    for (const auto &c : cases) {
        Pair p = read_and_run(c.between);
        ASSERT_NE(p.listed, nullptr);
        ASSERT_NE(p.walked, nullptr);
        EXPECT_EQ(state_of(p.listed), state_of(p.walked)) << c.what;
        EXPECT_EQ(saved(p.listed), saved(p.walked)) << c.what;
        if (&c == std::end(cases) - 1) {
            // Their nodes' addresses keep their triggers: no later form may have them.
            static std::vector<PWSObject *> triggered;
            triggered.insert(triggered.end(), {p.listed, p.walked});
            continue;
        }
        FNDestroy(p.listed);
        FNDestroy(p.walked);
    }
}

TEST_F(ReadComputeList, TheLibrarysReadGivesWhatTheWalkGives) {
    // Our sample forms (the UFDL ones are listed by the walk either way) and a realistic
    // form of the kind users fill in, read as a program reads them: the parse, the
    // library's additions, the first run.
    struct Form {
        std::string name, text;
        bool computed;  // whether it has computes
    };
    std::vector<Form> forms;
    for (const char *name : {"invoice.xfdl", "order.frm", "old_claim.frm"})
        forms.push_back({name, file_text(std::string(PWS_TEST_DATA) + "/forms/" + name), false});
    forms[0].computed = true;
    forms.push_back({"realistic", realform::make(realform::Language::Xfdl, 200000), true});
    forms.push_back({"form text", form_text(), true});
    for (const auto &[name, text, computed] : forms) {
        ASSERT_FALSE(text.empty()) << name;
        fl_use_read_computes(false);
        PWSObject *walked = UFLReadFormFromString(text.c_str(), 0);
        fl_use_read_computes(true);
        PWSObject *listed = UFLReadFormFromString(text.c_str(), 0);
        ASSERT_NE(walked, nullptr) << name;
        ASSERT_NE(listed, nullptr) << name;
        const std::string state = state_of(walked);
        EXPECT_EQ(state.find(" compute[") != std::string::npos, computed) << name;
        EXPECT_EQ(state_of(listed), state) << name;
        EXPECT_EQ(saved(listed), saved(walked)) << name;
        FNDestroy(listed);
        FNDestroy(walked);
    }
}

TEST_F(ReadComputeList, AnEditAfterTheFirstRunStillWalks) {
    // The reader lists the computes and the first run settles them: a later rebuild of
    // the list (after a compute is set) finds the new compute.
    PWSObject *form = read(form_text());
    ASSERT_NE(form, nullptr);
    // The reader listed the form's seven computes (the literal one is a value).
    EXPECT_EQ(FNGetGlobal(form)->computeListBuilt, FL_COMPUTES_LISTED_BY_READER);
    EXPECT_EQ(FNGetGlobal(form)->computes->count, 7u);
    ASSERT_EQ(first_run(form, true), 0);
    EXPECT_EQ(FNGetGlobal(form)->computeListBuilt, -1);
    PWSObject *f = PWS_formNodeP_UFLDereference(form, "P2.F.value", 0, kScopeOption);
    ASSERT_EQ(PWS_formNodeP_UFLSetComputation(f, "\"4\" + \"4\""), 0);
    ASSERT_EQ(CNRunComputes(form, nullptr), 0);
    const std::string s = state_of(form);
    EXPECT_NE(s.find("P2.F.value "), std::string::npos) << s;
    EXPECT_NE(s.find("=8 compute[\"4\" + \"4\"]"), std::string::npos) << s;
    FNDestroy(form);
}

}  // namespace
}  // namespace readlist
