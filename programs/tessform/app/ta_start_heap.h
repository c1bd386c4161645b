/*
 * ta_start_heap.h - the heap the viewer's start fills, made ready beside it.
 *
 * Each page of memory a process touches for the first time costs the kernel a fault,
 * and the start of the window (the toolkit's theme, the first fonts, the form and its
 * page) touches a few megabytes of new heap, one page after another, on the one thread
 * that draws the window.  TStartHeap takes that much heap from the allocator at once
 * and gives it straight back but for its highest piece, which keeps the rest in the
 * heap as free space the next allocations are cut from; a thread of its own then
 * asks the kernel to bring its pages in (without writing to them), on the other
 * processor, while the start goes on.  Nothing else of the allocator changes: the
 * space is ordinary free heap, and the piece held is given back at the end.
 */
#ifndef TA_START_HEAP_H
#define TA_START_HEAP_H

#include <cstddef>
#include <thread>
#include <vector>

namespace tessform {

class TStartHeap {
public:
    /* How much heap the start of the window fills with a small form (about 5 MB, of
     * which the toolkit's theme is the most). */
    static constexpr size_t kStartBytes = 5u << 20;

    TStartHeap() = default;
    ~TStartHeap() { Release(); }
    TStartHeap(const TStartHeap &) = delete;
    TStartHeap &operator=(const TStartHeap &) = delete;

    /* Makes bytes of the heap free space above what is in use and starts bringing its
     * pages in; false (and nothing held) where the allocator gave no heap (a
     * sanitizer's allocator, an allocation refused) or the kernel has no way to bring
     * pages in without writing them. */
    bool Prepare(size_t bytes = kStartBytes);
    /* Waits until the pages' thread is done. */
    void WaitForPages();
    /* Waits for the pages' thread and gives the piece held back. */
    void Release();
    /* The ranges the thread brings in (page-aligned), for tests. */
    const std::vector<std::pair<char *, size_t>> &Ranges() const { return ranges_; }

private:
    std::vector<std::pair<char *, size_t>> ranges_;
    void *cap_ = nullptr;
    std::thread pages_;
};

}  // namespace tessform

#endif
