/*
 * tr_codes.h - the item and option codes form nodes carry (generated from the form
 * library's vocabulary table) and the few other keys form rendering uses.
 */
#ifndef TR_CODES_H
#define TR_CODES_H

#include <cstdint>

#include "fl_vocabulary_codes.h"

namespace tessform {

/* An option of no known name. */
constexpr uint16_t kOptionUnknown = 0x7FFF;
/* Owner id of the node properties that lead from a node to a viewer's object (the
 * property id is the viewer's own number). */
constexpr uint32_t kViewerPropertyOwner = 7000;
/* Owner id of the form node's property counting the image pixels a viewer decoded for
 * the form (the property id is the viewer's own number). */
constexpr uint32_t kViewerPropertyImagePixels = 7001;

/* What an item does when it is activated (its type option; TFormObject::actionKind). */
enum ActionKind : int32_t {
    kActionNone = 0,
    kActionCancel = 1,
    kActionLink = 2,
    kActionReplace = 3,
    kActionDone = 4,
    kActionSubmit = 5,
    kActionMail = 6,
    kActionPrint = 7,
    kActionSave = 8,
    kActionSelect = 9,
    kActionEnclose = 10,
    kActionExtract = 11,
    kActionRemove = 12,
    kActionDisplay = 13,
    kActionPageDone = 14,
    kActionSignature = 15,
};

/* Whether an item shows (its visible option; TFormObject::visible): default until the
 * form says. */
enum Visibility : int32_t {
    kVisibleOff = 0,
    kVisibleOn = 1,
    kVisibleDefault = 2,
};

/* How an item's text may be edited (its editstate option; TFormObject::editState, and
 * what a control is told with TItemControl::SetEditState). */
enum EditState : int32_t {
    kEditReadWrite = 0,
    kEditReadOnly = 1,
    kEditWriteOnly = 2,  // the text shows as '*'
};

/* How an item's text lines up (its justify option; TFormObject::justify): default until
 * the form says or the layout picks its type's. */
enum Justify : int32_t {
    kJustifyDefault = 0,
    kJustifyLeft = 1,
    kJustifyCenter = 2,
    kJustifyRight = 3,
};

/* When an item shows a scroll bar (its scrollhoriz and scrollvert options;
 * TFormObject::scrollHoriz, scrollVert): default until the form says. */
enum ScrollMode : int32_t {
    kScrollDefault = 0,
    kScrollAlways = 1,
    kScrollNever = 2,
    kScrollFixed = 3,  // vertical only: the text may not grow past the box
};

/* Who asks a viewer whether it may close (QueryClose's kind): the main frame closing
 * (the panes' edits are committed first), the Close command or a cancel action, or a
 * replace action (which keeps the viewer's restore mark). */
enum CloseKind : int { kCloseFrame = 0, kCloseCommand = 1, kCloseReplace = 3 };
/* A viewer's close that cannot happen yet (pendingClose). */
enum PendingClose : int32_t { kNoPendingClose = 0, kCloseWhenRequestsEnd = 1, kCloseWaits = 2 };
/* How far a viewer's closing has come (closeState). */
enum CloseState : int32_t { kViewerOpen = 0, kCloseAsked = 1, kViewerDestroyed = -1 };

}  // namespace tessform

#endif
