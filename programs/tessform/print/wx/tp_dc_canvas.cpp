/*
 * tp_dc_canvas.cpp - the drawing target on a wxDC (see tp_dc_canvas.h).
 */
#include "tessform/print/wx/tp_dc_canvas.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/image.h>
#include <wx/pen.h>

#include "pw_gui_wx.h"
#include "pw_text_layout.h"

namespace tessform {

namespace {

// Draws canvas operations on a wxDC. Shapes set pen and brush through Select and then make one DC
// call, so nothing left from an earlier shape shows; text is broken into lines by LayoutText with
// metrics_ and drawn line by line, and images are converted, stretched and cropped before they are
// drawn. Colours carry red in the lowest byte, then green, then blue: 0x00FF8000 becomes red 0,
// green 128, blue 255.
wxColour colour_of(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Values with any of the top four bits set count as no colour: 0x0FFFFFFF is still drawn,
// 0x10000000 is not.
bool drawn(uint32_t c) { return c != TCanvas::kNoColour && c <= 0x0FFFFFFFu; }

}  // namespace

// Sets both tools each time; a colour that is not drawn becomes a transparent tool, which lets one
// call give an outline alone, a fill alone or both.
void TDcCanvas::Select(uint32_t outline, uint32_t fill, int width) {
    dc_.SetPen(drawn(outline) ? wxPen(colour_of(outline), width) : *wxTRANSPARENT_PEN);
    dc_.SetBrush(drawn(fill) ? wxBrush(colour_of(fill)) : *wxTRANSPARENT_BRUSH);
}

void TDcCanvas::Line(int x1, int y1, int x2, int y2, uint32_t colour, int width) {
    if (!drawn(colour)) return;
    Select(colour, kNoColour, width);
    dc_.DrawLine(x1, y1, x2, y2);
}

void TDcCanvas::FillRect(const TRect &r, uint32_t colour) {
    if (!drawn(colour) || r.Width() <= 0 || r.Height() <= 0) return;
    Select(kNoColour, colour);
    dc_.DrawRectangle(r.left, r.top, r.Width(), r.Height());
}

void TDcCanvas::Rectangle(const TRect &r, uint32_t outline, uint32_t fill) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    Select(outline, fill);
    dc_.DrawRectangle(r.left, r.top, r.Width(), r.Height());
}

void TDcCanvas::Ellipse(const TRect &r, uint32_t outline, uint32_t fill) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    Select(outline, fill);
    dc_.DrawEllipse(r.left, r.top, r.Width(), r.Height());
}

// wx counts angles in degrees counterclockwise from three o'clock, so 45 to 225 runs over the top
// and left, and 225 to 405 over the bottom and right. The transparent brush keeps the sector from
// being filled.
void TDcCanvas::Arc(const TRect &r, ArcHalf half, uint32_t colour) {
    if (!drawn(colour)) return;
    Select(colour, kNoColour);
    const double start = half == ArcHalf::UpperLeft ? 45 : 225;
    dc_.DrawEllipticArc(r.left, r.top, r.Width(), r.Height(), start, start + 180);
}

// The DC joins the last point to the first, so callers need not repeat it.
void TDcCanvas::Polygon(const std::vector<TPoint> &points, uint32_t outline, uint32_t fill) {
    if (points.size() < 2) return;
    std::vector<wxPoint> p;
    for (const TPoint &q : points) p.emplace_back(q.x, q.y);
    Select(outline, fill);
    dc_.DrawPolygon(static_cast<int>(p.size()), p.data());
}

void TDcCanvas::Text(const TRect &box, const std::string &text, const pwgui::FontDesc &font, uint32_t colour,
                     unsigned flags) {
    if (!drawn(colour) || text.empty()) return;
    pwgui::TextLayout layout;
    // Drawing clears kTextCalcRect where MeasureTextHeight sets it; both otherwise lay out with
    // the same metrics and box, so their line breaks rest on the same measures.
    if (!pwgui::LayoutText(metrics_, font, text, pwgui::Rect{box.left, box.top, box.Width(), box.Height()},
                           flags & ~pwgui::kTextCalcRect, &layout))
        return;
    dc_.SetFont(pwgui::MakeWxFont(font));
    dc_.SetTextForeground(colour_of(colour));
    dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Line positions are relative to the box, hence the added corner.
    for (const pwgui::TextLine &line : layout.lines)
        dc_.DrawText(pwgui::ToWx(line.text), box.left + line.x, box.top + line.y);
}

// A layout that fails counts as height 0.
int TDcCanvas::MeasureTextHeight(const TRect &box, const std::string &text, const pwgui::FontDesc &font,
                                 unsigned flags) {
    pwgui::TextLayout layout;
    if (!pwgui::LayoutText(metrics_, font, text, pwgui::Rect{box.left, box.top, box.Width(), box.Height()},
                           flags | pwgui::kTextCalcRect, &layout))
        return 0;
    return layout.bounds.height;
}

void TDcCanvas::Invert(const TRect &) {
    // Printing never shows a selection: nothing is inverted on paper.
}

void TDcCanvas::Image(const TRect &dest, const std::vector<uint32_t> &pixels, int width, int height,
                      const TRect &clip) {
    const TRect shown{std::max(dest.left, clip.left), std::max(dest.top, clip.top), std::min(dest.right, clip.right),
                      std::min(dest.bottom, clip.bottom)};
    // An empty intersection or a pixel buffer shorter than width times height draws nothing. The
    // product is taken in size_t so that large dimensions do not overflow int.
    if (dest.Width() <= 0 || dest.Height() <= 0 || shown.Width() <= 0 || shown.Height() <= 0 || width <= 0 ||
        height <= 0 || pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return;
    wxImage image(width, height);
    unsigned char *data = image.GetData();
    // wxImage holds three bytes per pixel in red, green, blue order; the top byte of each source
    // pixel is dropped, so it has no effect on the result.
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
        data[3 * i] = static_cast<unsigned char>(pixels[i] & 0xFF);
        data[3 * i + 1] = static_cast<unsigned char>((pixels[i] >> 8) & 0xFF);
        data[3 * i + 2] = static_cast<unsigned char>((pixels[i] >> 16) & 0xFF);
    }
    // The image stretched to its place, and only the part inside the clip kept.
    image.Rescale(dest.Width(), dest.Height(), wxIMAGE_QUALITY_NEAREST);
    // Cropping follows the stretch because the offsets are in destination units: with dest.left 10
    // and clip.left 30, the first 20 stretched columns are cut and drawing starts at 30.
    image = image.GetSubImage(wxRect(shown.left - dest.left, shown.top - dest.top, shown.Width(), shown.Height()));
    dc_.DrawBitmap(wxBitmap(image), shown.left, shown.top);
}

}  // namespace tessform
