/*
 * JavaRegistryBindings.cpp - the registry calls whose shapes the method table does not
 * generate: the instance list into its holder, the property calls and their locks,
 * and scanning for extensions.
 *
 * A property lock keeps the property's entry locked until it is released: a lock the
 * Java caller asked for is handed to it (Java releases it); any other lock a call
 * brought back is released before the native or proxy method returns, so no entry
 * stays locked behind the caller's back.
 */
#include <jni.h>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "java/java_extra_shapes.h"
#include "pws_ids.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"

namespace {

uintptr_t number_key(jint key) { return static_cast<uintptr_t>(static_cast<uint32_t>(key)); }

void release(PWSObject *lock, uint32_t id) {
    if (lock && PWXReleaseProperty(lock) != 0) PWS_PASSED_UP(id, -1);
}

PWSJMethodCache g_cacheInstances, g_cacheSet, g_cacheGet, g_cacheScan;

}  // namespace

/* ---- natives ---- */

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_pwx_PWX_PWXGetInterfaceInstances(JNIEnv *env, jobject self,
                                                                                jstring a0, jint a1,
                                                                                jobject a2) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_Java_com_zyr_pwx_PWX_PWXGetInterfaceInstances;
    PWSJNative call(env, self, id, "com.zyr.pwx.PWX.PWXGetInterfaceInstances");
    if (!call.begin()) return;
    char *name = nullptr;
    if (!call.string(a0, &name)) return;
    PWSObject **objects = nullptr;
    int32_t count = 0;
    if (!call.status(PWXGetInterfaceInstances(call.self(), name, static_cast<uint32_t>(a1), &objects, &count))) return;
    if (!a2) {
        cp_free(objects);  // the query was made; without a holder nothing is built
        return;
    }
    jobjectArray array = call.resultObjects(objects, count, "com/zyr/GenericInterface");
    if (!array) return;
    PWSJStoreIntoJObjectArrayHolder(env, a2, array);
    env->DeleteLocalRef(array);
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_pwx_PWX_PWXGetInterfaceInstances)

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_pwx_PWX_PWXSetInterfaceProperty(JNIEnv *env, jobject self, jobject a0,
                                                                               jstring a1, jint a2, jobject a3,
                                                                               jobject a4) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_Java_com_zyr_pwx_PWX_PWXSetInterfaceProperty;
    PWSJNative call(env, self, id, "com.zyr.pwx.PWX.PWXSetInterfaceProperty");
    if (!call.begin()) return;
    PWSObject *target = nullptr, *value = nullptr;
    char *key = nullptr;
    if (!call.object(a0, &target) || !call.string(a1, &key) || !call.object(a3, &value)) return;
    PWSObject *lock = nullptr;
    // Without a lock holder no lock is asked for: the registry releases the entry itself.
    if (!call.status(PWXSetInterfaceProperty(call.self(), target, key, number_key(a2), value, a4 ? &lock : nullptr)))
        return;
    if (a4 && !call.storeObject(a4, lock)) release(lock, id);
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_pwx_PWX_PWXSetInterfaceProperty)

PWS_EXTERN_C JNIEXPORT jshort JNICALL Java_com_zyr_pwx_PWX_PWXGetInterfaceProperty(JNIEnv *env, jobject self,
                                                                                 jobject a0, jstring a1, jint a2,
                                                                                 jobject a3, jobject a4) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_Java_com_zyr_pwx_PWX_PWXGetInterfaceProperty;
    PWSJNative call(env, self, id, "com.zyr.pwx.PWX.PWXGetInterfaceProperty");
    if (!call.begin()) return 0;
    PWSObject *target = nullptr;
    char *key = nullptr;
    if (!call.object(a0, &target) || !call.string(a1, &key)) return 0;
    PWSObject *value = nullptr, *lock = nullptr;
    // 150 (not set) is an answer, not a failure: the error seed decides.
    call.takeSeed();
    int16_t found = PWXGetInterfaceProperty(call.self(), target, key, number_key(a2), &value, &lock);
    if (!call.seedHeld()) {
        release(lock, id);
        return 0;
    }
    if (a3 && !call.storeObject(a3, value)) {
        release(lock, id);
        return 0;
    }
    if (!a4 || !call.storeObject(a4, lock)) {
        release(lock, id);
        if (a4) return 0;
    }
    return found;
} PWS_ENTRY_CATCH_VALUE(PWS_FN_Java_com_zyr_pwx_PWX_PWXGetInterfaceProperty, 0)

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_pwx_PWX_PWXScanForExtensions(JNIEnv *env, jobject self, jstring a0,
                                                                            jboolean a1) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_Java_com_zyr_pwx_PWX_PWXScanForExtensions;
    PWSJNative call(env, self, id, "com.zyr.pwx.PWX.PWXScanForExtensions");
    if (!call.begin()) return;
    // Loading and starting native modules from a folder is the program's and the
    // installed extensions' business, never that of code a form brought along.
    if (!PWSJ_ProgramOnly(call)) return;
    char *folder = nullptr;
    if (!call.string(a0, &folder)) return;
    call.status(PWXScanForExtensionsByObject(call.self(), folder, a1 == JNI_TRUE ? 0 : -1));
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_pwx_PWX_PWXScanForExtensions)

/* ---- proxy methods ---- */

PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceInstances(PWSObject *object, const char *name, uint32_t version,
                                                              PWSObject ***objects, int32_t *count) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceInstances;
    if (!object || !objects || !count) return PWS_BAD_ARGS(id);
    *objects = nullptr;
    *count = 0;
    PWSJProxyCall call(object, id);
    if (!call.begin(g_cacheInstances, "com/zyr/pwx/PWX", "PWXGetInterfaceInstances",
                    "(Ljava/lang/String;ILcom/zyr/GenericInterfaceArrayHolder;)V"))
        return -1;
    jstring j0 = nullptr;
    jobject holder = nullptr;
    if (!call.string(name, &j0) || !call.holder("com/zyr/GenericInterfaceArrayHolder", &holder))
        return -1;
    call.env()->CallVoidMethod(call.target(), call.method(), j0, static_cast<jint>(version), holder);
    if (!call.returned()) return -1;
    jobject array = nullptr;
    if (PWSJLoadFromJObjectArrayHolder(call.env(), holder, &array) != 0)
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_CALL_FAILED);
    if (!call.cObjects(static_cast<jobjectArray>(array), objects, count)) return -1;
    return call.commit(static_cast<PWSStatus>(0));
} PWS_ENTRY_CATCH(PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceInstances)

PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXSetInterfaceProperty(PWSObject *object, PWSObject *target, const char *key,
                                                             uintptr_t number, PWSObject *value,
                                                             PWSObject **lock) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXSetInterfaceProperty;
    if (!object) return PWS_BAD_ARGS(id);
    if (lock) *lock = nullptr;
    PWSJProxyCall call(object, id);
    if (!call.begin(g_cacheSet, "com/zyr/pwx/PWX", "PWXSetInterfaceProperty",
                    "(Lcom/zyr/GenericInterface;Ljava/lang/String;ILcom/zyr/PWSUserData;Lcom/zyr/pwx/PWXPropertyLockHolder;)V"))
        return -1;
    jobject j0 = nullptr, j3 = nullptr, holder = nullptr;
    jstring j1 = nullptr;
    if (!call.peer(target, &j0) || !call.string(key, &j1) || !call.peer(value, &j3) ||
        !call.holder("com/zyr/pwx/PWXPropertyLockHolder", &holder))
        return -1;
    call.env()->CallVoidMethod(call.target(), call.method(), j0, j1, static_cast<jint>(number), j3, holder);
    if (!call.returned()) return -1;
    PWSObject *held = nullptr;
    if (!call.loadObject(holder, &held)) return -1;
    // A caller that asked for no lock gets none: a lock Java handed back anyway is released.
    if (lock) *lock = held;
    else release(held, id);
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXSetInterfaceProperty)

PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceProperty(PWSObject *object, PWSObject *target, const char *key,
                                                             uintptr_t number, PWSObject **value,
                                                             PWSObject **lock) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceProperty;
    // The slot answers the Java method's short; every failure answers 0 after its
    // report, and the stub sees it by the error seed.
    if (!object || !value || !lock) return PWS_BAD_ARGS(id), 0;
    *value = nullptr;
    *lock = nullptr;
    PWSJProxyCall call(object, id);
    if (!call.begin(g_cacheGet, "com/zyr/pwx/PWX", "PWXGetInterfaceProperty",
                    "(Lcom/zyr/GenericInterface;Ljava/lang/String;ILcom/zyr/PWSUserDataHolder;Lcom/zyr/pwx/PWXPropertyLockHolder;)S"))
        return 0;
    jobject j0 = nullptr, valueHolder = nullptr, lockHolder = nullptr;
    jstring j1 = nullptr;
    if (!call.peer(target, &j0) || !call.string(key, &j1) ||
        !call.holder("com/zyr/PWSUserDataHolder", &valueHolder) ||
        !call.holder("com/zyr/pwx/PWXPropertyLockHolder", &lockHolder))
        return 0;
    jshort answer = call.env()->CallShortMethod(call.target(), call.method(), j0, j1, static_cast<jint>(number),
                                                valueHolder, lockHolder);
    if (!call.returned()) return 0;
    PWSObject *held = nullptr;
    if (!call.loadObject(lockHolder, &held)) return 0;
    if (!call.loadObject(valueHolder, value)) {
        release(held, id);
        return 0;
    }
    *lock = held;
    return call.commit(static_cast<PWSStatus>(answer));
} PWS_ENTRY_CATCH_VALUE(PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceProperty, 0)

PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXScanForExtensions(PWSObject *object, const char *folder,
                                                          int16_t mode) PWS_ENTRY_TRY {
    constexpr uint32_t id = PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXScanForExtensions;
    if (!object) return PWS_BAD_ARGS(id);
    PWSJProxyCall call(object, id);
    if (!call.begin(g_cacheScan, "com/zyr/pwx/PWX", "PWXScanForExtensions", "(Ljava/lang/String;Z)V")) return -1;
    jstring j0 = nullptr;
    if (!call.string(folder, &j0)) return -1;
    // Only the two modes Java can say; 1 (scan without the event) has no Java form.
    jboolean j1 = JNI_FALSE;
    if (!call.flag(mode, &j1)) return -1;
    call.env()->CallVoidMethod(call.target(), call.method(), j0, j1);
    if (!call.returned()) return -1;
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWXSunJava_com_zyr_pwx_PWX_PWXScanForExtensions)
