// Reading a field's value from Java through the bindings (a Java loop calling
// formNodeP.UFLGetLiteralByRef on a form the form library read), against the same
// reads made from C.  1000 reads per iteration, 1000 iterations: 1e6 reads each side.
#include <jni.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "java/java_bridge.h"
#include "pws_bench.h"
#include "pws_interfaces.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_glbl.h"

using pwsbench::Measure;
namespace fs = std::filesystem;

namespace {

// Times one field lookup by reference from two sides, a Java loop entered through JNI and a plain
// C++ loop, both on the same form in the same process. The first benchmark to run prepares a
// private system folder, restarts the core, starts the VM and reads the form. Both sides then
// share that state, and each gives up with its error text if the preparation failed.
const int kReads = 1000;
const char kReference[] = "p1.name.value";

// Shared by both benchmarks. An empty error means that everything the loops need is in place.
struct Setup {
    PWSObject *form = nullptr;
    jobject peer = nullptr;
    jclass side = nullptr;
    jmethodID read = nullptr;
    jstring reference = nullptr;
    std::string error;
};

// A system folder with the bridge's classes, the benchmark's and the form modules; a
// Java configuration naming this JDK; the core started and the VM with it.
Setup &setup() {
    static Setup s;
    static bool done;
    if (done) return s;
    // Set before the work starts, so a failed setup is not tried again and later callers get the
    // same error.
    done = true;
    fs::path root = fs::path(pwsbench::scratch_dir()) / "java";
    fs::path classes = root / "system" / "pws" / "java" / "classes";
    fs::path modules = root / "system" / "pws" / "system" / "41";
    fs::create_directories(classes);
    fs::create_directories(modules);
    fs::create_directories(root / "config" / "pagewise");
    fs::copy_file(BENCH_BRIDGE_JAR, classes / "pagewise.jar", fs::copy_options::overwrite_existing);
    fs::copy_file(BENCH_JAVA_JAR, classes / "pwsbench.jar", fs::copy_options::overwrite_existing);
    for (const char *module : {BENCH_FORMCORE_MODULE, BENCH_UFDL_MODULE, BENCH_XFDL_MODULE})
        fs::copy_file(module, modules / fs::path(module).filename(), fs::copy_options::overwrite_existing);
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before the core starts.
    std::ofstream(root / "config" / "pagewise" / "java.conf") << "17 = " BENCH_JAVA_HOME "\ncurrent = 17\n";
    setenv("PAGEWISE_SYSTEM_DIR", (root / "system").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // The core is taken down and started again only after the two variables are set, so that its
    // start runs with the folders prepared above.
    TEShutdown(theGlobalSystem);
    TGShutdown();
    // The comma expression stores the message and then returns s itself.
    if (PWSQuickInit() != 0) return s.error = "the core did not start", s;
    PWSObject *core = PWSJ_FindJavaCore(PWSGetGlobalPWX(), 0), *engine = nullptr;
    if (!core || JCStartVM(core, "Sun VM 17*", &engine) != 0) return s.error = "no Java VM", s;
    // The sids p1 and name are what kReference walks through to reach the value.
    s.form = UFLReadFormFromString("<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"p1\">"
                                   "<field sid=\"name\"><value>Ada Lovelace</value></field></page></XFDL>",
                                   0);
    JNIEnv *env = PWSJ_CurrentEnv(PWSJ_GetVM());
    if (!s.form || !env) return s.error = "no form", s;
    s.peer = PWSJGetSunJavaProxy(env, s.form);
    jclass side = env->FindClass("pwsbench/FieldRead");
    if (!s.peer || !side) return s.error = "no Java side", s;
    // FindClass gives a local reference, which does not outlast its native frame. The global one
    // keeps the class loaded, and with it the method ID valid, for later benchmark calls.
    s.side = static_cast<jclass>(env->NewGlobalRef(side));
    s.read = env->GetStaticMethodID(s.side, "read", "(Lcom/zyr/xfdl/formNodeP;Ljava/lang/String;I)I");
    s.reference = static_cast<jstring>(env->NewGlobalRef(env->NewStringUTF(kReference)));
    if (!s.read) s.error = "no read method";
    return s;
}

const bool registered = [] {
    auto pair = pwsbench::pair(
        "java_field_read", Measure::Time, 3.0,
        [](benchmark::State &state) {
            Setup &s = setup();
            if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
            // Asked for again here because a JNIEnv belongs to one thread.
            JNIEnv *env = PWSJ_CurrentEnv(PWSJ_GetVM());
            for (auto _ : state) {
                // One call into Java covers kReads reads, so the cost of crossing JNI is spread
                // over 1000 of them.
                jint n = env->CallStaticIntMethod(s.side, s.read, s.peer, s.reference, kReads);
                // The exception check comes first, since the returned number means nothing while
                // an exception is pending.
                if (env->ExceptionCheck() || n <= 0) return state.SkipWithError("a read failed");
                benchmark::DoNotOptimize(n);
            }
        },
        [](benchmark::State &state) {
            Setup &s = setup();
            if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
            for (auto _ : state) {
                size_t n = 0;
                for (int i = 0; i < kReads; ++i) {
                    char *value = nullptr;
                    if (UFLGetLiteralByRef(s.form, kReference, 0, &value) != 0 || !value)
                        return state.SkipWithError("a read failed");
                    // Summing the lengths makes each value be used: 1000 reads of the 12
                    // characters in Ada Lovelace give 12000.
                    n += std::char_traits<char>::length(value);
                }
                benchmark::DoNotOptimize(n);
            }
        });
    // A fixed count on both sides keeps the library from choosing a different number of iterations
    // for each.
    pair.ours->Iterations(1000);
    pair.peer->Iterations(1000);
    return true;
}();

}  // namespace
