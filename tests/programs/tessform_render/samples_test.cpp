// The layout of our own sample forms (tests/data/forms/*.frm) against the tables
// worked out by hand beside them (*.layout), with the rule font measures.
//
// The same dump serves as a tool: PWS_LAYOUT_DUMP=<form file> test_tessform_render
// --gtest_filter=SampleLayouts.DumpOption prints every page's items with their
// rectangles and fonts.  No two visible items of a sample overlap unless the form
// places one against the other.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "render_fixture.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"

using namespace tessform;

namespace {

class SampleLayouts : public rendertest::RenderTest {
protected:
    // Every page of the form file, laid out: "# page NAME" and the page's lines.
    std::string dump_form(const std::string &path) {
        PWSObject *form = UFLReadForm(path.c_str(), 0);
        EXPECT_NE(form, nullptr) << path;
        if (!form) return std::string();
        forms_.push_back(form);
        std::string out;
        // The first child is the global page; the form's pages follow.
        for (PWSObject *page = UFLGetNext(UFLGetChildren(form)); page; page = UFLGetNext(page)) {
            TPageObjects objects(&metrics_, &messages_);
            EXPECT_TRUE(objects.Build(form, page));
            out += "# page " + NodeName(page) + "\n" + LayoutDump(objects);
        }
        return out;
    }
    static std::string expected_table(const std::string &path) {
        std::ifstream in(path);
        std::string line, out;
        while (std::getline(in, line))
            if (!line.empty() && (line[0] != '#' || line.rfind("# page ", 0) == 0)) out += line + "\n";
        return out;
    }
};

TEST_F(SampleLayouts, MatchTheTablesWorkedOutByHand) {
    int forms = 0;
    for (const auto &entry : std::filesystem::directory_iterator(PWS_TEST_DATA "/forms")) {
        if (entry.path().extension() != ".frm") continue;
        std::filesystem::path table = entry.path();
        table.replace_extension(".layout");
        ASSERT_TRUE(std::filesystem::exists(table)) << table;
        EXPECT_EQ(dump_form(entry.path().string()), expected_table(table.string())) << entry.path();
        ++forms;
    }
    EXPECT_GE(forms, 2);
}

// Whether one of the two items is placed against the other by an itemlocation entry
// that does not set it beside the other (within, an alignment, an extent): such an
// overlap is the form's own choice.
bool placed_on_purpose(TFormObject *a, TFormObject *b) {
    for (auto [item, other] : {std::pair{a, b}, std::pair{b, a}}) {
        PWSObject *location = item->itemNode ? FindOption(item->itemNode, FL_OPTION_ITEMLOCATION) : nullptr;
        for (PWSObject *entry = location ? UFLGetChildren(location) : nullptr; entry; entry = UFLGetNext(entry)) {
            std::vector<std::string> words;
            std::istringstream in(OptionText(entry));
            for (std::string w; std::getline(in, w, '\t');) words.push_back(w);
            if (words.empty()) continue;
            static const std::set<std::string> beside = {"after", "before", "below", "above"};
            if (beside.count(words[0])) continue;
            for (size_t i = 1; i < words.size(); ++i)
                if (words[i] == other->name) return true;
        }
    }
    return false;
}

TEST_F(SampleLayouts, NoTwoVisibleItemsOverlapUnlessPlacedSo) {
    int pages = 0;
    for (const auto &entry : std::filesystem::directory_iterator(PWS_TEST_DATA "/forms")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".frm" && extension != ".xfdl") continue;
        PWSObject *form = UFLReadForm(entry.path().string().c_str(), 0);
        ASSERT_NE(form, nullptr) << entry.path();
        forms_.push_back(form);
        for (PWSObject *page = UFLGetNext(UFLGetChildren(form)); page; page = UFLGetNext(page)) {
            TPageObjects objects(&metrics_, &messages_);
            ASSERT_TRUE(objects.Build(form, page)) << entry.path();
            ++pages;
            for (const auto *list : {&objects.toolbarItems(), &objects.pageItems()}) {
                std::vector<TFormObject *> shown;
                for (TFormObject *o : *list)
                    if (o->visible != kVisibleOff && o->layout.width > 0 && o->layout.height > 0) shown.push_back(o);
                for (size_t i = 0; i < shown.size(); ++i)
                    for (size_t j = i + 1; j < shown.size(); ++j) {
                        const LayoutRect &a = shown[i]->layout, &b = shown[j]->layout;
                        const bool meet = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                                          b.y < a.y + a.height;
                        EXPECT_FALSE(meet && !placed_on_purpose(shown[i], shown[j]))
                            << entry.path().filename() << " page " << NodeName(page) << ": " << shown[i]->name
                            << " (" << a.x << "," << a.y << " " << a.width << "x" << a.height << ") and "
                            << shown[j]->name << " (" << b.x << "," << b.y << " " << b.width << "x" << b.height
                            << ")";
                    }
            }
        }
    }
    EXPECT_GE(pages, 3);
}

TEST_F(SampleLayouts, DumpOption) {
    const char *path = std::getenv("PWS_LAYOUT_DUMP");
    if (!path) GTEST_SKIP() << "set PWS_LAYOUT_DUMP to a form file to print its layout";
    std::printf("%s", dump_form(path).c_str());
}

}  // namespace
