// The faces the owner-drawn controls paint: borders by press state, buttons, checks,
// radios, popups and list rows.  A face reads only the TFace it is handed, never the
// form, and paints only inside the rectangle it is given.
#include "tessform/controls/tc_faces.h"

#include <algorithm>

#include "pw_text_layout.h"
#include "tessform/render/tr_colors.h"

namespace tessform {
namespace {

// The four edges of the border scheme at an inset, in the shrunk rectangle whose
// right and bottom are its last column and row.
void left_edge(TCanvas &c, const TRect &r, int x, uint32_t colour) {
    // The + 1 makes up for Line leaving out its end point, so the last row is painted. The left
    // edge owns both of its corners, and the top and bottom edges therefore start one column
    // further in. In {0, 0, 9, 9} at inset 0 it covers rows 0 to 9 and the top edge columns 1 to
    // 9.
    c.Line(r.left + x, r.top + x, r.left + x, r.bottom - x + 1, colour);
}
void top_edge(TCanvas &c, const TRect &r, int x, uint32_t colour) {
    c.Line(r.left + x + 1, r.top + x, r.right - x + 1, r.top + x, colour);
}
void right_edge(TCanvas &c, const TRect &r, int x, uint32_t colour) {
    // Starts one row below the top edge, which keeps the upper right corner in the top edge's
    // colour; the lower right corner is shared with the bottom edge.
    c.Line(r.right - x, r.top + x + 1, r.right - x, r.bottom - x + 1, colour);
}
void bottom_edge(TCanvas &c, const TRect &r, int x, uint32_t colour) {
    c.Line(r.left + x + 1, r.bottom - x, r.right - x + 1, r.bottom - x, colour);
}
void top_left(TCanvas &c, const TRect &r, int x, uint32_t colour) {
    left_edge(c, r, x, colour);
    top_edge(c, r, x, colour);
}
void bottom_right(TCanvas &c, const TRect &r, int x, uint32_t colour) {
    bottom_edge(c, r, x, colour);
    right_edge(c, r, x, colour);
}

// Any value other than centre or right is treated as left.
unsigned justify_flags(int justify) {
    return justify == kJustifyCenter ? pwgui::kTextCenter : justify == kJustifyRight ? pwgui::kTextRight
                                                                                     : pwgui::kTextLeft;
}

TRect inset(const TRect &r, int by) { return TRect{r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Text centred in height inside a box: moved down by half the room left, never up.
void centred_text(TCanvas &canvas, TRect box, int faceHeight, const std::string &text, const TFace &face,
                  uint32_t colour, unsigned flags) {
    // Only the top of the box moves, its bottom stays. A face 30 high with text 12 high moves the
    // text down 9; text as high as the face or higher starts at the top of the box.
    const int height = canvas.MeasureTextHeight(box, text, face.font, flags);
    if (height < faceHeight) box.top += (faceHeight - height) / 2;
    canvas.Text(box, text, face.font, colour, flags);
}

}  // namespace

// Label wins over pressed and pressed over focused, so a button that is both shows the pressed
// border.
BorderState ButtonBorderState(bool pressed, bool focused, bool label) {
    if (label) return BorderState::Label;
    if (pressed) return BorderState::Pressed;
    return focused ? BorderState::Focused : BorderState::Neither;
}

// The border table: for each state, the lines in the order they are drawn.
struct BorderLine {
    bool topLeft;  // the top and left edges, else the bottom and right ones
    int inset;
    uint32_t colour;
};
struct BorderRow {
    BorderState state;
    BorderLine lines[5];
    // How many of the five lines are used. The label row fills four, and its fifth is zeroed,
    // which read as a line would be a black one at the bottom and right; the count keeps it from
    // being drawn.
    int count;
};
constexpr BorderRow kBorderTable[] = {
    {BorderState::Pressed,
     {{true, 0, kBlack}, {true, 1, kDarkGrey}, {true, 2, kDarkGrey}, {false, 1, kLightGrey}, {false, 0, kWhite}}, 5},
    // focused: a black frame on all four edges, then white inside it at the top and left
    {BorderState::Focused,
     {{true, 0, kBlack}, {false, 0, kBlack}, {true, 1, kWhite}, {false, 1, kDarkGrey}, {false, 2, kLightGrey}}, 5},
    {BorderState::Neither,
     {{true, 0, kWhite}, {true, 1, kLightGrey}, {false, 0, kBlack}, {false, 1, kDarkGrey}, {false, 2, kLightGrey}}, 5},
    {BorderState::Label, {{true, 0, kDarkGrey}, {true, 1, kBlack}, {false, 0, kWhite}, {false, 1, kLightGrey}}, 4},
};

void DrawBorder3D(TCanvas &canvas, const TRect &r, BorderState state) {
    for (const BorderRow &row : kBorderTable) {
        if (row.state != state) continue;
        for (int i = 0; i < row.count; ++i) {
            const BorderLine &l = row.lines[i];
            if (l.topLeft)
                top_left(canvas, r, l.inset, l.colour);
            else
                bottom_right(canvas, r, l.inset, l.colour);
        }
    }
}

// Right and bottom are the last column and row of the face. Pressing moves the face one pixel down
// and right without changing its size: a shrunk rectangle ending at 19 gives 2 to 16 released and
// 3 to 17 pressed. This matches the table, where the pressed state has three lines at the top and
// left and two opposite, and the released states the reverse.
TRect ButtonFaceRect(const TRect &shrunk, bool pressed) {
    const int a = pressed ? 3 : 2;
    return TRect{shrunk.left + a, shrunk.top + a, shrunk.right + a - 5, shrunk.bottom + a - 5};
}

void PaintButton(TCanvas &canvas, int width, int height, const TFace &face, bool pressed, bool focused, bool label) {
    // A label never looks pressed or focused.
    if (label) pressed = focused = false;
    // One less than the size, as the border helpers want the last column and row. A button 80 by
    // 25 gives {0, 0, 79, 24} and a released face of columns 2 to 76 and rows 2 to 21.
    const TRect shrunk{0, 0, width - 1, height - 1};
    if (face.borderWidth > 0) DrawBorder3D(canvas, shrunk, ButtonBorderState(pressed, focused, label));
    const TRect f = ButtonFaceRect(shrunk, pressed);
    // A transparent background fills nothing: the pane shows through.
    if (IsOpaque(face.background))
        canvas.FillRect(TRect{f.left, f.top, f.right + 1, f.bottom + 1}, face.background & 0xFFFFFFu);
    const unsigned flags = justify_flags(face.justify) | pwgui::kTextWordBreak | pwgui::kTextNoPrefix |
                           pwgui::kTextExpandTabs | pwgui::kTextExternalLeading;
    // The + 1 turns the last column and row into the exclusive bounds the canvas uses. In a face
    // 20 rows high, text 13 high moves down 3, from row 3 to row 6.
    const TRect box{f.left + 1, f.top + 1, f.right + 1, f.bottom + 1};
    if (!face.text.empty()) centred_text(canvas, box, f.bottom - f.top + 1, face.text, face, face.fontColour, flags);
}

// Each further stroke moves the left end right, the low point up and the right end left by one
// pixel, thickening the mark inwards. The left end's height is taken from the width, so the box is
// expected to be about square. For a box 14 wide there are 3 strokes, the first from (0, 8)
// through (5, 14) towards (14, 0).
void DrawCheckMark(TCanvas &canvas, const TRect &box, uint32_t colour) {
    const int w = box.right - box.left;
    const int strokes = w / 7 + 1;
    for (int i = 0; i < strokes; ++i) {
        const TPoint a{box.left + i, box.top + w * 6 / 10};
        const TPoint b{box.left + w * 4 / 10, box.bottom - i};
        const TPoint c{box.right - i, box.top};
        canvas.Line(a.x, a.y, b.x, b.y, colour);
        canvas.Line(b.x, b.y, c.x, c.y, colour);
    }
}

void PaintCheckBox(TCanvas &canvas, const TRect &rect, const TFace &face, bool pressed, bool focused, bool printing) {
    // Printing draws the face alone in a rectangle one pixel larger on every side.
    const TRect whole = printing ? TRect{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1} : rect;
    // Three forms of the rectangle follow: shrunk for the border, box with its last column and row
    // included, and grown with the exclusive bounds that fills need. A square of 17 gives box 2 to
    // 13 and grown 2 to 14.
    const TRect shrunk{whole.left, whole.top, whole.right - 1, whole.bottom - 1};
    if (!printing && face.borderWidth > 0) DrawBorder3D(canvas, shrunk, ButtonBorderState(pressed, focused, false));
    const TRect box = ButtonFaceRect(shrunk, pressed);
    const TRect grown{box.left, box.top, box.right + 1, box.bottom + 1};
    if (!face.active) {
        if (!face.on) {
            // An inactive box that is off gets nested frames 2 pixels apart. They must go from the
            // outside in, since each one fills its inside white. For grown 2 to 14 the frames are
            // 3 to 13, 5 to 11 and 7 to 9; the next would be turned inside out, which ends the
            // loop.
            for (TRect r = inset(grown, 1); r.top < r.bottom && r.left < r.right; r = inset(r, 2))
                canvas.Rectangle(r, kBlack, kWhite);
        } else {
            canvas.FillRect(inset(grown, 3), kLightGrey);
        }
        return;
    }
    if (!printing && IsOpaque(face.background)) {
        uint32_t fill = face.background & 0xFFFFFFu;
        // A white face turns light grey while pressed so that the press shows; other colours are
        // kept. Inactive boxes have returned by now and get no background.
        if (pressed && fill == kWhite) fill = kLightGrey;
        canvas.FillRect(grown, fill);
    }
    if (face.on) DrawCheckMark(canvas, box, printing ? kBlack : face.fontColour);
}

// Two rings, the outer at the rectangle and the inner one pixel in, each split into an upper left
// and a lower right half to give the light and the shadow. Unlike DrawBorder3D it takes exclusive
// bounds. The default row serves any state but pressed and focused.
void DrawRadioBorder(TCanvas &canvas, const TRect &rect, BorderState state) {
    const TRect r0 = rect, r1 = inset(rect, 1);
    switch (state) {
    case BorderState::Pressed:
        canvas.Arc(r0, ArcHalf::UpperLeft, kBlack);
        canvas.Arc(r1, ArcHalf::UpperLeft, kBlack);
        canvas.Arc(r1, ArcHalf::LowerRight, kLightGrey);
        canvas.Arc(r0, ArcHalf::LowerRight, kWhite);
        break;
    case BorderState::Focused:
        canvas.Arc(r0, ArcHalf::UpperLeft, kBlack);
        canvas.Arc(r0, ArcHalf::LowerRight, kBlack);
        canvas.Arc(r1, ArcHalf::UpperLeft, kWhite);
        canvas.Arc(r1, ArcHalf::LowerRight, kDarkGrey);
        break;
    default:
        canvas.Arc(r0, ArcHalf::UpperLeft, kWhite);
        canvas.Arc(r1, ArcHalf::UpperLeft, kLightGrey);
        canvas.Arc(r0, ArcHalf::LowerRight, kBlack);
        canvas.Arc(r1, ArcHalf::LowerRight, kDarkGrey);
        break;
    }
}

void PaintRadio(TCanvas &canvas, const TRect &rect, const TFace &face, bool pressed, bool focused,
                const TRadioPrint &print) {
    const TRect whole =
        print.printing ? TRect{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1} : rect;
    if (!print.printing && face.borderWidth > 0)
        DrawRadioBorder(canvas, whole, ButtonBorderState(pressed, focused, false));
    // The two pixels taken off are the two rings of the border, so the face never paints over
    // them.
    const TRect c = inset(whole, 2);
    // Squares replace circles on paper only; on the screen the flag is ignored, which is why the
    // background below can call Ellipse directly.
    const bool squares = print.printing && print.radioAsCheck;
    auto shape = [&](const TRect &r, uint32_t outline, uint32_t fill) {
        if (squares)
            canvas.Rectangle(r, outline, fill);
        else
            canvas.Ellipse(r, outline, fill);
    };
    if (!print.printing && IsOpaque(face.background)) {
        uint32_t fill = face.background & 0xFFFFFFu;
        if (pressed && fill == kWhite) fill = kLightGrey;
        canvas.Ellipse(c, TCanvas::kNoColour, fill);
    }
    const bool empty = print.printing && print.radioEmpty;
    if (!face.active) {
        // With radioEmpty set, an inactive radio that is on prints the same nested shapes as one
        // that is off, so the paper does not show the choice.
        if (!face.on || empty) {
            for (TRect r = inset(c, 1); r.top < r.bottom && r.left < r.right; r = inset(r, 2)) shape(r, kBlack, kWhite);
        } else {
            shape(inset(c, 3), TCanvas::kNoColour, kLightGrey);
        }
        return;
    }
    // An active radio that is off, or printed empty, adds no mark: on the screen the border and
    // background are all there is, and on paper nothing is drawn.
    if (empty || !face.on) return;
    if (squares) {
        DrawCheckMark(canvas, c, kBlack);
        return;
    }
    // The dot is the middle third of the face. With a side of 12, t is 4 and the dot is 4 wide;
    // pressed, s is 1 and only its left and top move, so it shrinks to 3.
    const int t = (c.bottom - c.top) / 3;
    const int s = pressed ? t / 12 + 1 : 0;
    const uint32_t colour = print.printing ? kBlack : face.fontColour;
    canvas.Ellipse(TRect{c.left + t + s, c.top + t + s, c.right - t, c.bottom - t}, colour, colour);
}

void PaintPopup(TCanvas &canvas, int width, int height, const TFace &face, const TPopupLook &look, bool withText) {
    uint32_t text = face.fontColour & 0xFFFFFFu, background = face.background;
    // Highlighting is tested first, so a highlighted popup uses the highlight colours even when
    // inactive.
    if (look.highlighted) {
        text = look.highlightText;
        background = look.highlight;
    } else if (!face.active) {
        text = look.greyText;
    }
    const TRect r{0, 0, width - 1, height - 1};
    // A combobox's arrow window always has the sunken frame.
    // The sunken frame is the label's row of the border table.
    if (face.borderWidth != 0 || !withText) DrawBorder3D(canvas, r, BorderState::Label);
    const int aw = look.arrowWidth;
    if (withText) {
        if (aw > 0) {
            // The separator column between text and arrow. With a width of 100 and an arrow of 16,
            // r.right is 99: the text area fills columns 2 to 80, the separator is 81, the arrow
            // box 82 to 97, and the frame has 98 and 99. Changing one of these offsets means
            // changing the others.
            const int sx = r.right - (aw + 2);
            canvas.Line(sx, r.top + 2, sx, r.bottom - 1, kLightGrey);
            if (face.borderWidth == 0) canvas.Line(sx, r.top + 1, r.right, r.top + 1, kLightGrey);
        }
        const TRect area{r.left + 2, r.top + 2, r.right - aw - 2, r.bottom - 1};
        if (IsOpaque(background)) canvas.FillRect(area, background & 0xFFFFFFu);
        const unsigned flags = justify_flags(face.justify) | pwgui::kTextWordBreak | pwgui::kTextNoPrefix;
        if (!face.text.empty()) {
            TRect box = area;
            const int h = canvas.MeasureTextHeight(box, face.text, face.font, flags);
            // Centres the text only if there is room over; higher text keeps the top of the area,
            // so its first line stays visible.
            if (area.bottom - area.top - h > 0) box.top += (area.bottom - area.top - h) / 2;
            canvas.Text(box, face.text, face.font, text, flags);
        }
    }
    if (aw <= 0) return;
    // The pressed look replaces the white box and its triangle with dark lines and a grey block.
    if (look.pressedLook) {
        const int ax = r.right - aw - 1;
        canvas.Line(ax + 1, r.top + 2, ax + 1, r.bottom - 1, kBlack);
        canvas.Line(ax + 2, r.top + 2, ax + 2, r.bottom - 1, kBlack);
        canvas.Line(ax + 1, r.top + 3, r.right - 1, r.top + 3, kBlack);
        canvas.Line(ax + 1, r.top + 4, r.right - 1, r.top + 4, kBlack);
        canvas.Rectangle(TRect{r.right - aw + 1, r.top + 4, r.right - 3, r.bottom - 3}, kDarkGrey, kDarkGrey);
    } else {
        const TRect arrow{r.right - aw - 1, r.top + 2, r.right - 1, r.bottom - 1};
        canvas.Rectangle(arrow, kWhite, kWhite);
        // The triangle points down, 8 wide and 6 high around the middle. In a popup 100 by 25 with
        // an arrow of 16, cx is 90 and cy 11, giving corners (86, 8), (94, 8) and (90, 14).
        const int cx = (arrow.left + arrow.right) / 2, cy = (r.bottom - 1) / 2;
        canvas.Polygon({{cx - 4, cy - 3}, {cx + 4, cy - 3}, {cx, cy + 3}}, kBlack, kRed);
    }
}

// The names are compared exactly, case included. An empty or unknown mode falls to the version's
// default: resize from 4.1.0 on, clip before.
FitMode FitModeOf(const std::string &imagemode, bool version410) {
    if (imagemode == "clip") return kFitClip;
    if (imagemode == "scale") return kFitScale;
    if (imagemode == "resize") return kFitResize;
    return version410 ? kFitResize : kFitClip;
}

void PaintImageButton(TCanvas &canvas, int width, int height, const TFace &face, const TBMP *bitmap, FitMode mode,
                      bool pressed, bool focused, bool label) {
    const TRect shrunk{0, 0, width - 1, height - 1};
    if (face.borderWidth > 0)
        DrawBorder3D(canvas, shrunk, label ? BorderState::Pressed : ButtonBorderState(pressed, focused, false));
    // A label with an image takes the pressed border and the pressed face offset at all times, so
    // both must use the same condition as ImageButtonPlace is given.
    const TRect f = ButtonFaceRect(shrunk, pressed || label);
    const TRect area{f.left, f.top, f.right + 1, f.bottom + 1};
    const int iw = bitmap ? bitmap->width() : 0, ih = bitmap ? bitmap->height() : 0;
    const TRect place = bitmap ? ImageButtonPlace(width, height, mode, iw, ih, pressed || label) : area;
    const int x = place.left, y = place.top, w = place.Width(), h = place.Height();
    // The background is painted only where the image may leave some of the face bare: with scale,
    // with clip when the image starts inside the face, and when there is no bitmap.
    const bool uncovered = mode == kFitScale || (mode == kFitClip && (x > area.left || y > area.top));
    if ((uncovered || !bitmap) && IsOpaque(face.background)) canvas.FillRect(area, face.background & 0xFFFFFFu);
    // Must come before the vector, as a negative size cast to size_t would ask for a huge one.
    if (!bitmap || iw <= 0 || ih <= 0) return;
    // Copied row by row from the top, the order TCanvas::Image reads; the casts make the products
    // size_t, so a large image does not overflow int.
    std::vector<uint32_t> pixels(static_cast<size_t>(iw) * static_cast<size_t>(ih));
    for (int py = 0; py < ih; ++py)
        for (int px = 0; px < iw; ++px) pixels[static_cast<size_t>(py) * iw + px] = bitmap->Pixel(px, py);
    if (mode == kFitClip) {
        // Unscaled, from the image's top-left corner, cut at the face.
        canvas.Image(TRect{x, y, x + iw, y + ih}, pixels, iw, ih, area);
    } else {
        canvas.Image(TRect{x, y, x + w, y + h}, pixels, iw, ih, area);
    }
}

TRect ImageButtonPlace(int width, int height, FitMode mode, int iw, int ih, bool pressedLook) {
    const TRect f = ButtonFaceRect(TRect{0, 0, width - 1, height - 1}, pressedLook);
    // Fit changes these four in place. The + 1 turns the face's last column and row into a size: a
    // button 40 by 30 hands over 35 by 25 at (2, 2), or at (3, 3) when pressed.
    int x = f.left, y = f.top, w = f.right + 1 - f.left, h = f.bottom + 1 - f.top;
    TBMP::Fit(&x, &y, &w, &h, mode, iw, ih);
    return TRect{x, y, x + w, y + h};
}

void PaintOldImageButton(TCanvas &canvas, int width, int height, const TFace &face, const TBMP *bitmap,
                         uint32_t borderColour, bool pressed, bool focused) {
    // Leaves the outermost pixel on each side alone; a control of 2 pixels or less either way has
    // no inside and is not painted.
    const TRect inside{1, 1, width - 1, height - 1};
    if (inside.Width() <= 0 || inside.Height() <= 0) return;
    if (IsOpaque(face.background)) canvas.FillRect(inside, face.background & 0xFFFFFFu);
    // Draws the border as nested one-pixel frames and stops when they would meet: an inside of 10
    // by 6 takes at most 3, the last 6 by 2. The image is painted after them and covers them where
    // they overlap.
    for (int i = 0; i < face.borderWidth && 2 * i < std::min(inside.Width(), inside.Height()); ++i)
        canvas.Rectangle(TRect{inside.left + i, inside.top + i, inside.right - i, inside.bottom - i},
                         borderColour & 0xFFFFFFu, TCanvas::kNoColour);
    const int iw = bitmap ? bitmap->width() : 0, ih = bitmap ? bitmap->height() : 0;
    if (iw > 0 && ih > 0) {
        int x = inside.left, y = inside.top, w = inside.Width(), h = inside.Height();
        TBMP::Fit(&x, &y, &w, &h, kFitClip, iw, ih);
        std::vector<uint32_t> pixels(static_cast<size_t>(iw) * static_cast<size_t>(ih));
        for (int py = 0; py < ih; ++py)
            for (int px = 0; px < iw; ++px) pixels[static_cast<size_t>(py) * iw + px] = bitmap->Pixel(px, py);
        canvas.Image(TRect{x, y, x + iw, y + ih}, pixels, iw, ih, inside);
    }
    // Selection and focus show as inversions, as the older controls toggled them.
    if (pressed) canvas.Invert(inside);
    // The inversions come last because they act on the finished pixels. Focus inverts the three
    // lowest rows of the inside; when the button is also pressed those rows are inverted twice and
    // return to their own colours, so the strip still stands out.
    if (focused) canvas.Invert(TRect{1, height - 4, width - 1, height - 1});
}

TCellColours CellColours(bool listItem, uint32_t cellFont, uint32_t cellBackground, bool selectable, bool selected,
                         bool focused, uint32_t highlight, uint32_t highlightText) {
    // Anything but a list item starts from TCellColours' defaults. A cell that cannot be selected
    // gets grey text even if marked selected, and keeps its background. A selected cell takes the
    // highlight only while the control has focus, and dark grey otherwise.
    TCellColours c;
    if (listItem) {
        c.text = cellFont & 0xFFFFFFu;
        c.background = cellBackground & 0xFFFFFFu;
    }
    if (!selectable) {
        c.text = kLightGrey;
    } else if (selected) {
        c.text = highlightText;
        c.background = focused ? highlight : kDarkGrey;
    }
    return c;
}

void PaintCell(TCanvas &canvas, const TRect &row, const std::string &text, const pwgui::FontDesc &font,
               const TCellColours &colours) {
    // Outline and fill share one colour, so the whole row is covered and nothing of an earlier
    // state remains under the text, which must be drawn after it.
    canvas.Rectangle(row, colours.background, colours.background);
    canvas.Text(row, text, font, colours.text,
                pwgui::kTextSingleLine | pwgui::kTextVCenter | pwgui::kTextNoPrefix | pwgui::kTextExpandTabs |
                    pwgui::kTextExternalLeading);
}

}  // namespace tessform
