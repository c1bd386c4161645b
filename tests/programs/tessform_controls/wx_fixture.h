// The wx controls on a real display (the suite runs under Xvfb): a frame with a pane
// panel, controls made through the factory for a page's items, and pixel probes of
// what a control paints into a memory bitmap.
#ifndef WX_FIXTURE_H
#define WX_FIXTURE_H

#include <map>
#include <memory>
#include <string>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include "host_fixture.h"
#include "pw_gui_wx.h"
#include "tessform/controls/wx/tc_wx_controls.h"

namespace wxtest {

class WxControls : public rendertest::RenderTest {
public:
    static void SetUpTestSuite() {
        rendertest::RenderTest::SetUpTestSuite();
        ASSERT_TRUE(pwgui::StartWx()) << "no display: run under xvfb-run";
        wxInitAllImageHandlers();
    }

protected:
    void TearDown() override {
        for (auto &entry : controls_) entry.first->control = nullptr;
        controls_.clear();
        if (frame_) frame_->Destroy();
        frame_ = nullptr;
        pwgui::PumpUntilIdle(500);
        hosts_.clear();
        rendertest::RenderTest::TearDown();
    }

    // The objects of a form's first page with a host, and a frame whose panel is the pane.
    tessform::TPageObjects &page_of(PWSObject *form, const tessform::TRenderPrefs &prefs = {}) {
        tessform::TPageObjects &page = build(form, prefs);
        hosts_.push_back(std::make_unique<hosttest::RecordingHost>(&page));
        if (!frame_) {
            frame_ = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(0, 0), wxSize(900, 700));
            pane_ = new wxPanel(frame_, wxID_ANY);
            pane_->SetBackgroundColour(wxColour(0xEE, 0xEE, 0xEE));
            frame_->Show();
        }
        return page;
    }
    hosttest::RecordingHost &host() { return *hosts_.back(); }

    // The control of an item, made by the factory and tied to the item.
    tessform::TItemControl *make(tessform::TPageObjects &page, const char *name) {
        tessform::TFormObject *o = item(page, name);
        EXPECT_NE(o, nullptr) << name;
        if (!o) return nullptr;
        tessform::TControlCreateArgs args;
        args.host = &host();
        args.item = o;
        args.parent = pane_;
        args.id = 300 + static_cast<int32_t>(controls_.size());
        std::unique_ptr<tessform::TItemControl> c = tessform::CreateItemControl(args);
        tessform::TItemControl *raw = c.get();
        if (raw) {
            o->control = raw;
            // The windows belong to the pane; the object is only a view on them.
            c.release();
            controls_[o] = raw;
        }
        return raw;
    }

    // A character as the wx events deliver it to a window.
    static void char_event(wxWindow *w, int code, bool shift = false, bool ctrl = false) {
        wxKeyEvent e(wxEVT_CHAR);
        e.m_keyCode = code;
        e.m_uniChar = code;
        e.m_shiftDown = shift;
        e.m_controlDown = ctrl;
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }

    // What a drawn control paints on its pane, as an image.
    static wxImage painted(tessform::TWxDrawnControl *control) {
        const wxSize s = control->GetClientSize();
        wxBitmap bitmap(s.x, s.y, 24);
        {
            wxMemoryDC dc(bitmap);
            control->PaintOnPane(dc);
        }
        return bitmap.ConvertToImage();
    }
    static uint32_t at(const wxImage &image, int x, int y) {
        return image.GetRed(x, y) | image.GetGreen(x, y) << 8 | image.GetBlue(x, y) << 16;
    }

    wxFrame *frame_ = nullptr;
    wxPanel *pane_ = nullptr;
    std::vector<std::unique_ptr<hosttest::RecordingHost>> hosts_;
    std::map<tessform::TFormObject *, tessform::TItemControl *> controls_;
};

}  // namespace wxtest

#endif
