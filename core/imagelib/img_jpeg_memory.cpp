/*
 * img_jpeg_memory.cpp - the JPEG library's memory manager methods, over cp_malloc.
 *
 * Every coding record carries a table of memory methods that all of the library's
 * modules call.  Right after the record is created useCoreMemory puts these in
 * their place: each block comes from cp_malloc and is kept on its pool's list, and
 * the library's "free pool" and "destroy" calls give the blocks back with cp_free.
 * A failed allocation is the library's own out-of-memory error, so it takes the
 * coder's usual error path.  Only the library's manager record and the few small
 * records it makes while the coding record is created stay with its own allocator;
 * its original free and destroy methods release them.
 *
 * Virtual arrays (whole-image buffers) are kept in memory: there is no backing
 * store, so an array that the JPEGMEM limit does not leave room for is refused as
 * the library refuses it.  Rows and blocks are aligned and padded more generously
 * than the library's vector code needs.
 */
#include "imagelib/img_jpeg_memory.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <jerror.h>
}

#include "cp_mem.h"

namespace img {

struct JpegBlock {
    JpegBlock *next;
    size_t size;
};

}  // namespace img

// The library knows its virtual arrays only by pointer; these are ours.
struct jvirt_sarray_control : img::JpegVirtualArray<JSAMPLE> {
    jvirt_sarray_control *next;
};
struct jvirt_barray_control : img::JpegVirtualArray<JBLOCK> {
    jvirt_barray_control *next;
};

namespace img {
namespace {

constexpr size_t kAlign = 64;              // start of every block and row
constexpr size_t kRowSamples = 128;        // sample rows are padded to a multiple of this
constexpr size_t kLargestRequest = 1000000000;  // the library's own limit for one request

JpegMemory &state(j_common_ptr cinfo) { return *static_cast<JpegMemory *>(cinfo->client_data); }

void checkPool(j_common_ptr cinfo, int pool) {
    if (pool < 0 || pool >= JPOOL_NUMPOOLS) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
}

// size bytes, aligned, on pool's list; the library's error exit when there is no memory.
void *allocate(j_common_ptr cinfo, int pool, size_t size) {
    checkPool(cinfo, pool);
    JpegMemory &m = state(cinfo);
    void *raw = size <= SIZE_MAX - sizeof(JpegBlock) - kAlign ? cp_malloc(sizeof(JpegBlock) + kAlign + size) : nullptr;
    if (!raw) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    auto *block = static_cast<JpegBlock *>(raw);
    block->next = m.pools[pool];
    block->size = size;
    m.pools[pool] = block;
    m.held += size;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block + 1);
    return reinterpret_cast<void *>((start + kAlign - 1) & ~uintptr_t(kAlign - 1));
}

void *allocObject(j_common_ptr cinfo, int pool, size_t size) {
    if (size > kLargestRequest) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    return allocate(cinfo, pool, size);
}

// height rows of width elements in one block, with the row pointers in another.
template <typename T>
T **allocRows(j_common_ptr cinfo, int pool, size_t width, size_t height) {
    if (width != 0 && height > SIZE_MAX / sizeof(T) / width) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 9);
    T **rows = static_cast<T **>(allocObject(cinfo, pool, height * sizeof(T *)));
    T *elements = static_cast<T *>(allocate(cinfo, pool, width * height * sizeof(T)));
    for (size_t i = 0; i < height; ++i) rows[i] = elements + i * width;
    return rows;
}

size_t paddedSamples(JDIMENSION samples) { return (size_t(samples) + kRowSamples - 1) / kRowSamples * kRowSamples; }

JSAMPARRAY allocSampleRows(j_common_ptr cinfo, int pool, JDIMENSION samples, JDIMENSION rows) {
    return allocRows<JSAMPLE>(cinfo, pool, paddedSamples(samples), rows);
}

JBLOCKARRAY allocBlockRows(j_common_ptr cinfo, int pool, JDIMENSION blocks, JDIMENSION rows) {
    return allocRows<JBLOCK>(cinfo, pool, blocks, rows);
}

template <typename Array>
Array *requestArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION width, JDIMENSION height,
                    JDIMENSION maxAccess, Array *&list) {
    // Virtual arrays live as long as one image, as the library requires.
    if (pool != JPOOL_IMAGE) ERREXIT1(cinfo, JERR_BAD_POOL_ID, pool);
    auto *a = static_cast<Array *>(allocObject(cinfo, pool, sizeof(Array)));
    std::memset(static_cast<void *>(a), 0, sizeof *a);
    a->width = width;
    a->height = height;
    a->maxAccess = maxAccess;
    a->preZero = preZero != FALSE;
    a->next = list;
    list = a;
    return a;
}

jvirt_sarray_ptr requestSampleArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION samples,
                                    JDIMENSION rows, JDIMENSION maxAccess) {
    auto *a = requestArray(cinfo, pool, preZero, samples, rows, maxAccess, state(cinfo).sampleArrays);
    a->width = static_cast<JDIMENSION>(paddedSamples(samples));
    return a;
}

jvirt_barray_ptr requestBlockArray(j_common_ptr cinfo, int pool, boolean preZero, JDIMENSION blocks,
                                   JDIMENSION rows, JDIMENSION maxAccess) {
    return requestArray(cinfo, pool, preZero, blocks, rows, maxAccess, state(cinfo).blockArrays);
}

// The bytes of the arrays not made yet, whole and in access windows.
template <typename Array>
void measure(const Array *list, size_t elementSize, double &whole, double &windows) {
    for (const Array *a = list; a; a = a->next)
        if (!a->rows) {
            whole += double(a->width) * elementSize * a->height;
            windows += double(a->width) * elementSize * a->maxAccess;
        }
}

// Whether an array fits when minHeights windows of each may be held.
template <typename Array>
bool fits(const Array *list, double minHeights) {
    for (const Array *a = list; a; a = a->next)
        if (!a->rows && a->maxAccess > 0 && double((a->height - 1) / a->maxAccess + 1) > minHeights) return false;
    return true;
}

template <typename Array, typename T>
void realizeList(j_common_ptr cinfo, Array *list) {
    for (Array *a = list; a; a = a->next)
        if (!a->rows) a->rows = allocRows<T>(cinfo, JPOOL_IMAGE, a->width, a->height);
}

void realizeArrays(j_common_ptr cinfo) {
    JpegMemory &m = state(cinfo);
    double whole = 0, windows = 0;
    measure(m.sampleArrays, sizeof(JSAMPLE), whole, windows);
    measure(m.blockArrays, sizeof(JBLOCK), whole, windows);
    if (whole == 0) return;
    // Under a limit the library would keep only part of an array that does not fit in
    // memory and the rest in backing store, which there is none of.
    const long limit = cinfo->mem->max_memory_to_use;
    if (limit > 0) {
        const double room = double(limit) > double(m.held) ? double(limit) - double(m.held) : 0;
        if (room < whole) {
            double minHeights = windows > 0 ? static_cast<double>(static_cast<long long>(room / windows)) : 0;
            if (minHeights < 1) minHeights = 1;
            if (!fits(m.sampleArrays, minHeights) || !fits(m.blockArrays, minHeights))
                ERREXIT(cinfo, JERR_NO_BACKING_STORE);
        }
    }
    realizeList<jvirt_sarray_control, JSAMPLE>(cinfo, m.sampleArrays);
    realizeList<jvirt_barray_control, JBLOCK>(cinfo, m.blockArrays);
}

// Rows start .. start+count of an array: a writer may not skip rows, a reader may not
// read rows never written unless the array starts out zero.
template <typename T, typename Array>
T **accessArray(j_common_ptr cinfo, Array *a, JDIMENSION start, JDIMENSION count, boolean writable) {
    if (!a->rows || count > a->maxAccess || count > a->height || start > a->height - count)
        ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    const JDIMENSION end = start + count;
    if (a->firstUndefined < end) {
        JDIMENSION undefined = a->firstUndefined;
        if (undefined < start) {
            if (writable) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
            undefined = start;
        }
        if (writable) a->firstUndefined = end;
        if (a->preZero) {
            for (JDIMENSION row = undefined; row < end; ++row)
                std::memset(static_cast<void *>(a->rows[row]), 0, size_t(a->width) * sizeof(T));
        } else if (!writable) {
            ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
        }
    }
    return a->rows + start;
}

JSAMPARRAY accessSampleArray(j_common_ptr cinfo, jvirt_sarray_ptr a, JDIMENSION start, JDIMENSION count,
                             boolean writable) {
    return accessArray<JSAMPLE>(cinfo, a, start, count, writable);
}

JBLOCKARRAY accessBlockArray(j_common_ptr cinfo, jvirt_barray_ptr a, JDIMENSION start, JDIMENSION count,
                             boolean writable) {
    return accessArray<JBLOCK>(cinfo, a, start, count, writable);
}

void releasePool(JpegMemory &m, int pool) {
    for (JpegBlock *b = m.pools[pool]; b;) {
        JpegBlock *next = b->next;
        m.held -= b->size;
        cp_free(b);
        b = next;
    }
    m.pools[pool] = nullptr;
    // The arrays' records and rows were in the image pool.
    if (pool == JPOOL_IMAGE) {
        m.sampleArrays = nullptr;
        m.blockArrays = nullptr;
    }
}

void freePool(j_common_ptr cinfo, int pool) {
    checkPool(cinfo, pool);
    JpegMemory &m = state(cinfo);
    releasePool(m, pool);
    m.libraryFreePool(cinfo, pool);
}

void destroy(j_common_ptr cinfo) {
    JpegMemory &m = state(cinfo);
    for (int pool = JPOOL_NUMPOOLS - 1; pool >= JPOOL_PERMANENT; --pool) releasePool(m, pool);
    m.libraryDestroy(cinfo);
}

}  // namespace

void useCoreMemory(j_common_ptr cinfo, JpegMemory &memory) {
    memory = JpegMemory{};
    jpeg_memory_mgr *mem = cinfo->mem;
    memory.libraryFreePool = mem->free_pool;
    memory.libraryDestroy = mem->self_destruct;
    cinfo->client_data = &memory;
    mem->alloc_small = allocObject;
    mem->alloc_large = allocObject;
    mem->alloc_sarray = allocSampleRows;
    mem->alloc_barray = allocBlockRows;
    mem->request_virt_sarray = requestSampleArray;
    mem->request_virt_barray = requestBlockArray;
    mem->realize_virt_arrays = realizeArrays;
    mem->access_virt_sarray = accessSampleArray;
    mem->access_virt_barray = accessBlockArray;
    mem->free_pool = freePool;
    mem->self_destruct = destroy;
}

}  // namespace img
