/*
 * ta_start_heap.cpp - the heap the viewer's start fills, made ready beside it (see
 * ta_start_heap.h).
 */
#include "tessform/app/ta_start_heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pws_sanitizers.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace tessform {

namespace {

// The pieces the space is taken in: under the allocator's smallest threshold for giving
// a block its own mapping (128 KiB), so that each comes from the heap itself.
constexpr size_t kPiece = 96u << 10;
// What the pages' thread brings in a call (16 pages).
constexpr size_t kPagesPerCall = 64u << 10;

}  // namespace

bool TStartHeap::Prepare(size_t bytes) {
    if (PWS_ADDRESS_SANITIZER || PWS_THREAD_SANITIZER || cap_ || bytes < kPiece) return false;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<void *> pieces;
    pieces.reserve(bytes / kPiece + 1);
    // One piece more than asked for, the highest, is kept: it stops the others joining
    // the top of the heap when they are given back, where the allocator would hand
    // them back to the kernel at once.
    for (size_t taken = 0; taken < bytes + kPiece; taken += kPiece) {
        void *p = std::malloc(kPiece);
        if (!p) break;
        pieces.push_back(p);
    }
    if (pieces.size() < 2) {
        for (void *p : pieces) std::free(p);
        return false;
    }
    cap_ = pieces.back();
    pieces.pop_back();
    for (void *p : pieces) {
        const uintptr_t begin = (uintptr_t(p) + page - 1) & ~uintptr_t(page - 1);
        const uintptr_t end = (uintptr_t(p) + kPiece) & ~uintptr_t(page - 1);
        if (end > begin) ranges_.emplace_back(reinterpret_cast<char *>(begin), size_t(end - begin));
        std::free(p);
    }
    if (!cap_ || ranges_.empty()) {
        Release();
        return false;
    }
    // Brought in without a write: the allocator may already be cutting blocks from the
    // space while the thread runs, and their contents stay as they are.
    try {
        pages_ = std::thread([ranges = ranges_] {
            // A few pages a call: each call holds the process's map of memory, which a
            // mapping made meanwhile on the start's thread (a library loaded) waits for.
            for (const auto &r : ranges)
                for (size_t done = 0; done < r.second; done += kPagesPerCall)
                    if (madvise(r.first + done, std::min(kPagesPerCall, r.second - done), MADV_POPULATE_WRITE) != 0)
                        return;
        });
    } catch (...) {
        Release();
        return false;
    }
    return true;
}

void TStartHeap::WaitForPages() {
    if (pages_.joinable()) pages_.join();
}

void TStartHeap::Release() {
    WaitForPages();
    std::free(cap_);
    cap_ = nullptr;
    ranges_.clear();
}

}  // namespace tessform
