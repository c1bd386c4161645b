/*
 * LegacyStartup.cpp - the compatibility module's start-up and the loading of
 * old-style extensions.
 *
 * The module waits for event 24003 (the system's own modules are loaded): then it
 * builds the old interface once, loads the old-style extensions below
 * <system dir>/pws/extensions and listens for event 24000, after which it looks at
 * the top level of every folder the core reports scanned.  An old-style extension is
 * a ".pwx" module that exports PWXExtensionInit instead of C_ExtensionInit.
 *
 * Loading runs code, so the scan takes only what the core's own extension scan would:
 * a module that is a symbolic link, or a module or folder that anyone but its owner may
 * change, or whose owner is neither root nor the running user, is passed over with a
 * warning; folders reached through symbolic links are not entered, a folder whose name
 * ends in ".pwx" is never entered, and the depth below a scanned folder is bounded.
 * Modules are loaded by absolute path only, and only below a folder named absolutely.
 *
 * An extension whose start fails ends the scan that found it (and every scan that led
 * to its folder): it is reported with its path, later entries are not visited, and the
 * scan answers the extension's status.  The extensions started before it stay loaded
 * and registered.  At start-up the status goes back through the 24003 dispatch, which
 * then calls no later listener, and the core's start-up fails with it.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cp_mem.h"
#include "legacy/legacy_private.h"
#include "core_slots.h"
#include "legacy_names.h"
#include "pw_result.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "tess_err.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_file.h"
#include "tu_list.h"
#include "tu_stream.h"
#include "tu_string.h"
#include "tu_thread.h"

extern const TGStaticRow legacy_strings[];
extern const int32_t legacy_string_count;

namespace legacy {

namespace {

constexpr const char *kListenerClass = PWS_IFACE_PWXListener;
constexpr int32_t kStartupPriority = 5000;  // after the parsers and Java, before the signature engine
constexpr int32_t kScanPriority = 0;
constexpr int32_t kListenerLevel = 2;
constexpr int kMaxDepth = 8;  // sub-folders below a scanned folder that are still entered

// Only its owner can change it, and its owner is root or the running user.
bool trusted(const struct stat &info) {
    return (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
// Why trusted() refused it, for the warning a user reads.
const char *untrusted_reason(const struct stat &info) {
    return info.st_uid != 0 && info.st_uid != geteuid() ? "owned by another user" : "others can write to it";
}

bool is_module_name(const char *name) {
    const char *dot = std::strrchr(name, '.');
    return dot && TUStricmp(dot, ".pwx") == 0;
}

// A listener object whose event procedure is Legacy_OnStartup, registered for event at
// priority.  0, or a status after a report at fn.
int16_t listen(PWSObject *registry, uint32_t event, int32_t priority, uint32_t fn) {
    PWSObject *listener = PWSObject_AllocateObject(kListenerClass, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    if (!listener) return PWS_PASSED_UP(fn, -1);
    // The listener's own copy of its table takes the event procedure, as a binder would.
    listener->vepv->tables[kListenerLevel]->procs[PWS_SLOT_PWXHandleEvent] = reinterpret_cast<PWSProc>(&Legacy_OnStartup);
    int16_t s = PWXRegisterListener(registry, listener, event, priority);
    if (s != 0) {
        PWSObject_DeleteObject(listener);
        return PWS_PASSED_UP(fn, s);
    }
    return 0;
}

// The system folder: PAGEWISE_SYSTEM_DIR when set, else the folder of the core library
// that loaded the module (where one of its procedures lives).  Empty when neither is known.
std::string system_folder() {
    const char *configured = std::getenv("PAGEWISE_SYSTEM_DIR");
    if (configured && *configured) return configured;
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *api = nullptr;
    void *procedure = nullptr;
    Dl_info info;
    if (PWXLookupInterface(state().registry, PWS_IFACE_PWS_API, PWS_VERSION_1_0, 0, nullptr, 0, &quality, &api) != 0 ||
        !api || PWSCoreGetProcedure(api, PWS_FN_TUGetLibVersion, &procedure) != 0 || !procedure ||
        dladdr(procedure, &info) == 0 || !info.dli_fname || info.dli_fname[0] != '/')
        return "";
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return path.substr(0, slash == 0 ? 1 : slash);
}

// The folders a scan has entered (device and inode), so that no folder is entered twice.
using Visited = std::set<std::pair<dev_t, ino_t>>;

// Load the module at path (a trusted regular file) when it is an old-style extension
// not yet loaded in the process.  0 also for a module that does not load or has no
// entry point (passed over); the extension's status when its start fails (reported).
int16_t load_module(const std::string &path, const char *name) {
    // Already in the process (a new-style module the core loaded, or one an earlier scan
    // loaded): neither loaded again nor started again.
    if (void *present = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(present);
        return 0;
    }
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return 0;
    void *entry = dlsym(module, "PWXExtensionInit");
    if (!entry) {
        dlclose(module);
        return 0;
    }
    int16_t s = Legacy_LoadExtension(reinterpret_cast<PWXExtensionInitFunction>(entry), module, name);
    if (s != 0) {
        // Named by its path, so that the user learns which extension stopped the start-up:
        // the history shows no text of a passed-up record, so it is an error of its own.
        PWS_REPORTF(TE_ERROR, s, PWS_FN_PWXScanForExtensions, PWS_MSG_CALL_FAILED, "%s", path.c_str());
        PWS_PASSED_UP(PWS_FN_PWXScanForExtensions, s);
    }
    return s;
}

int16_t scan(const std::string &folder, int16_t mode, int depth, Visited &visited) {
    struct stat self;
    if (stat(folder.c_str(), &self) != 0) return 0;
    if (!trusted(self)) {
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_PWXScanForExtensions, PWS_MSG_FILE_INVALID, "%s: a folder %s",
                    folder.c_str(), untrusted_reason(self));
        return 0;
    }
    if (!visited.insert({self.st_dev, self.st_ino}).second) return 0;
    TUDIR *dir = TUOpendir(folder.c_str());
    if (!dir) {
        // The reader is told which folder and why (not a folder, not readable ...), and
        // only that: no call of ours failed, so no message says one did.
        const int why = errno;
        return PWS_REPORTF(TE_ERROR, why, PWS_FN_PWXScanForExtensions, TE_MSG_NO_MESSAGE, "%s",
                           pw::Result::from_errno(why, folder).text().c_str());
    }
    std::vector<std::string> names;
    while (const char *name = TUReaddir(dir))
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
    TUClosedir(dir);
    // Byte order of the names, as the core's scan takes them.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (is_module_name(name.c_str())) {
            if (S_ISLNK(info.st_mode)) {
                PWS_REPORTF(TE_WARNING, 0, PWS_FN_PWXScanForExtensions, PWS_MSG_FILE_INVALID, "%s: a symbolic link",
                            path.c_str());
            } else if (!S_ISREG(info.st_mode)) {
                continue;  // a folder named like a module is neither loaded nor entered
            } else if (!trusted(info)) {
                PWS_REPORTF(TE_WARNING, 0, PWS_FN_PWXScanForExtensions, PWS_MSG_FILE_INVALID, "%s: a module %s",
                            path.c_str(), untrusted_reason(info));
            } else if (int16_t s = load_module(path, name.c_str()); s != 0) {
                return s;
            }
        } else if (mode != -1 && S_ISDIR(info.st_mode) && depth < kMaxDepth) {
            int16_t s = scan(path, 1, depth + 1, visited);
            if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXScanForExtensions, s);
        }
    }
    return 0;
}

}  // namespace

State &state() {
    static State st;
    return st;
}

int16_t LegacyExtensionInit(PWSObject *extension, PWSObject *registry) {
    if (!extension || !registry) return PWS_BAD_ARGS(PWS_FN_C_ExtensionInit);
    state().registry = registry;
    // The module's own texts (its messages and function names) for its reports.
    TGRegisterStaticTable(theGlobalSystem, legacy_strings, legacy_string_count);
    return listen(registry, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED, kStartupPriority, PWS_FN_C_ExtensionInit);
}

int16_t Legacy_OnStartup(PWSObject *listener, PWSObject *event) {
    if (!listener || !event) return PWS_BAD_ARGS(PWS_FN_Legacy_OnStartup);
    uint32_t type = 0;
    int16_t s = PWXGetEventType(event, &type);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_Legacy_OnStartup, s);
    if (type == PWX_EVENT_SYSTEM_EXTENSIONS_LOADED) {
        if ((s = PWXInitialize()) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_OnStartup, s);
        if ((s = PWXInitializeAutoExtensions()) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_OnStartup, s);
        PWSObject *registry = nullptr;
        if ((s = GIGetPWX(listener, &registry)) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_OnStartup, s);
        return listen(registry, PWX_EVENT_SCAN_DONE, kScanPriority, PWS_FN_Legacy_OnStartup);
    }
    if (type == PWX_EVENT_SCAN_DONE) {
        PWSObject *data = nullptr;
        if ((s = PWXGetEventData(event, &data)) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_OnStartup, s);
        char *folder = nullptr;  // the event's own text
        if ((s = PWUDGetString(data, &folder)) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_OnStartup, s);
        if ((s = PWXScanForExtensions(folder, -1)) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_OnStartup, s);
    }
    return 0;
}

int16_t PWXInitialize(void) {
    State &st = state();
    if (st.api) return 0;
    int16_t s = TUCreateMutex(&st.mutex);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXInitialize, s), -1;
    TULList *extensions = TULCreateHash(0, Legacy_FreeExtensionRecord, TULStringKeyHash);
    auto *api = static_cast<LegacyApi *>(cp_malloc(sizeof(LegacyApi)));
    auto *ext = static_cast<LegacyApiExtTable *>(cp_malloc(sizeof(LegacyApiExtTable)));
    auto undo = [&]() {
        cp_free(api);
        cp_free(ext);
        if (extensions) TULDestroyList(extensions, 0);
        TURemoveMutex(&st.mutex);
        st.extensions = nullptr;
    };
    if (!extensions) {
        undo();
        return PWS_PASSED_UP(PWS_FN_PWXInitialize, -1);
    }
    if (!api || !ext) {
        PWS_NO_MEMORY(PWS_FN_PWXInitialize);
        undo();
        return -1;
    }
    api->errorSystem = 0;  // the default error system, the module's own
    api->version = LEGACY_API_VERSION;
    api->ext = ext;
    Legacy_FillApi(api, ext);
    st.extensions = extensions;
    if ((s = Legacy_FCIInitialize()) != 0) {
        undo();
        return PWS_PASSED_UP(PWS_FN_PWXInitialize, s), -1;
    }
    st.ext = ext;
    st.api = api;
    return 0;
}

int16_t PWXInitializeAutoExtensions(void) {
    PWS_ENTRY_TRY {
        std::string system = system_folder();
        if (system.empty()) return PWS_REPORT(TE_OSERROR, errno, PWS_FN_PWXInitializeAutoExtensions, TE_MSG_NO_MESSAGE);
        if (system[0] != '/') {
            // A system folder named relative to the current folder is not one to load from.
            PWS_REPORTF(TE_WARNING, 0, PWS_FN_PWXInitializeAutoExtensions, PWS_MSG_FILE_INVALID,
                        "%s: not an absolute folder", system.c_str());
            return 0;
        }
        while (system.size() > 1 && system.back() == '/') system.pop_back();
        const std::string folder = (system == "/" ? "" : system) + "/pws/extensions";
        if (TUPathExists(folder.c_str()) != 0) return 0;  // no folder, nothing to load
        int16_t s = PWXScanForExtensions(folder.c_str(), 0);
        if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXInitializeAutoExtensions, s);
        return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_PWXInitializeAutoExtensions)
}

int16_t PWXScanForExtensions(const char *folder, int16_t mode) {
    // Only an absolute folder: nothing is loaded from wherever the process happens to be.
    if (!folder || folder[0] != '/' || (mode != 0 && mode != 1 && mode != -1))
        return PWS_BAD_ARGS(PWS_FN_PWXScanForExtensions);
    char *copy = TUStrdup(folder);
    if (!copy) return PWS_NO_MEMORY(PWS_FN_PWXScanForExtensions);
    int16_t s = TUConvertFileDelimiter(&copy, "/");
    char *full = s == 0 ? TUGetFullPath(copy) : nullptr;
    cp_free(copy);
    if (!full) return PWS_PASSED_UP(PWS_FN_PWXScanForExtensions, s != 0 ? s : -1), -1;
    s = TUKillDoubleSlash(full);
    if (s == 0) s = TURemoveTrailingDelimiters(full);
    PWS_ENTRY_TRY {
        std::string normalised = full;
        cp_free(full);
        full = nullptr;
        if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXScanForExtensions, s);
        if (normalised.empty()) normalised = "/";
        if (TUPathExists(normalised.c_str()) != 0) return 0;
        Visited visited;
        return scan(normalised, mode, 0, visited);
    }
    PWS_ENTRY_CATCH(PWS_FN_PWXScanForExtensions)
}

int16_t Legacy_LoadExtension(PWXExtensionInitFunction entry, void *module, const char *fileName) {
    if (!entry || !fileName) return PWS_BAD_ARGS(PWS_FN_Legacy_LoadExtension);
    State &st = state();
    if (!st.api || !st.extensions)
        return PWS_REPORT(TE_ERROR, 0, PWS_FN_Legacy_LoadExtension, PWS_MSG_LEGACY_API_NOT_INITIALIZED);
    auto *record = static_cast<ExtensionRecord *>(cp_malloc(sizeof(ExtensionRecord)));
    if (!record) return PWS_NO_MEMORY(PWS_FN_Legacy_LoadExtension);
    std::memset(record, 0, sizeof *record);
    int16_t s = Legacy_NewExtensionId(&record->id);
    if (s != 0) {
        cp_free(record);
        return PWS_PASSED_UP(PWS_FN_Legacy_LoadExtension, s);
    }
    const char *slash = std::strrchr(fileName, '/');
    if (!(record->name = cp_strdup(slash ? slash + 1 : fileName))) {
        cp_free(record);
        return PWS_NO_MEMORY(PWS_FN_Legacy_LoadExtension);
    }
    record->registered = -1;
    record->module = module;
    Dl_info info;
    record->owner = dladdr(reinterpret_cast<void *>(entry), &info) != 0 ? info.dli_fbase : nullptr;
    const uint32_t id = record->id;
    TULEntry *held = nullptr;
    if ((s = TULSetByKey(st.extensions, 0, nullptr, id, record, &held)) != 0) {
        Legacy_FreeExtensionRecord(nullptr, nullptr, 0, record);
        return PWS_PASSED_UP(PWS_FN_Legacy_LoadExtension, s);
    }
    // The extension registers itself during the call, on this thread: the entry's lock
    // lets the same thread in again.
    s = entry(id, st.api);
    const bool registered = s == 0 && record->registered == 0;
    if (s != 0) PWS_PASSED_UP(PWS_FN_Legacy_LoadExtension, s);
    // Failed, or never registered: the record goes (its shutdown functions run as it is
    // let go); the module stays loaded whatever it answered.
    if (!registered) TULDestroyByKey(st.extensions, 0, nullptr, id);
    int16_t released = TULReleaseEntryLock(st.extensions, 0, &held);
    if (s != 0) return s;
    if (released != 0) return PWS_PASSED_UP(PWS_FN_Legacy_LoadExtension, released);
    return 0;
}

}  // namespace legacy
