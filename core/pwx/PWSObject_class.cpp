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
#include <cassert>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "cp_mem.h"
#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pwx/pws_class_index.h"
#include "tess_err.h"

namespace {


const char kRootName[] = PWS_IFACE_PWSObject;

std::mutex g_registryLock;  // guards the three words below, not the lists
TULList *g_registry = nullptr;
// The registry's index of its records, read without the lock (NULL: every lookup takes
// the keyed lists).
std::atomic<PWSClassIndex *> g_index{nullptr};
uint32_t g_generation = 0;  // of the live registry
uint32_t g_made = 0;        // registries made so far

PWSClassOnce g_rootOnce;

// Registrations run one at a time, so "not registered yet" and the insertion are
// one step.  Lookups do not take it.
std::mutex g_registerLock;

// Every node of a form is an object, so finding its class must cost less than making
// it: the registry's index finds the record without a lock, and the record keeps its
// chain (its ancestors and their listeners, which take a lookup per ancestor to find)
// stamped with the change count that stood before it was found.  Every registration,
// class listener, new registry and shut-down moves the count after it is made, so a
// kept chain (and the class an arena keeps, stamped the same way) is good only while
// the count stands there.
std::atomic<uint64_t> g_changes{1};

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
        // Without its index the registry still answers, by the keyed lists alone.
        g_index.store(PWSClassIndex_Create(), std::memory_order_release);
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

// A chain's flags, depth and masks in one word.
constexpr uint64_t kStartupBit = 1, kDeleteBit = 2;
constexpr int kDepthShift = 8, kStartupMaskShift = 16, kDeleteMaskShift = 24;

}  // namespace

[[gnu::always_inline]] inline bool PWSKeptChain::read(uint64_t changes, PWSClassRecord *record,
                                                       PWSClassChain *chain) const {
    const uint32_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1) != 0 || changes_.load(std::memory_order_relaxed) != changes) return false;
    const uint64_t flags = flags_.load(std::memory_order_relaxed);
    const int32_t depth = (flags & (kStartupBit | kDeleteBit)) ? int32_t((flags >> kDepthShift) & 0xFF) : 0;
    PWSClassRecord *records[PWS_CHAIN_KEPT];
    for (int32_t i = 0; i < depth; ++i) records[i] = records_[i].load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before) return false;
    chain->record = record;
    chain->startupListeners = (flags & kStartupBit) != 0;
    chain->deleteListeners = (flags & kDeleteBit) != 0;
    // Without listeners nobody walks the chain: its records are not read.
    chain->depth = depth;
    chain->startupMask = uint8_t(flags >> kStartupMaskShift);
    chain->deleteMask = uint8_t(flags >> kDeleteMaskShift);
    for (int32_t i = 0; i < depth; ++i) chain->records[i] = records[i];
    return true;
}

void PWSKeptChain::write(uint64_t changes, const PWSClassChain &chain) {
    static_assert(PWS_CHAIN_KEPT <= 8, "a mask of the kept chain is a byte");
    assert(chain.depth >= 0 && chain.depth <= PWS_CHAIN_KEPT);
    uint32_t before = sequence_.load(std::memory_order_relaxed);
    if ((before & 1) != 0 || !sequence_.compare_exchange_strong(before, before + 1, std::memory_order_acquire))
        return;
    std::atomic_thread_fence(std::memory_order_release);
    const uint64_t flags = (chain.startupListeners ? kStartupBit : 0) | (chain.deleteListeners ? kDeleteBit : 0) |
                           uint64_t(chain.depth) << kDepthShift | uint64_t(chain.startupMask) << kStartupMaskShift |
                           uint64_t(chain.deleteMask) << kDeleteMaskShift;
    flags_.store(flags, std::memory_order_relaxed);
    for (int32_t i = 0; i < chain.depth; ++i) records_[i].store(chain.records[i], std::memory_order_relaxed);
    changes_.store(changes, std::memory_order_relaxed);
    sequence_.store(before + 2, std::memory_order_release);
}

namespace {

// The class found in the registry, with its chain: the one its record keeps when the
// registry has not changed since it was found, else found again and kept there.
PWSStatus find_chain(const char *name, uint32_t version, uint32_t functionId, PWSClassChain *chain) {
    // Read before the lookup: a change after it leaves the kept chain behind.
    const uint64_t changes = g_changes.load(std::memory_order_acquire);
    if (PWSClassRecord *indexed = PWSClassIndex_Find(g_index.load(std::memory_order_acquire), name, version)) {
        if (indexed->chain.read(changes, indexed, chain)) return 0;
    }
    PWSHeldClass held;
    PWSStatus s = held.find(name, version, functionId);
    if (s == 0) s = PWSClass_EnsureBuilt(held.get(), functionId);
    if (s != 0) return s;
    PWSClassRecord *record = held.get();
    chain->record = record;
    if (!chain_flags(record, chain)) {
        // Let the caller's walk meet the missing class.
        chain->startupListeners = chain->deleteListeners = true;
        chain->depth = 0;
        return 0;
    }
    record->chain.write(changes, *chain);
    return 0;
}

}  // namespace

PWSStatus PWSClass_FindChain(const char *name, uint32_t version, uint32_t functionId, PWSClassChain *scratch,
                             const PWSClassChain **found) {
    *found = scratch;
    return find_chain(name, version, functionId, scratch);
}

PWSStatus PWSClass_FindChainOfVector(const VEPV *vepv, uint32_t functionId, PWSClassChain *scratch,
                                     const PWSClassChain **found) {
    *found = scratch;
    const uint32_t version = vepv->tables[vepv->levelCount - 1]->version;
    // A class's shared vector names its record, which the name finds too when the
    // vector's version is the class's own (the name finds that version first).
    const uint64_t changes = g_changes.load(std::memory_order_acquire);
    PWSClassRecord *owner = PWSClassIndex_FindOwner(g_index.load(std::memory_order_acquire), vepv);
    if (owner && owner->version == version && owner->chain.read(changes, owner, scratch))
        return 0;
    return find_chain(vepv->className, version, functionId, scratch);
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
    void *room = cp_malloc(sizeof(PWSClassRecord));
    auto *record = room ? new (room) PWSClassRecord() : nullptr;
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
    // An index that finds no room stops answering: lookups take the keyed lists.
    PWSClassIndex_Add(g_index.load(std::memory_order_relaxed), record);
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
    if (PWSClassIndex_Highest(g_index.load(std::memory_order_acquire), name, version)) return 0;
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
    PWSClassIndex *index = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        g_registry = nullptr;
        g_generation = 0;
        index = g_index.exchange(nullptr, std::memory_order_acq_rel);
    }
    PWSClass_NoteChange();
    PWSClassIndex_Destroy(index);
    PWSStatus s = TULDestroyList(reg, 0);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_PWSObject_Initialize, s);
}
