/*
 * tp_sheet_plan.cpp - the arithmetic of printing one page on sheets (see
 * tp_sheet_plan.h).  The numbers keep the viewer's historical rounding: integer
 * divisions throughout, real numbers only where a ratio decides or stretches.
 */
#include "tessform/print/tp_sheet_plan.h"

#include <algorithm>
#include <cstdint>

namespace tessform {

namespace {

// The overlap of neighbouring tiles, form units.
constexpr int32_t kTileOverlap = 40;

// Products and sums are formed in 64 bits and kept within 32 on the way back, so no
// size a form or a printer gives can wrap.
int32_t narrow(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int32_t truncated(double value) {
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// a * b / c with the product taken wide.
int32_t muldiv(int32_t a, int32_t b, int32_t c) { return c ? narrow(int64_t(a) * b / c) : 0; }

// The largest multiple of unit not above value (value itself when unit is not positive).
int32_t multiple_below(int32_t value, int32_t unit) { return unit > 0 ? value / unit * unit : value; }

}  // namespace

double SheetPlan::Scale() const {
    if (windowWidth <= 0 || windowHeight <= 0) return 1.0;
    return std::min(static_cast<double>(viewportWidth) / windowWidth,
                    static_cast<double>(viewportHeight) / windowHeight);
}

int32_t TileCount(int32_t size, int32_t step) {
    if (step <= 0 || int64_t(step) + kTileOverlap >= size) return 1;
    return narrow((int64_t(size) + step - 1) / step);
}

SheetPlan MakeSheetPlan(const SheetPlanInput &in) {
    SheetPlan plan;
    const int32_t D = in.unitsPerInch, LX = in.dotsX, LY = in.dotsY, HR = in.printableWidth,
                  VR = in.printableHeight, W = in.pageWidth, H = in.pageHeight;
    plan.headerHeight = std::max(in.headerHeight, 0);
    plan.footerHeight = std::max(in.footerHeight, 0);
    const int32_t hh = plan.headerHeight, fh = plan.footerHeight;
    if (D <= 0 || LX <= 0 || LY <= 0 || HR <= 0 || W <= 0 || H <= 0) {
        plan.status = -1;
        return plan;
    }
    if (W > kMaxPrintedExtent || H > kMaxPrintedExtent) {
        plan.status = -2;
        return plan;
    }
    const int32_t PH = narrow(int64_t(VR) - (int64_t(hh) + fh) * LY / D);
    plan.printableHeightBelowHeader = PH;
    // A header and footer as tall as the printable height leave nothing to print on
    // (and every later division by PH would fail): the print is refused.
    if (PH <= 0) {
        plan.status = -1;
        return plan;
    }
    int32_t TW = muldiv(HR, D, LX), TH = muldiv(PH, D, LY);
    const int32_t PW = muldiv(W, LX, D), PHd = muldiv(H, LY, D);
    int32_t stepX = narrow(int64_t(TW) - kTileOverlap), stepY = narrow(int64_t(TH) - kTileOverlap);
    plan.pagePixelsX = PW;
    plan.pagePixelsY = PHd;

    const int32_t m = in.integralDotRatio ? 0 : in.layoutMode;
    const bool fits = PW <= HR && PHd <= PH;
    int32_t T = 1, C = 0, cols = 1, rows = 1;
    if (m == 0) {
        if (fits) {
            T = 1, C = 1;
        } else if (PW > HR && PHd <= PH) {
            T = 2, C = 0;
        } else if (PW > HR) {
            T = 4, C = 0;
        } else {
            T = 3, C = 2;
        }
    } else if (m == 1) {
        if (fits) {
            T = 1, C = 1;
        } else if (static_cast<double>(W) / HR > static_cast<double>(H) / PH) {
            // Fitted to the height: the tiles run across, as wide as the height allows.
            T = 3, C = 0;
            if (PH < PHd) {
                const double stretch = static_cast<double>(PHd) / PH;
                stepX = truncated(stepX * stretch);
                TW = truncated(TW * stretch);
            }
            cols = TileCount(W, stepX);
        } else {
            // Fitted to the width: the tiles run down.
            T = 2;
            if (HR < PW) {
                const double stretch = static_cast<double>(PW) / HR;
                stepY = truncated(stepY * stretch);
                TH = truncated(TH * stretch);
                C = 0;
            } else {
                C = 1;
            }
            rows = TileCount(H, stepY);
        }
    } else {
        T = 1, C = 0;
        rows = TileCount(H, stepY);
        cols = TileCount(W, stepX);
    }

    // A printable area so small that the page would need more sheets than anyone
    // prints is refused like a page too large for paper.
    if (int64_t(cols) * rows > kMaxSheetsPerPage) {
        plan.status = -2;
        return plan;
    }

    int32_t c = 0;
    if (C == 1) c = narrow((int64_t(TW) - W) / 2);
    if (C == 2) c = TH > 0 ? truncated((static_cast<double>(H) / TH * TW - W) / 2) : 0;
    c = std::max(c, 0);

    plan.tileWidth = TW, plan.tileHeight = TH;
    plan.stepX = stepX, plan.stepY = stepY;
    plan.fitType = T, plan.centring = C, plan.centreOffset = c;
    plan.layoutMode = m, plan.columns = cols, plan.rows = rows;

    // The isotropic mapping of the page (W by H form units) onto the target.
    plan.windowWidth = W, plan.windowHeight = H;
    // A page smaller than a dot still maps onto one: a mapping of no extent would
    // draw nothing.
    const int32_t targetW = std::max(T == 2 || T == 4 ? HR : PW, 1);
    const int32_t targetH = std::max(T == 3 || T == 4 ? PH : PHd, 1);
    plan.viewportWidth = targetW, plan.viewportHeight = targetH;
    if (in.integralDotRatio) {
        // Where the sheet has fewer dots than the page has units no whole ratio exists
        // (the largest multiple is none): that side keeps the fitted extent, so the
        // page is scaled onto the sheet instead of printed at no size or cut off.
        plan.viewportWidth = targetW >= W ? multiple_below(targetW, W) : targetW;
        plan.viewportHeight = targetH >= H ? multiple_below(targetH, H) : targetH;
        plan.viewportX = (targetW - plan.viewportWidth) / 2;
        plan.viewportY = PH < targetH ? 0 : (targetH - plan.viewportHeight) / 2;
    }

    // The header and footer bands in pixels for the clip; fitted layouts scale them.
    int32_t hd = muldiv(hh, LY, D), fd = muldiv(fh, LY, D);
    if (m == 0 || (m == 1 && T == 3)) hd = fd = 0;
    if (m == 1 && T == 2 && PW > HR) {
        hd = muldiv(hd, HR, PW);
        fd = muldiv(fd, HR, PW);
    }

    for (int32_t i = 0; i < cols; ++i) {
        for (int32_t j = 0; j < rows; ++j) {
            PlannedSheet s;
            s.column = i, s.row = j;
            s.number = narrow(int64_t(rows) * i + j + 1);
            s.remainingWidth = narrow(W - int64_t(i) * stepX);
            s.remainingHeight = narrow(H - int64_t(j) * stepY);
            s.originX = narrow(c - int64_t(i) * stepX);
            s.originY = narrow(hh - int64_t(j) * stepY);
            if (hh != 0 || fh != 0)
                s.clip = PlanRect{0, hd, HR,
                                  narrow(int64_t(PH) + muldiv(hh, LY, D) + muldiv(fh, LY, D) - fd)};
            else
                s.clip = PlanRect{0, 0, HR, VR};
            s.topEdge = j == 0;
            s.leftEdge = i == 0;
            s.rightEdge = i == cols - 1;
            s.bottomEdge = j == rows - 1;

            const int32_t remW = s.remainingWidth, remH = s.remainingHeight;
            const int32_t top = narrow(int64_t(hh) + (m != 0 && T != 3 ? TH : std::max(remH, TH)));
            const int32_t width = (m != 0 && T != 2) || remW < TW ? TW : remW;
            int32_t left = 0;
            if (m == 0) left = remW < TW ? narrow(c - (int64_t(TW) - remW) / 2) : c;
            s.header = PlanRect{left, 0, narrow(int64_t(left) + width), hh};
            s.footer = PlanRect{left, top, narrow(int64_t(left) + width), narrow(int64_t(top) + fh)};
            plan.sheets.push_back(s);
        }
    }
    return plan;
}

bool ItemOnSheet(const SheetPlan &plan, const PlannedSheet &sheet, int32_t x, int32_t y, int32_t width,
                 int32_t height) {
    const int64_t rowTop = int64_t(sheet.row) * plan.stepY, columnLeft = int64_t(sheet.column) * plan.stepX;
    const bool rowBand = int64_t(y) + height > rowTop && rowTop + plan.tileHeight > y;
    const bool columnBand = int64_t(x) + width > columnLeft && columnLeft + plan.tileWidth > x;
    switch (plan.layoutMode) {
        case 0: return x >= 0 && y >= 0;
        case 1:
            switch (plan.fitType) {
                case 1: return rowBand && columnBand;
                case 2: return rowBand;
                case 3: return columnBand;
                default: return true;
            }
        default: return rowBand && columnBand;
    }
}

}  // namespace tessform
