// The form viewer in a real window under X: typing into a field that a compute
// doubles shows the double in the other field after one pass of the event loop, and
// the saved form holds both values.
#include <sys/stat.h>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "../tessform_viewer/viewer_fixture.h"
#include "pw_gui_wx.h"
#include "tessform/viewer/wx/tvw_views.h"

using namespace tessform;

namespace {

// The test's program with real windows: viewers live in a frame of the test's own.
class WindowedProgram : public viewertest::FakeProgram {
public:
    explicit WindowedProgram(wxWindow *container) : container_(container) {}
    std::unique_ptr<TViewerWindow> MakeWindow(TFormViewer &viewer) override {
        return MakeViewerWindow(viewer, container_);
    }

private:
    wxWindow *container_;
};

class ViewerWindow : public viewertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ASSERT_TRUE(pwgui::StartWx());
        frame_ = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(640, 480));
        frame_->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame_->Show();
        program_ = std::make_unique<WindowedProgram>(frame_);
        program_->tempFolder = folder_;
    }
    void TearDown() override {
        program_.reset();
        pwgui::PumpUntilIdle();
        frame_->Destroy();
        pwgui::PumpUntilIdle();
        ViewerTest::TearDown();
    }
    wxTextCtrl *text_of(TFormViewer *v, const char *name) {
        TItemControl *c = ControlOf(v->FindItem(name));
        return c ? dynamic_cast<wxTextCtrl *>(c->Window()) : nullptr;
    }
    wxFrame *frame_ = nullptr;
};

TEST_F(ViewerWindow, TypedValueIsDoubledAfterOnePumpAndSaved) {
    TFormViewer *v = open_page(R"(
     a = new field { value = "3"; }
     b = new field { value = a.value * "2"; })");
    ASSERT_EQ(v->status, 0);
    ASSERT_NE(v->Window(), nullptr);
    program_->Pump();
    pwgui::PumpUntilIdle();
    wxTextCtrl *a = text_of(v, "a");
    wxTextCtrl *b = text_of(v, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pwgui::FromWx(b->GetValue()), "6");
    // The user types "12" over the field's text and leaves it.
    a->SelectAll();
    for (char c : std::string("12")) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = c;
        key.m_uniChar = c;
        a->EmulateKeyPress(key);
    }
    EXPECT_EQ(pwgui::FromWx(a->GetValue()), "12");
    EXPECT_TRUE(a->IsModified());
    wxFocusEvent leave(wxEVT_KILL_FOCUS, a->GetId());
    leave.SetEventObject(a);
    a->GetEventHandler()->ProcessEvent(leave);
    pwgui::PumpUntilIdle();
    EXPECT_EQ(pwgui::FromWx(b->GetValue()), "24");
    // Saved: both values are in the file.
    const std::string path = folder_ + "/typed.frm";
    program_->dialogs.Script({path});
    ASSERT_EQ(v->SaveForm(nullptr), kSaveWritten);
    PWSObject *saved = UFLReadForm(path.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    char *value = nullptr;
    UFLGetLiteralByRef(saved, "p1.a.value", 0, &value);
    EXPECT_STREQ(value, "12");
    UFLGetLiteralByRef(saved, "p1.b.value", 0, &value);
    EXPECT_STREQ(value, "24");
    UFLDestroy(saved);
}

TEST_F(ViewerWindow, PanesScrollInSixteenPixelUnits) {
    std::string items;
    for (int i = 0; i < 60; ++i) items += " f" + std::to_string(i) + " = new field { value = \"" + std::to_string(i) + "\"; }\n";
    TFormViewer *v = open_page(items);
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    pwgui::PumpUntilIdle();
    v->EvSize(300, 200);
    int rx = 0, ry = 0;
    v->pagePane->window->ScrollRanges(&rx, &ry);
    int pw = 0, ph = 0;
    v->pagePane->window->Size(&pw, &ph);
    int ex = 0, ey = 0;
    PaneScrollRanges(v->pagePane->contentWidth, v->pagePane->contentHeight, pw, ph, &ex, &ey);
    EXPECT_EQ(ry, ey);
    EXPECT_GT(ry, 0);
    // Focusing the last field scrolls it into view.
    v->FocusControl(v->FindItem("f59"));
    EXPECT_GT(v->pagePane->scrollY, 0);
    EXPECT_EQ(v->pagePane->scrollY % 16, 0);
}

}  // namespace
