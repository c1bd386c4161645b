/*
 * JavaFrames.cpp - the two frames every class binding is built on.
 *
 * A native (Java calling C) checks its arguments and native access, finds the C
 * object of its Java object through the handle table, converts its arguments, calls
 * the public C function and converts the result back; a failure becomes a
 * com.zyr.error.ZyrException carrying the error history its own thread reported, which
 * then leaves the history (another thread's reports stay for that thread's raise).
 *
 * A proxy method (C calling Java) takes the environment of the calling thread (the
 * thread is attached when it is not yet), runs inside a local frame so that no call
 * leaves local references behind, calls the Java method and turns a Java exception
 * into a failure with the exception's stack trace in the error history.
 *
 * The bindings themselves are generated from java/methods.tbl; only their shapes live
 * here.
 */
#include <cstring>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "pws_core_internal.h"
#include "pws_report.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "tess_err.h"

/* ---- natives ---- */

PWSJNative::~PWSJNative() {
    for (int i = 0; i < firstCount_; ++i) cp_free(firstCopies_[i]);
    for (void *copy : copies_) cp_free(copy);
    for (auto &list : lists_) cp_freelist(&list.first, list.second);
}

bool PWSJNative::begin() {
    if (!env_ || !self_) {
        PWS_BAD_ARGS(id_);
        if (env_) PWSJThrowException(env_);
        return false;
    }
    if (PWSJCheckSecurity(env_, permission_) != 0) {
        PWS_FAIL(id_, PWS_MSG_CALL_FAILED);
        PWSJThrowException(env_);
        return false;
    }
    cSelf_ = PWSJGetCProxy(env_, self_);
    if (!cSelf_) {
        PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED);
        PWSJThrowException(env_);
        return false;
    }
    return true;
}

bool PWSJNative::beginStatic() {
    if (!env_) return PWS_BAD_ARGS(id_), false;
    if (PWSJCheckSecurity(env_, permission_) != 0) {
        PWS_FAIL(id_, PWS_MSG_CALL_FAILED);
        PWSJThrowException(env_);
        return false;
    }
    return true;
}

bool PWSJNative::object(jobject in, PWSObject **out) {
    *out = nullptr;
    if (!in) return true;
    *out = PWSJGetCProxy(env_, in);
    if (*out) return true;
    PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED);
    PWSJThrowException(env_);
    return false;
}

bool PWSJNative::string(jstring in, char **out) {
    *out = nullptr;
    if (!in) return true;
    *out = PWSJjstring2charP(env_, in);
    if (!*out) return false;  // raised already, or a Java exception is pending
    adopt(*out);
    return true;
}

bool PWSJNative::handle(jint in, PWSJHandleKind kind, uintptr_t *out) {
    *out = reinterpret_cast<uintptr_t>(PWSJHandle_Resolve(static_cast<uint32_t>(in), kind));
    if (*out || in == 0) return true;
    PWS_REPORTF(TE_ERROR, 0, id_, PWS_MSG_CALL_FAILED, "handle %08x", static_cast<uint32_t>(in));
    PWSJThrowException(env_);
    return false;
}

bool PWSJNative::status(PWSStatus s) {
    if (s == 0) return true;
    PWS_PASSED_UP(id_, s);
    PWSJThrowException(env_);
    return false;
}

void PWSJNative::takeSeed() { seed_ = TEGetErrorSeed(); }

bool PWSJNative::seedHeld() {
    // Failed when this thread reported an error since the seed: another thread's report
    // meanwhile is not this call's failure, nor does another's raise hide this one's.
    if (!te_own_failure_since(0, seed_)) return true;
    PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED);
    PWSJThrowException(env_);
    return false;
}

void PWSJNative::fail() {
    PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED);
    PWSJThrowException(env_);
}

jobject PWSJNative::resultObject(PWSObject *object) {
    if (!object) return nullptr;
    jobject peer = PWSJGetSunJavaProxy(env_, object);
    if (!peer && !env_->ExceptionCheck()) fail();
    return peer ? env_->NewLocalRef(peer) : nullptr;
}

jstring PWSJNative::resultString(char *copy, bool handedOver) {
    jstring s = PWSJ_VMTexts().answer(env_, copy);
    if (handedOver) cp_free(copy);
    return s;
}

jobjectArray PWSJNative::resultStrings(char **texts, int32_t count, bool handedOver) {
    jclass stringClass = PWSJ_KeepClass(env_, PWSJ_VMKnown().string, "java/lang/String");
    jobjectArray array = stringClass ? env_->NewObjectArray(count, stringClass, nullptr) : nullptr;
    for (int32_t i = 0; array && i < count && !env_->ExceptionCheck(); ++i) {
        jstring s = PWSJcharP2JString(env_, texts[i]);
        if (!s) break;
        env_->SetObjectArrayElement(array, i, s);
        env_->DeleteLocalRef(s);
    }
    if (handedOver) cp_freelist(&texts, count);
    return env_->ExceptionCheck() ? nullptr : array;
}

jobjectArray PWSJNative::resultObjects(PWSObject **objects, int32_t count, const char *elementClass,
                                       bool handedOver) {
    jclass element = env_->FindClass(elementClass);
    jobjectArray array = element ? env_->NewObjectArray(count, element, nullptr) : nullptr;
    if (element) env_->DeleteLocalRef(element);
    bool failed = false;
    for (int32_t i = 0; array && i < count && !env_->ExceptionCheck(); ++i) {
        jobject peer = objects[i] ? PWSJGetSunJavaProxy(env_, objects[i]) : nullptr;
        if (objects[i] && !peer) {
            failed = true;
            break;
        }
        env_->SetObjectArrayElement(array, i, peer);
    }
    if (handedOver) cp_free(objects);
    if (env_->ExceptionCheck()) return nullptr;
    if (failed || !array) {
        fail();
        return nullptr;
    }
    return array;
}

jint PWSJNative::resultHandle(void *pointer, PWSJHandleKind kind) {
    if (!pointer) return 0;
    uint32_t h = PWSJHandle_Make(kind, pointer, id_);
    if (!h) PWSJThrowException(env_);
    return static_cast<jint>(h);
}

/* ---- proxy methods ---- */

PWSJProxyCall::~PWSJProxyCall() {
    // A call that failed after making texts or arrays for its caller takes them back.
    for (void **address : made_) {
        cp_free(*address);
        *address = nullptr;
    }
    for (auto &list : lists_) {
        cp_freelist(list.first, *list.second);
        *list.first = nullptr;
        *list.second = 0;
    }
    if (framed_) env_->PopLocalFrame(nullptr);
}

bool PWSJProxyCall::begin(PWSJMethodCache &cache, const char *className, const char *method, const char *signature) {
    if (!object_) return PWS_BAD_ARGS(id_), false;
    if ((object_->flags & PWS_OBJECT_FLAG_JAVA) == 0) return PWS_FAIL(id_, PWS_MSG_NOT_A_PROXY), false;
    auto *record = reinterpret_cast<PWSJProxyData *>(object_->instance[object_->vepv->levelCount - 1]);
    // A proxy object allocated without its Java object is refused, never called through.
    if (!record || !record->object || !record->vm) return PWS_FAIL(id_, PWS_MSG_NOT_A_PROXY), false;
    // What the object's last call handed out as its own storage lives until this call.
    PWSJ_ReleaseKept(record);
    record_ = record;
    env_ = PWSJ_CurrentEnv(record->vm);
    if (!env_) return PWS_FAIL(id_, PWS_MSG_CALL_FAILED), false;
    if (env_->PushLocalFrame(16) != 0) {
        env_->ExceptionClear();
        return PWS_FAIL(id_, PWS_MSG_OUT_OF_MEMORY), false;
    }
    framed_ = true;
    target_ = record->object;
    jclass cls = PWSJ_KeepClass(env_, cache.cls, className);
    method_ = cls ? PWSJ_KeepMethod(env_, cache.method, cls, method, signature) : nullptr;
    if (!method_ || env_->ExceptionCheck()) {
        PWSJLogException(env_, nullptr);
        return PWS_FAIL(id_, PWS_MSG_CALL_FAILED), false;
    }
    return true;
}

bool PWSJProxyCall::peer(PWSObject *object, jobject *out) {
    *out = nullptr;
    if (!object) return true;
    *out = PWSJGetSunJavaProxy(env_, object);
    if (*out) return true;
    env_->ExceptionClear();
    return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
}

bool PWSJProxyCall::string(const char *text, jstring *out) {
    *out = nullptr;
    if (!text) return true;  // a NULL C text is a null Java reference here
    *out = PWSJcharP2JString(env_, text);
    if (*out) return true;
    env_->ExceptionClear();
    return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
}

bool PWSJProxyCall::flag(intptr_t value, jboolean *out) {
    auto v = static_cast<int16_t>(value);
    if (static_cast<intptr_t>(v) != value && static_cast<uint16_t>(value) != 0xFFFFu) v = 1;
    if (v != 0 && v != -1) return PWS_FAIL(id_, PWS_MSG_NOT_VALID_FLAG), false;
    *out = v == 0 ? JNI_TRUE : JNI_FALSE;
    return true;
}

bool PWSJProxyCall::returned() {
    if (!env_->ExceptionCheck()) return true;
    PWSJLogException(env_, nullptr);
    return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
}

bool PWSJProxyCall::cObject(jobject in, PWSObject **out) {
    *out = nullptr;
    if (!in) return true;
    *out = PWSJGetCProxy(env_, in);
    if (*out) return true;
    env_->ExceptionClear();
    return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
}

bool PWSJProxyCall::cString(jstring in, char **out) {
    *out = nullptr;
    if (!in) return true;
    *out = PWSJjstring2charP(env_, in);
    if (*out) return made(reinterpret_cast<void **>(out)), true;
    env_->ExceptionClear();
    return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
}

void PWSJ_ReleaseKept(PWSJProxyData *record) {
    for (int32_t i = 0; i < record->keptCount; ++i) cp_free(record->kept[i]);
    cp_free(record->kept);
    record->kept = nullptr;
    record->keptCount = 0;
}

void PWSJProxyCall::keepOwned() {
    for (void **address : owned_) {
        if (!*address || !record_) continue;
        auto **grown = static_cast<void **>(
            cp_realloc(record_->kept, (record_->keptCount + 1) * sizeof(void *), record_->keptCount * sizeof(void *)));
        if (!grown) continue;  // the caller's text stays the caller's
        record_->kept = grown;
        record_->kept[record_->keptCount++] = *address;
    }
    owned_.clear();
}

/* ---- proxy classes ---- */

PWSStatus PWSJ_RegisterProxyClass(const PWSJProxyClass &proxy, PWSClassOnce &once) {
    if (once.done()) return 0;
    uint32_t known = 0;
    // A class left registered by an attempt whose listeners failed stays as it is.
    PWSStatus s = PWSObject_LookupHighestClassVersion(proxy.className, &known);
    if (s != 0 || known != proxy.version) {
        int32_t levels = proxy.interfaceLevel + 2;
        PWSTableSet set(levels);
        bool ok = true;
        if (proxy.interfaceLevel == 2) ok = set.table(1, PWS_VERSION_1_0, kPWSJGenericInterfaceProxies, 4);
        ok = ok && set.table(proxy.interfaceLevel, proxy.version, proxy.procs, proxy.procCount);
        ok = ok && set.table(levels - 1, proxy.version, nullptr, 0);
        if (!ok) return PWS_NO_MEMORY(proxy.registerId);
        s = PWSObject_RegisterClass(proxy.className, proxy.version, proxy.minVersion, proxy.parentName,
                                    proxy.version, 0, set.get());
        if (s != 0) return PWS_PASSED_UP(proxy.registerId, s);
    }
    s = PWSObject_RegisterClassStartupListener(proxy.className, proxy.version, proxy.startup, 0);
    if (s == 0) s = PWSObject_RegisterClassDeleteListener(proxy.className, proxy.version, proxy.deleted, 0);
    if (s != 0) return PWS_PASSED_UP(proxy.registerId, s);
    once.set();
    return 0;
}

PWSStatus PWSJ_ProxyStartup(PWSObject *object, uint32_t id) {
    if (!object) return PWS_BAD_ARGS(id);
    auto *record = static_cast<PWSJProxyData *>(cp_malloc(sizeof(PWSJProxyData)));
    if (!record) return PWS_NO_MEMORY(id);
    record->object = nullptr;
    record->vm = nullptr;
    record->kept = nullptr;
    record->keptCount = 0;
    object->flags |= PWS_OBJECT_FLAG_JAVA;
    object->instance[object->vepv->levelCount - 1] = reinterpret_cast<uintptr_t>(record);
    return 0;
}

PWSStatus PWSJ_ProxyDelete(PWSObject *object, uint32_t id) {
    if (!object) return PWS_BAD_ARGS(id);
    PWSJHandle_DropObject(object);
    auto *record = reinterpret_cast<PWSJProxyData *>(object->instance[object->vepv->levelCount - 1]);
    if (!record) return 0;
    if (record->object && record->vm && PWSGetRunningState() <= 300) {
        JNIEnv *env = PWSJ_CurrentEnv(record->vm);
        if (env) env->DeleteGlobalRef(record->object);
    }
    PWSJ_ReleaseKept(record);
    cp_free(record);
    object->instance[object->vepv->levelCount - 1] = 0;
    return 0;
}

PWSStatus PWSJ_RegisterRows(JNIEnv *env, const PWSJNativeRows &rows, uint32_t id) {
    if (!env) return PWS_BAD_ARGS(id);
    jclass cls = env->FindClass(rows.javaClass);
    if (!cls || env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "%s", rows.javaClass);
        return -1;
    }
    jint r = env->RegisterNatives(cls, rows.rows, rows.count);
    env->DeleteLocalRef(cls);
    if (r != 0 || env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "%s", rows.javaClass);
        return -1;
    }
    return 0;
}
