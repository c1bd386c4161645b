// The test's own operator new, counted against the allocation-failure hook
// (tessutil/cp_mem_hook.h), so standard containers fail as cp_malloc does while a
// walk runs.  Replaces the global operators: include it in exactly one source of a
// test binary.
#ifndef PWS_COUNTING_NEW_H
#define PWS_COUNTING_NEW_H

#include <cstdlib>
#include <new>

#include "tessutil/cp_mem_hook.h"

void *operator new(std::size_t size) {
    if (cp_mem_count_allocation()) throw std::bad_alloc();
    if (void *block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return ::operator new(size, tag); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

#endif
