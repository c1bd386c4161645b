/*
 * ta_frame.cpp - the main frame's automatic placement and its close box.
 */
#include "tessform/app/ta_frame.h"

#include "tessform/app/ta_app.h"
#include "tessform/app/ta_control_panel.h"

namespace tessform {

bool TFramePlacement::Place(const Rect &current, const Rect &asked, Rect *out) {
    if (locked) return false;
    Rect chosen;
    if (sizeOnly && placed && current.width == last.width && current.height == last.height) {
        chosen = Rect{current.x, current.y, asked.width, asked.height};
    } else if (current.y == kOffScreenY || !placed || current == last) {
        chosen = asked;
    } else if (current.width != last.width || current.height != last.height) {
        locked = true;  // the user resized the frame: it no longer follows the forms
        return false;
    } else {
        sizeOnly = true;  // the user moved it: the place stays, the size follows
        chosen = Rect{current.x, current.y, asked.width, asked.height};
    }
    last = chosen;
    placed = true;
    *out = chosen;
    return true;
}

bool FrameCloseBox(TTesselFormApp &app) {
    TControlPanelWindow *panel = app.Panel();
    if (!panel) return false;
    TTesselViewer *viewer = panel->Windows().NextAfter(nullptr);
    while (viewer) {
        if (viewer->QueryClose(kCloseFrame) != 1) return false;
        const int ready = viewer->ReadyToClose();
        viewer->CloseViewer(1);
        if (ready != 1) return false;
        // A viewer that closed is no longer listed: the walk ends, the shutdown closes the rest.
        if (!panel->Windows().Find(viewer)) break;
        viewer = panel->Windows().NextAfter(viewer);
    }
    panel->BeginShutdown();
    return true;
}

}  // namespace tessform
