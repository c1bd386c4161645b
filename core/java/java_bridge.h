/*
 * java_bridge.h - the Java bridge's own steps, shared by the Java support's sources.
 *
 * The bridge hosts one Java VM per process (OpenJDK through JNI).  C addresses never
 * travel into Java as numbers: a Java object that stands for a C object, a VM, a
 * procedure or a raw pointer holds a handle of the table below (a 32-bit id with a
 * generation), and every native resolves it again, so a stale or forged handle is
 * refused instead of followed.  Texts cross as UTF-8 on the C side and UTF-16 on the
 * Java side, converted properly both ways.
 */
#ifndef JAVA_BRIDGE_H
#define JAVA_BRIDGE_H

#include <jni.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pws_class.h"
#include "pwx_object.h"

/* ---- handles ---- */

enum class PWSJHandleKind : uint8_t { Object = 1, VMData = 2, Procedure = 3, Raw = 4 };

/* A new handle naming pointer as kind; 0 (reported at functionId) when the table is full. */
uint32_t PWSJHandle_Make(PWSJHandleKind kind, void *pointer, uint32_t functionId);
/* The pointer a live handle of that kind names; NULL for 0, a stale or a forged handle. */
void *PWSJHandle_Resolve(uint32_t handle, PWSJHandleKind kind);
/* The handle of a C object, made on first need (0 after a report at functionId). */
uint32_t PWSJHandle_OfObject(PWSObject *object, uint32_t functionId);
/* The object's handle if it has one, else 0; nothing is made. */
uint32_t PWSJHandle_FindObject(PWSObject *object);
/* Retire the object's handle (it is being deleted): every later use is refused. */
void PWSJHandle_DropObject(PWSObject *object);
/* Retire one handle. */
void PWSJHandle_Release(uint32_t handle);

/* ---- the VM ---- */

/* The VM of this process once one was started or joined, else NULL. */
JavaVM *PWSJ_GetVM(void);
void PWSJ_SetVM(JavaVM *vm);

/* The Strings of the last few short texts the natives answered, kept by the VM's record
 * for every thread of it: a Java program that reads the same value again and again (a
 * field polled in a loop, the same option of every node of a walk) is answered the
 * String already made instead of a new one each time, which costs more than the C call.
 * Strings cannot change, so one made for a text stands for any later text of the same
 * bytes. */
class PWSJTexts {
public:
    PWSJTexts() = default;
    PWSJTexts(const PWSJTexts &) = delete;
    PWSJTexts &operator=(const PWSJTexts &) = delete;
    /* A String of text (NULL gives ""), a local reference: PWSJcharP2JString's answer.
     * NULL with a Java exception pending when it cannot be made. */
    jstring answer(JNIEnv *env, const char *text);

private:
    static constexpr size_t kLongest = 256;  // longer texts are always made anew
    static constexpr int kKept = 4;
    struct Kept {
        jstring text = nullptr;  // a global reference
        size_t length = 0;
        char bytes[kLongest];
    };
    std::mutex lock_;
    Kept kept_[kKept];
    int next_ = 0;
};
/* The texts the process's VM keeps (JavaHandles.cpp, beside the VM). */
PWSJTexts &PWSJ_VMTexts(void);

/* The holders with a field of their own (java/holders.tbl), by number. */
enum PWSJHolderRow {
#define PWSJ_HOLDER_ROW(Name, ClassName, Descriptor, CType, Accessor) PWSJ_HOLDER_##Name,
#include "java/pwsj_holder_rows.inc"
#undef PWSJ_HOLDER_ROW
    PWSJ_HOLDERS
};

/* The Java classes, methods and fields the bridge's own steps call, found on first need
 * and kept by the VM's record for all its threads (PWSJ_Keep...).  Each is set once: the
 * first thread that finds one stores it, and a class another thread found meanwhile
 * gives its reference back.  No lock is held while Java looks one up: FindClass and
 * GetMethodID may run a class's initializer, which may call back into the bridge. */
struct PWSJKnown {
    std::atomic<jclass> string{}, stringBuffer{}, zyrException{}, system{}, securityManager{}, implBase{},
        nativeProxy{}, classClass{}, formArchiveLoader{};
    std::atomic<jmethodID> bufferSetLength{}, bufferAppend{}, exceptionInit{}, getSecurityManager{},
        checkNativeAccess{}, getProxy{}, setProxy{}, classGetName{}, onCallerStack{};
    std::atomic<jfieldID> proxyHandle{};
    std::atomic<jclass> holderClass[PWSJ_HOLDERS] = {};
    std::atomic<jfieldID> holderField[PWSJ_HOLDERS] = {};
};
/* What the process's VM keeps of them (JavaHandles.cpp, beside the VM). */
PWSJKnown &PWSJ_VMKnown(void);
/* The calling thread's environment of the VM, attaching the thread when needed; NULL
 * when there is no VM or the thread cannot be attached. */
JNIEnv *PWSJ_CurrentEnv(JavaVM *vm);
/* The class of that name, looked up once and kept in cell as a global reference; a
 * failed lookup (NULL, an exception pending) is tried again next time.  Two threads
 * that look it up at once keep one reference between them. */
jclass PWSJ_KeepClass(JNIEnv *env, std::atomic<jclass> &cell, const char *name);
/* The method (static or not) or field of cls, looked up once and kept in cell; NULL with
 * the exception pending when it is missing (tried again next time). */
jmethodID PWSJ_KeepMethod(JNIEnv *env, std::atomic<jmethodID> &cell, jclass cls, const char *name,
                          const char *signature);
jmethodID PWSJ_KeepStaticMethod(JNIEnv *env, std::atomic<jmethodID> &cell, jclass cls, const char *name,
                                const char *signature);
jfieldID PWSJ_KeepField(JNIEnv *env, std::atomic<jfieldID> &cell, jclass cls, const char *name,
                        const char *signature);

/* ---- the support layer (exported or handed out by number) ---- */
PWS_BEGIN_DECLS
PWS_API char *PWSJjstring2charP(JNIEnv *env, jstring text);
PWS_API jstring PWSJcharP2JString(JNIEnv *env, const char *text);
PWS_API PWSStatus PWSJSetStringBuffer(JNIEnv *env, const char *text, jobject buffer);
PWS_API void PWSJThrowException(JNIEnv *env);
PWS_API PWSStatus PWSJCheckSecurity(JNIEnv *env, const char *permission);
PWS_API void PWSJLogException(JNIEnv *env, jthrowable throwable);
PWS_API jobject PWSJCreateEmptyHolder(JNIEnv *env, const char *className);
PWS_API jobject PWSJGetSunJavaProxy(JNIEnv *env, PWSObject *object);
PWS_API PWSObject *PWSJGetCProxy(JNIEnv *env, jobject object);

/* The store and load pair of every holder with a field of its own (java/holders.tbl). */
#define PWSJ_HOLDER_ROW(Name, ClassName, Descriptor, CType, Accessor)                        \
    PWS_API PWSStatus PWSJStoreInto##Name##Holder(JNIEnv *env, jobject holder, CType value); \
    PWS_API PWSStatus PWSJLoadFrom##Name##Holder(JNIEnv *env, jobject holder, CType *value);
#include "java/pwsj_holder_rows.inc"
#undef PWSJ_HOLDER_ROW
PWS_END_DECLS

/* The VM's output hook: what the VM prints becomes a trace report (never an error). */
PWS_EXTERN_C int JavaSunVfprintf(FILE *file, const char *format, va_list args);

/* Where the search for Java looks when nothing names an installation: the folder of
 * Java homes (its "default-java" link names the system's default) and the java command
 * the alternatives chose.  For the tests, which lay out folders of their own; not
 * exported. */
void JavaSunSetSystemPlaces(const char *folder, const char *command);

/* ---- the Java support core ---- */

/* The hosting-VM pattern: set by the developer kit's InitPWS before the core starts. */
void PWSJ_SetHostingPattern(const char *pattern);
const char *PWSJ_HostingPattern(void);
/* The JavaCore object of the registry (NULL after a report at functionId). */
PWSObject *PWSJ_FindJavaCore(PWSObject *registry, uint32_t functionId);

/* The abstract classes of the engines, factories and Java loaders. */
PWSStatus PWS_JavaInvocationEngine_RegisterClass(void);
PWSStatus PWS_JavaInvocationEngineFactory_RegisterClass(void);
PWSStatus PWS_PWXJavaLoader_RegisterClass(void);

/* The configuration of the Java VMs (key = value lines): the value of key, or "" when
 * absent.  Read once from $XDG_CONFIG_HOME/pagewise/java.conf, else from
 * <system dir>/pws/java/java.conf; a file others may write is not read. */
std::string PWSJ_ConfigValue(const char *key);
/* Every (version, Java home or library) pair of the configuration, in file order. */
void PWSJ_ConfigVersions(std::vector<std::pair<std::string, std::string>> &out);

/* ---- the frames every binding uses (JavaFrames.cpp; the array and holder shapes in
 * JavaShapes.cpp) ---- */

/* An out-argument handed to a C function whose parameter has another pointer type of
 * the same width (a text kept in a uintptr_t word, say). */
template <class T>
struct PWSJOut {
    T *p;
    template <class U>
    operator U *() const { return reinterpret_cast<U *>(p); }
};
template <class T>
inline PWSJOut<T> pwsj_out(T *p) { return {p}; }

/* A native call from Java running on this thread, from its start to its end.  A raise
 * (PWSJThrowException) hands the Java caller only the error lines of the innermost call
 * running, and takes every line of this thread but those of the calls around it: a note
 * an earlier call left behind (a successful check that says what it could not check)
 * never heads another call's exception.  Without a call running a raise takes them all. */
class PWSJCallScope {
public:
    PWSJCallScope();
    ~PWSJCallScope();
    PWSJCallScope(const PWSJCallScope &) = delete;
    PWSJCallScope &operator=(const PWSJCallScope &) = delete;
    /* The innermost and the outermost call running on this thread (NULL: none). */
    static const PWSJCallScope *innermost();
    static const PWSJCallScope *outermost();
    /* The error seed when the call began: its lines are those counted after it. */
    int32_t seed() const { return seed_; }

private:
    const PWSJCallScope *outer_;
    int32_t seed_;
};

/* One native call from Java: checks, conversions, the raise, and the C copies it frees. */
class PWSJNative {
public:
    PWSJNative(JNIEnv *env, jobject self, uint32_t id, const char *permission)
        : env_(env), self_(self), id_(id), permission_(permission) {}
    ~PWSJNative();
    PWSJNative(const PWSJNative &) = delete;
    PWSJNative &operator=(const PWSJNative &) = delete;

    /* Steps 1 to 3 of a native on an object: false after the raise. */
    bool begin();
    /* The same for a static native (no object). */
    bool beginStatic();
    PWSObject *self() const { return cSelf_; }
    JNIEnv *env() const { return env_; }
    uint32_t id() const { return id_; }

    /* Arguments; false after the raise (or with a Java exception pending). */
    bool object(jobject in, PWSObject **out);
    bool string(jstring in, char **out);
    bool handle(jint in, PWSJHandleKind kind, uintptr_t *out);
    /* A byte[] as a new buffer of its length + 1 and the length (null: NULL and 0). */
    bool bytes(jbyteArray in, char **out, int32_t *length);
    /* A String[] as a new list of texts and its count (null: NULL and 0). */
    bool strings(jobjectArray in, char ***out, int32_t *count);
    /* A short[] as a new buffer and its count (null: NULL and 0). */
    bool shorts(jshortArray in, int16_t **out, int32_t *count);
    /* What the C function handed over: freed when the native returns. */
    void adopt(void *copy);
    /* A copy the C function takes over: no longer freed here. */
    void release(void *copy);
    void adoptList(char **list, int32_t count);
    /* Out-values into the caller's holders; false when the store failed (it reported,
     * or a Java exception is pending): the native then returns its failure value. */
    bool storeString(jobject holder, const char *text);
    bool storeInt(jobject holder, jint value);
    bool storeShort(jobject holder, int16_t value);
    bool storeDouble(jobject holder, double value);
    bool storeObject(jobject holder, PWSObject *object);
    bool storeFlag(jobject holder, int16_t predicate);
    bool storeBytes(jobject holder, const void *bytes, int32_t length);
    bool storeStrings(jobject holder, char **texts, int32_t count);
    /* A text into a com.zyr.ObjectHolder. */
    bool storeText(jobject holder, const char *text);
    /* The user data in a com.zyr.PWSUserDataHolder as its C object (null: 0). */
    bool loadUserData(jobject holder, uintptr_t *out);
    /* A user-data word into a holder: only a word naming an object the bridge knows
     * (one that has crossed it) is followed; any other is refused, never read. */
    bool storeUserData(jobject holder, uintptr_t word);
    /* The C call's status: false after the report and raise. */
    bool status(PWSStatus s);
    /* A value call: the seed before, then whether it failed (false after the raise). */
    void takeSeed();
    bool seedHeld();
    /* Report 118 and raise. */
    void fail();

    /* Results. */
    jobject resultObject(PWSObject *object);
    jstring resultString(char *copy, bool handedOver);
    /* A String[] of the texts; handedOver: the list is freed here. */
    jobjectArray resultStrings(char **texts, int32_t count, bool handedOver = true);
    jobjectArray resultObjects(PWSObject **objects, int32_t count, const char *elementClass, bool handedOver = true);
    jbyteArray resultBytes(const void *bytes, int32_t length);
    jstring text(const char *text);
    jint resultHandle(void *pointer, PWSJHandleKind kind);

private:
    PWSJCallScope scope_;
    JNIEnv *env_;
    jobject self_;
    uint32_t id_;
    const char *permission_;
    PWSObject *cSelf_ = nullptr;
    int32_t seed_ = 0;
    // Most natives free at most a few copies: those stay off the heap.
    void *firstCopies_[4] = {};
    int firstCount_ = 0;
    std::vector<void *> copies_;
    std::vector<std::pair<char **, int32_t>> lists_;
};

/* The per-method cache of a proxy method: the Java interface and the method id, each
 * set once (PWSJ_KeepClass, PWSJ_KeepMethod). */
struct PWSJMethodCache {
    std::atomic<jclass> cls{};
    std::atomic<jmethodID> method{};
};

/* One call from C into the Java object a proxy object stands for: the environment of
 * the calling thread, a local frame for the call, conversions and the Java failure. */
class PWSJProxyCall {
public:
    PWSJProxyCall(PWSObject *object, uint32_t id) : object_(object), id_(id) {}
    ~PWSJProxyCall();
    PWSJProxyCall(const PWSJProxyCall &) = delete;
    PWSJProxyCall &operator=(const PWSJProxyCall &) = delete;

    /* Steps 1 to 4: false after the report. */
    bool begin(PWSJMethodCache &cache, const char *className, const char *method, const char *signature);
    JNIEnv *env() const { return env_; }
    jobject target() const { return target_; }
    jmethodID method() const { return method_; }

    /* C values to Java; false after the report. */
    bool peer(PWSObject *object, jobject *out);
    bool string(const char *text, jstring *out);
    bool flag(intptr_t value, jboolean *out);
    /* After the Java call: false (reported, exception logged and cleared) when it threw. */
    bool returned();
    /* Java values to C; false after the report. */
    bool cObject(jobject in, PWSObject **out);
    bool cString(jstring in, char **out);
    /* A String[] as a new list (NULL and 0 for null; a null element fails). */
    bool cStrings(jobjectArray in, char ***out, int32_t *count);
    /* A formNodeP[] or other object array as a new array of C objects. */
    bool cObjects(jobjectArray in, PWSObject ***out, int32_t *count);
    /* A byte[] as a new buffer of its length + 1 (NULL and 0 for null). */
    bool cBytes(jbyteArray in, void **out, int32_t *length);

    /* C arrays into Java for the call; false after the report. */
    bool bytes(const void *in, int32_t length, jbyteArray *out);
    bool strings(char **in, int32_t count, jobjectArray *out);
    bool shorts(const int16_t *in, int32_t count, jshortArray *out);
    /* A new empty holder of className (com/zyr/...); false after the report. */
    bool holder(const char *className, jobject *out);
    bool intoHolder(jobject holder, PWSObject *object);
    /* The same for a user-data word, followed only when it names an object the bridge
     * knows. */
    bool userDataIntoHolder(jobject holder, uintptr_t word);
    /* A holder's value into the caller's out-value after the call; an out address
     * that is NULL is skipped.  False after the report. */
    bool loadString(jobject holder, char **out);
    bool loadInt(jobject holder, int32_t *out);
    bool loadInt(jobject holder, uint32_t *out) { return loadInt(holder, reinterpret_cast<int32_t *>(out)); }
    bool loadInt(jobject holder, uintptr_t *out);
    bool loadShort(jobject holder, int16_t *out);
    bool loadDouble(jobject holder, double *out);
    bool loadObject(jobject holder, PWSObject **out);
    bool loadUserData(jobject holder, uintptr_t *out);
    bool loadFlag(jobject holder, int16_t *out);
    bool loadBytes(jobject holder, void **out, int32_t *length);
    bool loadStrings(jobject holder, char ***out, int32_t *count);
    /* The call succeeded: what it made for its caller is the caller's now. */
    template <class T>
    T commit(T value) {
        keepOwned();
        made_.clear();
        lists_.clear();
        return value;
    }
    /* What *address will hold is the object's own storage by the C contract: the proxy
     * keeps it and frees it at the object's next call or deletion. */
    void own(void **address) { owned_.push_back(address); }

private:
    void keepOwned();
    void made(void **address) { made_.push_back(address); }
    std::vector<void **> owned_;
    struct PWSJProxyData *record_ = nullptr;
    void madeList(char ***address, int32_t *count) { lists_.push_back({address, count}); }
    std::vector<void **> made_;
    std::vector<std::pair<char ***, int32_t *>> lists_;
    PWSObject *object_;
    uint32_t id_;
    JNIEnv *env_ = nullptr;
    jobject target_ = nullptr;
    jmethodID method_ = nullptr;
    bool framed_ = false;
};

/* The record of a proxy object (on its own level's instance word): the Java object it
 * stands for and the VM that object lives in. */
struct PWSJProxyData {
    jobject object;
    JavaVM *vm;
    /* What the last call handed its caller as the object's own storage. */
    void **kept;
    int32_t keptCount;
};
/* Frees what the record keeps for its callers. */
void PWSJ_ReleaseKept(PWSJProxyData *record);

/* A Sun proxy class: its names and tables, registered once per class registry. */
struct PWSJProxyClass {
    const char *className;     /* com.zyr.<pkg>.<Class>SunJavaProxy */
    const char *parentName;    /* com.zyr.<pkg>.<Class> */
    uint32_t version;
    uint32_t minVersion;
    int32_t interfaceLevel;    /* 1 or 2 */
    const PWSProc *procs;      /* the interface's proxy methods in slot order */
    int32_t procCount;
    uint32_t registerId;
    PWSListenerProc startup, deleted;
};
PWSStatus PWSJ_RegisterProxyClass(const PWSJProxyClass &proxy, PWSClassOnce &once);
PWSStatus PWSJ_ProxyStartup(PWSObject *object, uint32_t id);
PWSStatus PWSJ_ProxyDelete(PWSObject *object, uint32_t id);
/* The four generic-interface proxy methods (level 1 of every level-2 proxy class). */
extern const PWSProc kPWSJGenericInterfaceProxies[4];

/* A class binding: its JNI rows, registered on its Java class. */
struct PWSJNativeRows {
    const char *javaClass;  /* com/zyr/<pkg>/<Class>_NativeProxy, or the class itself */
    const JNINativeMethod *rows;
    int32_t count;
};
PWSStatus PWSJ_RegisterRows(JNIEnv *env, const PWSJNativeRows &rows, uint32_t id);

/* Generated from the method table: every class binding in the host's order. */
struct PWSJBinding {
    const char *name;                        /* com.zyr.<pkg>.<Class> */
    PWSStatus (*registerNatives)(JNIEnv *);  /* NULL for the natives-only classes */
    PWSJNativeRows rows;
};
extern const PWSJBinding kPWSJBindings[];
extern const int32_t kPWSJBindingCount;

#endif
