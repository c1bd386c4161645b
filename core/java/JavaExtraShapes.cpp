/*
 * JavaExtraShapes.cpp - arrays of objects, holders, handles and kept texts for the bindings (see
 * java_extra_shapes.h).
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

// A class found once and kept for the process; a failed lookup is tried again.
jclass kept_class(JNIEnv *env, jclass &cell, const char *name) {
    if (cell) return cell;
    jclass local = env->FindClass(name);
    if (!local || env->ExceptionCheck()) return nullptr;
    cell = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return cell;
}

jclass g_string;

// Raw pointers and call sites: one handle per pointer while it lives.
std::mutex g_rawLock;
std::unordered_map<void *, uint32_t> &raw_handles() {
    static auto *map = new std::unordered_map<void *, uint32_t>;
    return *map;
}

// Texts kept for a proxy object's callers, per object and method.
std::mutex g_keptLock;
std::unordered_map<PWSObject *, std::vector<std::pair<uint32_t, char *>>> &kept_texts() {
    static auto *map = new std::unordered_map<PWSObject *, std::vector<std::pair<uint32_t, char *>>>;
    return *map;
}

PWSStatus free_kept_texts(PWSObject *object) {
    std::vector<std::pair<uint32_t, char *>> texts;
    {
        std::lock_guard<std::mutex> hold(g_keptLock);
        auto found = kept_texts().find(object);
        if (found == kept_texts().end()) return 0;
        texts = std::move(found->second);
        kept_texts().erase(found);
    }
    for (auto &t : texts) cp_free(t.second);
    return 0;
}

}  // namespace

/* ---- natives ---- */

PWSJNativeStrings::~PWSJNativeStrings() {
    if (!list) return;
    for (int32_t i = 0; i < count; ++i) cp_free(list[i]);
    cp_free(list);
}

bool PWSJNativeStrings::take(PWSJNative &call, jobjectArray in) {
    if (!in) return true;
    JNIEnv *env = call.env();
    jsize n = env->GetArrayLength(in);
    if (env->ExceptionCheck()) return false;
    list = static_cast<char **>(cp_malloc(sizeof(char *) * (static_cast<size_t>(n) + 1)));
    if (!list) {
        PWS_NO_MEMORY(call.id());
        PWSJThrowException(env);
        return false;
    }
    std::memset(list, 0, sizeof(char *) * (static_cast<size_t>(n) + 1));
    for (jsize i = 0; i < n; ++i) {
        auto element = static_cast<jstring>(env->GetObjectArrayElement(in, i));
        if (env->ExceptionCheck()) return false;
        // A null element: the text conversion refuses it (107) and raises.
        list[i] = PWSJjstring2charP(env, element);
        if (element) env->DeleteLocalRef(element);
        if (!list[i]) return false;
        count = i + 1;
    }
    count = n;
    return true;
}

PWSJNativeObjects::~PWSJNativeObjects() { cp_free(list); }

bool PWSJNativeObjects::take(PWSJNative &call, jobjectArray in) {
    if (!in) return true;
    JNIEnv *env = call.env();
    jsize n = env->GetArrayLength(in);
    if (env->ExceptionCheck()) return false;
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
        if (element) env->DeleteLocalRef(element);
        if (!c) {
            PWS_REPORTF(TE_ERRORINFO, 0, call.id(), PWS_MSG_CALL_FAILED, "element %d", static_cast<int>(i));
            PWSJThrowException(env);
            return false;
        }
        list[i] = c;
    }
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
    static auto *tokens = new std::unordered_map<jint, char>;
    std::lock_guard<std::mutex> hold(lock);
    *out = reinterpret_cast<PWSObject *>(&(*tokens)[in]);
    return true;
}

namespace {

bool stored(PWSJNative &, PWSStatus s) { return s == 0; }

}  // namespace

bool PWSJ_StoreInt(PWSJNative &call, jobject holder, jint value) {
    return !holder || stored(call, PWSJStoreIntoJintHolder(call.env(), holder, value));
}

bool PWSJ_StoreShort(PWSJNative &call, jobject holder, jshort value) {
    return !holder || stored(call, PWSJStoreIntoJShortHolder(call.env(), holder, value));
}

bool PWSJ_StoreDouble(PWSJNative &call, jobject holder, jdouble value) {
    return !holder || stored(call, PWSJStoreIntoJDoubleHolder(call.env(), holder, value));
}

bool PWSJ_StoreString(PWSJNative &call, jobject holder, const char *text) {
    if (!holder) return true;
    jstring s = PWSJcharP2JString(call.env(), text);
    if (!s) return false;
    bool ok = stored(call, PWSJStoreIntoJStringHolder(call.env(), holder, s));
    call.env()->DeleteLocalRef(s);
    return ok;
}

bool PWSJ_StoreObject(PWSJNative &call, jobject holder, PWSObject *object) {
    if (!holder) return true;
    jobject peer = object ? PWSJGetSunJavaProxy(call.env(), object) : nullptr;
    if (object && !peer) {
        if (!call.env()->ExceptionCheck()) call.fail();
        return false;
    }
    return stored(call, PWSJStoreIntoJObjectHolder(call.env(), holder, peer));
}

bool PWSJ_StoreStrings(PWSJNative &call, jobject holder, char **texts, int32_t count) {
    if (!holder) return true;
    JNIEnv *env = call.env();
    jclass cls = kept_class(env, g_string, "java/lang/String");
    jobjectArray array = cls ? env->NewObjectArray(texts ? count : 0, cls, nullptr) : nullptr;
    if (!array) return false;
    for (int32_t i = 0; texts && i < count; ++i) {
        jstring s = PWSJcharP2JString(env, texts[i]);
        if (!s) {
            call.fail();
            return false;
        }
        env->SetObjectArrayElement(array, i, s);
        env->DeleteLocalRef(s);
        if (env->ExceptionCheck()) return false;
    }
    bool ok = stored(call, PWSJStoreIntoJObjectHolder(env, holder, array));
    env->DeleteLocalRef(array);
    return ok;
}

bool PWSJ_StoreShorts(PWSJNative &call, jobject holder, const int16_t *values, int32_t count) {
    if (!holder) return true;
    JNIEnv *env = call.env();
    jshortArray array = env->NewShortArray(values ? count : 0);
    if (!array) return false;
    if (values && count > 0) env->SetShortArrayRegion(array, 0, count, values);
    if (env->ExceptionCheck()) return false;
    bool ok = stored(call, PWSJStoreIntoJShortArrayHolder(env, holder, array));
    env->DeleteLocalRef(array);
    return ok;
}

uint32_t PWSJ_RawHandle(void *pointer, uint32_t functionId) {
    if (!pointer) return 0;
    std::lock_guard<std::mutex> hold(g_rawLock);
    auto found = raw_handles().find(pointer);
    if (found != raw_handles().end()) {
        if (PWSJHandle_Resolve(found->second, PWSJHandleKind::Raw) == pointer) return found->second;
        raw_handles().erase(found);
    }
    uint32_t h = PWSJHandle_Make(PWSJHandleKind::Raw, pointer, functionId);
    if (h) raw_handles().emplace(pointer, h);
    return h;
}

jint PWSJ_ResultRaw(PWSJNative &call, uintptr_t pointer) {
    if (!pointer) return 0;
    uint32_t h = PWSJ_RawHandle(reinterpret_cast<void *>(pointer), call.id());
    if (!h) PWSJThrowException(call.env());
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
    return h != 0;
}

bool PWSJ_ProxyRawBack(uint32_t id, jint handle, uintptr_t *out) {
    *out = 0;
    if (handle == 0) return true;
    void *p = PWSJHandle_Resolve(static_cast<uint32_t>(handle), PWSJHandleKind::Raw);
    if (!p) {
        PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "handle %08x", static_cast<uint32_t>(handle));
        return false;
    }
    *out = reinterpret_cast<uintptr_t>(p);
    return true;
}

bool PWSJ_ProxyStrings(PWSJProxyCall &call, uint32_t id, char **list, int32_t count, jobjectArray *out) {
    JNIEnv *env = call.env();
    *out = nullptr;
    if (!list && count > 0) return PWS_BAD_ARGS(id), false;
    jclass cls = kept_class(env, g_string, "java/lang/String");
    jobjectArray array = cls ? env->NewObjectArray(count < 0 ? 0 : count, cls, nullptr) : nullptr;
    if (!array || env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        return PWS_FAIL(id, PWS_MSG_CALL_FAILED), false;
    }
    for (int32_t i = 0; i < count; ++i) {
        jstring s = PWSJcharP2JString(env, list[i]);  // NULL gives ""
        if (!s) {
            env->ExceptionClear();
            return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
        }
        env->SetObjectArrayElement(array, i, s);
        env->DeleteLocalRef(s);
        if (env->ExceptionCheck()) {
            PWSJLogException(env, nullptr);
            return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
        }
    }
    *out = array;
    return true;
}

bool PWSJ_ProxyObjects(PWSJProxyCall &call, uint32_t id, PWSObject **list, int32_t count, const char *elementClass,
                       jobjectArray *out) {
    JNIEnv *env = call.env();
    *out = nullptr;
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
        jobject peer = list[i] ? PWSJGetSunJavaProxy(env, list[i]) : nullptr;
        if (!peer) {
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

bool PWSJ_ProxyStringsBack(PWSJProxyCall &call, uint32_t id, jobjectArray in, char ***out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    JNIEnv *env = call.env();
    jsize n = env->GetArrayLength(in);
    if (env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
    }
    auto **list = static_cast<char **>(cp_malloc(sizeof(char *) * (static_cast<size_t>(n) + 1)));
    if (!list) return PWS_NO_MEMORY(id), false;
    std::memset(list, 0, sizeof(char *) * (static_cast<size_t>(n) + 1));
    for (jsize i = 0; i < n; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(in, i));
        char *text = s && !env->ExceptionCheck() ? PWSJjstring2charP(env, s) : nullptr;
        if (s) env->DeleteLocalRef(s);
        if (!text) {
            PWSJLogException(env, nullptr);
            cp_freelist(&list, i);
            return PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "element %d", static_cast<int>(i)), false;
        }
        list[i] = text;
    }
    *out = list;
    *count = n;
    return true;
}

bool PWSJ_ProxyObjectsBack(PWSJProxyCall &call, uint32_t id, jobjectArray in, PWSObject ***out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    JNIEnv *env = call.env();
    jsize n = env->GetArrayLength(in);
    if (env->ExceptionCheck()) {
        PWSJLogException(env, nullptr);
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
    }
    auto **list = static_cast<PWSObject **>(cp_malloc(sizeof(PWSObject *) * (static_cast<size_t>(n) + 1)));
    if (!list) return PWS_NO_MEMORY(id), false;
    list[n] = nullptr;
    for (jsize i = 0; i < n; ++i) {
        jobject o = env->GetObjectArrayElement(in, i);
        PWSObject *c = o && !env->ExceptionCheck() ? PWSJGetCProxy(env, o) : nullptr;
        if (o) env->DeleteLocalRef(o);
        if (!c) {
            PWSJLogException(env, nullptr);
            cp_free(list);
            return PWS_REPORTF(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED, "element %d", static_cast<int>(i)), false;
        }
        list[i] = c;
    }
    *out = list;
    *count = n;
    return true;
}

bool PWSJ_ProxyShortsBack(PWSJProxyCall &call, uint32_t id, jshortArray in, int16_t **out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    JNIEnv *env = call.env();
    jsize n = env->GetArrayLength(in);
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

bool PWSJ_ProxyHolder(PWSJProxyCall &call, uint32_t id, const char *className, jobject *out) {
    *out = PWSJCreateEmptyHolder(call.env(), className);
    if (*out) return true;
    return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
}

namespace {

bool loaded(uint32_t id, PWSStatus s) {
    if (s == 0) return true;
    return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED), false;
}

}  // namespace

bool PWSJ_LoadInt32(PWSJProxyCall &call, uint32_t id, jobject holder, int32_t *out) {
    jint v = 0;
    if (!loaded(id, PWSJLoadFromJintHolder(call.env(), holder, &v))) return false;
    *out = v;
    return true;
}

bool PWSJ_LoadShort(PWSJProxyCall &call, uint32_t id, jobject holder, int16_t *out) {
    jshort v = 0;
    if (!loaded(id, PWSJLoadFromJShortHolder(call.env(), holder, &v))) return false;
    *out = v;
    return true;
}

bool PWSJ_LoadDouble(PWSJProxyCall &call, uint32_t id, jobject holder, double *out) {
    jdouble v = 0;
    if (!loaded(id, PWSJLoadFromJDoubleHolder(call.env(), holder, &v))) return false;
    *out = v;
    return true;
}

bool PWSJ_LoadString(PWSJProxyCall &call, uint32_t id, jobject holder, char **out) {
    jobject v = nullptr;
    if (!loaded(id, PWSJLoadFromJStringHolder(call.env(), holder, &v))) return false;
    return call.cString(static_cast<jstring>(v), out);
}

bool PWSJ_LoadObject(PWSJProxyCall &call, uint32_t id, jobject holder, PWSObject **out) {
    jobject v = nullptr;
    if (!loaded(id, PWSJLoadFromJObjectHolder(call.env(), holder, &v))) return false;
    return call.cObject(v, out);
}

char *PWSJ_KeepText(PWSObject *object, uint32_t id, char *text) {
    if (!object) return text;
    char *old = nullptr;
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(g_keptLock);
        auto &texts = kept_texts()[object];
        first = texts.empty();
        bool placed = false;
        for (auto &t : texts) {
            if (t.first != id) continue;
            old = t.second;
            t.second = text;
            placed = true;
        }
        if (!placed) texts.emplace_back(id, text);
    }
    cp_free(old);
    if (first && PWSObject_RegisterDeleteListener(object, free_kept_texts, 0, 0) != 0) PWS_PASSED_UP(id, -1);
    return text;
}

/* ---- code loaded from forms ---- */

bool PWSJ_CalledFromFormCode(JNIEnv *env) {
    static jclass loaderClass;
    static jmethodID onStack;
    jclass cls = kept_class(env, loaderClass, "com/zyr/pwx/FormArchiveLoader");
    if (cls && !onStack) onStack = env->GetStaticMethodID(cls, "onCallerStack", "()Z");
    if (!cls || !onStack || env->ExceptionCheck()) {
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
