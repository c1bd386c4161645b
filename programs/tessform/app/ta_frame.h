/*
 * ta_frame.h - what the main frame decides without a window: where it goes when a
 * form asks for a size (TFramePlacement: a frame the user resized stays as it is, one
 * the user moved keeps its place and takes the new sizes), and what its close box
 * does (each viewer is asked about its changes, then the program shuts down).
 */
#ifndef TA_FRAME_H
#define TA_FRAME_H

namespace tessform {

class TTesselFormApp;

/* The frame's place until a form places it: off screen, no size. */
constexpr int kOffScreenY = -500;

class TFramePlacement {
public:
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect &o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    };
    /* current: where the frame is now.  True with *out set when the frame is to move. */
    bool Place(const Rect &current, const Rect &asked, Rect *out);

    bool locked = false;
    bool sizeOnly = false;
    bool placed = false;
    Rect last;
};

/* The close box: every listed viewer is asked (QueryClose(0)) and closed in list
 * order; a refusal or a close that has to wait stops the walk.  When the walk ends the
 * program shuts down.  True when the shutdown was started. */
bool FrameCloseBox(TTesselFormApp &app);

}  // namespace tessform

#endif
