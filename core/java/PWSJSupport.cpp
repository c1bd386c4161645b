/*
 * PWSJSupport.cpp - the support layer of the OpenJDK binding: texts both ways, the
 * system's Java exception, the native-access check, Java failures into the error
 * history, and the two ways between a C object and its Java partner.
 *
 * Texts: C text is UTF-8; Java strings are UTF-16.  Both directions convert code
 * points (a surrogate pair is one character; a lone surrogate or a malformed byte
 * becomes U+FFFD), so "é€" arrives as its UTF-8 bytes and comes back equal.
 *
 * Every class, method and field this file looks up is kept for the process (classes
 * as global references); a lookup that fails is tried again next time.
 */
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "pws_core_internal.h"
#include "pws_report.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pws_interfaces.h"
#include "pwx_registry.h"
#include "tess_err.h"

namespace {

// Writes cp as UTF-8 at out; the end of what was written.
char *put_utf8(char *out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// UTF-8 to UTF-16 into out, which has room for as many units as text has bytes (a
// sequence never gives more units than it has bytes); the number of units written.  A
// malformed sequence gives U+FFFD for its first byte.
size_t utf8_to_utf16(const char *text, jchar *out) {
    jchar *const start = out;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        uint32_t cp = 0xFFFD;
        int extra = 0;
        uint32_t min = 0;
        unsigned char b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, extra = 1, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, extra = 2, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, extra = 3, min = 0x10000;
        } else {
            extra = -1;
        }
        bool ok = extra >= 0;
        for (int i = 1; ok && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (ok && extra > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            *out++ = 0xFFFD;
            ++p;
            continue;
        }
        p += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            *out++ = static_cast<jchar>(0xD800 + (cp >> 10));
            *out++ = static_cast<jchar>(0xDC00 + (cp & 0x3FF));
        } else {
            *out++ = static_cast<jchar>(cp);
        }
    }
    return static_cast<size_t>(out - start);
}

// The UTF-16 units of text: in the holder's own room when the text is short (most
// values a native answers), else from cp_malloc.
class Utf16Text {
public:
    explicit Utf16Text(const char *text) {
        const size_t bytes = text ? std::strlen(text) : 0;
        jchar *out = room_;
        if (bytes > kRoom && !(out = heap_ = static_cast<jchar *>(cp_malloc(bytes * sizeof(jchar))))) return;
        units_ = out;
        count_ = text ? utf8_to_utf16(text, out) : 0;
    }
    ~Utf16Text() { cp_free(heap_); }
    Utf16Text(const Utf16Text &) = delete;
    Utf16Text &operator=(const Utf16Text &) = delete;
    /* False when the room for a long text could not be had. */
    bool made() const { return units_ != nullptr; }
    const jchar *units() const { return units_; }
    jsize count() const { return static_cast<jsize>(count_); }

private:
    static constexpr size_t kRoom = 256;
    jchar room_[kRoom];
    jchar *heap_ = nullptr;
    const jchar *units_ = nullptr;
    size_t count_ = 0;
};

// Java's own error for a text that found no room.  Not PWSJThrowException: its message
// is itself a text that would need room.
void throw_out_of_memory(JNIEnv *env) {
    jclass error = env->FindClass("java/lang/OutOfMemoryError");
    if (error) env->ThrowNew(error, nullptr);
}

// The class binding of a C class: its Java native proxy class, constructor and the
// field that holds the handle.  Kept per class name for the process.
struct ClassBinding {
    jclass cls;
    jmethodID ctor;
    jfieldID handle;
};
std::mutex g_bindingsLock;
// Held while the bridge reads or sets a C object's Java partner (proxy key 1): two threads
// whose calls answer the same object at its first crossing must both get the one partner
// its handle is good in.
std::mutex g_partnersLock;
// Made on first use (only a process that binds Java classes has one) and kept for the
// life of the VM that holds the bindings.
std::unordered_map<std::string, ClassBinding> &class_bindings() {
    static auto *bindings = new std::unordered_map<std::string, ClassBinding>;
    return *bindings;
}

// The Java partner of a C object made here goes with the object.
PWSStatus release_peer(PWSObject *object) {
    PWSJHandle_DropObject(object);
    void *ref = nullptr;
    if (PWSObject_GetProxy(object, 1, &ref) != 0 || !ref) return 0;
    if (PWSGetRunningState() > 300) return 0;  // the VM may be gone
    JNIEnv *env = PWSJ_CurrentEnv(PWSJ_GetVM());
    if (env) env->DeleteGlobalRef(static_cast<jobject>(ref));
    return 0;
}

// Whether the C object's Java partner (the object its handle was made for) is object:
// a handle is good only in the Java object it was handed to.
bool held_by(JNIEnv *env, PWSObject *found, jobject object) {
    void *partner = nullptr;
    return PWSObject_GetProxy(found, 1, &partner) == 0 && partner &&
           env->IsSameObject(static_cast<jobject>(partner), object);
}

}  // namespace

char *PWSJjstring2charP(JNIEnv *env, jstring text) {
    if (!env || !text) {
        PWS_BAD_ARGS(PWS_FN_PWSJjstring2charP);
        if (env) PWSJThrowException(env);
        return nullptr;
    }
    jsize length = env->GetStringLength(text);
    if (env->ExceptionCheck()) return nullptr;
    // Short strings (most references and values) are read onto the stack.
    jchar local[128];
    std::vector<jchar> heap;
    jchar *units = local;
    if (length > static_cast<jsize>(sizeof local / sizeof local[0])) {
        heap.resize(static_cast<size_t>(length));
        units = heap.data();
    }
    if (length > 0) env->GetStringRegion(text, 0, length, units);
    if (env->ExceptionCheck()) return nullptr;
    // Each UTF-16 unit gives at most 3 bytes (a surrogate pair, two units, gives 4).
    char *copy = static_cast<char *>(cp_malloc(static_cast<size_t>(length) * 3 + 1));
    if (!copy) {
        PWS_NO_MEMORY(PWS_FN_PWSJjstring2charP);
        PWSJThrowException(env);
        return nullptr;
    }
    char *out = copy;
    for (jsize i = 0; i < length; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out = put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out = put_utf8(out, 0xFFFD);
        } else if (u == 0) {
            break;  // a C text ends at its first zero
        } else {
            out = put_utf8(out, u);
        }
    }
    *out = '\0';
    return copy;
}

jstring PWSJcharP2JString(JNIEnv *env, const char *text) {
    if (!env) return PWS_BAD_ARGS(PWS_FN_PWSJcharP2JString), nullptr;
    const Utf16Text units(text);
    if (!units.made()) {
        PWS_NO_MEMORY(PWS_FN_PWSJcharP2JString);
        throw_out_of_memory(env);
        return nullptr;
    }
    jstring s = env->NewString(units.units(), units.count());
    if (env->ExceptionCheck()) return nullptr;
    return s;
}

PWSStatus PWSJSetStringBuffer(JNIEnv *env, const char *text, jobject buffer) {
    if (!env || !buffer) {
        PWS_BAD_ARGS(PWS_FN_PWSJSetStringBuffer);
        if (env) PWSJThrowException(env);
        return -1;
    }
    PWSJKnown &known = PWSJ_VMKnown();
    jclass cls = PWSJ_KeepClass(env, known.stringBuffer, "java/lang/StringBuffer");
    if (!cls) return -1;
    jmethodID setLength = PWSJ_KeepMethod(env, known.bufferSetLength, cls, "setLength", "(I)V");
    jmethodID append = setLength ? PWSJ_KeepMethod(env, known.bufferAppend, cls, "append", "([C)Ljava/lang/StringBuffer;")
                                 : nullptr;
    if (!setLength || !append || env->ExceptionCheck()) return -1;
    env->CallVoidMethod(buffer, setLength, 0);
    if (env->ExceptionCheck()) return -1;
    if (!text || !*text) return 0;
    const Utf16Text units(text);
    if (!units.made()) {
        PWS_NO_MEMORY(PWS_FN_PWSJSetStringBuffer);
        throw_out_of_memory(env);
        return -1;
    }
    jcharArray chars = env->NewCharArray(units.count());
    if (!chars || env->ExceptionCheck()) return -1;
    env->SetCharArrayRegion(chars, 0, units.count(), units.units());
    jobject r = env->CallObjectMethod(buffer, append, chars);
    env->DeleteLocalRef(chars);
    if (r) env->DeleteLocalRef(r);
    return env->ExceptionCheck() ? -1 : 0;
}

namespace {

// The native calls running on this thread, innermost first (each links the one around it).
thread_local const PWSJCallScope *t_innermostCall = nullptr;
thread_local const PWSJCallScope *t_outermostCall = nullptr;

}  // namespace

PWSJCallScope::PWSJCallScope() : outer_(t_innermostCall), seed_(TEGetErrorSeed()) {
    t_innermostCall = this;
    if (!outer_) t_outermostCall = this;
}

PWSJCallScope::~PWSJCallScope() {
    t_innermostCall = outer_;
    if (!outer_) t_outermostCall = nullptr;
}

const PWSJCallScope *PWSJCallScope::innermost() { return t_innermostCall; }
const PWSJCallScope *PWSJCallScope::outermost() { return t_outermostCall; }

void PWSJThrowException(JNIEnv *env) {
    if (!env) return;
    PWSJKnown &known = PWSJ_VMKnown();
    // An exception already pending (a refused access check) is what the caller gets.
    jclass cls = env->ExceptionCheck() ? nullptr : PWSJ_KeepClass(env, known.zyrException, "com/zyr/error/ZyrException");
    if (!cls || env->ExceptionCheck()) {
        std::fputs("PWSJThrowException: Unable to find class com.zyr.error.ZyrException\n", stdout);
        return;
    }
    jmethodID ctor = PWSJ_KeepMethod(env, known.exceptionInit, cls, "<init>", "(Ljava/lang/String;)V");
    // The history this thread reported in the call that raises: another Java thread
    // failing meanwhile raises its own lines to its own caller, and neither raise takes
    // or clears the other's; what an earlier call left is taken but not shown.
    const PWSJCallScope *call = PWSJCallScope::innermost();
    const PWSJCallScope *outer = PWSJCallScope::outermost();
    int32_t last = 0;
    std::string history;
    if (char *own = te_own_history(0, &last, call ? call->seed() : INT64_MIN)) {
        history = own;
        cp_free(own);
    }
    while (!history.empty() && std::strchr(" \t\r\n", history.back())) history.pop_back();
    // The history is UTF-8: made into a Java string properly, never as modified UTF-8.
    jstring message = ctor ? PWSJcharP2JString(env, history.c_str()) : nullptr;
    jobject exception = message ? env->NewObject(cls, ctor, message) : nullptr;
    if (!exception || env->Throw(static_cast<jthrowable>(exception)) != 0) {
        env->ExceptionClear();
        std::fputs("PWSJThrowException: Unable to throw the message.\n", stdout);
        PWS_FAIL(PWS_FN_PWSJThrowException, PWS_MSG_CALL_FAILED);
        return;  // the history stays for whoever looks next
    }
    if (message) env->DeleteLocalRef(message);
    // The calls around this one keep their lines for their own raise.
    te_drop_own_history(0, last, outer ? outer->seed() : 0, call ? call->seed() : 0);
}

PWSStatus PWSJCheckSecurity(JNIEnv *env, const char *permission) {
    if (!env || !permission) return PWS_BAD_ARGS(PWS_FN_PWSJCheckSecurity);
    PWSJKnown &known = PWSJ_VMKnown();
    jclass system = PWSJ_KeepClass(env, known.system, "java/lang/System");
    jclass ours = system ? PWSJ_KeepClass(env, known.securityManager, "com/zyr/pwx/ZyrSecurityManager") : nullptr;
    if (!system || !ours) return -1;
    jmethodID getManager = PWSJ_KeepStaticMethod(env, known.getSecurityManager, system, "getSecurityManager",
                                                 "()Ljava/lang/SecurityManager;");
    jmethodID checkAccess =
        getManager ? PWSJ_KeepMethod(env, known.checkNativeAccess, ours, "checkNativeAccess", "(Ljava/lang/String;)V")
                   : nullptr;
    if (!getManager || !checkAccess || env->ExceptionCheck()) return -1;
    jobject manager = env->CallStaticObjectMethod(system, getManager);
    if (env->ExceptionCheck()) return -1;
    if (!manager) return 0;
    PWSStatus answer = 0;
    if (env->IsInstanceOf(manager, ours)) {
        jstring name = PWSJcharP2JString(env, permission);
        if (!name) {
            answer = -1;
        } else {
            env->CallVoidMethod(manager, checkAccess, name);
            if (env->ExceptionCheck()) answer = -1;  // the refusal stays pending for the caller
            env->DeleteLocalRef(name);
        }
    }
    env->DeleteLocalRef(manager);
    return answer;
}

void PWSJLogException(JNIEnv *env, jthrowable throwable) {
    if (!env) {
        PWS_BAD_ARGS(PWS_FN_PWSJLogException);
        return;
    }
    jthrowable pending = nullptr;
    if (!throwable) {
        pending = env->ExceptionOccurred();
        if (!pending) return;
        env->ExceptionClear();
        throwable = pending;
    }
    JavaVM *vm = nullptr;
    env->GetJavaVM(&vm);
    PWSObject *javaCore = PWSJ_FindJavaCore(PWSGetGlobalPWX(), PWS_FN_PWSJLogException);
    PWSObject *engine = nullptr;
    PWSStatus s = javaCore ? JCGetRunningEngineByVMData(javaCore, reinterpret_cast<uintptr_t>(vm), &engine) : -1;
    if (s == 0 && engine) s = JIEThrowException(engine, reinterpret_cast<uintptr_t>(throwable));
    if (s != 0 || !engine) {
        PWS_PASSED_UP(PWS_FN_PWSJLogException, s ? s : -1);
        env->ExceptionClear();
    }
    if (pending) env->DeleteLocalRef(pending);
}

jobject PWSJCreateEmptyHolder(JNIEnv *env, const char *className) {
    if (!env || !className) return PWS_BAD_ARGS(PWS_FN_PWSJCreateEmptyHolder), nullptr;
    jclass cls = env->FindClass(className);
    jmethodID ctor = cls && !env->ExceptionCheck() ? env->GetMethodID(cls, "<init>", "()V") : nullptr;
    jobject holder = ctor && !env->ExceptionCheck() ? env->NewObject(cls, ctor) : nullptr;
    if (cls) env->DeleteLocalRef(cls);
    if (!holder || env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        PWS_FAIL(PWS_FN_PWSJCreateEmptyHolder, PWS_MSG_CALL_FAILED);
        return nullptr;
    }
    return holder;
}

namespace {

// Whether holder is of the holder class of row, with the class's field "value" in *field.
bool holder_fits(JNIEnv *env, jobject holder, PWSJHolderRow row, const char *className, const char *descriptor,
                 jfieldID *field) {
    PWSJKnown &known = PWSJ_VMKnown();
    jclass cls = PWSJ_KeepClass(env, known.holderClass[row], className);
    *field = cls ? PWSJ_KeepField(env, known.holderField[row], cls, "value", descriptor) : nullptr;
    return *field && !env->ExceptionCheck() && env->IsInstanceOf(holder, cls);
}

}  // namespace

/* The holder pairs (java/holders.tbl): one class and field per helper, kept by the VM's record. */
#define PWSJ_HOLDER_ROW(Name, ClassName, Descriptor, CType, Accessor)                                    \
    PWSStatus PWSJStoreInto##Name##Holder(JNIEnv *env, jobject holder, CType value) {                   \
        if (!env || !holder) return PWS_BAD_ARGS(PWS_FN_PWSJStoreInto##Name##Holder);                   \
        jfieldID field = nullptr;                                                                       \
        bool fits = holder_fits(env, holder, PWSJ_HOLDER_##Name, ClassName, Descriptor, &field);        \
        if (fits) env->Set##Accessor##Field(holder, field, value);                                      \
        if (!fits || env->ExceptionCheck()) {                                                           \
            PWSJLogException(env, nullptr);                                                             \
            return PWS_FAIL(PWS_FN_PWSJStoreInto##Name##Holder, PWS_MSG_CALL_FAILED);                   \
        }                                                                                               \
        return 0;                                                                                       \
    }                                                                                                   \
    PWSStatus PWSJLoadFrom##Name##Holder(JNIEnv *env, jobject holder, CType *value) {                   \
        if (!env || !holder || !value) return PWS_BAD_ARGS(PWS_FN_PWSJLoadFrom##Name##Holder);          \
        *value = CType();                                                                               \
        jfieldID field = nullptr;                                                                       \
        bool fits = holder_fits(env, holder, PWSJ_HOLDER_##Name, ClassName, Descriptor, &field);        \
        if (fits) *value = (CType)env->Get##Accessor##Field(holder, field);                             \
        if (!fits || env->ExceptionCheck()) {                                                           \
            *value = CType();                                                                           \
            PWSJLogException(env, nullptr);                                                             \
            return PWS_FAIL(PWS_FN_PWSJLoadFrom##Name##Holder, PWS_MSG_CALL_FAILED);                    \
        }                                                                                               \
        return 0;                                                                                       \
    }
#include "java/pwsj_holder_rows.inc"
#undef PWSJ_HOLDER_ROW

jobject PWSJGetSunJavaProxy(JNIEnv *env, PWSObject *object) {
    if (!env || !object) return PWS_BAD_ARGS(PWS_FN_PWSJGetSunJavaProxy), nullptr;
    void *kept = nullptr;
    PWSStatus s;
    {
        std::lock_guard<std::mutex> hold(g_partnersLock);
        s = PWSObject_GetProxy(object, 1, &kept);
    }
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWSJGetSunJavaProxy, s), nullptr;
    if (kept) return static_cast<jobject>(kept);
    if (!object->vepv || !object->vepv->className) return PWS_BAD_ARGS(PWS_FN_PWSJGetSunJavaProxy), nullptr;

    ClassBinding binding{};
    std::string name = object->vepv->className;
    {
        std::lock_guard<std::mutex> hold(g_bindingsLock);
        auto found = class_bindings().find(name);
        if (found != class_bindings().end()) binding = found->second;
    }
    if (!binding.cls) {
        std::string javaName = name;
        for (char &c : javaName) c = c == '.' ? '/' : c;
        javaName += "_NativeProxy";
        jclass local = env->FindClass(javaName.c_str());
        if (local && !env->ExceptionCheck()) {
            binding.ctor = env->GetMethodID(local, "<init>", "()V");
            binding.handle = binding.ctor ? env->GetFieldID(local, "theProxy", "I") : nullptr;
        }
        if (!local || !binding.ctor || !binding.handle || env->ExceptionCheck()) {
            PWSJLogException(env, nullptr);
            if (local) env->DeleteLocalRef(local);
            PWS_REPORTF(TE_ERRORINFO, 0, PWS_FN_PWSJGetSunJavaProxy, PWS_MSG_CALL_FAILED, "%s", javaName.c_str());
            return nullptr;
        }
        binding.cls = static_cast<jclass>(env->NewGlobalRef(local));
        env->DeleteLocalRef(local);
        std::lock_guard<std::mutex> hold(g_bindingsLock);
        auto placed = class_bindings().emplace(name, binding);
        if (!placed.second) {
            env->DeleteGlobalRef(binding.cls);
            binding = placed.first->second;
        }
    }
    uint32_t handle = PWSJHandle_OfObject(object, PWS_FN_PWSJGetSunJavaProxy);
    if (!handle) return nullptr;
    jobject peer = env->NewObject(binding.cls, binding.ctor);
    if (peer && !env->ExceptionCheck()) env->SetIntField(peer, binding.handle, static_cast<jint>(handle));
    jobject global = peer && !env->ExceptionCheck() ? env->NewGlobalRef(peer) : nullptr;
    if (peer) env->DeleteLocalRef(peer);
    if (!global) {
        PWSJLogException(env, nullptr);
        return PWS_FAIL(PWS_FN_PWSJGetSunJavaProxy, PWS_MSG_CALL_FAILED), nullptr;
    }
    {
        // Another thread may have made the object's partner meanwhile: the first one set
        // stays (Java never saw ours).  No Java code runs while the lock is held.
        std::lock_guard<std::mutex> hold(g_partnersLock);
        s = PWSObject_GetProxy(object, 1, &kept);
        if (s == 0 && !kept) s = PWSObject_SetProxy(object, 1, global);
    }
    if (s == 0 && kept) {
        env->DeleteGlobalRef(global);
        return static_cast<jobject>(kept);
    }
    if (s == 0) s = PWSObject_RegisterDeleteListener(object, release_peer, 0, 0);
    if (s != 0) {
        env->DeleteGlobalRef(global);
        return PWS_PASSED_UP(PWS_FN_PWSJGetSunJavaProxy, s), nullptr;
    }
    return global;
}

PWSObject *PWSJGetCProxy(JNIEnv *env, jobject object) {
    if (!env || !object) return PWS_BAD_ARGS(PWS_FN_PWSJGetCProxy), nullptr;
    PWSJKnown &known = PWSJ_VMKnown();
    jclass implBase = PWSJ_KeepClass(env, known.implBase, "com/zyr/PWSObjectImplBase");
    jclass nativeProxy = implBase ? PWSJ_KeepClass(env, known.nativeProxy, "com/zyr/PWSObject_NativeProxy") : nullptr;
    jclass classClass = nativeProxy ? PWSJ_KeepClass(env, known.classClass, "java/lang/Class") : nullptr;
    jfieldID handleField = classClass ? PWSJ_KeepField(env, known.proxyHandle, nativeProxy, "theProxy", "I") : nullptr;
    jmethodID getProxy =
        handleField ? PWSJ_KeepMethod(env, known.getProxy, implBase, "PWSObject_GetProxy", "(I)I") : nullptr;
    jmethodID setProxy =
        getProxy ? PWSJ_KeepMethod(env, known.setProxy, implBase, "PWSObject_SetProxy", "(II)V") : nullptr;
    jmethodID getName =
        setProxy ? PWSJ_KeepMethod(env, known.classGetName, classClass, "getName", "()Ljava/lang/String;") : nullptr;
    if (!getName || env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        return PWS_FAIL(PWS_FN_PWSJGetCProxy, PWS_MSG_CALL_FAILED), nullptr;
    }
    if (env->IsInstanceOf(object, nativeProxy)) {
        uint32_t handle = static_cast<uint32_t>(env->GetIntField(object, handleField));
        auto *found = static_cast<PWSObject *>(PWSJHandle_Resolve(handle, PWSJHandleKind::Object));
        // A handle whose object was deleted, or one made up in Java, names nothing; a
        // live one copied into another Java object (through reflection) would have
        // that object's natives call this one's table.
        if (!found || !held_by(env, found, object)) {
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_PWSJGetCProxy, PWS_MSG_CALL_FAILED, "handle %08x", handle);
            return nullptr;
        }
        return found;
    }
    if (!env->IsInstanceOf(object, implBase)) {
        return PWS_FAIL(PWS_FN_PWSJGetCProxy, PWS_MSG_NO_IMPL_BASE), nullptr;
    }
    jint bound = env->CallIntMethod(object, getProxy, 3);
    if (env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        return PWS_FAIL(PWS_FN_PWSJGetCProxy, PWS_MSG_CALL_FAILED), nullptr;
    }
    if (bound != 0) {
        auto *found = static_cast<PWSObject *>(PWSJHandle_Resolve(static_cast<uint32_t>(bound), PWSJHandleKind::Object));
        if (found && held_by(env, found, object)) return found;
        if (found) {
            // The Java object answers the handle of another object as its own.
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_PWSJGetCProxy, PWS_MSG_CALL_FAILED, "handle %08x",
                        static_cast<uint32_t>(bound));
            return nullptr;
        }
        // Its C object was deleted: the Java object gets a new one below.
    }

    // The nearest ImplBase class names the proxy class.
    std::string proxyName;
    jclass cls = env->GetObjectClass(object);
    while (cls && proxyName.empty()) {
        auto name = static_cast<jstring>(env->CallObjectMethod(cls, getName));
        char *text = name ? PWSJjstring2charP(env, name) : nullptr;
        if (name) env->DeleteLocalRef(name);
        if (text) {
            size_t n = std::strlen(text);
            if (n > 8 && std::strcmp(text + n - 8, "ImplBase") == 0) {
                proxyName.assign(text, n - 8);
                proxyName += "SunJavaProxy";
                for (char &c : proxyName) c = c == '/' ? '.' : c;
            }
            cp_free(text);
        }
        jclass super = env->GetSuperclass(cls);
        env->DeleteLocalRef(cls);
        cls = super;
    }
    if (cls) env->DeleteLocalRef(cls);
    if (proxyName.empty()) return PWS_FAIL(PWS_FN_PWSJGetCProxy, PWS_MSG_NO_IMPL_BASE), nullptr;

    uint32_t version = 0;
    PWSStatus s = PWSObject_LookupHighestClassVersion(proxyName.c_str(), &version);
    if (s != 0 && s != 150) return PWS_PASSED_UP(PWS_FN_PWSJGetCProxy, s), nullptr;
    PWSObject *proxy = s == 0 ? PWSObject_AllocateObject(proxyName.c_str(), version, PWS_VEPV_SHARED, 0) : nullptr;
    if (!proxy) {
        PWS_REPORTF(TE_ERRORINFO, s, PWS_FN_PWSJGetCProxy, PWS_MSG_CALL_FAILED, "%s", proxyName.c_str());
        return nullptr;
    }
    jobject global = env->NewGlobalRef(object);
    if (!global) {
        PWSJLogException(env, nullptr);
        PWSObject_DeleteObject(proxy);
        return PWS_FAIL(PWS_FN_PWSJGetCProxy, PWS_MSG_CALL_FAILED), nullptr;
    }
    JavaVM *vm = nullptr;
    env->GetJavaVM(&vm);
    auto *record = reinterpret_cast<PWSJProxyData *>(proxy->instance[proxy->vepv->levelCount - 1]);
    if (!record) {
        env->DeleteGlobalRef(global);
        PWSObject_DeleteObject(proxy);
        return PWS_FAIL(PWS_FN_PWSJGetCProxy, PWS_MSG_NOT_A_PROXY), nullptr;
    }
    record->object = global;
    record->vm = vm;
    uint32_t handle = PWSJHandle_OfObject(proxy, PWS_FN_PWSJGetCProxy);
    s = handle ? PWSObject_SetProxy(proxy, 1, global) : -1;
    if (s != 0) {
        PWSObject_DeleteObject(proxy);
        return PWS_PASSED_UP(PWS_FN_PWSJGetCProxy, s), nullptr;
    }
    env->CallVoidMethod(object, setProxy, 3, static_cast<jint>(handle));
    if (env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        PWSObject_DeleteObject(proxy);
        return PWS_FAIL(PWS_FN_PWSJGetCProxy, PWS_MSG_CALL_FAILED), nullptr;
    }
    return proxy;
}

jclass PWSJ_KeepClass(JNIEnv *env, std::atomic<jclass> &cell, const char *name) {
    if (jclass kept = cell.load(std::memory_order_acquire)) return kept;
    jclass local = env->FindClass(name);
    jclass found = local && !env->ExceptionCheck() ? static_cast<jclass>(env->NewGlobalRef(local)) : nullptr;
    if (local) env->DeleteLocalRef(local);
    if (!found) return nullptr;
    // Another thread may have kept its own meanwhile: the first one kept stays.
    jclass kept = nullptr;
    if (cell.compare_exchange_strong(kept, found, std::memory_order_acq_rel)) return found;
    env->DeleteGlobalRef(found);
    return kept;
}

namespace {

// An id of cls kept in cell, looked up by find (a JNI member function) the first time.
template <class Id, class Find>
Id keep_id(JNIEnv *env, std::atomic<Id> &cell, jclass cls, const char *name, const char *signature, Find find) {
    if (Id kept = cell.load(std::memory_order_acquire)) return kept;
    Id found = (env->*find)(cls, name, signature);
    if (!found || env->ExceptionCheck()) return nullptr;
    // Ids do not change while the class is loaded: any thread's is the same.
    cell.store(found, std::memory_order_release);
    return found;
}

}  // namespace

jmethodID PWSJ_KeepMethod(JNIEnv *env, std::atomic<jmethodID> &cell, jclass cls, const char *name,
                          const char *signature) {
    return keep_id(env, cell, cls, name, signature, &JNIEnv::GetMethodID);
}

jmethodID PWSJ_KeepStaticMethod(JNIEnv *env, std::atomic<jmethodID> &cell, jclass cls, const char *name,
                                const char *signature) {
    return keep_id(env, cell, cls, name, signature, &JNIEnv::GetStaticMethodID);
}

jfieldID PWSJ_KeepField(JNIEnv *env, std::atomic<jfieldID> &cell, jclass cls, const char *name,
                        const char *signature) {
    return keep_id(env, cell, cls, name, signature, &JNIEnv::GetFieldID);
}
