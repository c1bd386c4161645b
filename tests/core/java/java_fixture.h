// The Java bridge's tests run a real OpenJDK VM.  Each test runs in a process of its
// own (ctest runs them one by one): JNI allows one VM per process, and the core, once
// started with a Java configuration, keeps it.  The fixture lays out a system folder
// with the bridge's classes (pagewise.jar), the tests' own classes and the form
// library, writes the Java configuration under a private XDG_CONFIG_HOME, and starts
// the core.
#ifndef JAVA_FIXTURE_H
#define JAVA_FIXTURE_H

#include <fcntl.h>
#include <jni.h>
#include <link.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

#include <cstdarg>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "pws_interfaces.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "../../support/pws_temp_dir.h"

namespace javatest {

namespace fs = std::filesystem;

// Options every test VM gets: checked JNI (it reports local references left behind),
// and under the sanitizers -Xrs, so that the VM leaves the signals the sanitizers use.
inline std::string vm_options() {
    std::string options = "-Xcheck:jni";
#ifdef PWS_TEST_SANITIZED
    options += " -Xrs";
#endif
    return options;
}

// Debug reports (the VM's output comes as such) seen since the suite started.
inline std::vector<std::string> &debug_lines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void keep_debug_line(TEHandle, int32_t, const char *text) {
    if (text) debug_lines().emplace_back(text);
}

inline const char *kCurrentConfig = "17 = " JAVA_TEST_HOME "\ncurrent = 17\n";

struct Layout {
    std::unique_ptr<pwstest::TempDir> root;
    fs::path system, config;
};

inline Layout &layout() {
    static Layout l;
    return l;
}

// The system folder and the configuration (lines of java.conf); JAVA_HOME as given
// (NULL: unset).  Once per process.
inline void make_layout(const std::string &configuration, const char *javaHome, bool withForms) {
    Layout &l = layout();
    if (l.root) return;
    l.root = std::make_unique<pwstest::TempDir>("pws_java_");
    ASSERT_FALSE(l.root->path().empty());
    l.system = fs::path(l.root->path()) / "system";
    fs::create_directories(l.system / "pws" / "java" / "classes");
    fs::create_directories(l.system / "pws" / "java" / "source");
    fs::copy_file(JAVA_BRIDGE_JAR, l.system / "pws" / "java" / "classes" / "pagewise.jar");
    fs::copy_file(JAVA_TEST_JAR, l.system / "pws" / "java" / "classes" / "pwstest.jar");
    if (withForms) {
        fs::path modules = l.system / "pws" / "system" / "41";
        fs::create_directories(modules);
        for (const char *module : {JAVA_FORMCORE_MODULE, JAVA_UFDL_MODULE, JAVA_XFDL_MODULE})
            fs::copy_file(module, modules / fs::path(module).filename());
    }
    l.config = fs::path(l.root->path()) / "config";
    fs::create_directories(l.config / "pagewise");
    {
        std::ofstream out(l.config / "pagewise" / "java.conf");
        out << (configuration.empty() ? kCurrentConfig : configuration) << "options = " << vm_options() << "\n";
    }
    fs::create_directories(fs::path(l.root->path()) / "tmp");
    setenv("PAGEWISE_SYSTEM_DIR", l.system.c_str(), 1);
    setenv("XDG_CONFIG_HOME", l.config.c_str(), 1);
    setenv("TMPDIR", (fs::path(l.root->path()) / "tmp").c_str(), 1);
    if (javaHome) setenv("JAVA_HOME", javaHome, 1);
    else unsetenv("JAVA_HOME");
}

// The same, and the core started in this process.
inline void start_core(const std::string &configuration, const char *javaHome, bool withForms) {
    static bool started;
    if (started) return;
    started = true;
    make_layout(configuration, javaHome, withForms);
    // The test main started the globals and the error systems; the core starts them itself.
    TEShutdown(theGlobalSystem);
    TGShutdown();
    ASSERT_EQ(PWSQuickInit(), 0);
    TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, keep_debug_line, TE_DEBUG, 0, 0, 0, nullptr);
}

inline PWSObject *java_core() { return PWSJ_FindJavaCore(PWSGetGlobalPWX(), 0); }

inline std::string history() {
    char *h = TEGetErrorStack(theGlobalSystem);
    const std::string out = h ? h : "";
    cp_free(h);
    return out;
}

// The engine of this process's VM, started on first need from the factory pattern.
inline PWSObject *engine() {
    PWSObject *e = nullptr;
    EXPECT_EQ(JCGetRunningEngineByName(java_core(), "Sun VM*", &e), 0);
    if (!e) {
        EXPECT_EQ(JCStartVM(java_core(), "Sun VM 17*", &e), 0) << history();
    }
    return e;
}

inline JNIEnv *env() {
    engine();
    return PWSJ_CurrentEnv(PWSJ_GetVM());
}

// A static method of a test class answering a String (null: "<null>").
inline std::string class_text_v(const char *cls, const char *method, const char *signature, va_list args) {
    JNIEnv *e = env();
    jclass side = e->FindClass(cls);
    EXPECT_NE(side, nullptr) << cls;
    if (!side) return "";
    jmethodID m = e->GetStaticMethodID(side, method, signature);
    EXPECT_NE(m, nullptr) << method;
    if (!m) return "";
    auto result = static_cast<jstring>(e->CallStaticObjectMethodV(side, m, args));
    if (e->ExceptionCheck()) {
        e->ExceptionDescribe();
        ADD_FAILURE() << "Java threw from " << method;
        return "";
    }
    if (!result) return "<null>";
    const char *utf = e->GetStringUTFChars(result, nullptr);
    std::string out = utf ? utf : "";
    e->ReleaseStringUTFChars(result, utf);
    e->DeleteLocalRef(result);
    e->DeleteLocalRef(side);
    return out;
}

// A static method of pwstest.JavaSide answering a String.
inline std::string side_text(const char *method, const char *signature, ...) {
    va_list args;
    va_start(args, signature);
    std::string out = class_text_v("pwstest/JavaSide", method, signature, args);
    va_end(args);
    return out;
}

// The Java peer of a C object, as a local reference.
inline jobject peer_of(PWSObject *object) {
    jobject global = PWSJGetSunJavaProxy(env(), object);
    return global ? env()->NewLocalRef(global) : nullptr;
}

inline PWSObject *service(const char *name, uint32_t version) {
    int16_t quality = 0;
    PWSObject *found = nullptr;
    EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), name, version, 0, nullptr, 0, &quality, &found), 0);
    return found;
}

// The names of the engine factories the Java core lists.
inline std::vector<std::string> engine_names(PWSObject *core) {
    char **names = nullptr;
    int32_t count = 0;
    EXPECT_EQ(JCGetInvocationEngineList(core, &names, &count), 0) << history();
    std::vector<std::string> list(names, names + count);
    cp_freelist(&names, count);
    return list;
}

// The libjvm.so files loaded in this process, with their links resolved.
inline std::vector<std::string> loaded_vm_libraries() {
    std::vector<std::string> found;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            const char *name = info->dlpi_name;
            const size_t n = name ? std::strlen(name) : 0;
            if (n > 10 && std::strcmp(name + n - 10, "/libjvm.so") == 0)
                static_cast<std::vector<std::string> *>(data)->push_back(fs::canonical(name).string());
            return 0;
        },
        &found);
    return found;
}

// As root: this process gets mount points of its own and, in place of the system's
// /usr/lib/jvm, an empty one that only root can change (a fresh tmpfs) with the tests'
// own JDK back at its place in it.  A test lays out "the Java installed on the system"
// there, on a way from the root that nobody else can change, and the system's folder
// stays as it is.  Answers "" when done, else why it could not be (the test is skipped).
inline std::string private_system_java_folder() {
    const char *jvm = "/usr/lib/jvm";
    if (geteuid() != 0) return "a mount namespace of the test's own needs root";
    const fs::path jdk = fs::canonical(JAVA_TEST_HOME);
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Nothing mounted here reaches the system's mount points.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
    // Held open across the mount that hides it, to be mounted back from (opened in
    // this namespace: a mount is made only from one of its own).
    const int held = ::open(jdk.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) return jdk.string() + ": " + std::strerror(errno);
    std::string why;
    if (::mount("tmpfs", jvm, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
        why = std::string("tmpfs on /usr/lib/jvm: ") + std::strerror(errno);
    } else if (jdk.parent_path() == jvm) {
        const std::string from = "/proc/self/fd/" + std::to_string(held);
        if (::mkdir(jdk.c_str(), 0755) != 0 ||
            ::mount(from.c_str(), jdk.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            why = jdk.string() + " mounted back: " + std::strerror(errno);
    }
    ::close(held);
    return why;
}

class JavaBridge : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, false); }
    void SetUp() override { TEClearError(theGlobalSystem); }
};

}  // namespace javatest

#endif
