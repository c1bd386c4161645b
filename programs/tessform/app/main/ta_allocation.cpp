/*
 * ta_allocation.cpp - the viewer program's malloc family: the C library's own, with a
 * failed request handed to the memory guard (pw_memory_guard.h) before the caller sees
 * it.  Defined in the program itself, so every library of the process calls these.
 * A sanitizer build keeps its run-time's allocator and has none of this (CMake leaves
 * the file out).
 */
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "pw_memory_guard.h"

// Seen by every library of the process, whatever the build's default visibility.
#define PW_ALLOCATION_EXPORT __attribute__((visibility("default")))

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

PW_ALLOCATION_EXPORT void *malloc(size_t size) {
    void *p = __libc_malloc(size);
    if (!p && pw::memory_guard::OnFailure(size)) p = __libc_malloc(size);
    return p;
}

PW_ALLOCATION_EXPORT void *calloc(size_t count, size_t size) {
    void *p = __libc_calloc(count, size);
    size_t total = 0;
    if (!p && !__builtin_mul_overflow(count, size, &total) && pw::memory_guard::OnFailure(total))
        p = __libc_calloc(count, size);
    return p;
}

PW_ALLOCATION_EXPORT void *realloc(void *old, size_t size) {
    void *p = __libc_realloc(old, size);
    // realloc(old, 0) frees and may answer none: no failure.
    if (!p && size && pw::memory_guard::OnFailure(size)) p = __libc_realloc(old, size);
    return p;
}

PW_ALLOCATION_EXPORT void free(void *p) { __libc_free(p); }

PW_ALLOCATION_EXPORT void *memalign(size_t alignment, size_t size) {
    void *p = __libc_memalign(alignment, size);
    if (!p && pw::memory_guard::OnFailure(size)) p = __libc_memalign(alignment, size);
    return p;
}

PW_ALLOCATION_EXPORT void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

PW_ALLOCATION_EXPORT int posix_memalign(void **out, size_t alignment, size_t size) {
    // The C library's checks of the alignment, which its memalign would round instead.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
    void *p = memalign(alignment, size);
    if (!p && size) return ENOMEM;
    *out = p;
    return 0;
}
}
