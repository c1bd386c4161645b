/*
 * SUStatus.cpp - the status window's model: one row per request with a text and a
 * progress bar, the display timer that brings a minimised window up when a request
 * takes longer than the display time, the repaint timer, and the window's size.
 * The view (wx in the program) draws what this decides.
 */
#include <algorithm>
#include <new>
#include <thread>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_url_submit_names.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tu_idle.h"

namespace {

// Request code enters through the two functions at the end, which find the shared model and pass
// rows and progress to it. The model's list owns the rows. Methods that read or change the list
// take one recursive lock, because create and remove call adjust, which calls fit, and each locks
// again. A progress change made off the owner thread only sets flags, and flush turns them into a
// repaint on the owner thread. Separately, tick brings up a minimised window once the wait is
// over, and remove sends it back down after the last row.
constexpr int32_t kDesktopMargin = 20;

// Clamping comes before the cast, so 70000 becomes 10000 instead of wrapping in 16 bits, and a
// negative value becomes 0.
int16_t clamp_progress(int32_t value) { return int16_t(std::min<int32_t>(10000, std::max<int32_t>(0, value))); }

// The 500-ms repaint of the rows while entries exist (the stripes move).
void repaint_rows(int32_t, uintptr_t, uintptr_t, void *) {
    TesselURLModuleData *data = su_module();
    if (!data) return;
    std::lock_guard<std::recursive_mutex> hold(data->status.lock);
    if (data->status.view) data->status.view->repaint(true, false);
}

}  // namespace

SUStatusModel::~SUStatusModel() {
    for (SUStatusEntry *e : entries) delete e;
    entries.clear();
}

SUStatusEntry *SUStatusModel::create(TMInstanceRecord *instance, SUStatusEntry *existing) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    SUStatusEntry *entry = existing;
    if (entry) {
        entry->text.clear();
        // -2 means no progress reported yet. It is stored directly because clamp_progress would
        // turn it into 0.
        entry->sending = entry->receiving = entry->third = -2;
    } else {
        entry = new (std::nothrow) SUStatusEntry;
        if (!entry) return nullptr;
        entry->instance = instance;
        try {
            entries.push_back(entry);
        } catch (...) {
            // The list does not own the entry yet, so it is freed here.
            delete entry;
            return nullptr;
        }
        adjust(true);
    }
    // A running timer is left alone, so later requests do not postpone the window. Started at 100
    // with 12 seconds, it is due at 112 and fires at the first tick from 113 on.
    if (view && view->minimised() && !displayTimer) {
        displayTimer = true;
        displayDue = TMNow() + displaySeconds;
    }
    repaintTimer = true;
    if (view) view->repaint(false, true);
    return entry;
}

void SUStatusModel::change(SUStatusEntry *entry, const char *text, int32_t receiving, int32_t sending,
                           int32_t third) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // A null entry asks for a repaint of the whole window and changes no row.
    if (!entry) {
        if (std::this_thread::get_id() != owner) {
            repaintDue = repaintWhole = true;
            TUNeedIdle();
            return;
        }
        if (view) view->repaint(false, true);
        return;
    }
    // -1 keeps the stored value, so a caller can report one direction without disturbing the
    // other.
    if (sending != -1) entry->sending = clamp_progress(sending);
    if (receiving != -1) entry->receiving = clamp_progress(receiving);
    if (third != -1) entry->third = clamp_progress(third);
    bool changed = text && entry->text != text;
    if (changed) entry->text = text;
    if (std::this_thread::get_id() != owner) {
        // A worker's change: the main thread repaints at its next idle pass.
        repaintDue = true;
        // The flag accumulates: a later change with the same text must not cancel an erase still
        // owed for an earlier one.
        eraseDue = eraseDue || changed;
        TUNeedIdle();
        return;
    }
    if (view) view->repaint(true, changed);
}

void SUStatusModel::flush() {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Off the owner thread the flags stay set for a later call. Several changes before a flush end
    // in one repaint.
    if (!repaintDue || std::this_thread::get_id() != owner) return;
    bool whole = repaintWhole, erase = eraseDue;
    repaintDue = repaintWhole = eraseDue = false;
    if (view) view->repaint(!whole, erase || whole);
}

// The entry is freed here, so the caller's pointer to it must not be used afterwards.
void SUStatusModel::remove(SUStatusEntry *entry, bool stopping) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto at = std::find(entries.begin(), entries.end(), entry);
    if (at != entries.end()) entries.erase(at);
    delete entry;
    if (entries.empty()) repaintTimer = false;
    if (stopping) return;
    // Only a window the timer brought up is minimised again; one the user opened stays as it is.
    if (restored && entries.empty()) {
        if (view) view->minimise();
        restored = false;
        displayTimer = false;
    }
    if (view) view->repaint(false, true);
    adjust(false);
}

void SUStatusModel::tick(uint32_t now) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Due once the display time has passed (a request done within it never shows the window).
    if (!displayTimer || now <= displayDue) return;
    displayTimer = false;
    if (entries.empty()) return;
    if (view && view->minimised()) {
        restored = true;
        // Restoring comes first, because adjust only notes that sizing is owed while the window is
        // minimised.
        view->restore();
        // Rows added while it was minimised were not sized for yet.
        if (!sizeFixed) adjust(true);
    }
}

SURect SUStatusModel::fit(bool grow) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    SURect now = view ? view->frame() : SURect{0, 0, kMinWidth, 150};
    SURect desk = view ? view->desktop() : SURect{0, 0, 1280, 1024};
    SURect r = now;
    r.width = std::max(now.width, kMinWidth);
    // One spare row is added below the entries: with a banner of 100, three entries give 100 + 135
    // + 45 = 280.
    r.height = bannerHeight + kRowHeight * int32_t(entries.size()) + kRowHeight;
    if (grow) r.height = std::max(r.height, now.height);
    // The window stays on the desktop.
    if (r.height > desk.height - kDesktopMargin) {
        r.height = desk.height - kDesktopMargin;
        r.y = desk.y + 5;
    } else if (r.y + r.height > desk.y + desk.height - kDesktopMargin) {
        // On a desktop 1024 high starting at 0, a window 280 high at y 800 would end at 1080, past
        // the limit of 1004, so it moves up to 724.
        r.y = desk.y + desk.height - kDesktopMargin - r.height;
    }
    if (r.width > desk.width - kDesktopMargin) {
        r.width = desk.width - kDesktopMargin;
        r.x = desk.x + 5;
    } else if (r.x + r.width > desk.x + desk.width - kDesktopMargin) {
        r.x = desk.x + desk.width - kDesktopMargin - r.width;
    }
    return r;
}

void SUStatusModel::adjust(bool grow) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!view) return;
    if (view->minimised()) {
        sizeFixed = false;  // sized when it comes up
        return;
    }
    SURect r = fit(grow);
    SURect now = view->frame();
    // The view is asked to place the window only when the frame really differs.
    if (r.x != now.x || r.y != now.y || r.width != now.width || r.height != now.height) view->place(r);
    sizeFixed = true;
}

int32_t SUStatusModel::bar_value(const SUStatusEntry &entry) {
    // Sending at 4000 fills 80 of the 200 pixels. At 10000 the bar switches to receiving, which
    // shows stripes while still at -2.
    return entry.sending < 10000 ? entry.sending : entry.receiving;
}

std::string SUStatusModel::fit_text(const std::string &text, int32_t width) {
    if (!measure) return text;
    if (measure->lines(text, width) <= 2) return text;
    // Cut from the end one character at a time (never inside a UTF-8 sequence).
    std::string base = text;
    while (base.size() >= 5) {
        do {
            base.pop_back();
        } while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80);
        // The loop above stops at a lead byte once its continuation bytes are gone. For E2 82 AC
        // it removes AC and 82, and this line removes E2.
        if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xC0) base.pop_back();
        // The minimum counts bytes, without the dots. If nothing that long fits in two lines, the
        // result is empty.
        if (base.size() < 5) break;
        std::string cut = base + "...";
        if (measure->lines(cut, width) <= 2) return cut;
    }
    return std::string();
}

int16_t TesselURLCreateNewStatus(TMInstanceRecord *instance, TesselURLInstanceData *data) {
    if (!instance || !data) return PWS_BAD_ARGS(PWS_FN_TesselURLCreateNewStatus);
    TesselURLModuleData *module = su_module();
    if (!module) return PWS_FAIL(PWS_FN_TesselURLCreateNewStatus, TE_MSG_CALL_FAILED);
    SUStatusEntry *entry = module->status.create(instance, data->status);
    if (!entry) return PWS_NO_MEMORY(PWS_FN_TesselURLCreateNewStatus);
    // Stored before the callback is registered, so the instance still holds its row if
    // registration fails.
    data->status = entry;
    // One idle callback serves all requests; a nonzero id means it is already registered.
    if (module->repaintCallbackId == 0 &&
        TURegisterCallback(TU_CALLBACK_IDLE, repaint_rows, &module->repaintCallbackId, nullptr, 500) != 0)
        return PWS_PASSED_UP(PWS_FN_TesselURLCreateNewStatus, -1);
    return 0;
}

int16_t TesselURLChangeStatus(TMInitRecord *init, SUStatusEntry *entry, const char *text, int32_t receiving,
                              int32_t sending, int32_t third) {
    if (!init) return PWS_BAD_ARGS(PWS_FN_TesselURLChangeStatus);
    void *raw = nullptr;
    if (TMGetModuleData(init, &raw) != 0 || !raw) return PWS_FAIL(PWS_FN_TesselURLChangeStatus, TE_MSG_CALL_FAILED);
    // A null entry is passed on deliberately, since change takes it as a request to repaint the
    // window.
    static_cast<TesselURLModuleData *>(raw)->status.change(entry, text, receiving, sending, third);
    return 0;
}
