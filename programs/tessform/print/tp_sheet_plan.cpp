/*
 * tp_sheet_plan.cpp - the arithmetic of printing one page on sheets (see
 * tp_sheet_plan.h).  The numbers keep the viewer's historical rounding: integer
 * divisions throughout, real numbers only where a ratio decides or stretches.
 */
#include "tessform/print/tp_sheet_plan.h"

#include <algorithm>

namespace tessform {

namespace {

// The overlap of neighbouring tiles, form units.
constexpr int32_t kTileOverlap = 40;

int32_t truncated(double value) { return static_cast<int32_t>(value); }

// The largest multiple of unit not above value (value itself when unit is not positive).
int32_t multiple_below(int32_t value, int32_t unit) { return unit > 0 ? value / unit * unit : value; }

}  // namespace

double SheetPlan::Scale() const {
    if (windowWidth <= 0 || windowHeight <= 0) return 1.0;
    return std::min(static_cast<double>(viewportWidth) / windowWidth,
                    static_cast<double>(viewportHeight) / windowHeight);
}

int32_t TileCount(int32_t size, int32_t step) {
    if (step <= 0 || step + kTileOverlap >= size) return 1;
    return (size + step - 1) / step;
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
    const int32_t PH = VR - (hh + fh) * LY / D;
    plan.printableHeightBelowHeader = PH;
    // A header and footer as tall as the printable height leave nothing to print on
    // (and every later division by PH would fail): the print is refused.
    if (PH <= 0) {
        plan.status = -1;
        return plan;
    }
    int32_t TW = HR * D / LX, TH = PH * D / LY;
    const int32_t PW = W * LX / D, PHd = H * LY / D;
    int32_t stepX = TW - kTileOverlap, stepY = TH - kTileOverlap;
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

    int32_t c = 0;
    if (C == 1) c = (TW - W) / 2;
    if (C == 2) c = TH > 0 ? truncated((static_cast<double>(H) / TH * TW - W) / 2) : 0;
    c = std::max(c, 0);

    plan.tileWidth = TW, plan.tileHeight = TH;
    plan.stepX = stepX, plan.stepY = stepY;
    plan.fitType = T, plan.centring = C, plan.centreOffset = c;
    plan.layoutMode = m, plan.columns = cols, plan.rows = rows;

    // The isotropic mapping of the page (W by H form units) onto the target.
    plan.windowWidth = W, plan.windowHeight = H;
    const int32_t targetW = T == 2 || T == 4 ? HR : PW;
    const int32_t targetH = T == 3 || T == 4 ? PH : PHd;
    plan.viewportWidth = targetW, plan.viewportHeight = targetH;
    if (in.integralDotRatio) {
        plan.viewportWidth = multiple_below(targetW, W);
        plan.viewportHeight = multiple_below(targetH, H);
        plan.viewportX = (targetW - plan.viewportWidth) / 2;
        plan.viewportY = PH < targetH ? 0 : (targetH - plan.viewportHeight) / 2;
    }

    // The header and footer bands in pixels for the clip; fitted layouts scale them.
    int32_t hd = hh * LY / D, fd = fh * LY / D;
    if (m == 0 || (m == 1 && T == 3)) hd = fd = 0;
    if (m == 1 && T == 2 && PW > HR) {
        hd = hd * HR / PW;
        fd = fd * HR / PW;
    }

    for (int32_t i = 0; i < cols; ++i) {
        for (int32_t j = 0; j < rows; ++j) {
            PlannedSheet s;
            s.column = i, s.row = j;
            s.number = rows * i + j + 1;
            s.remainingWidth = W - i * stepX;
            s.remainingHeight = H - j * stepY;
            s.originX = c - i * stepX;
            s.originY = hh - j * stepY;
            if (hh != 0 || fh != 0)
                s.clip = PlanRect{0, hd, HR, PH + hh * LY / D + fh * LY / D - fd};
            else
                s.clip = PlanRect{0, 0, HR, VR};
            s.topEdge = j == 0;
            s.leftEdge = i == 0;
            s.rightEdge = i == cols - 1;
            s.bottomEdge = j == rows - 1;

            const int32_t remW = s.remainingWidth, remH = s.remainingHeight;
            const int32_t top = m != 0 && T != 3 ? hh + TH : hh + std::max(remH, TH);
            const int32_t width = (m != 0 && T != 2) || remW < TW ? TW : remW;
            int32_t left = 0;
            if (m == 0) left = remW < TW ? c - (TW - remW) / 2 : c;
            s.header = PlanRect{left, 0, left + width, hh};
            s.footer = PlanRect{left, top, left + width, top + fh};
            plan.sheets.push_back(s);
        }
    }
    return plan;
}

bool ItemOnSheet(const SheetPlan &plan, const PlannedSheet &sheet, int32_t x, int32_t y, int32_t width,
                 int32_t height) {
    const bool rowBand = y + height > sheet.row * plan.stepY && sheet.row * plan.stepY + plan.tileHeight > y;
    const bool columnBand = x + width > sheet.column * plan.stepX && sheet.column * plan.stepX + plan.tileWidth > x;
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
