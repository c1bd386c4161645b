// The layout of our own sample forms (tests/data/forms/*.frm) against the tables
// worked out by hand beside them (*.layout), with the rule font measures.
//
// The same dump serves as a tool: PWS_LAYOUT_DUMP=<form file> test_tessform_render
// --gtest_filter=SampleLayouts.DumpOption prints every page's items with their
// rectangles and fonts.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render_fixture.h"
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

TEST_F(SampleLayouts, DumpOption) {
    const char *path = std::getenv("PWS_LAYOUT_DUMP");
    if (!path) GTEST_SKIP() << "set PWS_LAYOUT_DUMP to a form file to print its layout";
    std::printf("%s", dump_form(path).c_str());
}

}  // namespace
