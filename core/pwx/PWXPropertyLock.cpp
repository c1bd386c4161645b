/*
 * PWXPropertyLock.cpp - "com.zyr.pwx.PWXPropertyLock", the object the registry
 * hands out with an interface property whose keyed-list entry it leaves locked.
 * PWXReleaseProperty releases that entry; the owner then deletes the lock object.
 *
 * The lock record (list, list id, held entry) lives in the object's own extra
 * bytes, pointed to by its level-2 word, so it goes with the object.
 */
#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_standard_classes.h"
#include "pws_report.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {


const char kClass[] = PWS_IFACE_PWXPropertyLock;

struct LockRecord {
    TULList *list;
    int32_t listId;
    TULEntry *entry;
};

LockRecord *lock_record(PWSObject *object) { return reinterpret_cast<LockRecord *>(object->instance[2]); }

PWSClassOnce g_once;

}  // namespace

PWS_EXTERN_C PWSStatus PWS_PWXPropertyLock_PWXReleaseProperty(PWSObject *lock) {
    if (!lock) {
        return PWS_BAD_ARGS(PWS_FN_PWS_PWXPropertyLock_PWXReleaseProperty);
    }
    LockRecord *r = lock_record(lock);
    PWSStatus s = r ? TULReleaseEntryLock(r->list, r->listId, &r->entry) : -1;
    if (s != 0) {
        PWS_REPORT(TE_ERROR, s, PWS_FN_PWS_PWXPropertyLock_PWXReleaseProperty, TE_MSG_CALL_FAILED);
        return s;
    }
    return 0;
}

PWSStatus PWS_PWXPropertyLock_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) {
        return PWS_PASSED_UP(PWS_FN_PWS_PWXPropertyLock_RegisterClass, s);
    }
    return PWSClass_RegisterStandard(g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_GenericInterface, 2,
                                     {PWS_SLOTS_PWXPropertyLock}, PWS_FN_PWS_PWXPropertyLock_RegisterClass, nullptr);
}

PWSObject *PWS_PWXPropertyLock_CreateObject(void) {
    PWSStatus s = PWS_PWXPropertyLock_RegisterClass();
    if (s != 0) {
        PWS_PASSED_UP(PWS_FN_PWS_PWXPropertyLock_CreateObject, s);
        return nullptr;
    }
    PWSObject *lock = PWSObject_AllocateObject(kClass, PWS_VERSION_1_0, PWS_VEPV_SHARED, sizeof(LockRecord));
    if (!lock) {
        PWS_PASSED_UP(PWS_FN_PWS_PWXPropertyLock_CreateObject, 0);
        return nullptr;
    }
    // The extra bytes follow the three instance words and come zeroed.
    lock->instance[2] = reinterpret_cast<uintptr_t>(&lock->instance[3]);
    return lock;
}

PWSObject *PWXPropertyLockCreateObjectWithLock(TULList *list, int32_t listId, TULEntry *entry) {
    PWSObject *lock = PWS_PWXPropertyLock_CreateObject();
    if (!lock) {
        PWS_PASSED_UP(PWS_FN_PWXPropertyLockCreateObjectWithLock, 0);
        return nullptr;
    }
    *lock_record(lock) = LockRecord{list, listId, entry};
    return lock;
}
