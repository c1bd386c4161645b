// The pointer and the focus of a field with an input template.  The template edit keeps
// the caret and the selection itself (the toolkit's own would land on literals and
// would not be where typing goes): a click puts the template's caret where it points
// and shows it as the block, a drag selects, and entering the field shows the caret
// the field kept instead of the toolkit's selection of the whole text.
#include <cstdlib>

#include "tessform/controls/wx/tc_wx_controls.h"

namespace tessform {

int TWxField::TemplatePositionAt(const wxPoint &point) {
    const int length = static_cast<int>(template_.display().size());
    long at = 0;
    if (HitTest(point, &at) == wxTE_HT_UNKNOWN) return template_.selStart();
    // The toolkit answers the character under the point: the gap nearest the point is
    // before it or after it.
    at = std::min<long>(std::max<long>(at, 0), length);
    if (at < length) {
        const wxPoint before = PositionToCoords(at), after = PositionToCoords(at + 1);
        if (before != wxDefaultPosition && after != wxDefaultPosition &&
            std::abs(point.x - after.x) < std::abs(point.x - before.x))
            ++at;
    }
    return static_cast<int>(at);
}

void TWxField::OnTemplateMouse(wxMouseEvent &event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MOTION) {
        // The help and the note follow the pointer as over any field.
        event.Skip();
        if (dragAnchor_ < 0 || !event.LeftIsDown()) return;
        template_.Select(dragAnchor_, TemplatePositionAt(event.GetPosition()));
        ShowTemplate();
        return;
    }
    if (type == wxEVT_LEFT_UP) {
        dragAnchor_ = -1;
        return;
    }
    // A press (or a double click): the caret goes where the pointer is, and a drag from
    // here selects.  The toolkit's own handling would move a caret the template edit
    // does not follow.
    const int at = TemplatePositionAt(event.GetPosition());
    dragAnchor_ = at;
    template_.Select(at, at);
    if (!HasFocus()) SetFocus();
    ShowTemplate();
}

void TWxField::ShowTemplateCaretLater() {
    // Entering the field, the toolkit selects the whole text once the focus handlers are
    // done; typing, it puts its own caret after the character it was given (which the
    // template edit took instead).
    CallAfter([this] {
        if (template_.installed() && HasFocus()) ShowTemplate();
    });
}

}  // namespace tessform
