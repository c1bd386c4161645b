/*
 * PWXScan.cpp - the extension scan: load every ".pwx" module of a folder (and of its
 * sub-folders), let each register itself through its C_ExtensionInit, and announce
 * the folder with event 24000; and the start-up that scans the system and user
 * extension folders around event 24003.
 *
 * Entries are taken in byte order of their names, so that which of two modules of
 * equal version registers first does not depend on the file system.  Symbolic links
 * to folders are not followed and sub-folders are entered only a few levels deep, so
 * a link or a deep tree cannot make the scan run away.  A module whose entry point
 * has run stays loaded whatever it answered: what it registered may live in it.  The
 * first module whose start-up fails ends the whole scan (and any scan that led to its
 * folder): it is reported with its path, the modules started before it stay loaded and
 * registered, no later entry is visited, no event 24000 is sent, and the scan answers
 * the module's status.
 *
 * Loading a module runs its code, so only code the user or the system put there is
 * loaded: a module file that is a symbolic link, or a module or folder that anyone
 * but its owner may change, or whose owner is neither root nor the running user, is
 * passed over with a warning.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "ft_types.h"
#include "pws_class.h"
#include "pws_core_internal.h"
#include "pws_java.h"
#include "pwx/pws_global_pwx.h"
#include "pw_base.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx/pwx_registry_private.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"
#include "tu_file.h"
#include "tu_string.h"

namespace {

// Sub-folders below a scanned folder that are still entered.
constexpr int kMaxDepth = 8;

bool is_module_name(const char *name) {
    const char *dot = std::strrchr(name, '.');
    return dot && TUStricmp(dot, ".pwx") == 0;
}

// The folder's entry names except "." and "..", in byte order.
bool list_folder(const std::string &folder, std::vector<std::string> *names) {
    TUDIR *dir = TUOpendir(folder.c_str());
    if (!dir) return false;
    while (const char *name = TUReaddir(dir)) {
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names->emplace_back(name);
    }
    TUClosedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}

// Load one module and run its entry point.  0 also for a file that does not load or
// has no entry point (passed over); the module's own status when its start-up fails.
PWSStatus load_module(PWSObject *registry, const std::string &path) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return 0;
    void *entry = dlsym(library, "C_ExtensionInit");
    if (!entry) {
        dlclose(library);
        return 0;
    }
    PWSObject *extension = PWSObject_AllocateObject(PWS_IFACE_Extension, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    if (!extension) {
        dlclose(library);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, 0), -1;
    }
    // Bind the module's entry point into this object's own ExtensionInit slot.
    PWSStatus s = Extension_SetObjectProc(extension, reinterpret_cast<PWSProc>(entry), PWS_FN_ExtensionInit);
    if (s != 0) {
        PWSObject_DeleteObject(extension);
        dlclose(library);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, s);
    }
    // Called through the slot just bound rather than the stub, so that the module's own
    // status (not the stub's -1) is what the scan answers.  The binder has checked
    // that the table at the extension's level holds the slot.
    auto init = reinterpret_cast<PWSStatus (*)(PWSObject *, PWSObject *)>(
        extension->vepv->tables[2]->procs[PWS_SLOT_ExtensionInit]);
    s = init(extension, registry);
    if (s != 0) {
        // Named by its path, so that whoever sees the start-up fail learns which module it
        // was: the history shows no text of a passed-up record, so the failure is also an
        // error of its own.  The module stays loaded: its start-up ran, and what it
        // registered before failing (objects, listeners) may point into it.
        PWS_REPORTF(TE_ERROR, s, PWS_FN_PWS_PWX_PWXScanForExtensions, TE_MSG_CALL_FAILED, "%s", path.c_str());
        PWS_REPORTF(TE_ERRORINFO, s, PWS_FN_PWS_PWX_PWXScanForExtensions, TE_MSG_CALL_FAILED, "%s", path.c_str());
        PWSObject_DeleteObject(extension);
        return s;
    }
    if ((s = PWSObject_DeleteObject(extension)) != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, s);
    return 0;
}

PWSStatus announce(PWSObject *registry, const std::string &folder) {
    PWSObject *data = PWSUserData_New(PWS_FN_PWS_PWX_PWXScanForExtensions);
    if (!data) return -1;
    PWSStatus s = PWUDSetString(data, folder.c_str());
    if (s != 0) {
        PWSObject_DeleteObject(data);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, s);
    }
    PWSObject *event = PWSCreateEvent(registry, data, PWX_EVENT_SCAN_DONE);
    if (!event) {
        PWSObject_DeleteObject(data);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, -1), -1;
    }
    s = PWXNotifyListeners(registry, event);
    // The event owns neither source nor data: both go here.
    PWSObject_DeleteObject(event);
    PWSObject_DeleteObject(data);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, s);
}

PWSStatus scan(PWSObject *registry, const std::string &folder, int16_t mode, int depth) {
    struct stat self;
    if (stat(folder.c_str(), &self) == 0 && !pws_trusted_entry(self)) {
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_PWS_PWX_PWXScanForExtensions, PWS_MSG_FILE_INVALID,
                    "%s: a folder %s", folder.c_str(), pws_untrusted_reason(self));
        return 0;
    }
    std::vector<std::string> names;
    if (!list_folder(folder, &names)) {
        // The reader is told which folder and why (not a folder, not readable ...), and
        // only that: no call of ours failed, so no message says one did.
        const int why = errno;
        return PWS_REPORTF(TE_ERROR, why, PWS_FN_PWS_PWX_PWXScanForExtensions, TE_MSG_NO_MESSAGE, "%s",
                           pw::Result::from_errno(why, folder).text().c_str());
    }
    for (const std::string &name : names) {
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        PWSStatus s = 0;
        if (is_module_name(name.c_str())) {
            struct stat info;
            if (lstat(path.c_str(), &info) != 0) continue;
            // A module others could have put or changed is passed over with a warning.
            if (S_ISLNK(info.st_mode)) {
                PWS_REPORTF(TE_WARNING, 0, PWS_FN_PWS_PWX_PWXScanForExtensions, PWS_MSG_FILE_INVALID,
                            "%s: a symbolic link", path.c_str());
            } else if (!S_ISREG(info.st_mode)) {
                continue;
            } else if (!pws_trusted_entry(info)) {
                PWS_REPORTF(TE_WARNING, 0, PWS_FN_PWS_PWX_PWXScanForExtensions, PWS_MSG_FILE_INVALID,
                            "%s: a module %s", path.c_str(), pws_untrusted_reason(info));
            } else {
                s = load_module(registry, path);
            }
        } else if (mode != -1 && depth < kMaxDepth) {
            struct stat info;
            // A failure below ends this folder's scan too.
            if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (s = scan(registry, path, 1, depth + 1)) != 0)
                PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, s);
        }
        if (s != 0) return s;
    }
    return mode == 1 ? 0 : announce(registry, folder);
}

// The folder the core library lives in, by asking the loader which file holds this code.
// The loader names the program itself as it was started (perhaps a bare name found
// through PATH): then the program's own file, never the current folder.
std::string library_folder() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&PWXGetSystemDirectory), &info) == 0 || !info.dli_fname) return "";
    std::string path = info.dli_fname;
    if (path.empty() || path[0] != '/') return pw::program_folder();
    const size_t slash = path.rfind('/');
    return path.substr(0, slash == 0 ? 1 : slash);
}

PWSStatus scan_if_present(PWSObject *registry, const std::string &folder) {
    if (TUPathExists(folder.c_str()) != 0) return 0;
    PWSStatus s = PWS_PWX_PWXScanForExtensions(registry, folder.c_str(), 0);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWXInitializeAutoExtensions, s);
}

}  // namespace

PWSStatus PWS_PWX_PWXScanForExtensions(PWSObject *registry, const char *folder, int16_t mode) {
    if (!registry || !folder || (mode != 0 && mode != 1 && mode != -1)) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXScanForExtensions);
    char *full = TUGetFullPath(folder);
    if (!full) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, -1);
    PWSStatus s = TUKillDoubleSlash(full);
    if (s == 0) s = TURemoveTrailingDelimiters(full);
    std::string normalised = full;
    cp_free(full);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXScanForExtensions, s);
    // A missing folder is no failure: nothing to load, nothing to announce.
    if (TUPathExists(normalised.c_str()) != 0) return 0;
    return scan(registry, normalised, mode, 0);
}

char *PWXGetSystemDirectory(void) {
    const char *configured = std::getenv("PAGEWISE_SYSTEM_DIR");
    std::string folder = configured && *configured ? configured : library_folder();
    if (folder.empty()) {
        PWS_REPORT(TE_OSERROR, errno, PWS_FN_PWXInitializeAutoExtensions, TE_MSG_NO_MESSAGE);
        return nullptr;
    }
    char *copy = cp_strdup(folder.c_str());
    if (!copy) PWS_NO_MEMORY(PWS_FN_PWXInitializeAutoExtensions);
    return copy;
}

namespace {

// The extensions built into the core, started in this order with the registry before
// any module is loaded: the field types, then the Java VM engine factories (the
// OpenJDK ones replace the default engine the Microsoft VM would have set).
struct HardWiredExtension {
    PWSStatus (*start)(PWSObject *registry);
};
const HardWiredExtension kHardWiredExtensions[] = {
    {FTExtensionInit},
    {JavaMicrosoftExtensionInit},
    {JavaSunExtensionInit},
};

}  // namespace

PWSStatus PWXInitializeHardWiredExtensions(void) {
    PWSObject *registry = PWSGetGlobalPWX();
    for (const HardWiredExtension &e : kHardWiredExtensions) {
        PWSStatus s = e.start(registry);
        if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXInitializeHardWiredExtensions, s);
    }
    return 0;
}

PWSStatus PWXInitializeAutoExtensions(void) {
    PWSStatus s = PWXInitializeHardWiredExtensions();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXInitializeAutoExtensions, s);
    PWSObject *registry = PWSGetGlobalPWX();
    if (!registry) return PWS_PASSED_UP(PWS_FN_PWXInitializeAutoExtensions, -1);
    char *system = PWXGetSystemDirectory();
    if (!system) return -1;
    std::string base;
    try {
        base = system;
    } catch (...) {
        cp_free(system);  // the caller's catch reports it; the text must not leak
        throw;
    }
    cp_free(system);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();

    if ((s = scan_if_present(registry, base + "/pws/system/41")) != 0) return s;

    PWSObject *event = PWSCreateEvent(registry, nullptr, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED);
    if (!event) return PWS_PASSED_UP(PWS_FN_PWXInitializeAutoExtensions, 0), -1;
    s = PWXNotifyListeners(registry, event);
    PWSStatus d = PWSObject_DeleteObject(event);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXInitializeAutoExtensions, s);
    if (d != 0) return PWS_PASSED_UP(PWS_FN_PWXInitializeAutoExtensions, d);

    return scan_if_present(registry, base + "/pws/extensions");
}
