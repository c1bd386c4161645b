/*
 * tc_faces.h - what each owner-drawn item control paints: the 3-D border of buttons,
 * check boxes and labels by press state, the button face (filled or transparent,
 * text centred in height), the check box and radio button faces (marks, dots,
 * inactive faces, the print variants), the popup and combobox faces with their red
 * arrow, and the rows of lists.
 *
 * The faces read nothing from the form: the control hands them a TFace filled from
 * its item, so the same code paints on the screen, into a bitmap and on paper.
 */
#ifndef TC_FACES_H
#define TC_FACES_H

#include <cstdint>
#include <string>

#include "tessform/controls/tc_canvas.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_image.h"

namespace tessform {

/* The rows of the border table. */
enum class BorderState { Neither, Focused, Pressed, Label };

struct TFace {
    uint32_t background = kWhite;  // a high byte of 16 or more: transparent
    uint32_t fontColour = kBlack;
    std::string text;
    pwgui::FontDesc font;
    int justify = kJustifyCenter;
    int borderWidth = 1;
    bool active = true;
    bool on = false;  // a check or radio item whose value is "on"
};

/* Print preferences the radio face reads. */
struct TRadioPrint {
    bool printing = false;
    bool radioAsCheck = false;  // R2C_CHECK
    bool radioEmpty = false;    // RADIOEMPTY_CHECK
};

/* The border state a button family control shows. */
BorderState ButtonBorderState(bool pressed, bool focused, bool label);

/* The 3-D border in the client rectangle shrunk by one pixel at the right and the
 * bottom: its right and bottom are the last column and row the border covers. */
void DrawBorder3D(TCanvas &canvas, const TRect &shrunk, BorderState state);

/* A whole button or label (TFormButton / TFormLabel) of the given size: the border
 * (none for border width 0), then the face and its text. */
void PaintButton(TCanvas &canvas, int width, int height, const TFace &face, bool pressed, bool focused, bool label);
/* The face rectangle of a button face: inset 2, or 3 when pressed. */
TRect ButtonFaceRect(const TRect &shrunk, bool pressed);

/* A check box: border, then face (the print variant draws no border and no fill). */
void PaintCheckBox(TCanvas &canvas, const TRect &rect, const TFace &face, bool pressed, bool focused,
                   bool printing = false);
/* The check mark in a box, in colour. */
void DrawCheckMark(TCanvas &canvas, const TRect &box, uint32_t colour);
/* A radio button: arcs, then face. */
void PaintRadio(TCanvas &canvas, const TRect &rect, const TFace &face, bool pressed, bool focused,
                const TRadioPrint &print = {});
void DrawRadioBorder(TCanvas &canvas, const TRect &rect, BorderState state);

/* A popup (or combobox arrow, withText false) face.  arrowWidth 0: no arrow area.
 * highlighted: the control has the focus while active and enabled. */
struct TPopupLook {
    bool highlighted = false;
    bool pressedLook = false;  // selected or armed
    int arrowWidth = 0;
    uint32_t highlight = 0xD77800u, highlightText = kWhite;
    uint32_t greyText = kDarkGrey;
};
void PaintPopup(TCanvas &canvas, int width, int height, const TFace &face, const TPopupLook &look, bool withText);

/* An image button or image label (forms of 3.2.0 or later): the border by the button
 * table (an image label always the pressed row), the face filled where the image
 * leaves it uncovered, the image fitted into the face.  bitmap none: an empty face. */
void PaintImageButton(TCanvas &canvas, int width, int height, const TFace &face, const TBMP *bitmap, FitMode mode,
                      bool pressed, bool focused, bool label);
/* Where PaintImageButton draws an image of iw x ih pixels in a control of the given
 * size: the fitted place (left, top) to (right, bottom) in the control's pixels. */
TRect ImageButtonPlace(int width, int height, FitMode mode, int iw, int ih, bool pressedLook);
/* An image button or image label of a form older than 3.2.0: the inside (1, 1) to
 * (width - 1, height - 1) filled with the background, framed by borderWidth lines in
 * borderColour when that is above 0, the image unscaled ("clip") inside it; the
 * inside inverted while pressed, and the strip (1, height - 4) to (width - 1,
 * height - 1) inverted while focused. */
void PaintOldImageButton(TCanvas &canvas, int width, int height, const TFace &face, const TBMP *bitmap,
                         uint32_t borderColour, bool pressed, bool focused);
/* The fit mode of an imagemode option text ("clip", "scale", "resize"); otherwise
 * "resize" from 4.1.0, else "clip". */
FitMode FitModeOf(const std::string &imagemode, bool version410);

/* The colours of one list row. */
struct TCellColours {
    uint32_t text = kBlack, background = kWhite;
};
/* listItem: the row belongs to a list item (else a popup's or combobox's drop-down,
 * always black on white); selectable: the cell can be chosen. */
TCellColours CellColours(bool listItem, uint32_t cellFont, uint32_t cellBackground, bool selectable, bool selected,
                         bool focused, uint32_t highlight = 0xD77800u, uint32_t highlightText = kWhite);
void PaintCell(TCanvas &canvas, const TRect &row, const std::string &text, const pwgui::FontDesc &font,
               const TCellColours &colours);

}  // namespace tessform

#endif
