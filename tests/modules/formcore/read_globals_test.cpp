// The global items a read gives the pages: made with the pages beside each one known
// from one look at the form, they must leave every form exactly as making them page by
// page through UFLCreate does (same options, same order, same values), through the
// library's own steps after the read and through later edits.  Forms come from both
// parsers and from trees built node by node in orders no parser makes.
#include <functional>
#include <string>
#include <vector>

#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "fl_vocabulary_codes.h"
#include "formcore_fixture.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "tess_dp.h"

namespace {

using fltest::add;

// The tree below node, one line per node: depth, name, type, code and value.
void dump(PWSObject *node, std::string &out) {
    for (PWSObject *n = node; n; n = FNGetNext(n)) {
        out.append(static_cast<size_t>(FNGetDepth(n)) * 2, ' ');
        const char *name = FNGetName(n), *type = FNGetType(n), *value = FNGetValue(n, FN_ENCODING_PLAIN);
        out += std::string(name ? name : "-") + " " + (type ? type : "-") + " " + std::to_string(FNGetTypeCode(n)) +
               " = " + (value ? value : "<none>") + "\n";
        dump(FNGetChildren(n), out);
    }
}

std::string dump(PWSObject *form) {
    std::string out;
    out.append(FNGetName(form) ? FNGetName(form) : "form").append("\n");
    dump(FNGetChildren(form), out);
    return out;
}

// A form tree as a parser leaves it (no library state yet).
using Builder = std::function<PWSObject *()>;

class ReadGlobals : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void TearDown() override {
        for (PWSObject *f : forms) FNDestroy(f);
        forms.clear();
    }
    PWSObject *keep(PWSObject *form) {
        if (form) forms.push_back(form);
        return form;
    }
    // The tree the parser for text builds, before the read's own steps.
    PWSObject *parse(const std::string &text) {
        PWSObject *xfdl = fl_xfdl_object();
        PWSObject *parser = text[0] == '<' ? fl_find_parser_by_mime(xfdl, "application", "x-xfdl", 0)
                                           : fl_find_parser_by_version(xfdl, "3.0.0", 0);
        EXPECT_NE(parser, nullptr);
        void *buffer = const_cast<char *>(text.data());
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        PWSObject *made = nullptr;
        EXPECT_EQ(ParserReadData(parser, pool, 0, &made), 0) << text;
        DPClose(&pool);
        return keep(made);
    }
    // Give form its pages' global items the read's way (fast) or page by page, as the
    // read does: with its computes held back.
    static void add_globals(PWSObject *form, bool fast) {
        FormLibData *data = FNGetGlobal(form);
        ASSERT_NE(data, nullptr);
        data->computesOff = -1;
        if (fast)
            ASSERT_EQ(fl_add_page_globals_in_order(fl_xfdl_object(), form, 0), 0);
        else
            ASSERT_EQ(fl_add_page_globals(fl_xfdl_object(), form, 0), 0);
    }
    // Both ways on two copies of one form, compared after the globals, after the rest of
    // the read's steps, and after edits made the general way on both.
    void expect_same(const Builder &build, const std::string &what) {
        SCOPED_TRACE(what);
        PWSObject *general = build(), *fast = build();
        ASSERT_TRUE(general && fast);
        add_globals(general, false);
        add_globals(fast, true);
        ASSERT_EQ(dump(fast), dump(general));
        ASSERT_EQ(UFLBuildLibData(general), 0);
        ASSERT_EQ(UFLBuildLibData(fast), 0);
        ASSERT_EQ(dump(fast), dump(general));
        for (PWSObject *form : {general, fast}) edit(form);
        EXPECT_EQ(dump(fast), dump(general));
    }
    // A page added after the first real page with a global item and a field, an item
    // added to the last page, and the first real page taken away.
    static void edit(PWSObject *form) {
        PWSObject *xfdl = fl_xfdl_object();
        std::vector<PWSObject *> pages;
        for (PWSObject *p = FNGetChildren(form); p; p = FNGetNext(p))
            if (fl_is_real_page(p)) pages.push_back(p);
        if (pages.empty()) return;
        PWSObject *added = PWS_XFDL_UFLCreate(xfdl, pages.front(), UFL_CREATE_AFTER, "page", nullptr, nullptr, "ADDED");
        ASSERT_NE(added, nullptr);
        ASSERT_NE(PWS_XFDL_UFLCreate(xfdl, added, UFL_CREATE_FIRST_CHILD, "global", nullptr, nullptr, "global"),
                  nullptr);
        ASSERT_NE(PWS_XFDL_UFLCreate(xfdl, added, UFL_CREATE_LAST_CHILD, "field", nullptr, nullptr, "NEWFIELD"),
                  nullptr);
        ASSERT_NE(PWS_XFDL_UFLCreate(xfdl, pages.back(), UFL_CREATE_LAST_CHILD, "label", nullptr, nullptr, "LAST"),
                  nullptr);
        ASSERT_EQ(PWS_formNodeP_UFLDestroy(pages.front()), 0);
    }

    std::vector<PWSObject *> forms;
};

// Built node by node: a form of the pages given, each a list of item types (the
// version set on a global page placed as asked; "-" for no global page).
PWSObject *tree(const std::string &version, int globalPageAt, const std::vector<std::vector<std::string>> &pages) {
    PWSObject *form = add(nullptr, nullptr);
    auto global_page = [&] {
        PWSObject *page = add(form, "global", "page");
        PWSObject *item = add(page, "global", "global", FL_ITEM_GLOBAL);
        add(item, "version", nullptr, FL_OPTION_VERSION, version.c_str());
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        if (static_cast<int>(i) == globalPageAt) global_page();
        PWSObject *page = add(form, ("PAGE" + std::to_string(i + 1)).c_str(), "page");
        for (size_t j = 0; j < pages[i].size(); ++j) {
            const std::string &type = pages[i][j];
            const uint16_t code = type == "global" ? FL_ITEM_GLOBAL : type == "field" ? FL_ITEM_FIELD : FL_ITEM_LABEL;
            const std::string name = type == "global" ? "global" : "I" + std::to_string(j);
            PWSObject *item = add(page, name.c_str(), type.c_str(), code);
            if (type == "global") add(item, "bgcolor", nullptr, FL_OPTION_BGCOLOR, "white");
        }
    }
    if (globalPageAt >= static_cast<int>(pages.size())) global_page();
    return form;
}

TEST_F(ReadGlobals, ParsedFormsComeOutAsPageByPage) {
    std::string manyPages = "version = \"4.0.0\";\n";
    for (int p = 1; p <= 40; ++p) {
        manyPages += "P" + std::to_string(p) + " = new page {\n";
        if (p % 7 == 3) manyPages += "bgcolor = [\"1\", \"2\", \"3\"];\n";  // a page global as read
        for (int i = 1; i <= 5; ++i)
            manyPages += "F" + std::to_string(i) + " = new field { value = \"" + std::to_string(p * i) + "\"; }\n";
        manyPages += "}\n";
    }
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"forty pages, some with a global as read", manyPages},
        {"one page", "version = \"4.0.0\";\nP = new page { F = new field { value = \"1\"; } }\n"},
        {"every page with a global as read",
         "version = \"4.0.0\";\nA = new page { bgcolor = [\"1\",\"1\",\"1\"]; F = new field {} }\n"
         "B = new page { bgcolor = [\"2\",\"2\",\"2\"]; G = new field {} }\n"},
        {"only the last page with a global as read",
         "version = \"4.0.0\";\nA = new page { F = new field {} }\nB = new page { G = new field {} }\n"
         "C = new page { bgcolor = [\"2\",\"2\",\"2\"]; H = new label {} }\n"},
        {"only the first page with a global as read",
         "version = \"4.0.0\";\nA = new page { bgcolor = [\"2\",\"2\",\"2\"]; F = new field {} }\n"
         "B = new page { G = new field {} }\nC = new page { H = new label {} }\n"},
        {"empty pages", "version = \"4.0.0\";\nA = new page { }\nB = new page { }\nC = new page { X = new box {} }\n"},
        {"an old form (no navigation options)",
         "version = \"3.0.0\";\nA = new page { F = new field {} }\nB = new page { G = new field {} }\n"},
        {"XFDL",
         "<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.0\">\n<page sid=\"A\"><field sid=\"F\"/></page>\n"
         "<page sid=\"B\"><bgcolor>red</bgcolor><field sid=\"G\"/></page>\n"
         "<page sid=\"C\"><label sid=\"L\"/><field sid=\"H\"/></page>\n</XFDL>\n"},
    };
    for (const auto &c : cases) expect_same([&] { return parse(c.text); }, c.what);
}

TEST_F(ReadGlobals, TreesInUnusualOrdersComeOutAsPageByPage) {
    const std::vector<std::string> plain = {"field", "label"}, globalFirst = {"global", "field"},
                                   globalInside = {"field", "global", "label"}, none = {};
    const struct {
        const char *what;
        int globalPageAt;
        std::vector<std::vector<std::string>> pages;
    } cases[] = {
        {"the global page last", 99, {plain, plain, globalFirst, plain}},
        {"the global page between pages", 2, {plain, globalFirst, plain, plain}},
        {"a page's global item after another item", 0, {plain, globalInside, plain}},
        {"global items inside the first and the last page", 0, {globalInside, plain, globalInside}},
        {"no global page", -1, {plain, globalFirst, plain}},
        {"pages without items", 0, {none, plain, none}},
        {"no pages", 0, {}},
    };
    for (const auto &c : cases)
        expect_same([&] { return keep(tree("4.0.0", c.globalPageAt, c.pages)); }, c.what);
}

}  // namespace
