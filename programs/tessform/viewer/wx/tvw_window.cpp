// The viewer's window and its panes on wxWidgets: a panel in the container that
// hands its size, focus and activation to the viewer and runs the viewer's posted
// work from the event loop, and scrolled panes (units of 16 pixels) that paint the
// boxes without a window and report scrolling.
#include <chrono>
#include <cstdint>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include "pw_gui_wx.h"
#include "tessform/render/tr_codes.h"
#include "tessform/viewer/wx/tvw_views.h"

namespace tessform {
namespace {

wxColour colour_of(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

class TWxPane : public wxScrolledWindow {
public:
    TWxPane(wxWindow *parent, TFormPane &pane)
        : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL),
          pane_(pane) {
        SetScrollRate(TFormPane::kScrollUnit, TFormPane::kScrollUnit);
        Bind(wxEVT_PAINT, &TWxPane::OnPaint, this);
        Bind(wxEVT_SCROLLWIN_TOP, &TWxPane::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_BOTTOM, &TWxPane::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_LINEUP, &TWxPane::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_LINEDOWN, &TWxPane::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_PAGEUP, &TWxPane::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_PAGEDOWN, &TWxPane::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_THUMBTRACK, &TWxPane::OnScroll, this);
        Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &TWxPane::OnScroll, this);
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent &e) {
            e.Skip();
            pane_.EvSetFocus();
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent &e) {
            e.Skip();
            // Off the items, the status bar no longer speaks of one.
            pane_.viewer.program.SetStatusText("");
            // Over the pane itself the pointer is over no item's window: the note goes.
            if (pane_.viewer.msgTool) {
                const wxPoint p = ClientToScreen(e.GetPosition());
                pane_.viewer.msgTool->PointerMoved(nullptr, p.x, p.y);
            }
            pane_.pointerX = e.GetX();
            pane_.pointerY = e.GetY();
            pane_.viewer.SetMouseOverItem(nullptr, &pane_);
        });
    }

    void Place(int x, int y, int width, int height) {
        SetSize(x, y, width, height);
        width_ = width;
        height_ = height;
        ApplyRanges();
    }
    void SetScrollRanges(int horizontal, int vertical) {
        rangeX_ = horizontal;
        rangeY_ = vertical;
        ApplyRanges();
    }
    void ScrollRanges(int *horizontal, int *vertical) const {
        *horizontal = rangeX_;
        *vertical = rangeY_;
    }
    void ScrollTo(int unitX, int unitY) { Scroll(unitX, unitY); }
    void ScrollPosition(int *unitX, int *unitY) const { GetViewStart(unitX, unitY); }
    void Size(int *width, int *height) const {
        *width = width_;
        *height = height_;
    }
    void SetBorder(bool on) {
        SetWindowStyleFlag(on ? (GetWindowStyleFlag() | wxBORDER_SIMPLE) : (GetWindowStyleFlag() & ~wxBORDER_MASK));
    }
    void Invalidate() { Refresh(); }
    void InvalidateRect(int x, int y, int width, int height) { RefreshRect(wxRect(x, y, width, height)); }
    void SetBackground(uint32_t colour) {
        if (IsOpaque(colour)) SetBackgroundColour(colour_of(colour));
        Refresh();
    }
    // Every scroll (the bars, the wheel, keys, the viewer's own) moves the content
    // here: the controls the view now reaches are made before the uncovered part is
    // painted, so it shows them at once.
    void ScrollWindow(int dx, int dy, const wxRect *rect = nullptr) override {
        wxScrolledWindow::ScrollWindow(dx, dy, rect);
        pane_.RevealVisible();
    }

protected:
    // The pane scrolls to a focused item by its own rules (ScrollToItem, from the item's
    // focus): the toolkit's own scrolling to a focused child is not wanted besides, and
    // it asks the display where the child and the pane are (four round trips) each time.
    bool ShouldScrollToChildOnFocus(wxWindow *) override { return false; }

private:
    void ApplyRanges() {
        // The virtual size is the window's plus the ranges: a range covers the overflow.
        // A pane smaller than the toolkit's smallest bars (the tool bar's pane of a form
        // without one, placed at no height; a pane while the frame is still being sized)
        // keeps its ranges for later but has no bar: given less room than its minimum a
        // bar draws wrongly and the toolkit complains on standard error.  The toolkit
        // decides itself whether its bars are shown, so they are turned off while there
        // is no room, not only left without a range.
        const bool room = RoomForBars();
        if (room != barsOn_) {
            barsOn_ = room;
            const wxScrollbarVisibility shown = room ? wxSHOW_SB_DEFAULT : wxSHOW_SB_NEVER;
            ShowScrollbars(shown, shown);
        }
        if (!room) {
            SetVirtualSize(width_, height_);
            return;
        }
        SetVirtualSize(width_ + rangeX_ * TFormPane::kScrollUnit, height_ + rangeY_ * TFormPane::kScrollUnit);
    }
    bool RoomForBars() const {
#ifdef __WXGTK__
        int vw = 0, vh = 0, hw = 0, hh = 0;
        if (m_scrollBar[ScrollDir_Vert]) pwgui::NativeMinimumSize(m_scrollBar[ScrollDir_Vert], &vw, &vh);
        if (m_scrollBar[ScrollDir_Horz]) pwgui::NativeMinimumSize(m_scrollBar[ScrollDir_Horz], &hw, &hh);
        return width_ >= vw + hw && height_ >= vh + hh;
#else
        return true;
#endif
    }
    void OnScroll(wxScrollWinEvent &e) {
        e.Skip();
        CallAfter([this] { pane_.Scrolled(); });
    }
    void OnPaint(wxPaintEvent &) {
        wxPaintDC dc(this);
        DoPrepareDC(dc);
        // Boxes without a window are the pane's to paint.
        for (TFormObject *o : pane_.paintList) {
            if (!o || o->visible == kVisibleOff || o->typeCode == FL_ITEM_SPACER) continue;
            dc.SetPen(o->borderWidth ? *wxBLACK_PEN : *wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colour_of(pane_.viewer.BackgroundColour(o))));
            dc.DrawRectangle(o->layout.x, o->layout.y, o->layout.width + 1, o->layout.height + 1);
        }
    }

    TFormPane &pane_;
    int rangeX_ = 0, rangeY_ = 0, width_ = 0, height_ = 0;
    bool barsOn_ = true;  // the toolkit may show the bars (they fit in the pane)
};

// The pane's window belongs to wx (a child of the viewer's window); the pane keeps
// this forwarding handle to it.
class TWxPaneHandle : public TPaneWindow {
public:
    explicit TWxPaneHandle(TWxPane *pane) : pane_(pane) {}
    wxWindow *Handle() override { return pane_; }
    void Place(int x, int y, int width, int height) override { pane_->Place(x, y, width, height); }
    void SetScrollRanges(int horizontal, int vertical) override { pane_->SetScrollRanges(horizontal, vertical); }
    void ScrollRanges(int *horizontal, int *vertical) const override { pane_->ScrollRanges(horizontal, vertical); }
    void ScrollTo(int unitX, int unitY) override { pane_->ScrollTo(unitX, unitY); }
    void ScrollPosition(int *unitX, int *unitY) const override { pane_->ScrollPosition(unitX, unitY); }
    void Size(int *width, int *height) const override { pane_->Size(width, height); }
    void SetBorder(bool on) override { pane_->SetBorder(on); }
    void Enable(bool enabled) override { pane_->Enable(enabled); }
    bool IsEnabled() const override { return pane_->IsThisEnabled(); }
    void Invalidate() override { pane_->Invalidate(); }
    void InvalidateRect(int x, int y, int width, int height) override { pane_->InvalidateRect(x, y, width, height); }
    void Update() override { pane_->Update(); }
    void SetFocus() override { pane_->SetFocus(); }
    void SetBackground(uint32_t colour) override { pane_->SetBackground(colour); }

private:
    TWxPane *pane_;
};

// The user's input the program has had (pointer and key events), counted.  The pointer
// cannot come into a viewer's window without an event reaching the program: the
// window under it is the program's, and X tells it of the crossing (also when a
// window is mapped or moved under a pointer that stays still).
class InputEvents : public wxEventFilter {
public:
    static uint64_t Count() {
        static InputEvents *filter = [] {
            auto *made = new InputEvents;
            wxEvtHandler::AddFilter(made);
            return made;
        }();
        return filter->count_;
    }
    int FilterEvent(wxEvent &event) override {
        if (event.IsKindOf(wxCLASSINFO(wxMouseEvent)) || event.IsKindOf(wxCLASSINFO(wxKeyEvent))) ++count_;
        return Event_Skip;
    }

private:
    uint64_t count_ = 0;
};

class TWxViewer : public wxPanel {
public:
    TWxViewer(TFormViewer &viewer, wxWindow *parent)
        : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL), viewer_(viewer) {
        Hide();
        Bind(wxEVT_SIZE, [this](wxSizeEvent &e) {
            e.Skip();
            const wxSize s = GetClientSize();
            if (s.GetWidth() > 0 && s.GetHeight() > 0 && viewer_.toolbarPane && viewer_.pagePane)
                viewer_.EvSize(s.GetWidth(), s.GetHeight());
        });
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent &e) {
            e.Skip();
            viewer_.EvSetFocus();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
            e.Skip();
            viewer_.EvKillFocus();
        });
        Bind(wxEVT_MOVE, [this](wxMoveEvent &e) {
            e.Skip();
            viewer_.EvMove();
        });
        // Every viewer of a container fills it, one above the other: the one in front
        // is the one shown.
        if (parent) parent->Bind(wxEVT_SIZE, &TWxViewer::OnContainerSize, this);
        // The frame's activation is the viewer's: its note is held while the frame is
        // inactive.
        top_ = parent ? wxGetTopLevelParent(parent) : nullptr;
        if (top_) top_->Bind(wxEVT_ACTIVATE, &TWxViewer::OnActivate, this);
        // The viewer moves on the screen with its frame (a window manager places and
        // moves frames), while the note stays where it was put: a move of the frame is
        // one of the viewer's.
        if (top_) top_->Bind(wxEVT_MOVE, &TWxViewer::OnFrameMove, this);
    }
    ~TWxViewer() override {
        *alive_ = false;
        if (wxWindow *parent = GetParent()) parent->Unbind(wxEVT_SIZE, &TWxViewer::OnContainerSize, this);
        if (top_) top_->Unbind(wxEVT_ACTIVATE, &TWxViewer::OnActivate, this);
        if (top_) top_->Unbind(wxEVT_MOVE, &TWxViewer::OnFrameMove, this);
    }

    std::unique_ptr<TPaneWindow> MakePane(TFormPane &pane) {
        // The pane window is a child: wx destroys it with the viewer's window.
        return std::make_unique<TWxPaneHandle>(new TWxPane(this, pane));
    }
    bool Post(std::function<void()> work) {
        CallAfter([token = std::weak_ptr<bool>(alive_), work = std::move(work)] {
            if (auto alive = token.lock(); alive && *alive) work();
        });
        return true;
    }
    void Invalidate() { Refresh(); }
    void FillContainer() {
        if (wxWindow *p = GetParent()) {
            const wxSize s = p->GetClientSize();
            if (s.GetWidth() > 0 && s.GetHeight() > 0) wxPanel::SetSize(0, 0, s.GetWidth(), s.GetHeight());
        }
    }
    void ClientSize(int *width, int *height) const { GetClientSize(width, height); }
    // Asked on every pass of the loop.  Where the pointer is costs three questions to
    // the display; outside the window at the last look, and no input since, it is still
    // outside: the display is asked again only after input, and at least once a second.
    bool PointerInside() const {
        const uint64_t input = InputEvents::Count();
        const auto now = std::chrono::steady_clock::now();
        if (!pointerOutside_ || input != inputAtLook_ || now - lookedAt_ >= std::chrono::seconds(1)) {
            const wxPoint p = ScreenToClient(wxGetMousePosition());
            pointerOutside_ = !GetClientRect().Contains(p);
            inputAtLook_ = input;
            lookedAt_ = now;
        }
        return !pointerOutside_;
    }

    /* Shown as the viewer asks, unless another viewer of the container is in front. */
    void ShowAsAsked(bool shown) {
        asked_ = shown;
        Apply();
    }
    /* In front of the container's other viewers.  They fill the same room, and GTK
     * draws sibling windows in the order they were made whatever their stacking: the
     * ones behind are hidden until they come to the front again. */
    void BringAbove() {
        if (wxWindow *parent = GetParent())
            for (wxWindow *sibling : parent->GetChildren())
                if (auto *other = dynamic_cast<TWxViewer *>(sibling); other && other != this) {
                    other->behind_ = true;
                    other->Apply();
                }
        behind_ = false;
        Apply();
        Raise();
    }

private:
    void Apply() {
        const bool shown = asked_ && !behind_;
        if (shown != IsShown()) wxPanel::Show(shown);
    }
    void OnContainerSize(wxSizeEvent &e) {
        e.Skip();
        FillContainer();
    }
    void OnFrameMove(wxMoveEvent &e) {
        e.Skip();
        viewer_.EvMove();
    }
    void OnActivate(wxActivateEvent &e) {
        e.Skip();
        if (IsShown()) viewer_.EvActivate(e.GetActive());
    }
    TFormViewer &viewer_;
    wxWindow *top_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool asked_ = false, behind_ = false;
    mutable bool pointerOutside_ = false;
    mutable uint64_t inputAtLook_ = 0;
    mutable std::chrono::steady_clock::time_point lookedAt_;
};

// The window belongs to wx once made: the viewer keeps a pointer that destroys it.
class TWxViewerHandle : public TViewerWindow {
public:
    explicit TWxViewerHandle(TWxViewer *window) : window_(window) {}
    ~TWxViewerHandle() override {
        if (window_) window_->Destroy();
    }
    std::unique_ptr<TPaneWindow> MakePane(TFormPane &pane) override { return window_->MakePane(pane); }
    bool Post(std::function<void()> work) override { return window_->Post(std::move(work)); }
    void Show(bool shown) override { window_->ShowAsAsked(shown); }
    void Enable(bool enabled) override { window_->Enable(enabled); }
    bool IsEnabled() const override { return window_->IsEnabled(); }
    void Invalidate() override { window_->Invalidate(); }
    void SetFocus() override { window_->SetFocus(); }
    void Raise() override { window_->BringAbove(); }
    void SetSize(int x, int y, int width, int height) override { window_->SetSize(x, y, width, height); }
    void FillContainer() override { window_->FillContainer(); }
    void ClientSize(int *width, int *height) const override { window_->ClientSize(width, height); }
    bool PointerInside() const override { return window_->PointerInside(); }
    wxWindow *Handle() override { return window_; }
    ItemControlFactory PlainControlFactory() override { return MakePlainWxControl; }

private:
    TWxViewer *window_;
};

}  // namespace

std::unique_ptr<TViewerWindow> MakeViewerWindow(TFormViewer &viewer, wxWindow *parent) {
    if (!parent) return nullptr;
    return std::make_unique<TWxViewerHandle>(new TWxViewer(viewer, parent));
}

}  // namespace tessform
