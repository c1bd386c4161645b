/*
 * ta_cursor.cpp - the busy cursor: counts that never go below 0, the hourglass over
 * the animation, eight frames stepped at most every third of a second.
 */
#include "tessform/app/ta_cursor.h"

#include <sys/time.h>

#include <ctime>

namespace tessform {

int32_t CursorTimeStamp() {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    const int32_t ofDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return ofDay * 256 + int32_t(now.tv_usec / 10000);
}

TClientCursor::TClientCursor(std::function<void(CursorKind)> show, std::function<int32_t()> stamp)
    : show_(std::move(show)), stamp_(std::move(stamp)) {}

void TClientCursor::PushBusy() {
    busy_ = busy_ < 0 ? 1 : busy_ + 1;
    if (wait_ == 0) Show(AnimationFrame(frame_));
}

void TClientCursor::PopBusy() {
    busy_ = busy_ > 0 ? busy_ - 1 : 0;
    if (busy_ == 0 && wait_ == 0) Show(CursorKind::Arrow);
}

void TClientCursor::PushWait() {
    wait_ = wait_ < 0 ? 1 : wait_ + 1;
    Show(CursorKind::Hourglass);
}

void TClientCursor::PopWait() {
    wait_ = wait_ > 0 ? wait_ - 1 : 0;
    if (wait_ == 0) Show(busy_ > 0 ? AnimationFrame(frame_) : CursorKind::Arrow);
}

void TClientCursor::Animate(bool force) {
    if (!force) {
        const int32_t now = stamp_ ? stamp_() : CursorTimeStamp();
        // The stamp is seconds x 256 + hundredths: 0 to 32 after the last step is too soon.
        const int32_t since = now - lastStep_;
        if (since >= 0 && since <= 32) return;
        lastStep_ = now;
    }
    frame_ = (frame_ + 1) & 7;
    if (busy_ > 0 && wait_ == 0) Show(AnimationFrame(frame_));
}

void TClientCursor::Show(CursorKind cursor) {
    current_ = cursor;
    if (!held_) Apply();
}

void TClientCursor::Apply() {
    CursorKind kind = mode_ == 1 ? CursorKind::Help1 : mode_ == 2 ? CursorKind::Help2 : current_;
    shown_ = kind;
    if (show_) show_(kind);
}

}  // namespace tessform
