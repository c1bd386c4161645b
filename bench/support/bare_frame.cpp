// The peer of the viewer's first paint: the least a wx program shows, a frame with one
// text control on a panel in the page colour of the benchmarks' forms, started and read
// off the screen as the viewer is.  What the viewer takes beyond it is its own: the
// form's read and layout, its controls, its bars.  Not named bench_*: it is run by the
// viewer's row, not by make bench.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace {

class BareFrameApp : public wxApp {
public:
    bool OnInit() override {
        auto *frame = new wxFrame(nullptr, wxID_ANY, "Bare frame", wxDefaultPosition, wxSize(816, 700));
        auto *panel = new wxPanel(frame);
        panel->SetBackgroundColour(wxColour(255, 255, 240));
        new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(24, 24), wxSize(300, -1));
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareFrameApp);
