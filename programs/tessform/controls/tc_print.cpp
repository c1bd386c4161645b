#include "tessform/controls/tc_print.h"

#include <algorithm>

#include "pw_text_layout.h"

namespace tessform {
namespace {

// One end box of a bar with its triangle; outward: the direction the apex points
// (-1 left or up, +1 right or down); horizontal: the bar runs left to right.
void end_box(TCanvas &canvas, const TRect &box, bool horizontal, int outward) {
    canvas.Rectangle(box, kBlack, kWhite);
    const int length = horizontal ? box.Width() : box.Height();
    const int across = horizontal ? box.Height() : box.Width();
    const int base = std::max(1, across / 3);
    const int outer = outward < 0 ? 0 : length;        // the outer end, along the bar
    const int apex = outer - outward * (length / 3);    // a third from the outer end
    const int foot = outer - outward * (2 * length / 3);  // a third from the inner end
    const int mid = across / 2;
    std::vector<TPoint> p;
    if (horizontal) {
        p = {{box.left + apex, box.top + mid}, {box.left + foot, box.top + mid - base / 2},
             {box.left + foot, box.top + mid + base / 2}};
    } else {
        p = {{box.left + mid, box.top + apex}, {box.left + mid - base / 2, box.top + foot},
             {box.left + mid + base / 2, box.top + foot}};
    }
    canvas.Polygon(p, kBlack, kBlack);
}

}  // namespace

void DrawScrollBarH(TCanvas &canvas, TRect *rect, int thickness, int shorten) {
    const int t = thickness & ~1;
    if (t <= 0) return;
    const TRect bar{rect->left, rect->bottom - t, rect->right - shorten, rect->bottom};
    canvas.FillRect(bar, kLightGrey);
    const int length = bar.Width();
    const int box = length < 2 * t ? length / 2 - 1 : t;
    if (box > 0) {
        end_box(canvas, TRect{bar.left, bar.top, bar.left + box, bar.bottom}, true, -1);
        end_box(canvas, TRect{bar.right - box, bar.top, bar.right, bar.bottom}, true, 1);
    }
    rect->bottom -= t;
}

void DrawScrollBarV(TCanvas &canvas, TRect *rect, int thickness) {
    const int t = thickness & ~1;
    if (t <= 0) return;
    const TRect bar{rect->right - t, rect->top, rect->right, rect->bottom};
    canvas.FillRect(bar, kLightGrey);
    const int length = bar.Height();
    const int box = length < 2 * t ? length / 2 - 1 : t;
    if (box > 0) {
        end_box(canvas, TRect{bar.left, bar.top, bar.right, bar.top + box}, false, -1);
        end_box(canvas, TRect{bar.left, bar.bottom - box, bar.right, bar.bottom}, false, 1);
    }
    rect->right -= t;
}

unsigned PrintField(TCanvas &canvas, TRect rect, const TPrintedField &field, const TPrintPrefs &prefs) {
    if (prefs.singleFieldLine && !field.multiLine) canvas.Line(rect.left, rect.bottom - 1, rect.right, rect.bottom - 1, kBlack);
    bool bars = false;
    const int t = field.scrollBar & ~1;
    if (field.scrollHorizAlways) {
        bars = true;
        if (prefs.noScroll)
            rect.bottom -= t;
        else
            DrawScrollBarH(canvas, &rect, field.scrollBar, field.scrollVertAlways ? t : 0);
    }
    if (field.scrollVertAlways) {
        bars = true;
        if (prefs.noScroll)
            rect.right -= t;
        else
            DrawScrollBarV(canvas, &rect, field.scrollBar);
    }
    rect.left += field.horizontalPadding / 2;
    rect.right -= field.horizontalPadding - field.horizontalPadding / 2;
    rect.top += field.controlPadding / 2;
    rect.bottom -= field.controlPadding - field.controlPadding / 2;
    // A scrolled field prints what it shows: from its first visible line.
    std::string text = field.text;
    for (int line = 0; line < field.firstLine; ++line) {
        const size_t lf = text.find('\n');
        if (lf == std::string::npos) {
            text.clear();
            break;
        }
        text.erase(0, lf + 1);
    }
    unsigned flags = pwgui::kTextNoPrefix | pwgui::kTextExpandTabs | pwgui::kTextExternalLeading;
    if (!bars && !field.multiLine)
        flags |= pwgui::kTextSingleLine | pwgui::kTextVCenter;
    else if (field.wordWrap)
        flags |= pwgui::kTextWordBreak;
    canvas.Text(rect, text, field.font, field.colour, flags);
    return flags;
}

int PrintList(TCanvas &canvas, TRect rect, const TPrintedList &list) {
    const int count = static_cast<int>(list.rows.size());
    if (count == 0 || list.rowHeight <= 0) return 0;
    const int t = list.scrollBar & ~1;
    if (list.widest > list.controlWidth) {
        const int fitAbove = (rect.bottom - t - rect.top + 2) / list.rowHeight;
        DrawScrollBarH(canvas, &rect, list.scrollBar, fitAbove < count ? t : 0);
    }
    const int fit = std::max(1, (rect.bottom - rect.top + 2) / list.rowHeight);
    if (fit < count) DrawScrollBarV(canvas, &rect, list.scrollBar);
    rect = TRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    const int rowHeight = std::max(1, (rect.Height()) / fit);
    int printed = 0;
    for (int row = std::max(0, list.topIndex); row < count && printed < fit; ++row, ++printed) {
        const TPrintedRow &r = list.rows[static_cast<size_t>(row)];
        const TRect box{rect.left, rect.top + printed * rowHeight, rect.right, rect.top + (printed + 1) * rowHeight};
        uint32_t colour = kBlack;
        if (r.name == list.value && !list.value.empty()) {
            canvas.FillRect(box, list.active ? kBlack : kDarkGrey);
            colour = kWhite;
        } else if (!r.active || !list.active) {
            colour = kLightGrey;
        }
        canvas.Text(box, r.text, list.font, colour,
                    pwgui::kTextSingleLine | pwgui::kTextVCenter | pwgui::kTextNoPrefix);
    }
    return printed;
}

}  // namespace tessform
