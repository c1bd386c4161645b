/*
 * CSBinding.cpp - binding the certificate layer by name.  The layer is a library of
 * its own beside the core, so a system without it (or with one that lacks a
 * function) still starts: the module then simply offers no signature engine, and
 * says nothing about it.
 */
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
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

int16_t DSPrepCryptEnv(void) {
    if (g_csCrypt) return 0;
    // Only ever from the system folder, by absolute path, never the loader's search
    // path or the current folder: PAGEWISE_SYSTEM_DIR when set, as for the core, else
    // the folder this module's system folders hang off (<system dir>/pws/system/41).
    std::string path;
    try {
        const char *system = std::getenv("PAGEWISE_SYSTEM_DIR");
        if (system && system[0] == '/') {
            path = system;
        } else {
            Dl_info info{};
            if (!dladdr(reinterpret_cast<void *>(&DSPrepCryptEnv), &info) || !info.dli_fname ||
                info.dli_fname[0] != '/')
                return -1;
            path = info.dli_fname;
            for (int up = 0; up < 4; ++up) {
                const size_t slash = path.rfind('/');
                if (slash == std::string::npos || slash == 0) return -1;
                path.erase(slash);
            }
        }
        path += "/" CS_LAYER_FILE;
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_DSPrepCryptEnv);
    }
    return cs_bind_layer(path.c_str(), &g_csCrypt);
}
