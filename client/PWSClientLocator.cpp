/*
 * PWSClientLocator.cpp - finds the core library, checks that it serves this
 * deliverable's interface version, starts it and keeps its registry object.
 *
 * The names libpws99.so down to libpws40.so are tried in that order, so the newest
 * core that accepts the caller wins.  Each name is loaded by absolute path only,
 * from PAGEWISE_SYSTEM_DIR and then from the lib folder beside the program's own
 * folder: never through the loader's search path, where a library planted earlier
 * in the path would be taken.  The core that answers stays loaded for the life of
 * the process.  The file also holds the layer's message box, which goes through
 * the core's display when a core is there to show it.
 */
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "pw_base.h"
#include "pws_client_internal.h"
#include "pws_display.h"

namespace {

const char kCaption[] = "Pagewise Error";
// The library a user would look for, and where it was looked for.
const char kNotFound[] = "Unable to locate a compatible libpwsNN.so in ";
const char kMustInstall[] = ". This file must be installed before this program can run.";
const char kLastReply[] = "The last libpwsNN.so queried responded with: ";

using CheckVersion = int16_t (*)(uint32_t version, char *reply, uint32_t replySize);
using QuickInit = int16_t (*)(void);
using GetGlobalPWX = PWSObject *(*)(void);

std::atomic<PWSObject *> g_registry{nullptr};
// Once-only locators: cleared when a search ended without a registry.
std::atomic<bool> g_searchAllowed{true};
// One search at a time: a second caller waits and then sees its outcome.
std::mutex g_searchLock;
// The core library the locator loaded (or found behind a registry it was handed).
std::atomic<void *> g_core{nullptr};

struct Search {
    PWSObject *registry = nullptr;
    bool closed = false;  // a once-only search that must end without a message
    // A core accepted the version but did not start: it has said why itself, so the
    // search never ends by claiming that no compatible library is installed.
    bool refusedToStart = false;
    char reply[260] = "";
};

// The folders to look in, in order.
std::vector<std::string> search_folders() {
    std::vector<std::string> folders;
    const char *system = std::getenv("PAGEWISE_SYSTEM_DIR");
    if (system && *system) folders.emplace_back(system);
    const std::string program = pw::program_folder();
    if (!program.empty()) folders.push_back(program + "/../lib");
    return folders;
}

// Try one library file.  True when the search is over: a registry was found, or a
// once-only search failed after the version was accepted.
bool try_library(const std::string &path, bool once, Search &search) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    auto check = reinterpret_cast<CheckVersion>(dlsym(library, "PWSCheckVersion"));
    if (check) search.reply[0] = '\0';
    auto start = reinterpret_cast<QuickInit>(dlsym(library, "PWSQuickInit"));
    if (!check || check(pws_client_config.apiVersion, search.reply, sizeof search.reply) != 0 || !start) {
        dlclose(library);
        return false;
    }
    if (start() == 0) {
        auto get = reinterpret_cast<GetGlobalPWX>(dlsym(library, "PWSGetGlobalPWX"));
        // A core that started but has no registry to hand out serves nothing either.
        if (get && (search.registry = get()) != nullptr) {
            g_core.store(library, std::memory_order_release);
            return true;
        }
    }
    dlclose(library);
    search.closed = once;
    search.refusedToStart = true;
    return once;
}

void search_libraries(bool once, Search &search) {
    const std::vector<std::string> folders = search_folders();
    for (int major = 9; major >= 4; --major) {
        for (int minor = 9; minor >= 0; --minor) {
            char name[32];
            std::snprintf(name, sizeof name, "libpws%d%d.so", major, minor);
            for (const std::string &folder : folders)
                if (try_library(folder + "/" + name, once, search)) return;
        }
    }
}

// The core library behind a registry the layer was handed: the library that holds the
// code of the registry's procedures, found among the loaded ones (nothing is loaded).
void *core_behind(PWSObject *registry) {
    const VEPV *vepv = registry ? registry->vepv : nullptr;
    for (int32_t level = 0; vepv && level < vepv->levelCount; ++level) {
        const EPV *table = vepv->tables[level];
        for (int32_t slot = 0; table && slot < table->slotCount; ++slot) {
            Dl_info info;
            if (table->procs[slot] && dladdr(reinterpret_cast<void *>(table->procs[slot]), &info) && info.dli_fname)
                return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
        }
    }
    return nullptr;
}

}  // namespace

PWSObject *PWSClientGetGlobalPWX(void) {
    if (PWSObject *registry = g_registry.load(std::memory_order_acquire)) return registry;
    const bool once = pws_client_config.locator != PWS_LOCATOR_RETRYING;
    std::string message;
    {
        std::lock_guard<std::mutex> lock(g_searchLock);
        if (PWSObject *registry = g_registry.load(std::memory_order_acquire)) return registry;
        if (once && !g_searchAllowed.load()) return nullptr;
        Search search;
        search_libraries(once, search);
        if (search.registry) {
            g_registry.store(search.registry, std::memory_order_release);
            return search.registry;
        }
        if (once) g_searchAllowed.store(false);
        if (search.closed || search.refusedToStart) return nullptr;
        message = kNotFound;
        const std::vector<std::string> folders = search_folders();
        for (size_t i = 0; i < folders.size(); ++i) message += (i ? ", " : "") + folders[i];
        if (folders.empty()) message += "no folder (neither PAGEWISE_SYSTEM_DIR nor the program's folder is known)";
        message += kMustInstall;
        if (search.reply[0]) message += std::string(kLastReply) + search.reply;
    }
    pws_client_show(kCaption, message.c_str());
    return nullptr;
}

PWSObject *PWSClientSetGlobalPWX(PWSObject *registry) {
    g_registry.store(registry, std::memory_order_release);
    return registry;
}

void pws_client_show(const char *caption, const char *text) {
    using Display = int32_t (*)(const char *, const char *, uint32_t);
    void *core = g_core.load(std::memory_order_acquire);
    if (!core && (core = core_behind(g_registry.load(std::memory_order_acquire))) != nullptr) {
        void *expected = nullptr;
        if (!g_core.compare_exchange_strong(expected, core)) {
            dlclose(core);  // another thread found it first
            core = expected;
        }
    }
    if (auto display = core ? reinterpret_cast<Display>(dlsym(core, "PWSDisplayMessage")) : nullptr) {
        display(caption, text, PWS_MB_OK);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
}
