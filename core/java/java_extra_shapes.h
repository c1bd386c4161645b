/*
 * java_extra_shapes.h - the value shapes of the bindings that the frames do not have:
 * Java arrays of objects, short[] holders, raw pointers and call sites as handles, and
 * the check that keeps some natives from code a form brought.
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

#include "cp_mem.h"
#include "java/java_bridge.h"

/* ---- natives ---- */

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

/* A call site crosses as a handle: 0 is none; a number that names no site C handed
 * out is a site Java made up (a stable token per number; a call site is a key only). */
bool PWSJ_NativeCallSite(PWSJNative &call, jint in, PWSObject **out);

/* 16-bit values into a short[] holder (a null holder is passed over); false when the
 * store failed (reported): the native then returns its failure value. */
bool PWSJ_StoreShorts(PWSJNative &call, jobject holder, const int16_t *values, int32_t count);

/* A raw pointer as a Java int: its handle (the same one while it lives), 0 for NULL. */
jint PWSJ_ResultRaw(PWSJNative &call, uintptr_t pointer);

/* The handle of a raw pointer or call site (found or made; 0 for NULL, or after a
 * report at functionId when the table is full). */
uint32_t PWSJ_RawHandle(void *pointer, uint32_t functionId);

/* Whether a C value is an object the bridge knows (one that crossed already): only
 * those may be turned into Java objects where the C side may hold other data. */
bool PWSJ_KnownObject(void *value);

/* A Java listener registered for an event type: the registry (or object) it is
 * registered with takes the C object over and deletes it when the listener is
 * deregistered or the registry ends.  A Java listener has one C proxy but may be
 * registered for several types, so each registration of a Java-implemented listener
 * gets a C object of its own (holding its own reference to the Java object); the
 * same listener registered again for the same type, and its deregistration, find that
 * object again.  A listener implemented in C passes as it is. */
class PWSJListenerRegistration {
public:
    PWSJListenerRegistration(PWSJNative &call, bool adding) : call_(call), adding_(adding) {}
    ~PWSJListenerRegistration();
    PWSJListenerRegistration(const PWSJListenerRegistration &) = delete;
    PWSJListenerRegistration &operator=(const PWSJListenerRegistration &) = delete;
    /* The C object to pass for the listener registered with owner for type (null: NULL).
     * False after the report and raise. */
    bool take(jobject listener, PWSObject *owner, uint32_t type, PWSObject **out);
    /* After the call: a registration that succeeded is remembered; a new C object the
     * owner did not take is deleted again. */
    void done(PWSStatus status);

private:
    PWSJNative &call_;
    bool adding_;
    PWSObject *made_ = nullptr;  // made for this call, not yet the owner's
    PWSObject *owner_ = nullptr;
    uint32_t type_ = 0;
};

/* ---- proxies ---- */

bool PWSJ_ProxyRaw(uint32_t id, void *pointer, jint *out);
bool PWSJ_ProxyRawBack(uint32_t id, jint handle, uintptr_t *out);
/* A C object list as a new array of elementClass; a NULL entry fails the call. */
bool PWSJ_ProxyObjects(PWSJProxyCall &call, uint32_t id, PWSObject **list, int32_t count, const char *elementClass,
                       jobjectArray *out);
/* A short[] back as a new C array (NULL and 0 for null). */
bool PWSJ_ProxyShortsBack(PWSJProxyCall &call, uint32_t id, jshortArray in, int16_t **out, int32_t *count);

/* ---- code loaded from forms ---- */

/* Whether Java code loaded from a form's enclosed archives is on the calling thread's
 * stack; such code is not offered the natives that scan for extensions or start VMs.
 * A failed check counts as yes. */
bool PWSJ_CalledFromFormCode(JNIEnv *env);
/* The check of a program-only native: false after the refusal was reported and raised. */
bool PWSJ_ProgramOnly(PWSJNative &call);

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
