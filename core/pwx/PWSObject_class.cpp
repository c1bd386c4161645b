/*
 * PWSObject_class.cpp - the class registry: registration and lookup of classes by
 * name and version, the merge of inherited procedures into a class's vector, the
 * shared and private vectors, and the root binder.
 *
 * The registry is made on first use and destroyed by PWSObject_Shutdown.  Lookups
 * take the exact version first, else the first registered record whose range
 * (minimum version .. version) holds the version asked.  A class's vector is merged
 * once, on first use: walking from the class to the root, each NULL slot takes the
 * nearest ancestor's procedure, so a class's own procedures are never replaced.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "cp_mem.h"
#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {


const char kRootName[] = PWS_IFACE_PWSObject;

std::mutex g_registryLock;  // guards the two words below, not the lists
TULList *g_registry = nullptr;
uint32_t g_generation = 0;  // of the live registry
uint32_t g_made = 0;        // registries made so far

PWSClassOnce g_rootOnce;

// Registrations run one at a time, so "not registered yet" and the insertion are
// one step.  Lookups do not take it.
std::mutex g_registerLock;

// Every node of a form is an object, so finding its class (two keyed-list lookups
// under locks per class of the chain) would cost more than making it.  Each thread
// remembers its last few answers, valid while the registry's change count stands
// where it stood when the answer was found.  Records live as long as their registry,
// and any registration, class listener, new registry or shut-down moves the count.
std::atomic<uint64_t> g_changes{1};

enum class MemoKind : uint8_t { Chain, Highest };

struct Memo {
    uint64_t changes = 0;  // 0: empty
    MemoKind kind = MemoKind::Chain;
    uint32_t version = 0;  // asked (Chain) or found (Highest)
    PWSClassChain chain{};
    char name[96] = {};
};

constexpr int kMemos = 8;

// What one thread remembers, kept in one block so that one address reaches all of it.
struct ThreadMemos {
    Memo memos[kMemos];
    int next = 0;
    // The memo each kind last answered from: a thread making many objects of one class
    // asks for the same one again, and is answered with a single name comparison.
    int lastHit[2] = {0, 0};
    // The chain last found for a class's shared vector, by the vector's address: an
    // object deleted hands its vector, and a vector the registry owns lives, and keeps
    // its name and tables, as long as the registry, which no change of it outlives.
    uint64_t vectorChanges = 0;  // 0: empty
    const VEPV *vector = nullptr;
    PWSClassChain vectorChain{};
};

thread_local ThreadMemos t_memo;

bool answers(const Memo &m, uint64_t now, const char *name, uint32_t version, MemoKind kind) {
    return m.changes == now && m.kind == kind && (kind == MemoKind::Highest || m.version == version) &&
           std::strcmp(m.name, name) == 0;
}

[[gnu::noinline]] Memo *recall_any(ThreadMemos &t, uint64_t now, const char *name, uint32_t version, MemoKind kind) {
    for (int i = 0; i < kMemos; ++i) {
        if (answers(t.memos[i], now, name, version, kind)) {
            t.lastHit[static_cast<int>(kind)] = i;
            return &t.memos[i];
        }
    }
    return nullptr;
}

inline Memo *recall(const char *name, uint32_t version, MemoKind kind) {
    const uint64_t now = g_changes.load(std::memory_order_acquire);
    ThreadMemos &t = t_memo;
    Memo &last = t.memos[t.lastHit[static_cast<int>(kind)]];
    if (answers(last, now, name, version, kind)) return &last;
    return recall_any(t, now, name, version, kind);
}

// Remember an answer found while the count stood at changes; names too long to keep
// are simply found again next time.
Memo *remember(const char *name, uint64_t changes, MemoKind kind) {
    const size_t length = std::strlen(name);
    if (length >= sizeof(Memo::name)) return nullptr;
    ThreadMemos &t = t_memo;
    Memo &m = t.memos[t.next];
    t.next = (t.next + 1) % kMemos;
    m.changes = changes;
    m.kind = kind;
    std::memcpy(m.name, name, length + 1);
    return &m;
}

// Whether any class from record to the root has start-up or delete listeners, found
// without reports; false when a class of the chain cannot be found (the caller's own
// walk then meets and reports it).
bool chain_flags(PWSClassRecord *record, PWSClassChain *chain) {
    chain->startupListeners = chain->deleteListeners = false;
    chain->depth = 0;
    chain->startupMask = chain->deleteMask = 0;
    int32_t depth = 0;
    PWSClassRecord *current = record;
    TULList *versions = nullptr;
    TULEntry *entry = nullptr;
    for (int guard = 0; current && guard < 64; ++guard) {
        int32_t starts = 0, deletes = 0;
        bool ok = TULGetSize(current->startupListeners, 0, &starts) == 0 &&
                  TULGetSize(current->deleteListeners, 0, &deletes) == 0;
        chain->startupListeners |= starts > 0;
        chain->deleteListeners |= deletes > 0;
        if (depth < PWS_CHAIN_KEPT) {
            chain->records[depth] = current;
            if (starts > 0) chain->startupMask = static_cast<uint8_t>(chain->startupMask | 1u << depth);
            if (deletes > 0) chain->deleteMask = static_cast<uint8_t>(chain->deleteMask | 1u << depth);
        }
        ++depth;
        const char *parent = current->parentName;
        uint32_t parentVersion = current->parentVersion;
        PWSClassRecord *next = nullptr;
        TULList *nextVersions = nullptr;
        TULEntry *nextEntry = nullptr;
        if (ok && parent &&
            (PWSObject_FindClass(parent, parentVersion, &next, &nextVersions, &nextEntry) != 0 || !next))
            ok = false;
        if (entry) TULReleaseEntryLock(versions, 0, &entry);
        if (!ok) {
            if (nextEntry) TULReleaseEntryLock(nextVersions, 0, &nextEntry);
            return false;
        }
        if (!parent) {
            // Records live as long as their registry, so the chain can be run again
            // without finding each class, while nothing has changed.
            if (depth <= PWS_CHAIN_KEPT) chain->depth = depth;
            return true;
        }
        current = next;
        versions = nextVersions;
        entry = nextEntry;
    }
    if (entry) TULReleaseEntryLock(versions, 0, &entry);
    return false;  // a chain this long is a loop
}

EPV *copy_table(const EPV *table) {
    size_t size = PWS_EPV_SIZE(table->slotCount > 0 ? table->slotCount : 0);
    EPV *copy = static_cast<EPV *>(cp_malloc(size));
    if (copy) std::memcpy(copy, table, size);
    return copy;
}

void free_vepv(VEPV *vepv) {
    if (!vepv) return;
    for (int32_t i = 0; i < vepv->levelCount; ++i) cp_free(vepv->tables[i]);
    cp_free(vepv->className);
    cp_free(vepv);
}

// The registry's copy of a table set: level count, name copy, a byte copy of each table.
VEPV *copy_table_set(const VEPV *set) {
    int32_t levels = set->levelCount > 0 ? set->levelCount : 0;
    VEPV *copy = static_cast<VEPV *>(cp_malloc(PWS_VEPV_SIZE(levels)));
    if (!copy) return nullptr;
    std::memset(copy, 0, PWS_VEPV_SIZE(levels));
    copy->levelCount = levels;
    bool ok = !set->className || (copy->className = cp_strdup(set->className)) != nullptr;
    for (int32_t i = 0; ok && i < levels; ++i) {
        if (set->tables[i] && !(copy->tables[i] = copy_table(set->tables[i]))) ok = false;
    }
    if (!ok) {
        free_vepv(copy);
        return nullptr;
    }
    return copy;
}

void free_static_properties(PWSStaticProperties *props) {
    if (!props) return;
    for (int32_t i = 0; i < props->count; ++i) cp_free(props->names[i]);
    cp_free(props->names);
    cp_free(props->values);
    cp_free(props);
}

void free_record(PWSClassRecord *record) {
    if (!record) return;
    if (record->tables && record->tables->levelCount > 0 && record->tables->tables[0])
        free_static_properties(record->tables->tables[0]->staticProperties);
    free_vepv(record->tables);
    cp_free(record->name);
    cp_free(record->parentName);
    if (record->startupListeners) TULDestroyList(record->startupListeners, 0);
    if (record->deleteListeners) TULDestroyList(record->deleteListeners, 0);
    cp_free(record);
}

void record_free(TULList *, const char *, uintptr_t, void *value) { free_record(static_cast<PWSClassRecord *>(value)); }

// The live registry, made on first use; NULL after a report.
TULList *registry(uint32_t id) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    if (!g_registry) {
        g_registry = TULCreateHash(0, TULListEntryFree, TULStringKeyHash);
        if (!g_registry) {
            PWS_PASSED_UP(id, -1);
            return nullptr;
        }
        g_generation = ++g_made;
        PWSClass_NoteChange();
    }
    return g_registry;
}

TULList *registry_if_any() {
    std::lock_guard<std::mutex> hold(g_registryLock);
    return g_registry;
}

int32_t compare_keys(TULList *, const char *, uintptr_t, void *v1, const char *, uintptr_t, void *v2) {
    int32_t a = static_cast<PWSListenerEntry *>(v1)->orderKey;
    int32_t b = static_cast<PWSListenerEntry *>(v2)->orderKey;
    return (a > b) - (a < b);
}

// The version list of name, made when missing (create is used by registrations
// only, which g_registerLock serialises).
PWSStatus version_list(TULList *reg, const char *name, bool create, TULList **list) {
    *list = nullptr;
    TULEntry *entry = nullptr;
    void *value = nullptr;
    PWSStatus s = TULGetByKey(reg, 0, name, 0, &value, &entry);
    if (s == 0) {
        *list = static_cast<TULList *>(value);
        TULReleaseEntryLock(reg, 0, &entry);
        return 0;
    }
    if (s != 150 || !create) return s;
    TULList *made = TULCreateHash(0, record_free, TULPointerKeyHash);
    if (!made) return PWS_PASSED_UP(PWS_FN_PWSObject_RegisterClass, -1);
    if ((s = TULSetByKey(reg, 0, name, 0, made, nullptr)) != 0) {
        TULDestroyList(made, 0);
        return PWS_PASSED_UP(PWS_FN_PWSObject_RegisterClass, s);
    }
    *list = made;
    return 0;
}

}  // namespace

void PWSClass_NoteChange(void) { g_changes.fetch_add(1, std::memory_order_acq_rel); }

namespace {

// The class found in the registry, remembered when every class of its chain was found
// (*kept).
[[gnu::noinline]] PWSStatus find_chain_in_registry(const char *name, uint32_t version, uint32_t functionId,
                                                   PWSClassChain *chain, bool *kept) {
    *kept = false;
    const uint64_t changes = g_changes.load(std::memory_order_acquire);
    PWSHeldClass held;
    PWSStatus s = held.find(name, version, functionId);
    if (s == 0) s = PWSClass_EnsureBuilt(held.get(), functionId);
    if (s != 0) return s;
    chain->record = held.get();
    if (!chain_flags(held.get(), chain)) {
        // Let the caller's walk meet the missing class.
        chain->startupListeners = chain->deleteListeners = true;
        chain->depth = 0;
        return 0;
    }
    *kept = true;
    if (Memo *m = remember(name, changes, MemoKind::Chain)) {
        m->version = version;
        m->chain = *chain;
    }
    return 0;
}

// PWSClass_FindChain; *kept tells whether the answer is one that may be remembered.
inline PWSStatus find_chain(const char *name, uint32_t version, uint32_t functionId, PWSClassChain *scratch,
                            const PWSClassChain **found, bool *kept) {
    if (const Memo *m = name ? recall(name, version, MemoKind::Chain) : nullptr) {
        *found = &m->chain;
        *kept = true;
        return 0;
    }
    *found = scratch;
    return find_chain_in_registry(name, version, functionId, scratch, kept);
}

}  // namespace

PWSStatus PWSClass_FindChain(const char *name, uint32_t version, uint32_t functionId, PWSClassChain *scratch,
                             const PWSClassChain **found) {
    bool kept = false;
    return find_chain(name, version, functionId, scratch, found, &kept);
}

PWSStatus PWSClass_FindChainOfVector(const VEPV *vepv, uint32_t functionId, PWSClassChain *scratch,
                                     const PWSClassChain **found) {
    const uint64_t now = g_changes.load(std::memory_order_acquire);
    ThreadMemos &t = t_memo;
    if (t.vector == vepv && t.vectorChanges == now) {
        *found = &t.vectorChain;
        return 0;
    }
    bool kept = false;
    PWSStatus s = find_chain(vepv->className, vepv->tables[vepv->levelCount - 1]->version, functionId, scratch, found,
                             &kept);
    if (s != 0) return s;
    // Only the class's own shared vector is remembered by its address: a private copy
    // goes with its object, and its address may come back as another object's.
    if (kept && (*found)->record->tables == vepv) {
        t.vectorChanges = now;
        t.vector = vepv;
        t.vectorChain = **found;
        *found = &t.vectorChain;
    }
    return 0;
}

bool PWSClass_OwnsVector(const VEPV *vepv) {
    TULList *reg = vepv && vepv->className ? registry_if_any() : nullptr;
    TULList *versions = nullptr;
    if (!reg || version_list(reg, vepv->className, false, &versions) != 0) return false;
    bool owned = false;
    PWSList_Walk(versions, [vepv, &owned](void *value) {
        owned = static_cast<PWSClassRecord *>(value)->tables == vepv;
        return owned ? PWSStatus{1} : PWSStatus{0};
    });
    return owned;
}

uint64_t PWSObject_ClassChangeCount(void) { return g_changes.load(std::memory_order_acquire); }

const uint64_t *PWSObject_ClassChangeWord(void) {
    // Read in place by the arenas' inline cut, with an atomic load of the plain word.
    static_assert(sizeof(g_changes) == sizeof(uint64_t) && alignof(decltype(g_changes)) == alignof(uint64_t) &&
                      decltype(g_changes)::is_always_lock_free,
                  "the change count is a plain 64-bit word");
    return reinterpret_cast<const uint64_t *>(&g_changes);
}

uint32_t PWSClass_RegistryGeneration(void) {
    std::lock_guard<std::mutex> hold(g_registryLock);
    return g_registry ? g_generation : 0;
}

TULList *PWSListenerList_Create(uint32_t functionId) {
    TULList *list = TULCreateHash(0, TULStringFree, TULPointerKeyHash);
    if (!list) {
        PWS_PASSED_UP(functionId, -1);
        return nullptr;
    }
    PWSStatus s = TULSetCompareFunction(list, 0, compare_keys);
    if (s == 0) s = TULSetOption(list, 0, "autosort", 1);
    if (s != 0) {
        TULDestroyList(list, 0);
        PWS_PASSED_UP(functionId, s);
        return nullptr;
    }
    return list;
}

PWSStatus PWSListenerList_Add(TULList *list, PWSListenerProc procedure, int32_t orderKey, uint32_t functionId) {
    auto *entry = static_cast<PWSListenerEntry *>(cp_malloc(sizeof(PWSListenerEntry)));
    if (!entry) return PWS_NO_MEMORY(functionId);
    entry->procedure = procedure;
    entry->orderKey = orderKey;
    PWSStatus s = TULSetByKey(list, 0, nullptr, reinterpret_cast<uintptr_t>(entry), entry, nullptr);
    if (s != 0) {
        cp_free(entry);
        return PWS_PASSED_UP(functionId, s);
    }
    return 0;
}

PWSStatus PWSHeldClass::find(const char *name, uint32_t version, uint32_t functionId) {
    release();
    PWSStatus s = PWSObject_FindClass(name, version, &record_, &versions_, &entry_);
    if (s != 0) return PWS_PASSED_UP(functionId, s);
    if (!record_) {
        PWS_REPORTF(TE_ERROR, 0, functionId, PWS_MSG_NO_CLASS, "%s", name);
        return -1;
    }
    return 0;
}

void PWSHeldClass::release() {
    if (entry_) TULReleaseEntryLock(versions_, 0, &entry_);
    record_ = nullptr;
    versions_ = nullptr;
}

PWSStatus PWSListenerList_Run(TULList *list, PWSObject *object, uint32_t functionId) {
    if (!list) return 0;
    PWSStatus s = PWSList_Walk(list, [object](void *value) {
        auto *listener = static_cast<PWSListenerEntry *>(value);
        return listener->procedure ? listener->procedure(object) : PWSStatus{0};
    });
    return s == 0 ? 0 : PWS_PASSED_UP(functionId, s);
}

PWSTableSet::PWSTableSet(int32_t levels) {
    vepv_ = static_cast<VEPV *>(cp_malloc(PWS_VEPV_SIZE(levels)));
    if (vepv_) {
        std::memset(vepv_, 0, PWS_VEPV_SIZE(levels));
        vepv_->levelCount = levels;
    }
}

PWSTableSet::~PWSTableSet() { free_vepv(vepv_); }

bool PWSTableSet::table(int32_t level, uint32_t version, std::initializer_list<PWSProc> procs) {
    return table(level, version, procs.begin(), static_cast<int32_t>(procs.size()));
}

bool PWSTableSet::table(int32_t level, uint32_t version, const PWSProc *procs, int32_t count) {
    if (!vepv_ || level < 0 || level >= vepv_->levelCount || count < 0) return false;
    EPV *t = static_cast<EPV *>(cp_malloc(PWS_EPV_SIZE(count)));
    if (!t) return false;
    t->staticProperties = nullptr;
    t->slotCount = count;
    t->version = version;
    for (int32_t j = 0; j < count; ++j) t->procs[j] = procs[j];
    cp_free(vepv_->tables[level]);
    vepv_->tables[level] = t;
    return true;
}

PWSStatus PWSClass_RegisterStandard(PWSClassOnce &once, const char *name, uint32_t version, uint32_t minVersion,
                                    const char *parent, int32_t level, std::initializer_list<PWSProc> procs,
                                    uint32_t functionId, PWSStatus (*after)(void)) {
    if (once.done()) return 0;
    // One registration function at a time, so a class's listeners are added once.
    static std::recursive_mutex serialise;
    std::lock_guard<std::recursive_mutex> hold(serialise);
    if (once.done()) return 0;
    if (parent && PWSObject_Initialize() != 0) return PWS_PASSED_UP(functionId, -1);
    PWSTableSet set(level + 1);
    if (!set.table(level, version, procs)) return PWS_NO_MEMORY(functionId);
    PWSStatus s = PWSObject_RegisterClass(name, version, minVersion, parent, parent ? PWS_VERSION_1_0 : 0, 0,
                                          set.get());
    // Registered meanwhile by someone else: the class is there all the same.
    if (s != 0 && s != PWS_MSG_CLASS_REGISTERED) return PWS_PASSED_UP(functionId, s);
    if (after && (s = after()) != 0) return PWS_PASSED_UP(functionId, s);
    once.set();
    return 0;
}

PWSStatus PWSObject_Initialize(void) {
    return PWSClass_RegisterStandard(g_rootOnce, kRootName, PWS_VERSION_1_0, PWS_VERSION_1_0, nullptr, 0,
                                     {nullptr}, PWS_FN_PWSObject_Initialize, nullptr);
}

PWSStatus PWSObject_RegisterClass(const char *name, uint32_t version, uint32_t minVersion, const char *parentName,
                                  uint32_t parentVersion, uintptr_t, const VEPV *tableSet) {
    bool root = name && std::strcmp(name, kRootName) == 0;
    if (!name || !version || !minVersion || !tableSet || (!root && (!parentName || !parentVersion))) {
        return PWS_BAD_ARGS(PWS_FN_PWSObject_RegisterClass);
    }
    TULList *reg = registry(PWS_FN_PWSObject_RegisterClass);
    if (!reg) return -1;
    std::lock_guard<std::mutex> serialise(g_registerLock);
    TULList *versions = nullptr;
    PWSStatus s = version_list(reg, name, true, &versions);
    if (s != 0) return s;

    void *existing = nullptr;
    TULEntry *entry = nullptr;
    s = TULGetByKey(versions, 0, nullptr, version, &existing, &entry);
    if (s == 0) {
        // Replacing the tables could free tables that live objects point into.
        TULReleaseEntryLock(versions, 0, &entry);
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_PWSObject_RegisterClass, PWS_MSG_CLASS_REGISTERED, "%s", name);
        return PWS_MSG_CLASS_REGISTERED;
    }
    if (s != 150) return PWS_PASSED_UP(PWS_FN_PWSObject_RegisterClass, s);
    auto *record = static_cast<PWSClassRecord *>(cp_malloc(sizeof(PWSClassRecord)));
    if (record) std::memset(record, 0, sizeof *record);
    bool ok = record && (record->name = cp_strdup(name)) != nullptr &&
              (!parentName || (record->parentName = cp_strdup(parentName)) != nullptr) &&
              (record->tables = copy_table_set(tableSet)) != nullptr;
    if (!ok) {
        free_record(record);
        return PWS_NO_MEMORY(PWS_FN_PWSObject_RegisterClass);
    }
    record->version = version;
    record->minVersion = minVersion;
    record->parentVersion = parentName ? parentVersion : 0;
    record->built = -1;
    record->startupListeners = PWSListenerList_Create(PWS_FN_PWSObject_RegisterClass);
    record->deleteListeners = record->startupListeners ? PWSListenerList_Create(PWS_FN_PWSObject_RegisterClass) : nullptr;
    if (!record->deleteListeners) {
        free_record(record);
        return -1;
    }
    s = TULSetByKey(versions, 0, nullptr, version, record, nullptr);
    if (s != 0) {
        free_record(record);
        return PWS_PASSED_UP(PWS_FN_PWSObject_RegisterClass, s);
    }
    PWSClass_NoteChange();
    return 0;
}

PWSStatus PWSObject_FindClass(const char *name, uint32_t version, PWSClassRecord **record, TULList **versionList,
                              TULEntry **entry) {
    if (!name || !record || !versionList || !entry) {
        return PWS_BAD_ARGS(PWS_FN_PWSObject_FindClass);
    }
    *record = nullptr;
    *versionList = nullptr;
    *entry = nullptr;
    TULList *reg = registry(PWS_FN_PWSObject_FindClass);
    if (!reg) return -1;
    TULList *versions = nullptr;
    PWSStatus s = version_list(reg, name, false, &versions);
    if (s == 150) return 0;
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWSObject_FindClass, s);

    void *value = nullptr;
    if (version != 0) {
        s = TULGetByKey(versions, 0, nullptr, version, &value, entry);
        if (s == 0) {
            *record = static_cast<PWSClassRecord *>(value);
            *versionList = versions;
            return 0;
        }
        if (s != 150) return PWS_PASSED_UP(PWS_FN_PWSObject_FindClass, s);
    }
    // No exact version: the first registered record whose range holds it, then held
    // again by its own version.
    uint32_t match = 0;
    s = PWSList_Walk(versions, [version, &match](void *value) {
        auto *candidate = static_cast<PWSClassRecord *>(value);
        bool holds = candidate->minVersion <= version && version <= candidate->version;
        if (holds) match = candidate->version;
        return holds ? PWSStatus{1} : PWSStatus{0};
    });
    if (s != 0 && !match) return PWS_PASSED_UP(PWS_FN_PWSObject_FindClass, s);
    if (!match) return 0;
    s = TULGetByKey(versions, 0, nullptr, match, &value, entry);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWSObject_FindClass, s);
    *record = static_cast<PWSClassRecord *>(value);
    *versionList = versions;
    return 0;
}

PWSStatus PWSObject_LookupHighestClassVersion(const char *name, uint32_t *version) {
    if (!name || !version) {
        return PWS_BAD_ARGS(PWS_FN_PWSObject_LookupHighestClassVersion);
    }
    *version = 0;
    if (const Memo *m = recall(name, 0, MemoKind::Highest)) {
        *version = m->version;
        return 0;
    }
    const uint64_t changes = g_changes.load(std::memory_order_acquire);
    TULList *reg = registry(PWS_FN_PWSObject_LookupHighestClassVersion);
    if (!reg) return -1;
    TULList *versions = nullptr;
    PWSStatus s = version_list(reg, name, false, &versions);
    if (s != 0) return s == 150 ? 150 : PWS_PASSED_UP(PWS_FN_PWSObject_LookupHighestClassVersion, s);
    bool any = false;
    s = PWSList_Walk(versions, [version, &any](void *value) {
        auto *record = static_cast<PWSClassRecord *>(value);
        if (!any || record->version > *version) *version = record->version;
        any = true;
        return PWSStatus{0};
    });
    if (s != 0) return PWS_PASSED_UP(PWS_FN_PWSObject_LookupHighestClassVersion, s);
    if (!any) return 150;
    if (Memo *m = remember(name, changes, MemoKind::Highest)) m->version = *version;
    return 0;
}

PWSStatus PWSObject_BuildVEPV(VEPV *vepv, PWSClassRecord *record) {
    if (!vepv || !record) {
        return PWS_BAD_ARGS(PWS_FN_PWSObject_BuildVEPV);
    }
    if (!vepv->className && !(vepv->className = cp_strdup(record->name))) return PWS_NO_MEMORY(PWS_FN_PWSObject_BuildVEPV);
    const VEPV *set = record->tables;
    int32_t levels = set->levelCount < vepv->levelCount ? set->levelCount : vepv->levelCount;
    for (int32_t i = 0; i < levels; ++i) {
        const EPV *a = set->tables[i];
        if (!a) continue;
        EPV *&c = vepv->tables[i];
        if (!c) {
            int32_t slots = a->slotCount > 0 ? a->slotCount : 0;
            c = static_cast<EPV *>(cp_malloc(PWS_EPV_SIZE(slots)));
            if (!c) return PWS_NO_MEMORY(PWS_FN_PWSObject_BuildVEPV);
            std::memset(c, 0, PWS_EPV_SIZE(slots));
            c->slotCount = slots;
            c->version = a->version;
        }
        if (a == c) continue;
        // Only within both tables: a child table shorter than its ancestor's keeps its length.
        int32_t slots = a->slotCount < c->slotCount ? a->slotCount : c->slotCount;
        for (int32_t j = 0; j < slots; ++j)
            if (!c->procs[j] && a->procs[j]) c->procs[j] = a->procs[j];
    }
    if (!record->parentName) return 0;
    PWSHeldClass parent;
    PWSStatus s = parent.find(record->parentName, record->parentVersion, PWS_FN_PWSObject_BuildVEPV);
    if (s == 0) s = PWSObject_BuildVEPV(vepv, parent.get());
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWSObject_BuildVEPV, s);
}

PWSStatus PWSClass_EnsureBuilt(PWSClassRecord *record, uint32_t functionId) {
    if (record->built != -1) return 0;
    PWSStatus s = PWSObject_BuildVEPV(record->tables, record);
    if (s != 0) return PWS_PASSED_UP(functionId, s);
    record->built = 0;
    return 0;
}

PWSStatus PWSObject_InitializeVEPV(PWSObject *object, PWSClassRecord *record, int16_t mode) {
    if (!object || !record || (mode != PWS_VEPV_SHARED && mode != PWS_VEPV_PRIVATE)) {
        return PWS_BAD_ARGS(PWS_FN_PWSObject_InitializeVEPV);
    }
    if (mode == PWS_VEPV_SHARED) {
        object->vepv = record->tables;
        return 0;
    }
    VEPV *copy = copy_table_set(record->tables);
    if (!copy) return PWS_NO_MEMORY(PWS_FN_PWSObject_InitializeVEPV);
    if (!copy->className && !(copy->className = cp_strdup(record->name))) {
        free_vepv(copy);
        return PWS_NO_MEMORY(PWS_FN_PWSObject_InitializeVEPV);
    }
    object->vepv = copy;
    return 0;
}

void PWSClass_FreePrivateVEPV(VEPV *vepv, const VEPV *shared) {
    if (!vepv || vepv == shared) return;
    // A static-property record the private table made itself goes with it; one it
    // copied from the shared table stays there.
    if (vepv->levelCount > 0 && vepv->tables[0]) {
        PWSStaticProperties *own = vepv->tables[0]->staticProperties;
        const PWSStaticProperties *theirs =
            shared && shared->levelCount > 0 && shared->tables[0] ? shared->tables[0]->staticProperties : nullptr;
        if (own && own != theirs) {
            for (int32_t i = 0; i < own->count; ++i)
                if (own->values[i]) PWSObject_DeleteObject(own->values[i]);
            free_static_properties(own);
        }
    }
    free_vepv(vepv);
}

PWSStatus PWSObject_LookupClassVEPV(const char *name, uint32_t version, VEPV **vepv) {
    if (!name || !vepv) {
        return PWS_BAD_ARGS(PWS_FN_PWSObject_LookupClassVEPV);
    }
    *vepv = nullptr;
    PWSHeldClass held;
    PWSStatus s = held.find(name, version, PWS_FN_PWSObject_LookupClassVEPV);
    if (s == 0) s = PWSClass_EnsureBuilt(held.get(), PWS_FN_PWSObject_LookupClassVEPV);
    if (s == 0) *vepv = held->tables;
    return s;
}

PWSStatus PWSObject_SetObjectProc(PWSObject *object, PWSProc procedure, uint32_t functionId) {
    if (!object || functionId == 0) {
        return PWS_BAD_ARGS(PWS_FN_PWSObject_SetObjectProc);
    }
    if (functionId != PWS_CLONE_PROC_ID) return 0;
    VEPV *vepv = object->vepv;
    EPV *table = vepv && vepv->levelCount > 0 ? vepv->tables[0] : nullptr;
    if (!table || table->slotCount < 1) {
        return PWS_FAIL(PWS_FN_PWSObject_SetObjectProc, PWS_MSG_OBJECT_TOO_OLD);
    }
    table->procs[0] = procedure;
    return 0;
}

PWSStatus PWSObject_Shutdown(void) {
    TULList *reg = registry_if_any();
    if (!reg) return 0;
    // Static-property values are objects: delete them while their classes can still
    // be found, then forget and destroy the registry with every record.
    PWSList_Walk(reg, [](void *versions) {
        return PWSList_Walk(static_cast<TULList *>(versions), [](void *value) {
            auto *record = static_cast<PWSClassRecord *>(value);
            EPV *root = record->tables->levelCount > 0 ? record->tables->tables[0] : nullptr;
            PWSStaticProperties *props = root ? root->staticProperties : nullptr;
            for (int32_t i = 0; props && i < props->count; ++i) {
                PWSObject *v = props->values[i];
                props->values[i] = nullptr;
                if (v) PWSObject_DeleteObject(v);
            }
            return PWSStatus{0};
        });
    });
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        g_registry = nullptr;
        g_generation = 0;
    }
    PWSClass_NoteChange();
    PWSStatus s = TULDestroyList(reg, 0);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWSObject_Initialize, s);
}
