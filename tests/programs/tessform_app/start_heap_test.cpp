// The heap the viewer's start fills, made ready beside it: the space is in the heap and
// its pages are in memory once the thread is done, and blocks cut from it while the
// thread runs keep every byte written to them.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "pws_sanitizers.h"
#include "tessform/app/ta_start_heap.h"

using tessform::TStartHeap;

namespace {

constexpr bool kSanitized = PWS_ADDRESS_SANITIZER || PWS_THREAD_SANITIZER;

bool resident(char *begin, size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(begin, bytes, in.data()) != 0) return false;
    for (unsigned char c : in)
        if (!(c & 1)) return false;
    return true;
}

TEST(StartHeap, TheSpaceIsHeapWhosePagesAreInMemoryOnceTheThreadIsDone) {
    TStartHeap heap;
    const bool prepared = heap.Prepare(2u << 20);
    // A sanitizer's allocator keeps no heap of this kind: nothing is held there.
    ASSERT_EQ(prepared, !kSanitized);
    if (kSanitized) GTEST_SKIP() << "no heap to prepare under a sanitizer";
    size_t bytes = 0;
    for (const auto &r : heap.Ranges()) bytes += r.second;
    EXPECT_GE(bytes, size_t(3u << 19)) << "most of the 2 MB asked for";
    heap.WaitForPages();
    for (const auto &r : heap.Ranges()) EXPECT_TRUE(resident(r.first, r.second)) << static_cast<void *>(r.first);
    // A second preparation while the first is held is refused.
    EXPECT_FALSE(heap.Prepare(1u << 20));
    heap.Release();
    EXPECT_TRUE(heap.Ranges().empty());
    // Asked for less than one piece, nothing is taken.
    EXPECT_FALSE(heap.Prepare(100));
}

TEST(StartHeap, BlocksCutFromTheSpaceWhileItsPagesComeInKeepTheirBytes) {
    TStartHeap heap;
    if (!heap.Prepare(4u << 20)) GTEST_SKIP() << "no heap to prepare under a sanitizer";
    // Blocks of a few sizes, written at once while the thread brings the pages in.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::vector<size_t> sizes;
    for (int i = 0; i < 3000; ++i) {
        const size_t size = 64 + size_t(i % 7) * 300;
        blocks.emplace_back(new unsigned char[size]);
        sizes.push_back(size);
        std::memset(blocks.back().get(), i & 0xFF, size);
    }
    heap.WaitForPages();
    size_t inside = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const unsigned char *b = blocks[i].get();
        for (const auto &r : heap.Ranges())
            if (b >= reinterpret_cast<unsigned char *>(r.first) && b < reinterpret_cast<unsigned char *>(r.first) + r.second)
                ++inside;
        for (size_t k = 0; k < sizes[i]; ++k)
            if (b[k] != (i & 0xFF)) {
                ADD_FAILURE() << "block " << i << " byte " << k << " changed";
                return;
            }
    }
    EXPECT_GT(inside, blocks.size() / 2) << "the blocks are cut from the space prepared";
}

}  // namespace
