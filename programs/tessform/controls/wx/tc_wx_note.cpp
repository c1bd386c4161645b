// The message note's window: a popup beside the item that paints the note's texts
// in their colours on the note's light yellow, and copies the note into the main
// frame's status bar.  It never takes input: clicks and the pointer pass through it to
// the items it lies over.
#include <dlfcn.h>

#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/popupwin.h>
#include <wx/statusbr.h>

#include "pw_gui_wx.h"
#include "pw_text_layout.h"
#include "pws_stubs.h"
#include "tessform/controls/wx/tc_wx_canvas.h"
#include "tessform/controls/tc_message_note.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {
namespace {

// Makes a popup take no pointer input: an empty input shape, so that a click where the
// note lies reaches the field below it (the note lies beside its item, often over the
// next one).  The toolkit's calls are bound by name: its headers are not at hand.
void PassPointerThrough(wxWindow *window) {
#ifdef __WXGTK__
    using NewRegion = void *(*)();
    using Shape = void (*)(void *, void *);
    using Destroy = void (*)(void *);
    static const auto make = reinterpret_cast<NewRegion>(dlsym(RTLD_DEFAULT, "cairo_region_create"));
    static const auto shape = reinterpret_cast<Shape>(dlsym(RTLD_DEFAULT, "gtk_widget_input_shape_combine_region"));
    static const auto destroy = reinterpret_cast<Destroy>(dlsym(RTLD_DEFAULT, "cairo_region_destroy"));
    void *widget = window ? static_cast<void *>(window->GetHandle()) : nullptr;
    if (!widget || !make || !shape || !destroy) return;
    void *none = make();
    if (!none) return;
    shape(widget, none);
    destroy(none);
#else
    (void)window;
#endif
}

class TWxMessageNote : public TMsgTool, public TNoteSurface {
public:
    TWxMessageNote(TControlHost *host, wxWindow *viewer) : TMsgTool(this), host_(host), viewer_(viewer) {}
    ~TWxMessageNote() override {
        if (viewer_) viewer_->Unbind(wxEVT_DESTROY, &TWxMessageNote::OnViewerGone, this);
        if (window_) window_->Destroy();
    }

    bool ItemScreenRect(TFormObject *item, pwgui::Rect *rect) override {
        TItemControl *control = ControlOf(item);
        wxWindow *w = control ? (control->EditWindow() ? control->EditWindow() : control->Window()) : nullptr;
        if (!w || !w->IsShown()) return false;
        const wxRect r = w->GetScreenRect();
        *rect = pwgui::Rect{r.x, r.y, r.width, r.height};
        return true;
    }
    pwgui::Rect ViewerScreenRect() override {
        if (!Viewer()) return pwgui::Rect{};
        const wxRect r = viewer_->GetScreenRect();
        return pwgui::Rect{r.x, r.y, r.width, r.height};
    }
    int ScreenWidth() override { return wxGetClientDisplayRect().GetRight() + 1; }
    int ScreenHeight() override { return wxGetClientDisplayRect().GetBottom() + 1; }
    pwgui::FontMetrics *Metrics() override { return &metrics_; }
    pwgui::FontDesc Font() override {
        pwgui::FontDesc f;
        f.face = "Arial";
        f.pixelHeight = 13;
        return f;
    }
    void Place(const pwgui::Rect &r) override {
        if (NoteWindow()) window_->SetSize(r.x, r.y, std::max(1, r.width), std::max(1, r.height));
    }
    void ShowWindow(bool shown) override {
        if (!(shown ? NoteWindow() : window_)) return;
        if (shown) {
            window_->Show();
            window_->Refresh(false);
        } else {
            window_->Hide();
        }
    }
    void StatusText(const std::string &line) override {
        wxFrame *frame = Frame();
        if (frame && frame->GetStatusBar()) frame->SetStatusText(pwgui::ToWx(line));
    }
    void ClearStatusText(const std::string &line) override {
        wxFrame *frame = Frame();
        if (frame && frame->GetStatusBar() && frame->GetStatusBar()->GetStatusText() == pwgui::ToWx(line))
            frame->SetStatusText(wxString());
    }
    std::string ErrorMessage(TFormObject *item) override {
        const char *m = item && item->itemNode ? FTGetMessageByNode(item->itemNode) : nullptr;
        return m ? m : std::string();
    }

private:
    // The note is made with its viewer, before the viewer's window exists: it finds
    // that window, and makes its own popup over it, when it first has to show.
    wxWindow *Viewer() {
        if (!viewer_ && host_ && !viewerGone_) {
            viewer_ = host_->DialogOwner();
            // The viewer's window may go before the note (and takes the popup with it).
            if (viewer_) viewer_->Bind(wxEVT_DESTROY, &TWxMessageNote::OnViewerGone, this);
        }
        return viewer_;
    }
    // The frame the viewer's window sits in, if its top window is one (asked of the
    // window itself: a cast down before the check is undefined for another class).
    wxFrame *Frame() {
        wxWindow *top = Viewer() ? wxGetTopLevelParent(viewer_) : nullptr;
        return top && top->IsKindOf(wxCLASSINFO(wxFrame)) ? static_cast<wxFrame *>(top) : nullptr;
    }
    void OnViewerGone(wxWindowDestroyEvent &e) {
        e.Skip();
        if (e.GetEventObject() != viewer_) return;
        viewer_ = nullptr;
        window_ = nullptr;
        viewerGone_ = true;
    }
    wxPopupWindow *NoteWindow() {
        if (!window_ && Viewer()) {
            window_ = new wxPopupWindow(viewer_, wxBORDER_SIMPLE);
            window_->SetBackgroundStyle(wxBG_STYLE_PAINT);
            window_->Bind(wxEVT_PAINT, [this](wxPaintEvent &) { PaintNote(); });
            PassPointerThrough(window_);
        }
        return window_;
    }
    void PaintNote() {
        wxPaintDC dc(window_);
        TWxCanvas canvas(dc);
        const wxSize s = window_->GetClientSize();
        // The note's own light yellow, never the theme's tooltip colour: the texts'
        // colours are chosen for it (a dark theme's tooltip would hide the dark help text
        // and the red and blue ones with it).
        canvas.FillRect(TRect{0, 0, s.x, s.y}, kNoteBackground);
        for (const TNoteText &t : texts())
            canvas.Text(TRect{t.rect.x, t.rect.y, t.rect.x + t.rect.width, t.rect.y + t.rect.height}, t.text, Font(),
                        t.colour, pwgui::kTextWordBreak | pwgui::kTextNoPrefix);
    }

    TControlHost *host_;
    wxWindow *viewer_;
    bool viewerGone_ = false;
    wxPopupWindow *window_ = nullptr;
    pwgui::WxFontMetrics metrics_;
};

}  // namespace

std::unique_ptr<TMessageNote> MakeWxMessageNote(TControlHost *host, wxWindow *viewerWindow) {
    return std::make_unique<TWxMessageNote>(host, viewerWindow);
}

}  // namespace tessform
