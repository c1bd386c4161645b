// Edge strips on screen: an item with a boundingbox option gets a strip window along
// each edge wider than 0, framed in black, below the item's control; the strips move,
// hide and go with the control.  An older form's image label is one pixel larger than
// its place.  Each kind of control shows its own pointer.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "tessform/controls/tc_control_table.h"
#include "wx_fixture.h"

using namespace tessform;

namespace {

class WxEdgeStrips : public wxtest::WxControls {
protected:
    // The pane's children that are edge strips, in the order they were made.
    std::vector<wxWindow *> strips() const {
        std::vector<wxWindow *> out;
        for (wxWindow *child : pane_->GetChildren()) {
            wxBitmap bitmap(4, 4, 24);
            wxMemoryDC dc(bitmap);
            if (PaintEdgeStrip(child, dc)) out.push_back(child);
        }
        return out;
    }
};

TEST_F(WxEdgeStrips, EachEdgeAboveZeroGetsAStripThatFollowsTheControl) {
    TPageObjects &page = page_of(page_form("f = new field { value = \"v\"; size = [\"20\", \"3\"]; "
                                           "boundingbox = [\"4\", \"0\", \"6\", \"2\"]; }",
                                           "4.1.0"));
    TFormObject *f = item(page, "f");
    ASSERT_NE(f, nullptr);
    TItemControl *control = make(page, "f");
    ASSERT_NE(control, nullptr);
    const std::vector<wxWindow *> made = strips();
    ASSERT_EQ(made.size(), 3u);  // left, right and bottom; the top is 0
    const LayoutRect &r = f->layout;
    const wxRect left = made[0]->GetRect(), right = made[1]->GetRect(), bottom = made[2]->GetRect();
    EXPECT_EQ(left, wxRect(r.x, r.y, 4, r.height));
    EXPECT_EQ(right, wxRect(r.x + r.width - 6 + 1, r.y, 6, r.height));
    EXPECT_EQ(bottom, wxRect(r.x, r.y + r.height - 2 + 1, r.width, 2));

    // Framed in black over the pane's colour.
    wxBitmap bitmap(left.width, left.height, 24);
    {
        wxMemoryDC dc(bitmap);
        ASSERT_TRUE(PaintEdgeStrip(made[0], dc));
    }
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(at(image, 0, 5), 0x000000u);
    EXPECT_EQ(at(image, 2, 5), host().PaneBackground(false) & 0xFFFFFFu);

    // Scrolled by 30 pixels: the strips keep their places beside the control.
    const wxRect before = control->Window()->GetRect();
    control->Move(ControlRect{before.x, before.y - 30, before.width, before.height});
    EXPECT_EQ(made[0]->GetPosition(), left.GetPosition() - wxPoint(0, 30));
    EXPECT_EQ(made[2]->GetPosition(), bottom.GetPosition() - wxPoint(0, 30));
    control->Show(false);
    EXPECT_FALSE(made[1]->IsShown());
    control->Show(true);
    EXPECT_TRUE(made[1]->IsShown());

    // They go with the control.
    controls_.erase(f);
    f->control = nullptr;
    control->Window()->Destroy();
    pwgui::PumpUntilIdle(200);
    EXPECT_TRUE(strips().empty());
}

TEST_F(WxEdgeStrips, TheBoundaryCheckOutlinesEachItemFromTenPixelsAboveOnTop) {
    TRenderPrefs prefs;
    prefs.boundaryCheck = true;
    TPageObjects &page = page_of(page_form("pad = new spacer { size = [\"1\", \"3\"]; }\n"
                                           "b = new button { value = \"Go\"; size = [\"8\", \"2\"]; }",
                                           "4.1.0"),
                                 prefs);
    TFormObject *b = item(page, "b");
    ASSERT_NE(b, nullptr);
    TItemControl *control = make(page, "b");
    ASSERT_NE(control, nullptr);
    const std::vector<wxWindow *> made = strips();
    ASSERT_EQ(made.size(), 4u);
    const LayoutRect &r = b->layout;
    wxRect outline = made[0]->GetRect();
    for (wxWindow *w : made) outline.Union(w->GetRect());
    EXPECT_EQ(outline, wxRect(r.x, r.y - 10, r.width + 1, r.height + 10));
    for (wxWindow *w : made) EXPECT_TRUE(w->GetRect().width == 1 || w->GetRect().height == 1);
    // On top: made after the control and raised, they come last among the pane's children.
    const wxWindowList &children = pane_->GetChildren();
    EXPECT_EQ(children.GetLast()->GetData(), made.back());
    EXPECT_NE(children.IndexOf(control->Window()), wxNOT_FOUND);
    EXPECT_LT(children.IndexOf(control->Window()), children.IndexOf(made.front()));

    // Without the preference: no outline.
    TPageObjects &plain = page_of(page_form("b = new button { value = \"Go\"; }", "4.1.0"));
    const size_t before = strips().size();
    make(plain, "b");
    EXPECT_EQ(strips().size(), before);
}

TEST_F(WxEdgeStrips, EachKindOfControlShowsItsOwnPointer) {
    TPageObjects &page = page_of(page_form("f = new field { value = \"v\"; }\n"
                                           "t = new tablet { size = [\"10\", \"3\"]; }\n"
                                           "b = new button { value = \"Go\"; }\n"
                                           "c1 = new cell { group = \"g\"; value = \"one\"; }\n"
                                           "c = new combobox { group = \"g\"; }",
                                           "4.1.0"));
    // The cursor's kind as GDK (already loaded by the toolkit) tells it; its values
    // for the text, cross, crosshair and left-pointer cursors.
    using CursorType = int (*)(GdkCursor *);
    auto cursor_type = reinterpret_cast<CursorType>(dlsym(RTLD_DEFAULT, "gdk_cursor_get_cursor_type"));
    if (!cursor_type) GTEST_SKIP() << "the toolkit is not GTK";
    constexpr int kText = 152, kCross = 30, kCrosshair = 34, kLeftPointer = 68;
    const auto type_of = [&](wxWindow *w) {
        const wxCursor cursor = w->GetCursor();
        return cursor.IsOk() && cursor.GetCursor() ? cursor_type(cursor.GetCursor()) : -1;
    };
    EXPECT_EQ(type_of(make(page, "f")->Window()), kText);
    const int cross = type_of(make(page, "t")->Window());
    EXPECT_TRUE(cross == kCrosshair || cross == kCross) << cross;
    EXPECT_EQ(type_of(make(page, "b")->Window()), kLeftPointer);
    TItemControl *combo = make(page, "c");
    EXPECT_EQ(type_of(combo->Window()), kLeftPointer);  // the arrow part
    EXPECT_EQ(type_of(combo->EditWindow()), kText);
}

TEST_F(WxEdgeStrips, AnOlderImageLabelIsOnePixelLargerThanItsPlace) {
    PWSObject *form = page_form("img = new data { mimetype = \"image/bmp\"; mimedata = \"x\"; }\n"
                                "pic = new label { image = \"img\"; size = [\"6\", \"2\"]; }",
                                "3.1.0");
    TPageObjects &page = build(form);
    TFormObject *pic = item(page, "pic");
    ASSERT_NE(pic, nullptr);
    ASSERT_EQ(ControlClassOf(pic), ControlClass::ImageButton);
    const TControlGeometry g = ControlGeometry(pic);
    EXPECT_EQ(g.control.width, pic->layout.width + 1);
    EXPECT_EQ(g.control.height, pic->layout.height + 1);
}

}  // namespace
