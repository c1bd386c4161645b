/*
 * pw_memory_guard.cpp - the set-aside stretch of address space and the remembered
 * failure of pw_memory_guard.h.  The stretch is mapped without access: it holds
 * address space (what a limit on it counts), never memory.  Everything here runs
 * inside an allocation function, on any thread: atomics and system calls only.
 */
#include "pw_memory_guard.h"

#include <sys/mman.h>

#include <atomic>

namespace pw::memory_guard {

namespace {

std::atomic<void *> g_reserve{nullptr};
std::atomic<size_t> g_reserveSize{0};
std::atomic<Ender> g_ender{nullptr};
std::atomic<bool> g_failed{false};

constexpr size_t kSmallestReserve = size_t(1) << 20;

}  // namespace

size_t Arm(size_t reserve, Ender ender) {
    g_ender.store(ender);
    // Halved until it fits: under a tight limit a smaller stretch still carries the
    // library that met the failure back to the next check.
    for (size_t size = reserve; size >= kSmallestReserve; size /= 2) {
        void *at = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (at != MAP_FAILED) {
            g_reserveSize.store(size);
            g_reserve.store(at);
            return size;
        }
    }
    return 0;
}

bool Armed() { return g_ender.load() != nullptr; }

bool OnFailure(size_t asked) {
    const Ender ender = g_ender.load();
    if (!ender || asked >= kLargeRequest) return false;
    g_failed.store(true);
    if (void *at = g_reserve.exchange(nullptr)) {
        ::munmap(at, g_reserveSize.load());
        return true;
    }
    ender();
    return false;
}

bool Failed() { return g_failed.load(); }

void Check() {
    if (!g_failed.load()) return;
    if (const Ender ender = g_ender.load()) ender();
}

}  // namespace pw::memory_guard
