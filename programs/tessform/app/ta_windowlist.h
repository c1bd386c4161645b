/*
 * ta_windowlist.h - the list of open viewer windows (TWindowList): each entry has a
 * number from 300 up (the lowest free one), a caption made from the viewer's
 * subtitle and the time it was added, which tells the most recent viewer.
 */
#ifndef TA_WINDOWLIST_H
#define TA_WINDOWLIST_H

#include <cstdint>
#include <string>
#include <vector>

namespace tessform {

class TTesselViewer;

class TWindowList {
public:
    struct Entry {
        int32_t number = 0;
        TTesselViewer *viewer = nullptr;
        std::string caption;
        int64_t inserted = 0;
        uint64_t order = 0;  // ties of the same second: the order of insertion
    };

    /* now: the time of insertion (seconds). */
    void Add(TTesselViewer *viewer, int64_t now);
    void Remove(TTesselViewer *viewer);
    void Update(TTesselViewer *viewer);
    const Entry *Find(const TTesselViewer *viewer) const;
    std::string GetCaption(const TTesselViewer *viewer) const;
    /* The viewer after viewer (the first for none; none after the last). */
    TTesselViewer *NextAfter(const TTesselViewer *viewer) const;
    /* The viewer other than except added last, or none. */
    TTesselViewer *GetMostRecent(const TTesselViewer *except) const;
    int Count() const { return int(entries_.size()); }
    const std::vector<Entry> &entries() const { return entries_; }

    /* The caption of a viewer: its subtitle, or "Untitled". */
    static std::string CaptionOf(const TTesselViewer *viewer);

private:
    std::vector<Entry> entries_;  // ascending numbers
    uint64_t added_ = 0;
};

}  // namespace tessform

#endif
