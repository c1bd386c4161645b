/*
 * tp_sheet_plan.h - how one form page goes onto printer sheets: the printable area
 * left by the header and footer, the tile steps, the layout (natural size, fitted to
 * the width, the height or both, or tiled), the centring, the mapping of form units
 * onto device pixels, and for every sheet its tile, what is left of the page from it,
 * its clip and its header and footer bands.
 *
 * Pure arithmetic over numbers the print target and the page give: the wx print view
 * draws each sheet as the plan says, and the tests check the plan itself.  All
 * divisions are integer divisions unless said otherwise.
 */
#ifndef TP_SHEET_PLAN_H
#define TP_SHEET_PLAN_H

#include <cstdint>
#include <vector>

namespace tessform {

/* The largest page side, in form units, that is printed (a larger page is refused
 * with the form checker's coordinate message): beyond it the tiles of one page
 * would run into thousands of sheets. */
constexpr int32_t kMaxPrintedExtent = 32767;
/* The most sheets one page is tiled onto (more is refused as above). */
constexpr int32_t kMaxSheetsPerPage = 10000;

/* What the plan is made from. */
struct SheetPlanInput {
    int32_t unitsPerInch = 120;  // D: form units per inch (72 before 3.2.0, else 120)
    int32_t pageWidth = 0;       // W: the page in form units (the pane's extent + 4)
    int32_t pageHeight = 0;      // H: (the pane's extent + 5)
    int32_t dotsX = 300;         // LX, LY: printer pixels per inch
    int32_t dotsY = 300;
    int32_t printableWidth = 0;  // HR, VR: the printable area in printer pixels
    int32_t printableHeight = 0;
    int32_t headerHeight = 0;    // hh, fh: form units (negative counts as 0)
    int32_t footerHeight = 0;
    int32_t layoutMode = 0;      // 0 single page, 1 tile in one direction, 2 in two
    bool integralDotRatio = false;
};

/* A rectangle in device pixels or form units (left, top, right, bottom). */
struct PlanRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

/* One printed sheet: column i and row j of the page's tiles. */
struct PlannedSheet {
    int32_t column = 0, row = 0;
    int32_t number = 0;           // rows * column + row + 1: down each column first
    int32_t remainingWidth = 0;   // what is left of the page from this tile on
    int32_t remainingHeight = 0;
    int32_t originX = 0;          // the page's shift on this sheet (form units):
    int32_t originY = 0;          //   items are drawn moved by (originX, originY)
    PlanRect clip;                // device pixels
    PlanRect header, footer;      // the bands, form units (height 0: no text)
    bool topEdge = false, leftEdge = false, rightEdge = false, bottomEdge = false;
};

struct SheetPlan {
    /* 0 for a plan; -1 when the header and footer leave no printable height; -2 when
     * the page is larger than kMaxPrintedExtent or needs more than kMaxSheetsPerPage
     * sheets. */
    int status = 0;
    int32_t printableHeightBelowHeader = 0;  // PH (pixels)
    int32_t tileWidth = 0, tileHeight = 0;   // TW, TH (form units, after any stretch)
    int32_t pagePixelsX = 0, pagePixelsY = 0;  // PW, PHd
    int32_t stepX = 0, stepY = 0;            // tile steps (form units)
    int32_t headerHeight = 0, footerHeight = 0;
    int32_t fitType = 1;                     // T: 1 natural, 2 width, 3 height, 4 both
    int32_t centring = 0;                    // C: 0 none, 1 in the tile, 2 scaled
    int32_t centreOffset = 0;                // c (form units)
    int32_t layoutMode = 0;                  // m as used (0 with whole pixels per unit)
    int32_t columns = 1, rows = 1;
    /* The mapping: window extent (W, H) onto this viewport, isotropic. */
    int32_t windowWidth = 0, windowHeight = 0;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    std::vector<PlannedSheet> sheets;

    /* The uniform scale of the isotropic mapping: device pixels per form unit. */
    double Scale() const;
};

/* The number of tiles of step that cover size (1 when one tile holds it, and when the
 * step is not positive: such a printer gets one tile, never an endless count). */
int32_t TileCount(int32_t size, int32_t step);

SheetPlan MakeSheetPlan(const SheetPlanInput &input);

/* Whether an item with the layout rectangle (x, y, width, height), in page form
 * units, is printed on the sheet. */
bool ItemOnSheet(const SheetPlan &plan, const PlannedSheet &sheet, int32_t x, int32_t y, int32_t width,
                 int32_t height);

}  // namespace tessform

#endif
