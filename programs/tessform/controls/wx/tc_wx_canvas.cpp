#include "tessform/controls/wx/tc_wx_canvas.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "pw_memory_guard.h"
#include "pw_text_layout.h"

namespace tessform {

namespace {

// A colour that is drawn: not "no colour", not transparent (a high byte of 16 or more).
bool drawn(uint32_t colour) { return colour <= 0x0FFFFFFFu; }

// Clips what is drawn to r while it lives, and gives the clip before back after.
class ClipScope {
public:
    ClipScope(wxDC &dc, const TRect &r) {
        const int w = std::max(0, r.right - r.left), h = std::max(0, r.bottom - r.top);
        if (auto *gcdc = dynamic_cast<wxGCDC *>(&dc)) gc_ = gcdc->GetGraphicsContext();
        if (gc_) {
            gc_->PushState();
            gc_->Clip(r.left, r.top, w, h);
        } else {
            clipper_ = new wxDCClipper(dc, wxRect(r.left, r.top, w, h));
        }
    }
    ~ClipScope() {
        if (gc_)
            gc_->PopState();
        else
            delete clipper_;
    }
    ClipScope(const ClipScope &) = delete;
    ClipScope &operator=(const ClipScope &) = delete;

private:
    wxGraphicsContext *gc_ = nullptr;
    wxDCClipper *clipper_ = nullptr;
};

}  // namespace

wxColour ToWxColour(uint32_t colour) {
    return wxColour(static_cast<unsigned char>(colour & 0xFF), static_cast<unsigned char>((colour >> 8) & 0xFF),
                    static_cast<unsigned char>((colour >> 16) & 0xFF));
}

void TWxCanvas::Pens(uint32_t outline, uint32_t fill) {
    dc_.SetPen(!drawn(outline) ? *wxTRANSPARENT_PEN : wxPen(ToWxColour(outline), 1));
    dc_.SetBrush(!drawn(fill) ? *wxTRANSPARENT_BRUSH : wxBrush(ToWxColour(fill)));
}

// Each drawing call first ends a program whose memory ran out since the last one
// (print mode), before the libraries under it meet the failure themselves.
void TWxCanvas::Line(int x1, int y1, int x2, int y2, uint32_t colour, int width) {
    pw::memory_guard::Check();
    if (!drawn(colour)) return;
    if (width <= 1 && (x1 == x2 || y1 == y2)) {
        // The unit-wide band the screen's points cover, the end point left out.
        if (x1 == x2 && y1 == y2) return;
        const TRect band = y1 == y2 ? TRect{std::min(x1, x2 + 1), y1, std::max(x1 + 1, x2), y1 + 1}
                                    : TRect{x1, std::min(y1, y2 + 1), x1 + 1, std::max(y1 + 1, y2)};
        FillRect(band, colour);
        return;
    }
    // Slanted lines point by point on the screen, so every device leaves the end point
    // out alike; paper strokes them (points of a scaled DC would print as dots).
    if (width <= 1 && !paper_) {
        dc_.SetPen(wxPen(ToWxColour(colour), 1));
        for (const TPoint &p : LinePoints(x1, y1, x2, y2)) dc_.DrawPoint(p.x, p.y);
        return;
    }
    dc_.SetPen(wxPen(ToWxColour(colour), width));
    dc_.DrawLine(x1, y1, x2, y2);
}

void TWxCanvas::FillRect(const TRect &r, uint32_t colour) {
    pw::memory_guard::Check();
    if (!drawn(colour) || r.right <= r.left || r.bottom <= r.top) return;
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.SetBrush(wxBrush(ToWxColour(colour)));
    dc_.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TWxCanvas::Rectangle(const TRect &r, uint32_t outline, uint32_t fill) {
    pw::memory_guard::Check();
    if (r.right <= r.left || r.bottom <= r.top) return;
    FillRect(r, fill);
    if (!drawn(outline)) return;
    // The outline as four unit-wide bands: square corners on every device.
    Line(r.left, r.top, r.right, r.top, outline);
    Line(r.left, r.bottom - 1, r.right, r.bottom - 1, outline);
    Line(r.left, r.top, r.left, r.bottom, outline);
    Line(r.right - 1, r.top, r.right - 1, r.bottom, outline);
}

void TWxCanvas::Ellipse(const TRect &r, uint32_t outline, uint32_t fill) {
    pw::memory_guard::Check();
    if (r.right <= r.left || r.bottom <= r.top) return;
    Pens(outline, fill);
    dc_.DrawEllipse(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TWxCanvas::Arc(const TRect &r, ArcHalf half, uint32_t colour) {
    pw::memory_guard::Check();
    if (!drawn(colour) || r.right <= r.left || r.bottom <= r.top) return;
    dc_.SetPen(wxPen(ToWxColour(colour), 1));
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    // The upper-left half runs from 45 to 225 degrees.
    if (half == ArcHalf::UpperLeft)
        dc_.DrawEllipticArc(r.left, r.top, r.right - r.left, r.bottom - r.top, 45, 225);
    else
        dc_.DrawEllipticArc(r.left, r.top, r.right - r.left, r.bottom - r.top, 225, 405);
}

void TWxCanvas::Polygon(const std::vector<TPoint> &points, uint32_t outline, uint32_t fill) {
    pw::memory_guard::Check();
    if (points.size() < 3) return;
    std::vector<wxPoint> p;
    for (const TPoint &q : points) p.emplace_back(q.x, q.y);
    Pens(outline, fill);
    dc_.DrawPolygon(static_cast<int>(p.size()), p.data());
}

void TWxCanvas::Text(const TRect &box, const std::string &text, const pwgui::FontDesc &font, uint32_t colour,
                     unsigned flags) {
    pw::memory_guard::Check();
    if (text.empty() || !drawn(colour)) return;
    pwgui::TextLayout layout;
    const pwgui::Rect r{box.left, box.top, box.right - box.left, box.bottom - box.top};
    // What the box shows of the text: a field may hold far more than its box.
    if (!pwgui::LayoutShownText(*layout_, font, text, r, flags & ~pwgui::kTextCalcRect, &layout)) return;
    dc_.SetFont(pwgui::MakeWxFont(font));
    dc_.SetTextForeground(ToWxColour(colour));
    dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    ClipScope clip(dc_, box);
    for (const pwgui::TextLine &line : layout.lines) {
        std::string shown = line.text;
        for (char &c : shown)
            if (c == '\t') c = ' ';
        dc_.DrawText(pwgui::ToWx(shown), box.left + line.x, box.top + line.y);
    }
}

int TWxCanvas::MeasureTextHeight(const TRect &box, const std::string &text, const pwgui::FontDesc &font,
                                 unsigned flags) {
    pw::memory_guard::Check();
    pwgui::TextLayout layout;
    const pwgui::Rect r{box.left, box.top, box.right - box.left, box.bottom - box.top};
    // Of a text taller than the box, at least the box's height: enough to centre by.
    if (!pwgui::LayoutShownText(*layout_, font, text, r, flags & ~pwgui::kTextCalcRect, &layout)) return 0;
    return layout.textHeight;
}

void TWxCanvas::Invert(const TRect &r) {
    if (paper_) return;  // printing never shows a selection
    dc_.SetLogicalFunction(wxINVERT);
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.SetBrush(*wxBLACK_BRUSH);
    dc_.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
    dc_.SetLogicalFunction(wxCOPY);
}

void TWxCanvas::Image(const TRect &dest, const std::vector<uint32_t> &pixels, int width, int height,
                      const TRect &clip) {
    pw::memory_guard::Check();
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (dw <= 0 || dh <= 0 || width <= 0 || height <= 0) return;
    if (pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return;
    wxImage image(width, height);
    unsigned char *data = image.GetData();
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
        data[3 * i] = static_cast<unsigned char>(pixels[i] & 0xFF);
        data[3 * i + 1] = static_cast<unsigned char>((pixels[i] >> 8) & 0xFF);
        data[3 * i + 2] = static_cast<unsigned char>((pixels[i] >> 16) & 0xFF);
    }
    if (dw != width || dh != height) image.Rescale(dw, dh, wxIMAGE_QUALITY_NEAREST);
    ClipScope clipped(dc_, clip);
    dc_.DrawBitmap(wxBitmap(image), dest.left, dest.top);
}

}  // namespace tessform
