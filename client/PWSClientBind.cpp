/*
 * PWSClientBind.cpp - binds a client function to its core function, and the
 * few pieces of the layer that are not one-to-one forwards: the five entries that
 * take a variable argument list, the module's own error-system word, and the
 * registry as the layer's copies of the stubs find it.
 *
 * Binding asks the registry for "com.zyr.PWS_API" and fetches the core
 * function's address by its procedure number.  The stubs used for that report
 * their failures through client functions, which may themselves still be
 * unbound; a function is therefore never bound twice at once on one thread, so
 * a failing lookup cannot send the layer round in circles.
 */
#include <cstdarg>

#include "pws_client_internal.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "ufl_core.h"

// The module's own error-system word: 0, the default system, like the core's.
TEHandle theGlobalSystem = 0;

namespace {

const char kInterface[] = PWS_IFACE_PWS_API;
const char kQueryFailed[] = "Unable to query for the PWS_API interface.";
const char kNotFound[] = "Unable to find the PWS_API interface.";
const char kNoFunction[] = "Unable to load required function from the PWS_API object.";

std::atomic<uint32_t> g_lookups{0};

// The functions this thread is binding, innermost last.  A binding that fails
// reports through other client functions, each of which may bind in turn; the
// chain is at most as deep as the layer's reporting functions.
constexpr int kMaxNested = 16;
thread_local PWSClientFunction *t_binding[kMaxNested];
thread_local int t_depth = 0;

class BindingGuard {
public:
    explicit BindingGuard(PWSClientFunction &f) {
        for (int i = 0; i < t_depth; ++i)
            if (t_binding[i] == &f) return;
        if (t_depth == kMaxNested) return;
        t_binding[t_depth++] = &f;
        entered_ = true;
    }
    ~BindingGuard() {
        if (entered_) --t_depth;
    }
    bool entered() const { return entered_; }

private:
    bool entered_ = false;
};

}  // namespace

void *pws_client_bind(PWSClientFunction &f) {
    BindingGuard guard(f);
    if (!guard.entered()) return nullptr;
    PWSObject *registry = PWSClientGetGlobalPWX();
    if (!registry) return nullptr;
    g_lookups.fetch_add(1, std::memory_order_relaxed);
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *api = nullptr;
    const char *message;
    if (PWXLookupInterface(registry, kInterface, PWS_VERSION_1_0, 0, nullptr, 0, &quality, &api) != 0) {
        message = kQueryFailed;
    } else if (quality == PWX_MATCH_NONE || !api) {
        message = kNotFound;
    } else {
        void *fetched = nullptr;
        if (PWSCoreGetProcedure(api, f.number, &fetched) == 0 && fetched) {
            f.address.store(fetched, std::memory_order_release);
            return fetched;
        }
        message = kNoFunction;
    }
    pws_client_show(f.caption, message);
    return nullptr;
}

uint32_t pws_client_lookups(void) { return g_lookups.load(std::memory_order_relaxed); }

// The layer's copies of the global stubs find the registry here.
PWSObject *PWSGetGlobalPWX(void) { return PWSClientGetGlobalPWX(); }

// The core's own variable-argument functions have no procedure number: these entries
// hand their arguments on to the client functions of the list-taking variants.

int16_t TERegisterError(TEHandle handle, int32_t line, int32_t type, int32_t code, uint32_t location,
                        uint32_t message, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int16_t s = TEVRegisterError(handle, line, type, code, location, message, format, args);
    va_end(args);
    return s;
}

int16_t TERegisterErrorEx(TEHandle handle, const char *file, const char *date, int32_t line, int32_t type,
                          int32_t code, uint32_t location, uint32_t message, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int16_t s = TEVRegisterErrorEx(handle, file, date, line, type, code, location, message, format, args);
    va_end(args);
    return s;
}

PWSObject *UFLGetByNumber(PWSObject *node, ...) {
    va_list args;
    va_start(args, node);
    PWSObject *found = UFLVGetByNumber(node, args);
    va_end(args);
    return found;
}

int32_t DPPrintf(PWSObject *pool, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int32_t n = DPVPrintf(pool, format, args);
    va_end(args);
    return n;
}

void DebugStringf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    ActualVDebugStringf(format, args);
    va_end(args);
}
