/*
 * JavaSunHost.cpp - the OpenJDK host: one engine factory per Java installation, and
 * engines that start a VM through JNI or join the one that already runs.
 *
 * Installations come from the Java configuration (lines "VERSION = JAVA_HOME" or
 * "VERSION = path of libjvm.so", and "current = VERSION"), from JAVA_HOME, and from
 * the VM that runs this process when a Java program loaded the core; when none of
 * them names one, from the folder where Debian installs Java (/usr/lib/jvm), the
 * system's default first (its default-java link, else the home of the java command
 * the alternatives chose).  Each becomes a factory named "Sun VM <version> JDK" (a
 * Java home with a compiler) or "Sun VM <version> JRE".  A factory is found by a name
 * pattern ("Sun VM*"); among those that match, one whose libjvm.so is already loaded
 * in the process wins, which is how a Java program that started the core is found
 * again.
 *
 * One VM per process: JNI allows no second one.  An engine that starts the VM gives
 * it the class path of the Java folders (":"-separated), the configured options, and
 * a vfprintf hook that turns VM output into trace reports.  CLASSPATH from the
 * environment is used only when the configuration says "use-environment-classpath =
 * yes": the VM's classes are the system's own unless configured otherwise.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "pws_startup.h"
#include "tu_misc.h"
#include "tu_string.h"

namespace {

constexpr uint32_t kEventClassesBound = PWX_EVENT_JAVA_CLASSES_BOUND;
constexpr uint32_t kScoreLoaded = 0x02000300u;
constexpr uint32_t kScoreNotLoaded = 0x01000300u;
constexpr int32_t kOwnLevel = 3;

struct FactoryRecord {
    char *name;
    char *library;
    PWSObject *handler;
    bool checked;  // the library is one the search judged (walked again before loading)
};

struct EngineRecord {
    char *name;
    char *library;
    PWSObject *loader;  // the C proxy of the Java loader
    jobject javaPWX;    // the Java object that stands for the registry
    JavaVM *vm;
    jclass stringWriter, printWriter;
    jmethodID swInit, swToString, pwInit, pwFlush, printStackTrace;
    bool checked;  // as the factory's
};

PWSClassOnce g_factoryOnce, g_engineOnce, g_handlerOnce;

FactoryRecord *factory_of(PWSObject *f) {
    return f && f->vepv && f->vepv->levelCount > kOwnLevel ? reinterpret_cast<FactoryRecord *>(f->instance[kOwnLevel])
                                                            : nullptr;
}

EngineRecord *engine_of(PWSObject *e) {
    return e && e->vepv && e->vepv->levelCount > kOwnLevel ? reinterpret_cast<EngineRecord *>(e->instance[kOwnLevel])
                                                            : nullptr;
}

bool is_file(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a Java home keeps its VM library, newest layout first.
constexpr const char *kLibraryPlaces[] = {"/lib/server/libjvm.so", "/jre/lib/amd64/server/libjvm.so",
                                          "/lib/amd64/server/libjvm.so"};

// The VM library of a Java home.
std::string library_of_home(const std::string &home) {
    for (const char *rel : kLibraryPlaces) {
        if (is_file(home + rel)) return home + rel;
    }
    return std::string();
}

// The Java home a VM library lies in ("" when it lies in none of the known places).
std::string home_of_library(const std::string &library) {
    for (const char *rel : kLibraryPlaces) {
        const size_t n = std::strlen(rel);
        if (library.size() > n && library.compare(library.size() - n, n, rel) == 0)
            return library.substr(0, library.size() - n);
    }
    return std::string();
}

// The path with every link resolved ("" when it does not exist).
std::string real_path(const std::string &path) {
    // Held so that a copy that fails (a want of memory) does not leak it.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The VM library of the VM that runs this process (a Java program loaded the core):
// the loaded libjvm.so that answers a running VM.  "" when none runs.
std::string running_vm_library() {
    std::vector<std::string> loaded;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            const char *name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            if (n > 10 && std::strcmp(name + n - 10, "/libjvm.so") == 0)
                static_cast<std::vector<std::string> *>(data)->emplace_back(name);
            return 0;
        },
        &loaded);
    using CreatedVMs = jint (*)(JavaVM **, jsize, jsize *);
    for (const std::string &library : loaded) {
        void *handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) continue;
        auto created = reinterpret_cast<CreatedVMs>(dlsym(handle, "JNI_GetCreatedJavaVMs"));
        JavaVM *vm = nullptr;
        jsize count = 0;
        const bool running = created && created(&vm, 1, &count) == JNI_OK && count > 0;
        dlclose(handle);
        if (running) return library;
    }
    return std::string();
}

// The folder where Debian installs Java (its default-java link names the system's
// own), and the java command the alternatives chose.
std::string g_systemJavaFolder = "/usr/lib/jvm";
std::string g_systemJavaCommand = "/etc/alternatives/java";

// The Java homes of the system folder, the system's default first, then by name.
std::vector<std::string> system_java_homes() {
    std::vector<std::string> homes;
    std::string preferred = real_path(g_systemJavaFolder + "/default-java");
    if (preferred.empty()) {
        // The java command the alternatives chose: <home>/bin/java.
        const std::string command = real_path(g_systemJavaCommand);
        const size_t cut = command.size() > 9 ? command.size() - 9 : std::string::npos;
        if (cut != std::string::npos && command.compare(cut, 9, "/bin/java") == 0) preferred = command.substr(0, cut);
    }
    if (!preferred.empty()) homes.push_back(preferred);
    std::vector<std::string> names;
    if (std::unique_ptr<DIR, int (*)(DIR *)> dir{::opendir(g_systemJavaFolder.c_str()), &::closedir}) {
        while (const struct dirent *entry = ::readdir(dir.get()))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) homes.push_back(g_systemJavaFolder + "/" + name);
    return homes;
}

// Whether code at path (absolute, with no link in it, as realpath gives it) may be
// loaded: walked from the root one name at a time, following no link, every folder on
// the way and the file at the end are changed by no one but root or the user, and the
// end is a regular file.  Each step is judged by the status of what was opened, not of
// a name looked up again.  When it answers yes nobody else can put another file under
// that path (he could only through a folder on the way, and none is his or open to
// him), so loading the path afterwards loads the file walked.  On no, step and why say
// where and why it was refused.
bool walk_trusted(const std::string &path, std::string &step, const char *&why) {
    why = nullptr;
    step = "/";
    int at = path.empty() || path[0] != '/' ? -1 : ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (at < 0 || ::fstat(at, &info) != 0) why = "it cannot be opened";
    else if (!pws_trusted_entry(info)) why = pws_untrusted_reason(info);
    for (size_t from = 1; !why && from < path.size();) {
        const size_t end = std::min(path.find('/', from), path.size());
        const std::string name = path.substr(from, end - from);
        const bool last = end == path.size();
        from = end + 1;
        if (name.empty()) continue;
        step = path.substr(0, end);
        const bool down = name != "." && name != "..";
        const int next = down ? ::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
        ::close(at);
        at = next;
        if (at < 0 || ::fstat(at, &info) != 0) why = "it cannot be opened";
        else if (S_ISLNK(info.st_mode)) why = "a link";
        else if (!last && !S_ISDIR(info.st_mode)) why = "not a folder";
        else if (last && !S_ISREG(info.st_mode)) why = "not a regular file";
        else if (!pws_trusted_entry(info)) why = pws_untrusted_reason(info);
    }
    if (at >= 0) ::close(at);
    return why == nullptr;
}

// The VM library of a Java home met in the search, where it really lies (its links
// resolved), when it may be loaded: every folder from the root down to it and the
// library itself are changed by no one but root or the user (as for the modules of an
// extension scan).  The folders a link leads through do not count: the library is
// loaded at the path judged, never through the link again.  "" for a home passed over
// (warned of) and for one without a VM library (left to the caller).
std::string trusted_vm_library(const std::string &home) {
    const std::string library = library_of_home(home);
    if (library.empty()) return std::string();
    const std::string real = real_path(library);
    std::string step = library;
    const char *why = "it cannot be opened";
    if (!real.empty() && walk_trusted(real, step, why)) return real;
    PWS_REPORTF(TE_WARNING, 0, PWS_FN_JavaSunBuildFactories, PWS_MSG_FILE_INVALID,
                "%s: a Java installation passed over (%s: %s)", home.c_str(), step.c_str(), why);
    return std::string();
}

// The feature version a Java home's release file names ("17", "1.8").
std::string version_of_home(const std::string &home) {
    FILE *f = std::fopen((home + "/release").c_str(), "r");
    if (!f) return std::string();
    char line[512];
    std::string version;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "JAVA_VERSION=", 13) != 0) continue;
        std::string v = line + 13;
        std::string digits;
        for (char c : v) {
            if (c == '"' || c == '\n' || c == '\r') continue;
            digits += c;
        }
        size_t dot = digits.find('.');
        if (digits.compare(0, 2, "1.") == 0) dot = digits.find('.', 2);
        version = digits.substr(0, dot);
        break;
    }
    std::fclose(f);
    return version;
}

}  // namespace

PWS_BEGIN_DECLS

int JavaSunVfprintf(FILE *, const char *format, va_list args) {
    char text[2048];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (n < 0) return 0;
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // What the VM prints is a trace of its own, not an error of the system's.
    if (!line.empty()) PWS_REPORTF(TE_DEBUG, 0, PWS_FN_JavaSunVfprintf, TE_MSG_NO_MESSAGE, "%s", line.c_str());
    return n;
}

/* ---- factories ---- */

PWSStatus PWS_SunJavaInvocationEngineFactory_JIEFGetName(PWSObject *factory, char **name) {
    FactoryRecord *r = factory_of(factory);
    if (!r || !name) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngineFactory_JIEFGetName);
    *name = cp_strdup(r->name);
    return *name ? 0 : PWS_NO_MEMORY(PWS_FN_PWS_JavaInvocationEngineFactory_JIEFGetName);
}

PWSObject *SunVM_CreateEngine(const char *name, const char *library);

PWSStatus PWS_SunJavaInvocationEngineFactory_JIEFCreateEngine(PWSObject *factory, PWSObject **engine) {
    FactoryRecord *r = factory_of(factory);
    if (!r || !engine) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngineFactroy_JIEFCreateEngine);
    *engine = SunVM_CreateEngine(r->name, r->library);
    if (!*engine) return PWS_PASSED_UP(PWS_FN_PWS_JavaInvocationEngineFactroy_JIEFCreateEngine, -1);
    engine_of(*engine)->checked = r->checked;
    return 0;
}

PWSStatus PWS_SunJavaInvocationEngineFactory_JIEFCanHaveMultipleEngines(PWSObject *factory, int16_t *answer) {
    if (!factory || !answer) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngineFactroy_JIEFCanHaveMultipleEngines);
    *answer = -1;  // JNI runs one VM per process
    return 0;
}

PWSStatus SunVM_MatchCriteria(PWSObject *, PWSObject *registered, uint32_t, int32_t, char **criteria, int32_t count,
                              uint32_t *score, int16_t *quality) {
    if (!quality) return PWS_BAD_ARGS(PWS_FN_JavaSunBuildFactories);
    *quality = PWX_MATCH_NONE;
    if (score) *score = 0;
    FactoryRecord *r = factory_of(registered);
    if (!r || count != 1 || !criteria || !criteria[0]) return 0;
    if (TUCSMatchWildcards(criteria[0], r->name) <= 0) return 0;
    *quality = PWX_MATCH_FULL;
    void *loaded = dlopen(r->library, RTLD_NOW | RTLD_NOLOAD);
    if (score) *score = loaded ? kScoreLoaded : kScoreNotLoaded;
    if (loaded) dlclose(loaded);
    return 0;
}

PWS_END_DECLS

namespace {

PWSStatus factory_deleted(PWSObject *factory) {
    FactoryRecord *r = factory_of(factory);
    if (!r) return 0;
    cp_free(r->name);
    cp_free(r->library);
    if (r->handler) PWSObject_DeleteObject(r->handler);
    cp_free(r);
    factory->instance[kOwnLevel] = 0;
    return 0;
}

PWSStatus factory_listeners(void) {
    return PWSObject_RegisterClassDeleteListener(PWS_IFACE_SunVMFactory, PWS_VERSION_1_0, factory_deleted, 0);
}

PWSStatus engine_deleted(PWSObject *engine) {
    EngineRecord *r = engine_of(engine);
    if (!r) return 0;
    if (r->loader) PWSObject_DeleteObject(r->loader);
    cp_free(r->name);
    cp_free(r->library);
    cp_free(r);
    engine->instance[kOwnLevel] = 0;
    return 0;
}

PWSStatus engine_listeners(void) {
    return PWSObject_RegisterClassDeleteListener(PWS_IFACE_SunVMEngine, PWS_VERSION_1_0, engine_deleted, 0);
}

// A class of three or four levels whose procedures sit at level 2 and whose own level
// (3) holds its record.
PWSStatus register_host_class(PWSClassOnce &once, const char *name, const char *parent,
                              std::initializer_list<PWSProc> procs, uint32_t id, PWSStatus (*after)(void)) {
    if (once.done()) return 0;
    PWSTableSet set(kOwnLevel + 1);
    if (!set.table(2, PWS_VERSION_1_0, procs) || !set.table(kOwnLevel, PWS_VERSION_1_0, nullptr, 0)) {
        return PWS_NO_MEMORY(id);
    }
    uint32_t known = 0;
    PWSStatus s = PWSObject_LookupHighestClassVersion(name, &known);
    if (s != 0 || known != PWS_VERSION_1_0) {
        s = PWSObject_RegisterClass(name, PWS_VERSION_1_0, PWS_VERSION_1_0, parent, PWS_VERSION_1_0, 0, set.get());
        if (s != 0) return PWS_PASSED_UP(id, s);
        if (after && (s = after()) != 0) return PWS_PASSED_UP(id, s);
    }
    once.set();
    return 0;
}

}  // namespace

PWSStatus SunVM_JavaInvocationEngineFactory_RegisterClass(void) {
    return register_host_class(g_factoryOnce, PWS_IFACE_SunVMFactory, PWS_IFACE_JavaInvocationEngineFactory,
                               {PWSSlot(PWS_SunJavaInvocationEngineFactory_JIEFGetName),
                                PWSSlot(PWS_SunJavaInvocationEngineFactory_JIEFCreateEngine),
                                PWSSlot(PWS_SunJavaInvocationEngineFactory_JIEFCanHaveMultipleEngines)},
                               PWS_FN_SunVM_JavaInvocationEngineFactory_RegisterClass, factory_listeners);
}

namespace {

PWSStatus register_handler_class(void) {
    return register_host_class(g_handlerOnce, PWS_IFACE_SunVMCriteriaHandler, PWS_IFACE_PWXCriteriaMatchingHandler,
                               {PWSSlot(SunVM_MatchCriteria)}, PWS_FN_JavaSunBuildFactories, nullptr);
}

}  // namespace

PWSObject *SunVM_CreateFactoryObject(void) {
    const uint32_t id = PWS_FN_SunVM_CreateFactoryObject;
    if (SunVM_JavaInvocationEngineFactory_RegisterClass() != 0) return PWS_PASSED_UP(id, -1), nullptr;
    PWSObject *f = PWSObject_AllocateObject(PWS_IFACE_SunVMFactory, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (!f) return PWS_PASSED_UP(id, -1), nullptr;
    auto *r = static_cast<FactoryRecord *>(cp_malloc(sizeof(FactoryRecord)));
    if (!r) {
        PWSObject_DeleteObject(f);
        return PWS_NO_MEMORY(id), nullptr;
    }
    std::memset(r, 0, sizeof *r);
    f->instance[kOwnLevel] = reinterpret_cast<uintptr_t>(r);
    return f;
}

namespace {

// One factory, registered under the factories' interface with its matching handler.
PWSStatus make_factory(PWSObject *registry, const std::string &name, const std::string &library, bool checked) {
    const uint32_t id = PWS_FN_JavaSunBuildFactories;
    PWSStatus s = register_handler_class();
    if (s != 0) return PWS_PASSED_UP(id, s);
    PWSObject *f = SunVM_CreateFactoryObject();
    if (!f) return PWS_PASSED_UP(id, -1);
    FactoryRecord *r = factory_of(f);
    r->name = cp_strdup(name.c_str());
    r->library = cp_strdup(library.c_str());
    r->checked = checked;
    r->handler = PWSObject_AllocateObject(PWS_IFACE_SunVMCriteriaHandler, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (!r->name || !r->library || !r->handler) {
        PWSObject_DeleteObject(f);
        return PWS_NO_MEMORY(id);
    }
    s = PWXRegisterInterface(registry, f, PWS_IFACE_JavaInvocationEngineFactory, PWS_VERSION_1_0, PWS_VERSION_1_0,
                             PWS_VERSION_1_0, 0, nullptr, 0, r->handler);
    if (s != 0) {
        PWSObject_DeleteObject(f);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

}  // namespace

void JavaSunSetSystemPlaces(const char *folder, const char *command) {
    g_systemJavaFolder = folder;
    g_systemJavaCommand = command;
}

PWSStatus JavaSunBuildFactories(PWSObject *registry) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_JavaSunBuildFactories;
    struct Install {
        std::string name, library, real;  // real: the library with its links resolved
        bool checked;                     // library: the real one, judged by the search
    };
    std::vector<Install> installs;
    std::vector<std::pair<std::string, std::string>> configured;
    PWSJ_ConfigVersions(configured);
    // One factory per VM library; the name of the installation's factory, "" for none
    // (a named one that is not there is warned of, a folder met in a scan is not).  A
    // home the search judged comes with its library as judged (checked).
    auto add = [&](const std::string &version, const std::string &where, bool named,
                   const std::string &checked = std::string()) -> std::string {
        std::string library = where;
        std::string kind = "JRE";
        if (!checked.empty() || library.size() < 3 || library.compare(library.size() - 3, 3, ".so") != 0) {
            library = checked.empty() ? library_of_home(where) : checked;
            if (is_file(where + "/bin/javac")) kind = "JDK";
        }
        std::string real = checked;
        if (real.empty() && !library.empty() && is_file(library)) real = real_path(library);
        if (real.empty()) {
            if (named)
                PWS_REPORTF(TE_WARNING, 0, id, TE_MSG_NO_MESSAGE, "no Java VM library for %s at %s",
                            version.c_str(), where.c_str());
            return std::string();
        }
        for (const Install &i : installs) {
            if (i.real == real) return i.name;
        }
        installs.push_back({"Sun VM " + version + " " + kind, library, real, !checked.empty()});
        return installs.back().name;
    };
    for (auto &c : configured) add(c.first, c.second, true);
    std::string fromEnvironment;
    const char *home = std::getenv("JAVA_HOME");
    if (home && *home) {
        std::string version = version_of_home(home);
        if (!version.empty()) fromEnvironment = add(version, home, true);
    }
    // A Java program that loaded the core runs its VM here: that VM is an installation
    // whatever the configuration says, and the one the hosted start joins.
    std::string fromHost;
    const std::string running = running_vm_library();
    if (!running.empty()) {
        // Named by its Java home where it lies in one, as a scan would name it.
        const std::string runningHome = home_of_library(running);
        const std::string version = runningHome.empty() ? "" : version_of_home(runningHome);
        fromHost = version.empty() ? add("hosting", running, false) : add(version, runningHome, false);
    }
    // Nothing named and no VM running: the system's installations.
    if (installs.empty()) {
        for (const std::string &javaHome : system_java_homes()) {
            const std::string library = trusted_vm_library(javaHome);
            if (library.empty()) continue;
            std::string version = version_of_home(javaHome);
            if (!version.empty()) add(version, javaHome, false, library);
        }
    }
    for (const Install &i : installs) {
        PWSStatus s = make_factory(registry, i.name, i.library, i.checked);
        if (s != 0) return PWS_PASSED_UP(id, s);
    }
    // The default: the configured current version, else the installation JAVA_HOME
    // names, else the VM that runs the process; without a configured current version,
    // the first found (of a scan, the system's default).
    std::string chosen;
    std::string current = PWSJ_ConfigValue("current");
    for (const Install &i : installs) {
        if (!current.empty() && chosen.empty() &&
            (i.name == "Sun VM " + current + " JDK" || i.name == "Sun VM " + current + " JRE")) {
            chosen = i.name;
        }
    }
    if (chosen.empty()) chosen = fromEnvironment;
    if (chosen.empty()) chosen = fromHost;
    if (chosen.empty() && current.empty() && !installs.empty()) chosen = installs.front().name;
    if (chosen.empty()) return 0;
    PWSObject *javaCore = PWSJ_FindJavaCore(registry, id);
    if (!javaCore) return -1;
    PWSStatus s = JCSetDefaultInvocationEngine(javaCore, chosen.c_str());
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
} PWS_ENTRY_CATCH(PWS_FN_JavaSunBuildFactories)

PWSStatus JavaSunExtensionInit(PWSObject *registry) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_JavaSunExtensionInit);
    DebugStringf("javaspwx C_ExtensionInit");
    // Java is optional: without an installation, or with a broken configuration, the
    // system runs without Java and says why.
    if (JavaSunBuildFactories(registry) != 0) PWS_PASSED_UP(PWS_FN_JavaSunExtensionInit, -1);
    return 0;
}

/* ---- engines ---- */

namespace {

// Report a Java throwable's stack trace (message 1001 with the trace as its text).
PWSStatus report_throwable(EngineRecord *r, JNIEnv *env, jobject throwable, uint32_t id) {
    if (env->PushLocalFrame(8) != 0) {
        env->ExceptionClear();
        return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    }
    jobject sw = env->NewObject(r->stringWriter, r->swInit);
    jobject pw = sw ? env->NewObject(r->printWriter, r->pwInit, sw) : nullptr;
    if (pw) env->CallVoidMethod(throwable, r->printStackTrace, pw);
    if (pw && !env->ExceptionCheck()) env->CallVoidMethod(pw, r->pwFlush);
    auto text = pw && !env->ExceptionCheck() ? static_cast<jstring>(env->CallObjectMethod(sw, r->swToString)) : nullptr;
    char *trace = text && !env->ExceptionCheck() ? PWSJjstring2charP(env, text) : nullptr;
    env->PopLocalFrame(nullptr);
    if (!trace) {
        env->ExceptionClear();
        return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    }
    PWS_REPORTF(TE_ERROR, 0, id, TE_MSG_NO_MESSAGE, "%s", trace);
    cp_free(trace);
    return 0;
}

// The engine's VM library loaded (null when it cannot be, reported).  One the search
// judged is walked again first: what is loaded is what was judged, even if its folders
// were changed since.
void *load_vm_library(const EngineRecord *r, uint32_t id) {
    std::string step;
    const char *why = nullptr;
    if (r->checked && !walk_trusted(r->library, step, why)) {
        PWS_REPORTF(TE_OSERROR, EACCES, id, TE_MSG_NO_MESSAGE, "%s: not loaded (%s: %s)", r->library, step.c_str(),
                    why);
        return nullptr;
    }
    void *library = dlopen(r->library, RTLD_NOW | RTLD_GLOBAL);
    if (!library) PWS_REPORTF(TE_OSERROR, 0, id, TE_MSG_NO_MESSAGE, "%s", dlerror());
    return library;
}

// The class of that name into the engine's record, looked up once.
bool keep_class(JNIEnv *env, jclass &cell, const char *name) {
    if (cell) return true;
    jclass local = env->FindClass(name);
    if (local && !env->ExceptionCheck()) cell = static_cast<jclass>(env->NewGlobalRef(local));
    if (local) env->DeleteLocalRef(local);
    return cell != nullptr;
}

// A failed JNI step of the attach: logged, cleared, reported.
#define ATTACH_FAILED(env)                                                        \
    (PWSJLogException((env), nullptr), (env)->ExceptionClear(),                   \
     PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_JavaSunAttachToClasses, PWS_MSG_CALL_FAILED))

}  // namespace

PWSStatus JavaSunAttachToClasses(PWSObject *engine, JNIEnv *env, PWSObject *registry) {
    const uint32_t id = PWS_FN_JavaSunAttachToClasses;
    EngineRecord *r = engine_of(engine);
    if (!r || !env || !registry) return PWS_BAD_ARGS(id);
    DebugStringf("JavaSunAttachToClasses");
    if (!r->printStackTrace) {
        if (!keep_class(env, r->stringWriter, "java/io/StringWriter") ||
            !keep_class(env, r->printWriter, "java/io/PrintWriter")) {
            return ATTACH_FAILED(env);
        }
        jclass throwable = env->FindClass("java/lang/Throwable");
        r->swInit = env->GetMethodID(r->stringWriter, "<init>", "()V");
        r->swToString = env->GetMethodID(r->stringWriter, "toString", "()Ljava/lang/String;");
        r->pwInit = env->GetMethodID(r->printWriter, "<init>", "(Ljava/io/Writer;)V");
        r->pwFlush = env->GetMethodID(r->printWriter, "flush", "()V");
        r->printStackTrace = throwable ? env->GetMethodID(throwable, "printStackTrace", "(Ljava/io/PrintWriter;)V")
                                       : nullptr;
        if (throwable) env->DeleteLocalRef(throwable);
        if (!r->swInit || !r->swToString || !r->pwInit || !r->pwFlush || !r->printStackTrace) {
            r->printStackTrace = nullptr;
            return ATTACH_FAILED(env);
        }
    }
    // Every class binding, in the host's order (the natives-only classes last: a VM
    // started here finds their natives only through the registration).
    for (int32_t i = 0; i < kPWSJBindingCount; ++i) {
        const PWSJBinding &b = kPWSJBindings[i];
        PWSStatus s = b.registerNatives ? b.registerNatives(env) : PWSJ_RegisterRows(env, b.rows, id);
        if (s != 0) return PWS_PASSED_UP(id, s);
    }
    if (!r->javaPWX) {
        jobject pwx = PWSJGetSunJavaProxy(env, registry);
        PWSObject *value = pwx ? PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_PWSUserData,
                                                          PWS_VEPV_SHARED, 0)
                               : nullptr;
        PWSStatus s = value ? PWUDSetRaw(value, reinterpret_cast<uintptr_t>(pwx)) : -1;
        if (s == 0) s = PWSObject_SetProperty(engine, "JavaPWX", value);
        if (s != 0) {
            if (value) PWSObject_DeleteObject(value);
            return PWS_PASSED_UP(id, s);
        }
        r->javaPWX = pwx;
    }
    if (!r->loader) {
        jclass cls = env->FindClass("com/zyr/pwx/PWXJavaLoaderImpl");
        jmethodID ctor = cls && !env->ExceptionCheck() ? env->GetMethodID(cls, "<init>", "(Lcom/zyr/pwx/PWX;)V") : nullptr;
        DebugStringf("Calling the constructor for the loader");
        jobject loader = ctor && !env->ExceptionCheck() ? env->NewObject(cls, ctor, r->javaPWX) : nullptr;
        DebugStringf("Finished constructor");
        if (cls) env->DeleteLocalRef(cls);
        if (!loader || env->ExceptionCheck()) return ATTACH_FAILED(env);
        r->loader = PWSJGetCProxy(env, loader);
        env->DeleteLocalRef(loader);
        if (!r->loader) return PWS_PASSED_UP(id, -1);
    }
    PWSObject *event = PWSCreateEvent(engine, nullptr, kEventClassesBound);
    if (!event) return PWS_PASSED_UP(id, -1);
    PWSStatus s = GINotifyListeners(engine, event);
    PWSObject_DeleteObject(event);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

namespace {

// A class or an archive handed to the engine's Java loader with the engine's registry.
PWSStatus load_through_loader(PWSObject *engine, int16_t origin, const char *what,
                              int16_t (*load)(PWSObject *, PWSObject *, const char *, int32_t), uint32_t id) {
    EngineRecord *r = engine_of(engine);
    if (!r || !what) return PWS_BAD_ARGS(id);
    PWSObject *registry = nullptr;
    PWSStatus s = GIGetPWX(engine, &registry);
    if (s == 0 && !r->loader) s = PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    if (s == 0) s = load(r->loader, registry, what, origin);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

}  // namespace

PWS_BEGIN_DECLS

PWSStatus PWS_SunJavaInvocationEngine_JIEGetName(PWSObject *engine, char **name) {
    EngineRecord *r = engine_of(engine);
    if (!r || !name) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEGetName);
    *name = cp_strdup(r->name);
    return *name ? 0 : PWS_NO_MEMORY(PWS_FN_PWS_JavaInvocationEngine_JIEGetName);
}

PWSStatus PWS_SunJavaInvocationEngine_JIELoadFromClassName(PWSObject *engine, int16_t origin, const char *name) {
    return load_through_loader(engine, origin, name, PWXLoadJavaExtension,
                               PWS_FN_PWS_JavaInvocationEngine_JIELoadFromClassName);
}

PWSStatus PWS_SunJavaInvocationEngine_JIELoadFromFile(PWSObject *engine, int16_t origin, const char *path) {
    return load_through_loader(engine, origin, path, PWXLoadJavaFile, PWS_FN_PWS_JavaInvocationEngine_JIELoadFromFile);
}

PWSStatus PWS_SunJavaInvocationEngine_JIEStartVM(PWSObject *engine) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWS_JavaInvocationEngine_JIEStartVM;
    EngineRecord *r = engine_of(engine);
    if (!r) return PWS_BAD_ARGS(id);
    DebugStringf("PWS_SunJavaInvocationEngine_JIEStartVM");
    if (PWSJ_GetVM()) return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_CALL_FAILED, "a Java VM runs in this process already");
    void *library = load_vm_library(r, id);
    if (!library) return -1;
    using CreateVM = jint (*)(JavaVM **, void **, void *);
    auto create = reinterpret_cast<CreateVM>(dlsym(library, "JNI_CreateJavaVM"));
    if (!create) {
        dlclose(library);
        return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_CALL_FAILED, "JNI_CreateJavaVM in %s", r->library);
    }
    PWSObject *registry = nullptr;
    PWSStatus s = GIGetPWX(engine, &registry);
    PWSObject *javaCore = s == 0 ? PWSJ_FindJavaCore(registry, id) : nullptr;
    char *found = nullptr;
    if (javaCore) s = JCGetClassPath(javaCore, &found);
    if (!javaCore || s != 0) {
        dlclose(library);
        return PWS_PASSED_UP(id, s ? s : -1);
    }
    std::string classPath = found ? found : "";
    cp_free(found);
    std::string extra = PWSJ_ConfigValue("classpath");
    if (!extra.empty()) classPath += ":" + extra;
    const char *environmentPath = std::getenv("CLASSPATH");
    if (environmentPath && *environmentPath && PWSJ_ConfigValue("use-environment-classpath") == "yes") {
        classPath += std::string(":") + environmentPath;
    }
    while (!classPath.empty() && classPath.front() == ':') classPath.erase(0, 1);

    std::vector<std::string> texts{"-Djava.class.path=" + classPath};
    std::string configured = PWSJ_ConfigValue("options");
    for (size_t at = 0; at < configured.size();) {
        size_t b = configured.find_first_not_of(" \t", at);
        if (b == std::string::npos) break;
        size_t e = configured.find_first_of(" \t", b);
        if (e == std::string::npos) e = configured.size();
        texts.push_back(configured.substr(b, e - b));
        at = e;
    }
    std::vector<JavaVMOption> options;
    for (std::string &t : texts) options.push_back(JavaVMOption{&t[0], nullptr});
    std::string hook = "vfprintf";
    options.push_back(JavaVMOption{&hook[0], reinterpret_cast<void *>(&JavaSunVfprintf)});
    JavaVMInitArgs args;
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM *vm = nullptr;
    void *env = nullptr;
    jint made = create(&vm, &env, &args);
    if (made != JNI_OK) {
        PWS_REPORTF(TE_ERRORINFO, made, id, PWS_MSG_CALL_FAILED, "JNI_CreateJavaVM %s", r->library);
        return -1;  // a VM that failed half-way may have left threads behind: the library stays
    }
    PWSJ_SetVM(vm);
    r->vm = vm;
    s = JCAddRunningEngine(javaCore, engine);
    if (s == 0) s = JavaSunAttachToClasses(engine, static_cast<JNIEnv *>(env), registry);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
} PWS_ENTRY_CATCH(PWS_FN_PWS_JavaInvocationEngine_JIEStartVM)

PWSStatus PWS_SunJavaInvocationEngine_JIEDoesVMDataMatch(PWSObject *engine, uintptr_t data, int16_t *answer) {
    EngineRecord *r = engine_of(engine);
    if (!r || !answer) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEDoesVMDataMatch);
    *answer = r->vm && reinterpret_cast<uintptr_t>(r->vm) == data ? 0 : -1;
    return 0;
}

PWSStatus PWS_SunJavaInvocationEngine_JIEGetData(PWSObject *engine, uintptr_t *data) {
    EngineRecord *r = engine_of(engine);
    if (!r || !data) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEGetData);
    *data = reinterpret_cast<uintptr_t>(r->vm);
    return 0;
}

PWSStatus PWS_SunJavaInvocationEngine_JIEThrowException(PWSObject *engine, uintptr_t throwable) {
    const uint32_t id = PWS_FN_PWS_JavaInvocationEngine_JIEThrowException;
    EngineRecord *r = engine_of(engine);
    if (!r || !throwable) return PWS_BAD_ARGS(id);
    JNIEnv *env = PWSJ_CurrentEnv(r->vm);
    if (!env || !r->printStackTrace) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    return report_throwable(r, env, reinterpret_cast<jobject>(throwable), id);
}

PWSStatus PWS_SunJavaInvocationEngine_JIELoadAlreadyRunningVM(PWSObject *engine, uintptr_t) {
    const uint32_t id = PWS_FN_PWS_JavaInvocationEngine_JIELoadAlreadyRunningVM;
    EngineRecord *r = engine_of(engine);
    if (!r) return PWS_BAD_ARGS(id);
    void *library = dlopen(r->library, RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        DebugStringf("Unable to find a module handle. Attempting to load the library %s", r->library);
        library = load_vm_library(r, id);
        if (!library) return -1;
    }
    using CreatedVMs = jint (*)(JavaVM **, jsize, jsize *);
    auto created = reinterpret_cast<CreatedVMs>(dlsym(library, "JNI_GetCreatedJavaVMs"));
    if (!created) return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_CALL_FAILED, "JNI_GetCreatedJavaVMs in %s", r->library);
    PWSObject *registry = nullptr;
    PWSStatus s = GIGetPWX(engine, &registry);
    PWSObject *javaCore = s == 0 ? PWSJ_FindJavaCore(registry, id) : nullptr;
    if (!javaCore) return PWS_PASSED_UP(id, -1);
    JavaVM *vms[10] = {};
    jsize count = 0;
    if (created(vms, 9, &count) != JNI_OK) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    DebugStringf("JNI_GetCreatedJavaVMs said that there were %d VM's running", static_cast<int>(count));
    if (count < 1 || !vms[0]) return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_CALL_FAILED, "no Java VM runs in this process");
    JNIEnv *env = PWSJ_CurrentEnv(vms[0]);
    if (!env) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    PWSJ_SetVM(vms[0]);
    r->vm = vms[0];
    s = JCAddRunningEngine(javaCore, engine);
    if (s == 0) s = JavaSunAttachToClasses(engine, env, registry);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

PWS_END_DECLS

PWSStatus SunVM_JavaInvocationEngine_RegisterClass(void) {
    return register_host_class(g_engineOnce, PWS_IFACE_SunVMEngine, PWS_IFACE_JavaInvocationEngine,
                               {PWSSlot(PWS_SunJavaInvocationEngine_JIEGetName),
                                PWSSlot(PWS_SunJavaInvocationEngine_JIELoadFromClassName),
                                PWSSlot(PWS_SunJavaInvocationEngine_JIELoadFromFile),
                                PWSSlot(PWS_SunJavaInvocationEngine_JIEStartVM),
                                PWSSlot(PWS_SunJavaInvocationEngine_JIEDoesVMDataMatch),
                                PWSSlot(PWS_SunJavaInvocationEngine_JIEGetData),
                                PWSSlot(PWS_SunJavaInvocationEngine_JIEThrowException),
                                PWSSlot(PWS_SunJavaInvocationEngine_JIELoadAlreadyRunningVM)},
                               PWS_FN_SunVM_JavaInvocationEngine_RegisterClass, engine_listeners);
}

PWSObject *SunVM_CreateEngine(const char *name, const char *library) {
    const uint32_t id = PWS_FN_SunVM_CreateEngine;
    if (!name || !library) return PWS_BAD_ARGS(id), nullptr;
    if (SunVM_JavaInvocationEngine_RegisterClass() != 0) return PWS_PASSED_UP(id, -1), nullptr;
    PWSObject *e = PWSObject_AllocateObject(PWS_IFACE_SunVMEngine, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (!e) return PWS_PASSED_UP(id, -1), nullptr;
    auto *r = static_cast<EngineRecord *>(cp_malloc(sizeof(EngineRecord)));
    if (r) {
        std::memset(r, 0, sizeof *r);
        e->instance[kOwnLevel] = reinterpret_cast<uintptr_t>(r);
        r->name = cp_strdup(name);
        r->library = cp_strdup(library);
    }
    if (!r || !r->name || !r->library) {
        PWSObject_DeleteObject(e);
        return PWS_NO_MEMORY(id), nullptr;
    }
    return e;
}
