// A page's objects as a set: built again and again without growing the form, found by
// name through the index as the lists would find them, and made and dropped in the
// set's one block (actions a viewer keeps no object for among them).
#include <string>

#include "render_fixture.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"

namespace rendertest {
namespace {

class PageObjects : public RenderTest {};

// The viewer ids that have a row on node (whatever it holds), up to limit.
int rows_on(PWSObject *node, uint32_t limit) {
    int rows = 0;
    for (uint32_t id = 1; id < limit; ++id) {
        uintptr_t value = 0;
        if (UFLGetProperty(node, tessform::kViewerPropertyOwner, id, &value) == 0) ++rows;
    }
    return rows;
}

TEST_F(PageObjects, BuildingAgainDoesNotGrowTheForm) {
    PWSObject *form = page_form("     a = new field { value = \"one\"; }\n"
                                "     b = new label { value = \"two\"; itemlocation = [[\"below\", \"a\"]]; }");
    PWSObject *a = tessform::FindItem(UFLGetNext(UFLGetChildren(form)), "a");
    ASSERT_NE(a, nullptr);
    uint32_t first = 0;
    for (int i = 0; i < 50; ++i) {
        tessform::TPageObjects set(&metrics_, &messages_);
        ASSERT_TRUE(set.Build(form));
        ASSERT_NE(set.FindItemObject("a"), nullptr);
        EXPECT_EQ(tessform::ObjectOnNode(a, set.ViewerId()), set.FindItemObject("a"));
        if (i == 0) first = set.ViewerId();
        EXPECT_EQ(set.ViewerId(), first) << "a set gone leaves its id to the next";
    }
    // The sets took turns with one id: one row on the node, and it leads nowhere now.
    EXPECT_EQ(rows_on(a, first + 100), 1);
    EXPECT_EQ(tessform::ObjectOnNode(a, first), nullptr);
}

TEST_F(PageObjects, SetsAliveTogetherHaveIdsOfTheirOwn) {
    PWSObject *form = page_form("     a = new field { value = \"one\"; }");
    tessform::TPageObjects one(&metrics_, &messages_), two(&metrics_, &messages_);
    ASSERT_TRUE(one.Build(form));
    ASSERT_TRUE(two.Build(form));
    EXPECT_NE(one.ViewerId(), two.ViewerId());
    EXPECT_NE(one.FindItemObject("a"), two.FindItemObject("a"));
    PWSObject *a = tessform::FindItem(UFLGetNext(UFLGetChildren(form)), "a");
    EXPECT_EQ(tessform::ObjectOnNode(a, one.ViewerId()), one.FindItemObject("a"));
    EXPECT_EQ(tessform::ObjectOnNode(a, two.ViewerId()), two.FindItemObject("a"));
    // However many sets come and go, their ids stay below the windowed viewers'.
    for (int i = 0; i < 70000; ++i) {
        tessform::TPageObjects passing(&metrics_, &messages_);
        ASSERT_LT(passing.ViewerId(), 0x10000u);
    }
}

TEST_F(PageObjects, TheNameIndexAnswersAsTheLists) {
    // A toolbar item and a page item of the same name (the toolbar's is found first),
    // actions the set drops and keeps, references forward and back.
    PWSObject *form = page_form(
        "     tb = new toolbar { }\n"
        "     x = new button { value = \"in the toolbar\"; itemlocation = [[\"within\", \"tb\"]]; }\n"
        "     y = new field { value = \"y\"; itemlocation = [[\"after\", \"z\"]]; }\n"
        "     gone = new action { type = \"save\"; }\n"
        "     kept = new action { type = \"link\"; }\n"
        "     z = new label { value = \"z\"; itemlocation = [[\"below\", \"y\"]]; }\n"
        "     w = new box { size = [\"3\", \"3\"]; itemlocation = [[\"alignl2l\", \"x\"]]; }");
    tessform::TPageObjects &set = build(form);
    ASSERT_EQ(set.actions().size(), 1u);
    const char *names[] = {"tb", "x", "y", "z", "w", "gone", "kept", "nothing", "", "X"};
    for (const char *name : names)
        EXPECT_EQ(set.FindItemObject(name), set.FindItemObjectInLists(name)) << name;
    // An object named otherwise after the build is found by its new name, and no
    // longer by its old one.
    tessform::TFormObject *z = set.FindItemObject("z");
    ASSERT_NE(z, nullptr);
    z->name = "renamed";
    for (const char *name : {"z", "renamed"})
        EXPECT_EQ(set.FindItemObject(name), set.FindItemObjectInLists(name)) << name;
    EXPECT_EQ(set.FindItemObject("renamed"), z);
    EXPECT_EQ(set.FindItemObject("z"), nullptr);
}

}  // namespace
}  // namespace rendertest
