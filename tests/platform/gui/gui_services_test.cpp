// The services on wxWidgets under a real X server: the font measures map the
// viewer's faces to the installed Liberation faces and measure consistently, the
// text layout routine breaks real text, the screen is what Xvfb offers, and the
// event helper runs queued work in order until the queue is idle.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/fontenum.h>

#include <string>
#include <vector>

#include "pw_gui_doubles.h"
#include "pw_gui_wx.h"
#include "pw_text_layout.h"

namespace {

class GuiServices : public ::testing::Test {
public:
    static void SetUpTestSuite() { ASSERT_TRUE(pwgui::StartWx()) << "no display: run under xvfb-run"; }

protected:
    static pwgui::FontDesc desc(const char *face, int pixels, int weight = 400) {
        pwgui::FontDesc s;
        s.face = face;
        s.pixelHeight = pixels;
        s.weight = weight;
        s.fixedPitch = std::string(face).rfind("Courier", 0) == 0;
        return s;
    }
    pwgui::WxFontMetrics metrics_;
};

TEST_F(GuiServices, FacesMapToInstalledLiberationFaces) {
    const struct {
        const char *face, *installed;
    } rows[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(pwgui::InstalledFace(r.face, false, false), r.installed) << r.face;
        EXPECT_EQ(metrics_.ResolvedFace(desc(r.face, 13)), r.installed) << r.face;
        EXPECT_TRUE(wxFontEnumerator::IsValidFacename(r.installed)) << r.installed << " is not installed";
    }
    // The small and symbol faces get a substitute that is installed.
    for (const char *face : {"Small Fonts", "Symbol", "Wingdings", "no such face at all"}) {
        const std::string installed = pwgui::InstalledFace(face, false, false);
        EXPECT_TRUE(wxFontEnumerator::IsValidFacename(pwgui::ToWx(installed))) << face << " -> " << installed;
    }
}

TEST_F(GuiServices, MeasuresAreConsistent) {
    const pwgui::FontDesc plain = desc("Arial", 13), bold = desc("Arial", 13, 700);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const int once = metrics_.TextWidth(plain, text);
    EXPECT_GT(once, 0);
    EXPECT_EQ(metrics_.TextWidth(plain, text), once);
    EXPECT_GT(metrics_.TextWidth(bold, text), once);
    // Larger fonts are taller and wider.
    pwgui::TextMetrics small, large;
    ASSERT_TRUE(metrics_.Metrics(desc("Arial", 13), &small));
    ASSERT_TRUE(metrics_.Metrics(desc("Arial", 20), &large));
    EXPECT_GT(large.height, small.height);
    EXPECT_GE(small.height, 13);
    EXPECT_GT(metrics_.TextWidth(desc("Arial", 20), text), once);
    // The fixed face is fixed: every letter is as wide as any other.
    const pwgui::FontDesc mono = desc("Courier New", 17);
    EXPECT_EQ(metrics_.TextWidth(mono, "iiiii"), metrics_.TextWidth(mono, "WWWWW"));
    // Liberation Sans keeps Arial's metrics: W is wider than i.
    EXPECT_GT(metrics_.TextWidth(plain, "W"), metrics_.TextWidth(plain, "i"));
    // A measure on a memory DC of the screen gives the same as the default one.
    wxBitmap bitmap(16, 16, 24);
    wxMemoryDC dc(bitmap);
    pwgui::WxFontMetrics onDc(&dc);
    EXPECT_EQ(onDc.TextWidth(plain, text), once);
}

TEST_F(GuiServices, TextLayoutBreaksRealText) {
    const pwgui::FontDesc font = desc("Arial", 13);
    const std::string text = "one two three four five six seven eight nine ten";
    const int full = metrics_.TextWidth(font, text);
    pwgui::TextLayout layout;
    ASSERT_TRUE(pwgui::LayoutText(metrics_, font, text, pwgui::Rect{0, 0, full / 3, 0},
                                  pwgui::kTextWordBreak | pwgui::kTextCalcRect, &layout));
    EXPECT_GE(layout.lines.size(), 3u);
    std::string joined;
    for (const pwgui::TextLine &l : layout.lines) {
        EXPECT_LE(l.width, full / 3) << l.text;
        joined += (joined.empty() ? "" : " ") + l.text;
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(layout.bounds.height, static_cast<int>(layout.lines.size()) * layout.lineHeight);
}

TEST_F(GuiServices, TheScreenIsXvfbs) {
    pwgui::WxScreenMetrics screen;
    EXPECT_GT(screen.ScreenWidth(), 0);
    EXPECT_GT(screen.UsableArea().height, 0);
    EXPECT_LE(screen.UsableArea().width, screen.ScreenWidth());
    EXPECT_GT(screen.Dpi(), 0);
    pwgui::WxClock clock;
    const int64_t before = clock.NowMs();
    EXPECT_GE(clock.NowMs(), before);
}

TEST_F(GuiServices, PumpingRunsQueuedWorkInOrderUntilIdle) {
    std::vector<int> ran;
    wxTheApp->CallAfter([&] {
        ran.push_back(1);
        // Work queued by queued work runs in the same pump, after what was queued before.
        wxTheApp->CallAfter([&] { ran.push_back(3); });
    });
    wxTheApp->CallAfter([&] { ran.push_back(2); });
    EXPECT_TRUE(pwgui::PumpUntilIdle());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(pwgui::PumpUntilIdle());  // nothing left
}

}  // namespace
