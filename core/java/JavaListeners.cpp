/*
 * JavaListeners.cpp - Java listeners registered for event types (see
 * java_extra_shapes.h, PWSJListenerRegistration).
 *
 * The registry and every generic interface own the listener objects registered with
 * them: deregistration and shutdown delete them.  A Java listener object has one C
 * proxy, so registering it for two types would hand that one object to two owners,
 * deleted twice, or deleted by one while the other still calls it.  Each registration
 * of a Java-implemented listener therefore gets a C object of its own, with its own
 * global reference to the Java object; this file remembers which object stands for
 * which (owner, type, Java listener) until its owner deletes it.
 */
#include <mutex>
#include <vector>

#include "java/java_extra_shapes.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

struct Registration {
    PWSObject *owner;
    uint32_t type;
    PWSObject *object;  // the owner's, deleted by it
};

std::mutex g_lock;
std::vector<Registration> &registrations() {
    static auto *list = new std::vector<Registration>;  // lives as long as the VM
    return *list;
}

PWSJProxyData *record_of(PWSObject *object) {
    if (!object || !(object->flags & PWS_OBJECT_FLAG_JAVA) || !object->vepv) return nullptr;
    return reinterpret_cast<PWSJProxyData *>(object->instance[object->vepv->levelCount - 1]);
}

// The registration of listener with owner for type, or NULL.
PWSObject *find_locked(JNIEnv *env, PWSObject *owner, uint32_t type, jobject listener) {
    for (const Registration &r : registrations()) {
        if (r.owner != owner || r.type != type) continue;
        PWSJProxyData *record = record_of(r.object);
        if (record && record->object && env->IsSameObject(record->object, listener)) return r.object;
    }
    return nullptr;
}

// The owner deleted a registration object: forget it.
PWSStatus forget(PWSObject *object) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto &list = registrations();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].object == object) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return 0;
}

// A new C object of the proxy's class standing for the same Java object.
PWSObject *another_proxy(PWSJNative &call, PWSObject *proxy, jobject listener) {
    const uint32_t id = call.id();
    const char *name = proxy->vepv->className;
    uint32_t version = 0;
    PWSStatus s = PWSObject_LookupHighestClassVersion(name, &version);
    PWSObject *made = s == 0 ? PWSObject_AllocateObject(name, version, PWS_VEPV_SHARED, 0) : nullptr;
    PWSJProxyData *record = record_of(made);
    if (!record) {
        if (made) PWSObject_DeleteObject(made);
        PWS_REPORTF(TE_ERRORINFO, s, id, PWS_MSG_CALL_FAILED, "%s", name);
        return nullptr;
    }
    jobject global = call.env()->NewGlobalRef(listener);
    if (!global) {
        PWSObject_DeleteObject(made);
        PWS_FAIL(id, PWS_MSG_CALL_FAILED);
        return nullptr;
    }
    JavaVM *vm = nullptr;
    call.env()->GetJavaVM(&vm);
    record->object = global;  // released by the proxy's delete listener
    record->vm = vm;
    s = PWSObject_SetProxy(made, 1, global);
    if (s == 0) s = PWSObject_RegisterDeleteListener(made, forget, 0, 0);
    if (s != 0) {
        PWSObject_DeleteObject(made);
        PWS_PASSED_UP(id, s);
        return nullptr;
    }
    return made;
}

}  // namespace

PWSJListenerRegistration::~PWSJListenerRegistration() {
    // A call that never reached done() (a later argument failed): what was made for it
    // is nobody's.
    if (made_) PWSObject_DeleteObject(made_);
}

bool PWSJListenerRegistration::take(jobject listener, PWSObject *owner, uint32_t type, PWSObject **out) {
    *out = nullptr;
    PWSObject *proxy = nullptr;
    if (!call_.object(listener, &proxy)) return false;
    if (!proxy || !record_of(proxy)) {
        *out = proxy;  // none, or a listener implemented in C: as it is
        return true;
    }
    owner_ = owner;
    type_ = type;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        *out = find_locked(call_.env(), owner, type, listener);
    }
    if (*out) return true;
    if (!adding_) {
        // Never registered through Java for this type: the registry finds nothing of
        // its own under a new object, so pass the listener's own proxy as C would.
        *out = proxy;
        return true;
    }
    made_ = another_proxy(call_, proxy, listener);
    if (!made_) {
        PWSJThrowException(call_.env());
        return false;
    }
    *out = made_;
    return true;
}

void PWSJListenerRegistration::done(PWSStatus status) {
    if (!made_) return;
    if (status != 0) return;  // the destructor deletes what the owner did not take
    std::lock_guard<std::mutex> hold(g_lock);
    registrations().push_back(Registration{owner_, type_, made_});
    made_ = nullptr;
}
