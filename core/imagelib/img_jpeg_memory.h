/*
 * img_jpeg_memory.h - the JPEG library's working memory taken from the core's
 * allocator (cp_malloc), so that the coders answer to the same limits and failure
 * hook as the rest of the core.  Private to the image library.
 */
#ifndef IMG_JPEG_MEMORY_H
#define IMG_JPEG_MEMORY_H

#include <cstddef>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

namespace img {

struct JpegBlock;

/* A virtual array, kept whole in memory: rows of width elements. */
template <typename T>
struct JpegVirtualArray {
    T **rows;
    JDIMENSION width, height, maxAccess;
    JDIMENSION firstUndefined;  // rows from here on were never written
    bool preZero;
};

/* The state of one coding record's memory; it must outlive the record. */
struct JpegMemory {
    void (*libraryFreePool)(j_common_ptr, int);
    void (*libraryDestroy)(j_common_ptr);
    JpegBlock *pools[JPOOL_NUMPOOLS];
    jvirt_sarray_ptr sampleArrays;
    jvirt_barray_ptr blockArrays;
    size_t held;  // bytes handed out and not yet freed
};

/* Call right after jpeg_create_compress/decompress: from then on the record's memory
 * comes from cp_malloc and goes back with cp_free when the library frees it. */
void useCoreMemory(j_common_ptr cinfo, JpegMemory &memory);

}  // namespace img

#endif
