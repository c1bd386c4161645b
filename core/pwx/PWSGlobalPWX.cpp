/*
 * PWSGlobalPWX.cpp - where the process keeps its registry object.
 *
 * Read by every global stub on every call, from any thread, so the word is atomic;
 * the registry's start-up and shut-down are its only writers.
 */
#include <atomic>

#include "pwx/pws_global_pwx.h"

namespace {
std::atomic<PWSObject *> g_registry{nullptr};
}

PWSObject *PWSGetGlobalPWX(void) { return g_registry.load(std::memory_order_acquire); }

void PWSSetGlobalPWX(PWSObject *registry) { g_registry.store(registry, std::memory_order_release); }
