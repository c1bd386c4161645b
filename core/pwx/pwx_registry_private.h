/*
 * pwx_registry_private.h - the registry's tables and records, shared by the sources
 * of the registry (registration and lookup, listeners and properties, the scan).
 */
#ifndef PWX_REGISTRY_PRIVATE_H
#define PWX_REGISTRY_PRIVATE_H

#include <atomic>

#include "pwx_registry.h"
#include "tu_list.h"

struct PWXInterfaceInstance;

/* One record as the lookups that call nobody see it: the record, and beside it what a
 * lookup without criteria reads, so that such a lookup never fetches the record. */
struct PWXFiled {
    PWXInterfaceInstance *record;
    PWSObject *object;
    uint32_t version;
    uint32_t minVersion;
};

/* One interface name that was ever registered or listened for.  Its name text lies in the
 * same block, right after the record (PWXInterfaceEntryName), so that a lookup finds the
 * name it compares beside what it reads next. */
struct PWXInterfaceEntry {
    /* For the lookups that call nobody (PWXRegistryQuick.cpp), changed only while the
     * name's entry is held, and first, so that such a lookup reads one line of them: the
     * size of interfaceListeners, and the records of instances again, in the same order
     * (in fewFiled while they fit). */
    int32_t listenerCount;
    int32_t filedCount;
    PWXFiled *filed;
    PWXFiled fewFiled[2];
    int32_t filedRoom;
    char *name;                  /* the text after the record */
    TULList *instances;          /* PWXInterfaceInstance by object, filing order; not owned */
    TULList *interfaceListeners; /* sequential; listener objects not owned */
};
/* Where an entry's name text starts: the interface table's values hold their own keys there. */
constexpr size_t PWXInterfaceEntryName = sizeof(PWXInterfaceEntry);

/* One registration, named by its object. */
struct PWXInterfaceInstance {
    PWSObject *object; /* owned by the registry from registration on */
    char *name;
    uint32_t version;
    uint32_t minVersion;
    uint32_t flags;
    char **criteria;
    int32_t criteriaCount;
    uint32_t implementationVersion;
    PWSObject *criteriaHandler; /* not owned */
    TULList *properties;        /* typed values under a text or integer key, owned */
    PWXInterfaceEntry *filedUnder; /* the name's entry it is filed under (kept until shut-down) */
};

/* The tables; NULL while the registry is down. */
TULList *PWXInterfaceTable(void);
TULList *PWXRegistrationTable(void);
TULList *PWXGlobalListenerList(void);

/* *entry (held) of name in the interface table, created when create is true and it is
 * missing; status 150 (not reported) when missing and not created. */
PWSStatus PWXFindInterface(const char *name, bool create, PWXInterfaceEntry **value, TULEntry **entry,
                           uint32_t id);
/* *record (its entry held) of object in the registration table; 150 when it has none. */
PWSStatus PWXFindRegistration(PWSObject *object, PWXInterfaceInstance **record, TULEntry **entry);

/* Put r in e's filed records where replaced was, else last; -1 after a 108 report at id.
 * The name's entry must be held. */
PWSStatus PWXFileRecord(PWXInterfaceEntry *e, PWXInterfaceInstance *r, PWXInterfaceInstance *replaced, uint32_t id);
/* Take r out of e's filed records (nothing when it is not there); the name's entry held. */
void PWXUnfileRecord(PWXInterfaceEntry *e, PWXInterfaceInstance *r);
/* After a change of r's fields, the name's entry still held: what e's filed records keep
 * beside it follows. */
void PWXRefileRecord(PWXInterfaceEntry *e, const PWXInterfaceInstance *r);
/* Free what e's filed records took. */
void PWXFreeFiled(PWXInterfaceEntry *e);

/* The best match so far of one quality.  It starts at version 0, score 0 and only a
 * strictly higher offer replaces it, so an offer of version 0 and score 0 is no match. */
struct PWXBest {
    uint32_t version = 0;
    uint32_t score = 0;
    PWSObject *object = nullptr;

    void offer(uint32_t v, uint32_t s, PWSObject *o) {
        if (v > version || (v == version && s > score)) {
            version = v;
            score = s;
            object = o;
        }
    }
};

/* One lookup: what was asked and the best answers so far. */
struct PWXLookup {
    const char *name;
    uint32_t version;
    char **criteria;
    int32_t count; /* 0 when the lookup has no criteria */
    PWXBest full, partial;

    void answer(int16_t answer, uint32_t v, uint32_t s, PWSObject *o) {
        if (!o) return;
        if (answer == PWX_MATCH_FULL) full.offer(v, s, o);
        else if (answer == PWX_MATCH_PARTIAL) partial.offer(v, s, o);
    }
};

/* PWXExamineRecord's answer, when it may not call out, for a record that needs its
 * criteria handler. */
constexpr PWSStatus PWX_NEEDS_HANDLER = 1;
/* Offer a record of these versions and object to q where the versions decide: true when
 * they did (out of range, no better, or no criteria asked), false when the record's
 * criteria must be looked at (PWXExamineRecord).  Inline: every record a lookup walks
 * comes here first. */
inline bool PWXExamineVersions(uint32_t minVersion, uint32_t version, PWSObject *object, PWXLookup &q) {
    if (minVersion > q.version || q.version > version) return true;
    if (version <= q.full.version && version <= q.partial.version) return true;
    if (q.count > 0) return false;
    if (version > q.full.version || !q.full.object) q.full.offer(version, 0, object);
    return true;
}
/* Offer record r to lookup q: 0, PWX_NEEDS_HANDLER (only when !mayCall), or a failure
 * reported at the lookup. */
PWSStatus PWXExamineRecord(const PWXInterfaceInstance *r, PWXLookup &q, bool mayCall);

/* How a lookup without the name's entry went: answered in q (status 0 or a reported
 * failure in *status), the name not registered, or it must be made holding the entry
 * (a record needs its criteria handler, the name has listeners, or the entry is held). */
enum class PWXQuickLookup { Answered, Missing, Held };
/* Look name up in the interface table without holding its entry, under the table's lock
 * alone, while nobody holds the entry.  Calls nobody. */
PWXQuickLookup PWXLookUpQuickly(TULList *table, PWXLookup &q, PWSStatus *status);

/* PWXLookupInterface, made quickly where it can (as PWXLookupInterface makes it) or
 * always holding the name's entry: the two ways must
 * answer alike, which the tests hold them to. */
PWSStatus PWXLookupTheWay(bool quickly, const char *name, uint32_t version, char **criteria, int32_t count,
                          int16_t *quality, PWSObject **object);

/* Make the answers the registry keeps for the global stubs (pwx_stub_answers.h), empty,
 * for the registry object registry and its change count; -1 after a 108 report.
 * Dropped with the tables. */
PWSStatus PWXMakeStubAnswers(const PWSObject *registry, const std::atomic<uint64_t> *changeCount);
void PWXDropStubAnswers(void);

/* Move the registry's change count: called after every change a lookup could see
 * (registration, deregistration, a record's name, versions, flags, criteria or handler,
 * listeners, start-up and shut-down) has been made, never before. */
void PWXNoteRegistryChange(void);
/* After a change of the global interface-listener list: the count lookups read instead
 * of the list follows. */
void PWXNoteGlobalListeners(void);

#endif

/* The slots of "com.zyr.pwx.PWX" (registry object first), kept in the sources of
 * the registry by family. */
PWS_BEGIN_DECLS
PWSStatus PWS_PWX_PWXRegisterInterface(PWSObject *registry, PWSObject *object, const char *name, uint32_t version,
                                       uint32_t minVersion, uint32_t implementationVersion, uint32_t flags,
                                       char **criteria, int32_t count, PWSObject *handler);
PWSStatus PWS_PWX_PWXDeregisterInterface(PWSObject *registry, PWSObject *object);
PWSStatus PWS_PWX_PWXRegisterInterfaceListener(PWSObject *registry, const char *name, int32_t reserved,
                                               PWSObject *listener);
PWSStatus PWS_PWX_PWXDeregisterInterfaceListener(PWSObject *registry, const char *name, PWSObject *listener);
PWSStatus PWS_PWX_PWXLookupInterface(PWSObject *registry, const char *name, uint32_t version, int32_t reserved,
                                     char **criteria, int32_t count, int16_t *quality, PWSObject **object);
PWSStatus PWS_PWX_PWXGetInterfaceList(PWSObject *registry, char ***names, int32_t *count);
PWSStatus PWS_PWX_PWXGetInterfaceInstances(PWSObject *registry, const char *name, uint32_t version,
                                           PWSObject ***objects, int32_t *count);
PWSStatus PWS_PWX_PWXSetInterfaceProperty(PWSObject *registry, PWSObject *object, const char *textKey,
                                          uintptr_t intKey, PWSObject *value, PWSObject **lock);
PWSStatus PWS_PWX_PWXGetInterfaceProperty(PWSObject *registry, PWSObject *object, const char *textKey,
                                          uintptr_t intKey, PWSObject **value, PWSObject **lock);
PWSStatus PWS_PWX_PWXScanForExtensions(PWSObject *registry, const char *folder, int16_t mode);
PWSStatus PWS_PWX_PWXGetInterfaceName(PWSObject *registry, PWSObject *object, char **name);
PWSStatus PWS_PWX_PWXGetInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t *version);
PWSStatus PWS_PWX_PWXGetMinInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t *version);
PWSStatus PWS_PWX_PWXGetInterfaceFlags(PWSObject *registry, PWSObject *object, uint32_t *flags);
PWSStatus PWS_PWX_PWXGetInterfaceCriteriaList(PWSObject *registry, PWSObject *object, char ***criteria,
                                              int32_t *count);
PWSStatus PWS_PWX_PWXGetInterfaceCriteriaHandler(PWSObject *registry, PWSObject *object, PWSObject **handler);
PWSStatus PWS_PWX_PWXSetInterfaceName(PWSObject *registry, PWSObject *object, const char *name);
PWSStatus PWS_PWX_PWXSetInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t version);
PWSStatus PWS_PWX_PWXSetMinInterfaceVersion(PWSObject *registry, PWSObject *object, uint32_t version);
PWSStatus PWX_COM_ZYR_PWX_PWX_PWXSetInterfaceFlags(PWSObject *registry, PWSObject *object, uint32_t flags);
PWSStatus PWS_PWX_PWXSetInterfaceCriteriaList(PWSObject *registry, PWSObject *object, char **criteria,
                                              int32_t count);
PWSStatus PWS_PWX_PWXSetInterfaceCriteriaHandler(PWSObject *registry, PWSObject *object, PWSObject *handler);
PWSStatus PWS_PWX_PWXGetInterfaceListeners(PWSObject *registry, const char *name, PWSObject ***listeners,
                                           int32_t *count);
PWSStatus PWS_PWX_PWXRegisterListener(PWSObject *registry, PWSObject *listener, uint32_t type, int32_t priority);
PWSStatus PWS_PWX_PWXDeregisterListener(PWSObject *registry, PWSObject *listener, uint32_t type);
PWSStatus PWS_PWX_PWXNotifyListeners(PWSObject *registry, PWSObject *event);
PWSStatus PWS_PWX_PWXGetInterfaceImplementationVersion(PWSObject *registry, PWSObject *object, uint32_t *version);
PWSStatus PWS_PWX_PWXSetInterfaceImplementationVersion(PWSObject *registry, PWSObject *object, uint32_t version);
/* Deliver event to the registry's listeners of type, then of type 0. */
PWSStatus _PWXNotifyListeners(PWSObject *registry, PWSObject *event, uint32_t type);
PWS_END_DECLS

/* Copies of count criteria texts (NULL positions stay NULL) into *out; -1 after a 108
 * report at id.  NULL and 0 give no array. */
PWSStatus PWXCopyCriteria(char **criteria, int32_t count, char ***out, uint32_t id);
/* Free count criteria copies and the array. */
void PWXFreeCriteria(char **criteria, int32_t count);
