/*
 * JavaExtraShapes.cpp - object arrays, short[] holders, handles and the form-code check
 * for the bindings (see java_extra_shapes.h).
 */
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cp_mem.h"
#include "java/java_extra_shapes.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"

namespace {

// Raw pointers and call sites: one handle per pointer while it lives.
std::mutex g_rawLock;
// Built on first use and never freed, so it stays usable while other statics are being destroyed.
// Hold g_rawLock around every use, including the use of an iterator it returned.
std::unordered_map<void *, uint32_t> &raw_handles() {
    static auto *map = new std::unordered_map<void *, uint32_t>;
    return *map;
}

}  // namespace

/* ---- natives ---- */

PWSJNativeObjects::~PWSJNativeObjects() { cp_free(list); }

// Fills list with borrowed C objects; only the array itself belongs to this holder, and the
// destructor frees it on failure too. A null array succeeds and leaves list and count untouched.
// False means a Java exception is pending.
bool PWSJNativeObjects::take(PWSJNative &call, jobjectArray in) {
    if (!in) return true;
    JNIEnv *env = call.env();
    jsize n = env->GetArrayLength(in);
    if (env->ExceptionCheck()) return false;
    // The extra slot holds the closing NULL and keeps the request above zero bytes for an empty
    // array: three elements allocate four pointers, and list[3] is NULL.
    list = static_cast<PWSObject **>(cp_malloc(sizeof(PWSObject *) * (static_cast<size_t>(n) + 1)));
    if (!list) {
        PWS_NO_MEMORY(call.id());
        PWSJThrowException(env);
        return false;
    }
    list[n] = nullptr;
    for (jsize i = 0; i < n; ++i) {
        jobject element = env->GetObjectArrayElement(in, i);
        if (env->ExceptionCheck()) return false;
        PWSObject *c = element ? PWSJGetCProxy(env, element) : nullptr;
        // Dropped on each turn, so a long array does not pile up local references until the native
        // returns.
        if (element) env->DeleteLocalRef(element);
        // A null element is refused just like one that has no C object.
        if (!c) {
            PWS_REPORTF(TE_ERRORINFO, 0, call.id(), PWS_MSG_CALL_FAILED, "element %d", static_cast<int>(i));
            PWSJThrowException(env);
            return false;
        }
        list[i] = c;
    }
    // Set only once every element is converted, so a failed call never publishes a count for a
    // partly filled list.
    count = n;
    return true;
}

bool PWSJ_NativeCallSite(PWSJNative &, jint in, PWSObject **out) {
    *out = nullptr;
    if (in == 0) return true;
    // A call site C handed to Java comes back as the site it was.
    if (void *site = PWSJHandle_Resolve(static_cast<uint32_t>(in), PWSJHandleKind::Raw)) {
        *out = static_cast<PWSObject *>(site);
        return true;
    }
    // One Java made up names a site of its own: a stable token per number, only ever
    // used as the key of the site's data (nothing reads through a call site).
    static std::mutex lock;
    // The address of the map's char is the token. Rehashing an unordered_map does not move its
    // elements and nothing is erased here, so passing 7 twice gives the same pointer both times.
    static auto *tokens = new std::unordered_map<jint, char>;
    std::lock_guard<std::mutex> hold(lock);
    *out = reinterpret_cast<PWSObject *>(&(*tokens)[in]);
    return true;
}

// A null holder means the caller does not want the result, which counts as success. Null values
// still store an empty array rather than leaving the holder as it was.
bool PWSJ_StoreShorts(PWSJNative &call, jobject holder, const int16_t *values, int32_t count) {
    if (!holder) return true;
    JNIEnv *env = call.env();
    jshortArray array = env->NewShortArray(values ? count : 0);
    if (!array) return false;
    if (values && count > 0) env->SetShortArrayRegion(array, 0, count, values);
    if (env->ExceptionCheck()) return false;
    bool ok = PWSJStoreIntoJShortArrayHolder(env, holder, array) == 0;
    env->DeleteLocalRef(array);
    return ok;
}

// The lock covers lookup and creation together, so two threads asking for the same pointer cannot
// each make a handle. Returns 0 for a null pointer or when no handle could be made.
uint32_t PWSJ_RawHandle(void *pointer, uint32_t functionId) {
    if (!pointer) return 0;
    std::lock_guard<std::mutex> hold(g_rawLock);
    auto found = raw_handles().find(pointer);
    if (found != raw_handles().end()) {
        // A remembered handle is reused only if it still resolves to this pointer; otherwise the
        // entry is stale and is replaced below.
        if (PWSJHandle_Resolve(found->second, PWSJHandleKind::Raw) == pointer) return found->second;
        raw_handles().erase(found);
    }
    uint32_t h = PWSJHandle_Make(PWSJHandleKind::Raw, pointer, functionId);
    // A failed attempt is not remembered, so the next call tries again.
    if (h) raw_handles().emplace(pointer, h);
    return h;
}

// Java gets 0 both for a null pointer and for a failure; only the failure leaves an exception
// pending.
jint PWSJ_ResultRaw(PWSJNative &call, uintptr_t pointer) {
    if (!pointer) return 0;
    uint32_t h = PWSJ_RawHandle(reinterpret_cast<void *>(pointer), call.id());
    if (!h) PWSJThrowException(call.env());
    // The cast keeps the bits, so handle 0x80000001 reaches Java as a negative number, and
    // PWSJ_ProxyRawBack casts it back to the same value.
    return static_cast<jint>(h);
}

bool PWSJ_KnownObject(void *value) {
    return value && PWSJHandle_FindObject(static_cast<PWSObject *>(value)) != 0;
}

/* ---- proxies ---- */

bool PWSJ_ProxyRaw(uint32_t id, void *pointer, jint *out) {
    *out = 0;
    if (!pointer) return true;
    uint32_t h = PWSJ_RawHandle(pointer, id);
    *out = static_cast<jint>(h);
    // No exception is raised here, unlike PWSJ_ResultRaw, because the caller is C code and reads
    // the result.
    return h != 0;
}

bool PWSJ_ProxyRawBack(uint32_t id, jint handle, uintptr_t *out) {
    *out = 0;
    // Zero stands for a null pointer and succeeds; any other number must resolve to a live raw
    // handle.
    if (handle == 0) return true;
    void *p = PWSJHandle_Resolve(static_cast<uint32_t>(handle), PWSJHandleKind::Raw);
    if (!p) {
        PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "handle %08x", static_cast<uint32_t>(handle));
        return false;
    }
    *out = reinterpret_cast<uintptr_t>(p);
    return true;
}

bool PWSJ_ProxyObjects(PWSJProxyCall &call, uint32_t id, PWSObject **list, int32_t count, const char *elementClass,
                       jobjectArray *out) {
    JNIEnv *env = call.env();
    *out = nullptr;
    // A null list is accepted only with a count of zero or less, which gives an empty array.
    if (!list && count > 0) return PWS_BAD_ARGS(id), false;
    jclass cls = env->FindClass(elementClass);
    jobjectArray array = cls && !env->ExceptionCheck() ? env->NewObjectArray(count < 0 ? 0 : count, cls, nullptr)
                                                       : nullptr;
    if (cls) env->DeleteLocalRef(cls);
    if (!array || env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        return PWS_FAIL(id, PWS_MSG_CALL_FAILED), false;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A NULL entry fails the whole call, whereas PWSJNative::resultObjects passes it on as a
        // Java null.
        jobject peer = list[i] ? PWSJGetSunJavaProxy(env, list[i]) : nullptr;
        if (!peer) {
            // A pending exception would upset the JNI calls that follow, so it is cleared and the
            // failure goes into the error history. The unfinished array is left to the local frame
            // that PWSJProxyCall pops.
            env->ExceptionClear();
            return PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "element %d", static_cast<int>(i)), false;
        }
        env->SetObjectArrayElement(array, i, peer);
        if (env->ExceptionCheck()) {
            PWSJLogException(env, nullptr);
            return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
        }
    }
    *out = array;
    return true;
}

bool PWSJ_ProxyShortsBack(PWSJProxyCall &call, uint32_t id, jshortArray in, int16_t **out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    JNIEnv *env = call.env();
    jsize n = env->GetArrayLength(in);
    // One element more than needed, so an empty Java array still gives a non-null buffer. On
    // success the caller owns it and must release it with cp_free; the spare element is neither
    // set nor counted.
    auto *values = static_cast<int16_t *>(cp_malloc(sizeof(int16_t) * (static_cast<size_t>(n) + 1)));
    if (!values) return PWS_NO_MEMORY(id), false;
    if (n > 0) env->GetShortArrayRegion(in, 0, n, values);
    if (env->ExceptionCheck()) {
        cp_free(values);
        PWSJLogException(env, nullptr);
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
    }
    *out = values;
    *count = n;
    return true;
}

/* ---- code loaded from forms ---- */

bool PWSJ_CalledFromFormCode(JNIEnv *env) {
    PWSJKnown &known = PWSJ_VMKnown();
    jclass cls = PWSJ_KeepClass(env, known.formArchiveLoader, "com/zyr/pwx/FormArchiveLoader");
    jmethodID onStack = cls ? PWSJ_KeepStaticMethod(env, known.onCallerStack, cls, "onCallerStack", "()Z") : nullptr;
    // When the check itself cannot run, the answer is true: the caller is treated as form code and
    // PWSJ_ProgramOnly refuses it. The exception is cleared so that it does not replace that
    // refusal.
    if (!onStack || env->ExceptionCheck()) {
        env->ExceptionClear();
        return true;
    }
    jboolean found = env->CallStaticBooleanMethod(cls, onStack);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return true;
    }
    return found == JNI_TRUE;
}

bool PWSJ_ProgramOnly(PWSJNative &call) {
    if (!PWSJ_CalledFromFormCode(call.env())) return true;
    // Reported before the throw, because the Java exception carries the errors this thread has
    // already recorded.
    PWS_FAIL(call.id(), PWS_MSG_FORM_CODE_REFUSED);
    PWSJThrowException(call.env());
    return false;
}
