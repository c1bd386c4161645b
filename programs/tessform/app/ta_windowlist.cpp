/*
 * ta_windowlist.cpp - the list of open viewers: numbers from 300 (the lowest free),
 * captions from the subtitles, the most recent viewer by time of insertion.
 */
#include "tessform/app/ta_windowlist.h"

#include <algorithm>

#include "tessform/app/ta_app.h"
#include "tessform/app/ta_viewer.h"
#include "ta_ids.h"

namespace tessform {

// A null viewer is treated like one with an empty subtitle; the literal "Untitled" is used only
// when the program text loads empty.
std::string TWindowList::CaptionOf(const TTesselViewer *viewer) {
    if (viewer && !viewer->subtitle.empty()) return viewer->subtitle;
    std::string untitled = LoadProgramText(PWS_MSG_TA_UNTITLED);
    return untitled.empty() ? "Untitled" : untitled;
}

// A null or already listed viewer is ignored, so each viewer has at most one entry and none is
// null.
void TWindowList::Add(TTesselViewer *viewer, int64_t now) {
    if (!viewer || Find(viewer)) return;
    Entry entry;
    entry.number = 300;
    if (!entries_.empty()) {
        // One more than the first entry whose successor leaves a gap, or than the last.
        size_t i = 0;
        while (i + 1 < entries_.size() && entries_[i + 1].number <= entries_[i].number + 1) ++i;
        // With 300, 301 and 303 listed, the scan stops at 301 and this gives 302.
        entry.number = entries_[i].number + 1;
    }
    entry.viewer = viewer;
    entry.caption = CaptionOf(viewer);
    entry.inserted = now;
    entry.order = ++added_;
    viewer->SetWindowCaption(entry.caption);
    // Inserting before the first higher number keeps the list ascending, which the gap scan above
    // and NextAfter depend on.
    auto at = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry &e) { return e.number >= entry.number; });
    entries_.insert(at, entry);
}

// Drops only the entry: the viewer is not deleted, and the other entries keep their numbers.
void TWindowList::Remove(TTesselViewer *viewer) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.viewer == viewer; }),
                   entries_.end());
}

void TWindowList::Update(TTesselViewer *viewer) {
    if (!viewer) return;
    std::string caption = CaptionOf(viewer);
    for (Entry &e : entries_)
        if (e.viewer == viewer) e.caption = caption;
    // Reached for an unlisted viewer too, so its window still gets the caption.
    viewer->SetWindowCaption(caption);
}

// The result points into the vector, so a later Add or Remove can invalidate it.
const TWindowList::Entry *TWindowList::Find(const TTesselViewer *viewer) const {
    for (const Entry &e : entries_)
        if (e.viewer == viewer) return &e;
    return nullptr;
}

// Gives the caption stored by the last Add or Update, not the viewer's present subtitle.
std::string TWindowList::GetCaption(const TTesselViewer *viewer) const {
    const Entry *e = Find(viewer);
    return e ? e->caption : std::string();
}

// Follows the order of numbers, not of insertion; an unlisted viewer gives null, just as the last
// one does.
TTesselViewer *TWindowList::NextAfter(const TTesselViewer *viewer) const {
    if (!viewer) return entries_.empty() ? nullptr : entries_.front().viewer;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].viewer == viewer) return i + 1 < entries_.size() ? entries_[i + 1].viewer : nullptr;
    return nullptr;
}

TTesselViewer *TWindowList::GetMostRecent(const TTesselViewer *except) const {
    const Entry *best = nullptr;
    for (const Entry &e : entries_) {
        if (e.viewer == except) continue;
        if (!best || e.inserted > best->inserted) best = &e;
    }
    return best ? best->viewer : nullptr;
}

}  // namespace tessform
