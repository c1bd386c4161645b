/*
 * ta_cursor.h - the busy cursor of the viewer program (TClientCursor): an animation
 * while requests run, the hourglass during set-up and messages, and the help-mode
 * cursors.  The counts never go below 0.  Showing a cursor goes through a small
 * sink, so the logic runs without a display (the wx view sets the real cursor).
 */
#ifndef TA_CURSOR_H
#define TA_CURSOR_H

#include <cstdint>
#include <functional>

namespace tessform {

/* The cursors the program shows. */
enum class CursorKind { Arrow, Hourglass, Frame0, Help1 = Frame0 + 8, Help2 };

inline CursorKind AnimationFrame(int frame) { return CursorKind(int(CursorKind::Frame0) + (frame & 7)); }

class TClientCursor {
public:
    /* show: sets the cursor on the screen (none: nothing is shown); stamp: the time
     * stamp of animation steps, seconds of the day x 256 + hundredths (none: the clock). */
    explicit TClientCursor(std::function<void(CursorKind)> show = {}, std::function<int32_t()> stamp = {});

    void PushBusy();
    void PopBusy();
    void PushWait();
    void PopWait();
    int32_t BusyCount() const { return busy_; }
    int32_t WaitCount() const { return wait_; }
    void Animate(bool force);
    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }
    void Apply();
    void Show(CursorKind cursor);
    void Hold() { held_ = true; }
    void Release() { held_ = false; }
    int Frame() const { return frame_; }
    CursorKind Current() const { return current_; }
    /* What was last set on the screen. */
    CursorKind Shown() const { return shown_; }

private:
    int32_t busy_ = 0;
    int32_t wait_ = 0;
    int frame_ = 0;
    int32_t lastStep_ = 0;
    CursorKind current_ = CursorKind::Arrow;
    CursorKind shown_ = CursorKind::Arrow;
    bool held_ = false;
    int mode_ = 0;
    std::function<void(CursorKind)> show_;
    std::function<int32_t()> stamp_;
};

/* The time stamp of the clock: seconds of the day x 256 + hundredths. */
int32_t CursorTimeStamp();

}  // namespace tessform

#endif
