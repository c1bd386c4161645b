// What the owner-drawn controls paint, probed pixel by pixel on the raster canvas:
// the border of every press state, border width 0, transparent faces, the check and
// radio faces (inactive, checked, pressed, printed) and the popup's red arrow.
#include <gtest/gtest.h>

#include "tessform/controls/tc_faces.h"
#include "imagelib.h"
#include "tessform/render/tr_colors.h"

using namespace tessform;

namespace {

constexpr uint32_t kPane = 0x123456u;  // the pane's colour, under every control
constexpr uint32_t kFaceBg = 0x00FF00u;

TFace green_face() {
    TFace f;
    f.background = kFaceBg;
    f.text = "OK";
    return f;
}

struct Probe {
    int x, y;
    uint32_t colour;
};

void expect_probes(const TRasterCanvas &c, std::initializer_list<Probe> probes, const char *what) {
    for (const Probe &p : probes)
        EXPECT_EQ(c.Pixel(p.x, p.y), p.colour) << what << " at (" << p.x << "," << p.y << ")";
}

TEST(ButtonFaces, EveryBorderStateDrawsItsRowOfTheTable) {
    // A 20 x 10 button: the border covers columns 0..19 and rows 0..9.
    {
        TRasterCanvas c(20, 10, kPane);
        PaintButton(c, 20, 10, green_face(), false, false, false);
        expect_probes(c, {{0, 5, kWhite}, {1, 5, kLightGrey}, {5, 0, kWhite}, {5, 1, kLightGrey},
                          {19, 5, kBlack}, {18, 5, kDarkGrey}, {17, 5, kLightGrey},
                          {5, 9, kBlack}, {5, 8, kDarkGrey}, {5, 7, kLightGrey},
                          {2, 2, kFaceBg}, {16, 6, kFaceBg}},
                      "neither");
    }
    {
        TRasterCanvas c(20, 10, kPane);
        PaintButton(c, 20, 10, green_face(), false, true, false);
        expect_probes(c, {{0, 5, kBlack}, {19, 5, kBlack}, {5, 0, kBlack}, {5, 9, kBlack},
                          {1, 5, kWhite}, {5, 1, kWhite}, {18, 5, kDarkGrey}, {5, 8, kDarkGrey},
                          {17, 5, kLightGrey}, {5, 7, kLightGrey}, {2, 2, kFaceBg}},
                      "focused");
    }
    {
        TRasterCanvas c(20, 10, kPane);
        PaintButton(c, 20, 10, green_face(), true, true, false);
        // The pressed face moves one pixel right and down.
        expect_probes(c, {{0, 5, kBlack}, {1, 5, kDarkGrey}, {2, 5, kDarkGrey}, {5, 0, kBlack}, {5, 2, kDarkGrey},
                          {19, 5, kWhite}, {18, 5, kLightGrey}, {5, 9, kWhite}, {5, 8, kLightGrey},
                          {3, 3, kFaceBg}, {17, 7, kFaceBg}},
                      "pressed");
    }
    {
        TRasterCanvas c(20, 10, kPane);
        // A label never looks pressed or focused.
        PaintButton(c, 20, 10, green_face(), true, true, true);
        expect_probes(c, {{0, 5, kDarkGrey}, {1, 5, kBlack}, {5, 0, kDarkGrey}, {5, 1, kBlack},
                          {19, 5, kWhite}, {18, 5, kLightGrey}, {5, 9, kWhite}, {5, 8, kLightGrey},
                          {2, 2, kFaceBg}},
                      "label");
    }
}

TEST(ButtonFaces, BorderWidthZeroDrawsNoBorderAndKeepsTheFaceInset) {
    TFace f = green_face();
    f.borderWidth = 0;
    TRasterCanvas c(20, 10, kPane);
    PaintButton(c, 20, 10, f, false, false, false);
    expect_probes(c, {{0, 5, kPane}, {1, 1, kPane}, {19, 9, kPane}, {2, 2, kFaceBg}, {16, 6, kFaceBg},
                      {17, 7, kPane}},
                  "border 0");
}

TEST(ButtonFaces, ATransparentFaceShowsThePaneAndItsTextStillDraws) {
    TFace f = green_face();
    f.background = kTransparent | kFaceBg;
    TRasterCanvas c(40, 20, kPane);
    PaintButton(c, 40, 20, f, false, false, false);
    EXPECT_EQ(c.Pixel(10, 10), kPane);
    EXPECT_EQ(c.Pixel(0, 10), kWhite);
    ASSERT_EQ(c.texts().size(), 1u);
    EXPECT_EQ(c.texts()[0].text, "OK");
    // The text box is the face moved one pixel right and down, centred in height.
    EXPECT_EQ(c.texts()[0].box.left, 3);
    EXPECT_GT(c.texts()[0].box.top, 3);
}

TEST(CheckFaces, InactiveFacesShowConcentricSquaresOrAGreySquareAndNoMark) {
    TFace f = green_face();
    f.active = false;
    f.on = false;
    TRasterCanvas off(20, 20, kPane);
    PaintCheckBox(off, TRect{0, 0, 20, 20}, f, false, false);
    // Box (2,2)-(16,16), grown to 17: squares at insets 1, 3, 5 ...: black, white, black.
    expect_probes(off, {{3, 9, kBlack}, {4, 9, kWhite}, {5, 9, kBlack}, {6, 9, kWhite}, {7, 9, kBlack}},
                  "inactive off");
    f.on = true;
    TRasterCanvas on(20, 20, kPane);
    PaintCheckBox(on, TRect{0, 0, 20, 20}, f, false, false);
    expect_probes(on, {{5, 5, kLightGrey}, {9, 9, kLightGrey}, {13, 13, kLightGrey}, {14, 14, kPane}},
                  "inactive on");
}

TEST(CheckFaces, ACheckedBoxDrawsItsMarkInTheFontColourAndPressedWhiteShowsGrey) {
    TFace f;
    f.background = kWhite;
    f.fontColour = 0x0000FFu;
    f.on = true;
    TRasterCanvas c(21, 21, kPane);
    PaintCheckBox(c, TRect{0, 0, 21, 21}, f, false, false);
    // Box (2,2)-(17,17), w = 15: the stroke's turning point is at (2 + 6, 17).
    EXPECT_EQ(c.Pixel(8, 17), 0x0000FFu);
    EXPECT_EQ(c.Pixel(4, 4), kWhite);
    TRasterCanvas p(21, 21, kPane);
    PaintCheckBox(p, TRect{0, 0, 21, 21}, f, true, false);
    EXPECT_EQ(p.Pixel(4, 4), kLightGrey);
    // Printing: no border and no fill, the mark in black.
    TRasterCanvas pr(23, 23, kPane);
    PaintCheckBox(pr, TRect{1, 1, 22, 22}, f, false, false, true);
    EXPECT_EQ(pr.Pixel(0, 10), kPane);
    EXPECT_EQ(pr.Pixel(4, 4), kPane);
    EXPECT_EQ(pr.Pixel(8, 17), kBlack);
}

TEST(RadioFaces, InactiveAndPrintedVariants) {
    TFace f;
    f.background = kWhite;
    f.fontColour = 0xFF0000u;
    f.on = true;
    TRasterCanvas dot(30, 30, kPane);
    PaintRadio(dot, TRect{0, 0, 30, 30}, f, false, false);
    EXPECT_EQ(dot.Pixel(15, 15), 0xFF0000u);  // the dot
    EXPECT_EQ(dot.Pixel(6, 15), kWhite);
    // Pressed: the dot's upper-left edge moves right and down by t/12 + 1.
    TRasterCanvas pressed(30, 30, kPane);
    PaintRadio(pressed, TRect{0, 0, 30, 30}, f, true, false);
    EXPECT_EQ(dot.Pixel(10, 15), 0xFF0000u);
    EXPECT_NE(pressed.Pixel(10, 15), 0xFF0000u);
    EXPECT_EQ(pressed.Pixel(6, 15), kLightGrey);
    // Inactive and on: a grey disc, no dot.
    f.active = false;
    TRasterCanvas grey(30, 30, kPane);
    PaintRadio(grey, TRect{0, 0, 30, 30}, f, false, false);
    EXPECT_EQ(grey.Pixel(15, 15), kLightGrey);
    // Inactive and off: concentric circles.
    f.on = false;
    TRasterCanvas rings(30, 30, kPane);
    PaintRadio(rings, TRect{0, 0, 30, 30}, f, false, false);
    EXPECT_EQ(rings.Pixel(3, 15), kBlack);
    EXPECT_EQ(rings.Pixel(4, 15), kWhite);
    EXPECT_EQ(rings.Pixel(5, 15), kBlack);
    // Printed with radio-as-check: a black mark in a square; with radio-empty nothing.
    f.active = true;
    f.on = true;
    TRasterCanvas r2c(32, 32, kPane);
    PaintRadio(r2c, TRect{1, 1, 31, 31}, f, false, false, TRadioPrint{true, true, false});
    int black = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) black += r2c.Pixel(x, y) == kBlack;
    EXPECT_GT(black, 20);
    EXPECT_NE(r2c.Pixel(16, 16), 0xFF0000u);
    TRasterCanvas empty(32, 32, kPane);
    PaintRadio(empty, TRect{1, 1, 31, 31}, f, false, false, TRadioPrint{true, false, true});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(empty.Pixel(x, y), kPane) << x << "," << y;
}

TEST(RadioFaces, BorderArcsFollowTheTable) {
    TFace f;
    f.background = kWhite;
    TRasterCanvas n(30, 30, kPane);
    PaintRadio(n, TRect{0, 0, 30, 30}, f, false, false);
    EXPECT_EQ(n.Pixel(0, 15), kWhite);      // upper-left half at inset 0
    EXPECT_EQ(n.Pixel(1, 14), kLightGrey);  // at inset 1
    EXPECT_EQ(n.Pixel(29, 15), kBlack);     // lower-right half
    TRasterCanvas p(30, 30, kPane);
    PaintRadio(p, TRect{0, 0, 30, 30}, f, true, false);
    EXPECT_EQ(p.Pixel(0, 14), kBlack);
    EXPECT_EQ(p.Pixel(29, 15), kWhite);
}

TEST(PopupFaces, TheClosedPopupShowsARedArrowAndThePressedOneAGreyBlock) {
    TFace f = green_face();
    TPopupLook look;
    look.arrowWidth = 16;
    TRasterCanvas c(100, 20, kPane);
    PaintPopup(c, 100, 20, f, look, true);
    // Arrow area (82, 2)-(98, 18): centre x 90, y (19 - 1) / 2 = 9.
    EXPECT_EQ(c.Pixel(90, 8), kRed);
    EXPECT_EQ(c.Pixel(84, 15), kWhite);
    EXPECT_EQ(c.Pixel(10, 10), kFaceBg);
    EXPECT_EQ(c.Pixel(0, 10), kDarkGrey);  // sunken frame
    look.pressedLook = true;
    TRasterCanvas p(100, 20, kPane);
    PaintPopup(p, 100, 20, f, look, true);
    EXPECT_EQ(p.Pixel(90, 8), kDarkGrey);
    // Too narrow for an arrow: none.
    look = TPopupLook{};
    TRasterCanvas n(20, 20, kPane);
    PaintPopup(n, 20, 20, f, look, true);
    for (int x = 0; x < 20; ++x) EXPECT_NE(n.Pixel(x, 8), kRed);
}

TEST(ListCells, ColoursByStateAndOwner) {
    struct Case {
        bool list, selectable, selected, focused;
        uint32_t text, background;
    } cases[] = {
        {true, true, false, false, 0x0000AAu, 0x00BB00u},
        {false, true, false, false, kBlack, kWhite},  // drop-down rows: black on white
        {true, false, true, true, kLightGrey, 0x00BB00u},  // inactive: light grey, never chosen look
        {true, true, true, true, kWhite, 0xD77800u},
        {true, true, true, false, kWhite, kDarkGrey},  // selected without the focus: on grey
        {false, true, true, false, kWhite, kDarkGrey},
    };
    for (const Case &k : cases) {
        TCellColours c = CellColours(k.list, 0x0000AAu, 0x00BB00u, k.selectable, k.selected, k.focused);
        EXPECT_EQ(c.text, k.text) << k.list << k.selectable << k.selected << k.focused;
        EXPECT_EQ(c.background, k.background) << k.list << k.selectable << k.selected << k.focused;
    }
}

}  // namespace

namespace {

// A solid image of w x h in one colour (8 bits, one palette entry).
IMGImage *solid_image(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    IMGImage *image = IMGNewImage();
    IMGSetWidth(image, w);
    IMGSetHeight(image, h);
    IMGSetDepth(image, 8);
    IMGPaletteNode *p = IMGNewPalette(1);
    p[0] = IMGPaletteNode{r, g, b, 0};
    IMGSetPalette(image, p);
    IMGSetPaletteFlag(image, 1);
    IMGSetPaletteSize(image, 1);
    IMGAllocImageBuffer(image, w * h);
    for (int i = 0; i < w * h; ++i) IMGGetImageBuffer(image)[i] = 0;
    return image;
}

TEST(ImageButtonFaces, ScaleWithATwoToOneImageGivesACentredBand) {
    IMGImage *image = solid_image(40, 20, 255, 0, 0);
    tessform::TBMP bmp(image);
    IMGFreeImage(&image);
    TFace f;
    f.background = kFaceBg;
    // A 45 x 45 button: face (2,2)-(42,42), 41 x 41; the band is 20 high, centred.
    TRasterCanvas c(45, 45, kPane);
    PaintImageButton(c, 45, 45, f, &bmp, kFitScale, false, false, false);
    EXPECT_EQ(c.Pixel(22, 22), kRed);   // middle of the band
    EXPECT_EQ(c.Pixel(3, 22), kRed);    // the band spans the width
    EXPECT_EQ(c.Pixel(22, 5), kFaceBg); // above it: the background
    EXPECT_EQ(c.Pixel(22, 38), kFaceBg);
    int top = -1, bottom = -1;
    for (int y = 0; y < 45; ++y)
        if (c.Pixel(22, y) == kRed) {
            if (top < 0) top = y;
            bottom = y;
        }
    EXPECT_EQ(bottom - top + 1, 20);
    EXPECT_LE(std::abs((top - 2) - (42 - bottom)), 1);
    // "resize" fills the face.
    TRasterCanvas r(45, 45, kPane);
    PaintImageButton(r, 45, 45, f, &bmp, kFitResize, false, false, false);
    EXPECT_EQ(r.Pixel(22, 5), kRed);
    // Fit modes by option and version.
    EXPECT_EQ(FitModeOf("scale", false), kFitScale);
    EXPECT_EQ(FitModeOf("", true), kFitResize);
    EXPECT_EQ(FitModeOf("bogus", false), kFitClip);
}

TEST(ImageButtonFaces, OlderFormsInvertTheInsideWhenPressedAndTheBottomStripWhenFocused) {
    IMGImage *image = solid_image(4, 4, 255, 0, 0);
    tessform::TBMP bmp(image);
    IMGFreeImage(&image);
    TFace f;
    f.background = kWhite;
    f.borderWidth = 1;
    constexpr uint32_t kBlue = 0xFF0000u;  // the border colour, 0x00BBGGRR
    struct Case {
        bool pressed, focused;
        uint32_t inside, strip, frame, image;
    } cases[] = {
        {false, false, kWhite, kWhite, kBlue, kRed},
        {true, false, kBlack, kBlack, 0x00FFFFu, 0xFFFF00u},  // everything inside inverted
        {false, true, kWhite, kBlack, kBlue, kRed},           // only the strip
        {true, true, kBlack, kWhite, 0x00FFFFu, 0xFFFF00u},   // the strip inverted twice
    };
    for (const Case &k : cases) {
        TRasterCanvas c(30, 20, kPane);
        PaintOldImageButton(c, 30, 20, f, &bmp, kBlue, k.pressed, k.focused);
        const std::string what = std::string(k.pressed ? "pressed" : "up") + (k.focused ? " focused" : "");
        expect_probes(c,
                      {{0, 0, kPane},         // the window's own edge is not painted
                       {1, 10, k.frame},      // the frame in the border colour
                       {5, 8, k.inside},      // the inside
                       {15, 17, k.strip},     // the focus strip (1, 16)-(29, 19)
                       {14, 9, k.image}},     // the image unscaled, centred in the inside
                      what.c_str());
        EXPECT_EQ(c.Pixel(14, 4), k.inside) << what;  // the image is 4 pixels high
        EXPECT_EQ(c.Pixel(18, 9), k.inside) << what;
    }
}

}  // namespace
