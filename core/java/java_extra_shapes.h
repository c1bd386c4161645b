/*
 * java_extra_shapes.h - the value shapes of the bindings beyond single values: Java arrays
 * of texts and objects, holders (Java's out-values), raw pointers and call sites as
 * handles, and texts a proxy hands to a C caller that does not free them.
 *
 * The natives' helpers take the native's frame (PWSJNative): a conversion that fails
 * reports under the native's id and raises, as the frame does; a Java exception that a
 * JNI step left pending is left for the Java caller.  The proxies' helpers report under
 * the proxy method's id and clear what Java left pending, as PWSJProxyCall does.
 */
#ifndef JAVA_EXTRA_SHAPES_H
#define JAVA_EXTRA_SHAPES_H

#include <jni.h>

#include <cstdint>
#include <type_traits>

#include "cp_mem.h"
#include "java/java_bridge.h"

/* ---- natives: arguments ---- */

/* A Java String[] as a C list of new texts (count + 1 entries); null gives NULL and 0.
 * A null element fails the call.  The texts and the list are freed with the holder. */
struct PWSJNativeStrings {
    char **list = nullptr;
    int32_t count = 0;
    PWSJNativeStrings() = default;
    PWSJNativeStrings(const PWSJNativeStrings &) = delete;
    PWSJNativeStrings &operator=(const PWSJNativeStrings &) = delete;
    ~PWSJNativeStrings();
    bool take(PWSJNative &call, jobjectArray in);
};

/* A Java array of bridge objects as a C array of their C objects (count + 1 entries);
 * null gives NULL and 0, an empty array a list without entries.  A null element, or
 * one without a C object, fails the call and the C function is not called. */
struct PWSJNativeObjects {
    PWSObject **list = nullptr;
    int32_t count = 0;
    PWSJNativeObjects() = default;
    PWSJNativeObjects(const PWSJNativeObjects &) = delete;
    PWSJNativeObjects &operator=(const PWSJNativeObjects &) = delete;
    ~PWSJNativeObjects();
    bool take(PWSJNative &call, jobjectArray in);
};

/* A C text handed over by the C function, freed when the native ends. */
struct PWSJCText {
    char *text = nullptr;
    PWSJCText() = default;
    PWSJCText(const PWSJCText &) = delete;
    PWSJCText &operator=(const PWSJCText &) = delete;
    ~PWSJCText() { cp_free(text); }
};

/* A call site crosses as a handle: 0 is none; a number that names no site C handed
 * out is a site Java made up (a stable token per number; a call site is a key only). */
bool PWSJ_NativeCallSite(PWSJNative &call, jint in, PWSObject **out);

/* ---- natives: holders and results ---- */

/* Store into a holder the Java caller gave (a null holder is skipped).  False: the
 * store failed (reported, the Java exception logged): the native returns its failure
 * value without raising. */
bool PWSJ_StoreInt(PWSJNative &call, jobject holder, jint value);
bool PWSJ_StoreShort(PWSJNative &call, jobject holder, jshort value);
bool PWSJ_StoreDouble(PWSJNative &call, jobject holder, jdouble value);
/* A NULL text is stored as "". */
bool PWSJ_StoreString(PWSJNative &call, jobject holder, const char *text);
/* The object's Java partner (NULL: null); a partner that cannot be made raises. */
bool PWSJ_StoreObject(PWSJNative &call, jobject holder, PWSObject *object);
/* A C text list into a String[] holder (NULL entries as ""); the list is not freed. */
bool PWSJ_StoreStrings(PWSJNative &call, jobject holder, char **texts, int32_t count);
/* 16-bit values into a short[] holder. */
bool PWSJ_StoreShorts(PWSJNative &call, jobject holder, const int16_t *values, int32_t count);

/* A raw pointer as a Java int: its handle (the same one while it lives), 0 for NULL. */
jint PWSJ_ResultRaw(PWSJNative &call, uintptr_t pointer);

/* The handle of a raw pointer or call site (found or made; 0 for NULL, or after a
 * report at functionId when the table is full). */
uint32_t PWSJ_RawHandle(void *pointer, uint32_t functionId);

/* Whether a C value is an object the bridge knows (one that crossed already): only
 * those may be turned into Java objects where the C side may hold other data. */
bool PWSJ_KnownObject(void *value);

/* ---- proxies ---- */

bool PWSJ_ProxyRaw(uint32_t id, void *pointer, jint *out);
bool PWSJ_ProxyRawBack(uint32_t id, jint handle, uintptr_t *out);
/* A C text list as a new String[] (a NULL entry as ""). */
bool PWSJ_ProxyStrings(PWSJProxyCall &call, uint32_t id, char **list, int32_t count, jobjectArray *out);
/* A C object list as a new array of elementClass; a NULL entry fails the call. */
bool PWSJ_ProxyObjects(PWSJProxyCall &call, uint32_t id, PWSObject **list, int32_t count, const char *elementClass,
                       jobjectArray *out);
/* A String[] back as a new C list (count + 1 entries) of new texts; null gives NULL
 * and 0.  The out-values are set only when the list is whole. */
bool PWSJ_ProxyStringsBack(PWSJProxyCall &call, uint32_t id, jobjectArray in, char ***out, int32_t *count);
/* An object array back as a new C array of C objects; null gives NULL and 0. */
bool PWSJ_ProxyObjectsBack(PWSJProxyCall &call, uint32_t id, jobjectArray in, PWSObject ***out, int32_t *count);
/* A short[] back as a new C array. */
bool PWSJ_ProxyShortsBack(PWSJProxyCall &call, uint32_t id, jshortArray in, int16_t **out, int32_t *count);
/* A new empty holder of className. */
bool PWSJ_ProxyHolder(PWSJProxyCall &call, uint32_t id, const char *className, jobject *out);

/* Read a holder back into a C out-value. */
bool PWSJ_LoadInt32(PWSJProxyCall &call, uint32_t id, jobject holder, int32_t *out);
template <typename T>
bool PWSJ_LoadInt(PWSJProxyCall &call, uint32_t id, jobject holder, T *out) {
    static_assert(std::is_integral<T>::value && sizeof(T) == 4, "a 32-bit out-value");
    int32_t v = 0;
    if (!PWSJ_LoadInt32(call, id, holder, &v)) return false;
    *out = static_cast<T>(v);
    return true;
}
bool PWSJ_LoadShort(PWSJProxyCall &call, uint32_t id, jobject holder, int16_t *out);
bool PWSJ_LoadDouble(PWSJProxyCall &call, uint32_t id, jobject holder, double *out);
/* A null String leaves NULL; else a new C text. */
bool PWSJ_LoadString(PWSJProxyCall &call, uint32_t id, jobject holder, char **out);
/* A null value leaves NULL; else its C object (a Java implementation gets its proxy). */
bool PWSJ_LoadObject(PWSJProxyCall &call, uint32_t id, jobject holder, PWSObject **out);

/* A text a proxy hands to a C caller that keeps no copy of its own (the interface says
 * the text stays the object's): kept with the proxy object, replacing the text the
 * same method kept before, and freed with the object. */
char *PWSJ_KeepText(PWSObject *object, uint32_t id, char *text);

/* ---- code loaded from forms ---- */

/* Whether Java code loaded from a form's enclosed archives is on the calling thread's
 * stack; such code is not offered the natives that scan for extensions or start VMs.
 * A failed check counts as yes. */
bool PWSJ_CalledFromFormCode(JNIEnv *env);

/* ---- proxy methods written by hand (JavaRegistryBindings.cpp, JavaFunctionCallBindings.cpp) ---- */

PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceInstances(PWSObject *object, const char *name, uint32_t version,
                                                              PWSObject ***objects, int32_t *count);
PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXSetInterfaceProperty(PWSObject *object, PWSObject *target, const char *key,
                                                             uintptr_t number, PWSObject *value, PWSObject **lock);
PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXGetInterfaceProperty(PWSObject *object, PWSObject *target, const char *key,
                                                             uintptr_t number, PWSObject **value, PWSObject **lock);
PWSStatus PWXSunJava_com_zyr_pwx_PWX_PWXScanForExtensions(PWSObject *object, const char *folder, int16_t mode);
PWSStatus PWXSunJava_com_zyr_xfdl_FunctionCallManager_FCMGetFunctionCallHelp(
    PWSObject *object, const char *package, const char *function, uint32_t *flags, uint32_t *version, char **summary,
    char **description, char **example, char ***names, int32_t *nameCount, char ***notes, int32_t *noteCount,
    int16_t **parameterFlags, int32_t *flagCount, char **result, int16_t *resultFlags);
PWSStatus PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallEvaluate(
    PWSObject *object, const char *package, const char *function, uint32_t functionId, PWSObject *site, int32_t command,
    PWSObject *form, PWSObject *node, void **globalData, void **siteData, PWSObject **arguments, int32_t count,
    PWSObject *result);
PWSStatus PWXSunJava_com_zyr_xfdl_FunctionCall_FunctionCallHelp(
    PWSObject *object, const char *package, const char *function, uint32_t functionId, void **globalData,
    char **summary, char **description, char **example, char ***names, int32_t *nameCount, char ***notes,
    int32_t *noteCount, int16_t **parameterFlags, int32_t *flagCount, char **result, int16_t *resultFlags);

#endif
