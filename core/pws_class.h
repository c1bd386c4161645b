/*
 * pws_class.h - the class registry's records and the object model's internal
 * steps: core-internal, shared by the core components that define classes.
 *
 * The registry is a keyed list by class name whose values are keyed lists by
 * version whose values are class records.  A record found by PWSObject_FindClass
 * comes back with its entry held locked; whoever reads or changes the record
 * (merge, listener registration, allocation, deletion) holds it meanwhile.
 */
#ifndef PWS_CLASS_H
#define PWS_CLASS_H

#include <atomic>
#include <initializer_list>
#include <type_traits>

#include "pwx_object.h"
#include "tu_list.h"

struct PWSClassRecord;

/* A class as allocation and deletion use it: its record with the vector built, and
 * whether any class from it to the root has start-up or delete listeners. */
struct PWSClassChain {
    PWSClassRecord *record;
    bool startupListeners;
    bool deleteListeners;
    /* The records from record to the root, most-derived first, when the chain was
     * walked whole and is no deeper than PWS_CHAIN_KEPT; depth 0 when not kept (the
     * listeners are then found by walking the classes again). */
    int32_t depth;
    PWSClassRecord *records[8];
    /* Bit i set: records[i] had start-up (delete) listeners when the chain was found.
     * Class listeners are never taken away and adding one forgets the chain, so the
     * records without any can be passed over. */
    uint8_t startupMask;
    uint8_t deleteMask;
};
#define PWS_CHAIN_KEPT 8

/* A class's chain as its record keeps it for the lookups that hold no lock: written by
 * whoever found it, read by anyone; a reader gets a whole chain, or none while a write
 * is under way.  A chain without listeners (most) is read in one word. */
class PWSKeptChain {
public:
    /* *chain := the chain of record kept while the class registry's change count stood
     * at changes; false (*chain unchanged) when another is kept or a write is under way. */
    bool read(uint64_t changes, PWSClassRecord *record, PWSClassChain *chain) const;
    /* Keep chain, found while the count stood at changes; another thread's write under
     * way meanwhile wins. */
    void write(uint64_t changes, const PWSClassChain &chain);

private:
    std::atomic<uint32_t> sequence_{0};  // odd while a write is under way
    std::atomic<uint64_t> changes_{0};   // 0: nothing kept
    std::atomic<uint64_t> flags_{0};     // the listener flags, depth and masks
    std::atomic<PWSClassRecord *> records_[PWS_CHAIN_KEPT] = {};
};

/* One registered class (name and version). */
struct PWSClassRecord {
    char *name;
    uint32_t version;
    uint32_t minVersion;
    char *parentName;        /* NULL only for the root */
    uint32_t parentVersion;
    VEPV *tables;            /* the registry's copy of the table set; the shared vector once built */
    int16_t built;           /* -1 until merged with the ancestors' tables, then 0 */
    TULList *startupListeners;
    TULList *deleteListeners;
    /* The class's chain as PWSClass_FindChain last found it. */
    PWSKeptChain chain;
};

/* An object's or class's listener: procedure and order key. */
struct PWSListenerEntry {
    PWSListenerProc procedure;
    int32_t orderKey;
};

/* An object's private data, made on first need. */
struct PWSPrivateData {
    void **proxies;
    int32_t proxyCount;
    char **names;
    PWSObject **values;
    int32_t count;
    TULList *earlyListeners;
    TULList *lateListeners;
};

PWS_BEGIN_DECLS

/* Register the root class "com.zyr.PWSObject" (once per class registry). */
PWSStatus PWSObject_Initialize(void);
/* Destroy the class registry, every record and every shared vector. */
PWSStatus PWSObject_Shutdown(void);
/* *record := the class of that name whose version equals version, else the first
 * registered whose range holds it, its entry held in *entry of *versionList; status 0
 * and NULL when none matches. */
PWSStatus PWSObject_FindClass(const char *name, uint32_t version, PWSClassRecord **record,
                              TULList **versionList, TULEntry **entry);
/* Merge into vepv the tables of record and of its ancestors, filling NULL slots only. */
PWSStatus PWSObject_BuildVEPV(VEPV *vepv, PWSClassRecord *record);
/* Give the object the record's shared vector (mode 0) or a private copy (-1). */
PWSStatus PWSObject_InitializeVEPV(PWSObject *object, PWSClassRecord *record, int16_t mode);
/* Make the object's private data record (*data := it). */
PWSStatus PWSObject_CreatePrivateData(PWSObject *object, PWSPrivateData **data);

PWS_END_DECLS

/* One entry met by PWSList_Walk: its key and value, and the entry itself, held while
 * the visit runs.  A visitor that needs it held longer takes it with keep(). */
struct PWSListItem {
    const char *key;
    uintptr_t intKey;
    void *value;
    TULEntry *entry;
    TULEntry *keep() {
        TULEntry *kept = entry;
        entry = nullptr;
        return kept;
    }
};

/* Walk a hashed list from its first entry, each entry held while visit runs
 * (visit(void *value) or visit(PWSListItem &item)).  A non-zero answer of visit ends
 * the walk and is answered, as is a failure of the list itself; neither is reported
 * here.  0 at the end of the list. */
template <class Visit>
PWSStatus PWSList_Walk(TULList *list, Visit visit) {
    TULEntry *cursor = nullptr;
    PWSStatus result = 0;
    for (;;) {
        PWSListItem item{nullptr, 0, nullptr, nullptr};
        PWSStatus s = TULGetNext(list, 0, &cursor, &item.key, &item.intKey, &item.value, &item.entry);
        if (s != 0) {
            if (s != 150) result = s;
            break;
        }
        PWSStatus answer;
        if constexpr (std::is_invocable_v<Visit &, PWSListItem &>) {
            answer = visit(item);
        } else {
            answer = visit(item.value);
        }
        TULReleaseEntryLock(list, 0, &item.entry);
        if (answer != 0) {
            result = answer;
            break;
        }
    }
    TULReleaseCursor(list, 0, &cursor);
    return result;
}

/* A class found by name and version, its registry entry held until release() or
 * the end of the holder's scope. */
class PWSHeldClass {
public:
    PWSHeldClass() = default;
    ~PWSHeldClass() { release(); }
    PWSHeldClass(const PWSHeldClass &) = delete;
    PWSHeldClass &operator=(const PWSHeldClass &) = delete;
    /* 0 with the class held; -1 or the lookup's status after a report at functionId
     * (713 naming the class when none matches). */
    PWSStatus find(const char *name, uint32_t version, uint32_t functionId);
    void release();
    PWSClassRecord *operator->() const { return record_; }
    PWSClassRecord *get() const { return record_; }

private:
    PWSClassRecord *record_ = nullptr;
    TULList *versions_ = nullptr;
    TULEntry *entry_ = nullptr;
};

/* A new listener list: keyed by entry address, kept in ascending order key. */
TULList *PWSListenerList_Create(uint32_t functionId);
/* Add a listener entry {procedure, orderKey} to list (108, 118 reported at functionId). */
PWSStatus PWSListenerList_Add(TULList *list, PWSListenerProc procedure, int32_t orderKey, uint32_t functionId);
/* Call every listener of list in order with object; the first non-zero answer is
 * reported (32, answer, functionId, 118) and ends the walk with that answer. */
PWSStatus PWSListenerList_Run(TULList *list, PWSObject *object, uint32_t functionId);


/* The class PWSHeldClass::find gives for name and version, built, with its listener
 * flags; the class's record keeps its chain until the class registry next changes.
 * *found points at scratch, which holds the chain.  0, or the status of the lookup or
 * the build after a report at functionId. */
PWSStatus PWSClass_FindChain(const char *name, uint32_t version, uint32_t functionId, PWSClassChain *scratch,
                             const PWSClassChain **found);
/* The same for an object's vector (a level count above 0, a class name and a last
 * table), named by its class name and versioned by its last table. */
PWSStatus PWSClass_FindChainOfVector(const VEPV *vepv, uint32_t functionId, PWSClassChain *scratch,
                                     const PWSClassChain **found);
/* Move the class registry's change count, which every chain a record keeps (and every
 * arena's remembered class) is stamped with: a class or a class listener was
 * registered, or the registry was made or destroyed. */
void PWSClass_NoteChange(void);

/* Merge the record's vector if not built yet (record's entry held by the caller). */
PWSStatus PWSClass_EnsureBuilt(PWSClassRecord *record, uint32_t functionId);
/* Whether vepv is the shared vector of a registered class of its name: a class whose
 * own table is of an older version than the class is found, by name and table
 * version, as another record of that name, whose vector is not the object's. */
bool PWSClass_OwnsVector(const VEPV *vepv);
/* Free a private vector (not the shared one), with the static properties it made. */
void PWSClass_FreePrivateVEPV(VEPV *vepv, const VEPV *shared);

/* Counts class registries made so far in the process; 0 while none is alive.  A
 * class's registration function remembers the registry it registered with, so a
 * core started again after a shut-down registers its classes again. */
uint32_t PWSClass_RegistryGeneration(void);

/* The registered flag of one class's registration function. */
class PWSClassOnce {
public:
    bool done() const { return generation_.load() != 0 && generation_.load() == PWSClass_RegistryGeneration(); }
    void set() { generation_.store(PWSClass_RegistryGeneration()); }

private:
    std::atomic<uint32_t> generation_{0};
};

/* A table set built for one registration: levels tables, NULL until given one. */
class PWSTableSet {
public:
    explicit PWSTableSet(int32_t levels);
    ~PWSTableSet();
    PWSTableSet(const PWSTableSet &) = delete;
    PWSTableSet &operator=(const PWSTableSet &) = delete;
    /* Give level a table of procs.size() slots implementing version.  False when
     * memory is exhausted. */
    bool table(int32_t level, uint32_t version, std::initializer_list<PWSProc> procs);
    /* The same from an array of count procedures. */
    bool table(int32_t level, uint32_t version, const PWSProc *procs, int32_t count);
    const VEPV *get() const { return vepv_; }

private:
    VEPV *vepv_;
};

/* The registration every standard class makes: name at version (answering from
 * minVersion) below parent at 1.0, with its own table at level holding procs, then
 * after() (its class listeners; NULL for none); once per class registry, and the
 * flag stays unset when a step fails.  Failures are reported (32, status,
 * functionId, 118). */
PWSStatus PWSClass_RegisterStandard(PWSClassOnce &once, const char *name, uint32_t version, uint32_t minVersion,
                                    const char *parent, int32_t level, std::initializer_list<PWSProc> procs,
                                    uint32_t functionId, PWSStatus (*after)(void));

/* A new object of a standard class (shared vector, no extra bytes), registering the
 * class first through registerClass; NULL after a report at functionId. */
PWSObject *PWSClass_CreateStandard(PWSStatus (*registerClass)(void), const char *name, uint32_t functionId);

/* A procedure of any signature as a slot. */
template <class F>
inline PWSProc PWSSlot(F *procedure) {
    return reinterpret_cast<PWSProc>(procedure);
}

#endif
