/*
 * PWXRegistryAccess.cpp - the registry's accessors of one registration (name,
 * versions, flags, criteria, criteria handler) and its properties.
 *
 * Every accessor finds the object's record in the registration table and holds it
 * while it reads or writes a field.  A property is a typed value under a text or an
 * integer key; a reader gets it with its entry still locked inside a property lock,
 * so a writer of the same property waits until the reader releases the lock.
 */
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pwx/pwx_registry_private.h"
#include "tess_err.h"

namespace {


// Run f on the object's record, held meanwhile: 107 for missing arguments, 500 for an
// object without a registration.
template <class F>
PWSStatus with_record(PWSObject *registry, PWSObject *object, bool argsOk, uint32_t id, F f) {
    if (!registry || !object || !argsOk) return PWS_BAD_ARGS(id);
    PWXInterfaceInstance *r = nullptr;
    TULEntry *held = nullptr;
    PWSStatus s = PWXFindRegistration(object, &r, &held);
    if (s == TE_MSG_NO_ENTRY) {
        PWS_REPORT(TE_ERROR, 0, id, PWX_MSG_BAD_REF);
        return -1;
    }
    if (s != 0) return PWS_PASSED_UP(id, s);
    s = f(r);
    TULReleaseEntryLock(PWXRegistrationTable(), 0, &held);
    return s;
}

// Run f on the object's record to change what a lookup reads.  A lookup reads the records
// of a name while holding the name's entry, or while that entry is free under the name
// table's lock, and never takes the records' own entries: so the name's entry is held
// first (in the order registration takes the two), then the record.
template <class F>
PWSStatus with_record_of_name(PWSObject *registry, PWSObject *object, bool argsOk, uint32_t id, F f) {
    for (;;) {
        PWXInterfaceEntry *filed = nullptr;
        PWSStatus s = with_record(registry, object, argsOk, id, [&](PWXInterfaceInstance *r) {
            filed = r->filedUnder;
            return PWSStatus{0};
        });
        if (s != 0) return s;
        // Names' entries stay until shut-down, so the one read under the record outlives it.
        PWXInterfaceEntry *e = nullptr;
        TULEntry *nameEntry = nullptr;
        s = PWXFindInterface(filed->name, false, &e, &nameEntry, id);
        if (s != 0) return PWS_PASSED_UP(id, s);
        bool moved = false;
        s = with_record(registry, object, true, id, [&](PWXInterfaceInstance *r) {
            // Deregistered and registered again under another name meanwhile: start again.
            if (r->filedUnder != e) {
                moved = true;
                return PWSStatus{0};
            }
            PWSStatus changed = f(r);
            PWXRefileRecord(e, r);
            return changed;
        });
        TULReleaseEntryLock(PWXInterfaceTable(), 0, &nameEntry);
        if (!moved) PWXNoteRegistryChange();
        if (!moved) return s;
    }
}

template <class T>
PWSStatus get_field(PWSObject *registry, PWSObject *object, T *out, T PWXInterfaceInstance::*field, uint32_t id) {
    return with_record(registry, object, out != nullptr, id, [&](PWXInterfaceInstance *r) {
        *out = r->*field;
        return PWSStatus{0};
    });
}

template <class T>
PWSStatus set_field(PWSObject *registry, PWSObject *object, T value, T PWXInterfaceInstance::*field, uint32_t id) {
    return with_record_of_name(registry, object, true, id, [&](PWXInterfaceInstance *r) {
        r->*field = value;
        return PWSStatus{0};
    });
}

bool one_key(const char *textKey, uintptr_t intKey) { return (textKey != nullptr) != (intKey != 0); }

// Hand the held property entry out in a lock, or release it.  When the lock cannot be
// made the entry is released and the call fails: a caller must never read a property
// it believes locked when it is not.
PWSStatus lock_out(TULList *properties, TULEntry **entry, PWSObject **lock, uint32_t id) {
    if (!lock) return TULReleaseEntryLock(properties, 0, entry), 0;
    *lock = PWXPropertyLockCreateObjectWithLock(properties, 0, *entry);
    if (*lock) {
        *entry = nullptr;
        return 0;
    }
    TULReleaseEntryLock(properties, 0, entry);
    PWS_PASSED_UP(id, 0);
    return -1;
}

}  // namespace

PWSStatus PWS_PWX_PWXGetInterfaceName(PWSObject *registry, PWSObject *object, char **name) {
    const uint32_t id = PWS_FN_PWS_PWX_PWXGetInterfaceName;
    return with_record(registry, object, name != nullptr, id, [&](PWXInterfaceInstance *r) {
        *name = cp_strdup(r->name);
        return *name ? PWSStatus{0} : PWS_NO_MEMORY(id);
    });
}

PWSStatus PWS_PWX_PWXGetInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t *version) {
    return get_field(registry, object, version, &PWXInterfaceInstance::version, PWS_FN_PWS_PWX_PWXGetInterfaceVersion);
}

PWSStatus PWS_PWX_PWXGetMinInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t *version) {
    return get_field(registry, object, version, &PWXInterfaceInstance::minVersion,
                     PWS_FN_PWS_PWX_PWXGetMinInterfaceVersion);
}

PWSStatus PWS_PWX_PWXGetInterfaceFlags(PWSObject *registry, PWSObject *object, uint32_t *flags) {
    return get_field(registry, object, flags, &PWXInterfaceInstance::flags, PWS_FN_PWS_PWX_PWXGetInterfaceFlags);
}

PWSStatus PWS_PWX_PWXGetInterfaceCriteriaList(PWSObject *registry, PWSObject *object, char ***criteria,
                                              int32_t *count) {
    const uint32_t id = PWS_FN_PWS_PWX_PWXGetInterfaceCriteriaList;
    if (criteria) *criteria = nullptr;
    if (count) *count = 0;
    return with_record(registry, object, criteria && count, id, [&](PWXInterfaceInstance *r) {
        PWSStatus s = PWXCopyCriteria(r->criteria, r->criteriaCount, criteria, id);
        if (s == 0 && *criteria) *count = r->criteriaCount;
        return s;
    });
}

PWSStatus PWS_PWX_PWXGetInterfaceCriteriaHandler(PWSObject *registry, PWSObject *object, PWSObject **handler) {
    return get_field(registry, object, handler, &PWXInterfaceInstance::criteriaHandler,
                     PWS_FN_PWS_PWX_PWXGetInterfaceCriteriaHandler);
}

PWSStatus PWS_PWX_PWXSetInterfaceName(PWSObject *registry, PWSObject *object, const char *name) {
    const uint32_t id = PWS_FN_PWS_PWX_PWXSetInterfaceName;
    return with_record(registry, object, name != nullptr, id, [&](PWXInterfaceInstance *r) {
        // The record keeps its place under the name it was registered with.
        char *copy = cp_strdup(name);
        if (!copy) return PWS_NO_MEMORY(id);
        cp_free(r->name);
        r->name = copy;
        PWXNoteRegistryChange();
        return PWSStatus{0};
    });
}

PWSStatus PWS_PWX_PWXSetInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t version) {
    return set_field(registry, object, version, &PWXInterfaceInstance::version, PWS_FN_PWS_PWX_PWXSetInterfaceVersion);
}

PWSStatus PWS_PWX_PWXSetMinInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t version) {
    return set_field(registry, object, version, &PWXInterfaceInstance::minVersion,
                     PWS_FN_PWS_PWX_PWXSetMinInterfaceVersion);
}

PWSStatus PWX_COM_ZYR_PWX_PWX_PWXSetInterfaceFlags(PWSObject *registry, PWSObject *object, uint32_t flags) {
    return set_field(registry, object, flags, &PWXInterfaceInstance::flags,
                     PWS_FN_PWX_COM_ZYR_PWX_PWX_PWXSetInterfaceFlags);
}

PWSStatus PWS_PWX_PWXSetInterfaceCriteriaList(PWSObject *registry, PWSObject *object, char **criteria,
                                              int32_t count) {
    const uint32_t id = PWS_FN_PWS_PWX_PWXSetInterfaceCriteriaList;
    return with_record_of_name(registry, object, count <= 0 || criteria, id, [&](PWXInterfaceInstance *r) {
        PWXFreeCriteria(r->criteria, r->criteriaCount);
        r->criteria = nullptr;
        r->criteriaCount = 0;
        PWSStatus s = PWXCopyCriteria(criteria, count, &r->criteria, id);
        if (s == 0 && r->criteria) r->criteriaCount = count;
        return s;
    });
}

PWSStatus PWS_PWX_PWXSetInterfaceCriteriaHandler(PWSObject *registry, PWSObject *object, PWSObject *handler) {
    return set_field(registry, object, handler, &PWXInterfaceInstance::criteriaHandler,
                     PWS_FN_PWS_PWX_PWXSetInterfaceCriteriaHandler);
}

PWSStatus PWS_PWX_PWXGetInterfaceImplementationVersion(PWSObject *registry, PWSObject *object, uint32_t *version) {
    return get_field(registry, object, version, &PWXInterfaceInstance::implementationVersion,
                     PWS_FN_PWXGetInterfaceImplementationVersion);
}

PWSStatus PWS_PWX_PWXSetInterfaceImplementationVersion(PWSObject *registry, PWSObject *object, uint32_t version) {
    return set_field(registry, object, version, &PWXInterfaceInstance::implementationVersion,
                     PWS_FN_PWXSetInterfaceImplementationVersion);
}

// ---- properties ----

PWSStatus PWS_PWX_PWXSetInterfaceProperty(PWSObject *registry, PWSObject *object, const char *textKey,
                                          uintptr_t intKey, PWSObject *value, PWSObject **lock) {
    (void)registry;
    if (!object || !one_key(textKey, intKey)) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXSetInterfaceProperty);
    if (lock) *lock = nullptr;
    PWXInterfaceInstance *r = nullptr;
    TULEntry *held = nullptr;
    PWSStatus s = PWXFindRegistration(object, &r, &held);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXSetInterfaceProperty, s);

    // Take the property's entry first: a reader holding it locked keeps the writer waiting.
    TULList *properties = r->properties;
    void *old = nullptr;
    TULEntry *entry = nullptr;
    s = TULGetByKey(properties, 0, textKey, intKey, &old, &entry);
    if (s != 0 && s != TE_MSG_NO_ENTRY) {
        TULReleaseEntryLock(PWXRegistrationTable(), 0, &held);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXSetInterfaceProperty, s);
    }
    TULEntry *filed = nullptr;
    s = TULSetByKey(properties, 0, textKey, intKey, value, &filed);
    TULReleaseEntryLock(properties, 0, &entry);
    if (s == 0 && old && old != value) PWSObject_DeleteObject(static_cast<PWSObject *>(old));
    if (s == 0) s = lock_out(properties, &filed, lock, PWS_FN_PWS_PWX_PWXSetInterfaceProperty);
    else s = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXSetInterfaceProperty, s);
    TULReleaseEntryLock(PWXRegistrationTable(), 0, &held);
    return s;
}

PWSStatus PWS_PWX_PWXGetInterfaceProperty(PWSObject *registry, PWSObject *object, const char *textKey,
                                          uintptr_t intKey, PWSObject **value, PWSObject **lock) {
    (void)registry;
    if (!object || !one_key(textKey, intKey) || !value || !lock) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXGetInterfaceProperty);
    *value = nullptr;
    *lock = nullptr;
    PWXInterfaceInstance *r = nullptr;
    TULEntry *held = nullptr;
    PWSStatus s = PWXFindRegistration(object, &r, &held);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceProperty, s);
    TULList *properties = r->properties;
    void *found = nullptr;
    TULEntry *entry = nullptr;
    s = TULGetByKey(properties, 0, textKey, intKey, &found, &entry);
    if (s == 0) {
        *value = static_cast<PWSObject *>(found);
        s = lock_out(properties, &entry, lock, PWS_FN_PWS_PWX_PWXGetInterfaceProperty);
        if (s != 0) *value = nullptr;
    } else if (s != TE_MSG_NO_ENTRY) {
        s = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceProperty, s);
    }
    TULReleaseEntryLock(PWXRegistrationTable(), 0, &held);
    return s;
}
