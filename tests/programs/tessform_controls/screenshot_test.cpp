// Our own sample form with an item of every type, made into controls on a real
// display and painted into one picture (written beside the tests as
// every_item.png): every control stands where the page layout (the layout dump)
// puts its item, and paints something there.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <wx/dcclient.h>

#include "tessform/controls/tc_control_table.h"
#include "tessform/render/tr_codes.h"
#include "wx_fixture.h"

using namespace tessform;

namespace {

class SampleScreenshot : public wxtest::WxControls {};

struct DumpLine {
    std::string pane, name, type;
    int x = 0, y = 0, width = 0, height = 0;
};

std::vector<DumpLine> parse_dump(const std::string &dump) {
    std::vector<DumpLine> out;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        DumpLine d;
        if (fields >> d.pane >> d.name >> d.type >> d.x >> d.y >> d.width >> d.height) out.push_back(d);
    }
    return out;
}

TEST_F(SampleScreenshot, EveryItemStandsWhereTheLayoutDumpSays) {
    PWSObject *form = UFLReadForm(PWS_TEST_DATA "/controls/every_item.frm", 0);
    ASSERT_NE(form, nullptr);
    forms_.push_back(form);
    TPageObjects &page = page_of(form);
    const std::vector<DumpLine> dump = parse_dump(LayoutDump(page));
    ASSERT_GE(dump.size(), 14u);
    std::set<std::string> types;
    int right = 0, bottom = 0;
    for (const DumpLine &d : dump) {
        types.insert(d.type);
        right = std::max(right, d.x + d.width + 10);
        bottom = std::max(bottom, d.y + d.height + 10);
    }
    for (const char *t : {"label", "field", "check", "radio", "popup", "combobox", "list", "line", "spacer", "box",
                          "tablet", "button"})
        EXPECT_TRUE(types.count(t)) << t;

    const uint32_t pane = host().PaneBackground(false) & 0xFFFFFFu;
    wxBitmap shot(right, bottom, 24);
    wxMemoryDC dc(shot);
    dc.SetBackground(wxBrush(wxColour(pane & 0xFF, (pane >> 8) & 0xFF, (pane >> 16) & 0xFF)));
    dc.Clear();
    for (const DumpLine &d : dump) {
        TFormObject *o = item(page, d.name.c_str());
        ASSERT_NE(o, nullptr) << d.name;
        // The cells of the lists come with the lists.
        TItemControl *c = make(page, d.name.c_str());
        if (d.type == "spacer" || d.type == "box") {
            EXPECT_EQ(c, nullptr) << d.name;  // no window: the pane draws a 4.0.1 box
            continue;
        }
        ASSERT_NE(c, nullptr) << d.name;
        if (auto *p = dynamic_cast<TWxPopup *>(c))
            for (TFormObject *cell = o->firstCell; cell; cell = cell->nextInGroup) p->AddChoice(cell);
        if (auto *l = dynamic_cast<TWxList *>(c))
            for (TFormObject *cell = o->firstCell; cell; cell = cell->nextInGroup) l->AddChoice(cell);
        // Where the windows stand against the item's layout rectangle.
        wxRect windows = c->Window()->GetRect();
        if (c->LabelWindow()) windows.Union(c->LabelWindow()->GetRect());
        if (c->EditWindow()) windows.Union(c->EditWindow()->GetRect());
        const wxRect layout(d.x, d.y, d.width, d.height);
        EXPECT_TRUE(layout.Inflate(1, 1).Contains(windows))
            << d.name << " windows " << windows.x << "," << windows.y << " " << windows.width << "x" << windows.height
            << " layout " << d.x << "," << d.y << " " << d.width << "x" << d.height;
        if (d.type == "field" || d.type == "button" || d.type == "label" || d.type == "tablet") {
            EXPECT_EQ(windows.y, d.y) << d.name;
            EXPECT_EQ(windows.x, d.x) << d.name;
        }
        if (d.type == "list") {  // a list's box is one pixel larger on every side
            EXPECT_EQ(windows.x, d.x - 1) << d.name;
            EXPECT_EQ(windows.GetBottom(), d.y + d.height) << d.name;
        }
        // Paint every window of the item into the picture at its place.
        std::vector<wxWindow *> parts = {c->LabelWindow(), c->EditWindow(), c->Window()};
        for (wxWindow *w : parts) {
            if (!w) continue;
            const wxPoint at = w->GetPosition();
            dc.SetDeviceOrigin(at.x, at.y);
            if (auto *drawn = dynamic_cast<TWxDrawnControl *>(w))
                drawn->PaintOnPane(dc);
            else if (auto *field = dynamic_cast<TWxField *>(w))
                field->Paint(dc);
            else
                EXPECT_TRUE(PaintLabelWindow(w, dc)) << d.name;
            dc.SetDeviceOrigin(0, 0);
        }
    }
    dc.SelectObject(wxNullBitmap);
    const wxImage image = shot.ConvertToImage();
    const std::string out = std::string(PWS_BUILD_DIR) + "/tests/every_item.png";
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG)) << out;
    // Something was painted inside each item that has a window.
    for (const DumpLine &d : dump) {
        if (d.type == "spacer" || d.type == "box" || d.width < 3 || d.height < 3) continue;
        int changed = 0;
        for (int y = d.y; y < d.y + d.height; ++y)
            for (int x = d.x; x < d.x + d.width; ++x) {
                const uint32_t p = image.GetRed(x, y) | image.GetGreen(x, y) << 8 | image.GetBlue(x, y) << 16;
                changed += p != pane;
            }
        EXPECT_GT(changed, 0) << d.name;
    }
}

}  // namespace
