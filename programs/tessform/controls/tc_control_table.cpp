// Which control an item gets and where its windows go, decided from the item's type,
// the form's version and its layout alone, so the choice is the same on the screen,
// on paper and in the tests.
#include "tessform/controls/tc_control_table.h"

#include <algorithm>

#include "pws_report.h"
#include "tc_ids.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_layout_rect.h"

namespace tessform {

// Tells the control from the item alone. A null item gives Unknown, the same answer as a type
// outside the switch, while None is a valid answer for items without a window, so callers must
// keep the two apart.
ControlClass ControlClassOf(const TFormObject *item) {
    if (!item) return ControlClass::Unknown;
    const bool v320 = item->FormVersionAtLeast(kVersion320);
    switch (item->typeCode) {
    case FL_ITEM_ACTION: case FL_ITEM_GLOBAL: case FL_ITEM_SPACER:
        return ControlClass::None;
    case FL_ITEM_BOX:
        return item->FormVersionAtLeast(kVersion401) ? ControlClass::PaneBox : ControlClass::StaticBox;
    case FL_ITEM_BUTTON:
        return item->hasImage ? ControlClass::ImageButton : ControlClass::Button;
    case FL_ITEM_LABEL:
        // The image test comes before the version test, so a label with an image is an ImageButton
        // in a form of any version; only labels without one are split at 3.2.0.
        if (item->hasImage) return ControlClass::ImageButton;
        return v320 ? ControlClass::Label : ControlClass::StaticLabel;
    case FL_ITEM_LINE: return ControlClass::Line;
    case FL_ITEM_CHECK: return ControlClass::Check;
    case FL_ITEM_RADIO: return ControlClass::Radio;
    case FL_ITEM_COMBOBOX: return ControlClass::ComboBox;
    case FL_ITEM_FIELD: return ControlClass::Field;
    case FL_ITEM_LIST: return ControlClass::List;
    case FL_ITEM_POPUP: return ControlClass::Popup;
    case FL_ITEM_TABLET: return ControlClass::Tablet;
    default: return ControlClass::Unknown;
    }
}

const char *ControlClassName(ControlClass c) {
    switch (c) {
    case ControlClass::None: return "none";
    case ControlClass::PaneBox: return "pane box";
    case ControlClass::StaticBox: return "static box";
    case ControlClass::Line: return "line";
    case ControlClass::Button: return "button";
    case ControlClass::ImageButton: return "image button";
    case ControlClass::Label: return "label";
    case ControlClass::StaticLabel: return "static label";
    case ControlClass::Check: return "check";
    case ControlClass::Radio: return "radio";
    case ControlClass::ComboBox: return "combobox";
    case ControlClass::Field: return "field";
    case ControlClass::List: return "list";
    case ControlClass::Popup: return "popup";
    case ControlClass::Tablet: return "tablet";
    case ControlClass::Unknown: return "unknown";
    }
    // Reached only by a value outside the enumerators. Since the switch has no default, a compiler
    // can warn when a class is added without a name.
    return "unknown";
}

ControlCursor CursorOfControl(ControlClass c) {
    switch (c) {
    case ControlClass::Field: return ControlCursor::Text;
    case ControlClass::Tablet: return ControlCursor::Cross;
    default: return ControlCursor::Arrow;
    }
}

// Always-on vertical scrolling settles the question before any height is looked at. Otherwise the
// label's height comes off first, as the label window stands above the field. A height equal to
// the limit counts as multi-line: with a padding of 8 and characters 16 high the limit is 40, so
// 40 pixels are multi-line and 39 are not; with a permanent horizontal scroll bar the field needs
// 56.
bool FieldIsMultiLine(const TFormObject *item) {
    if (item->scrollVert == kScrollAlways) return true;
    int height = item->layout.height - item->label.pixelHeight;
    if (item->scrollHoriz == kScrollAlways) height -= 16;
    return !(height < ControlPadding(item->font.size, item->borderWidth, true, item->GetFormVersion()) +
                          2 * item->size.charHeight);
}

// Starts with the whole layout rectangle as the control and lets each class narrow or move it;
// classes that fall to the default keep it as it is. The edge strips are added last, for every
// class.
TControlGeometry ControlGeometry(TFormObject *item, int arrowWidth) {
    TControlGeometry g;
    const LayoutRect &r = item->layout;
    const int x = r.x, y = r.y, width = r.width, height = r.height;
    // A control width that is not above 0 means none was set, and the layout's width stands in.
    const int cw = item->size.controlWidth > 0 ? item->size.controlWidth : width;
    const uint32_t version = item->GetFormVersion();
    const bool v320 = item->FormVersionAtLeast(kVersion320);
    const bool hasLabel = item->label.node && item->label.pixelHeight > 0;
    g.control = pwgui::Rect{x, y, cw, height};
    switch (ControlClassOf(item)) {
    case ControlClass::Field: case ControlClass::ComboBox: case ControlClass::List: {
        int top = y, h = height;
        // The label takes its height from the top of the item and the control gets the rest, so
        // the two windows never overlap.
        if (hasLabel) {
            g.label = pwgui::Rect{x + item->edgeLeft, y, width, item->label.pixelHeight};
            top += item->label.pixelHeight;
            h -= item->label.pixelHeight;
        }
        g.control = pwgui::Rect{x, top, cw, h};
        // A field without a border is drawn in by 2 pixels on every side, hence 4 off each
        // dimension; a list from 3.2.0 on grows by 1 on every side instead.
        if (item->typeCode == FL_ITEM_FIELD && item->borderWidth == 0)
            g.control = pwgui::Rect{x + 2, top + 2, cw - 4, h - 4};
        if (item->typeCode == FL_ITEM_LIST && v320) g.control = pwgui::Rect{x - 1, top - 1, cw + 2, h + 2};
        if (item->typeCode == FL_ITEM_COMBOBOX) {
            // Closed, a combobox is one text line plus padding; dropped, the list's padding, its
            // rows and 2 pixels are added. With padding 6, list padding 4, characters 16 high and
            // 5 cells, closed is 22 and dropped 22 + 4 + 80 + 2 = 108.
            const int closed = ControlPadding(item->font.size, item->borderWidth, false, version) + item->size.charHeight;
            g.droppedHeight = closed + ListVerticalPadding(item->font.size, item->borderWidth, version) +
                              item->size.charHeight * item->cellCount + 2;
            // For a combobox the control rectangle is the arrow window alone and the edit part
            // takes what is left of it. With x 10, cw 120 and arrowWidth 16 the edit covers 10 to
            // 111 and the arrow window starts at 112, 18 wide.
            g.control = pwgui::Rect{x + cw - (arrowWidth + 2), top, arrowWidth + 2, closed};
            g.edit = pwgui::Rect{x, top, cw - (arrowWidth + 2), closed};
        }
        break;
    }
    case ControlClass::Popup: {
        // The popup's window lies inside the edges, so their heights come off the closed height;
        // droppedHeight below is counted without taking them off.
        const int closed = ControlPadding(item->font.size, item->borderWidth, false, version) + item->size.charHeight -
                           item->edgeTop - item->edgeBottom;
        g.control = pwgui::Rect{x + item->edgeLeft, y + item->edgeTop, cw - item->edgeLeft - item->edgeRight, closed};
        g.droppedHeight = ControlPadding(item->font.size, item->borderWidth, false, version) + item->size.charHeight +
                          ListVerticalPadding(item->font.size, item->borderWidth, version) +
                          item->size.charHeight * item->cellCount + 2;
        break;
    }
    case ControlClass::Check: case ControlClass::Radio: {
        const int ax = x + item->edgeLeft, ay = y + item->edgeTop;
        const int aw = width - item->edgeLeft, ah = height - item->edgeTop;
        int square = TFormObject::kCheckMarkCell;
        // The height left under the label, which caps the square in forms from 3.2.0 on so that it
        // stays inside the item.
        const int below = ah - (hasLabel ? item->label.pixelHeight : 0);
        if (v320) {
            int avg = 0, lineHeight = 0;
            if (item->font.handle && item->viewer) MeasureFontCell(1, 1, item->font.handle, &avg, &lineHeight, item->viewer->Display());
            // The square follows the font's average character width: 8 with a left edge of 2 gives
            // 12, cut to 10 if only 10 pixels are left below the label.
            square = avg + 6 - item->edgeLeft;
            square = std::min(square, below);
        }
        // A wide left edge or a label higher than the item would make the side negative; 0 keeps
        // the rectangle valid.
        square = std::max(0, square);
        g.checkSquare = square;
        int sy = ay;
        if (hasLabel) {
            g.label = pwgui::Rect{ax, ay, aw, item->label.pixelHeight};
            sy = ay + item->label.pixelHeight;
        } else if (v320) {
            // Without a label the square is centred in the height: 30 pixels and a square of 14
            // put it 8 down. In older forms it stays at the top.
            sy = ay + (ah - square) / 2;
        }
        g.control = pwgui::Rect{ax, sy, square, square};
        break;
    }
    case ControlClass::ImageButton:
        // An older form's image label is one pixel wider and higher than its place.
        if (item->typeCode == FL_ITEM_LABEL && !v320) g.control = pwgui::Rect{x, y, cw + 1, height + 1};
        break;
    default:
        break;
    }
    // Each strip runs the full height or width of the item, so neighbouring strips overlap at the
    // corners.
    if (item->edgeNode) {
        if (item->edgeLeft > 0) g.edges.push_back(pwgui::Rect{x, y, item->edgeLeft, height});
        if (item->edgeTop > 0) g.edges.push_back(pwgui::Rect{x, y, width, item->edgeTop});
        if (item->edgeRight > 0)
            g.edges.push_back(pwgui::Rect{x + width - item->edgeRight + 1, y, item->edgeRight, height});
        if (item->edgeBottom > 0)
            g.edges.push_back(pwgui::Rect{x, y + height - item->edgeBottom + 1, width, item->edgeBottom});
    }
    return g;
}

// The top moves up and the height grows by the same amount, so the outline's bottom stays at the
// item's own bottom unless the one-pixel minimum applies.
pwgui::Rect BoundaryOutline(const TFormObject *item) {
    const LayoutRect &r = item->layout;
    return pwgui::Rect{r.x, r.y - kBoundaryOutlineAbove, r.width + 1, std::max(1, r.height + kBoundaryOutlineAbove)};
}

// A null item is ignored, without a report. The name is passed as an argument to "%s", so a
// percent sign in it is printed and not read as a format.
void ReportCreationFailure(TFormObject *item) {
    if (!item) return;
    item->state.creationFailed = true;
    PWS_REPORTF(TE_ERROR, 0, PWS_FN_TFormObjectCreateControl, PWS_MSG_TF_OBJECT_CREATION_FAILED, "%s",
                item->name.c_str());
}

}  // namespace tessform
