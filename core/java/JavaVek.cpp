/*
 * JavaVek.cpp - the developer kit's start-up natives (class com.zyr.vek), with which
 * a Java program hosts the whole system in its own VM: it loads the core library
 * (System.load), starts it with InitPWS, and reaches the registry and new objects
 * through the Java objects these natives hand back.
 *
 * Also the Microsoft VM's start-up: that VM does not exist for this system, so it
 * registers no factory and answers success; its functions keep their numbers and
 * answer 144 "The function is currently unimplemented.".
 */
#include <cstdio>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "pws_java.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"

PWSStatus JavaMicrosoftExtensionInit(PWSObject *) { return 0; }

// The Microsoft VM's support layer keeps its procedure numbers (a module may still ask
// for them): each answers 144 at its own id, with the failure value of its result.
#define PWMJ_ABSENT_STATUS(Name) \
    extern "C" PWSStatus Name(void) { return PWS_UNIMPLEMENTED(PWS_FN_##Name); }
#define PWMJ_ABSENT_POINTER(Name) \
    extern "C" void *Name(void) { return PWS_UNIMPLEMENTED(PWS_FN_##Name), nullptr; }
#define PWMJ_ABSENT_VOID(Name) \
    extern "C" void Name(void) { (void)PWS_UNIMPLEMENTED(PWS_FN_##Name); }
PWMJ_ABSENT_VOID(PWMJLogException)
PWMJ_ABSENT_POINTER(PWMJCreateEmptyHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoHObjectArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromHObjectArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoByteArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromByteArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoBoolArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromBoolArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoUnicodeArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromUnicodeArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoShortArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromShortArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoLongArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromLongArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoFloatArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromFloatArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoDoubleArrayHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromDoubleArrayHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoHObjectHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromHObjectHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoBoolHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoUnicodeHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromUnicodeHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoShortHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromShortHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoLongHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromLongHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoFloatHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromFloatHolder)
PWMJ_ABSENT_STATUS(PWMJStoreIntoDoubleHolder)
PWMJ_ABSENT_STATUS(PWMJLoadFromDoubleHolder)
PWMJ_ABSENT_VOID(PWMJThrowException)
PWMJ_ABSENT_POINTER(PWMJString2charP)
PWMJ_ABSENT_STATUS(PWMJGetRunningVM)
PWMJ_ABSENT_POINTER(PWMJGetCProxy)
PWMJ_ABSENT_POINTER(PWMJGetMicrosoftJavaProxy)
PWMJ_ABSENT_STATUS(PWMJLoadFromBoolHolder)
PWMJ_ABSENT_POINTER(PWMJcharP2String)
#undef PWMJ_ABSENT_STATUS
#undef PWMJ_ABSENT_POINTER
#undef PWMJ_ABSENT_VOID

namespace {

// The engine of the calling VM and its registry object's Java peer.
PWSObject *calling_engine(JNIEnv *env, uint32_t id) {
    PWSObject *javaCore = PWSJ_FindJavaCore(PWSGetGlobalPWX(), id);
    if (!javaCore) return nullptr;
    JavaVM *vm = nullptr;
    env->GetJavaVM(&vm);
    PWSObject *engine = nullptr;
    PWSStatus s = JCGetRunningEngineByVMData(javaCore, reinterpret_cast<uintptr_t>(vm), &engine);
    if (s != 0) return PWS_PASSED_UP(id, s), nullptr;
    if (!engine) return PWS_FAIL(id, PWS_MSG_CALL_FAILED), nullptr;
    return engine;
}

}  // namespace

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_vek_InitPWS(JNIEnv *env, jclass, jstring name) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_Java_com_zyr_vek_InitPWS;
    // Set before the core starts: its 24003 listener joins this VM instead of starting one.
    PWSJ_SetHostingPattern("Sun VM*");
    if (!env) return;
    char *program = PWSJjstring2charP(env, name);
    if (!program) return;
    int16_t s = InitPWS(program, 0);
    cp_free(program);
    if (s != 0) {
        jclass cls = env->FindClass("java/lang/Exception");
        if (!cls || env->ExceptionCheck()) {
            std::fputs("Java_com_zyr_vek_InitPWS: Unable to find class java.lang.Exception\n", stdout);
        } else if (env->ThrowNew(cls, "Unable to initialize the Zyr Tessel Environment") != 0) {
            // Never end the VM for this: the Java program learns it from the missing system.
            PWS_FAIL(id, PWS_MSG_CALL_FAILED);
        }
    }
    // Errors no longer open message boxes: the Java program reads them from exceptions.
    if (TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_NOREPORT, nullptr, nullptr, TE_FILTER_ALL_BUT_DEBUG, 0, 0, 0,
                               nullptr) != 0) {
        PWS_FAIL(id, PWS_MSG_CALL_FAILED);
        if (!env->ExceptionCheck()) PWSJThrowException(env);
    }
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_vek_InitPWS)

PWS_EXTERN_C JNIEXPORT jobject JNICALL Java_com_zyr_vek_PWSGetGlobalPWX(JNIEnv *env, jclass) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_Java_com_zyr_vek_PWSGetGlobalPWX;
    const PWSJCallScope call;
    if (!env) return PWS_BAD_ARGS(id), nullptr;
    PWSObject *engine = calling_engine(env, id);
    PWSObject *value = nullptr;
    uintptr_t raw = 0;
    PWSStatus s = engine ? PWSObject_GetProperty(engine, "JavaPWX", &value) : -1;
    if (s == 0) s = PWUDGetRaw(value, &raw);
    if (s != 0 || !raw) {
        PWS_PASSED_UP(id, s ? s : -1);
        PWSJThrowException(env);
        return nullptr;
    }
    return env->NewLocalRef(reinterpret_cast<jobject>(raw));
} PWS_ENTRY_CATCH_NULL(PWS_FN_Java_com_zyr_vek_PWSGetGlobalPWX)

PWS_EXTERN_C JNIEXPORT jobject JNICALL Java_com_zyr_vek_PWSObject_1AllocateObject(JNIEnv *env, jclass, jstring name,
                                                                                 jint version) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_Java_com_zyr_vek_PWSObject_1AllocateObject;
    const PWSJCallScope call;
    if (!env) return PWS_BAD_ARGS(id), nullptr;
    if (!calling_engine(env, id)) {
        PWSJThrowException(env);
        return nullptr;
    }
    if (!name) {
        PWS_BAD_ARGS(id);
        PWSJThrowException(env);
        return nullptr;
    }
    char *className = PWSJjstring2charP(env, name);
    if (!className) return nullptr;
    PWSObject *object = PWSObject_AllocateObject(className, static_cast<uint32_t>(version), PWS_VEPV_SHARED, 0);
    cp_free(className);
    jobject peer = object ? PWSJGetSunJavaProxy(env, object) : nullptr;
    if (!peer) {
        if (object) PWSObject_DeleteObject(object);
        PWS_FAIL(id, PWS_MSG_CALL_FAILED);
        PWSJThrowException(env);
        return nullptr;
    }
    return env->NewLocalRef(peer);
} PWS_ENTRY_CATCH_NULL(PWS_FN_Java_com_zyr_vek_PWSObject_1AllocateObject)

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_vek_DebugStringf(JNIEnv *env, jclass, jstring text) PWS_ENTRY_TRY {
    if (!env || !text) return;
    char *line = PWSJjstring2charP(env, text);
    if (!line) return;
    DebugStringf("%s", line);  // the text as it is, never as a format
    cp_free(line);
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_vek_DebugStringf)
