/*
 * pws_client_internal.h - the parts of the client layer its own sources share:
 * the record each client function keeps, the binding of a client function to its
 * core function, and the layer's message box.
 */
#ifndef PWS_CLIENT_INTERNAL_H
#define PWS_CLIENT_INTERNAL_H

#include <atomic>
#include <cstdint>

#include "pws_client.h"

/* One client function: its procedure number, the caption of its messages and the core
 * function's address once fetched.  The address is written only with a fetched address,
 * so once set it never goes back to NULL. */
struct PWSClientFunction {
    uint32_t number;
    const char *caption;
    std::atomic<void *> address{nullptr};

    constexpr PWSClientFunction(uint32_t n, const char *c) : number(n), caption(c) {}
};

/* Fetch f's core function by its number through "com.zyr.PWS_API" and cache it.  NULL
 * when there is no registry (the locator has shown its message), after a message
 * captioned with f's caption, or when f is already being bound on this thread. */
void *pws_client_bind(PWSClientFunction &f);

/* The cached address of f, bound on first use; NULL when it cannot be bound. */
inline void *pws_client_address(PWSClientFunction &f) {
    void *address = f.address.load(std::memory_order_acquire);
    return address ? address : pws_client_bind(f);
}

/* How many lookups of "com.zyr.PWS_API" the layer has made (each binding makes one). */
uint32_t pws_client_lookups(void);

/* Show text in an OK message box with caption: through the core's display when the
 * core is loaded, else on standard error. */
void pws_client_show(const char *caption, const char *text);

#endif
