/*
 * JavaCore.cpp - "com.zyr.java.JavaCore": which Java VMs exist, which run, which is
 * the default, and where Java code is found.
 *
 * The core's start-up registers the interface (JavaExtensionInit).  When the system
 * extensions are loaded (event 24003) the Java support hooks its listeners, joins the
 * VM that hosts the process when a Java program started the core, and loads the
 * classes of source.txt; a scanned extension folder (24000) hands its archives to an
 * engine; a form read (24100) may hand the archives it encloses to one.
 *
 * Java is optional: a failure on any of these paths is reported and the system goes
 * on without Java; the core's start-up and event 24003 never fail because of it.
 * Archives enclosed in a form are outside code: they are loaded only when the Java
 * configuration allows it ("enclosed-archives = signed") and every signature of the
 * form verifies; otherwise a warning says the archive was not loaded.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "pws_core_internal.h"
#include "pws_java.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"
#include "tu_file.h"
#include "tu_misc.h"
#include "tu_string.h"
#include "tessmime.h"
#include "ufl_node.h"

namespace {

// The events the Java support hears and sends.
constexpr uint32_t kEventExtensionsLoaded = PWX_EVENT_SYSTEM_EXTENSIONS_LOADED;
constexpr uint32_t kEventFolderScanned = PWX_EVENT_SCAN_DONE;
constexpr uint32_t kEventFormRead = UFL_EVENT_FORM_READ;
constexpr uint32_t kEventEngineMade = PWX_EVENT_JAVA_ENGINE_MADE;
constexpr int32_t kStartupPriority = 4000;  // after the parsers, before the compatibility layer
constexpr int16_t kOriginInstalled = 1;
constexpr int16_t kOriginForm = 2;
constexpr uint32_t kReadFlagNoComputes = 8;  // the form was read with its computations off
const char kZyrJar[] = "application/zyr_jar";
const char kVerifyProperty[] = "verifyResult";  // the 24100 data's signature check (0: all valid)

struct JavaCoreData {
    std::mutex lock;
    char *defaultName = nullptr;
    std::vector<PWSObject *> running;
};

PWSClassOnce g_coreOnce;
std::mutex g_patternLock;
std::string g_hostingPattern;

JavaCoreData *data_of(PWSObject *javaCore) {
    return javaCore ? reinterpret_cast<JavaCoreData *>(javaCore->instance[PWS_LEVEL_JavaCore]) : nullptr;
}

// A listener object of a private vector whose PWXHandleEvent is procedure.
PWSObject *make_listener(PWSStatus (*procedure)(PWSObject *, PWSObject *), uint32_t id) {
    PWSObject *listener = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_PWXListener, PWS_VEPV_PRIVATE, 0);
    if (!listener) return PWS_PASSED_UP(id, -1), nullptr;
    PWSStatus s = PWXListener_SetObjectProc(listener, reinterpret_cast<PWSProc>(procedure), PWS_FN_PWXHandleEvent);
    if (s != 0) {
        PWSObject_DeleteObject(listener);
        return PWS_PASSED_UP(id, s), nullptr;
    }
    return listener;
}

// The folder below the system folder: "<system>/pws/java/<leaf>".
std::string java_folder(const char *leaf) {
    char *system = PWXGetSystemDirectory();
    if (!system) return std::string();
    // The core's copy goes back whether or not the path can be made.
    std::unique_ptr<char, void (*)(void *)> held(system, cp_free);
    return std::string(system) + "/pws/java/" + leaf;
}

// Adds entry to a ':'-separated class path; an empty entry would mean the current
// folder to a VM, so none is ever made.
void add_to_class_path(std::string &classPath, const std::string &entry) {
    if (entry.empty()) return;
    if (!classPath.empty()) classPath += ':';
    classPath += entry;
}

bool archive_name(const std::string &name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot);
    return TUStricmp(ext.c_str(), ".zip") == 0 || TUStricmp(ext.c_str(), ".jar") == 0;
}

// The entries of a folder but "." and "..", sorted so that a class path and a scan do
// not depend on the order the file system keeps.
bool folder_entries(const std::string &folder, std::vector<std::string> &names) {
    TUDIR *dir = TUOpendir(folder.c_str());
    if (!dir) return false;
    while (char *entry = TUReaddir(dir)) {
        if (std::strcmp(entry, ".") != 0 && std::strcmp(entry, "..") != 0) names.emplace_back(entry);
    }
    TUClosedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

PWSStatus new_user_data(PWSObject *held, PWSObject **value, uint32_t id) {
    *value = PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_PWSUserData, PWS_VEPV_SHARED, 0);
    if (!*value) return PWS_PASSED_UP(id, -1);
    PWSStatus s = PWUDSetInterface(*value, held);
    if (s != 0) {
        PWSObject_DeleteObject(*value);
        *value = nullptr;
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

// Event 24005 for a new engine, to the listeners of source; the event and its data go
// afterwards, the engine stays with the caller.
PWSStatus announce_engine(PWSObject *source, PWSObject *engine, uint32_t id) {
    PWSObject *value = nullptr;
    PWSStatus s = new_user_data(engine, &value, id);
    if (s != 0) return s;
    PWSObject *event = PWSCreateEvent(source, value, kEventEngineMade);
    if (!event) {
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(id, -1);
    }
    s = GINotifyListeners(source, event);
    PWSObject_DeleteObject(event);
    PWSObject_DeleteObject(value);  // holds the engine without owning it
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

// An engine for pattern (NULL: the default): a running one, else a new one.
PWSStatus engine_for(PWSObject *javaCore, const char *pattern, PWSObject **engine, uint32_t id) {
    PWSStatus s = JCGetRunningEngineByName(javaCore, pattern, engine);
    if (s == 0 && !*engine) s = JCStartVM(javaCore, pattern, engine);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

}  // namespace

void PWSJ_SetHostingPattern(const char *pattern) {
    std::lock_guard<std::mutex> hold(g_patternLock);
    g_hostingPattern = pattern ? pattern : "";
}

const char *PWSJ_HostingPattern(void) {
    std::lock_guard<std::mutex> hold(g_patternLock);
    return g_hostingPattern.empty() ? nullptr : g_hostingPattern.c_str();
}

PWSObject *PWSJ_FindJavaCore(PWSObject *registry, uint32_t functionId) {
    if (!registry) return PWS_BAD_ARGS(functionId), nullptr;
    int16_t quality = 0;
    PWSObject *found = nullptr;
    PWSStatus s = PWXLookupInterface(registry, PWS_IFACE_JavaCore, PWS_VERSION_JavaCore, 0, nullptr, 0, &quality, &found);
    if (s != 0) return PWS_PASSED_UP(functionId, s), nullptr;
    if (!found || quality == PWX_MATCH_NONE) return PWS_FAIL(functionId, PWS_MSG_CALL_FAILED), nullptr;
    return found;
}

PWS_BEGIN_DECLS

PWSStatus PWS_JavaCore_JCGetInvocationEngineList(PWSObject *javaCore, char ***names, int32_t *count) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCGetInvocationEngineList;
    if (!javaCore || !names || !count) return PWS_BAD_ARGS(id);
    *names = nullptr;
    *count = 0;
    PWSObject **factories = nullptr;
    int32_t n = 0;
    PWSStatus s = PWXGetInterfaceInstances(PWSGetGlobalPWX(), PWS_IFACE_JavaInvocationEngineFactory,
                                           PWS_VERSION_JavaInvocationEngineFactory, &factories, &n);
    if (s != 0) return PWS_PASSED_UP(id, s);
    char **list = n > 0 ? static_cast<char **>(cp_malloc(sizeof(char *) * static_cast<size_t>(n))) : nullptr;
    if (n > 0 && !list) {
        cp_free(factories);
        return PWS_NO_MEMORY(id);
    }
    for (int32_t i = 0; i < n; ++i) {
        list[i] = nullptr;
        s = JIEFGetName(factories[i], &list[i]);
        if (s != 0) {
            cp_freelist(&list, i + 1);
            cp_free(factories);
            return PWS_PASSED_UP(id, s);
        }
    }
    cp_free(factories);
    *names = list;
    *count = n;
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWS_JavaCore_JCGetInvocationEngineList)

PWSStatus PWS_JavaCore_JCGetRunningInvocationEngineList(PWSObject *javaCore, PWSObject ***engines, int32_t *count) {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCGetRunningInvocationEngineList;
    JavaCoreData *d = data_of(javaCore);
    if (!d || !engines || !count) return PWS_BAD_ARGS(id);
    *engines = nullptr;
    *count = 0;
    std::lock_guard<std::mutex> hold(d->lock);
    if (d->running.empty()) return 0;
    auto *copy = static_cast<PWSObject **>(cp_malloc(sizeof(PWSObject *) * d->running.size()));
    if (!copy) return PWS_NO_MEMORY(id);
    std::copy(d->running.begin(), d->running.end(), copy);
    *engines = copy;
    *count = static_cast<int32_t>(d->running.size());
    return 0;
}

PWSStatus PWS_JavaCore_JCGetRunningEngineByName(PWSObject *javaCore, const char *pattern, PWSObject **engine) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCGetRunningEngineByName;
    JavaCoreData *d = data_of(javaCore);
    if (!d || !engine) return PWS_BAD_ARGS(id);
    *engine = nullptr;
    std::vector<PWSObject *> running;
    std::string wanted;
    {
        std::lock_guard<std::mutex> hold(d->lock);
        running = d->running;
        if (pattern) wanted = pattern;
        else if (d->defaultName) wanted = d->defaultName;
        else return 0;  // no pattern and no default: no engine
    }
    for (PWSObject *e : running) {
        char *name = nullptr;
        PWSStatus s = JIEGetName(e, &name);
        if (s != 0) return PWS_PASSED_UP(id, s);
        bool match = name && TUCSMatchWildcards(wanted.c_str(), name) > 0;
        cp_free(name);
        if (match) {
            *engine = e;
            return 0;
        }
    }
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWS_JavaCore_JCGetRunningEngineByName)

PWSStatus PWS_JavaCore_JCGetDefaultInvocationEngine(PWSObject *javaCore, char **name) {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCGetDefaultInvocationEngine;
    JavaCoreData *d = data_of(javaCore);
    if (!d || !name) return PWS_BAD_ARGS(id);
    *name = nullptr;
    std::lock_guard<std::mutex> hold(d->lock);
    if (!d->defaultName) return 0;
    *name = cp_strdup(d->defaultName);
    return *name ? 0 : PWS_NO_MEMORY(id);
}

PWSStatus PWS_JavaCore_JCSetDefaultInvocationEngine(PWSObject *javaCore, const char *name) {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCSetDefaultInvocationEngine;
    JavaCoreData *d = data_of(javaCore);
    if (!d || !name) return PWS_BAD_ARGS(id);
    char *copy = cp_strdup(name);
    if (!copy) return PWS_NO_MEMORY(id);
    std::lock_guard<std::mutex> hold(d->lock);
    cp_free(d->defaultName);
    d->defaultName = copy;
    return 0;
}

PWSStatus JavaScanIntoClassPath(const char *folder, std::string &classPath);

PWSStatus PWS_JavaCore_JCGetClassPath(PWSObject *javaCore, char **classPath) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCGetClassPath;
    if (!javaCore || !classPath) return PWS_BAD_ARGS(id);
    *classPath = nullptr;
    std::string path;
    std::string classes = java_folder("classes");
    std::string source = java_folder("source");
    if (classes.empty()) return PWS_PASSED_UP(id, -1);
    if (TUPathExists(classes.c_str()) == 0) {
        PWSStatus s = JavaScanIntoClassPath(classes.c_str(), path);
        if (s != 0) return PWS_PASSED_UP(id, s);
    }
    if (TUIsDir(source.c_str()) == 0) add_to_class_path(path, source);
    if (path.empty()) return 0;
    *classPath = cp_strdup(path.c_str());
    return *classPath ? 0 : PWS_NO_MEMORY(id);
} PWS_ENTRY_CATCH(PWS_FN_PWS_JavaCore_JCGetClassPath)

PWSStatus PWS_JavaCore_JCStartVM(PWSObject *javaCore, const char *pattern, PWSObject **engine) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCStartVM;
    JavaCoreData *d = data_of(javaCore);
    if (!d || !engine) return PWS_BAD_ARGS(id);
    *engine = nullptr;
    std::string wanted;
    {
        std::lock_guard<std::mutex> hold(d->lock);
        if (pattern) wanted = pattern;
        else if (d->defaultName) wanted = d->defaultName;
        else return 0;  // nothing to start, which is no error
    }
    PWSObject *registry = nullptr;
    PWSStatus s = GIGetPWX(javaCore, &registry);
    if (s != 0) return PWS_PASSED_UP(id, s);
    char *criteria[] = {&wanted[0]};
    int16_t quality = 0;
    PWSObject *factory = nullptr;
    s = PWXLookupInterface(registry, PWS_IFACE_JavaInvocationEngineFactory, PWS_VERSION_JavaInvocationEngineFactory, 0,
                           criteria, 1, &quality, &factory);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (!factory || quality == PWX_MATCH_NONE) {
        PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_NO_JAVA_FACTORY, "%s", wanted.c_str());
        return -1;
    }
    PWSObject *made = nullptr;
    s = JIEFCreateEngine(factory, &made);
    if (s == 0 && !made) s = -1;
    if (s == 0) s = announce_engine(javaCore, made, id);
    if (s == 0) s = JIEStartVM(made);
    if (s != 0) {
        // An engine that joined the running list stays alive there: the list never
        // holds a deleted engine.
        bool listed = false;
        if (made) {
            std::lock_guard<std::mutex> hold(d->lock);
            listed = std::find(d->running.begin(), d->running.end(), made) != d->running.end();
        }
        if (made && !listed) PWSObject_DeleteObject(made);
        PWS_REPORTF(TE_ERRORINFO, s, id, PWS_MSG_CALL_FAILED, "%s", wanted.c_str());
        return s;
    }
    *engine = made;
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWS_JavaCore_JCStartVM)

PWSStatus PWS_JavaCore_JCGetRunningEngineByVMData(PWSObject *javaCore, uintptr_t vmData, PWSObject **engine) {
    const uint32_t id = PWS_FN_PWS_JavaCore_JCGetRunningEngineByVMData;
    if (!javaCore || !engine) return PWS_BAD_ARGS(id);
    *engine = nullptr;
    PWSObject **engines = nullptr;
    int32_t count = 0;
    PWSStatus s = JCGetRunningInvocationEngineList(javaCore, &engines, &count);
    if (s != 0) return PWS_PASSED_UP(id, s);
    for (int32_t i = 0; i < count && !*engine; ++i) {
        int16_t answer = -1;
        s = JIEDoesVMDataMatch(engines[i], vmData, &answer);
        if (s != 0) break;
        if (answer == 0) *engine = engines[i];
    }
    cp_free(engines);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

PWSStatus PWS_Javacore_JCAddRunnningEngine(PWSObject *javaCore, PWSObject *engine) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWS_Javacore_JCAddRunnningEngine;
    JavaCoreData *d = data_of(javaCore);
    if (!d || !engine) return PWS_BAD_ARGS(id);
    std::lock_guard<std::mutex> hold(d->lock);
    if (std::find(d->running.begin(), d->running.end(), engine) == d->running.end()) d->running.push_back(engine);
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWS_Javacore_JCAddRunnningEngine)

PWS_END_DECLS

/* ---- the class path and the extension folders ---- */

namespace {

// Sub-folders below a scanned folder that are still entered.
constexpr int kMaxDepth = 8;

// The folders a walk has entered (device and inode): none is entered twice.
using Visited = std::set<std::pair<dev_t, ino_t>>;

// The rules every scan for code follows: an archive is loaded, and a folder entered,
// only when it is what it says (no symbolic link), only its owner may change it, and
// its owner is root or the user; a warning says what was passed over and why.  A link
// is never followed, so a link loop cannot keep a walk (and the start-up) going.
// Calls found(path) for each archive in byte order of the names, depth first; a
// non-zero answer ends the walk.  0 also for a folder that vanished.
template <class Found>
PWSStatus walk_archives(const std::string &folder, int depth, Visited &visited, uint32_t id, Found found) {
    struct stat self;
    if (stat(folder.c_str(), &self) != 0) return 0;
    if (!pws_trusted_entry(self)) {
        PWS_REPORTF(TE_WARNING, 0, id, PWS_MSG_FILE_INVALID, "%s: %s; its Java archives are not loaded", folder.c_str(),
                    pws_untrusted_reason(self));
        return 0;
    }
    if (!visited.insert({self.st_dev, self.st_ino}).second) return 0;
    std::vector<std::string> names;
    if (!folder_entries(folder, names)) {
        PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s", folder.c_str());
        return -1;
    }
    for (const std::string &name : names) {
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        const bool archive = archive_name(name);
        if (S_ISLNK(info.st_mode)) {
            PWS_REPORTF(TE_WARNING, 0, id, PWS_MSG_FILE_INVALID, "%s: a symbolic link, not followed", path.c_str());
        } else if (archive && S_ISREG(info.st_mode)) {
            if (!pws_trusted_entry(info)) {
                PWS_REPORTF(TE_WARNING, 0, id, PWS_MSG_FILE_INVALID, "%s: %s; not loaded", path.c_str(),
                            pws_untrusted_reason(info));
                continue;
            }
            PWSStatus s = found(path);
            if (s != 0) return s;
        } else if (S_ISDIR(info.st_mode)) {
            if (depth >= kMaxDepth) {
                PWS_REPORTF(TE_WARNING, 0, id, PWS_MSG_FILE_INVALID, "%s: deeper than %d folders, not entered",
                            path.c_str(), kMaxDepth);
                continue;
            }
            PWSStatus s = walk_archives(path, depth + 1, visited, id, found);
            if (s != 0) return PWS_PASSED_UP(id, s);
        }
    }
    return 0;
}

}  // namespace

PWSStatus JavaScanIntoClassPath(const char *folder, std::string &classPath) {
    if (!folder) return PWS_BAD_ARGS(PWS_FN_JavaScanIntoClassPath);
    if (TUIsDir(folder) != 0) {
        PWS_REPORTF(TE_OSERROR, errno, PWS_FN_JavaScanIntoClassPath, TE_MSG_NO_MESSAGE, "%s", folder);
        return -1;
    }
    Visited visited;
    return walk_archives(folder, 0, visited, PWS_FN_JavaScanIntoClassPath, [&](const std::string &path) {
        add_to_class_path(classPath, path);
        return PWSStatus{0};
    });
}

PWSStatus JavaScanForExt(PWSObject *registry, int16_t origin, const char *folder) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_JavaScanForExt;
    if (!registry || !folder) return PWS_BAD_ARGS(id);
    char *full = TUGetFullPath(folder);
    if (!full) return PWS_PASSED_UP(id, -1);
    std::string base = full;
    cp_free(full);
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (TUIsDir(base.c_str()) != 0) return 0;  // a folder that vanished holds no archives
    PWSObject *javaCore = nullptr;
    Visited visited;
    return walk_archives(base, 0, visited, id, [&](const std::string &path) -> PWSStatus {
        if (!javaCore && !(javaCore = PWSJ_FindJavaCore(registry, id))) return -1;
        PWSObject *engine = nullptr;
        PWSStatus s = engine_for(javaCore, nullptr, &engine, id);
        if (s != 0 || !engine) return s;
        s = JIELoadFromFile(engine, origin, path.c_str());
        return s == 0 ? 0 : PWS_PASSED_UP(id, s);
    });
} PWS_ENTRY_CATCH(PWS_FN_JavaScanForExt)

/* ---- the listeners ---- */

namespace {

// source.txt: one class a line, optionally followed by the name of the engine to load
// it into.
PWSStatus load_startup_classes(PWSObject *javaCore, uint32_t id) {
    std::string path = java_folder("source") + "/source.txt";
    if (TUPathExists(path.c_str()) != 0) return 0;
    PWSObject *pool = DPOpenFile(path.c_str(), "rt");
    if (!pool) return PWS_PASSED_UP(id, -1);
    char buffer[1024];
    PWSStatus result = 0;
    while (result == 0 && DPGets(buffer, sizeof buffer, pool)) {
        std::string line = buffer;
        size_t b = line.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) continue;
        size_t e = line.find_last_not_of(" \t\r\n");
        line = line.substr(b, e - b + 1);
        size_t blank = line.find_first_of(" \t");
        std::string className = line.substr(0, blank);
        std::string pattern;
        if (blank != std::string::npos) {
            pattern = line.substr(line.find_first_not_of(" \t", blank)) + "*";
            // The Microsoft VM does not exist here: its classes are passed over.
            if (TUCSMatchWildcards(pattern.c_str(), "Microsoft VM") > 0) {
                PWS_REPORTF(TE_WARNING, 0, id, TE_MSG_NO_MESSAGE,
                            "source.txt: %s is for the Microsoft VM, which this system does not have; not loaded",
                            className.c_str());
                continue;
            }
        }
        PWSObject *engine = nullptr;
        result = engine_for(javaCore, pattern.empty() ? nullptr : pattern.c_str(), &engine, id);
        if (result == 0 && engine) {
            result = JIELoadFromClassName(engine, kOriginInstalled, className.c_str());
            if (result != 0) PWS_PASSED_UP(id, result);
        }
    }
    DPClose(&pool);
    return result;
}

// Join the VM that hosts this process (a Java program started the core).
PWSStatus join_hosting_vm(PWSObject *listener, PWSObject *registry, const char *pattern, uint32_t id) {
    std::string wanted = pattern;
    char *criteria[] = {&wanted[0]};
    int16_t quality = 0;
    PWSObject *factory = nullptr;
    PWSStatus s = PWXLookupInterface(registry, PWS_IFACE_JavaInvocationEngineFactory,
                                     PWS_VERSION_JavaInvocationEngineFactory, 0, criteria, 1, &quality, &factory);
    if (s != 0 || !factory || quality == PWX_MATCH_NONE) {
        PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_NO_JAVA_FACTORY, "%s", pattern);
        return -1;
    }
    PWSObject *engine = nullptr;
    s = JIEFCreateEngine(factory, &engine);
    if (s != 0 || !engine) {
        PWS_REPORTF(TE_ERRORINFO, s, id, PWS_MSG_CALL_FAILED, "%s", pattern);
        return -1;
    }
    PWSObject *javaCore = PWSJ_FindJavaCore(registry, id);
    // The engine is announced where anybody can listen: on the JavaCore object.
    s = javaCore ? announce_engine(javaCore, engine, id) : -1;
    if (s == 0) s = JIELoadAlreadyRunningVM(engine, 0);
    if (s != 0) {
        JavaCoreData *d = data_of(javaCore);
        bool listed = false;
        if (d) {
            std::lock_guard<std::mutex> hold(d->lock);
            listed = std::find(d->running.begin(), d->running.end(), engine) != d->running.end();
        }
        if (!listed) PWSObject_DeleteObject(engine);
        PWS_REPORTF(TE_ERRORINFO, s, id, PWS_MSG_CALL_FAILED, "%s", pattern);
        return s;
    }
    (void)listener;
    return 0;
}

// Whether the form holds a made signature: a signature item with its signature bytes.
bool has_signature(PWSObject *form) {
    for (PWSObject *page = UFLGetChildren(form); page; page = UFLGetNext(page)) {
        for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) {
            char *format = nullptr;
            char *bytes = nullptr;
            if (UFLGetLiteralByRef(item, "signformat", 0, &format) == 0 && format && *format &&
                UFLGetLiteralByRef(item, "mimedata", 0, &bytes) == 0 && bytes && *bytes) {
                return true;
            }
        }
    }
    return false;
}

// Archives from forms are outside code: only when the configuration allows it and the
// form's signatures (there must be one) all verified when it was read.
bool enclosed_archives_allowed(PWSObject *form, int16_t verifyResult, const std::string &item, uint32_t id) {
    if (PWSJ_ConfigValue("enclosed-archives") != "signed") {
        PWS_REPORTF(TE_WARNING, 0, id, TE_MSG_NO_MESSAGE,
                    "The Java archive %s enclosed in the form was not loaded: the Java configuration does not allow "
                    "archives from forms",
                    item.c_str());
        return false;
    }
    if (verifyResult != 0 || !has_signature(form)) {
        PWS_REPORTF(TE_WARNING, 0, id, TE_MSG_NO_MESSAGE,
                    "The Java archive %s enclosed in the form was not loaded: no valid signature covers it",
                    item.c_str());
        return false;
    }
    return true;
}

// One archive item of a form: extracted into a new private file, loaded, deleted.
PWSStatus load_enclosed_archive(PWSObject *listener, PWSObject *form, int16_t verifyResult, PWSObject *item,
                                const std::string &mime, uint32_t id) {
    char *name = nullptr;
    UFLGetReference(item, &name);
    std::string itemName = name ? name : "?";
    cp_free(name);
    char *vm = TUMIMEGetParam(mime.c_str(), "vm");
    std::string pattern = vm ? std::string(vm) + "*" : std::string();
    cp_free(vm);
    size_t at = mime.find("vm=");
    if (!vm && at != std::string::npos) {
        // Written without the quotes a blank needs: the rest of the parameter is the name.
        std::string value = mime.substr(at + 3, mime.find(';', at) - at - 3);
        while (!value.empty() && (value.back() == ' ' || value.back() == '"')) value.pop_back();
        while (!value.empty() && (value.front() == ' ' || value.front() == '"')) value.erase(0, 1);
        if (!value.empty()) pattern = value + "*";
    }
    if (!pattern.empty() && TUCSMatchWildcards(pattern.c_str(), "Microsoft VM") > 0) {
        PWS_REPORTF(TE_WARNING, 0, id, TE_MSG_NO_MESSAGE,
                    "The Java archive %s enclosed in the form is for the Microsoft VM, which this system does not "
                    "have; not loaded",
                    itemName.c_str());
        return 0;
    }
    if (!enclosed_archives_allowed(form, verifyResult, itemName, id)) return 0;
    char *path = TUCreateTempFileWithSuffix(theGlobalSystem, "jar");  // created 0600 with O_EXCL
    if (!path) return PWS_PASSED_UP(id, -1);
    PWSStatus s = UFLExtractFile(item, path);
    PWSObject *registry = nullptr;
    if (s == 0) s = GIGetPWX(listener, &registry);
    PWSObject *javaCore = s == 0 ? PWSJ_FindJavaCore(registry, id) : nullptr;
    if (s == 0 && !javaCore) s = -1;
    PWSObject *engine = nullptr;
    if (s == 0) s = engine_for(javaCore, pattern.empty() ? nullptr : pattern.c_str(), &engine, id);
    if (s == 0 && engine) s = JIELoadFromFile(engine, kOriginForm, path);
    ::unlink(path);  // the class loader keeps the archive open; the name is not needed
    cp_free(path);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

PWSStatus form_archives(PWSObject *listener, PWSObject *event, uint32_t id) {
    PWSObject *value = nullptr;
    PWSObject *form = nullptr;
    PWSStatus s = PWXGetEventData(event, &value);
    if (s == 0 && value) s = PWUDGetInterface(value, &form);
    // An archive problem never fails the form's read: reported, and the read goes on.
    if (s != 0 || !form) return s == 0 ? 0 : (PWS_PASSED_UP(id, s), 0);
    uint32_t flags = 0;
    if (UFLGetFormFlags(form, &flags) == 0 && (flags & kReadFlagNoComputes)) return 0;
    // The form library verified the form's signatures while reading it.
    int16_t verifyResult = -1;
    PWSObject *verified = nullptr;
    if (PWSObject_GetProperty(value, kVerifyProperty, &verified) != 0 || !verified ||
        PWUDGetShort(verified, &verifyResult) != 0) {
        verifyResult = -1;
    }
    for (PWSObject *page = UFLGetChildren(form); page; page = UFLGetNext(page)) {
        for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) {
            char *mime = nullptr;
            if (UFLGetLiteralByRef(item, "mimetype", 0, &mime) != 0 || !mime) continue;
            if (std::strncmp(mime, kZyrJar, sizeof kZyrJar - 1) != 0) continue;
            // A Java problem never fails the form's read: it is reported and passed over.
            load_enclosed_archive(listener, form, verifyResult, item, mime, id);
        }
    }
    return 0;
}

}  // namespace

PWS_BEGIN_DECLS

PWSStatus JavaListener(PWSObject *listener, PWSObject *event) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_JavaListener;
    uint32_t type = 0;
    PWSStatus s = PWXGetEventType(event, &type);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (type == kEventFolderScanned) {
        PWSObject *value = nullptr;
        char *folder = nullptr;
        s = PWXGetEventData(event, &value);
        if (s == 0 && value) s = PWUDGetString(value, &folder);
        if (s == 0 && folder) s = JavaScanForExt(PWSGetGlobalPWX(), kOriginInstalled, folder);
        // Java archives are optional: a failed load is reported, the scan goes on.
        if (s != 0) PWS_PASSED_UP(id, s);
        return 0;
    }
    if (type == kEventFormRead) return form_archives(listener, event, id);
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_JavaListener)

PWSStatus Java_ListenerOnStartup(PWSObject *listener, PWSObject *event) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_Java_ListenerOnStartup;
    uint32_t type = 0;
    if (PWXGetEventType(event, &type) != 0 || type != kEventExtensionsLoaded) return 0;
    PWSObject *registry = nullptr;
    if (GIGetPWX(listener, &registry) != 0 || !registry) return PWS_PASSED_UP(id, -1), 0;
    int16_t quality = 0;
    PWSObject *xfdl = nullptr;
    PWSStatus s = PWXLookupInterface(registry, PWS_IFACE_XFDL, PWS_VERSION_XFDL, 0, nullptr, 0, &quality, &xfdl);
    if (s == 0 && xfdl && quality != PWX_MATCH_NONE) {
        PWSObject *formListener = make_listener(JavaListener, id);
        if (formListener && GIRegisterListener(xfdl, formListener, kEventFormRead, 0) != 0) {
            PWSObject_DeleteObject(formListener);
        }
    } else {
        // A core without the form library (a tool, a test) reads no forms: a note, no error.
        PWS_REPORTF(TE_STATUS, 0, id, PWS_MSG_CALL_FAILED, "%s", "no form library: archives in forms are not watched");
    }
    PWSObject *folderListener = make_listener(JavaListener, id);
    if (folderListener && PWXRegisterListener(registry, folderListener, kEventFolderScanned, 0) != 0) {
        PWSObject_DeleteObject(folderListener);
    }
    PWSObject *javaCore = PWSJ_FindJavaCore(registry, id);
    if (!javaCore) return 0;
    // Java is optional: what fails below is reported, and 24003 goes on to the others.
    if (const char *pattern = PWSJ_HostingPattern()) {
        std::string hosting = pattern;
        if (join_hosting_vm(listener, registry, hosting.c_str(), id) != 0) return 0;
    }
    load_startup_classes(javaCore, id);
    return 0;
} PWS_ENTRY_CATCH_VALUE(PWS_FN_Java_ListenerOnStartup, 0)

PWS_END_DECLS

/* ---- the class and the start-up ---- */

namespace {

// The core's shut-down deletes the JavaCore object: the engines go with it (the VM
// stays; JNI cannot start a second one).
PWSStatus javacore_deleted(PWSObject *javaCore) {
    JavaCoreData *d = data_of(javaCore);
    if (!d) return 0;
    javaCore->instance[PWS_LEVEL_JavaCore] = 0;
    for (PWSObject *engine : d->running) PWSObject_DeleteObject(engine);
    cp_free(d->defaultName);
    delete d;
    return 0;
}

PWSStatus javacore_listeners(void) {
    return PWSObject_RegisterClassDeleteListener(PWS_IFACE_JavaCore, PWS_VERSION_1_0, javacore_deleted, 0);
}

}  // namespace

PWSStatus PWS_JavaCore_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_JavaCore_RegisterClass, s);
    return PWSClass_RegisterStandard(g_coreOnce, PWS_IFACE_JavaCore, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_IFACE_GenericInterface, 2, {PWS_SLOTS_JavaCore},
                                     PWS_FN_PWS_JavaCore_RegisterClass, javacore_listeners);
}

PWSObject *PWS_JavaCore_CreatObject(void) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWS_JavaCore_CreatObject;
    PWSObject *object = PWSClass_CreateStandard(PWS_JavaCore_RegisterClass, PWS_IFACE_JavaCore, id);
    if (!object) return nullptr;
    auto *d = new (std::nothrow) JavaCoreData;
    if (!d) {
        PWSObject_DeleteObject(object);
        return PWS_NO_MEMORY(id), nullptr;
    }
    object->instance[PWS_LEVEL_JavaCore] = reinterpret_cast<uintptr_t>(d);
    return object;
} PWS_ENTRY_CATCH_NULL(PWS_FN_PWS_JavaCore_CreatObject)

PWSStatus JavaExtensionInit(PWSObject *registry) {
    const uint32_t id = PWS_FN_JavaExtensionInit;
    if (!registry) return PWS_BAD_ARGS(id);
    PWSStatus s = PWS_JavaCore_RegisterClass();
    if (s == 0) s = PWS_JavaInvocationEngine_RegisterClass();
    if (s == 0) s = PWS_JavaInvocationEngineFactory_RegisterClass();
    if (s == 0) s = PWS_PWXJavaLoader_RegisterClass();
    if (s != 0) return PWS_PASSED_UP(id, s);
    PWSObject *javaCore = PWS_JavaCore_CreatObject();
    if (!javaCore) return PWS_PASSED_UP(id, -1);
    s = PWXRegisterInterface(registry, javaCore, PWS_IFACE_JavaCore, PWS_VERSION_JavaCore, PWS_VERSION_JavaCore,
                             PWS_VERSION_JavaCore, 0, nullptr, 0, nullptr);
    if (s != 0) {
        PWSObject_DeleteObject(javaCore);
        return PWS_PASSED_UP(id, s);
    }
    PWSObject *listener = make_listener(Java_ListenerOnStartup, id);
    if (!listener) return -1;
    s = PWXRegisterListener(registry, listener, kEventExtensionsLoaded, kStartupPriority);
    if (s != 0) {
        PWSObject_DeleteObject(listener);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}
