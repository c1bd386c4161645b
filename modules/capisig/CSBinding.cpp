/*
 * CSBinding.cpp - binding the certificate layer by name.  The layer is a library of
 * its own beside the core, so a system without it still starts: the module then
 * simply offers no signature engine, and says nothing about it.
 *
 * The module's start-up binds it (DSPrepCryptEnv, once per process) and offers the
 * engine only when every function bound: a layer that is missing or damaged means no
 * engine, never an engine whose first signature fails.
 */
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "capisig/cs_private.h"
#include "capisig_names.h"
#include "cp_mem.h"
#include "pws_report.h"

DSCryptFunctions *g_csCrypt = nullptr;

int16_t cs_bind_layer(const char *path, DSCryptFunctions **table) {
    if (table) *table = nullptr;
    if (!path || !table || path[0] != '/') return -1;
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) return -1;
    auto *bound = static_cast<DSCryptFunctions *>(cp_malloc(sizeof(DSCryptFunctions)));
    if (!bound) {
        dlclose(library);
        return PWS_NO_MEMORY(PWS_FN_DSPrepCryptEnv);
    }
    bool complete = true;
#define CS_BIND(name)                                                                         \
    if (complete) {                                                                           \
        bound->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));             \
        complete = bound->name != nullptr;                                                    \
    }
    CS_LAYER_FUNCTIONS(CS_BIND)
#undef CS_BIND
    if (!complete) {
        cp_free(bound);
        dlclose(library);
        return -1;
    }
    // The library stays loaded for the life of the process, as the table does.
    *table = bound;
    return 0;
}

namespace {

// The layer's path: only ever in the system folder, by absolute path, never the
// loader's search path or the current folder: PAGEWISE_SYSTEM_DIR when set, as for the
// core, else the folder this module's system folders hang off (<system dir>/pws/system/41).
// 0, -1 when there is none, or an allocation failure's report.
int16_t layer_path(std::string *path) {
    try {
        const char *system = std::getenv("PAGEWISE_SYSTEM_DIR");
        if (system && system[0] == '/') {
            *path = system;
        } else {
            Dl_info info{};
            if (!dladdr(reinterpret_cast<void *>(&layer_path), &info) || !info.dli_fname || info.dli_fname[0] != '/')
                return -1;
            *path = info.dli_fname;
            for (int up = 0; up < 4; ++up) {
                const size_t slash = path->rfind('/');
                if (slash == std::string::npos || slash == 0) return -1;
                path->erase(slash);
            }
        }
        *path += "/" CS_LAYER_FILE;
        return 0;
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_DSPrepCryptEnv);
    }
}

// The binding is made once, by whichever thread first needs it.
std::mutex g_bindLock;

}  // namespace

int16_t DSPrepCryptEnv(void) {
    std::lock_guard<std::mutex> hold(g_bindLock);
    if (g_csCrypt) return 0;
    std::string path;
    if (int16_t s = layer_path(&path); s != 0) return s;
    return cs_bind_layer(path.c_str(), &g_csCrypt);
}
