/*
 * PWXRegistry.cpp - the interface registry "com.zyr.pwx.PWX": its start-up and
 * shut-down, registration, deregistration, lookup and the name and instance lists.
 *
 * Three keyed lists hold the state: the interface table by name (one entry per name
 * ever registered or listened for), the registration table by object (one record per
 * registered object; its free routine deletes the object) and the global
 * interface-listener list.  A lookup holds its name's entry for its whole walk, so
 * criteria handlers and interface listeners run with it held.  Registration takes
 * the name's entry before the object's record, and so does deregistration.
 *
 * Most lookups call nobody: no record of the name needs its criteria handler and the
 * name has no listener.  Such a lookup first runs under the interface table's list lock
 * while the name's entry is free, which excludes what holding the entry excludes at a
 * fraction of the cost, over the name's own copy of its records
 * (PWXRegistryQuick.cpp); anything that would call out sends it the held way instead.
 *
 * Nothing is remembered between lookups: the quick lookup reads the name's own copy of
 * its records in the table, which is the registry's index, and costs about as much as
 * a hash map's find.  PWXRecallLookup answers a lookup with the change count under
 * which it holds: every change moves the count after it is made, so a lookup that
 * starts after a deregistration has returned reads the moved count and cannot keep an
 * answer that still names the deregistered object.  The answers of the global stubs'
 * lookups are kept that way by the registry itself, one per interface, with its tables
 * (PWXStubAnswers.cpp).
 */
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "pws_class.h"
#include "pws_core_internal.h"
#include "pwx/pws_global_pwx.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx/pwx_registry_private.h"
#include "pws_voting.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"
#include "tu_string.h"

namespace {

const char kClass[] = PWS_IFACE_PWX;

std::atomic<TULList *> g_interfaces{nullptr};
std::atomic<TULList *> g_registrations{nullptr};
std::atomic<TULList *> g_globalListeners{nullptr};

PWSClassOnce g_once;

std::atomic<uint64_t> g_changes{1};

// The global interface-listener list's size, which every lookup asks about: kept here,
// set after each change of the list, so that a lookup reads a word instead of the list.
std::atomic<int32_t> g_globalListenerCount{0};

bool kept_to_the_end(const char *name) {
    return name && (std::strcmp(name, PWS_IFACE_PWX) == 0 || std::strcmp(name, PWS_IFACE_PWS_API) == 0);
}

// Free a record's parts; the object too when deleteObject.  A failing step ends it.
PWSStatus free_record(PWXInterfaceInstance *r, bool deleteObject) {
    PWSStatus s = 0;
    if (r->properties) {
        if ((s = TULDestroyList(r->properties, 0)) != 0) return PWS_PASSED_UP(PWS_FN_PWXFreeInterfaceInstanceEntry, s);
        r->properties = nullptr;
    }
    PWXFreeCriteria(r->criteria, r->criteriaCount);
    r->criteria = nullptr;
    r->criteriaCount = 0;
    if (deleteObject && r->object) {
        if ((s = PWSObject_DeleteObject(r->object)) != 0) return PWS_PASSED_UP(PWS_FN_PWXFreeInterfaceInstanceEntry, s);
        r->object = nullptr;
    }
    cp_free(r->name);
    cp_free(r);
    return 0;
}

// The registration table's free routine: the registry owns what it registered.
void free_instance_entry(TULList *, const char *, uintptr_t, void *value) {
    auto *r = static_cast<PWXInterfaceInstance *>(value);
    // The registry and the procedure interface outlive the tables; shut-down frees them last.
    if (g_interfaces.load() && kept_to_the_end(r->name)) return;
    free_record(r, true);
}

void free_property_entry(TULList *, const char *, uintptr_t, void *value) {
    if (!value) return;
    PWSStatus s = PWSObject_DeleteObject(static_cast<PWSObject *>(value));
    if (s != 0) PWS_PASSED_UP(PWS_FN_PWXFreePropertyEntry, s);
}

void free_interface_entry(TULList *, const char *, uintptr_t, void *value) {
    auto *e = static_cast<PWXInterfaceEntry *>(value);
    PWSStatus s = 0;
    if (e->instances && (s = TULDestroyList(e->instances, 0)) != 0) PWS_PASSED_UP(PWS_FN_PWXFreeInterfaceEntry, s);
    if (e->interfaceListeners && (s = TULDestroyList(e->interfaceListeners, 0)) != 0) PWS_PASSED_UP(PWS_FN_PWXFreeInterfaceEntry, s);
    PWXFreeFiled(e);
    cp_free(e);  // the name text with it
}

PWXInterfaceEntry *create_interface(const char *name) {
    const size_t length = std::strlen(name);
    auto *e = static_cast<PWXInterfaceEntry *>(cp_malloc(PWXInterfaceEntryName + length + 1));
    if (!e) {
        PWS_NO_MEMORY(PWS_FN__PWXCreateInterface);
        return nullptr;
    }
    *e = PWXInterfaceEntry{};
    e->name = reinterpret_cast<char *>(e) + PWXInterfaceEntryName;
    std::memcpy(e->name, name, length + 1);
    e->instances = TULCreateHash(0, nullptr, TULPointerKeyHash);
    e->interfaceListeners = TULCreate(0, nullptr);
    if (!e->instances || !e->interfaceListeners) {
        PWS_PASSED_UP(PWS_FN__PWXCreateInterface, -1);
        free_interface_entry(nullptr, nullptr, 0, e);
        return nullptr;
    }
    return e;
}

// A new record for a registration, with its empty property table; NULL after a report.
PWXInterfaceInstance *make_record(PWSObject *object, const char *name, uint32_t version, uint32_t minVersion,
                                  uint32_t implementationVersion, uint32_t flags, char **criteria, int32_t count,
                                  PWSObject *handler) {
    auto *r = static_cast<PWXInterfaceInstance *>(cp_malloc(sizeof(PWXInterfaceInstance)));
    if (!r) {
        PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXRegisterInterface);
        return nullptr;
    }
    *r = PWXInterfaceInstance{object, nullptr, version, minVersion, flags, nullptr, 0, implementationVersion,
                              handler, nullptr, nullptr};
    if (!(r->name = cp_strdup(name))) {
        PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXRegisterInterface);
        free_record(r, false);
        return nullptr;
    }
    if (count > 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (!criteria[i]) {
                PWS_REPORTF(TE_ERROR, 0, PWS_FN_PWS_PWX_PWXRegisterInterface, PWX_MSG_NULL_CRITERIA, "%d", static_cast<int>(i));
                free_record(r, false);
                return nullptr;
            }
        }
        if (PWXCopyCriteria(criteria, count, &r->criteria, PWS_FN_PWS_PWX_PWXRegisterInterface) != 0) {
            free_record(r, false);
            return nullptr;
        }
        r->criteriaCount = count;
    }
    if (!(r->properties = TULCreateHash(0, free_property_entry, TULStringKeyHash))) {
        PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterInterface, -1);
        free_record(r, false);
        return nullptr;
    }
    return r;
}

// 1 when every criterion matches, 0 when one does not, -1 when matching failed
// (reported by the matcher).
int criteria_match(const PWXInterfaceInstance *r, const PWXLookup &q) {
    if (r->criteriaCount != q.count) return 0;
    for (int32_t i = 0; i < q.count; ++i) {
        // An empty asked value matches nothing, whatever the wildcard routine makes of it.
        if (!q.criteria[i] || !*q.criteria[i]) return 0;
        // A registered value made missing (PWXSetInterfaceCriteriaList) matches nothing,
        // and the wildcard routine refuses each such comparison.
        if (!r->criteria[i]) {
            PWS_BAD_ARGS(PWS_FN_TUCSMatchWildcards);
            return 0;
        }
        int32_t m = TUCSMatchWildcards(q.criteria[i], r->criteria[i]);
        if (m <= 0) return m < 0 ? -1 : 0;
    }
    return 1;
}

PWSStatus walk_instances(TULList *instances, PWXLookup &q) {
    PWSStatus s = PWSList_Walk(instances, [&q](void *value) {
        return PWXExamineRecord(static_cast<PWXInterfaceInstance *>(value), q, true);
    });
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXLookupInterface, s);
}

// Ask every interface listener of list, its order frozen meanwhile.
PWSStatus ask_listeners(TULList *list, PWXLookup &q) {
    // Most names have no listener: an empty list is not worth freezing.
    int32_t listeners = 0;
    if (TULGetSize(list, 0, &listeners) == 0 && listeners == 0) return 0;
    PWSStatus s = TULLockOrder(list, 0);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXLookupInterface, s);
    PWSStatus result = 0;
    for (int32_t i = 0;; ++i) {
        void *value = nullptr;
        TULEntry *held = nullptr;
        s = TULGet(list, 0, i, &value, &held);
        if (s == TE_MSG_NO_ENTRY) {
            // A slot left by a deregistration during the walk, or the end.
            int32_t size = 0;
            TULGetSize(list, 0, &size);
            if (i >= size) break;
            continue;
        }
        if (s != 0) {
            result = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXLookupInterface, s);
            break;
        }
        PWSObject *object = nullptr;
        uint32_t version = 0, score = 0;
        int16_t answer = 0;
        s = PWXAskForInterface(static_cast<PWSObject *>(value), q.name, q.version, 0, q.criteria, q.count, &object,
                               &version, &score, &answer);
        TULReleaseEntryLock(list, 0, &held);
        if (s != 0) {
            result = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXLookupInterface, s);
            break;
        }
        q.answer(answer, version, score, object);
    }
    TULUnlockOrder(list, 0);
    return result;
}

PWSStatus create_tables(const PWSObject *registry) {
    TULList *interfaces = TULCreateHash(0, free_interface_entry, TULStringKeyHash);
    TULList *registrations = TULCreateHash(0, free_instance_entry, TULPointerKeyHash);
    TULList *listeners = TULCreate(0, nullptr);
    const bool made = interfaces && registrations && listeners;
    // The answers kept for the global stubs report their own failure.
    if (!made || PWXMakeStubAnswers(registry, &g_changes) != 0) {
        TULDestroyList(listeners, 0);
        TULDestroyList(registrations, 0);
        TULDestroyList(interfaces, 0);
        if (!made) PWS_PASSED_UP(PWS_FN_PWXInitialize, 0);
        return -1;
    }
    g_interfaces.store(interfaces);
    g_registrations.store(registrations);
    g_globalListeners.store(listeners);
    g_globalListenerCount.store(0, std::memory_order_release);
    PWXNoteRegistryChange();
    return 0;
}

void destroy_tables(void) {
    PWXDropStubAnswers();
    TULDestroyList(g_registrations.exchange(nullptr), 0);
    TULDestroyList(g_interfaces.exchange(nullptr), 0);
    TULDestroyList(g_globalListeners.exchange(nullptr), 0);
    g_globalListenerCount.store(0, std::memory_order_release);
    PWXNoteRegistryChange();
}

}  // namespace

TULList *PWXInterfaceTable(void) { return g_interfaces.load(); }
TULList *PWXRegistrationTable(void) { return g_registrations.load(); }
TULList *PWXGlobalListenerList(void) { return g_globalListeners.load(); }

void PWXNoteRegistryChange(void) { g_changes.fetch_add(1, std::memory_order_acq_rel); }

void PWXNoteGlobalListeners(void) {
    int32_t size = 0;
    TULList *list = g_globalListeners.load();
    // A list that cannot tell its size is counted as having listeners: lookups then ask it.
    g_globalListenerCount.store(list && TULGetSize(list, 0, &size) == 0 ? size : 1, std::memory_order_release);
}

uint64_t PWXGetRegistryChanges(void) { return g_changes.load(std::memory_order_acquire); }

uint64_t PWXRecallLookup(PWSProc lookup, const char *name, uint32_t version, PWSObject **object) {
    if (object) *object = nullptr;
    // Only the registry's own lookup is answered here, and only where it calls nobody.
    if (!object || !name || !version || lookup != reinterpret_cast<PWSProc>(&PWS_PWX_PWXLookupInterface)) return 0;
    // Read before the lookup: an answer found while a change was being made holds under
    // the count from before it, which the change has moved past.
    const uint64_t changes = g_changes.load(std::memory_order_acquire);
    TULList *table = g_interfaces.load();
    // Global listeners may answer differently every time.
    if (!table || g_globalListenerCount.load(std::memory_order_acquire) != 0) return 0;
    PWXLookup q{name, version, nullptr, 0, {}, {}};
    PWSStatus s = 0;
    if (PWXLookUpQuickly(table, q, &s) != PWXQuickLookup::Answered || s != 0) return 0;
    *object = q.full.object ? q.full.object : q.partial.object;
    return *object ? changes : 0;
}

PWSStatus PWXCopyCriteria(char **criteria, int32_t count, char ***out, uint32_t id) {
    *out = nullptr;
    if (!criteria || count <= 0) return 0;
    auto **copy = static_cast<char **>(cp_malloc(sizeof(char *) * static_cast<size_t>(count)));
    if (!copy) return PWS_NO_MEMORY(id);
    for (int32_t i = 0; i < count; ++i) {
        copy[i] = nullptr;
        if (criteria[i] && !(copy[i] = cp_strdup(criteria[i]))) {
            PWXFreeCriteria(copy, i);
            return PWS_NO_MEMORY(id);
        }
    }
    *out = copy;
    return 0;
}

void PWXFreeCriteria(char **criteria, int32_t count) {
    if (!criteria) return;
    for (int32_t i = 0; i < count; ++i) cp_free(criteria[i]);
    cp_free(criteria);
}

PWSStatus PWXFindInterface(const char *name, bool create, PWXInterfaceEntry **value, TULEntry **entry, uint32_t id) {
    *value = nullptr;
    *entry = nullptr;
    TULList *table = g_interfaces.load();
    if (!table) return PWS_PASSED_UP(id, -1);
    for (;;) {
        void *found = nullptr;
        PWSStatus s = TULGetByKey(table, 0, name, 0, &found, entry);
        if (s == 0) {
            *value = static_cast<PWXInterfaceEntry *>(found);
            return 0;
        }
        if (s != TE_MSG_NO_ENTRY) return PWS_PASSED_UP(id, s);
        if (!create) return TE_MSG_NO_ENTRY;
        PWXInterfaceEntry *made = create_interface(name);
        if (!made) return PWS_PASSED_UP(id, -1);
        // Two threads may create one name at once: the table holds the list lock
        // while it files, so look again under it and keep whichever came first.
        if ((s = TULLockList(table, 0)) != 0) {
            free_interface_entry(nullptr, nullptr, 0, made);
            return PWS_PASSED_UP(id, s);
        }
        s = TULGetByKey(table, 0, name, 0, &found, entry);
        if (s == TE_MSG_NO_ENTRY) s = TULSetByKey(table, 0, name, 0, made, entry), found = made;
        else free_interface_entry(nullptr, nullptr, 0, made);
        TULUnlockList(table, 0);
        if (s != 0) {
            if (found == made) free_interface_entry(nullptr, nullptr, 0, made);
            return PWS_PASSED_UP(id, s);
        }
        *value = static_cast<PWXInterfaceEntry *>(found);
        return 0;
    }
}

PWSStatus PWXExamineRecord(const PWXInterfaceInstance *r, PWXLookup &q, bool mayCall) {
    if (PWXExamineVersions(r->minVersion, r->version, r->object, q)) return 0;
    if (r->criteriaCount > 0) {
        int m = criteria_match(r, q);
        if (m < 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXLookupInterface, -1);
        if (m > 0) q.full.offer(r->version, r->implementationVersion, r->object);
        return 0;
    }
    if (!r->criteriaHandler) return 0;
    if (!mayCall) return PWX_NEEDS_HANDLER;
    uint32_t score = 0;
    int16_t answer = 0;
    PWSStatus s = PWXInterfaceMatchCriteria(r->criteriaHandler, r->object, q.version, 0, q.criteria, q.count, &score,
                                            &answer);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXLookupInterface, s);
    q.answer(answer, r->version, score, r->object);
    return 0;
}

PWSStatus PWXFindRegistration(PWSObject *object, PWXInterfaceInstance **record, TULEntry **entry) {
    *record = nullptr;
    *entry = nullptr;
    TULList *table = g_registrations.load();
    if (!table) return -1;
    void *value = nullptr;
    PWSStatus s = TULGetByKey(table, 0, nullptr, reinterpret_cast<uintptr_t>(object), &value, entry);
    if (s == 0) *record = static_cast<PWXInterfaceInstance *>(value);
    return s;
}

// ---- slots ----

PWSStatus PWS_PWX_PWXRegisterInterface(PWSObject *registry, PWSObject *object, const char *name, uint32_t version,
                                       uint32_t minVersion, uint32_t implementationVersion, uint32_t flags,
                                       char **criteria, int32_t count, PWSObject *handler) {
    if (!registry || !object || !name || !version || !minVersion || (count > 0 && !criteria))
        return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXRegisterInterface);
    PWXInterfaceInstance *r =
        make_record(object, name, version, minVersion, implementationVersion, flags, criteria, count, handler);
    if (!r) return -1;

    PWXInterfaceEntry *e = nullptr;
    TULEntry *nameEntry = nullptr;
    PWSStatus s = PWXFindInterface(name, true, &e, &nameEntry, PWS_FN_PWS_PWX_PWXRegisterInterface);
    if (s != 0) {
        free_record(r, false);
        return s;
    }
    assert(e && nameEntry && std::strcmp(e->name, name) == 0);
    r->filedUnder = e;
    TULList *table = g_registrations.load();
    const auto key = reinterpret_cast<uintptr_t>(object);
    PWXInterfaceInstance *old = nullptr;
    TULEntry *oldEntry = nullptr;
    s = PWXFindRegistration(object, &old, &oldEntry);
    if (s == 0 && std::strcmp(old->name, name) != 0) {
        // One object, one registration: a second name would leave the first record
        // filed under a name whose deregistration could no longer find it.
        TULReleaseEntryLock(table, 0, &oldEntry);
        TULReleaseEntryLock(g_interfaces.load(), 0, &nameEntry);
        free_record(r, false);
        return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXRegisterInterface);
    }
    if (s != 0 && s != TE_MSG_NO_ENTRY) {
        TULReleaseEntryLock(g_interfaces.load(), 0, &nameEntry);
        free_record(r, false);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterInterface, s);
    }
    // Filed for the quick lookups first, the one step here whose failure needs no undoing.
    s = PWXFileRecord(e, r, old, PWS_FN_PWS_PWX_PWXRegisterInterface);
    if (s == 0) {
        s = TULSetByKey(e->instances, 0, nullptr, key, r, nullptr);
        if (s == 0) {
            s = TULSetByKey(table, 0, nullptr, key, r, nullptr);
            if (s != 0) {
                if (old) TULSetByKey(e->instances, 0, nullptr, key, old, nullptr);
                else TULDestroyByKey(e->instances, 0, nullptr, key);
            }
        }
        if (s != 0) {
            // Back in the place r took: a replacement in place needs no memory.
            if (old) PWXFileRecord(e, old, r, PWS_FN_PWS_PWX_PWXRegisterInterface);
            else PWXUnfileRecord(e, r);
        }
    }
    TULReleaseEntryLock(table, 0, &oldEntry);
    TULReleaseEntryLock(g_interfaces.load(), 0, &nameEntry);
    PWXNoteRegistryChange();
    if (s != 0) {
        free_record(r, false);
        return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXRegisterInterface, s);
    }
    // Registered again under its name: the earlier record goes, the object stays.
    if (old) free_record(old, false);
    return 0;
}

PWSStatus PWS_PWX_PWXDeregisterInterface(PWSObject *registry, PWSObject *object) {
    (void)registry;
    if (!object) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXDeregisterInterface);
    TULList *table = g_registrations.load();
    for (bool again = false;; again = true) {
        PWXInterfaceInstance *r = nullptr;
        TULEntry *held = nullptr;
        PWSStatus s = PWXFindRegistration(object, &r, &held);
        if (s == TE_MSG_NO_ENTRY && again) return 0;  // deregistered meanwhile by another thread
        if (s == TE_MSG_NO_ENTRY) {
            PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_PWX_PWXDeregisterInterface, PWX_MSG_BAD_REF);
            return -1;
        }
        if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXDeregisterInterface, s);
        if (kept_to_the_end(r->name)) {
            // The registry and the procedure interface go only with the registry itself.
            TULReleaseEntryLock(table, 0, &held);
            return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXDeregisterInterface);
        }
        // The name it is filed under, which a later change of its name leaves as it was.
        char *name = cp_strdup(r->filedUnder->name);
        TULReleaseEntryLock(table, 0, &held);
        if (!name) return PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXDeregisterInterface);

        // The name's entry first, then the record again, in the order registration takes them.
        PWXInterfaceEntry *e = nullptr;
        TULEntry *nameEntry = nullptr;
        s = PWXFindInterface(name, false, &e, &nameEntry, PWS_FN_PWS_PWX_PWXDeregisterInterface);
        cp_free(name);
        if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXDeregisterInterface, s);
        s = PWXFindRegistration(object, &r, &held);
        if (s == 0 && r->filedUnder != e) {
            // Deregistered and registered again under another name meanwhile: the record
            // is that name's now, and only its entry may take it out.
            TULReleaseEntryLock(table, 0, &held);
            TULReleaseEntryLock(g_interfaces.load(), 0, &nameEntry);
            continue;
        }
        if (s == 0) {
            const auto key = reinterpret_cast<uintptr_t>(object);
            TULDestroyByKey(e->instances, 0, nullptr, key);
            PWXUnfileRecord(e, r);
            TULReleaseEntryLock(table, 0, &held);
            s = TULDestroyByKey(table, 0, nullptr, key);  // frees the record and deletes the object
        }
        TULReleaseEntryLock(g_interfaces.load(), 0, &nameEntry);
        PWXNoteRegistryChange();
        if (s == TE_MSG_NO_ENTRY) return 0;  // deregistered meanwhile by another thread
        return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXDeregisterInterface, s);
    }
}

namespace {

// A lookup whose arguments were checked, made quickly where it can.
PWSStatus look_up(bool quickly, const char *name, uint32_t version, char **criteria, int32_t count, int16_t *quality,
                  PWSObject **object) {
    *quality = PWX_MATCH_NONE;
    *object = nullptr;
    PWXLookup q{name, version, criteria, criteria && count > 0 ? count : 0, {}, {}};
    PWSStatus s = 0;
    bool hold = !quickly;
    if (quickly) {
        const PWXQuickLookup way = PWXLookUpQuickly(g_interfaces.load(), q, &s);
        if (way == PWXQuickLookup::Answered && s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXLookupInterface, s);
        if (way == PWXQuickLookup::Held) {
            q.full = q.partial = PWXBest{};
            hold = true;
        }
    }
    if (hold) {
        PWXInterfaceEntry *e = nullptr;
        TULEntry *nameEntry = nullptr;
        s = PWXFindInterface(name, false, &e, &nameEntry, PWS_FN_PWS_PWX_PWXLookupInterface);
        if (s != 0 && s != TE_MSG_NO_ENTRY) return s;
        if (s == 0) {
            s = walk_instances(e->instances, q);
            if (s == 0) s = ask_listeners(e->interfaceListeners, q);
            TULReleaseEntryLock(g_interfaces.load(), 0, &nameEntry);
            if (s != 0) return s;
        }
    }
    // Most registries have no global listener: the count says so without the list.
    if (g_globalListenerCount.load(std::memory_order_acquire) != 0 &&
        (s = ask_listeners(g_globalListeners.load(), q)) != 0)
        return s;

    if (q.full.object) {
        *quality = PWX_MATCH_FULL;
        *object = q.full.object;
    } else if (q.partial.object) {
        *quality = PWX_MATCH_PARTIAL;
        *object = q.partial.object;
    }
    return 0;
}

}  // namespace

PWSStatus PWXLookupTheWay(bool quickly, const char *name, uint32_t version, char **criteria, int32_t count,
                          int16_t *quality, PWSObject **object) {
    return look_up(quickly, name, version, criteria, count, quality, object);
}

PWSStatus PWS_PWX_PWXLookupInterface(PWSObject *registry, const char *name, uint32_t version, int32_t reserved,
                                     char **criteria, int32_t count, int16_t *quality, PWSObject **object) {
    (void)registry;
    (void)reserved;
    if (!name || !version || !quality || !object || (!criteria && count > 0) || (criteria && count == 0))
        return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXLookupInterface);
    *quality = PWX_MATCH_NONE;
    *object = nullptr;
    return look_up(true, name, version, criteria, count, quality, object);
}

PWSStatus PWS_PWX_PWXGetInterfaceList(PWSObject *registry, char ***names, int32_t *count) {
    (void)registry;
    if (!names || !count) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXGetInterfaceList);
    *names = nullptr;
    *count = 0;
    TULList *table = g_interfaces.load();
    if (!table) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceList, -1);
    // The list lock keeps the count and the walk in step.
    PWSStatus s = TULLockList(table, 0);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceList, s);
    int32_t size = 0;
    TULGetSize(table, 0, &size);
    char **out = size > 0 ? static_cast<char **>(cp_malloc(sizeof(char *) * static_cast<size_t>(size))) : nullptr;
    int32_t n = 0;
    if (size > 0 && !out) s = PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXGetInterfaceList);
    if (s == 0) {
        s = PWSList_Walk(table, [&](PWSListItem &item) {
            if (n == size) return PWSStatus{0};
            if (!(out[n] = cp_strdup(item.key))) return PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXGetInterfaceList);
            ++n;
            return PWSStatus{0};
        });
        if (s != 0) s = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceList, s);
    }
    TULUnlockList(table, 0);
    if (s != 0) {
        PWXFreeCriteria(out, n);
        return s;
    }
    *names = out;
    *count = n;
    return 0;
}

PWSStatus PWS_PWX_PWXGetInterfaceInstances(PWSObject *registry, const char *name, uint32_t version,
                                           PWSObject ***objects, int32_t *count) {
    (void)registry;
    if (!name || !objects || !count) return PWS_BAD_ARGS(PWS_FN_PWS_PWX_PWXGetInterfaceInstances);
    *objects = nullptr;
    *count = 0;
    PWXInterfaceEntry *e = nullptr;
    TULEntry *nameEntry = nullptr;
    PWSStatus s = PWXFindInterface(name, false, &e, &nameEntry, PWS_FN_PWS_PWX_PWXGetInterfaceInstances);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    PWSObject **out = nullptr;
    int32_t n = 0;
    s = PWSList_Walk(e->instances, [&](void *value) {
        auto *r = static_cast<PWXInterfaceInstance *>(value);
        if (version != 0 && (r->minVersion > version || version > r->version)) return PWSStatus{0};
        auto *grown = static_cast<PWSObject **>(cp_realloc(out, sizeof(PWSObject *) * static_cast<size_t>(n + 1),
                                                           sizeof(PWSObject *) * static_cast<size_t>(n)));
        if (!grown) return PWS_NO_MEMORY(PWS_FN_PWS_PWX_PWXGetInterfaceInstances);
        out = grown;
        out[n++] = r->object;
        return PWSStatus{0};
    });
    if (s != 0) s = PWS_PASSED_UP(PWS_FN_PWS_PWX_PWXGetInterfaceInstances, s);
    TULReleaseEntryLock(g_interfaces.load(), 0, &nameEntry);
    if (s != 0) {
        cp_free(out);
        return s;
    }
    *objects = out;
    *count = n;
    return 0;
}

// ---- the class, start-up and shut-down ----

static PWSStatus register_class(void) {
    return PWSClass_RegisterStandard(
        g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PWSObject, 1,
        {PWS_SLOTS_PWX},
        PWS_FN_PWS_PWX_CreateObject, nullptr);
}

PWSObject *PWS_PWX_CreateObject(void) { return PWSClass_CreateStandard(register_class, kClass, PWS_FN_PWS_PWX_CreateObject); }

PWSStatus PWXInitialize(void) {
    if (PWSGetGlobalPWX()) return 0;
    PWSStatus (*const standard[])(void) = {
        PWSObject_Initialize,
        PWS_GenericInterface_RegisterClass,
        PWS_Extension_RegisterClass,
        PWS_PWS_API_RegisterClass,
        PWS_PWSUserData_RegisterClass,
        PWS_PWXCriteriaMatchingHandler_RegisterClass,
        PWS_PWXEvent_RegisterClass,
        PWS_PWXInterfaceListener_RegisterClass,
        PWS_PWXListener_RegisterClass,
        PWS_PWXPropertyFreeHandler_RegisterClass,
        PWS_PWXPropertyLock_RegisterClass,
        PWS_IdentifierFactory_RegisterClass,
    };
    for (auto registerClass : standard) {
        PWSStatus s = registerClass();
        if (s != 0) return PWS_PASSED_UP(PWS_FN_PWXInitialize, s);
    }
    PWSObject *registry = PWS_PWX_CreateObject();
    if (!registry) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_PWXInitialize, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (create_tables(registry) != 0) {
        PWSObject_DeleteObject(registry);
        return -1;
    }
    // The handle is set before the registry registers itself: the public stub finds it there.
    PWSSetGlobalPWX(registry);
    if (PWXRegisterInterface(registry, registry, PWS_IFACE_PWX, PWS_VERSION_1_0, PWS_VERSION_1_0,
                             PWS_VERSION_1_0, 0, nullptr, 0, nullptr) != 0) {
        PWS_PASSED_UP(PWS_FN_PWXInitialize, 0);
        PWSSetGlobalPWX(nullptr);
        destroy_tables();
        PWSObject_DeleteObject(registry);
        return -1;
    }
    return 0;
}

PWSStatus PWXShutdown(void) {
    TULList *table = g_registrations.load();
    if (!PWSGetGlobalPWX() || !table) return 0;
    PWXInterfaceInstance *registryRecord = nullptr;
    PWXInterfaceInstance *apiRecord = nullptr;
    // Every other registered object goes first, in the order of registration.
    PWSStatus result = PWSList_Walk(table, [&](void *value) {
        auto *r = static_cast<PWXInterfaceInstance *>(value);
        PWSStatus s = 0;
        if (std::strcmp(r->name, PWS_IFACE_PWX) == 0) registryRecord = r;
        else if (std::strcmp(r->name, PWS_IFACE_PWS_API) == 0) apiRecord = r;
        else {
            if (r->properties && (s = TULDestroyList(r->properties, 0)) == 0) r->properties = nullptr;
            if (s == 0 && r->object && (s = PWSObject_DeleteObject(r->object)) == 0) r->object = nullptr;
        }
        return s;
    });
    if (result != 0) return PWS_PASSED_UP(PWS_FN_PWXShutdown, result);

    destroy_tables();
    // A shut-down registry is never handed out again; a later start-up makes a new one.
    PWSSetGlobalPWX(nullptr);
    if (apiRecord && (result = free_record(apiRecord, true)) != 0) return PWS_PASSED_UP(PWS_FN_PWXShutdown, result);
    if (registryRecord && (result = free_record(registryRecord, true)) != 0) return PWS_PASSED_UP(PWS_FN_PWXShutdown, result);
    PWSObject_Shutdown();
    return 0;
}
